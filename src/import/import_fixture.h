// Test fixture of the price-list import: the host of host::testing::HostFixture
// with the import's class, helpers for warehouses, suppliers, price lists,
// rabat groups, update rules and stock cards, master files made by the
// importer's writer, the import's folders, and readers of the rows the
// import leaves (as another workstation sees them).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/testing/host_fixture.h"
#include "import/classes.h"
#include "import/import_063_krs.h"
#include "import/master_file.h"

namespace importer::testing {

using host::testing::Row;
using host::db::Money;
using host::db::Value;

inline Value money(double amount) { return Value(Money::fromDouble(amount)); }

// A master file: the header, then one line per record (CR LF after each).
inline std::string masterText(const std::vector<MasterLine>& records) {
  std::string out = masterHeaderLine("20260310") + "\r\n";
  for (const auto& r : records) out += masterLine(r) + "\r\n";
  return out;
}

// A record of a part at a price in hundredths.
inline MasterLine record(const std::string& part, std::int64_t cents, const std::string& group = "A1",
                         const std::string& supersededBy = {}) {
  MasterLine l;
  l.partNumber = part;
  l.rabatGroup = group;
  l.price = priceField(cents);
  l.description = "Díl " + part;
  l.supersededBy = supersededBy;
  l.weight = "250";
  l.marketingCode = "M01";
  return l;
}

class ImportFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    importer::registerImportClasses(*h.classes);
  }

  std::filesystem::path importFolder() const { return root / "Import" / "063"; }
  std::filesystem::path incomingFolder() const { return root / "Data" / "Spojovac" / "Slozky" / "Znac_63" / "Dosle"; }
  std::filesystem::path archiveFolder() const { return root / "system" / "106" / "dosle"; }
  std::filesystem::path waiting() const { return incomingFolder() / kMasterFileName; }

  // The file delivered into the import folder, or waiting in the incoming one.
  void deliver(const std::string& content, const std::string& name = kMasterFileName) {
    writeFile(importFolder() / name, content);
  }
  void wait(const std::string& content) { writeFile(waiting(), content); }

  // A warehouse of one supplier of a brand (def_cen empty: its default list).
  void warehouse(std::int64_t id, std::int64_t brand, const std::string& list = {}, bool minMargin = false,
                 double minRab = 0) {
    insert(host::schema::kSklady, {{"sklad_id", id}, {"nazev", "Sklad " + std::to_string(id)}, {"znacka_id", brand},
                                   {"ob_dod", 1.0}, {"def_cen", list}, {"smin_rab", minMargin}, {"min_rab", minRab}});
  }
  // A warehouse of several suppliers and one of its supplier rows.
  void sharedWarehouse(std::int64_t id) {
    insert(host::schema::kSklady, {{"sklad_id", id}, {"nazev", "Sklad " + std::to_string(id)}, {"ob_dod", 0.0}});
  }
  void supplier(std::int64_t warehouse, std::int64_t brand, const std::string& list) {
    insert(host::schema::kSkdoda, {{"sklad_id", warehouse}, {"znacka_id", brand}, {"def_cen", list}});
  }
  void rabat(std::int64_t warehouse, const std::string& group, double pnbn, double pnen) {
    insert(host::schema::kSkladRs, {{"sklad_id", warehouse}, {"srabsk", group}, {"pnbn", pnbn}, {"pnen", pnen}});
  }
  void rule(std::int64_t warehouse, int status, const std::string& target, const std::string& source,
            const std::string& popis) {
    insert(host::schema::kUpdKarty,
           {{"sklad_id", warehouse}, {"status", status}, {"skl_pol", target}, {"cen_pol", source}, {"popis", popis}});
  }
  void supersession(std::int64_t warehouse, const std::string& part, const std::string& by) {
    insert(host::schema::kSnahrady,
           {{"sklad_id", warehouse}, {"sjkpov", part}, {"n_jkpon", by}, {"n_kodn", 1}, {"n_kus", 1.0}});
  }
  // A price list (made when missing) and one of its items.
  void list(const std::string& name) { h.engine->ensureTable(host::schema::priceListPath(name), host::schema::priceListLayout()); }
  void item(const std::string& name, Row fields) {
    list(name);
    insert(host::schema::priceListPath(name), fields);
  }
  using Fields = std::vector<std::pair<std::string, Value>>;
  void card(std::int64_t id, std::int64_t warehouse, const std::string& part, const Fields& more = {}) {
    insert(host::schema::kSklad, {{"poloz_id", id}, {"sklad_id", warehouse}, {"sjkpov", part}});
    if (more.empty()) return;
    auto& wa = ds().use(host::schema::kSklad, "_card", {.select = false});
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (wa["poloz_id"].integer() == id)
        for (const auto& [field, value] : more) wa.replace(field, value);
    ds().close("_card");
  }

  // The rows of a table as another workstation reads them, in record order
  // (deleted rows left out unless asked for).
  std::vector<host::db::BagPtr> rows(std::string_view path, bool withDeleted = false) {
    const int id = h.engine->createSession();
    std::vector<host::db::BagPtr> out;
    {
      auto& other = h.engine->session(id);
      other.setDeletedHidden(!withDeleted);
      auto& wa = other.use(path, "t");
      for (wa.goTop(); !wa.eof(); wa.skip()) out.push_back(wa.scatter());
    }
    h.engine->releaseSession(id);
    return out;
  }
  // The items of a list by part number (trailing blanks taken off).
  std::map<std::string, host::db::BagPtr> items(const std::string& name) {
    std::map<std::string, host::db::BagPtr> out;
    for (auto& r : rows(host::schema::priceListPath(name)))
      out[host::db::trimRight(r->get("sjkpov").text())] = r;
    return out;
  }
  std::map<std::int64_t, host::db::BagPtr> cards() {
    std::map<std::int64_t, host::db::BagPtr> out;
    for (auto& r : rows(host::schema::kSklad)) out[r->get("poloz_id").integer()] = r;
    return out;
  }
  // The support log: result and text of each row.
  struct LogRow {
    int result;
    std::string file;
    std::string text;
  };
  std::vector<LogRow> log() {
    std::vector<LogRow> out;
    for (auto& r : rows(host::schema::kSupportLogTable))
      out.push_back({static_cast<int>(r->get("p_vysledek").integer()), host::db::trimRight(r->get("p_jmenos").text()),
                     r->get("p_popis").text()});
    return out;
  }
  static std::string text(const host::db::BagPtr& row, std::string_view field) {
    return host::db::trimRight(row->get(field).text());
  }
  static double number(const host::db::BagPtr& row, std::string_view field) { return row->get(field).number(); }
};

}  // namespace importer::testing
