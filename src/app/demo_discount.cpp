#include "app/demo_discount.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host/db/text.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"

namespace app::demo {

using host::db::Date;
using host::db::Money;
using host::db::Value;

namespace {

namespace schema = host::schema;

Value money(double amount) { return Value(Money::fromDouble(amount)); }

// Every model, every variant.
const Value kAnyModel{host::db::padRight("…", 10)};
const Value kAnyVariant{host::db::padRight("…", 2)};
// Rows for every age.
constexpr int kAnyAge = 0;

TableRows categories() {
  return {schema::kTfPrace,
          {"p_id", "p_popis"},
          {
              {1, "Mechanické práce"},
              {3, "Elektrikářské práce"},
              {5, "Klempířské a lakýrnické práce"},
          }};
}

// s_flags bit 0 non-addressed, bit 1 not to be applied automatically; s_pojist an insurer's.
TableRows contracts() {
  return {schema::kTfSmlouvy,
          {"s_id", "s_kod", "s_popis", "s_flags", "s_pojist", "s_rs_vyd", "s_rs_pro"},
          {
              {1, "FLOTILA", "Rámcová smlouva pro firemní flotily", 0, 0, "FLOTM", ""},
              {2, "POJ-HORIZ", "Pojišťovna Horizont - opravy pojistných událostí", 0, 1, "", ""},
              {3, "JARO", "Jarní servisní akce pro vozy starší čtyř let", 1, 0, "", ""},
              {4, "VERNOST", "Věrnostní program servisu, na vyžádání zákazníka", 1 | 2, 0, "", ""},
              {5, "SERVPLUS", "Servisní smlouva k vozidlu", 0, 0, "", ""},
          }};
}

TableRows materialRows() {
  // s_mater: 1 off the selling price, 2 margin on the stock price, 3 share of the margin.
  return {schema::kTfSlevm,
          {"s_id", "m_kodmod", "t_var", "s_mater", "sm_proc", "mes_od", "mes_do"},
          {
              {1, kAnyModel, kAnyVariant, 1, 8.0, kAnyAge, kAnyAge},
              {1, kAnyModel, "SB", 1, 10.0, kAnyAge, kAnyAge},
              {2, kAnyModel, kAnyVariant, 2, 5.0, kAnyAge, kAnyAge},
              {3, kAnyModel, kAnyVariant, 1, 12.0, 48, 999},
              {4, kAnyModel, kAnyVariant, 1, 6.0, kAnyAge, kAnyAge},
              {5, "FJ20D", kAnyVariant, 3, 50.0, kAnyAge, kAnyAge},
              {5, kAnyModel, kAnyVariant, 1, 5.0, kAnyAge, kAnyAge},
          }};
}

TableRows labourRows() {
  // s_prace: 1 special hourly rate, 2 percent; p_id -1 every category.
  return {schema::kTfSlevp,
          {"s_id", "m_kodmod", "p_id", "t_var", "s_prace", "sp_sazba", "sp_proc", "mes_od", "mes_do"},
          {
              {1, kAnyModel, -1, kAnyVariant, 2, money(0), 15.0, 0, 36},
              {1, kAnyModel, -1, kAnyVariant, 2, money(0), 10.0, kAnyAge, kAnyAge},
              {1, kAnyModel, 5, kAnyVariant, 1, money(1150), 0.0, kAnyAge, kAnyAge},
              {2, kAnyModel, -1, kAnyVariant, 1, money(990), 0.0, kAnyAge, kAnyAge},
              {3, kAnyModel, -1, kAnyVariant, 2, money(0), 20.0, 48, 999},
              {5, kAnyModel, -1, kAnyVariant, 2, money(0), 12.0, kAnyAge, kAnyAge},
          }};
}

TableRows vehicleAgeDiscounts() {
  return {schema::kTfStariVozu,
          {"rok", "znac_id", "s_prace", "sp_sazba", "sp_proc", "s_mater", "sm_proc"},
          {
              {4, 63, 2, money(0), 10.0, 0, 0.0},
              {7, 999999, 2, money(0), 15.0, 1, 5.0},
          }};
}

// Rabat groups of the brand for one customer: material by the part's group
// (the stock rabat matrix decides), labour at a special hourly rate.
TableRows brandRabatGroups() {
  return {"zakaznik\\zakaz_rs",
          {"rs_id", "rs_kod", "rs_nazev", "rs_typ", "znac_id", "rs_rbtTyp", "rs_rbtHodn"},
          {
              {1103, "BH-MAT", "Bryn Halde - materiál podle rabatů", 2, 63, 1, Value()},
              {1104, "BH-PRAC", "Bryn Halde - práce", 1, 63, 2, 1190.0},
          }};
}

TableRows customerBrandGroups() {
  return {"zakaznik\\zakaz_zrs", {"z_id", "rs_id"}, {{1004, 1103}, {1004, 1104}}};
}

TableRows cards(Date today) {
  // k_slevz: Z labour and material, V labour, M material, O both apart.
  return {schema::kKarta,
          {"k_karta", "id_vorn", "k_slevz", "k_procz", "k_proco", "k_pevsaz", "k_datpro"},
          {
              {100101, 1001, "Z", 5.0, 0.0, money(0), Value(today - 3 * 365)},
              {100102, 1002, "V", 8.0, 0.0, money(0), Value(today - 800)},
              {100103, 1002, "M", 4.0, 0.0, money(0), Value(today - 200)},
              {100104, 1006, "O", 6.0, 3.0, money(1150), Value(today - 500)},
          }};
}

TableRows loyaltyThresholds(const char* table, int from, double labour, int later, double laterLabour,
                            double laterMaterial) {
  return {table,
          {"mes_od", "znac_id", "s_prace", "sp_sazba", "sp_proc", "s_mater", "sm_proc"},
          {
              {from, 999999, 2, money(0), labour, 0, 0.0},
              {later, 999999, 2, money(0), laterLabour, 1, laterMaterial},
          }};
}

// Labour rates by vehicle model, for a workshop that switches to them
// (z_flags bit 24); the rates by category come with the rate types.
TableRows rateTariff() {
  return {schema::kTfSazby,
          {"m_kodmod", "p_id", "t_var", "t_sazba", "t_sazbame", "t_zdrojsm"},
          {
              {kAnyModel, -1, kAnyVariant, 1390.0, 0.0, 0},
              {kAnyModel, 1, "SB", 1290.0, 0.0, 0},
              {kAnyModel, 1, "ZP", 1150.0, 0.0, 0},
              {"FJ20D", 1, kAnyVariant, 1450.0, 0.0, 0},
              {kAnyModel, 3, kAnyVariant, 1490.0, 480.0, 1},
              {kAnyModel, 5, kAnyVariant, 1590.0, 0.0, 0},
          }};
}

// The stock rabat matrix of the brand's warehouses for its customers' group
// of parts by rabat (BH-MAT), for every part group.
TableRows stockRabats() {
  return {schema::kSrabaty,
          {"sklad_id", "srabats", "srabatz", "shrabsl", "shrabrb"},
          {
              {2, "", "BH-MAT", 6.0, 0.0},
              {3, "", "BH-MAT", 6.0, 0.0},
          }};
}

// Promotions on parts: the oil filter at a price this month, cabin filters
// of every brand at a percent.
TableRows partPromotions(Date today) {
  const Date first = Date::ymd(today.year(), today.month(), 1);
  return {schema::kSklAkce,
          {"sjkpov", "znac_id", "akce_od", "akce_do", "cena", "sleva", "popis"},
          {
              {"BH-15208-65F", 63, Value(first), Value(first + 40), money(249), 0.0, "Jarní akce na filtry oleje"},
              {"BH-27277-4EA", 999999, Value(Date()), Value(Date()), money(0), 15.0, "Kabinové filtry trvale se slevou"},
          }};
}

// The fleet contract applied to the fleet firm's open job order: its first
// row in the empty table, so its rows name it by ts_id 1.
std::vector<TableRows> appliedFleetContract() {
  return {
      {schema::kTsSmlouvy,
       {"czak", "s_zdroj", "s_id", "s_kod", "s_popis", "s_flags", "s_pojist", "s_rs_vyd", "s_rs_pro", "m_kodmod"},
       {{"SB000089", 3, 1, "FLOTILA", "Rámcová smlouva pro firemní flotily", 0, 0, "FLOTM", "", ""}}},
      {schema::kTsSlevm, {"ts_id", "s_mater", "sm_proc"}, {{1, 1, 8.0}}},
      {schema::kTsSlevp,
       {"ts_id", "p_id", "s_prace", "sp_sazba", "sp_proc"},
       {{1, -1, 2, money(0), 10.0}, {1, 5, 1, money(1150), 0.0}}},
  };
}

}  // namespace

void addDiscounts(std::vector<TableRows>& tables, Date today) {
  for (auto t : {categories(), contracts(), materialRows(), labourRows(), vehicleAgeDiscounts(), brandRabatGroups(),
                 customerBrandGroups(), cards(today),
                 loyaltyThresholds(schema::kKartaStariVozu, 36, 5.0, 60, 8.0, 3.0),
                 loyaltyThresholds(schema::kKartaDelkaClenstvi, 24, 3.0, 60, 6.0, 2.0), rateTariff(),
                 stockRabats(), partPromotions(today)})
    tables.push_back(std::move(t));
  for (auto& t : appliedFleetContract()) tables.push_back(std::move(t));
  const Value noDate{Date()};
  // The fleet contract of a firm, and of the leasing company until last month.
  setValue(tables, "zakaznik\\zakaz_ev", "z_id", 1003, "z_smlcis", "FLOTILA", "");
  setValue(tables, "zakaznik\\zakaz_ev", "z_id", 1003, "z_smldp", Value(today + 365), noDate);
  setValue(tables, "zakaznik\\zakaz_ev", "z_id", 1005, "z_smlcis", "FLOTILA", "");
  setValue(tables, "zakaznik\\zakaz_ev", "z_id", 1005, "z_smldp", Value(today - 30), noDate);
  // A service contract written on a vehicle, and a van's own discount.
  setValue(tables, schema::kVehicleTable, "v_id", 6001, "v_s_kod", "SERVPLUS", "");
  setValue(tables, schema::kVehicleTable, "v_id", 6006, "v_typslevy", 4, 0);
  setValue(tables, schema::kVehicleTable, "v_id", 6006, "v_slevavvk", 7.0, 0.0);
  setValue(tables, schema::kVehicleTable, "v_id", 6006, "v_slevamat", 4.0, 0.0);
  // An open job order ordered by one customer for another (the fleet firm):
  // the discount chooser offers the entitlements of both.
  setValue(tables, schema::kAozak, "czak", "SP000146", "f_id", 1003, 0);
}

}  // namespace app::demo
