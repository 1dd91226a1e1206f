// Test fixture of the applied discount: the engine's fixture with the
// labour-rate resolver registered, a standard rate for variant SP, helpers
// that put labour positions, issued parts, reservations, supplier orders and
// claims in place, read what is stored, and the job-order card that holds
// an engine.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "discount/engine/engine_fixture.h"
#include "discount/rates/classes.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"

namespace discount::testing {

class ApplyFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    registerRatesClasses(*classes);
    // The standard price rate of variant SP: 450 an hour in every category.
    for (std::int64_t category : {10, 95})
      insert(host::schema::kTypSazby,
             {{"profese", category}, {"druh", "Mechanik"}, {"yy_rcc", "SP"}, {"yy_pmc", 0.0}, {"yy_psc", 450.0}});
    customer(1001);
    customer(1002);
    warehouse(5);
    stockItem(77, 5, "DIL-77", {{"scena", db::Money::fromDouble(100)}, {"sprocena", db::Money::fromDouble(170)},
                                {"socena", db::Money::fromDouble(180)}, {"srabsk", "A"}});
  }

  // A labour position: category, charged hours, own rate; bhodc x bskut as its prices.
  void position(const std::string& czak, std::int64_t id, std::int64_t category, Row fields = {}) {
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("id", id).set("czak", czak).set("bpol", "P" + std::to_string(id)).set("bkods", category);
    row->set("bskut", 2.0).set("bhodc", db::Money::fromDouble(500)).set("bscnc", db::Money::fromDouble(1000));
    row->set("bkcnc", db::Money::fromDouble(1000)).set("kulcc", 1.0);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // An issued part of stock item 77 (stock price 100, standard price 160).
  void issued(const std::string& czak, std::int64_t id, Row fields = {}) {
    auto& wa = ds().use(host::schema::kSkarty, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("id", id).set("czak", czak).set("sklad_id", 5).set("poloz_id", 77).set("sjkpov", "DIL-77");
    row->set("scena", db::Money::fromDouble(100)).set("sbcena", db::Money::fromDouble(160));
    row->set("socena", db::Money::fromDouble(160)).set("skcenac", db::Money::fromDouble(160));
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    partIds_[id] = wa.get("id").integer();  // the table gives the row its own id
    ds().close("_fixture");
  }
  // The id the table gave the issued part that the test called id.
  std::int64_t partId(std::int64_t id) const {
    auto it = partIds_.find(id);
    return it == partIds_.end() ? id : it->second;
  }
  // A reservation, supplier order or claim of stock item 77 (the first id is
  // the table's own; orders and claims also have the catalogue number).
  void request(const char* path, const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("sklad_id", 5).set("poloz_id", 77).set("sjkpov", "DIL-77");
    row->set("scena", db::Money::fromDouble(100));
    row->set(wa.hasField("sprocena") ? "sprocena" : "socena", db::Money::fromDouble(170));
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  // A field of the stored row whose key field has the value (another
  // session's view, deleted rows left out); null when there is none.
  db::Value stored(std::string_view path, std::string_view keyField, const db::Value& key, std::string_view field) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    other.setDeletedHidden(true);
    auto& wa = other.use(path, "t");
    db::Value result;
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (wa.get(keyField) == key) result = wa.get(field);
    h.engine->releaseSession(id);
    return result;
  }
  double storedNumber(std::string_view path, std::string_view keyField, const db::Value& key, std::string_view field) {
    return stored(path, keyField, key, field).number();
  }
  // Stored rows (not deleted) of a table, of one key when a key field is named.
  long long storedCount(std::string_view path, std::string_view keyField = {}, const db::Value& key = {}) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    other.setDeletedHidden(true);
    auto& wa = other.use(path, "t");
    long long n = 0;
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (keyField.empty() || wa.get(keyField) == key) ++n;
    h.engine->releaseSession(id);
    return n;
  }

  // An engine whose technician's entitlement (source 5) is `narok`, after a
  // search with the job-order number, ready to apply.
  std::shared_ptr<zak_slevy> technician(const std::string& czak, const NarokPtr& narok) {
    auto e = engine();
    e->lSlevaTechnik = true;
    EXPECT_GT(e->_zak_zjistit_slevu(db::Value(czak)), 0) << e->cErrorMessage;
    e->oSlevy_Narok->remove(keyOf(source::kJobOrderCard));
    e->oSlevy_Narok->add(narok, keyOf(source::kJobOrderCard));
    e->iZdrojSlevy = source::kJobOrderCard;
    return e;
  }
  // A technician's discount: material kind and percent, labour rows.
  static NarokPtr discount(int kind, double percent, LabourRows labour = {}) {
    auto n = add_narok_create_element();
    n->iZdrojSlevy = source::kJobOrderCard;
    n->oSmlouva = create_element_smlouva();
    n->oSlevM = materialDiscount(kind, percent);
    n->oSlevMsyst = materialDiscount(storedCode(kind), percent);
    n->oSlevP = std::move(labour);
    n->iResult = (kind > 0 ? found::kMaterial : 0) | (n->oSlevP.empty() ? 0 : found::kLabour);
    return n;
  }

  // The job-order card of a job order, holding the engine, as the active form.
  std::unique_ptr<TestCard> card(const std::string& czak, const std::shared_ptr<zak_slevy>& e) {
    auto zak = db::Bag::make();
    zak->set("czak", czak).set("oZak_slevy", db::Value(std::static_pointer_cast<db::Object>(e)));
    auto c = std::make_unique<TestCard>(zak);
    ui->show(*c);
    return c;
  }
 private:
  std::map<std::int64_t, std::int64_t> partIds_;
};

}  // namespace discount::testing
