// The host's labour-position form of a job order, as brandmod plays the
// host: the form with the job order's object, its rate table built as the
// host builds it (the labour-rate resolver's table of the job order, then
// the applied contract's fixed rates laid over it by zak_spec_sazby, which
// the form keeps while it is open, and which puts the brand-1 diagnostic
// system's container into the form for the brands that system serves).
#pragma once

#include <string>

#include "host/session/host.h"

namespace app {

struct LabourPositions {
  bool found = false;   // the job order is there
  int rates = 0;        // what the resolver answered
  int categories = 0;   // rows of the rate table
};

// Shows the form modally on the host's UI until the user closes it; what
// was found and built is in `shown` also when the UI throws.
void openLabourPositions(host::Host& h, const std::string& czak, LabourPositions& shown);

}  // namespace app
