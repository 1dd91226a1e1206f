#include "host/framework/zvyhodneni.h"

#include "host/framework/framework_services.h"

namespace host::framework {

zvyhodneni_comm::zvyhodneni_comm(std::shared_ptr<AdvantageTerms> terms) : terms_(std::move(terms)) {
  if (terms_) ++terms_->created;
}

db::BagPtr zvyhodneni_comm::offer(int s_mater, double sm_proc, std::int64_t sm_zdroj, db::Money sm_cena) {
  auto o = db::Bag::make();
  o->set("s_mater", s_mater).set("sm_proc", sm_proc).set("sm_zdroj", sm_zdroj).set("sm_cena", sm_cena);
  return o;
}

db::BagPtr zvyhodneni_comm::_mat_zjistit_slevu(const db::BagPtr& facts) {
  cErrorMessage.clear();
  if (terms_ && facts) terms_->asked.push_back(facts->clone());
  if (!terms_ || !terms_->offer || !facts) return offer(0, 0, 0);
  auto answer = terms_->offer(*facts, *this);
  return answer ? answer : offer(0, 0, 0);
}

void registerAdvantages(ClassRegistry& registry, std::shared_ptr<AdvantageTerms> terms) {
  registry.add("zvyhodneni_comm", kLibComKrsTools,
               [terms] { return db::ObjectPtr(std::make_shared<zvyhodneni_comm>(terms)); });
}

}  // namespace host::framework
