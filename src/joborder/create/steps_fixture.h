// Test fixture of the steps of creation: the creation fixture with the
// job-order library's classes of the steps registered (the JOB records, the
// texts, the end customer and the cost-centre choice).
#pragma once

#include "joborder/create/classes.h"
#include "joborder/create/creation_fixture.h"

namespace joborder::testing {

class StepsFixture : public CreationFixture {
 protected:
  void registerClasses(host::ClassRegistry& r) override {
    CreationFixture::registerClasses(r);
    registerCreationStepClasses(r);
  }
};

}  // namespace joborder::testing
