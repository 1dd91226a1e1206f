// The maker's part-promotion searcher `slevy_grupe` (class library
// _qor_tools): whether a promotion runs on a part of a brand today.
//
//   auto sg = std::dynamic_pointer_cast<framework::slevy_grupe>(
//       framework::createFrameworkObject("slevy_grupe", framework::kLibQorTools));
//   if (sg->do_(Value("XC0615301AA"), Value(63)))
//     ... sg->_akce->get("cena") (money, 0 for a percent), sg->_akce->get("sleva") ...
//
// The promotions are the rows of free\skl_akce: a catalogue number of a
// brand (999999: every brand) from akce_od to akce_do (an empty date leaves
// that end open), judged by the server's date. The first running row in the
// table's order for the part wins. The table is read where the caller has it
// open under its file name, else opened for the question and closed again;
// without the table no promotion runs.
#pragma once

#include <string>

#include "host/db/value.h"
#include "host/session/class_registry.h"

namespace host::framework {

inline constexpr const char* kLibQorTools = "_qor_tools";

class slevy_grupe : public db::Object {
 public:
  // `do` of the searcher: true when a promotion runs on the part, then in
  // _akce; false (and _akce null) otherwise, also for arguments of the wrong
  // kind.
  virtual bool do_(const db::Value& sjkpov, const db::Value& znacka);

  db::BagPtr _akce;

  std::string className() const override { return "slevy_grupe"; }
};

void registerPromotionSearcher(ClassRegistry& registry);

}  // namespace host::framework
