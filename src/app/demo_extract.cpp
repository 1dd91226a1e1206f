#include "app/demo_extract.h"

#include <string>

#include "host/schema/extract.h"
#include "host/schema/vehicles.h"

namespace app::demo {

using host::db::Date;
using host::db::Money;
using host::db::Value;

namespace {

Value money(double amount) { return Value(Money::fromDouble(amount)); }

std::string usedCarTable(const char* table) { return std::string(host::schema::kUsedCarFolder) + "\\" + table; }

}  // namespace

std::vector<TableRows> extractRows(Date today) {
  namespace sc = host::schema;
  // New and used cars that the sales below hand over; v_ko_id the buyer's contact.
  TableRows cars{sc::kVehicleTable,
                 {"v_id", "v_vozidlo", "v_znac_id", "v_vyrobce", "v_model", "v_modelr", "v_vin", "v_spz", "v_dat_prod",
                  "v_rok_v", "v_aktiv", "v_z_id", "v_ko_id", "v_vlastni"},
                 {
                     {6101, "V000201", 63, "Bryn Halde", "Kestrel 1.5 TSI", "2026", "XXBKS15T3TB300117", "4AK 2210",
                      Value(today - 10), 2026.0, 1.0, 1002, 2002, 0.0},
                     {6102, "V000202", 63, "Bryn Halde", "Fjord 2.0 TDX 4x4", "2026", "XXBFJ20A1TA300245", "2BT 8841",
                      Value(today - 6), 2026.0, 1.0, 1003, 2004, 0.0},
                     {6103, "V000203", 20, "Corvel", "Vento 1.6", "2026", "XXCVN16B8TP600412", "6AR 1177",
                      Value(today - 5), 2026.0, 1.0, 1006, 2007, 0.0},
                     {6104, "V000204", 63, "Bryn Halde", "Fjord 2.0 TDX", "2018", "XXBFJ20D9JA051236", "7AZ 3306",
                      Date::ymd(2018, 5, 14), 2018.0, 1.0, 1007, 2008, 1.0},
                     {6105, "V000205", 20, "Corvel", "Luma 1.2", "2017", "XXCLM12V2HP402871", "5AE 4419",
                      Date::ymd(2017, 8, 30), 2017.0, 1.0, 1001, 2001, 1.0},
                 }};
  TableRows owners{sc::kVehicleOwnerships,
                   {"pm_id", "v_id", "z_id", "pm_od", "pm_do"},
                   {
                       {101, 6002, 1005, Date::ymd(2021, 6, 2), Date::ymd(2023, 6, 1)},
                       {102, 6104, 1005, Date::ymd(2018, 5, 14), Date::ymd(2022, 4, 30)},
                       {103, 6104, 1003, Date::ymd(2022, 5, 1), Date::ymd(2025, 9, 15)},
                   }};
  TableRows stores{sc::kShowroomStores,
                   {"skl_id", "nazev", "f_id", "znac_id"},
                   {
                       {11, "Salon Bryn Halde Praha", 1, 63},
                       {12, "Salon Bryn Halde Brno", 2, 63},
                       {21, "Salon Corvel Praha", 1, 20},
                   }};
  TableRows records{sc::kShowroomCars,
                    {"cara_id", "car_id", "skl_id", "z_id", "v_id", "uzivm_id", "m_modrada", "m_modrok", "m_typ",
                     "ciskar", "barva", "c_zhsdph", "c_zssdph", "c_zosdph", "d_prijem"},
                    {
                        {7101, 8101, 11, 1002, 6101, 1, "Kestrel", 2026.0, "Kestrel 1.5 TSI Style",
                         "XXBKS15T3TB300117", "modrá metalíza", money(512396.69), money(0), money(0), Value(today - 40)},
                        {7102, 8102, 12, 1003, 6102, 3, "Fjord", 2026.0, "Fjord 2.0 TDX 4x4 Business",
                         "XXBFJ20A1TA300245", "šedá metalíza", money(743801.65), money(0), money(12500), Value(today - 35)},
                        {7103, 8103, 11, 1001, 0, 1, "Fjord", 2026.0, "Fjord 2.0 TDX Style", "XXBFJ20D4TA300311",
                         "bílá", money(690082.64), money(0), money(0), Value(today - 30)},
                        {7104, 8104, 21, 1006, 6103, 1, "Vento", 2026.0, "Vento 1.6 Comfort", "XXCVN16B8TP600412",
                         "stříbrná", money(371900.83), money(0), money(0), Value(today - 25)},
                    }};
  // The Fjord of 8103 was invoiced and the invoice cancelled: not a sale.
  TableRows documents{sc::kShowroomDocuments,
                      {"evdo_id", "car_id", "cara_id", "operace", "datum_vy", "skl_id", "doklad", "hodnota", "sdph_h",
                       "sdph_s"},
                      {
                          {9101, 8101, 7101, "FA", Value(today - 10), 11, "PF2600117", money(620000), 21.0, 12.0},
                          {9102, 8103, 7103, "FA", Value(today - 14), 11, "PF2600118", money(835000), 21.0, 12.0},
                          {9103, 8103, 7103, "FD", Value(today - 12), 11, "DF2600009", money(-835000), 21.0, 12.0},
                          {9104, 8102, 7102, "FA", Value(today - 6), 12, "PF2600041", money(912500), 21.0, 12.0},
                          {9105, 8104, 7104, "FA", Value(today - 5), 21, "PF2600052", money(450000), 21.0, 12.0},
                      }};
  // The Fjord of 8102 went with a fleet discount and a towbar.
  TableRows carItems{sc::kShowroomCarItems,
                     {"vyb_id", "cara_id", "d_typ", "d_nazev", "d_cena1", "d_cena2"},
                     {
                         {1, 7102, "S", "Flotilová sleva", money(25000), money(30250)},
                         {2, 7102, "V", "Tažné zařízení", money(18500), money(22385)},
                     }};
  // The used-car module: one sale of each brand.
  TableRows usedCars{usedCarTable(sc::kUsedCarArchive),
                     {"H_Zaka", "A_DatPri", "A_DatPro", "A_Vyrobce", "A_TypCh", "A_RokV", "A_CisKar", "A_Fakt",
                      "A_CenaPrD", "A_CenaPr", "IDZ_Vorn", "Uk_Predal"},
                     {
                         {"U000231", Value(today - 60), Value(today - 8), "Bryn Halde Fjord", "Fjord 2.0 TDX Combi",
                          2018.0, "XXBFJ20D9JA051236", "OF2600231", money(289000), money(238842.98), 1007,
                          "Martin Svoboda"},
                         {"U000232", Value(today - 45), Value(today - 3), "Corvel Luma", "Luma 1.2", 2017.0,
                          "XXCLM12V2HP402871", "OF2600232", money(0), money(149000), 1001, "Jana Dvořáková"},
                     }};
  TableRows usedCarsTechnical{usedCarTable(sc::kUsedCarTechnical),
                              {"H_Zaka", "ID_Vorn", "T_Motor"},
                              {
                                  {"U000231", 6104, "DFGA180562"},
                                  {"U000232", 6105, "K12T702245"},
                              }};
  TableRows usedCarMarker{usedCarTable("data\\memory"), {"klic", "hodnota"}, {{"verze", "4.2"}}};
  return {cars, owners, stores, records, documents, carItems, usedCars, usedCarsTechnical, usedCarMarker};
}

}  // namespace app::demo
