// The XML file of a new job order: its content against golden files, byte
// for byte, well-formed by xmllint; the file appears only with the commit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/db/text.h"
#include "joborder/create/steps_fixture.h"

extern char** environ;

using namespace joborder;
using namespace joborder::testing;
using db::Value;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The file compared with its golden file (testdata/<name>); with
// JOBORDER_UPDATE_GOLDEN set in the environment the golden file is written.
void expectGolden(const fs::path& written, const std::string& name) {
  const fs::path golden = fs::path(__FILE__).parent_path() / "testdata" / name;
  const std::string actual = readFile(written);
  if (std::getenv("JOBORDER_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << "missing golden file " << golden;
  EXPECT_EQ(actual, readFile(golden)) << "differs from " << golden;
}

// True when xmllint --noout accepts the file (or xmllint is not installed).
bool wellFormed(const fs::path& file) {
  const char* tool = "/usr/bin/xmllint";
  if (!fs::exists(tool)) return true;
  std::string name = "xmllint", noout = "--noout", path = file.string();
  char* argv[] = {name.data(), noout.data(), path.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) != 0) return false;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class XmlFileTest : public StepsFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    vc().set("cKodUcta", "Q7  ");
    folder = fs::path(vc().cfn_systemroot()) / "XML";
    // A person whose names need escaping, with channels of every kind.
    person(1005, "Dvořák & \"Syn\"", "Petr <ml.>", {{"z_dic", "CZ12345678"}, {"z_ico", "12345678"},
                                                      {"z_dnuspl", 14}, {"z_t_souhl", "A"}},
           "Mgr.", "");
    insert(host::schema::kChannels, {{"zs_id", 1}, {"zk_id", 2005}, {"zs_typ", 10}, {"zs_spoj", "+420 111 111 111"}});
    insert(host::schema::kChannels, {{"zs_id", 2}, {"zk_id", 2005}, {"zs_typ", 40}, {"zs_spoj", "petr@example.com"}});
    insert(host::schema::kChannels, {{"zs_id", 3}, {"zk_id", 2005}, {"zs_typ", 10}, {"zs_spoj", "+420 222 222 222"}});
    insert(host::schema::kChannels, {{"zs_id", 4}, {"zk_id", 2005}, {"zs_typ", 50}, {"zs_spoj", "www.example.com"}});
    insert(host::schema::kChannels, {{"zs_id", 5}, {"zk_id", 2005}, {"zs_typ", 30}, {"zs_spoj", "+420 777 000 001"}});
    insert(host::schema::kChannels, {{"zs_id", 6}, {"zk_id", 2005}, {"zs_typ", 20}, {"zs_spoj", "+420 111 111 119"}});
    // A firm with only a web address.
    firm(1006, "Dílna <Jih>");
    insert(host::schema::kChannels, {{"zs_id", 7}, {"zk_id", 2006}, {"zs_typ", 50}, {"zs_spoj", "www.jih.example"}});
    vehicle(6005, 1005, {{"v_druh", "OA"}, {"v_kod2", "X1"}, {"v_mot", "M123"}, {"v_k_barva", "9C9C"},
                         {"v_vlastni", 1}, {"v_ko_id", 2005}});
    variant("SB", {{"vzk_bez_v", 1}, {"vzk_nazev", "Bez vozidla"}});
  }
  fs::path file(const std::string& czak) const { return folder / ("Z_" + czak + ".xml"); }
  // What the folder holds.
  std::vector<std::string> folderFiles() const {
    std::vector<std::string> names;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path folder;
};

TEST_F(XmlFileTest, DocumentsAsTheGoldenFilesHaveThem) {
  // With a vehicle, a parent, advances, a card, a completion time and two telephones.
  auto t = creation();
  auto p = db::Bag::make();
  p->set("avar", "SP").set("z_id", 1005).set("v_id", 6005).set("atachom", "123456").set("aprecen", "5 000 Kč")
      .set("apohon", "1/2").set("aprivez", "Jana Dvořáková").set("adatdok", db::Date::ymd(2026, 3, 12))
      .set("atimdok", "14:30:00").set("akarta", 77).set("objcis", "OBJ-7").set("stredisko", "100011")
      .set("avratitdil", 1).set("adanova", 1).set("adbps", "SP000001");
  ASSERT_EQ(t->vytvorit(Value(p)), 1) << t->cErrorMessage;
  const std::string czak = t->oParametry->get("czak").text();
  // The header as a derived job order with advances would have it.
  t->oAozak->set("czakr", "SP000050").set("anedanzal", db::Money::fromDouble(1500.5)).set("azakdanzal", db::Money::fromDouble(-20))
      .set("azaloha", db::Money::fromDouble(2000));
  ASSERT_TRUE(t->_xml_zakazka_q7());
  EXPECT_FALSE(fs::exists(file(czak)));  // not before the commit
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  ASSERT_TRUE(fs::exists(file(czak)));
  expectGolden(file(czak), "job_order_vehicle.xml");
  EXPECT_TRUE(wellFormed(file(czak)));

  // Without a vehicle, without parent and advances, a completion time of blanks and colons,
  // a firm with only a web address.
  auto u = creation();
  auto q = db::Bag::make();
  q->set("avar", "SB").set("z_id", 1006).set("atimdok", " : :");
  ASSERT_EQ(u->vytvorit(Value(q)), 1) << u->cErrorMessage;
  const std::string other = u->oParametry->get("czak").text();
  ASSERT_EQ(u->ulozit(Value(true)), 1) << u->cErrorMessage;
  expectGolden(file(other), "job_order_no_vehicle.xml");
  EXPECT_TRUE(wellFormed(file(other)));
  std::vector<std::string> both{"Z_" + czak + ".xml", "Z_" + other + ".xml"};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(folderFiles(), both);
  EXPECT_TRUE(errors().empty());
}

TEST_F(XmlFileTest, ADiscardedJobOrderLeavesNoFile) {
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  EXPECT_EQ(folderFiles().size(), 1u);  // the temporary file only
  t->revert();
  EXPECT_TRUE(folderFiles().empty());
  // So does the release of a creation that neither committed nor discarded.
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  EXPECT_EQ(folderFiles().size(), 1u);
  t.reset();
  EXPECT_TRUE(folderFiles().empty());

  // A failed commit removes it too: another user stored the number meanwhile.
  auto u = creation();
  ASSERT_EQ(u->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  header(u->oParametry->get("czak").text());
  EXPECT_EQ(u->ulozit(Value(true)), 14);
  EXPECT_TRUE(folderFiles().empty());

  // A later job order of the same number replaces the file.
  auto w = creation();
  ASSERT_EQ(w->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  const std::string czak = w->oParametry->get("czak").text();
  fs::create_directories(folder);
  std::ofstream(file(czak)) << "old";
  ASSERT_EQ(w->ulozit(Value(true)), 1);
  EXPECT_EQ(readFile(file(czak)).rfind("<Zakazka><Udaje_zakazky Czak=\"" + czak + "\"", 0), 0u);
}

TEST_F(XmlFileTest, WrittenOnlyForTheAccountQ7) {
  for (const Value& account : {Value("Q8"), Value(""), Value(7), Value(" Q7")}) {
    vc().set("cKodUcta", account);
    auto t = creation();
    ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
    ASSERT_EQ(t->ulozit(Value(true)), 1);
    EXPECT_TRUE(folderFiles().empty()) << account.text();
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(XmlFileTest, ANumberThatCannotNameAFileWritesNone) {
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  t->oAozak->set("czak", "SP/../x");
  EXPECT_FALSE(t->_xml_zakazka_q7());
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(t->iResult, 1);
  t->revert();
  EXPECT_TRUE(folderFiles().empty());
}

TEST(XmlForms, IntegerAndDate) {
  const std::pair<Value, std::string> integers[] = {
      {Value(12.9), "12"}, {Value(-12.9), "-12"}, {Value(0), "0"}, {Value(-0.4), "0"}, {Value(1234567890123), "1234567890123"}};
  for (const auto& [v, want] : integers) EXPECT_EQ(zak_tvorba::strxmlint(v), want) << want;
  EXPECT_EQ(zak_tvorba::dtoxml(Value(db::Date::ymd(987, 3, 4))), "0987-03-04");
  EXPECT_EQ(zak_tvorba::dtoxml(Value(db::Date())), "");
}

}  // namespace
