// Test fixture of the PRISM extract's run: a dealership of brand 63 with two
// branches (f_id 1 dealer D001, f_id 2 dealer D002) in the host's tables,
// helpers for job orders, labour positions, issued parts, stock and the
// PRISM settings, the work folder's files, and a report object whose
// document builder can be replaced by a small one that writes what the
// export needs (a file per document, the invoice count and the sequence).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "host/db/text.h"
#include "host/framework/oplog.h"
#include "host/platform/winpath.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"
#include "host/testing/host_fixture.h"
#include "reports/prism/cursors.h"
#include "reports/prism/prism_020.h"

namespace reports::prism::runtesting {

using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;
using host::testing::Row;

inline Date day(int y, int m, int d) { return Date::ymd(y, m, d); }
inline Money money(double d) { return Money::fromDouble(d); }

// prism_020 with the steps the tests look into, and optionally a builder of
// the tests' own: one file per document named as the builder names it, an
// Invoice per job order that bears a priced position or parts worth
// something, "<Transactions/>" when there is none, the stock section (one
// PartsStk per warehouse with stock) unless the document goes without it,
// and "<RepairOrders/>" always.
class RunPrism : public prism_020 {
 public:
  bool stubBuilder = true;
  std::set<std::string> failBuildFor;  // job orders whose documents fail to build
  std::vector<std::string> documents;  // file names built, in order
  std::vector<bool> withStock;         // whether each carried the stock section
  std::vector<std::int64_t> sequenceOnDisk;  // the branch's sequence file as each was written

  using prism_020::nacti_sekvenci;

  // The steps up to the run's selection, for a period given as a resend.
  bool selectRun(Date from, Date to) {
    host::db::DataSession& ds = host::host().session();
    DeletedRowsHidden hidden(ds);
    return test_parametru_before_open_data(Value(63), Value(from), Value(to)) && open_data() && secondTest() &&
           selektuj_zakazky();
  }
  // The branch's selection, with the branch as the current firm.
  bool selectBranch(std::int64_t fId) {
    auto firm = host::db::Bag::make();
    firm->set("f_id", fId);
    host::host().goVC->setFirma(firm);
    iF_id = fId;
    DeletedRowsHidden hidden(host::host().session());
    return selektuj_provozovnu();
  }

 protected:
  bool buildDocument() override {
    if (!stubBuilder) return prism_020::buildDocument();
    return step([&] {
      auto& ds = host::host().session();
      auto& doc = ds.area(cursors::kAozak);
      std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<DMSextract Sequence=\"" +
                        std::to_string(iSequence + 1) + "\"><Site>";
      std::string invoices;
      for (doc.goTop(); !doc.eof(); doc.skip()) {
        std::string czak = doc["czak"].text();
        if (failBuildFor.count(host::db::trimRight(czak))) refuseWith("Doklad nelze sestavit", -1);
        bool labour =
            ds.queryValue("SELECT COUNT(*) FROM " PRISM_CAOPOZICE " WHERE czak_skut = ?1", {Value(czak)}).integer() > 0;
        Value parts = ds.queryValue("SELECT SUM(cena) FROM " PRISM_CSKARTY " WHERE czak_skut = ?1", {Value(czak)});
        if (!labour && (parts.isNull() || parts.number() == 0)) continue;
        invoices += "<Invoice OrderRef=\"" + host::db::trimRight(czak) + "\"/>";
        ++iCountLns;
      }
      xml += invoices.empty() ? "<Transactions/>" : "<Transactions>" + invoices + "</Transactions>";
      xml += "<RepairOrders/>";
      const bool stock = !lDavka && !lNeposilatStavySkladu;
      if (stock) {
        auto& w = ds.area(cursors::kSklady);
        for (w.goTop(); !w.eof(); w.skip())
          if (ds.queryValue("SELECT COUNT(*) FROM " PRISM_CSKLAD " WHERE sklad_id = ?1", {w["sklad_id"]}).integer() > 0)
            xml += "<PartsStk Warehouse=\"" + w["sklad_id"].toString() + "\"/>";
      }
      xml += "</Site></DMSextract>";
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", tNow.date().year(), tNow.date().month(),
                    tNow.date().day(), tNow.hour(), tNow.minute(), tNow.second());
      std::string name = fileNameSafe(cDealer) + "_" + stamp + "_" + std::to_string(iSequence + 1) + ".XML";
      // Named as the builder names it: the host's form of the path.
      cXMLFileFullPath = host::platform::joinPath(host::platform::joinPath(cSystemDir, "XML"), name);
      auto file = host::platform::hostPathForWrite(cXMLFileFullPath).value();
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << xml;
      ++iSequence;
      zapis_sequence();
      documents.push_back(name);
      withStock.push_back(stock);
      std::ifstream in(branchFile("Prism_sequence_0NN_FFFF.txt", iF_id), std::ios::binary);
      std::int64_t onDisk = -1;
      in >> onDisk;
      sequenceOnDisk.push_back(onDisk);
    });
  }
};

// What PRISM central receives for one document, written out as the
// submission is agreed with it: the fields uid and pwd and the part
// uploadfile between the fixed boundary, every line ended by CR LF except
// the closing boundary.
inline std::string expectedSubmission(const std::string& user, const std::string& password,
                                      const std::string& fileName, const std::string& document) {
  const std::string b = "--afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh";
  return b + "\r\n"
             "Content-Disposition: form-data; name=\"uid\"\r\n"
             "\r\n" +
         user + "\r\n" + b +
         "\r\n"
         "Content-Disposition: form-data; name=\"pwd\"\r\n"
         "\r\n" +
         password + "\r\n" + b + "\r\n" + "Content-Disposition: form-data; name=\"uploadfile\"; filename=\"" +
         fileName +
         "\"\r\n"
         "Content-Type: text/xml; charset=UTF-8\r\n"
         "Content-Length: " +
         std::to_string(document.size()) +
         "\r\n"
         "\r\n" +
         document + "\r\n" + b + "--";
}

class PrismRunFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    const char* before = std::getenv("COMPUTERNAME");
    savedComputer = before ? before : "";
    hadComputer = before != nullptr;
    ::setenv("COMPUTERNAME", "servis-01", 1);
    for (int f : {1, 2}) {
      insert("system\\sysfma_d", {{"f_id", f}, {"f_nazev", "Pobočka " + std::to_string(f)}});
      insert(host::schema::kBrandSettings063, {{"f_id", f}, {"p_cislod", " D00" + std::to_string(f) + " "}});
    }
    insert("servis\\free\\zakazky", {{"z_sazbame", 400.0}});
    // Job orders go to the direct-sale customer unless a test names another.
    vc().set("iez_primyprodej", kDirectSale);
    startOn(day(2026, 3, 1));  // today is 10.03.2026
  }
  void TearDown() override {
    if (hadComputer) ::setenv("COMPUTERNAME", savedComputer.c_str(), 1);
    else ::unsetenv("COMPUTERNAME");
    HostFixture::TearDown();
  }

  // ---- the work folder ----
  std::filesystem::path folder() { return std::filesystem::path(vc().cfn_systemroot()) / "106" / "Prism_063"; }
  std::filesystem::path xml() { return folder() / "XML"; }
  std::filesystem::path archive(const char* kind) { return xml() / "Archiv" / kind; }
  void startOn(Date d) { writeFile(folder() / "Prism_063_min.txt", host::dtoc(d)); }
  static std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // ---- the brand's PRISM settings ----
  void variant(const char* var, int fId, int typ) {
    insert(host::schema::kPrismVariants063, {{"var", var}, {"f_id", fId}, {"typ", typ}});
  }
  void category(int pId, int fId, int typ) {
    insert(host::schema::kPrismCategories063, {{"p_id", pId}, {"f_id", fId}, {"typ", typ}});
  }
  void account(int skladId, const char* sucet, const char* sanal, int fId, int typ) {
    insert(host::schema::kPrismAccounts063,
           {{"sklad_id", skladId}, {"sucet", sucet}, {"sanal", sanal}, {"f_id", fId}, {"typ", typ}});
  }

  // ---- job orders and their items ----
  // A header; `archived` puts it into the archive twin.
  void order(const char* czak, const char* avar, Date invoiced, double finalPrice, Row more = {},
             bool archived = false) {
    auto& wa = ds().use(archived ? host::schema::kAozakArchive : host::schema::kAozak, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("avar", avar).set("adatfa", invoiced).set("akoncena", money(finalPrice));
    row->set("aozak_id", ++orderIds).set("z_id", kDirectSale);
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // A labour position of the own share (kulcc 1 unless `more` says else).
  void position(const char* czak, int bkods, double amount, Row more = {}, bool archived = false) {
    auto& wa = ds().use(archived ? host::schema::kAopoziceArchive : host::schema::kAopozice, "_fixture",
                        {.select = false});
    auto row = wa.blankBag();
    const int id = ++itemIds;
    row->set("id", id).set("czak", czak).set("bkods", bkods).set("bpol", "P" + std::to_string(id));
    row->set("bkcnc", money(amount)).set("bscnc", money(amount)).set("kulcc", 1.0).set("bskut", 1.0);
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // An issued part: `quantity` negative for an issue; `archived` puts it
  // into the archive twin.
  void part(const char* czak, int polozId, double unitPrice, double quantity, Row more = {}, bool archived = false) {
    auto& wa = ds().use(archived ? host::schema::kSkartyArchive : host::schema::kSkarty, "_fixture", {.select = false});
    auto row = wa.blankBag();
    const int id = ++itemIds;
    row->set("id", id).set("czak", czak).set("poloz_id", polozId).set("sklad_id", 1);
    row->set("skcenac", money(unitPrice)).set("spocet", quantity).set("kulcc", 1.0).set("sjkpov", "K" + std::to_string(polozId));
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void stockItem(int polozId, int skladId, int brand, double inStock, const char* sjkpov, const char* sucet = "132",
                 const char* sanal = "100") {
    insert(host::schema::kSklad, {{"poloz_id", polozId},
                                  {"sklad_id", skladId},
                                  {"znac_id", brand},
                                  {"skusy", inStock},
                                  {"sjkpov", sjkpov},
                                  {"sucet", sucet},
                                  {"sanal", sanal}});
  }
  void warehouse(int skladId) { insert(host::schema::kSklady, {{"sklad_id", skladId}}); }

  // The small dealership of the run tests: branch 1 reports S1 (workshop)
  // and P1 (counter sales), branch 2 reports S2; both report X1. Each has a
  // warehouse with stock of the brand.
  void dealership() {
    variant("S1", 1, 1);
    variant("S1", 1, 0);  // a kind switched off beside the reported one
    variant("P1", 1, 4);
    variant("X1", 1, 2);
    variant("S2", 2, 1);
    variant("X1", 2, 2);
    warehouse(1);
    warehouse(2);
    account(1, "132", "100", 1, 1);
    account(2, "132", "200", 2, 1);
    stockItem(11, 1, 63, 5, "A-11");
    stockItem(21, 2, 63, 3, "B-21");
    order("S1000001", "S1", day(2026, 3, 2), 1200);
    position("S1000001", 1, 1000);
    part("S1000001", 11, 100, -2);
    order("P1000002", "P1", day(2026, 3, 3), 300);
    part("P1000002", 11, 150, -2);
    order("S2000003", "S2", day(2026, 3, 4), 800);
    position("S2000003", 2, 800);
    order("X1000004", "X1", day(2026, 3, 5), 400);
    position("X1000004", 3, 400);
  }

  // ---- the connection to PRISM central ----
  void central(const std::string& content) { writeFile(folder() / "Prism_063_cfg.txt", content); }

  std::vector<host::framework::OperationLogEntry> log() { return host::framework::readOperationLog(*h.engine); }
  std::string localLog() { return readFile(folder() / "Prism_063.log"); }

  static constexpr int kDirectSale = 900;
  int orderIds = 0;
  int itemIds = 0;
  std::string savedComputer;
  bool hadComputer = false;
};

}  // namespace reports::prism::runtesting
