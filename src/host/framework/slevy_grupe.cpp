#include "host/framework/slevy_grupe.h"

#include <atomic>

#include "host/db/text.h"
#include "host/schema/discount.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host::framework {

namespace {

constexpr std::int64_t kEveryBrand = 999999;
constexpr const char* kAlias = "skl_akce";

bool runsOn(const db::WorkArea& wa, db::Date day) {
  db::Date from = wa.get("akce_od").date(), to = wa.get("akce_do").date();
  return (from.isEmpty() || from <= day) && (to.isEmpty() || day <= to);
}

}  // namespace

bool slevy_grupe::do_(const db::Value& sjkpov, const db::Value& znacka) {
  _akce = nullptr;
  if (!sjkpov.isText() || !znacka.isNumeric()) return false;
  auto& h = host();
  auto& ds = h.session();
  if (!h.engine->tableExists(schema::kSklAkce) && !ds.used(kAlias)) return false;

  // The caller's work area, or one of the question's own.
  static std::atomic<int> counter{0};
  std::string own;
  db::WorkArea* wa = ds.find(kAlias);
  if (!wa) {
    own = "_skl_akce_sg" + std::to_string(++counter);
    wa = &ds.use(schema::kSklAkce, own, {.readOnly = true, .select = false});
  }
  struct Close {
    db::DataSession& ds;
    const std::string& alias;
    ~Close() {
      if (!alias.empty() && ds.used(alias)) ds.close(alias);
    }
  } close{ds, own};

  const std::int64_t before = wa->eof() ? 0 : wa->recno();
  const std::string order = wa->order();
  const db::Date today = h.goVC ? h.goVC->ServerNow().date() : h.clock->now().date();
  const std::int64_t brand = znacka.integer();
  const db::Value key{db::padRight(sjkpov.text(), static_cast<std::size_t>(wa->fieldWidth("sjkpov")))};
  db::BagPtr found;
  wa->setOrder("SJKPOV");
  for (bool at = wa->seek(key); at && !wa->eof() && wa->keyMatches(key); wa->skip()) {
    std::int64_t z = wa->get("znac_id").integer();
    if ((z == brand || z == kEveryBrand) && runsOn(*wa, today)) {
      found = db::Bag::make();
      found->set("cena", wa->get("cena")).set("sleva", wa->get("sleva"));
      break;
    }
  }
  if (own.empty()) {  // the caller's order and row back
    wa->setOrder(order);
    if (before > 0) {
      wa->go(before);
    } else {
      wa->goBottom();
      if (!wa->eof()) wa->skip();
    }
  }
  _akce = found;
  return found != nullptr;
}

void registerPromotionSearcher(ClassRegistry& registry) {
  registry.add("slevy_grupe", kLibQorTools, [] { return db::ObjectPtr(std::make_shared<slevy_grupe>()); });
}

}  // namespace host::framework
