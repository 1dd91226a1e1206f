#include "host/schema/joborders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/db/text.h"
#include "host/platform/codepage.h"
#include "host/testing/temp_root.h"

using namespace host;
using db::Value;

namespace {

class JobOrderTables : public ::testing::Test {
 protected:
  void SetUp() override { schema::ensureAll(*engine); }
  db::DataSession& ds() { return engine->session(); }

  host::testing::TempRoot root{"joborders"};
  std::unique_ptr<db::Engine> engine = std::make_unique<db::Engine>(root.path());
};

}  // namespace

TEST(JobOrderSchema, TheHiddenPositionCodeIsTheHostByteFFAndInvisibleOverTenCharacters) {
  EXPECT_EQ(host::cp::utf8ToCp1250(std::string(schema::kHiddenPositionCode)), "\xFFINVISIBLE");
  EXPECT_EQ(db::charCount(schema::kHiddenPositionCode), schema::kHiddenPositionCodeLength);
  struct Case {
    std::string bpol;
    bool hidden;
  } cases[] = {
      {std::string(schema::kHiddenPositionCode), true},
      {std::string(schema::kHiddenPositionCode) + "     ", true},  // as the 15-character field holds it
      {"INVISIBLE", false},
      {"\xCB\x99invisible", false},
      {"\xCB\x99INVISIBL", false},
      {" " + std::string(schema::kHiddenPositionCode), false},
      {"ÿINVISIBLE", false},  // U+00FF is another character than the host's byte FF
      {"98", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schema::isHiddenPositionCode(c.bpol), c.hidden) << c.bpol;
    EXPECT_EQ(schema::isHiddenPosition(db::Value(c.bpol)), c.hidden) << c.bpol;
  }
  EXPECT_FALSE(schema::isHiddenPosition(db::Value()));
}

TEST(JobOrderSchema, ArchiveTwinsShareTheWorkingLayoutWithoutNumbering) {
  const std::pair<const char*, const char*> twins[] = {
      {schema::kAozak, schema::kAozakArchive},
      {schema::kAotext, schema::kAotextArchive},
      {schema::kAopozice, schema::kAopoziceArchive},
      {schema::kSkarty, schema::kSkartyArchive},
  };
  for (const auto& [working, archive] : twins) {
    const auto& w = schema::layout(working);
    const auto& a = schema::layout(archive);
    ASSERT_EQ(w.size(), a.size()) << archive;
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_EQ(w[i].name, a[i].name) << archive;
      EXPECT_EQ(w[i].type, a[i].type) << archive << " " << w[i].name;
      EXPECT_EQ(w[i].width, a[i].width) << archive << " " << w[i].name;
      EXPECT_EQ(w[i].decimals, a[i].decimals) << archive << " " << w[i].name;
      EXPECT_FALSE(a[i].autoinc) << archive << " " << a[i].name;
    }
    ASSERT_EQ(w.tags().size(), a.tags().size()) << archive;
    for (std::size_t i = 0; i < w.tags().size(); ++i) {
      EXPECT_EQ(w.tags()[i].name, a.tags()[i].name) << archive;
      EXPECT_EQ(w.tags()[i].expr, a.tags()[i].expr) << archive;
    }
  }
}

// The selection of closed job orders copies these fields of an issue unchanged.
TEST(JobOrderSchema, StockMovementHoldsTheCopiedFieldsInTheirOrder) {
  std::vector<std::string> expected = {"id", "sprijem_id", "sklad_id", "poloz_id", "scislo", "czak", "czag",
                                       "ddat", "scena", "socena"};
  for (int n = 1; n <= 6; ++n) expected.push_back("socena" + std::to_string(n));
  for (const char* f : {"sprucena", "sbcena", "sgcena", "skcenac"}) expected.push_back(f);
  for (int n = 1; n <= 6; ++n) expected.push_back("skcena" + std::to_string(n));
  for (const char* f : {"spocet", "sspocet", "bmech", "bcmech", "skod", "uk_por", "sjkpov", "cvyd", "vyd_id",
                        "snazev", "snazed", "sncena", "sdan", "typdph", "sjedno", "sslev"})
    expected.push_back(f);
  for (int n = 1; n <= 6; ++n) expected.push_back("sslev" + std::to_string(n));
  expected.push_back("kulcc");
  for (int n = 1; n <= 6; ++n) expected.push_back("kulc" + std::to_string(n));
  for (const char* f : {"a_tzk", "smisto", "uzi_id_add", "dt_add", "uz_ch", "dt_ch", "storno", "c_dokl",
                        "smarkkod", "zas_id", "scenacm", "scenabvn", "paket", "nah_vyd", "zak_nora", "skupina",
                        "sser_num", "flags", "ajobs_id", "skcenac_p", "d_id"})
    expected.push_back(f);
  ASSERT_EQ(expected.size(), 76u);
  const auto& l = schema::layout(schema::kSkarty);
  ASSERT_GE(l.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l[i].name, expected[i]) << "field " << i + 1;
}

TEST_F(JobOrderTables, NewHeadersAreNumberedWhileArchivedOnesKeepTheirIds) {
  auto& work = ds().use(schema::kAozak);
  auto row = work.blankBag();
  row->set("czak", "SE000001").set("aozak_id", 777);
  work.append(*row);
  EXPECT_NE(work["aozak_id"].integer(), 777);
  EXPECT_GT(work["aozak_id"].integer(), 0);

  auto& arch = ds().use(schema::kAozakArchive);
  arch.append(*row);
  EXPECT_EQ(arch["aozak_id"].integer(), 777);
  EXPECT_TRUE(arch.seek(Value(777), "AOZAK_ID"));
  EXPECT_TRUE(arch.seek(Value("SE000001"), "CZAK"));
}

// Keys that readers build by hand: a number right-aligned in ten characters.
TEST_F(JobOrderTables, CompoundKeysFindTheirRows) {
  auto& groups = ds().use(schema::kAskupiny);
  auto g = groups.blankBag();
  g->set("czak", "SE000001").set("kat_kod", 1000050);
  groups.append(*g);
  EXPECT_TRUE(groups.seek(Value("SE000001   1000050"), "CZAKSKUP"));
  EXPECT_FALSE(groups.seek(Value("SE000001   1000072"), "CZAKSKUP"));

  auto& items = ds().use(schema::kSklad);
  auto s = items.blankBag();
  s->set("poloz_id", 5).set("sklad_id", 12).set("sjkpov", "XC0698151");
  items.append(*s);
  EXPECT_TRUE(items.seek(Value("        12XC0698151"), "SKLSJKPOV"));
  EXPECT_TRUE(items.seek(Value(5), "POLOZ_ID"));

  auto& variants = ds().use(schema::kVzk);
  auto v = variants.blankBag();
  v->set("dzk_id", "S").set("tzk_id", "E");
  variants.append(*v);
  EXPECT_TRUE(variants.seek(Value("SE"), "DZTZ"));
}

TEST_F(JobOrderTables, JobRecordsAreNumberedByTheTable) {
  auto& jobs = ds().use(schema::kZakJobs);
  auto j = jobs.blankBag();
  j->set("czak", "SE000001").set("nadpis", "Brzdy").set("text", Value::memo("Pískají brzdy"));
  jobs.append(*j);
  auto first = jobs["ajobs_id"].integer();
  jobs.append(*j);
  EXPECT_GT(first, 0);
  EXPECT_NE(jobs["ajobs_id"].integer(), first);
  EXPECT_EQ(jobs["text"].text(), "Pískají brzdy");
}
