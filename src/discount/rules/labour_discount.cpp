// The labour discount of one labour category: the parameter test of the
// question, the rows of the applied discount for the category and for every
// category, the brand plug-in's answer, the job order's own discount; and
// every labour row of the job order's discount.
#include "discount/rules/engine_state.h"
#include "discount/rules/plugins.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/session/errors.h"

namespace discount {

using db::Value;

namespace {

// Categories from this one on are priced directly: no special rate for every category reaches them.
constexpr std::int64_t kDirectPrice = 90;

}  // namespace

bool EngineState::test_parametru_poz(const Value& tcCzak, std::int64_t tiP_id) {
  return krok([&] {
    novy_oUdaje();
    const std::string czak = zakazka_dotazu(tcCzak);
    cCzak = czak;
    if (!napln_ovzk_jine_varianty(czak)) host::refuse();

    db::BagPtr vehicle;
    iZnacka_id = znacka_dotazu(integerMember(oZakazka.get(), "v_id"), &vehicle);
    auto& f = *oUdaje;
    f.set("znac_id_var", member(oVzk.get(), "znacka_id"));
    if (vehicle)
      f.set("znac_id_vuz", vehicle->get("v_znac_id"))
          .set("v_dat_prod", vehicle->get("v_dat_prod"))
          .set("v_kodmod", vehicle->get("v_kodmod"));
    f.set("oZakazka", Value(oZakazka));
    std::int64_t customer = integerMember(oZakazka.get(), "f_id");
    f.set("z_id", customer != 0 ? customer : integerMember(oZakazka.get(), "z_id"));
    f.set("oVzk", Value(oVzk)).set("var", varianta_ovzk()).set("czak", czak).set("bkods", tiP_id);
  });
}

bool EngineState::pravidlo_poz(std::int64_t category, LabourDiscount& answer) {
  return krok([&]() -> bool {
    auto header = najdi_uplatnenou_smlouvu(cCzak);
    if (!header) return vlastni_sleva_poz(answer);
    oSmlouva = header;
    const std::int64_t ts_id = header->get("ts_id").integer();
    auto& slevp = ds().area(alias::kTsSlevp);

    // The category's own rows: the first gives the answer, each sets its rate or percent.
    auto own = rowsByKey(slevp, "TS_P", Value(labourRowKey(ts_id, category)));
    if (!own.empty()) {
      answer.s_prace = static_cast<int>(own.front()->get("s_prace").integer());
      answer.sp_sazba = own.front()->get("sp_sazba").money();
      answer.sp_proc = own.front()->get("sp_proc").number();
      for (const auto& row : own) {
        const std::int64_t kind = row->get("s_prace").integer();
        if (kind == 1) answer.sp_sazba = row->get("sp_sazba").money();
        if (kind == 2) answer.sp_proc = row->get("sp_proc").number();
      }
    }
    auto both = [&] {
      if (answer.sp_sazba > db::Money() && answer.sp_proc > 0) answer.s_prace = 1;
    };
    both();
    // Then the rows of every category, for what is still missing.
    if (answer.sp_sazba == db::Money() || answer.sp_proc == 0) {
      for (const auto& row : rowsByKey(slevp, "TS_P", Value(labourRowKey(ts_id, kAllCategories)))) {
        const std::int64_t kind = row->get("s_prace").integer();
        if (kind == 1 && category < kDirectPrice) {
          if (answer.s_prace == 0) answer.s_prace = 1;
          if (answer.sp_sazba == db::Money()) answer.sp_sazba = row->get("sp_sazba").money();
        } else if (kind == 2) {
          if (answer.s_prace == 0) answer.s_prace = 2;
          if (answer.sp_proc == 0) answer.sp_proc = row->get("sp_proc").number();
        }
      }
      both();
    }

    // A brand's discount: its plug-in answers as it will.
    std::int64_t src = integerMember(header.get(), "s_zdroj");
    if (source::isBrand(src))
      if (auto plugin = createPluginOfSource(src); plugin && plugin->has(BrandDiscountPlugin::Hook::PozZjistitSlevu))
        if (auto row = plugin->_poz_zjistit_slevu(*this)) {
          answer.s_prace = row->s_prace;
          answer.sp_sazba = row->sp_sazba;
          answer.sp_proc = row->sp_proc;
        }
    return true;
  });
}

bool EngineState::vlastni_sleva_poz(LabourDiscount& answer) {
  return krok([&]() -> bool {
    const db::Bag* own = oZakazka.get();
    const double percent = numberMember(own, "asleva");
    const Value fixed = member(own, "pev_saz");
    const db::Money rate = fixed.isNumeric() ? fixed.money() : db::Money();
    switch (integerMember(own, "aslevj")) {
      case 1:
        answer.s_prace = 2;
        answer.sp_proc = percent;
        break;
      case 2:
      case 4:
        if (rate > db::Money()) {
          answer.s_prace = 1;
          answer.sp_sazba = rate;
        } else {
          answer.s_prace = 2;
          answer.sp_proc = percent;
        }
        break;
      case 7: {
        // The customer card's labour half, on a scratch entitlement.
        auto scratch = add_narok_create_element();
        scratch->oSmlouva = create_element_smlouva();
        scratch->oSmlouva->set("s_popis_mat", "").set("s_popis_poz", "");
        if (!prohledej_kartu_zakaznika_prace(*scratch)) return false;
        if (!scratch->oSlevP.empty()) {
          const auto& row = *scratch->oSlevP.front();
          answer.s_prace = row.s_prace;
          answer.sp_proc = row.sp_proc;
          answer.sp_sazba = row.sp_sazba;
        }
        break;
      }
      default:
        break;
    }
    return true;
  });
}

bool EngineState::vsechny_slevy_poz(db::Collection& rows) {
  return krok([&]() -> bool {
    if (auto header = najdi_uplatnenou_smlouvu(cCzak)) {
      for (const auto& row : rowsByKey(ds().area(alias::kTsSlevp), "TS_ID", header->get("ts_id")))
        rows.add(Value(labourRow(row->get("p_id").integer(), static_cast<int>(row->get("s_prace").integer()),
                                 row->get("sp_sazba").money(), row->get("sp_proc").number())));
      return true;
    }
    auto own = labourRow(kAllCategories, 0);
    if (!vlastni_sleva_poz(*own)) return false;
    if (own->s_prace > 0) rows.add(Value(own));
    return true;
  });
}

}  // namespace discount
