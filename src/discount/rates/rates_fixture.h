// Test fixture of the labour rates: the engine's fixture with the rate
// classes registered and helpers for the workshop settings, the rate tariff,
// the rate types, the labour categories and the rows of cSazby.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "discount/engine/engine_fixture.h"
#include "discount/rates/classes.h"
#include "discount/rates/zak_sazby.h"
#include "discount/rates/zak_spec_sazby.h"
#include "host/schema/discount.h"

namespace discount::testing {

class RatesFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    registerRatesClasses(*classes);
    settings(false, 300);
  }

  // The workshop settings record: rates by model or by category, the general wage rate.
  void settings(bool byModel, double wage) {
    auto& wa = ds().use("servis\\free\\zakazky", "_fixture", {.select = false});
    wa.goTop();
    wa.replace("z_flags", db::Value(byModel ? std::int64_t{1} << 24 : 0));
    wa.replace("z_sazbame", db::Value(wage));
    ds().close("_fixture");
  }
  // Changes fields of a variant of the code list.
  void variantFields(const std::string& code, Row fields) {
    auto& wa = ds().use(host::schema::kVzk, "_fixture", {.select = false});
    if (wa.seek(db::Value(code), "DZTZ"))
      for (const auto& [name, value] : fields) wa.replace(name, value);
    ds().close("_fixture");
  }
  void tariff(const std::string& model, std::int64_t category, const std::string& var, double price, double wage = 0,
              int fromRow = 0) {
    insert(host::schema::kTfSazby, {{"m_kodmod", model}, {"p_id", category}, {"t_var", var}, {"t_sazba", price},
                                    {"t_sazbame", wage}, {"t_zdrojsm", fromRow}});
  }
  void rateType(std::int64_t category, const std::string& name, const std::string& variants, double wage,
                double price) {
    insert(host::schema::kTypSazby, {{"profese", category}, {"druh", name}, {"yy_rcc", variants}, {"yy_pmc", wage},
                                     {"yy_psc", price}});
  }
  void category(std::int64_t id, const std::string& name) {
    insert(host::schema::kTfPrace, {{"p_id", id}, {"p_popis", name}});
  }

  // The rows of cSazby in its order, as bags.
  std::vector<db::BagPtr> sazby() {
    std::vector<db::BagPtr> rows;
    auto& wa = ds().area(host::schema::kSazby);
    for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
    return rows;
  }
  // profese -> bhodc of cSazby.
  std::map<std::int64_t, double> priceRates() {
    std::map<std::int64_t, double> m;
    for (const auto& r : sazby()) m[r->get("profese").integer()] = r->get("bhodc").number();
    return m;
  }

  std::shared_ptr<zak_sazby> resolver() { return std::make_shared<zak_sazby>(); }
};

}  // namespace discount::testing
