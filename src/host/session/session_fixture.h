// Kept for the tests not yet moved to host/testing/host_fixture.h, which
// holds host::testing::SessionFixture and storedValue now.
#pragma once

#include <unistd.h>

#include "host/testing/host_fixture.h"
