#include "reports/prism/classes.h"

#include <memory>

#include "frame/module.h"
#include "reports/prism/bookings_job.h"
#include "reports/prism/orderlist_actions.h"
#include "reports/prism/period_dialog.h"
#include "reports/prism/prism_020.h"
#include "reports/prism/settings_form.h"

namespace reports::prism {

void registerPrismClasses(host::ClassRegistry& registry) {
  registry.add(frame::classes::kPrism, frame::classes::kPrismLib, [] { return std::make_shared<prism_020>(); });
  registry.add(frame::classes::kPrismJob, frame::classes::kPrismJobLib,
               [] { return std::make_shared<prism_020_job>(); });
  registry.add(kPeriodDialog, frame::classes::kPrismLib, [] { return std::make_shared<frmprism_davka>(); });
  registry.add(kSettingsForm063, kSettingsForm063, [] { return std::make_shared<frmPrism063_nastaveni>(); });
  registry.add(kOrderListProvider, kOrderListProviderLib, [] { return std::make_shared<akce_orderlist__063>(); });
  registry.add("frmorderlist", "orderlist", [] { return std::make_shared<frmOrderList>(); });
}

}  // namespace reports::prism
