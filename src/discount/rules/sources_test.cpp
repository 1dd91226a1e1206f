#include "discount/engine/engine_fixture.h"
