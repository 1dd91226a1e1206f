#include "host/schema/joborders.h"

#include <string>

#include "host/db/text.h"
#include "host/schema/stock_accounts.h"

namespace host::schema {

using db::Layout;

bool isHiddenPositionCode(std::string_view bpol) {
  return db::charPrefix(bpol, kHiddenPositionCodeLength) == kHiddenPositionCode;
}

bool isHiddenPosition(const db::Value& bpol) { return bpol.isText() && isHiddenPositionCode(bpol.text()); }

db::Layout archiveLayout(const db::Layout& working) {
  Layout l;
  for (auto f : working.fields()) {
    f.autoinc = false;
    l.field(std::move(f));
  }
  for (const auto& t : working.tags()) l.tag(t.name, t.expr);
  return l;
}

namespace {

// Shares of an item: the own share (suffix c) and slots 1 to 6.
Layout& shares(Layout& l, const std::string& prefix, bool money, int width = 10, int decimals = 6) {
  for (const char* s : {"c", "1", "2", "3", "4", "5", "6"}) {
    if (money) l.Y(prefix + s);
    else l.N(prefix + s, width, decimals);
  }
  return l;
}

Layout headerLayout() {
  Layout l;
  l.I("aozak_id").autoinc()   // header id
      .I("apl_id")
      .C("czak", 8)           // job-order number: variant and six digits
      .C("avar", 2)           // variant
      .I("tzk_tzk")           // order type 1..9
      .I("z_id")              // orderer (customer id)
      .C("aobjed", 60)        // orderer's name
      .I("f_id")              // end customer, 0 none
      .C("aobjed2", 60)       // end customer's name
      .I("k_id")              // contact person, 0 none
      .I("v_id")              // vehicle, 0 none
      // Vehicle data copied at creation.
      .C("aspz", 10)
      .C("atypv", 40)
      .C("atypv1", 20)
      .C("adruh", 20)
      .C("amotor", 20)
      .C("akaros", 20)
      .C("auftrag", 20)
      .C("abarva", 30)
      .N("avlastni", 1)
      .D("adatpro")
      .C("atachom", 10)       // odometer reading as text
      // Dates.
      .D("adatpr")            // reception
      .C("atimpr", 8)
      .D("adatpv")            // vehicle delivered
      .D("adatdok")
      .C("atimdok", 8)
      .D("adatuk")            // end date
      .D("adatfa")            // invoice (closing) date
      .D("adatspl")           // due date
      .N("v_pristav", 1)
      // Users.
      .I("uzi_id_zal")        // founded by
      .I("uzi_id_uza")        // closed by
      .C("aprevz", 40)        // technician
      .C("stredisko", 7)      // cost centre
      .C("objcis", 20)        // customer's order number
      .N("avyvoz", 1)         // export kind, above 0 an export job order
      .N("zak_nora", 1)
      // Derived job orders: the parent and slot on a child, the slots on a parent.
      .C("czakr", 8)
      .C("atypr", 1);
  for (int n = 1; n <= 6; ++n) l.C("czak" + std::to_string(n), 8);
  for (int n = 1; n <= 6; ++n) l.I("tzk" + std::to_string(n));
  l.C("adbps", 8)             // the job order that this credit note credits
      // Payment and document.
      .C("atypzp", 1)         // preliminary payment type letter
      .C("atypz", 1)          // payment type letter
      .C("adoklad", 20)       // document number
      .I("uct_objekt")        // accounting unit of the invoice
      .I("id_doklad")         // invoice document
      .C("me_kod", 3)         // currency
      // Amounts.
      .C("aprecen", 20)       // preliminary price, held as text
      .Y("akalkul")
      .Y("akoncena")
      .Y("aprac1").Y("aprac2").Y("aprac5").Y("aprac0")
      .Y("amate1").Y("amate2").Y("amate5").Y("amate0")
      .Y("adan1").Y("adan2").Y("adan5")
      .Y("djm")               // small consumables
      .N("adanova", 1)        // 1: the job order bears VAT
      .N("asazdph1", 6, 2)
      .N("asazdph2", 6, 2)
      .N("asazdph5", 6, 2)
      // The job order's own discount.
      .I("aslevj")
      .N("asleva", 6, 2)
      .N("aslevm", 6, 2)
      .Y("pev_saz")
      // Reception details.
      .I("akarta")            // number of the customer card applied, 0 none
      .C("apohon", 10)        // fuel state
      .C("aprivez", 40)       // who brought the vehicle
      .N("avratitdil", 1)     // 1: the customer wants the replaced parts back
      // Advances.
      .Y("anedanzal")         // non-tax advance
      .Y("azakdanzal")        // tax base of the taxed advance
      .Y("azaloha")           // total advance paid
      .tag("CZAK", "czak")
      .tag("AOZAK_ID", "aozak_id");
  return l;
}

Layout textLayout() {
  return Layout()
      .I("id")
      .C("czak", 8)
      .N("typ_textu", 1)  // 0 job-order text, other values the repair description
      .C("t_poloz", 93)
      .I("ajobs_id")      // JOB record, 0 none
      .tag("CZAK", "czak");
}

Layout positionLayout() {
  Layout l;
  l.I("id")
      .C("czak", 8)
      .C("bpol", 15)          // labour code
      .C("btext1", 60).C("btext2", 60).C("btext3", 60)
      .I("bkods")             // labour category
      .N("skupina", 10)       // operation group
      .C("paket", 60)
      .I("ajobs_id")
      .I("flags")
      .N("typdph", 1)
      .C("bmj", 5)            // unit
      .N("prevod", 8, 3)      // units per hour
      .N("casova", 2)         // 1 a time unit
      .N("bnh", 10, 3)        // norm
      .N("bvyx", 10, 3)       // count
      .N("bskut", 12, 3)      // charged quantity
      .N("bcmech1", 6).N("bcmech2", 6).N("bcmech3", 6)  // mechanics' personal numbers, 0 an empty slot
      // Shares of the charged quantity by slot: the generic split of clocked
      // time gives them with four decimals.
      .N("bskut1", 12, 4).N("bskut2", 12, 4).N("bskut3", 12, 4)
      .D("bdatum1").D("bdatum2").D("bdatum3")
      .N("bnhm", 12, 3)
      .N("bskutm", 12, 3)     // worked quantity of the mechanics
      .N("bskutm1", 12, 3).N("bskutm2", 12, 3).N("bskutm3", 12, 3)
      .N("bnhskut", 12, 3)
      .N("platcasvyk", 1)
      .C("bdef", 10)
      .Y("bhodm")             // cost rate of mechanic work
      .Y("bmcn");             // cost amount of categories 95 and 96
  shares(l, "kulc", false);
  shares(l, "bhod", true);
  shares(l, "bscn", true);
  shares(l, "bslev", false, 6, 2);
  shares(l, "bkcn", true);
  l.I("uzi_id_add")
      .T("dt_add").defaultNow()
      .tag("ID", "id")
      .tag("CZAK", "czak")
      .tag("CZAKBPOL", "czak+bpol");
  return l;
}

// The stock-movement record, fields in their stored order.
Layout movementLayout() {
  Layout l;
  l.I("id").autoinc()         // the table gives a new row its id
      .I("sprijem_id")
      .I("sklad_id")          // warehouse; 997 a free issue
      .I("poloz_id")          // stock item; 0 a free issue
      .C("scislo", 10)
      .C("czak", 8)
      .C("czag", 8)
      .D("ddat")
      .Y("scena")             // unit cost
      .Y("socena");           // unit price before discount, own share
  for (int n = 1; n <= 6; ++n) l.Y("socena" + std::to_string(n));
  l.Y("sprucena").Y("sbcena").Y("sgcena");
  l.Y("skcenac");
  for (int n = 1; n <= 6; ++n) l.Y("skcena" + std::to_string(n));
  l.N("spocet", 12, 3)        // quantity, negative for an issue
      .N("sspocet", 12, 3)
      .N("bmech", 6)          // mechanic booked on the line (personal number)
      .N("bcmech", 6)
      .N("skod", 3)           // movement code
      .N("uk_por", 6)
      .C("sjkpov", 25)        // catalogue number
      .C("cvyd", 20)          // issue document
      .I("vyd_id")
      .C("snazev", 40)
      .C("snazed", 40)
      .Y("sncena")
      .N("sdan", 6, 2)        // VAT rate in percent
      .N("typdph", 1)
      .C("sjedno", 5)
      .N("sslev", 6, 2);
  for (int n = 1; n <= 6; ++n) l.N("sslev" + std::to_string(n), 6, 2);
  shares(l, "kulc", false);
  l.N("a_tzk", 1)
      .C("smisto", 10)
      .I("uzi_id_add")
      .T("dt_add").defaultNow()
      .I("uz_ch")
      .T("dt_ch")
      .N("storno", 1)
      .C("c_dokl", 20)
      .C("smarkkod", 10)
      .I("zas_id")
      .Y("scenacm")
      .Y("scenabvn")
      .C("paket", 60)         // package; may carry the fixed-price marker PEVNA_CENA
      .N("nah_vyd", 1)
      .N("zak_nora", 1)
      .N("skupina", 10)
      .C("sser_num", 30)
      .I("flags")
      .I("ajobs_id")
      .Y("skcenac_p")
      .I("d_id")
      .tag("ID", "id")
      .tag("CZAK", "czak")
      .tag("POLOZ_ID", "poloz_id");
  return l;
}

// What reservations and supplier orders share.
Layout& partRequest(Layout& l) {
  return l.I("id")
      .I("sklad_id")
      .I("poloz_id")
      .C("czak", 8)
      .C("czag", 8)
      .I("z_id")
      .I("v_id")
      .C("sjkpov", 25)
      .C("snazev", 40)
      .C("snazed", 40)
      .N("skusy", 12, 3)
      .C("kdo", 40)
      .D("kdy")
      .Y("scena")
      .C("sjedno", 5)
      .I("flags")
      .N("sslev", 6, 2)
      .N("typdph", 1)
      .C("paket", 60)
      .I("ajobs_id")
      .I("uzi_id_add")
      .T("dt_add").defaultNow();
}

Layout reservationLayout() {
  Layout l;
  l.I("skrezer_id").autoinc();
  partRequest(l);
  l.Y("socena")               // unit price before discount
      .N("typ", 2)
      .tag("CZAK", "czak")
      .tag("POLOZ_ID", "poloz_id");
  return l;
}

// A supplier order, and a quotation claim, which has the same fields.
Layout supplierOrderLayout(const char* id = "skobjed_id") {
  Layout l;
  l.I(id).autoinc();
  partRequest(l);
  l.Y("sprocena")             // unit selling price before discount
      .N("vykryto", 12, 3)    // 0 while the order is not covered
      .C("typob", 5)
      .C("spozn", 60)
      .I("d_id")
      .tag("CZAK", "czak")
      .tag("POLOZ_ID", "poloz_id");
  return l;
}

}  // namespace

std::vector<TableDef> joborderTables() {
  std::vector<TableDef> t;
  auto header = headerLayout();
  t.push_back({kAozak, header});
  t.push_back({kAozakArchive, archiveLayout(header)});
  auto text = textLayout();
  t.push_back({kAotext, text});
  t.push_back({kAotextArchive, archiveLayout(text)});
  t.push_back({kAskupiny, Layout()
                              .C("czak", 8)
                              .I("kat_kod")  // group code
                              .tag("CZAKSKUP", "czak+STR(kat_kod,10)")
                              .tag("CZAK", "czak")});
  t.push_back({kZakJobs, Layout()
                             .I("ajobs_id").autoinc()
                             .C("czak", 8)
                             .N("cis_job", 4)     // running number within the job order
                             .C("nadpis", 100)    // heading
                             .M("text")
                             .I("q_id")
                             .N("aktivni", 1)     // 1 active
                             .tag("AJOBS_ID", "ajobs_id")
                             .tag("CZAK", "czak")});
  auto positions = positionLayout();
  t.push_back({kAopozice, positions});
  t.push_back({kAopoziceArchive, archiveLayout(positions)});
  auto movements = movementLayout();
  t.push_back({kSkarty, movements});
  t.push_back({kSkartyArchive, archiveLayout(movements)});
  t.push_back({kSkrezer, reservationLayout()});
  t.push_back({kSkobjed, supplierOrderLayout()});
  t.push_back({kSkkobjed, supplierOrderLayout("skkobjed_id")});
  t.push_back({kSklad, Layout()
                           .I("poloz_id")
                           .I("sklad_id")
                           .I("znac_id")          // brand
                           .C("sjkpov", 25)
                           .C("snazev", 40)
                           .C("snazed", 40)
                           .C("sjedno", 5)
                           .C("sucet", kAccountWidth)  // stock account
                           .C("sanal", kAccountWidth)  // analytic account
                           .N("skusy", 12, 3)     // in stock
                           .N("srezer", 12, 3)    // reserved
                           .D("sdatum")           // last issue
                           .D("tdatum")           // last receipt
                           .Y("scena")            // stock price
                           .Y("sgcena")           // warranty price
                           .Y("socena")           // selling price
                           .Y("sprocena")         // service price
                           .N("sdan", 1)          // VAT type
                           .C("srabsk", 10)       // rabat group
                           .C("smarkkod", 10)
                           .I("volna_int")
                           .tag("POLOZ_ID", "poloz_id")
                           .tag("SKLSJKPOV", "STR(sklad_id,10)+sjkpov")
                           .tag("SJKPOV", "sjkpov")});
  t.push_back({kSklady, Layout()
                            .I("sklad_id")
                            .C("nazev", 40)
                            .I("znacka_id")        // brand of the warehouse
                            .N("ob_dod", 1)        // 1: one supplier
                            .C("def_cen", 20)      // price list, blank the default
                            .L("smin_rab")         // raise the prices that update rules set to min_rab
                            .N("min_rab", 6, 2)    // minimum margin in percent over the purchase price
                            .tag("SKLAD_ID", "sklad_id")});
  t.push_back({kSkdoda, Layout()
                            .I("sklad_id")
                            .I("d_id")             // supplier
                            .I("znacka_id")        // brand of the supplier row
                            .C("def_cen", 20)      // the supplier's price list, blank the default
                            .tag("SKLAD_ID", "sklad_id")});
  t.push_back({kSkurgent, Layout()
                              .I("sklad_id")
                              .I("znacka_id")      // brand
                              .C("typob", 5)       // order-type code
                              .C("nazev", 40)
                              .L("urg_def")        // the default of the warehouse and brand
                              .tag("SKLAD_ID", "sklad_id")});
  t.push_back({kZakFinpol, Layout()
                               .I("id")
                               .I("aozak_id")
                               .I("typ_pol")        // type, a code of dfinpol
                               .N("aktivni", 1)     // 1 counts
                               .Y("zaklad_dph")     // amount, a VAT base
                               .N("typdph", 1)
                               .tag("AOZAK_ID", "aozak_id")});
  t.push_back({kDfinpol, Layout()
                             .I("typ_pol")
                             .I("cislo_oper")
                             .C("popis", 40)
                             .tag("TYP_POL", "typ_pol")});
  Layout variant;
  variant.C("dzk_id", 1)
      .C("tzk_id", 1)
      .C("vzk_nazev", 40)
      .I("tzk_tzk")             // order type
      .I("znacka_id")           // brand; 999998 and 999999 none
      .I("f_id")                // branch, 0 none
      .I("czk_id")              // numbering series
      .I("z_id")                // default end customer
      .N("vzk_bez_v", 1)
      .N("zakaz_slev", 1)
      .N("skup_defa", 1)
      .I("kat_kod")
      .N("skup_pevna", 1)
      .N("str_pri", 1)
      .C("vzk_str", 7)
      .I("vzk_flags")
      .I("vzk_sl_typ")
      .N("vzk_sl_vyk", 6, 2)
      .N("vzk_sl_mat", 6, 2)
      .N("vzk_pevsaz", 10, 2)
      .I("vzk_d_ceny")
      .C("vzk_def_ce", 100)
      .N("vzk_dan", 1)          // 1: the variant's items are not taxed
      .N("nep_nedan", 1);       // 1: its internally settled job orders are not taxed
  for (int n = 1; n <= 6; ++n) variant.C("odvoz_" + std::to_string(n), 2);
  variant.tag("DZTZ", "dzk_id+tzk_id");
  t.push_back({kVzk, variant});
  t.push_back({kSystzak, Layout()
                             .C("czak", 8)
                             .T("datcas")
                             .N("akce", 3)         // 1 created
                             .I("uzi_id")
                             .C("uzi_uzjm", 20)
                             .C("uzi_jmeno", 40)
                             .I("z_id")
                             .C("z_jmeno", 60)
                             .I("f_id")
                             .C("f_jmeno", 60)
                             .I("v_id")
                             .C("akaros", 20)
                             .C("aspz", 10)
                             .D("adatpr")
                             .tag("CZAK", "czak")});
  t.push_back({kZakValues, Layout()
                               .I("rec_id")        // the header's aozak_id
                               .I("zv_typ")        // kind of value
                               .C("zv_value", 100)
                               .tag("RECTYPVAL", "BINTOC(rec_id)+BINTOC(zv_typ)")});
  t.push_back({kZakazkyRestrikce, Layout()
                                      .I("rst_id")
                                      .C("rst_popis", 60)
                                      .I("flags_1")
                                      .tag("RST_ID", "rst_id")});
  t.push_back({kVzkz, Layout()
                          .C("Dzk_id", 1)  // the variant's first letter
                          .C("tzk_id", 1)  // its second letter
                          .I("z_id")       // the default end customer
                          .tag("DZTZ", "Dzk_id+tzk_id")});
  t.push_back({kVzkStred, Layout()
                              .C("dzk_id", 1)
                              .C("tzk_id", 1)
                              .C("cislo_po", 7)  // an allowed cost centre
                              .tag("DZTZ", "dzk_id+tzk_id")});
  t.push_back({kNast005, Layout()
                             .I("f_id")          // the branch
                             .N("p_zaktext", 1)  // 0: the job-order text is kept in ZakText005
                             .tag("F_ID", "f_id")});
  Layout brand5Text;
  brand5Text.C("czak", 8);
  for (int n = 1; n <= 8; ++n) brand5Text.M("obj" + std::to_string(n));
  for (int n = 1; n <= 8; ++n) brand5Text.N("cena" + std::to_string(n), 12, 2);
  brand5Text.tag("CZAK", "czak");
  t.push_back({kZakText005, brand5Text});
  return t;
}

}  // namespace host::schema
