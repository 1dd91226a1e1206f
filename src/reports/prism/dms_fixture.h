// Test fixture of the DMSextract builder: a report object with the builder,
// the element table and the host tables the builder reads, the cursors that
// the selection leaves (empty, made afresh per branch), and helpers to add
// rows, build a document and check it with xmllint.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/report_job.h"
#include "host/db/hostfn.h"
#include "host/platform/winpath.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"
#include "host/testing/host_fixture.h"
#include "reports/prism/cursors.h"
#include "reports/prism/document_builder.h"

extern char** environ;

namespace reports::prism::testing {

using db::Date;
using db::DateTime;
using db::Money;
using db::Value;
using host::testing::Row;

// prism_020 as far as the builder sees it.
class TestPrism : public frame::ReportJob, public DmsExtractState {
 public:
  TestPrism() : ReportJob("prism_020", jobSpec()) {}
  std::vector<std::int64_t> stored;  // what zapis_sequence was asked to store
  bool failStore = false;

 protected:
  void registerTables(host::framework::DataObject&) override {}
  void zapis_sequence() override {
    if (failStore) throw std::runtime_error("Soubor pořadí nelze zapsat");
    stored.push_back(iSequence);
  }

 private:
  static frame::JobProfile jobSpec() {
    frame::JobProfile s;
    s.folder = "Prism_0NN";
    s.subfolders = {"XML"};
    s.outgoing = "XML";
    s.startFile = "Prism_0NN_min.txt";
    s.lastFile = "Prism_0NN_last.txt";
    s.preCreate = 3501;
    s.preSend = 3502;
    s.create20 = 2005;
    s.create63 = 6303;
    s.periodToToday = true;
    s.takesPeriod = true;
    return s;
  }
};

inline Money money(double d) { return Money::fromDouble(d); }
inline Date day(int y, int m, int d) { return Date::ymd(y, m, d); }

// The layout of a table's fields without its tags and numbering, with more
// fields after them: the cursors of the selection carry every field of their
// table and some computed ones.
inline db::Layout fieldsOf(std::string_view table) {
  db::Layout l;
  for (auto f : host::schema::layout(table).fields()) {
    f.autoinc = false;
    f.deflt = {};
    l.field(std::move(f));
  }
  return l;
}

// xmllint, or empty when it is not installed where the system puts it.
inline std::string xmllintTool() {
  for (const char* p : {"/usr/bin/xmllint", "/bin/xmllint", "/usr/local/bin/xmllint"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

// Runs xmllint --noout on a file of the test's own; its exit code, or -1.
inline int xmllint(const std::filesystem::path& file) {
  std::string tool = xmllintTool();
  if (tool.empty()) return -1;
  std::string name = "xmllint", noout = "--noout", path = file.string();
  char* argv[] = {name.data(), noout.data(), path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DmsFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    registerElementTable();
    vc().set("cWorksID", "BH0042");
    vc().set("iNarodSpec", 1);
    vc().set("iez_primyprodej", 900);
    job = std::make_unique<TestPrism>();
    ASSERT_TRUE(job->lInitialized) << job->cErrorMessage;
    job->iZnacka = 63;
    job->tNow = DateTime::of(day(2026, 3, 10), 6, 5, 9);
    job->cDMSVersion = "1.4.7.2";
    job->lSouhlasy = true;
    job->cSystemDir = (root / "system" / "106" / "Prism_063").string();
    std::filesystem::create_directories(xmlFolder());
    builder = std::make_unique<DmsExtractBuilder>(*job, *job);

    ds().use(kElementTablePath, kElementTableAlias, {.select = false});
    ds().use(host::schema::kAotext, "aotext", {.select = false}).setOrder("CZAK");
    ds().use(host::schema::kAotextArchive, "_aotext", {.select = false}).setOrder("CZAK");
    ds().use(host::schema::kAskupiny, "askupiny", {.select = false});
    ds().use(host::schema::kVehicleTable, "vozid_ev", {.select = false});
    newBranch(1, "D001");
  }

  // The branch's cursors, empty; with keyed, each carries a tag on the
  // column by which the builder looks its rows up.
  void newBranch(std::int64_t fId, const std::string& dealer, bool keyed = true) {
    auto firm = db::Bag::make();
    firm->set("f_id", Value(fId));
    vc().setFirma(firm);
    job->iF_id = fId;
    job->cDealer = dealer;
    job->iRepairOrdersCount = 0;
    auto key = [&](db::Layout l, const char* column) {
      if (keyed) l.tag(column, column);
      return l;
    };
    cursor(cursors::kAozak2send, fieldsOf(host::schema::kAozak).C("uzavrel", 50).C("InvoiceType", 20));
    cursor(cursors::kAopozice,
           key(fieldsOf(host::schema::kAopozice).Y("cena").Y("cena_pred_sl").C("czak_skut", 8).N("naklady", 16, 4),
               "czak_skut"));
    cursor(cursors::kSkarty, key(fieldsOf(host::schema::kSkarty)
                              .Y("cena")
                              .C("czak_skut", 8)
                              .Y("naklady")
                              .I("znac_id")
                              .C("sucet", 6)
                              .C("sanal", 6),
                          "czak_skut"));
    cursor(cursors::kSklady, db::Layout().I("sklad_id"));
    cursor(cursors::kSklad, key(fieldsOf(host::schema::kSklad), "sklad_id"));
    auto subtotals = db::Layout().C("czak", 8);
    for (const char* c : {"InvoiceTotal", "SubtotalLabour", "SubtotalLabourWkshp", "SubtotalLabourBody",
                          "SubtotalLabourPaint", "SubtotalLabourBodyPaint", "SubtotalPaintMaterial", "SubtotalParts",
                          "SubtotalSubcontract"})
      subtotals.Y(c);
    cursor(cursors::kSubtotals, key(subtotals, "czak"));
    for (const char* c : {cursors::kPultVarianty, cursors::kVsechnyVarianty})
      cursor(c, key(db::Layout().C("var", 2), "var"));
    for (const char* c : {cursors::kMechanickeKategorie, cursors::kElektrikarskeKategorie,
                          cursors::kKarosarskeKategorie, cursors::kLakyrnickeKategorie, cursors::kKarosLakKategorie})
      cursor(c, key(db::Layout().I("p_id"), "p_id"));
    cursor(cursors::kSeznamPrism, key(db::Layout().I("z_id").I("z_hkoid"), "z_id"));
    cursor(cursors::kPrismSouhlasy, key(db::Layout().I("zk_id").N("ou_value", 1), "zk_id"));
  }

  void cursor(const char* alias, const db::Layout& layout) { ds().createCursor(alias, layout, true); }

  // A row appended to an open table or cursor.
  void add(std::string_view alias, Row fields) {
    auto& wa = ds().area(alias);
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
  }

  // cAozak := the rows of cAozak2send for which keep answers true, as the
  // export modes copy them.
  void documentOf(const std::vector<std::string>& orders) {
    auto& all = ds().area(cursors::kAozak2send);
    ds().createCursor(cursors::kAozak, all.layout(), true);
    for (const auto& czak : orders)
      for (all.goTop(); !all.eof(); all.skip())
        if (host::db::fn::rTrim(all["czak"].text()) == czak) ds().area(cursors::kAozak).append(*all.scatter());
  }

  // Builds the document of cAozak; every file it leaves must be well formed.
  bool build() {
    job->iCountLns = 0;
    bool ok = builder->buildDocument();
    if (!job->cXMLFileFullPath.empty() && std::filesystem::exists(local(job->cXMLFileFullPath))) {
      EXPECT_EQ(xmllint(local(job->cXMLFileFullPath)), 0)
          << "xmllint refused " << job->cXMLFileFullPath
          << (xmllintTool().empty() ? " (xmllint is missing: scripts/setup.sh installs libxml2-utils)" : "");
    }
    return ok;
  }

  std::filesystem::path xmlFolder() const { return std::filesystem::path(job->cSystemDir) / "XML"; }
  static std::filesystem::path local(const std::string& hostPath) {
    auto p = host::platform::hostPathExisting(hostPath);
    return p ? *p : std::filesystem::path(hostPath);
  }
  std::string document() { return readFile(local(job->cXMLFileFullPath)); }

  // The document with the run's date and the module's version in place of
  // their values.
  std::string normalised() {
    std::string s = document();
    auto replace = [&](const std::string& what, const std::string& with) {
      for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    };
    replace(job->tNow.date().iso(), "@RUNDATE@");
    replace("DMSVersion=\"" + job->cDMSVersion + "\"", "DMSVersion=\"@VERSION@\"");
    return s;
  }

  std::unique_ptr<TestPrism> job;
  std::unique_ptr<DmsExtractBuilder> builder;
};

}  // namespace reports::prism::testing
