// The classes of the job-order library besides zak_tvorba: the JOB records,
// the texts, the end customer and the cost-centre choice.
#include "joborder/create/classes.h"
#include "joborder/create/cost_centre.h"
#include "joborder/create/end_customer.h"
#include "joborder/create/job_tvorba.h"
#include "joborder/create/zapis_textu.h"

namespace joborder {

void registerCreationStepClasses(host::ClassRegistry& registry) {
  registerJobClasses(registry);
  registerTextClasses(registry);
  registerEndCustomerClasses(registry);
  registerCostCentreClasses(registry);
}

}  // namespace joborder
