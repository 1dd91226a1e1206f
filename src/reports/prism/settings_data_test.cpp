// The data side of the PRISM settings form: what it loads for the branch,
// what its save makes of the settings tables, and how a failed save and two
// users saving at once come out.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "host/session/error_handler.h"
#include "reports/prism/settings_fixture.h"

using namespace reports::prism;
using namespace reports::prism::settingstesting;

namespace {

class SettingsData : public SettingsFixture {
 public:
  // The form after its start, not shown.
  std::unique_ptr<frmPrism063_nastaveni> open() {
    auto form = std::make_unique<frmPrism063_nastaveni>();
    EXPECT_TRUE(form->init());
    EXPECT_TRUE(form->started());
    return form;
  }
};

}  // namespace

TEST_F(SettingsData, LoadsTheBranchsSettingsWithoutMarkedRows) {
  insert(sc::kStockAccounts, {{"sklad_id", 1}, {"sucet", "999"}, {"sanal", "999"}, {"stext", "Zrušený účet"}});
  add(sc::kStockAccounts, {{"sklad_id", 1}, {"sucet", "000"}, {"sanal", "000"}, {"stext", "Smazaný"}}, true);
  add(sc::kSklady, {{"sklad_id", 3}, {"nazev", "Smazaný sklad"}}, true);
  accountRow(1, 1, "132", "100", 1, 1);
  accountRow(2, 1, "132", "100", 1, 3);
  accountRow(3, 1, "132", "110", 1, 3, true);  // marked: no setting
  accountRow(4, 2, "132", "100", 2, 5);        // another branch's
  accountRow(5, 1, "999", "999", 1, 8);
  variantRow("SP", 1, 1);
  variantRow("SP", 1, 4);
  variantRow("SP", 1, 0);
  variantRow("ZP", 2, 2);
  variantRow("AB", 1, 3, true);
  categoryRow(1, 2, 1);
  categoryRow(3, 4, 2);
  categoryRow(3, 1, 1, true);
  auto form = open();
  EXPECT_EQ(form->branch(), 1);
  EXPECT_EQ(cursor(*form, "cSucty_1", {"sklad_id", "skl_popis", "sucet", "sanal", "popis", "orig", "prisl", "oleje",
                                       "barvy", "pneu", "neorig", "neorig_prisl", "ostatni"}),
            (Lines{"1|1 - Sklad Praha|132|100|132.100 - Díly originální a příslušenstv|x|.|x|.|.|.|.|.",
                   "1||132|110|132.110 - Oleje|.|.|.|.|.|.|.|.",
                   "1||999|999|999.999 - Zrušený účet|.|.|.|.|.|.|.|x",
                   "2|2 - Sklad Brno|132|100|132.100 - Díly Brno|.|.|.|.|.|.|.|.",
                   "3||131|100|131.100 - Sklad, který chybí|.|.|.|.|.|.|.|."}));
  EXPECT_EQ(cursor(*form, "cVar_1", {"var", "popis", "mechanicke", "karosarna", "lakovna", "pult"}),
            (Lines{"AB|AB - Autobazar|0|0|0|0", "SP|SP - Servis Praha|1|0|0|1", "ZP|ZP - Záruka Corvel|0|0|0|0"}));
  EXPECT_EQ(cursor(*form, "cKatList", {"p_id", "p_popis"}), (Lines{"1|Mechanika", "3|Elektro"}));
  EXPECT_EQ(cursor(*form, "cKat_1", {"p_id", "p_popis", "mechanicka", "elektrikarska", "karosarna", "lakovna", "k_l"}),
            (Lines{"1|Mechanika|.|x|.|.|.", "3|Elektro|.|.|.|.|."}));
  for (const char* alias : {"cSucty_1", "cVar_1", "cKat_1"}) EXPECT_EQ(form->dataSession()->area(alias).recno(), 1);
  // The caller's data session saw none of it.
  EXPECT_TRUE(ds().aliases().empty());
  EXPECT_NE(form->dataSessionId(), h.dataSessionId());
}

TEST_F(SettingsData, CategoriesFromTheTariffWhenRatesGoByModels) {
  auto& wa = ds().use("servis\\free\\zakazky", "z");
  wa.replace("z_flags", Value(std::int64_t{1} << 24 | 3));
  ds().close("z");
  categoryRow(5, 4, 1);
  auto form = open();
  EXPECT_EQ(cursor(*form, "cKatList", {"p_id", "p_popis"}),
            (Lines{"0|Nezařazeno", "1|Mechanické práce", "5|Lakování"}));
  // Every field of the tariff, in its order, then the classes.
  const auto& list = form->dataSession()->area("cKatList").layout();
  const auto& tariff = host::schema::layout(sc::kTfPrace);
  ASSERT_EQ(list.size(), tariff.size());
  for (std::size_t i = 0; i < tariff.size(); ++i) EXPECT_EQ(list[i].name, tariff[i].name);
  EXPECT_EQ(form->dataSession()->area("cKat_1").layout().size(), tariff.size() + 5);
  EXPECT_EQ(cursor(*form, "cKat_1", {"p_id", "lakovna"}), (Lines{"0|.", "1|.", "5|x"}));
}

TEST_F(SettingsData, TheSaveKeepsTheRulesOfEachTable) {
  struct Case {
    const char* what;
    std::function<void(SettingsData&)> before;           // rows stored before the form opens
    std::function<void(frmPrism063_nastaveni&)> change;  // what the user does in the cursors
    Lines accounts, variants, categories;                // the tables after the save
  };
  const Case cases[] = {
      {"a branch without settings saved unchanged: one row of class 0 per category",
       [](auto&) {}, [](auto&) {}, {}, {}, {"1 0 1", "3 0 1"}},
      {"the first account row ever gets number 1",
       [](auto&) {}, [](auto& f) { setAccount(f, 1, "132", "100", "orig", true); },
       {"1 1 132/100 1 1"}, {}, {"1 0 1", "3 0 1"}},
      {"numbers go on from the highest, marked rows and other branches counted",
       [](auto& t) {
         t.accountRow(7, 2, "132", "100", 2, 1);
         t.accountRow(9, 2, "132", "110", 2, 3, true);
       },
       [](auto& f) {
         setAccount(f, 1, "132", "110", "oleje", true);
         setAccount(f, 2, "132", "100", "pneu", true);
       },
       {"7 2 132/100 2 1", "9 2 132/110 2 3*", "10 1 132/110 1 3", "11 2 132/100 1 5"}, {}, {"1 0 1", "3 0 1"}},
      {"an account moved from kind 1 to kind 4: the old row stays marked",
       [](auto& t) { t.accountRow(1, 1, "132", "100", 1, 1); },
       [](auto& f) {
         setAccount(f, 1, "132", "100", "orig", false);
         setAccount(f, 1, "132", "100", "barvy", true);
       },
       {"1 1 132/100 1 1*", "2 1 132/100 1 4"}, {}, {"1 0 1", "3 0 1"}},
      {"moved back: the old row is unmarked with its number",
       [](auto& t) {
         t.accountRow(1, 1, "132", "100", 1, 1, true);
         t.accountRow(2, 1, "132", "100", 1, 4);
       },
       [](auto& f) {
         setAccount(f, 1, "132", "100", "barvy", false);
         setAccount(f, 1, "132", "100", "orig", true);
       },
       {"1 1 132/100 1 1", "2 1 132/100 1 4*"}, {}, {"1 0 1", "3 0 1"}},
      {"an account with every box cleared, and one no longer among the accounts",
       [](auto& t) {
         t.accountRow(1, 1, "132", "100", 1, 1);
         t.accountRow(2, 9, "999", "999", 1, 2);
       },
       [](auto& f) { setAccount(f, 1, "132", "100", "orig", false); },
       {"1 1 132/100 1 1*", "2 9 999/999 1 2*"}, {}, {"1 0 1", "3 0 1"}},
      {"two kinds loaded for one account: saved unchanged, the lower one stays",
       [](auto& t) {
         t.accountRow(1, 1, "132", "100", 1, 3);
         t.accountRow(2, 1, "132", "100", 1, 1);
       },
       [](auto&) {}, {"1 1 132/100 1 3*", "2 1 132/100 1 1"}, {}, {"1 0 1", "3 0 1"}},
      {"a variant moved from mechanical work to the body shop reuses its row",
       [](auto& t) { t.variantRow("SP", 1, 1); },
       [](auto& f) {
         set(f, "cVar_1", "var", "SP", "mechanicke", Value(0));
         set(f, "cVar_1", "var", "SP", "karosarna", Value(1));
       },
       {}, {"SP 1 2"}, {"1 0 1", "3 0 1"}},
      {"a variant switched off keeps its rows with kind 0; one switched on takes such a row",
       [](auto& t) {
         t.variantRow("SP", 1, 1);
         t.variantRow("SP", 1, 3);
         t.variantRow("AB", 1, 0);
       },
       [](auto& f) {
         set(f, "cVar_1", "var", "SP", "mechanicke", Value(0));
         set(f, "cVar_1", "var", "SP", "lakovna", Value(0));
         set(f, "cVar_1", "var", "AB", "pult", Value(1));
         set(f, "cVar_1", "var", "ZP", "mechanicke", Value(1));
       },
       {}, {"SP 1 0", "SP 1 0", "AB 1 4", "ZP 1 1"}, {"1 0 1", "3 0 1"}},
      {"a variant that is no longer a variant, and a marked row, are left alone",
       [](auto& t) {
         t.variantRow("XX", 1, 1);
         t.variantRow("SP", 1, 1, true);
       },
       [](auto& f) { set(f, "cVar_1", "var", "SP", "mechanicke", Value(1)); },
       {}, {"XX 1 1", "SP 1 1*", "SP 1 1"}, {"1 0 1", "3 0 1"}},
      {"categories: the highest class ticked wins, an unlisted one gets class 0",
       [](auto& t) {
         t.categoryRow(1, 2, 1);
         t.categoryRow(7, 3, 1);
         t.categoryRow(3, 4, 1, true);
       },
       [](auto& f) {
         set(f, "cKat_1", "p_id", "1", "mechanicka", Value(true));
         set(f, "cKat_1", "p_id", "1", "k_l", Value(true));
         set(f, "cKat_1", "p_id", "3", "karosarna", Value(true));
       },
       {}, {}, {"1 5 1", "7 0 1", "3 4 1*", "3 3 1"}},
      {"another branch's rows stay as they are",
       [](auto& t) {
         t.accountRow(1, 1, "132", "100", 2, 1);
         t.variantRow("SP", 2, 1);
         t.categoryRow(1, 2, 2);
       },
       [](auto& f) {
         setAccount(f, 1, "132", "100", "orig", true);
         set(f, "cVar_1", "var", "SP", "karosarna", Value(1));
         set(f, "cKat_1", "p_id", "1", "lakovna", Value(true));
       },
       {"1 1 132/100 2 1", "2 1 132/100 1 1"}, {"SP 2 1", "SP 1 2"}, {"1 2 2", "1 4 1", "3 0 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.before(*this);
    auto form = open();
    c.change(*form);
    EXPECT_TRUE(form->ulozit_zmeny());
    EXPECT_EQ(stored(sc::kPrismAccounts063), c.accounts);
    EXPECT_EQ(stored(sc::kPrismVariants063), c.variants);
    EXPECT_EQ(stored(sc::kPrismCategories063), c.categories);
    EXPECT_TRUE(ui->boxes().empty());
  }
}

TEST_F(SettingsData, AFailedCommitRevertsAllThreeAndKeepsTheUsersChoices) {
  accountRow(1, 1, "132", "100", 1, 1);
  variantRow("SP", 1, 1);
  categoryRow(1, 2, 1);
  const Lines accounts = stored(sc::kPrismAccounts063), variants = stored(sc::kPrismVariants063),
              categories = stored(sc::kPrismCategories063);
  auto form = open();
  setAccount(*form, 1, "132", "100", "orig", false);
  setAccount(*form, 2, "132", "100", "barvy", true);
  set(*form, "cVar_1", "var", "SP", "mechanicke", Value(0));
  set(*form, "cVar_1", "var", "SP", "pult", Value(1));
  set(*form, "cKat_1", "p_id", "1", "lakovna", Value(true));
  // Another user holds the category row: the last of the three commits fails.
  int other = h.engine->createSession();
  auto& held = h.engine->session(other).use(sc::kPrismCategories063, "held");
  held.goTop();
  ASSERT_TRUE(held.lock());
  EXPECT_FALSE(form->ulozit_zmeny());
  EXPECT_EQ(stored(sc::kPrismAccounts063), accounts);
  EXPECT_EQ(stored(sc::kPrismVariants063), variants);
  EXPECT_EQ(stored(sc::kPrismCategories063), categories);
  for (const char* table : {"prism_sucty_063", "prism_var_063", "prism_kat_063"})
    EXPECT_FALSE(form->dataSession()->area(table).hasPending()) << table;
  EXPECT_EQ(form->dataSession()->txnLevel(), 0);
  // Recorded without goEr's dialog, and shown in a stop box.
  ASSERT_EQ(h.goEr->entries().size(), 1u);
  EXPECT_EQ(h.goEr->entries()[0].number, host::db::err::kRecordInUse);
  EXPECT_FALSE(h.goEr->entries()[0].shown);
  EXPECT_EQ(h.goEr->entries()[0].dataSession, form->dataSessionId());
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
  EXPECT_NE(ui->boxes()[0].box.text.find("in use by another"), std::string::npos) << ui->boxes()[0].box.text;
  // The user's choices are still in the cursors; once the row is free the save goes through.
  EXPECT_EQ(cursor(*form, "cVar_1", {"var", "mechanicke", "pult"})[1], "SP|0|1");
  held.unlock();
  h.engine->releaseSession(other);
  EXPECT_TRUE(form->ulozit_zmeny());
  EXPECT_EQ(stored(sc::kPrismAccounts063), (Lines{"1 1 132/100 1 1*", "2 2 132/100 1 4"}));
  EXPECT_EQ(stored(sc::kPrismVariants063), (Lines{"SP 1 4"}));
  EXPECT_EQ(stored(sc::kPrismCategories063), (Lines{"1 4 1", "3 0 1"}));
}

TEST_F(SettingsData, TwoUsersSavingAtOnceNeverShareARowNumber) {
  // Each process is a user at another branch who saves 25 times, each save
  // adding the row of one more account; the numbers of all rows must differ.
  for (int n = 0; n < 25; ++n) account(5, "200", std::to_string(100 + n).c_str(), "Účet");
  const auto dir = root;
  auto run = [&](int branch) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int rc = 0;
    try {
      host::db::EngineOptions o;
      o.busyTimeoutMs = 30000;
      host::Host own = h;
      own.engine = std::make_shared<host::db::Engine>(dir, o);
      own.goVC = std::make_shared<host::VornCommu>();
      auto firm = Bag::make();
      firm->set("f_id", branch);
      own.goVC->setFirma(firm);
      host::HostScope scope(own);
      for (int n = 0; n < 25 && rc == 0; ++n) {
        frmPrism063_nastaveni form;
        if (!form.init()) rc = 2;
        else {
          setAccount(form, 5, "200", std::to_string(100 + n).c_str(), "orig", true);
          if (!form.ulozit_zmeny()) rc = 3;
        }
      }
    } catch (...) {
      rc = 4;
    }
    ::_exit(rc);
  };
  pid_t a = run(1), b = run(2);
  int sa = 0, sb = 0;
  ::waitpid(a, &sa, 0);
  ::waitpid(b, &sb, 0);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << WEXITSTATUS(sa);
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << WEXITSTATUS(sb);
  std::set<int> numbers;
  const Lines rows = stored(sc::kPrismAccounts063);
  EXPECT_EQ(rows.size(), 50u);
  for (const auto& r : rows) EXPECT_TRUE(numbers.insert(std::stoi(r.substr(0, r.find(' ')))).second) << "twice: " << r;
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 50);
}
