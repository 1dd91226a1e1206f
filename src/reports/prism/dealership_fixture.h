// A dealership of brand 63 with two branches, for the documents of the
// DMSextract builder.
//
// Customers: 100 Jan Novák (natural person, contacts 1001 main and 1002 Marie
// Nováková, consent from both), 200 "Autoservis & Syn <Praha>" (firm, group
// Karosárna, its main contact 2001 has not consented), 201 a holder of a
// vehicle who orders nothing, 300 the leasing company, 400 a customer
// without an address, 900 the direct-sale customer.
// Vehicles: 500 held by 100 on leasing from 300 until the end of 2026, 501
// held by 201, 502 without a holder on a loan.
//
// Branch 1 (D001), variants S1 (workshop) and P1 (counter sales): the week's
// job orders S1000101 (service with parts and a return), S1000102 (body shop
// for the end customer 200), P1000103 (counter sale to the direct-sale
// customer) and S1000104 (nothing priced); two warehouses, one with stock.
// Branch 2 (D002), variant S2: S2000201 (warranty) and S2000202 (service,
// archived texts, a vehicle the register lacks); one warehouse with stock.
#pragma once

#include "host/platform/codepage.h"
#include "reports/prism/cursors.h"
#include "reports/prism/dms_fixture.h"

namespace reports::prism::testing {

class Dealership : public DmsFixture {
 protected:
  void SetUp() override {
    DmsFixture::SetUp();
    customers();
    vehicles();
    texts();
  }

  static std::string lead() { return host::cp::cp1250ToUtf8("\xFF"); }

  void customer(std::int64_t id, int legalForm, std::int64_t mainContact, std::int64_t address, const char* vat) {
    insert("zakaznik\\zakaz_ev",
           {{"z_id", id}, {"z_pf", legalForm}, {"z_hkoid", mainContact}, {"z_aproid", address}, {"z_dic", vat}});
  }
  void contact(std::int64_t id, std::int64_t customerId, const char* surname, const char* first,
               const char* title1 = "", const char* title2 = "", Date born = {}) {
    insert("zakaznik\\zakaz_ko", {{"zk_id", id},
                                  {"z_id", customerId},
                                  {"zk_prijmeni", surname},
                                  {"zk_jmeno1", first},
                                  {"zk_titul1", title1},
                                  {"zk_titul2", title2},
                                  {"zk_datnar", born}});
  }
  void address(std::int64_t id, std::int64_t customerId, const char* firm, const char* street, const char* town,
               const char* postcode) {
    insert("zakaznik\\zakadr_d", {{"za_id", id},
                                  {"z_id", customerId},
                                  {"za_firma1", firm},
                                  {"za_ulice1", street},
                                  {"za_misto", town},
                                  {"za_psc", postcode}});
  }
  void channel(std::int64_t id, std::int64_t contactId, int kind, const char* value) {
    insert("zakaznik\\zakaz_ts", {{"zs_id", id}, {"zk_id", contactId}, {"zs_typ", kind}, {"zs_spoj", value}});
  }
  void group(std::int64_t customerId, int brand, const std::string& code) {
    insert("zakaznik\\zakaz_sk", {{"z_id", customerId}, {"znac_id", brand}, {"zsk_kod", code}});
  }

  void customers() {
    customer(100, 10, 1001, 5100, "CZ7001011234");
    contact(1001, 100, "Novák", "Jan", "Ing.", "Ph.D.", day(1970, 1, 1));
    contact(1002, 100, "Nováková", "Marie", "", "", day(1974, 6, 30));
    address(5100, 100, "", "Dlouhá 12", "Brno", "602 00");
    channel(1, 1002, 10, "+420 601 111 222");
    channel(2, 1002, 10, "545 000 111");
    channel(3, 1002, 30, "777 123 456");
    channel(4, 1002, 40, "marie@novak.cz  ");
    channel(5, 1001, 40, "jan@novak.cz");
    group(100, 20, lead() + "IMT");
    group(100, 63, lead() + "Autorizovaný opravce");

    customer(200, 20, 2001, 5200, "CZ12345678");
    contact(2001, 200, "Dvořák", "Petr");
    address(5200, 200, "Autoservis & Syn <Praha>", "Na Příkopě 1", "Praha 1", "110 00");
    group(200, 63, "Karosárna");
    group(200, 63, lead() + "Karosárna");
    group(200, 63, lead() + "IMT");

    customer(201, 10, 2011, 5201, "");
    contact(2011, 201, "Černý", "Ondřej");
    address(5201, 201, "", "Krátká 3", "Olomouc", "779 00");

    customer(300, 20, 3001, 5300, "CZ00000300");
    contact(3001, 300, "Leasingová", "Eva");
    address(5300, 300, "Leasing Vltava, a.s.", "Nádražní 15", "Praha 5", "150 00");
    channel(6, 3001, 10, "+420 224 111 111");
    channel(7, 3001, 10, "224 111 222");
    channel(8, 3001, 40, "leasing@leasing-vltava.example.com");

    customer(400, 10, 4001, 0, "");
    contact(4001, 400, "Bezadresný", "Karel");
  }

  void vehicles() {
    insert(host::schema::kVehicleTable, {{"v_id", 500},
                                         {"v_spz", "1B2 3456"},
                                         {"v_vin", "XXBJJ7NE0H0123456"},
                                         {"v_vyrobce", "Bryn Halde"},
                                         {"v_model", "Ardent 2.0 TDX"},
                                         {"v_dat_prod", day(2021, 5, 14)},
                                         {"v_stk", day(2027, 5, 14)},
                                         {"v_z_id", 100},
                                         {"v_l_typ", 1},
                                         {"v_l_id", 300},
                                         {"v_l_oddatum", day(2021, 5, 1)},
                                         {"v_l_dodatum", day(2026, 12, 31)}});
    insert(host::schema::kVehicleTable, {{"v_id", 501},
                                         {"v_spz", "2T9 0001"},
                                         {"v_vin", "XXC00000000000501"},
                                         {"v_vyrobce", "corvel"},
                                         {"v_model", "Stratus"},
                                         {"v_dat_prod", day(2019, 9, 2)},
                                         {"v_emise", day(2026, 9, 2)},
                                         {"v_z_id", 201}});
    insert(host::schema::kVehicleTable, {{"v_id", 502},
                                         {"v_spz", "3BH 5020"},
                                         {"v_vin", "XXB00000000000502"},
                                         {"v_vyrobce", "Bryn Halde"},
                                         {"v_model", "Ardent"},
                                         {"v_l_typ", 2},
                                         {"v_l_id", 300}});
  }

  void texts() {
    add("aotext", {{"czak", "S1000101"}, {"typ_textu", 0}, {"t_poloz", "Zákazník hlásí hluk & vibrace"}});
    add("aotext", {{"czak", "S1000101"}, {"typ_textu", 1}, {"t_poloz", "Popis opravy"}});
    add("aotext", {{"czak", "S1000101"}, {"typ_textu", 0}, {"t_poloz", "   "}});
    add("aotext", {{"czak", "S1000101"}, {"typ_textu", 0}, {"t_poloz", "Kontrola <brzd>"}});
    add("_aotext", {{"czak", "S2000202"}, {"typ_textu", 0}, {"t_poloz", "Pravidelný servis"}});
    add("askupiny", {{"czak", "S1000102"}, {"kat_kod", 1000050}});
  }

  // The consent data of the run.
  void consents() {
    const std::pair<int, int> mainContacts[] = {{100, 1001}, {200, 2001}, {201, 2011}, {300, 3001}, {400, 4001}};
    for (auto [z, hko] : mainContacts) add(cursors::kSeznamPrism, {{"z_id", z}, {"z_hkoid", hko}});
    const std::pair<int, int> permissions[] = {{1001, 1}, {1002, 1}, {2001, 0}};
    for (auto [zk, v] : permissions) add(cursors::kPrismSouhlasy, {{"zk_id", zk}, {"ou_value", v}});
  }

  void order(Row fields) { add(cursors::kAozak2send, fields); }
  void position(Row fields) { add(cursors::kAopozice, fields); }
  void part(Row fields) { add(cursors::kSkarty, fields); }
  void subtotals(const char* czak, double total, double wkshp, double body, double paint, double bodyPaint,
                 double parts, double subcontract) {
    add(cursors::kSubtotals, {{"czak", czak},
                       {"InvoiceTotal", money(total)},
                       {"SubtotalLabour", money(wkshp + body + paint + bodyPaint + subcontract)},
                       {"SubtotalLabourWkshp", money(wkshp)},
                       {"SubtotalLabourBody", money(body)},
                       {"SubtotalLabourPaint", money(paint)},
                       {"SubtotalLabourBodyPaint", money(bodyPaint)},
                       {"SubtotalPaintMaterial", money(0)},
                       {"SubtotalParts", money(parts)},
                       {"SubtotalSubcontract", money(subcontract)}});
  }
  void categories(std::initializer_list<std::pair<const char*, int>> rows) {
    for (auto [alias, category] : rows) add(alias, {{"p_id", category}});
  }

  void branch1(bool keyed = true) {
    newBranch(1, "D001", keyed);
    consents();
    add(cursors::kVsechnyVarianty, {{"var", "S1"}});
    add(cursors::kVsechnyVarianty, {{"var", "P1"}});
    add(cursors::kPultVarianty, {{"var", "P1"}});
    categories({{cursors::kMechanickeKategorie, 1},
                {cursors::kElektrikarskeKategorie, 2},
                {cursors::kKarosarskeKategorie, 3},
                {cursors::kLakyrnickeKategorie, 4},
                {cursors::kKarosLakKategorie, 5}});

    order({{"czak", "S1000101"}, {"avar", "S1"}, {"tzk_tzk", 1}, {"z_id", 100}, {"k_id", 1002}, {"v_id", 500},
           {"atachom", "45210 km"}, {"adatpr", day(2026, 3, 2)}, {"adatfa", day(2026, 3, 4)},
           {"aprevz", "Karel Technik"}, {"uzavrel", "Jana Fakturantka"}, {"atypz", "H"}, {"uct_objekt", 7},
           {"id_doklad", 4711}, {"akoncena", money(3178)}});
    position({{"id", 11}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"bkods", 1}, {"bpol", "OLEJ01"},
              {"btext1", "Výměna oleje\tmotoru"}, {"bskut", 1.5}, {"cena", money(1350)},
              {"cena_pred_sl", money(1500)}, {"naklady", 450.25}});
    position({{"id", 12}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"bkods", 2}, {"bpol", "DIAG"},
              {"btext1", "Diagnostika"}, {"bskut", 0.5}, {"cena", money(600)}, {"cena_pred_sl", money(600)},
              {"naklady", 150.0}});
    position({{"id", 13}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"bkods", 95}, {"bpol", "SUBDOD"},
              {"btext1", "Geometrie - subdodávka"}, {"bskut", 1.0}, {"cena", money(900)},
              {"cena_pred_sl", money(900)}, {"naklady", 700.0}});
    position({{"id", 14}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"bkods", 89}, {"bpol", "ZDARMA"},
              {"btext1", "Mytí zdarma"}, {"bskut", 0.2}, {"cena", money(0)}});
    part({{"id", 21}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"sjkpov", "BH-0451-OF"}, {"spocet", -1.0},
          {"sbcena", money(420)}, {"cena", money(378)}, {"naklady", money(250)}, {"znac_id", 63}});
    part({{"id", 22}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"sjkpov", "CV 99 12"}, {"spocet", -4.0},
          {"sbcena", money(12.5)}, {"cena", money(50)}, {"naklady", money(30.125)}, {"znac_id", 20}});
    part({{"id", 23}, {"czak", "S1000101"}, {"czak_skut", "S1000101"}, {"sjkpov", "BH-0001"}, {"spocet", 1.0},
          {"sbcena", money(100)}, {"cena", money(-100)}, {"naklady", money(-60)}, {"znac_id", 63}});
    subtotals("S1000101", 3178, 1950, 0, 0, 0, 328, 900);

    order({{"czak", "S1000102"}, {"avar", "S1"}, {"tzk_tzk", 1}, {"z_id", 150}, {"f_id", 200}, {"v_id", 501},
           {"atachom", "0"}, {"adatpr", day(2026, 3, 3)}, {"adatfa", day(2026, 3, 5)}, {"aprevz", "Lakýrník Pavel"},
           {"uzavrel", "Jana Fakturantka"}, {"atypz", "X"}, {"uct_objekt", 7}, {"id_doklad", 4712},
           {"akoncena", money(4000)}});
    position({{"id", 15}, {"czak", "S1000102"}, {"czak_skut", "S1000102"}, {"bkods", 3}, {"bpol", "KAR01"},
              {"btext1", "Oprava blatníku"}, {"bskut", 4.0}, {"cena", money(2000)}, {"cena_pred_sl", money(2000)},
              {"naklady", 1200.0}});
    position({{"id", 16}, {"czak", "S1000102"}, {"czak_skut", "S1000102"}, {"bkods", 4}, {"bpol", "LAK01"},
              {"btext1", "Lakování blatníku"}, {"bskut", 3.0}, {"cena", money(1500)}, {"cena_pred_sl", money(1500)},
              {"naklady", 900.0}});
    position({{"id", 17}, {"czak", "S1000102"}, {"czak_skut", "S1000102"}, {"bkods", 5}, {"bpol", "KL01"},
              {"btext1", "Přípravné práce"}, {"bskut", 1.0}, {"cena", money(500)}, {"cena_pred_sl", money(500)},
              {"naklady", 300.0}});
    subtotals("S1000102", 4000, 0, 0, 0, 4000, 0, 0);

    order({{"czak", "P1000103"}, {"avar", "P1"}, {"tzk_tzk", 9}, {"z_id", 900}, {"adatpr", day(2026, 3, 6)},
           {"adatfa", day(2026, 3, 6)}, {"uzavrel", "Pult"}, {"atypz", "K"}, {"uct_objekt", 12},
           {"id_doklad", 88}, {"akoncena", money(199.8)}});
    part({{"id", 24}, {"czak", "P1000103"}, {"czak_skut", "P1000103"}, {"sjkpov", "BH-7788"}, {"spocet", -2.0},
          {"sbcena", money(99.9)}, {"cena", money(199.8)}, {"naklady", money(120)}, {"znac_id", 63}});
    subtotals("P1000103", 199.8, 0, 0, 0, 0, 199.8, 0);

    order({{"czak", "S1000104"}, {"avar", "S1"}, {"tzk_tzk", 1}, {"z_id", 100}, {"v_id", 500},
           {"adatpr", day(2026, 3, 6)}, {"adatfa", day(2026, 3, 6)}, {"atypz", "H"}, {"akoncena", money(10)}});
    part({{"id", 25}, {"czak", "S1000104"}, {"czak_skut", "S1000104"}, {"sjkpov", "BH-0002"}, {"spocet", -1.0},
          {"sbcena", money(0)}, {"cena", money(0)}, {"naklady", money(5)}, {"znac_id", 63}});
    subtotals("S1000104", 10, 0, 0, 0, 0, 0, 0);

    add(cursors::kSklady, {{"sklad_id", 1}});
    add(cursors::kSklady, {{"sklad_id", 2}});
    add(cursors::kSklad, {{"sklad_id", 1}, {"sjkpov", "BH-0451-OF"}, {"skusy", 3.0}, {"sdatum", day(2026, 3, 4)},
                   {"tdatum", day(2026, 2, 20)}, {"scena", money(250)}});
    add(cursors::kSklad, {{"sklad_id", 1}, {"sjkpov", "BH-9000"}, {"skusy", 1.5}, {"tdatum", day(2025, 12, 1)},
                   {"scena", money(1234.5678)}});
  }

  void branch2(bool keyed = true) {
    newBranch(2, "D002", keyed);
    consents();
    add(cursors::kVsechnyVarianty, {{"var", "S2"}});
    categories({{cursors::kMechanickeKategorie, 1}, {cursors::kElektrikarskeKategorie, 1}});

    order({{"czak", "S2000201"}, {"avar", "S2"}, {"tzk_tzk", 2}, {"z_id", 400}, {"v_id", 502}, {"atachom", ""},
           {"adatpr", day(2026, 3, 9)}, {"adatfa", day(2026, 3, 9)}, {"aprevz", "Jiří Záruka"},
           {"uzavrel", "Eva Účetní"}, {"atypz", "F"}, {"uct_objekt", 3}, {"id_doklad", 123456789},
           {"akoncena", money(1100)}});
    position({{"id", 31}, {"czak", "S2000201"}, {"czak_skut", "S2000201"}, {"bkods", 1}, {"bpol", "ZAR-01"},
              {"btext1", "Servisní PROHLÍDKA 30 000 km"}, {"bskut", 2.0}, {"cena", money(800)},
              {"cena_pred_sl", money(800)}, {"naklady", 600.0}});
    position({{"id", 32}, {"czak", "S2000201"}, {"czak_skut", "S2000201"}, {"bkods", 7}, {"bpol", "ZAR-02"},
              {"btext1", "Výměna čidla"}, {"bskut", 1.0 / 3.0}, {"cena", money(300)}, {"cena_pred_sl", money(300)},
              {"naklady", 100.0}});
    subtotals("S2000201", 1100, 1100, 0, 0, 0, 0, 0);

    order({{"czak", "S2000202"}, {"avar", "S2"}, {"tzk_tzk", 1}, {"z_id", 100}, {"v_id", 999},
           {"atachom", "  120500"}, {"adatpr", day(2026, 3, 8)}, {"adatfa", day(2026, 3, 9)},
           {"aprevz", "Karel Technik"}, {"uzavrel", "Eva Účetní"}, {"atypz", "D"}, {"uct_objekt", 3},
           {"id_doklad", 5}, {"akoncena", money(640)}});
    position({{"id", 33}, {"czak", "S2000202"}, {"czak_skut", "S2000202"}, {"bkods", 1}, {"bpol", "PRO-01"},
              {"btext1", "Pravidelná Prohlídka"}, {"bskut", -1.0}, {"cena", money(-640)},
              {"cena_pred_sl", money(-700)}, {"naklady", -480.0}});
    subtotals("S2000202", 640, 640, 0, 0, 0, 0, 0);

    add(cursors::kSklady, {{"sklad_id", 3}});
    add(cursors::kSklad, {{"sklad_id", 3}, {"sjkpov", "CV-1"}, {"skusy", 10.0}, {"sdatum", day(2026, 1, 31)},
                   {"tdatum", day(2026, 1, 2)}, {"scena", money(19.99)}});
  }
};

}  // namespace reports::prism::testing
