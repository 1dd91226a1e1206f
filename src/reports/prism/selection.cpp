// The selection of the PRISM extract: the job orders invoiced in the run's
// period with the labour shares and issued parts they bear (once per run),
// and per branch the job orders of its reported variants, its category
// classes, warehouses, stock and the subtotals of each job order.
#include <string>

#include "host/db/engine.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/cursors.h"
#include "reports/prism/prism_020.h"

namespace reports::prism {

using host::db::DataSession;
using host::db::Sql;
using host::db::Value;

namespace {

// A cursor keyed by a column: ordered by it through a tag of its name.
void keyed(DataSession& ds, const char* alias, const char* column) { ds.area(alias).addTag(column, column); }

// Versions compared part by part as numbers ("1.1806.100" is above
// "1.1806.35", "1.2" below "1.1806"); a part that is not a number counts as 0.
bool versionBelow(std::string_view version, std::string_view minimum) {
  auto parts = [](std::string_view v) {
    std::vector<long long> out;
    std::size_t i = 0;
    while (i <= v.size()) {
      std::size_t dot = v.find('.', i);
      if (dot == std::string_view::npos) dot = v.size();
      long long n = 0;
      std::size_t j = i;
      while (j < dot && v[j] == ' ') ++j;
      while (j < dot && v[j] >= '0' && v[j] <= '9' && n < 100000000000LL) n = n * 10 + (v[j++] - '0');
      out.push_back(n);
      i = dot + 1;
    }
    return out;
  };
  auto a = parts(version), b = parts(minimum);
  std::size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  return a < b;
}

// ---- items of the run's job orders, from a working table and its archive
// twin: the own share of the working job orders from the working table and
// of the archived ones from the archive, then for each slot N the share that
// a parent moved to a derived job order, from the table of the derived job
// order. COLS(S) and COST(S) are the computed columns of share S of the
// table alias A.
#define PRISM_OWN(COLS, COST, A, TABLE, SET)                                                          \
  "SELECT " COLS("c") A ".czak AS czak_skut" COST("c") " FROM " TABLE " " A " WHERE " A               \
  ".kulcc <> 0 AND " A ".czak IN (SELECT czak FROM " SET ")"
#define PRISM_SLOT(COLS, COST, A, N, TABLE, SET)                                                      \
  " UNION ALL SELECT " COLS(N) "r.czak" N " AS czak_skut" COST(N) " FROM cprismrodice r JOIN " TABLE  \
  " " A " ON " A ".czak = r.czak WHERE " A ".kulc" N " <> 0 AND r.czak" N " IN (SELECT czak FROM " SET ")"
#define PRISM_SLOTS(COLS, COST, A, N, WORK, ARCH) \
  PRISM_SLOT(COLS, COST, A, N, WORK, "cprismprac") PRISM_SLOT(COLS, COST, A, N, ARCH, "cprismarch")
#define PRISM_ITEMS(COLS, COST, A, WORK, ARCH)                                                        \
  PRISM_OWN(COLS, COST, A, WORK, "cprismprac") " UNION ALL " PRISM_OWN(COLS, COST, A, ARCH, "cprismarch") \
  PRISM_SLOTS(COLS, COST, A, "1", WORK, ARCH) PRISM_SLOTS(COLS, COST, A, "2", WORK, ARCH)             \
  PRISM_SLOTS(COLS, COST, A, "3", WORK, ARCH) PRISM_SLOTS(COLS, COST, A, "4", WORK, ARCH)             \
  PRISM_SLOTS(COLS, COST, A, "5", WORK, ARCH) PRISM_SLOTS(COLS, COST, A, "6", WORK, ARCH)

// Labour shares: every field of the position, then cena, cena_pred_sl,
// czak_skut and naklady (?1 is the workshop's cost rate per hour).
#define PRISM_POS(S) \
  "p.*, ROUND(p.bkcn" S " * p.kulc" S ", 4) AS cena, ROUND(p.bscn" S " * p.kulc" S ", 4) AS cena_pred_sl, "
#define PRISM_POS_COST(S) \
  ", ROUND(?1 * p.kulc" S " * p.bskutm / (CASE WHEN p.prevod = 0 THEN 1 ELSE p.prevod END), 4) AS naklady"

// Issued parts: every field of the movement, then cena, czak_skut and naklady.
#define PRISM_SK(S) "s.*, ROUND(-s.skcena" S " * s.kulc" S " * s.spocet, 4) AS cena, "
#define PRISM_SK_COST(S) ", ROUND(-s.scena * s.kulc" S " * s.spocet, 4) AS naklady"

}  // namespace

bool prism_020::selektuj_zakazky() {
  lSouhlasy = false;
  bool ok = step([&] {
    auto& ds = host::host().session();
    const Value from(dDatumOD), to(dDatumDO);

    // A1: the run's job orders, from the working table, and from the archive
    // those not in the working selection.
    ds.query("SELECT czak FROM aozak WHERE adatfa BETWEEN ?1 AND ?2", {from, to}, "cPrismPrac");
    ds.query("SELECT czak FROM _aozak WHERE adatfa BETWEEN ?1 AND ?2 AND czak NOT IN (SELECT czak FROM cprismprac)",
             {from, to}, "cPrismArch");
    ds.query(
        "SELECT * FROM aozak WHERE adatfa BETWEEN ?1 AND ?2 "
        "UNION ALL SELECT * FROM _aozak WHERE adatfa BETWEEN ?1 AND ?2 AND czak NOT IN (SELECT czak FROM cprismprac) "
        "ORDER BY adatfa, czak",
        {from, to}, cursors::kAozakVse);

    // A2: the parents of the run's derived job orders, invoiced or not.
    ds.query(
        "SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM aozak "
        "WHERE czak IN (SELECT czakr FROM " PRISM_CAOZAKVSE " WHERE czakr <> '') "
        "UNION ALL SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM _aozak "
        "WHERE czak IN (SELECT czakr FROM " PRISM_CAOZAKVSE " WHERE czakr <> '') "
        "AND czak NOT IN (SELECT czak FROM aozak)",
        {}, "cPrismRodice");

    // A3: priced labour shares; the cost at the workshop's rate.
    auto& settings = ds.area("zakazky");
    if (settings.eof() && settings.recCount() > 0) settings.goTop();
    const Value rate(settings.eof() ? 0.0 : settings["z_sazbame"].number());
    ds.query("SELECT * FROM (" PRISM_ITEMS(PRISM_POS, PRISM_POS_COST, "p", "aopozice", "_aopozic") ") "
             "WHERE cena <> 0 ORDER BY czak_skut, id",
             {rate}, cursors::kAopozice);
    keyed(ds, cursors::kAopozice, "czak_skut");

    // A5: issued parts with the brand and accounts of their stock item; an
    // archived job order's from the archive.
    ds.query(
        "SELECT x.*, IFNULL(k.znac_id, 0) AS znac_id, PADR(IFNULL(k.sucet, ''), 6) AS sucet, "
        "PADR(IFNULL(k.sanal, ''), 6) AS sanal FROM (" PRISM_ITEMS(PRISM_SK, PRISM_SK_COST, "s", "skarty", "_skarty")
        ") x LEFT JOIN sklad k ON k.poloz_id = x.poloz_id ORDER BY x.czak_skut, x.id",
        {}, cursors::kSkarty);
    keyed(ds, cursors::kSkarty, "czak_skut");

    for (const char* tmp : {"cPrismPrac", "cPrismArch", "cPrismRodice"}) ds.close(tmp);
  });
  if (!ok) return false;

  // A6: the contact permissions of the customers involved. This step never
  // fails the selection; without it the documents withhold identities.
  try {
    auto& h = host::host();
    auto& ds = h.session();
    auto* vc = h.goVC.get();
    if (versionBelow(vc->cVersion(), "1.1806.35")) return true;
    ds.query("SELECT z_id FROM " PRISM_CAOZAKVSE " WHERE z_id > 0 "
             "UNION SELECT f_id FROM " PRISM_CAOZAKVSE " WHERE f_id > 0",
             {}, "cPrismZ_id");
    auto support = vc->dej_objekt_support_vcom();
    if (!support) return true;
    auto ask = host::db::Bag::make();
    ask->set("DataSessionID", h.dataSessionId())
        .set("cKey", "z_id")
        .set("eValue", "cPrismZ_id.z_id")
        .set("cAlias_out", cursors::kSeznamPrism);
    if (support->_zakaznik_cursor(*ask) != 1) return true;
    ds.query("SELECT z_hkoid AS zk_id FROM " PRISM_CSEZNAMPRISM " WHERE z_hkoid > 0 "
             "UNION SELECT k_id FROM " PRISM_CAOZAKVSE " WHERE k_id > 0",
             {}, "cPrismZk_id");
    auto consent = vc->zakaznik_gdpr(h.dataSessionId());
    if (!consent) return true;
    auto ask2 = host::db::Bag::make();
    ask2->set("alias_in", "cPrismZk_id.zk_id").set("alias_out", cursors::kPrismSouhlasy);
    if (consent->_get_gdpr_agreement(*ask2) != 1) return true;
    keyed(ds, cursors::kSeznamPrism, "z_id");
    keyed(ds, cursors::kPrismSouhlasy, "zk_id");
    lSouhlasy = true;
  } catch (...) {
    // Recorded by the error writer; the run goes on without consent data.
    lSouhlasy = false;
    if (oZapisError) oZapisError->zapis_error(host::caught(std::current_exception()), self(), oZapisError->iEM_Write);
  }
  return true;
}

bool prism_020::selektuj_provozovnu() {
  return step([&] {
    auto& h = host::host();
    auto& ds = h.session();
    auto firm = h.goVC->oFirma();
    const Value branch(firm && firm->has("f_id") ? firm->get("f_id").integer() : iF_id);
    const bool brand20 = iZnacka == 20;
    const Sql variants = Sql::identifier(brand20 ? "prism_var_020" : "prism_var_063");
    const Sql categories = Sql::identifier(brand20 ? "prism_kat_020" : "prism_kat_063");
    const Sql accounts = Sql::identifier(brand20 ? "prism_sucty_020" : "prism_sucty_063");

    // B1, B2: the branch's variants; without a reported one nothing more.
    ds.query(Sql("SELECT DISTINCT var FROM ") + variants + Sql(" WHERE f_id = ?1 AND typ = 4 ORDER BY var"), {branch},
             cursors::kPultVarianty);
    keyed(ds, cursors::kPultVarianty, "var");
    ds.query(Sql("SELECT DISTINCT var FROM ") + variants + Sql(" WHERE f_id = ?1 AND typ > 0 ORDER BY var"), {branch},
             cursors::kVsechnyVarianty);
    keyed(ds, cursors::kVsechnyVarianty, "var");
    if (ds.area(cursors::kVsechnyVarianty).recCount() == 0) return true;

    // B3: the job orders of the reported variants that bear something.
    ds.query(
        "SELECT a.*, PADR(IFNULL((SELECT IIF(EMPTY(u.uzi_jmeno), u.uzi_uzjm, u.uzi_jmeno) FROM uzivev_d u "
        "WHERE u.uzi_id = a.uzi_id_uza LIMIT 1), ''), 50) AS uzavrel, PADR('', 20) AS InvoiceType "
        "FROM " PRISM_CAOZAKVSE " a WHERE a.avar IN (SELECT var FROM " PRISM_CVSECHNYVARIANTY ") AND a.akoncena <> 0 "
        "AND (a.czak IN (SELECT czak_skut FROM " PRISM_CAOPOZICE ") "
        "OR a.czak IN (SELECT czak_skut FROM " PRISM_CSKARTY ")) "
        "ORDER BY a.adatfa, a.czak",
        {}, cursors::kAozak2send);

    // B4: the classes of the branch's labour categories.
    const std::pair<const char*, int> classes[] = {{cursors::kMechanickeKategorie, 1},
                                                   {cursors::kElektrikarskeKategorie, 2},
                                                   {cursors::kKarosarskeKategorie, 3},
                                                   {cursors::kLakyrnickeKategorie, 4},
                                                   {cursors::kKarosLakKategorie, 5}};
    for (const auto& [alias, typ] : classes) {
      ds.query(Sql("SELECT DISTINCT p_id FROM ") + categories + Sql(" WHERE f_id = ?1 AND typ = ?2 ORDER BY p_id"),
               {branch, Value(typ)}, alias);
      keyed(ds, alias, "p_id");
    }

    // B5: paint accounts, the branch's warehouses and their stock of the brand.
    ds.query(Sql("SELECT sklad_id, sucet, sanal FROM ") + accounts + Sql(" WHERE f_id = ?1 AND typ = 4"), {branch},
             "cPrismLakUcty");
    ds.query(Sql("SELECT DISTINCT k.sklad_id FROM sklady k WHERE k.sklad_id IN (SELECT sklad_id FROM ") + accounts +
                 Sql(" WHERE f_id = ?1) ORDER BY k.sklad_id"),
             {branch}, cursors::kSklady);
    ds.query(
        "SELECT s.* FROM sklad s WHERE s.sklad_id IN (SELECT sklad_id FROM " PRISM_CSKLADY ") AND s.znac_id = ?1 "
        "AND s.skusy > 0 ORDER BY s.sklad_id, s.sjkpov",
        {Value(iZnacka)}, cursors::kSklad);
    keyed(ds, cursors::kSklad, "sklad_id");

    // B6: the subtotals of each job order; body and paint beside body and
    // paint together are added into the latter.
    ds.query(
        "SELECT czak, InvoiceTotal, SubtotalLabour, SubtotalLabourWkshp, "
        "CASE WHEN bp <> 0 AND (b <> 0 OR p <> 0) THEN 0 ELSE b END AS SubtotalLabourBody, "
        "CASE WHEN bp <> 0 AND (b <> 0 OR p <> 0) THEN 0 ELSE p END AS SubtotalLabourPaint, "
        "CASE WHEN bp <> 0 AND (b <> 0 OR p <> 0) THEN ROUND(bp + b + p, 4) ELSE bp END AS SubtotalLabourBodyPaint, "
        "SubtotalPaintMaterial, SubtotalParts, SubtotalSubcontract FROM ("
        "SELECT a.czak AS czak, "
        "ROUND(a.aprac1 + a.aprac2 + a.aprac5 + a.aprac0 + a.amate1 + a.amate2 + a.amate5 + a.amate0 + a.djm, 4) "
        "AS InvoiceTotal, "
        "ROUND(IFNULL(l.labour, 0), 4) AS SubtotalLabour, ROUND(IFNULL(l.wkshp, 0), 4) AS SubtotalLabourWkshp, "
        "ROUND(IFNULL(l.body, 0), 4) AS b, ROUND(IFNULL(l.paint, 0), 4) AS p, ROUND(IFNULL(l.bodypaint, 0), 4) AS bp, "
        "ROUND(IFNULL(s.paintmat, 0), 4) AS SubtotalPaintMaterial, ROUND(IFNULL(s.parts, 0), 4) AS SubtotalParts, "
        "ROUND(IFNULL(l.subcontract, 0), 4) AS SubtotalSubcontract "
        "FROM " PRISM_CAOZAK2SEND " a LEFT JOIN (SELECT czak_skut, SUM(cena) AS labour, "
        "SUM(CASE WHEN bkods IN (98, 99) OR bkods IN (SELECT p_id FROM " PRISM_CMECHANICKEKATEGORIE ") "
        "OR bkods IN (SELECT p_id FROM " PRISM_CELEKTRIKARSKEKATEGORIE ") THEN cena ELSE 0 END) AS wkshp, "
        "SUM(CASE WHEN bkods IN (SELECT p_id FROM " PRISM_CKAROSARSKEKATEGORIE ") THEN cena ELSE 0 END) AS body, "
        "SUM(CASE WHEN bkods IN (SELECT p_id FROM " PRISM_CLAKYRNICKEKATEGORIE ") THEN cena ELSE 0 END) AS paint, "
        "SUM(CASE WHEN bkods IN (SELECT p_id FROM " PRISM_CKAROSLAKKATEGORIE ") THEN cena ELSE 0 END) AS bodypaint, "
        "SUM(CASE WHEN bkods IN (95, 96) THEN cena ELSE 0 END) AS subcontract "
        "FROM " PRISM_CAOPOZICE " WHERE czak_skut IN (SELECT czak FROM " PRISM_CAOZAK2SEND ") GROUP BY czak_skut) l "
        "ON l.czak_skut = a.czak "
        "LEFT JOIN (SELECT x.czak_skut, SUM(x.cena) AS parts, "
        "SUM(CASE WHEN EXISTS (SELECT 1 FROM cprismlakucty u WHERE u.sklad_id = x.sklad_id "
        "AND RTRIM(u.sucet) = RTRIM(x.sucet) AND RTRIM(u.sanal) = RTRIM(x.sanal)) THEN x.cena ELSE 0 END) AS paintmat "
        "FROM " PRISM_CSKARTY " x WHERE x.czak_skut IN (SELECT czak FROM " PRISM_CAOZAK2SEND ") "
        "GROUP BY x.czak_skut) s "
        "ON s.czak_skut = a.czak)",
        {}, cursors::kSubtotals);
    keyed(ds, cursors::kSubtotals, "czak");
    ds.close("cPrismLakUcty");
    return true;
  });
}

}  // namespace reports::prism
