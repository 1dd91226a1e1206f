// The code lists `ciselniky` (library tolva): a host code list left as a
// cursor in the caller's data session.
//
//   framework::ciselniky cis;
//   if (!cis.dej_ciselnik(2, "cStrediska")) fail(cis.popischyby, cis.kodchyby);
//   // cStrediska: cislo_po, nazev_po, ordered by cislo_po
#pragma once

#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host::framework {

// The code lists on offer.
inline constexpr int kCiselnikStrediska = 2;  // cost centres

class ciselniky : public db::Object {
 public:
  // Leaves the code list `kind` under `alias` (a writable cursor, the current
  // work area; an alias in use is replaced) and answers true. False, with
  // popischyby and kodchyby, for a code list that is not on offer, an alias
  // that is not a name, or a code-list table that cannot be read.
  bool dej_ciselnik(const db::Value& kind, std::string_view alias);

  std::string popischyby;  // why it failed
  int kodchyby = 0;        // the error number of the failure

  std::string className() const override { return "ciselniky"; }
};

}  // namespace host::framework
