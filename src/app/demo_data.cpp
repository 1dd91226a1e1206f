/*
 * Builds the demonstration dealership in memory, writes it through the database engine and
 * produces the text files that go with it. dealership() makes the master data first, since
 * buildJobOrders() looks up customers, addresses, vehicles, users and branches in those tables to
 * fill the job orders, and numberingSeries() then continues from the numbers they used up. The
 * result is a list of TableRows, to which the other demo sources add theirs. write() checks each
 * row against the schema layout and stores them in one transaction. Dates are mostly counted back
 * from the given day, so the data stays recent; writeJobFiles() and settingsText() supply the
 * settings around it.
 */
#include "app/demo_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "app/demo_bookings.h"
#include "app/demo_creation.h"
#include "app/demo_items.h"
#include "app/demo_creation_steps.h"
#include "app/demo_discount.h"
#include "app/demo_extract.h"
#include "app/demo_prism_settings.h"
#include "app/demo_time_attendance.h"
#include "app/demo_veact.h"
#include "app/demo_import.h"
#include "app/demo_reservations.h"
#include "host/db/text.h"
#include "host/platform/winpath.h"
#include "host/schema/framework.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/schema/schema.h"
#include "host/schema/vehicles.h"

namespace app::demo {

using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;

// Searches the columns by name and returns a reference into the row, so the result is valid only
// as long as the table's rows stay unchanged. An unknown column throws with the table's name; a
// row number out of range, or a row shorter than its column list, throws from the vector's own
// at().
const Value& TableRows::at(std::size_t row, std::string_view column) const {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] == column) return rows.at(row).at(c);
  throw std::out_of_range(table + " has no demo column " + std::string(column));
}

// Compares the text forms of key and cell, so the two need not hold the same type of value as long
// as they print alike. The first match wins: for z_id 1003, which has two contacts, a search of
// contacts() gives the row of 2003. An unmatched key throws instead of returning an end position.
std::size_t TableRows::find(std::string_view column, const Value& key) const {
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (at(r, column).toString() == key.toString()) return r;
  throw std::out_of_range(table + " has no demo row with " + std::string(column) + " = " + key.toString());
}

Value at(Date d, int hour, int minute) { return Value(DateTime::of(d, hour, minute)); }

// Changes one cell of a dealership that is already assembled: the row whose keyColumn equals key
// gets value in column. The list may hold several entries for one table; only the first of that
// name is searched, so a row supplied by a later entry is not found and throws.
void setValue(std::vector<TableRows>& tables, std::string_view table, std::string_view keyColumn, const Value& key,
              const std::string& column, const Value& value, const Value& blank) {
  auto t = std::find_if(tables.begin(), tables.end(), [&](const TableRows& r) { return r.table == table; });
  if (t == tables.end()) throw std::out_of_range("the dealership has no table " + std::string(table));
  auto c = std::find(t->columns.begin(), t->columns.end(), column);
  // The position is kept as a number because push_back below may move the columns and invalidate
  // the iterator. For a missing column it equals the old column count, which is just where the new
  // column lands.
  std::size_t index = static_cast<std::size_t>(c - t->columns.begin());
  if (c == t->columns.end()) {
    t->columns.push_back(column);
    // Each row is widened along with the column list, since write() refuses a row whose value
    // count differs from the column count. Rows other than the addressed one keep blank in the new
    // column.
    for (auto& row : t->rows) row.push_back(blank);
  }
  t->rows.at(t->find(keyColumn, key)).at(index) = value;
}

namespace {

// For prices typed as literals. The overload below takes amounts that are already Money, so
// calculated sums do not pass through double again.
Value money(double amount) { return Value(Money::fromDouble(amount)); }
Value money(Money m) { return Value(m); }
Value ymd(int y, int m, int d) { return Value(Date::ymd(y, m, d)); }
// The due date of a job order that is still open.
const Value kEmptyDate{Date()};

// ============================================================== master data

TableRows firms() {
  // The f_id values 1 and 2 are the branch numbers used by kVariants, brandSettings() and the
  // users. buildJobOrders() reads f_nazev from here for the journal, so a variant added for a new
  // branch needs a row here first, or the lookup throws.
  return {"system\\sysfma_d",
          {"f_id", "f_hlavni", "f_nazev", "f_platdph", "f_ico", "f_dic", "f_ulice", "f_misto", "f_psc"},
          {
              {1, 1, "Autocentrum Halde s.r.o.", 1.0, "27184521", "CZ27184521", "Průmyslová 1420/8", "Praha 10",
               "108 00"},
              {2, 0, "Autocentrum Halde s.r.o., pobočka Brno", 1.0, "27184521", "CZ27184521", "Vídeňská 312/95",
               "Brno", "639 00"},
          }};
}

// The dealer numbers that each brand gave the branches.
TableRows brandSettings(const char* table, const char* praha, const char* brno) {
  return {table,
          {"f_id", "p_cislod", "p_pozn"},
          {
              {1, praha, "Praha, prodej a servis"},
              {2, brno, "Brno, servis"},
          }};
}

// The job-order rights of the users for every variant (area 3, key 0): the
// service advisors edit job orders (31 at 2), give discounts (7) and cancel
// them (48); the technicians edit and may only cancel.
TableRows userRights() {
  TableRows t{"uzivatel\\uzivprav", {"uzi_id", "upr_obl", "upr_klic", "upr_sub", "upr_pravo", "upr_uroven"}, {}};
  // Each row is user, area 3, key 0, sub-key 0, right and level, so user 1 gets (1, 3, 0, 0, 31,
  // 2), (1, 3, 0, 0, 7, 1) and (1, 3, 0, 0, 48, 1). The two loops give ten rows in all; user 4,
  // the accounts clerk, gets none.
  for (std::int64_t user : {1, 3})
    for (auto [right, level] : {std::pair{31, 2}, {7, 1}, {48, 1}}) t.rows.push_back({user, 3, 0, 0, right, level});
  for (std::int64_t user : {2, 5})
    for (auto [right, level] : {std::pair{31, 2}, {48, 1}}) t.rows.push_back({user, 3, 0, 0, right, level});
  return t;
}

// The uzi_id values are what JobOrder::founder and JobOrder::closer refer to, and buildJobOrders()
// looks up the founder's names here. User 1 is also the user that settingsText() names at the
// workstation, so a change of name or login has to be made in both places.
TableRows users() {
  return {host::schema::kUsersTable,
          {"uzi_id", "uzi_jmeno", "uzi_uzjm", "f_id", "uzi_stat"},
          {
              {1, "Jana Dvořáková", "dvorakova", 1, 1},  // service advisor, Praha
              {2, "Petr Novák", "novakp", 1, 1},         // workshop technician, Praha
              {3, "Martin Svoboda", "svobodam", 2, 1},   // service advisor, Brno
              {4, "Lucie Černá", "cerna", 0, 1},         // accounts, head office
              {5, "Tomáš Kučera", "kucerat", 2, 1},      // workshop technician, Brno
          }};
}

// A single row of settings. The 450.0 in z_sazbame is the mechanic's cost rate that
// buildJobOrders() takes from kMechanicCostRate; the two are separate literals and must be changed
// together.
TableRows workshopSettings() {
  return {"servis\\free\\zakazky",
          {"z_flags", "z_flags1", "z_flags2", "z_ukonzak", "z_sazbame", "z_ord_tmat", "z_tvydskl", "z_sortskup",
           "z_pojistov", "z_pojpisme", "z_vpristav", "z_casvykon", "z_casvykc", "z_volmec"},
          {
              {0, 0, 0, 1, 450.0, 2, 0, 0, 0, "F", 0, 1, 0, 0},
          }};
}

// The rates stand here as data and again as kStandardVat and kReducedVat, which the job-order
// headers use. A changed rate needs both, otherwise the headers carry a percentage that this table
// does not know.
TableRows vatRates() {
  return {"system\\sazbydph",
          {"dph_typ", "dph_sazba", "dph_od", "dph_nazev"},
          {
              {1, 21.0, ymd(2024, 1, 1), "Základní sazba"},
              {2, 12.0, ymd(2024, 1, 1), "Snížená sazba"},
          }};
}

// kVariants refers to these numbers through its centre field: 110 for SP and ZP, 210 for SB and
// 100 for IP. The cost centres offered for the SV variant, 110 and 120, also come from this list.
TableRows costCentres() {
  return {host::schema::kCostCentreTable,
          {"cislo_po", "nazev_po"},
          {
              {"100", "Ředitelství"},
              {"110", "Servis Praha"},
              {"120", "Prodej vozů Praha"},
              {"210", "Servis Brno"},
          }};
}

// z_hkoid holds a zk_id from contacts() and z_aproid a za_id from addresses(), so the three tables
// have to be edited together. z_dnuspl is the number of days until payment, which buildJobOrders()
// adds to the invoice date; 0 makes an invoice due on the day it is issued.
TableRows customers(Date today) {
  // z_pf: 10 private person, 20 legal person, 30 self-employed; z_t_souhl "3" consent given.
  return {"zakaznik\\zakaz_ev",
          {"z_id", "z_pf", "z_hkoid", "z_aproid", "z_hledat", "z_dic", "z_ico", "z_dnuspl", "z_t_souhl", "z_leassp",
           "z_zz", "z_mz"},
          {
              {1001, 10, 2001, 3001, "Novotný Jan", "", "", 0, "3", 0, at(today - 1460, 9, 12), at(today - 26, 8, 2)},
              {1002, 10, 2002, 3002, "Malá Eva", "", "", 0, "3", 0, at(today - 1105, 14, 40), at(today - 63, 7, 51)},
              {1003, 20, 2003, 3003, "Stavby Morava", "CZ25318442", "25318442", 14, "3", 0, at(today - 870, 10, 5),
               at(today - 20, 7, 30)},
              {1004, 10, 2005, 3004, "Horáková Petra", "", "", 0, "2", 0, at(today - 540, 16, 20),
               at(today - 15, 8, 45)},
              {1005, 20, 2006, 3005, "Leasing Praha", "CZ61857432", "61857432", 30, "3", 1, at(today - 2200, 11, 0),
               at(today - 300, 9, 30)},
              {1006, 30, 2007, 3006, "Beneš Tomáš", "CZ7803121234", "71234567", 14, "3", 0, at(today - 1820, 8, 15),
               at(today - 1, 7, 40)},
              {1007, 20, 2008, 3007, "Autodoprava Vlk", "CZ28416730", "28416730", 14, "3", 0, at(today - 990, 13, 10),
               at(today - 6, 7, 35)},
          }};
}

// Customers 1003 and 1007 have two contacts each. Job order SB000088 names the second contact of
// 1007, so JobOrder::contact cannot be derived from the customer and is given separately.
TableRows contacts() {
  // zk_pohlavi: 1 man, 2 woman.
  return {"zakaznik\\zakaz_ko",
          {"zk_id", "z_id", "zk_prijmeni", "zk_jmeno1", "zk_titul1", "zk_oslov", "zk_pohlavi", "zk_datnar"},
          {
              {2001, 1001, "Novotný", "Jan", "Ing.", "Vážený pane", 1, ymd(1978, 4, 12)},
              {2002, 1002, "Malá", "Eva", "", "Vážená paní", 2, ymd(1985, 9, 3)},
              {2003, 1003, "Dušek", "Karel", "", "Vážený pane", 1, ymd(1969, 1, 27)},
              {2004, 1003, "Pokorná", "Ivana", "Bc.", "Vážená paní", 2, ymd(1990, 6, 15)},
              {2005, 1004, "Horáková", "Petra", "MUDr.", "Vážená paní", 2, ymd(1982, 11, 30)},
              {2006, 1005, "Kratochvíl", "Ondřej", "", "Vážený pane", 1, ymd(1975, 2, 8)},
              {2007, 1006, "Beneš", "Tomáš", "", "Vážený pane", 1, ymd(1978, 3, 12)},
              {2008, 1007, "Vlk", "Josef", "", "Vážený pane", 1, ymd(1964, 7, 21)},
              {2009, 1007, "Vlková", "Hana", "", "Vážená paní", 2, ymd(1967, 10, 5)},
          }};
}

// One address per customer. buildJobOrders() takes za_firma1 of the first row with the customer's
// z_id as the orderer's name, so a customer with a job order must have an address here or the
// build throws.
TableRows addresses() {
  return {"zakaznik\\zakadr_d",
          {"za_id", "z_id", "za_firma1", "za_ulice1", "za_misto", "za_psc", "za_stat"},
          {
              {3001, 1001, "Jan Novotný", "Na Pankráci 1724/129", "Praha 4", "140 00", "CZE"},
              {3002, 1002, "Eva Malá", "Korunní 2569/108", "Praha 10", "101 00", "CZE"},
              {3003, 1003, "Stavby Morava s.r.o.", "Heršpická 813/5", "Brno", "639 00", "CZE"},
              {3004, 1004, "Petra Horáková", "Kounicova 684/10", "Brno", "602 00", "CZE"},
              {3005, 1005, "Leasing Praha a.s.", "Vinohradská 230", "Praha 10", "100 00", "CZE"},
              {3006, 1006, "Tomáš Beneš - truhlářství", "Ke Stírce 56", "Praha 8", "182 00", "CZE"},
              {3007, 1007, "Autodoprava Vlk s.r.o.", "Průmyslová 2470", "Kladno", "272 01", "CZE"},
          }};
}

// Channels hang on a contact through zk_id, not on a customer: 1003 is reached through both 2003
// and 2004. The e-mail addresses lie under a domain reserved for examples, so nothing sent to them
// can reach a real mailbox.
TableRows channels() {
  // zs_typ: 10 telephone, 30 mobile, 40 e-mail.
  return {"zakaznik\\zakaz_ts",
          {"zs_id", "zk_id", "zs_typ", "zs_spoj"},
          {
              {4001, 2001, 30, "+420 603 118 452"},
              {4002, 2001, 40, "jan.novotny@example.com"},
              {4003, 2002, 30, "+420 728 404 117"},
              {4004, 2002, 40, "eva.mala@example.com"},
              {4005, 2003, 10, "+420 543 210 880"},
              {4006, 2003, 30, "+420 777 650 231"},
              {4007, 2003, 40, "dusek@stavby-morava.example.com"},
              {4008, 2004, 40, "pokorna@stavby-morava.example.com"},
              {4009, 2005, 30, "+420 604 992 310"},
              {4010, 2006, 10, "+420 267 110 400"},
              {4011, 2006, 40, "servis@leasing-praha.example.com"},
              {4012, 2007, 30, "+420 731 256 874"},
              {4013, 2008, 30, "+420 602 341 778"},
              {4014, 2008, 40, "vlk@autodoprava-vlk.example.com"},
              {4015, 2009, 10, "+420 312 661 905"},
          }};
}

TableRows consentParties() {
  // sp_flags bit 0: the dealer itself; znac_id: the brand of a manufacturer's party.
  return {"zakaznik\\gdpr\\ge_spou",
          {"spou_id", "sp_nazev", "sp_flags", "znac_id"},
          {
              {1, "Autocentrum Halde s.r.o.", 1, 0},
              {2, "Corvel Automotive CZ", 0, 20},
              {3, "Bryn Halde Motors CZ", 0, 63},
          }};
}

TableRows consents(Date today) {
  // ou_flags bit 0 telephone, 1 SMS, 2 e-mail, 3 post.
  auto row = [&](int id, int contact, int party, int value, int flags, int givenDaysAgo) {
    // The same moment, ten o'clock on this day, fills both dt_add and dt_ch. A given consent runs
    // for 4 * 365 = 1460 days, so those given 1460 days ago end exactly today; a refused one
    // (value 0) has an empty end date. Flags are added up by bit: 13 is 1 + 4 + 8, that is
    // telephone, e-mail and post.
    Date given = today - givenDaysAgo;
    return std::vector<Value>{id, contact, party, static_cast<double>(value), flags, at(given, 10, 0),
                              at(given, 10, 0), Value(value ? given + 4 * 365 : Date())};
  };
  return {"zakaznik\\gdpr\\zakaz_gdpr",
          {"ou_id", "zk_id", "spou_id", "ou_value", "ou_flags", "dt_add", "dt_ch", "plati_do"},
          {
              row(5001, 2001, 1, 1, 15, 1460),
              row(5002, 2001, 2, 1, 4, 1460),
              row(5003, 2002, 1, 1, 5, 1105),
              row(5004, 2003, 1, 1, 13, 870),
              row(5005, 2003, 3, 1, 4, 870),
              row(5006, 2005, 1, 0, 0, 540),
              row(5007, 2007, 1, 1, 7, 700),
              row(5008, 2008, 1, 1, 5, 990),
              row(5009, 2008, 2, 0, 0, 990),
          }};
}

// The 10 % on labour and 5 % on material are repeated as literal discounts in jobOrders() for the
// customers that customerRabatGroups() puts in these groups. Nothing links the two: a new
// percentage here leaves the existing job orders at the old one.
TableRows rabatGroups() {
  // rs_typ 1 labour, 2 material.
  return {"zakaznik\\zakaz_rs",
          {"rs_id", "rs_kod", "rs_nazev", "rs_typ", "znac_id", "rs_rbtTyp", "rs_rbtHodn"},
          {
              {1101, "FLOTP", "Flotila - práce", 1, 999999, 1, 10.0},
              {1102, "FLOTM", "Flotila - materiál", 2, 999999, 1, 5.0},
          }};
}

// Customers 1003 and 1007 each belong to the labour group and the material group, which takes two
// rows because a row joins one customer to one group.
TableRows customerRabatGroups() {
  return {"zakaznik\\zakaz_zrs",
          {"z_id", "rs_id"},
          {
              {1003, 1101},
              {1003, 1102},
              {1007, 1101},
              {1007, 1102},
          }};
}

TableRows customerGroups() {
  return {"zakaznik\\zakaz_sk",
          {"z_id", "znac_id", "zsk_kod", "zsk_nazev"},
          {
              {1003, 63, "FLEET", "Firemní flotila"},
              {1005, 999999, "LEAS", "Leasingová společnost"},
              {1007, 999999, "FLEET", "Firemní flotila"},
          }};
}

// v_pos_km and v_pos_dt repeat the mileage and day of the vehicle's latest entry in jobOrders():
// the invoice day, or the day of receipt while that job order is open. Vehicle 6005 shows 64210 km
// and yesterday because of the open SP000146. A newer job order for a vehicle means adjusting both
// columns here.
TableRows vehicles(Date today) {
  // v_l_typ 1 leasing (v_l_id the leasing company).
  return {host::schema::kVehicleTable,
          {"v_id",     "v_vozidlo", "v_znac_id", "v_vyrobce", "v_model",   "v_modelr", "v_k_model", "v_kodmod",
           "v_vin",    "v_spz",     "v_mot",     "v_barva",   "v_dat_prod", "v_stk",   "v_pos_km",  "v_pos_dt",
           "v_typ_kar", "v_obsah",  "v_vykon",   "v_palivo",  "v_prevod",  "v_rok_v",  "v_aktiv",   "v_z_id",
           "v_ko_id",  "v_l_typ",   "v_l_id"},
          {
              {6001, "V000101", 63, "Bryn Halde", "Fjord 2.0 TDX", "2022", "FJ20D", "FJ20D", "XXBFJ20D2NA104711",
               "2AK 4471", "DFGA221873", "šedá metalíza", ymd(2022, 3, 18), Value(today + 410), 45210.0,
               Value(today - 25), "kombi", 1968.0, "110", "nafta", "manuální", 2022.0, 1.0, 1001, 2001, 0, 0},
              {6002, "V000102", 63, "Bryn Halde", "Kestrel 1.5 TSI", "2021", "KS15T", "KS15T", "XXBKS15T1MB208834",
               "8AZ 1903", "DADA114502", "červená", ymd(2021, 6, 2), Value(today + 95), 41870.0, Value(today - 21),
               "hatchback", 1498.0, "110", "benzín", "automatická", 2021.0, 1.0, 1002, 2002, 0, 0},
              {6003, "V000103", 63, "Bryn Halde", "Fjord 2.0 TDX 4x4", "2023", "FJ20A", "FJ20A", "XXBFJ20A7PA311902",
               "1BR 4521", "DFHA330187", "bílá", ymd(2023, 2, 14), Value(today + 620), 61020.0, Value(today),
               "kombi", 1968.0, "140", "nafta", "automatická", 2023.0, 1.0, 1003, 2003, 1, 1005},
              {6004, "V000104", 63, "Bryn Halde", "Halde S4 EV", "2024", "S4EV", "S4EV", "XXBS4EV03RB400215",
               "1BE 7812", "EBJA001842", "modrá metalíza", ymd(2024, 5, 20), Value(today + 900), 12480.0,
               Value(today - 12), "SUV", 0.0, "150", "elektro", "automatická", 2024.0, 1.0, 1004, 2005, 0, 0},
              {6005, "V000105", 20, "Corvel", "Vento 1.6", "2020", "VN16", "VN16", "XXCVN16B4LP552017", "5AR 6620",
               "K16M448120", "stříbrná", ymd(2020, 4, 9), Value(today + 30), 64210.0, Value(today - 1), "sedan",
               1598.0, "85", "benzín", "manuální", 2020.0, 1.0, 1006, 2007, 0, 0},
              {6006, "V000106", 20, "Corvel", "Luma 1.2 Van", "2019", "LM12V", "LM12V", "XXCLM12V9KP610342",
               "3AE 0917", "K12T903311", "bílá", ymd(2019, 9, 23), Value(today + 150), 142310.0, Value(today - 7),
               "dodávka", 1199.0, "74", "benzín", "manuální", 2019.0, 1.0, 1007, 2008, 0, 0},
              {6007, "V000107", 20, "Corvel", "Terran 2.0 Hybrid", "2023", "TR20H", "TR20H", "XXCTR20H2PP701556",
               "9AV 3318", "H20E117045", "černá metalíza", ymd(2023, 10, 2), Value(today + 800), 15120.0,
               Value(today - 1), "SUV", 1987.0, "135", "hybrid", "automatická", 2023.0, 1.0, 1001, 2001, 0, 0},
              {6008, "V000108", 63, "Bryn Halde", "Kestrel 1.5 TSI", "2022", "KS15T", "KS15T", "XXBKS15T5NB219460",
               "2BT 5540", "DADA209961", "šedá", ymd(2022, 11, 7), Value(today + 520), 36720.0, Value(today - 4),
               "hatchback", 1498.0, "110", "benzín", "manuální", 2022.0, 1.0, 1007, 2009, 0, 0},
          }};
}

// The warehouse numbers are used by kStock and are passed to prismSettings() by dealership(): 2
// and 3 for brand 63, 1 for brand 20. Brand 20 has no warehouse in Brno, hence the empty list
// given there.
TableRows warehouses() {
  return {host::schema::kSklady,
          {"sklad_id", "nazev", "znacka_id", "ob_dod", "def_cen"},
          {
              {1, "Sklad ND Corvel Praha", 20, 1.0, ""},
              {2, "Sklad ND Bryn Halde Praha", 63, 1.0, ""},
              {3, "Sklad ND Bryn Halde Brno", 63, 1.0, ""},
          }};
}

// A stock item, with the prices the job orders charge for it.
struct StockItem {
  // The key that Issue::item, reservedItem and orderedItem use. The part number will not do,
  // because the same part can lie in two warehouses: BH-15208-65F is 9001 in warehouse 2 and 9011
  // in warehouse 3.
  int id;
  int warehouse;
  int brand;
  const char* number;
  const char* name;
  const char* unit;
  // Goes into the stock table as it stands. The issues of the job orders are not subtracted from
  // it, so it means the quantity left after them.
  double inStock;
  double cost;   // stock price
  double price;  // selling price
};

// Job orders of Brno draw on the items of warehouse 3 and those of Praha on warehouses 1 and 2.
// Item 9014 has no stock, which is why SB000089 orders it from the supplier, while 9015 is in
// stock and can be reserved by SP000146.
const StockItem kStock[] = {
    {9001, 2, 63, "BH-15208-65F", "Filtr oleje", "ks", 24, 180, 290},
    {9002, 2, 63, "BH-OIL-5W30", "Olej motorový 5W-30", "l", 180, 160, 245},
    {9003, 2, 63, "BH-41060-4BA", "Destičky brzdové přední, sada", "sada", 6, 1450, 2290},
    {9004, 2, 63, "BH-16546-3TA", "Filtr vzduchu", "ks", 10, 320, 495},
    {9005, 2, 63, "BH-27277-4EA", "Filtr kabinový", "ks", 12, 280, 430},
    {9006, 1, 20, "CV-0650-172", "Filtr oleje", "ks", 20, 150, 245},
    {9007, 1, 20, "CV-1942-211", "Olej motorový 0W-20", "l", 120, 190, 299},
    {9008, 1, 20, "CV-3321-870", "Kotouč brzdový přední", "ks", 8, 1380, 2150},
    {9009, 1, 20, "CV-7788-014", "Stírátko přední", "ks", 16, 240, 389},
    {9010, 3, 63, "BH-22401-5RB", "Svíčka zapalovací", "ks", 32, 210, 330},
    {9011, 3, 63, "BH-15208-65F", "Filtr oleje", "ks", 14, 180, 290},
    {9012, 3, 63, "BH-OIL-5W30", "Olej motorový 5W-30", "l", 140, 160, 245},
    {9013, 3, 63, "BH-27277-4EA", "Filtr kabinový", "ks", 6, 280, 430},
    {9014, 3, 63, "BH-13028-3RC", "Sada rozvodového řemene", "sada", 0, 3890, 5950},
    {9015, 1, 20, "CV-6011-330", "Čistič klimatizace", "ks", 9, 95, 169},
};

// An unknown id throws, so a mistyped item in jobOrders() stops the build instead of leaving a row
// without a matching stock item.
const StockItem& stockItem(int id) {
  for (const auto& s : kStock)
    if (s.id == id) return s;
  throw std::out_of_range("no demo stock item " + std::to_string(id));
}

// Oils (sold by the litre) lie in an analytic account of their own, 132/110;
// the other parts in 132/100.
bool isOil(const StockItem& s) { return std::string_view(s.unit) == "l"; }

TableRows stockItems(Date today) {
  // The accounts written here, 132 with 110 or 100, are the same pairs that prismSettings() maps
  // to goods types. An item booked to a further analytic account would have no type there until a
  // row is added.
  TableRows t{host::schema::kSklad,
              {"poloz_id", "sklad_id", "znac_id", "sjkpov", "snazev", "sjedno", "sucet", "sanal", "skusy", "sdatum",
               "tdatum", "scena", "sgcena", "socena", "sprocena", "sdan"},
              {}};
  for (const auto& s : kStock)
    t.rows.push_back({s.id, s.warehouse, s.brand, s.number, s.name, s.unit, "132", isOil(s) ? "110" : "100", s.inStock,
                      Value(today - 1), Value(today - 9), money(s.cost), money(s.cost), money(s.price),
                      money(s.price), 1.0});
  return t;
}

// ========================================================= job orders

// A variant of job orders, its branch and numbering series, and the hourly
// rate its labour is charged at.
struct Variant {
  const char* code;  // dzk_id + tzk_id
  const char* name;
  int orderType;  // tzk_tzk: 1 service, 2 warranty, 3 internal
  int brand;      // 999999 every brand
  int branch;
  int series;  // doklrady
  const char* centre;
  double rate;
};

// The codes must be two characters long and differ from each other, since variantOf() recognises a
// job order by them and variants() splits them into two columns. The series numbers have to exist
// in numberingSeries(). IP has no job order in jobOrders().
const Variant kVariants[] = {
    {"SP", "Servis Praha", 1, 999999, 1, 1, "110", 1390},
    {"ZP", "Záruka Bryn Halde Praha", 2, 63, 1, 3, "110", 1150},
    {"SB", "Servis Brno", 1, 999999, 2, 2, "210", 1290},
    {"IP", "Interní zakázky Praha", 3, 999999, 1, 4, "100", 990},
};

// Only the first two characters of the number count: SP000141 gives the variant SP, and with it
// the rate 1390, branch 1 and series 1. An unknown prefix throws.
const Variant& variantOf(const std::string& czak) {
  for (const auto& v : kVariants)
    if (czak.compare(0, 2, v.code) == 0) return v;
  throw std::out_of_range("no demo variant for " + czak);
}

struct Labour {
  const char* code;
  const char* text;
  int category;    // bkods: 1 mechanical, 3 electrical
  double hours;    // charged
  // Kept apart from the charged hours so that the two can differ: SP-45 is charged at 1.5 hours
  // but took 1.6. The amount on the job order comes from the charged hours alone.
  double worked;   // the mechanic's clocked time
  double discount; // percent
  int mechanic;
};

struct Issue {
  int item;
  double quantity;
  double discount;
};

// Negative because 0 is a real value for a number of days ago: it would mean invoiced today.
constexpr int kOpen = -1;

struct JobOrder {
  const char* czak;
  int customer;
  int contact;
  int vehicle;
  // Must not be smaller than invoicedDaysAgo for an invoiced job order, or it would be invoiced
  // before it was received.
  int receivedDaysAgo;
  int invoicedDaysAgo;  // kOpen while the job order is open
  int founder;
  int closer;
  const char* technician;
  const char* payment;  // F transfer, H cash, K card
  int km;
  const char* request;  // the job-order text
  const char* repair;   // the repair description
  std::vector<Labour> labour;
  std::vector<Issue> issues;
  // Zero means none, so most entries below leave out both this field and the next. Because they
  // are filled by position, an entry with only a supplier order has to write the 0 here, as
  // SB000089 does.
  int reservedItem = 0;  // an open part reservation
  int orderedItem = 0;   // an open supplier order
};

// The job orders, in the order they were invoiced; the open ones last.
const std::vector<JobOrder>& jobOrders() {
  // Built at the first call and shared by reference afterwards. The order matters because
  // buildJobOrders() gives out invoice numbers while walking through the list: an invoiced job
  // order inserted out of turn would get a number that does not follow its date.
  static const std::vector<JobOrder> orders = {
      {"SP000139", 1006, 2007, 6005, 45, 44, 1, 1, "Petr Novák", "F", 61230, "Přezutí na letní pneumatiky",
       "Přezuta a vyvážena kola, zimní pneumatiky uskladněny.",
       {{"PNEU-P", "Přezutí a vyvážení kol", 1, 0.8, 0.9, 0, 12}},
       {}},
      {"SP000141", 1001, 2001, 6001, 26, 25, 1, 1, "Petr Novák", "H", 45210, "Servisní prohlídka 45 000 km",
       "Provedena servisní prohlídka podle plánu údržby, vyměněn olej a filtry.",
       {{"SP-45", "Servisní prohlídka 45 000 km", 1, 1.5, 1.6, 0, 11},
        {"OLEJ", "Výměna motorového oleje a filtru", 1, 0.5, 0.4, 0, 11}},
       {{9001, 1, 0}, {9002, 5.2, 0}, {9004, 1, 0}, {9005, 1, 0}}},
      {"SP000142", 1002, 2002, 6002, 22, 21, 1, 4, "Petr Novák", "K", 41870, "Pískání brzd vpředu",
       "Vyměněny přední brzdové destičky, brzdová soustava zkontrolována.",
       {{"BRZD-PD", "Výměna předních brzdových destiček", 1, 1.2, 1.1, 0, 12},
        {"BRZD-K", "Kontrola brzdové soustavy", 1, 0.3, 0.3, 0, 12}},
       {{9003, 1, 0}}},
      {"SB000087", 1003, 2003, 6003, 20, 18, 3, 3, "Tomáš Kučera", "F", 58940, "Servisní prohlídka 60 000 km",
       "Provedena servisní prohlídka, vyměněn olej, olejový a kabinový filtr.",
       {{"SP-60", "Servisní prohlídka 60 000 km", 1, 2.0, 2.2, 10, 21},
        {"FKAB", "Výměna kabinového filtru", 1, 0.3, 0.3, 10, 21}},
       {{9011, 1, 5}, {9012, 5.2, 5}, {9013, 1, 5}}},
      {"ZP000019", 1004, 2005, 6004, 15, 12, 1, 4, "Petr Novák", "F", 12480, "Chybové hlášení nabíjení",
       "Diagnostika, nahrán software řídicí jednotky nabíjení podle svolávací akce.",
       {{"DIAG", "Diagnostika řídicích jednotek", 3, 0.5, 0.6, 0, 11},
        {"SW-NAB", "Aktualizace softwaru řídicí jednotky nabíjení", 3, 0.8, 0.8, 0, 11}},
       {}},
      {"SP000143", 1006, 2007, 6005, 12, 11, 1, 1, "Petr Novák", "H", 63905, "Příprava na STK, stírátka",
       "Provedena kontrola před STK, vyměněna přední stírátka.",
       {{"STK-KON", "Kontrola vozidla před STK", 1, 0.8, 0.7, 0, 12}, {"STIR", "Výměna stírátek", 1, 0.2, 0.2, 0, 12}},
       {{9009, 2, 0}}},
      {"SP000144", 1007, 2008, 6006, 9, 7, 1, 4, "Petr Novák", "F", 142310, "Vibrace při brzdění",
       "Vyměněny přední brzdové kotouče.",
       {{"BRZD-KOT", "Výměna předních brzdových kotoučů", 1, 1.8, 2.0, 10, 11}},
       {{9008, 2, 5}}},
      {"SB000088", 1007, 2009, 6008, 6, 4, 3, 3, "Tomáš Kučera", "F", 36720, "Servisní prohlídka 30 000 km",
       "Provedena servisní prohlídka, vyměněn olej, olejový filtr a zapalovací svíčky.",
       {{"SP-30", "Servisní prohlídka 30 000 km", 1, 1.5, 1.4, 10, 21},
        {"SVIC", "Výměna zapalovacích svíček", 1, 0.6, 0.6, 10, 21}},
       {{9011, 1, 5}, {9012, 4.3, 5}, {9010, 4, 5}}},
      {"SP000145", 1001, 2001, 6007, 3, 1, 1, 1, "Petr Novák", "K", 15120, "Servisní prohlídka 15 000 km",
       "Provedena servisní prohlídka, vyměněn olej a olejový filtr.",
       {{"SP-15", "Servisní prohlídka 15 000 km", 1, 1.2, 1.2, 0, 12}},
       {{9006, 1, 0}, {9007, 4.0, 0}}},
      {"SP000146", 1006, 2007, 6005, 1, kOpen, 1, 0, "Petr Novák", "H", 64210, "Nefunkční klimatizace", "",
       {{"DIAG-KLIM", "Diagnostika klimatizace", 3, 0.5, 0.5, 0, 11}},
       {},
       9015},
      {"SB000089", 1003, 2003, 6003, 0, kOpen, 3, 0, "Tomáš Kučera", "F", 61020, "Výměna rozvodového řemene", "",
       {{"ROZV", "Výměna rozvodového řemene a napínací kladky", 1, 3.0, 0, 10, 21}},
       {},
       0,
       9014},
  };
  return orders;
}

constexpr double kStandardVat = 21.0;
constexpr double kReducedVat = 12.0;
constexpr double kMechanicCostRate = 450.0;  // z_sazbame

// Rounds to two decimals at once, so a line amount is an exact figure before it is discounted or
// added up.
Money priced(double unit, double quantity) { return (Money::fromDouble(unit) * quantity).round(2); }
// Takes a percentage, not a fraction: 290 with 5 gives 290 * 0.95 = 275.50, and 0 leaves the
// amount as it is.
Money discounted(Money m, double percent) { return (m * (1.0 - percent / 100.0)).round(2); }

// The tables of the job orders, built from jobOrders(): headers, texts,
// groups, positions, issues, reservations, supplier orders and the
// journal; and the last numbers of the numbering series they drew on.
struct JobOrderTables {
  // The rows are filled by position in buildJobOrders(), so the column lists here and the value
  // lists there must keep the same order. write() notices a differing count, but two swapped
  // values of the same type would go through.
  TableRows headers{host::schema::kAozak,
                    {"apl_id",   "czak",      "avar",      "tzk_tzk",  "z_id",     "aobjed",    "k_id",
                     "v_id",     "aspz",      "atypv",     "akaros",   "atachom",  "adatpr",    "atimpr",
                     "adatuk",   "adatfa",    "adatspl",   "uzi_id_zal", "uzi_id_uza", "aprevz", "stredisko",
                     "atypzp",   "atypz",     "adoklad",   "uct_objekt", "id_doklad", "me_kod",  "aprecen",
                     "akalkul",  "akoncena",  "aprac1",    "amate1",   "adan1",    "djm",       "adanova",
                     "asazdph1", "asazdph2"},
                    {}};
  TableRows texts{host::schema::kAotext, {"id", "czak", "typ_textu", "t_poloz"}, {}};
  TableRows groups{host::schema::kAskupiny, {"czak", "kat_kod"}, {}};
  TableRows positions{host::schema::kAopozice,
                      {"id",      "czak",    "bpol",    "btext1",  "bkods",   "skupina", "typdph",  "bmj",
                       "prevod",  "casova",  "bnh",     "bvyx",    "bskut",   "bcmech1", "bskut1",  "bdatum1",
                       "bskutm",  "bskutm1", "bhodm",   "kulcc",   "bhodc",   "bscnc",   "bslevc",  "bkcnc",
                       "uzi_id_add", "dt_add"},
                      {}};
  TableRows issues{host::schema::kSkarty,
                   {"sklad_id", "poloz_id", "scislo",  "czak",   "czag",     "ddat",     "scena",
                    "socena", "sbcena",   "sprucena", "skcenac", "spocet", "skod",     "sjkpov",   "snazev",
                    "sjedno", "typdph",   "sslev",    "kulcc",   "skupina", "c_dokl",  "cvyd",     "uzi_id_add",
                    "dt_add"},
                   {}};
  TableRows reservations{host::schema::kSkrezer,
                         {"sklad_id", "poloz_id", "czak", "czag", "z_id", "v_id", "sjkpov", "snazev", "skusy", "kdo",
                          "kdy", "scena", "sjedno", "sslev", "typdph", "socena", "typ", "uzi_id_add"},
                         {}};
  TableRows supplierOrders{host::schema::kSkobjed,
                           {"sklad_id", "poloz_id", "czak", "czag", "z_id", "v_id", "sjkpov", "snazev", "skusy",
                            "kdo", "kdy", "scena", "sjedno", "sslev", "typdph", "sprocena", "vykryto", "typob",
                            "spozn", "uzi_id_add"},
                           {}};
  TableRows journal{host::schema::kSystzak,
                    {"czak", "datcas", "akce", "uzi_id", "uzi_uzjm", "uzi_jmeno", "z_id", "z_jmeno", "f_id",
                     "f_jmeno", "v_id", "akaros", "aspz", "adatpr"},
                    {}};
  std::map<int, std::int64_t> lastNumber;  // numbering series -> last number given
};

// The invoice series of a branch, and the number its invoices start after.
constexpr int kInvoiceSeriesPraha = 5;
constexpr int kInvoiceSeriesBrno = 6;

// Turns each entry of jobOrders() into rows of the eight tables. The tables passed in are only
// read, to copy names, plates and payment terms into the job orders; a customer, vehicle, user or
// branch that is not found there throws.
JobOrderTables buildJobOrders(Date today, const TableRows& users, const TableRows& customers,
                              const TableRows& addresses, const TableRows& vehicles, const TableRows& firms) {
  JobOrderTables t;
  t.lastNumber[kInvoiceSeriesPraha] = 311;
  t.lastNumber[kInvoiceSeriesBrno] = 104;
  // The three counters start in separate ranges so that ids of positions, texts and documents do
  // not meet: positions have 500 numbers before the texts begin. The ids must also stay below
  // kLastIdGiven, from which the application carries on.
  std::int64_t positionId = 7001, textId = 7501, documentId = 8501;

  for (const auto& jo : jobOrders()) {
    const std::string czak = jo.czak;
    const Variant& var = variantOf(czak);
    const bool open = jo.invoicedDaysAgo == kOpen;
    const Date received = today - jo.receivedDaysAgo;
    const Date invoiced = open ? Date() : today - jo.invoicedDaysAgo;
    // Labour and parts are dated to the invoice day, or to the day of receipt when there is no
    // invoice yet. This keeps an empty date out of their rows.
    const Date worked = open ? received : invoiced;
    // A series seen for the first time starts at 0 here. Keeping the larger number makes the
    // result independent of the order of the list: SP000139 to SP000146 leave 146 in series 1,
    // from which the next job order continues.
    auto& number = t.lastNumber[var.series];
    number = std::max<std::int64_t>(number, std::stoll(czak.substr(2)));

    const auto veh = vehicles.find("v_id", jo.vehicle);
    const std::string orderer = addresses.at(addresses.find("z_id", jo.customer), "za_firma1").text();
    const std::string model =
        vehicles.at(veh, "v_vyrobce").text() + " " + vehicles.at(veh, "v_model").text();

    // Labour positions.
    Money labour;
    // The sum adds amounts already rounded per position, so the header's labour equals the total
    // of the bkcnc column. On SB000087, 2.0 hours at 1290 less 10 % make 2322.00 and 0.3 hours
    // make 348.30, together 2670.30.
    for (const auto& l : jo.labour) {
      Money before = priced(var.rate, l.hours);
      Money after = discounted(before, l.discount);
      labour = labour + after;
      t.positions
          .rows.push_back({positionId++, czak, l.code, l.text, l.category, 1000072.0, 1.0, "h", 1.0, 1.0, l.hours,
                           1.0, l.hours, static_cast<double>(l.mechanic), l.hours, Value(worked), l.worked, l.worked,
                           money(kMechanicCostRate), 1.0, money(var.rate), money(before), l.discount, money(after),
                           jo.founder, at(worked, 10, 30)});
    }
    // Issued parts.
    Money material;
    for (const auto& is : jo.issues) {
      const auto& item = stockItem(is.item);
      Money unitAfter = discounted(Money::fromDouble(item.price), is.discount);
      // The discount is applied to the unit price and rounded before the quantity comes in, so the
      // stored unit price explains the amount. Oil 9012 at 245 less 5 % is 232.75, and 5.2 litres
      // of it cost 1210.30.
      material = material + (unitAfter * is.quantity).round(2);
      const std::string doc = "VY" + czak;  // the issue document
      // The quantity is written with a minus sign because the row is a movement out of stock: 5.2
      // litres of oil stand as -5.2. The cost and the selling price stay undiscounted; only
      // skcenac holds the price after discount.
      t.issues
          .rows.push_back({item.warehouse, item.id, doc, czak, czak, Value(worked), money(item.cost),
                           money(item.price), money(item.price), money(item.price), money(unitAfter), -is.quantity,
                           20.0, item.number, item.name, item.unit, 1.0, is.discount, 1.0, 1000072.0, "VYD-" + czak, doc,
                           jo.founder, at(worked, 9, 50)});
    }
    // Small consumables: 3 % of the labour, at most 300 Kč; none on warranty.
    Money consumables = var.orderType == 2 ? Money() : std::min((labour * 0.03).round(0), Money::fromDouble(300));
    // For SP000141, labour 2780.00, material 2489.00 and consumables 83 (3 % is 83.40, rounded to
    // whole crowns) give a base of 5352.00, VAT of 1123.92 and a total of 6475.92. The limit of
    // 300 takes hold once labour passes 10 000.
    Money base = labour + material + consumables;
    Money vat = (base * (kStandardVat / 100.0)).round(2);
    Money total = base + vat;

    std::string invoice;
    Value invoiceId = 0, due = kEmptyDate;
    if (!open) {
      int series = var.branch == 1 ? kInvoiceSeriesPraha : kInvoiceSeriesBrno;
      // Incremented before use, as the series holds the last number given: Praha starts at 311, so
      // its first invoice is 312. The text is year, branch and number with leading zeros, so that
      // invoice in 2025 would be 2025010312.
      auto seq = ++t.lastNumber[series];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%04lld", invoiced.year(), var.branch, static_cast<long long>(seq));
      invoice = buf;
      invoiceId = documentId++;
      auto days = customers.at(customers.find("z_id", jo.customer), "z_dnuspl").integer();
      // Customer 1003 has 14 days, so an invoice of 18 days ago fell due 4 days ago; a private
      // customer with 0 days is due on the invoice day.
      due = Value(invoiced + static_cast<int>(days));
    }
    const Money zero;
    // An open job order keeps its calculated total in akalkul and, rounded to whole crowns, in
    // aprecen, while the final price and its parts are zero and the invoice number and dates are
    // empty. For an invoiced one akalkul and akoncena are equal; SP000141 has 6475.92 in both and
    // 6476 in aprecen.
    t.headers
        .rows.push_back({1,
                         czak,
                         var.code,
                         var.orderType,
                         jo.customer,
                         orderer,
                         jo.contact,
                         jo.vehicle,
                         vehicles.at(veh, "v_spz"),
                         model,
                         vehicles.at(veh, "v_vin"),
                         std::to_string(jo.km),
                         Value(received),
                         std::string(jo.receivedDaysAgo % 2 ? "07:45" : "08:20"),
                         Value(invoiced),
                         Value(invoiced),
                         due,
                         jo.founder,
                         jo.closer,
                         jo.technician,
                         var.centre,
                         jo.payment,
                         jo.payment,
                         invoice,
                         open ? 0 : var.branch,
                         invoiceId,
                         "CZK",
                         std::to_string(std::llround(total.toDouble())),
                         money(total),
                         money(open ? zero : total),
                         money(open ? zero : labour),
                         money(open ? zero : material),
                         money(open ? zero : vat),
                         money(open ? zero : consumables),
                         1.0,
                         kStandardVat,
                         kReducedVat});

    t.texts.rows.push_back({textId++, czak, 0.0, jo.request});
    // An open job order has an empty repair description and gets no row for it, so text type 1
    // exists only where a repair is described.
    if (*jo.repair) t.texts.rows.push_back({textId++, czak, 1.0, jo.repair});
    t.groups.rows.push_back({czak, 1000072});

    const auto founder = users.find("uzi_id", jo.founder);
    const auto branch = firms.find("f_id", var.branch);
    // One entry per job order, for its opening at 7:40 on the day of receipt. Names, plate and
    // branch are copied as text, so a later change in the master data does not alter the entry.
    t.journal.rows.push_back({czak, at(received, 7, 40), 1.0, jo.founder, users.at(founder, "uzi_uzjm"),
                              users.at(founder, "uzi_jmeno"), jo.customer, orderer, var.branch,
                              firms.at(branch, "f_nazev"), jo.vehicle, vehicles.at(veh, "v_vin"),
                              vehicles.at(veh, "v_spz"), Value(received)});

    // Zero can stand for no reservation because the stock ids begin at 9001. The row holds one
    // unit at the undiscounted price under the founder's name; the item's quantity in stock is not
    // reduced for it.
    if (jo.reservedItem) {
      const auto& item = stockItem(jo.reservedItem);
      t.reservations.rows.push_back({item.warehouse, item.id, czak, czak, jo.customer, jo.vehicle, item.number,
                                     item.name, 1.0, users.at(founder, "uzi_jmeno"), Value(received),
                                     money(item.cost), item.unit, 0.0, 1.0, money(item.price), 1.0, jo.founder});
    }
    if (jo.orderedItem) {
      const auto& item = stockItem(jo.orderedItem);
      t.supplierOrders.rows.push_back({item.warehouse, item.id, czak, czak, jo.customer, jo.vehicle, item.number,
                                       item.name, 1.0, users.at(founder, "uzi_jmeno"), Value(received),
                                       money(item.cost), item.unit, 10.0, 1.0, money(item.price), 0.0, "N",
                                       "Objednáno u dovozce, dodání do 3 dnů", jo.founder});
    }
  }
  return t;
}

// The table keeps the two letters of the code in separate columns, so SP becomes S and P, while
// the job-order headers store the code whole in avar. The demo creation settings add further
// variants to this table in entries of their own.
TableRows variants() {
  TableRows t{host::schema::kVzk,
              {"dzk_id", "tzk_id", "vzk_nazev", "tzk_tzk", "znacka_id", "f_id", "czk_id", "vzk_str"},
              {}};
  for (const auto& v : kVariants)
    t.rows.push_back({std::string(1, v.code[0]), std::string(1, v.code[1]), v.name, v.orderType, v.brand, v.branch,
                      v.series, v.centre});
  return t;
}

// The PRISM settings of a brand per branch: the reported variants (typ 1
// mechanical workshop), the classes of the labour categories (1 mechanical,
// 2 electrical) and the goods of the stock accounts (1 original parts, 3 oils).
std::vector<TableRows> prismSettings(const char* variantsTable, const char* categoriesTable,
                                     const char* accountsTable, std::vector<int> warehousesPraha,
                                     std::vector<int> warehousesBrno) {
  TableRows vars{variantsTable, {"var", "f_id", "typ"}, {}};
  // Internal job orders (type 3) are left out, so IP is not reported. The choice goes by order
  // type alone and gives SP, ZP and SB for either brand.
  for (const auto& v : kVariants)
    if (v.orderType != 3) vars.rows.push_back({v.code, v.branch, 1.0});
  TableRows cats{categoriesTable, {"p_id", "f_id", "typ"}, {}};
  TableRows accounts{accountsTable, {"ms_id", "sklad_id", "sucet", "sanal", "f_id", "typ"}, {}};
  int msId = 0;  // the row number, unique in the table
  // Labour category 3 maps to class 2, not 3, because the numbering of the classes differs from
  // that of the categories. Each warehouse gets two account rows, matching the split made by
  // isOil(): for brand 63, warehouse 2 takes row numbers 1 and 2 and warehouse 3 takes 3 and 4.
  for (int branch : {1, 2}) {
    cats.rows.push_back({1, branch, 1.0});
    cats.rows.push_back({3, branch, 2.0});
    for (int w : branch == 1 ? warehousesPraha : warehousesBrno) {
      accounts.rows.push_back({++msId, w, "132", "100", branch, 1.0});
      accounts.rows.push_back({++msId, w, "132", "110", branch, 3.0});
    }
  }
  return {vars, cats, accounts};
}

TableRows countries() {
  return {host::schema::kCountries,
          {"stat_kod", "stat_nazev", "stat_iso"},
          {
              {"CZE", "Česká republika", "CZ"},
              {"SVK", "Slovenská republika", "SK"},
              {"DEU", "Německo", "DE"},
              {"AUT", "Rakousko", "AT"},
              {"POL", "Polsko", "PL"},
          }};
}

TableRows numberingSeries(const std::map<int, std::int64_t>& last) {
  // A series without a job order is absent from the map and counts as 0. The internal series 4 is
  // such a case and is lifted to 12, so its next job order would be IP number 13.
  auto posl = [&](int series) { return last.count(series) ? last.at(series) : 0; };
  return {"system\\doklrady",
          {"czk_id", "czk_nazev", "czk_posl"},
          {
              {1, "Zakázky servis Praha (SP)", posl(1)},
              {2, "Zakázky servis Brno (SB)", posl(2)},
              {3, "Zakázky záruka Praha (ZP)", posl(3)},
              {4, "Interní zakázky Praha (IP)", std::max<std::int64_t>(posl(4), 12)},
              {kInvoiceSeriesPraha, "Faktury servis Praha", posl(kInvoiceSeriesPraha)},
              {kInvoiceSeriesBrno, "Faktury servis Brno", posl(kInvoiceSeriesBrno)},
          }};
}

// The last id given out: every id above stays free for the allocator.
constexpr std::int64_t kLastIdGiven = 20000;

}  // namespace

// Calls for the same day repeat the same dates in the tables built here. The returned list may
// name a table more than once, as several sources add rows to it; write() takes the entries one
// after another.
std::vector<TableRows> dealership(Date today) {
  auto f = firms();
  auto u = users();
  auto c = customers(today);
  auto a = addresses();
  auto v = vehicles(today);
  // Must come after the five tables it reads and before the list below, where numberingSeries()
  // needs the last numbers it collected.
  auto jo = buildJobOrders(today, u, c, a, v, f);
  std::vector<TableRows> tables = {
      f,
      brandSettings(host::schema::kBrandSettings020, "20011874", "20011875"),
      brandSettings(host::schema::kBrandSettings063, "63-CZ-1047", "63-CZ-1048"),
      u,
      userRights(),
      workshopSettings(),
      vatRates(),
      numberingSeries(jo.lastNumber),
      costCentres(),
      {host::schema::kZzidTable, {"zz_posl"}, {{kLastIdGiven}}},
      c,
      contacts(),
      a,
      channels(),
      consentParties(),
      consents(today),
      rabatGroups(),
      customerRabatGroups(),
      customerGroups(),
      v,
      warehouses(),
      stockItems(today),
      variants(),
      jo.headers,
      jo.texts,
      jo.groups,
      jo.positions,
      jo.issues,
      jo.reservations,
      jo.supplierOrders,
      jo.journal,
      countries(),
      mechanics(),
  };
  for (auto& t : bookings(today)) tables.push_back(std::move(t));
  for (auto& t : prismSettings(host::schema::kPrismVariants063, host::schema::kPrismCategories063,
                               host::schema::kPrismAccounts063, {2}, {3}))
    tables.push_back(std::move(t));
  for (auto& t : extractRows(today)) tables.push_back(std::move(t));
  for (auto& t : prismSettings(host::schema::kPrismVariants020, host::schema::kPrismCategories020,
                               host::schema::kPrismAccounts020, {1}, {}))
    tables.push_back(std::move(t));
  // Unlike the sources that only return tables to append, this call and addVeact() are handed the
  // list itself. They see the tables gathered up to that point, so a table they work on has to be
  // added above them.
  addDiscounts(tables, today);
  for (auto& t : prismSettingsLists()) tables.push_back(std::move(t));
  for (auto& t : importTables()) tables.push_back(std::move(t));
  addVeact(tables, today);
  for (auto& t : creationSettings()) tables.push_back(std::move(t));
  for (auto& t : itemCodeLists()) tables.push_back(std::move(t));
  for (auto& t : creationStepSettings()) tables.push_back(std::move(t));
  for (auto& t : reservationTables()) tables.push_back(std::move(t));
  return tables;
}

namespace {

// Rows are counted from 1 in messages, so the first row of the list reads as row 1. An empty
// column name leaves that part out, for errors that concern the whole row.
std::string where(const TableRows& t, std::size_t row, const std::string& column) {
  return t.table + " row " + std::to_string(row + 1) + (column.empty() ? "" : ", column " + column);
}

}  // namespace

// Missing tables are made first, outside the transaction, and the rows follow inside one, so an
// error in any row undoes all rows but leaves the new tables in place. Rows are appended without a
// search for existing ones: a second run on the same data adds them again or fails on a key.
void write(host::db::Engine& engine, const std::vector<TableRows>& tables) {
  // A table of another program of the installation (the used-car module's)
  // is made here, in its folder under the data root, and so is a price list.
  for (const auto& t : tables) {
    if (engine.tableExists(t.table)) continue;
    std::filesystem::path folder = engine.dataRoot();
    auto parts = host::platform::splitPath(t.table);
    // All parts but the last are folders: servis\free\zakazky needs servis/free under the data
    // root, and zakazky is the table itself. Splitting the name also turns the backslashes into
    // the separators of the platform.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder /= parts[i];
    std::filesystem::create_directories(folder);
    engine.ensureTable(t.table, host::schema::layout(t.table));
  }
  auto& ds = engine.session();
  ds.begin();
  try {
    for (const auto& t : tables) {
      const auto& layout = host::schema::layout(t.table);
      // The place of each demo column in the layout is worked out once per table, so the demo rows
      // may name their columns in any order and leave some out. A misspelt column stops the run
      // before a row of that table is written.
      std::vector<int> index;
      for (const auto& c : t.columns) {
        int i = layout.indexOf(c);
        if (i < 0) throw std::runtime_error(t.table + " has no column " + c);
        if (layout[static_cast<std::size_t>(i)].autoinc)
          throw std::runtime_error(t.table + ": the engine numbers column " + c + ", a demo row may not set it");
        index.push_back(i);
      }
      auto& wa = ds.use(t.table, "_demo", {.select = false});
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& row = t.rows[r];
        // Checked before the values are matched up, because a longer row would read past index,
        // and a shorter one would silently leave its last columns blank.
        if (row.size() != t.columns.size())
          throw std::runtime_error(where(t, r, "") + " has " + std::to_string(row.size()) + " values for " +
                                   std::to_string(t.columns.size()) + " columns");
        // Columns that the demo data does not name keep the layout's blank value.
        auto values = layout.blankRow();
        for (std::size_t c = 0; c < row.size(); ++c) {
          const auto& field = layout[static_cast<std::size_t>(index[c])];
          const Value& v = row[c];
          // The width is compared in characters, not bytes, so an accented letter counts once:
          // "Dvořáková" is 9 characters although it takes 12 bytes in UTF-8. The message gives
          // table, row, column and text, so that the literal to shorten can be found.
          if (field.type == host::db::FieldType::Char && v.isText() &&
              host::db::charCount(v.text()) > static_cast<std::size_t>(field.width))
            throw std::runtime_error(where(t, r, t.columns[c]) + ": \"" + v.text() + "\" is longer than " +
                                     std::to_string(field.width) + " characters");
          try {
            // A value that does not suit its column raises an error of the database layer, which
            // is thrown again with table, row and column added; the handler at the end then rolls
            // everything back.
            values[static_cast<std::size_t>(index[c])] = layout.fit(static_cast<std::size_t>(index[c]), v);
          } catch (const host::db::Error& e) {
            throw std::runtime_error(where(t, r, t.columns[c]) + ": " + e.what());
          }
        }
        wa.appendValues(std::move(values));
      }
      // The next table is opened under the same alias, so this one has to be closed first.
      ds.close("_demo");
    }
    ds.end();
  } catch (...) {
    // The error may have come before the table was opened, for instance from an unknown column, so
    // the alias is closed only if it is in use. That happens before the rollback, and the original
    // error then goes on to the caller.
    if (ds.used("_demo")) ds.close("_demo");
    ds.rollback();
    throw;
  }
}

// Four files holding the same day, kReportingStartsDaysAgo before today. The paths are relative to
// the folder 106 under the system root, where writeJobFiles() puts them.
std::vector<StartFile> startFiles(Date today) {
  const Date start = today - kReportingStartsDaysAgo;
  return {
      {"Prism_063/Prism_063_min.txt", start},
      {"Extract_063/Extract_063_min.txt", start},
      {"Prism_job063/_min.txt", start},
      {"Veact/Veact_min.txt", start},
  };
}

// The user name repeats the Praha dealer number that dealership() gives to brand 63. The password
// is left empty on purpose, and the lines for certificate files are commented out until someone
// needs them.
std::string prismCentralSettingsText() {
  return R"(# PRISM central of brand 63, where the PRISM dealer data extract submits its
# documents. Fill in the password of the DMS's PRISM account before the
# extract submits anything: until then the documents stay in XML and each
# one says what is missing.
host = prism.example.com
port = 443
user = 63-CZ-1047
password =
# cafile = ca.pem
# cert = client.pem
# key = client.key
)";
}

std::string extractSettingsText(int edition) {
  // A Slovak root names the dealer's number in the text files and the
  // address written for a customer without e-mail, so that its run writes
  // them; delivering them waits for the FConf files.
  const bool slovak = edition == 2;
  // The first literal stops directly after the equals sign, so that the Slovak value joins the
  // same line, and the next literal opens with the line break. Text added at these joints has to
  // keep that. With any edition but 2 the two keys stay empty.
  return std::string(R"(# The brand data extract of brand 63: where it delivers its files, one
# "key = value" a line. Fill in the receivers' accounts before the extract
# sends anything: until then its files wait in CSV and each delivery says
# what is missing. The server's key must stand in the known-hosts file of
# brandmod.ini (sftp.knownhosts).
#
# The Czech receiver ("Invoice*.csv"), one account for both brands.
cSFTPAdressCZ =
cSFTPUserCZ =
cSFTPPwdCZ =
# The Slovak receiver ("CLP-*.csv"), an account per brand.
cSFTPAdressSK =
cSFTPUserSK20 =
cSFTPPwdSK20 =
cSFTPUserSK63 =
cSFTPPwdSK63 =
# The dealer's identifier in the Slovak file names (and in the names of
# the XML edition's documents), and the e-mail address written for a
# customer without one.
cDealerSK =
cNoEmailSK =)") + (slovak ? " bez-emailu@example.sk" : "") + R"(
# The XML edition: the support telephone and e-mail address written into
# every document.
cSupportPhone =
cSupportMail =
# The Slovak text edition (GSL_*.txt): the dealer's number at the brand in
# the file names, and the receiver's server and the user there, which the
# files fconf.txt and uconf.txt of FConf replace when they hold a value
# (pconf.txt holds the password, dconf.txt the folder on the server).
cDealerPostfix =)" + (slovak ? " 63104" : "") + R"(
cSFTPAdress =
cSFTPUser =
)";
}

// The caller decides the date format through formats, and edition 2 adds the four FConf files,
// which are created empty. Of those only pconf.txt, meant for the password, is restricted to the
// owner; the settings files with accounts are restricted in either edition.
void writeJobFiles(const std::string& systemRoot, Date today, const host::Formats& formats, int edition) {
  namespace fs = std::filesystem;
  auto write = [&](const std::string& path, const std::string& content, bool ownerOnly) {
    fs::path file = fs::path(systemRoot) / "106" / path;
    fs::create_directories(file.parent_path());
    // Truncating means that an existing file is replaced, including values the user has filled in
    // since. Binary mode keeps the line ends as they stand in the literals on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // A file that holds a password is the owner's alone before anything is in it.
    if (ownerOnly) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    out << content;
    // A file that could not be opened is noticed here too, since writing to a failed stream leaves
    // it failed.
    if (!out) throw std::runtime_error("cannot write " + file.string());
  };
  for (const auto& f : startFiles(today)) write(f.path, host::dtoc(f.date, formats), false);
  write(kPrismCentralSettings, prismCentralSettingsText(), true);
  write(kExtractSettings, extractSettingsText(edition), true);
  // The Slovak text edition's endpoint, for the user to fill in.
  if (edition == 2)
    for (const char* file : {"fconf.txt", "uconf.txt", "pconf.txt", "dconf.txt"})
      write(std::string("Extract_063/FConf/") + file, "", std::string_view(file) == "pconf.txt");
  for (const auto& f : bookingsSettingsFiles()) write(f.path, f.content, true);
}

std::string settingsText(int edition) {
  // Any edition other than 2 gets the Czech block. The country codes are those of countries(), so
  // they have to exist there.
  const char* nationalEdition = edition == 2 ? R"(
# Slovak edition.
edition = 2
country = SVK
currency.code = EUR
currency.symbol = €
)"
                                             : R"(
# Czech edition.
edition = 1
country = CZE
currency.code = CZK
currency.symbol = Kč
)";
  // The marker stands at the very start of the text, and the literal's first line break ends its
  // line. Firm 1 and user 1 must agree with firms() and users(), and the two brands listed are
  // those whose settings tables dealership() fills.
  return std::string(kSettingsMarker) + R"(
# Host settings of this data root, one "key = value" a line.

# Folders, relative to the data root.
systemroot = system
vornroot = vorn
temproot = temp
apptemp = temp/app
)" + nationalEdition + R"(
# The firm of this workstation: the head office in Praha (system\sysfma_d).
firm.id = 1

# The user at this workstation (uzivatel\uzivev_d).
user.id = 1
user.name = Jana Dvořáková
user.login = dvorakova
user.status = 1
station.id = 1
station.name = SERVIS-PRAHA-01
app.id = 1

# Installed brand modules: 20 Corvel, 63 Bryn Halde.
brands = 20,63
brand = 63

# VAT: amounts without VAT, arithmetic rounding, two decimals.
vat.calc = 1
vat.rounding = 4
vat.decimals = 2

# Formats: dates dd.mm.yyyy, 24-hour clock, decimal comma.
date = GERMAN
century = on
mark = .
hours = 24
seconds = on
point = ,

# SFTP deliveries check each server's key against a known-hosts file; name
# yours here before a job delivers anything. Endpoints, user names and
# passwords are not kept in this file.
# sftp.knownhosts = /home/dealer/.ssh/known_hosts
)";
}

}  // namespace app::demo
