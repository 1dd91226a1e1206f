// Kept for the tests not yet moved to host/testing: the module's fixture is
// host::testing::HostFixture (host/testing/host_fixture.h) and the forked
// runs are in host/testing/child_runs.h, named here as before.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "frame/module.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/testing/child_runs.h"
#include "host/testing/host_fixture.h"

namespace frame::testing {
using host::testing::Row;
class ModuleFixture : public host::testing::HostFixture {};
using host::testing::finishChild;
using host::testing::runInChild;
using host::testing::runTogether;
}  // namespace frame::testing
