// Kept for the tests not yet moved to host/testing/host_fixture.h: the
// fixture of a host of only the engine and the clock is
// host::testing::BareHostFixture there, named here as before.
#pragma once

#include <unistd.h>

#include "host/testing/host_fixture.h"

namespace host::framework::testing {
class ServicesTest : public host::testing::BareHostFixture {};
using host::testing::errorOf;
}  // namespace host::framework::testing
