// The maker's advantages module `zvyhodneni_comm` (favourable terms, class
// library _com__krs_tools): a more favourable price of one part than the
// discounts of its job order give.
//
//   auto zv = std::dynamic_pointer_cast<framework::zvyhodneni_comm>(
//       framework::createFrameworkObject("zvyhodneni_comm", framework::kLibComKrsTools));
//   zv->oZak_slevy = engine;                       // the engine that asks
//   db::BagPtr offer = zv->_mat_zjistit_slevu(facts);
//   ... offer->get("s_mater"): -1 an error (zv->cErrorMessage), 0 no advantage,
//       3, 5, 6 or 9 with sm_proc, sm_zdroj and sm_cena as in a material discount ...
//
// The program carries no terms of favour of its own: the module offers what
// the terms registered with it give (AdvantageTerms), and without terms it
// offers no advantage.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/session/class_registry.h"

namespace host::framework {

class zvyhodneni_comm;

struct AdvantageTerms {
  // The offer for the facts of one part; empty: no advantage.
  std::function<db::BagPtr(const db::Bag& facts, zvyhodneni_comm& module)> offer;
  // The facts of every question, as they were asked (copies).
  std::vector<db::BagPtr> asked;
  // Modules made.
  int created = 0;
};

class zvyhodneni_comm : public db::Object {
 public:
  explicit zvyhodneni_comm(std::shared_ptr<AdvantageTerms> terms = nullptr);

  // Keep its own tables open between questions (the engine's switch).
  bool lNezaviratData = false;
  // The engine that asks; the terms may use it.
  db::ObjectPtr oZak_slevy;
  std::string cErrorMessage;

  db::BagPtr _mat_zjistit_slevu(const db::BagPtr& facts);

  std::string className() const override { return "zvyhodneni_comm"; }

  // An offer of the shape the module answers.
  static db::BagPtr offer(int s_mater, double sm_proc = 0, std::int64_t sm_zdroj = 9, db::Money sm_cena = {});

 private:
  std::shared_ptr<AdvantageTerms> terms_;
};

// Registers zvyhodneni_comm of _com__krs_tools with the terms (none: no advantages).
void registerAdvantages(ClassRegistry& registry, std::shared_ptr<AdvantageTerms> terms = nullptr);

}  // namespace host::framework
