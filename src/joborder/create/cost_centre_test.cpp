// The cost-centre choice: the restriction, the mode table, the list, the
// dialog driven headless, and creation's mandatory cost centre.
#include "joborder/create/cost_centre.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "joborder/create/steps_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
using host::ui::Key;

namespace {

class CostCentreTest : public StepsFixture {
 protected:
  void SetUp() override {
    // Must run first: the rows below go into the database that it prepares.
    CreationFixture::SetUp();
    // Stored in ascending number order. The tests pick dialog rows by position, counted from 1, so
    // row 1 is 100011, row 2 is 100590, row 4 is 300900 and row 6 is 400090. A centre added in
    // between shifts these positions and the expected results.
    for (auto [number, name] : {std::pair{"100011", "Servis osobní"}, std::pair{"100590", "Karosárna"},
                                std::pair{"200008", "Sklad"}, std::pair{"300900", "Interní 900"},
                                std::pair{"300901", "Interní 901"}, std::pair{"400090", "Lakovna"}})
      insert(host::schema::kCostCentreTable, {{"cislo_po", number}, {"nazev_po", name}});
    variant("SM", {{"str_pri", 2}, {"vzk_str", "100590"}});  // mandatory, with a default
    variant("SN", {{"str_pri", 2}});                         // mandatory, none of its own
    variant("SO", {{"str_pri", 1}, {"vzk_str", "100011"}});
  }
  // The row rst_id 5 with these flags in place of any other.
  void restriction(int flags) {
    // Every row of the table goes, whatever its rst_id, and the table is closed again before the
    // insert. A negative value inserts nothing, which gives the case without a restriction row.
    auto& wa = ds().use(host::schema::kZakazkyRestrikce, "_r", {.select = false});
    wa.scan([&] { wa.deleteRecord(); });
    ds().close("_r");
    if (flags >= 0) insert(host::schema::kZakazkyRestrikce, {{"rst_id", 5}, {"flags_1", flags}});
  }
  // The rows of the list cursor as number|name, right-trimmed.
  std::vector<std::string> listed() {
    // Walks the cursor from the top and leaves it at the end of file, so a caller can't rely on
    // the record pointer afterwards.
    std::vector<std::string> rows;
    auto& wa = ds().area("cTmpStrediska");
    for (wa.goTop(); !wa.eof(); wa.skip())
      rows.push_back(db::trimRight(wa.get("cislo_po").text()) + "|" + db::trimRight(wa.get("nazev_po").text()));
    return rows;
  }
};

TEST_F(CostCentreTest, RestrictionOfAVariant) {
  // For a variant with str_pri 2 the flags decide: 2 and 3 share the bit of value 2 and give
  // restriction 1, while 1 or a missing row gives 2. With str_pri 1 the answer is 0 even under
  // flags 2. Unknown and malformed variants also give 0, and that counts as success, so iResult
  // stays 1.
  struct Case {
    const char* name;
    int flags;  // of the rst_id 5 row; -1 none
    Value variant;
    int restriction;
  } cases[] = {
      {"mandatory at creation", 2, Value("SN"), 1},
      {"flags 3", 3, Value("SN"), 1},
      {"flags 1: at closing", 1, Value("SN"), 2},
      {"no restriction row: at closing", -1, Value("SN"), 2},
      {"str_pri 1", 2, Value("SO"), 0},
      {"unknown variant", 2, Value("XY"), 0},
      {"one character", 2, Value("S"), 0},
      {"three characters", 2, Value("SNN"), 0},
      {"not text", 2, Value(12), 0},
  };
  for (const auto& c : cases) {
    restriction(c.flags);
    // The session stands on a variant with a restriction: a malformed variant does not take it.
    ds().use(host::schema::kVzk, "vzk").seek(Value("SN"), "DZTZ");
    auto v = std::make_shared<vyber_strediska>();
    EXPECT_EQ(v->_get_restriction(c.variant), Value(c.restriction)) << c.name;
    EXPECT_EQ(v->iResult, 1) << c.name;
    ds().close("vzk");
  }
  // One object, two variants: the second answers its own.
  restriction(1);
  auto v = std::make_shared<vyber_strediska>();
  EXPECT_EQ(v->_get_restriction(Value("SN")), Value(2));
  EXPECT_EQ(v->_get_restriction(Value("SO")), Value(0));
  // The lookup leaves its mark on the object, which from then on only determines restrictions, and
  // it opens no form.
  EXPECT_TRUE(v->lJenZjistitRestrikci);
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(CostCentreTest, ModeDecidesWhetherTheUserIsAsked) {
  // With flags 1 the variants SN and SM have restriction 2 and SO has 0. Mode 1 asks only for
  // restriction 1, so nobody is asked here. Mode 2 asks for restriction 2 unless the variant
  // brings its own centre: SM answers 100590, SN opens the dialog. Mode 0 asks even for SO, and 7
  // is treated the same way.
  restriction(1);  // mandatory cost centres at closing
  struct Case {
    int mode;
    const char* variant;
    bool dialog;
    std::string result;  // without a dialog
  } cases[] = {
      {1, "SN", false, kNoCostCentre}, {2, "SM", false, "100590"}, {2, "SN", true, ""},
      {2, "SO", false, kNoCostCentre}, {0, "SO", true, ""},        {1, "SO", false, kNoCostCentre},
      {7, "SO", true, ""},  // not a mode: 0
  };
  for (const auto& c : cases) {
    // A scene is queued only where the dialog is due. If the dialog failed to open, the scene
    // would stay queued and the pendingScenes check below would report it.
    if (c.dialog) ui->onModal(kCostCentreDialog).click("cmdStorno");
    auto v = std::make_shared<vyber_strediska>();
    v->iRezim = Value(c.mode);
    const Value r = v->_do(Value(c.variant));
    EXPECT_EQ(v->iResult, 1) << c.mode << c.variant;
    EXPECT_EQ(r, Value(c.dialog ? kNoCostCentre : c.result)) << c.mode << c.variant;
    EXPECT_EQ(ui->pendingScenes(), 0u) << c.mode << c.variant;
  }
  // Mandatory at creation and mode 1: asked.
  restriction(2);
  ui->onModal(kCostCentreDialog).row("grdSeznam", 2).click("cmdVybrat");
  auto v = std::make_shared<vyber_strediska>();
  v->iRezim = Value(1);
  // The number has six characters in a field of seven, hence the trailing blank.
  EXPECT_EQ(v->_do(Value("SN")), Value("100590 "));
}

TEST_F(CostCentreTest, ListsFromTheCodeListThePresetOrTheVariant) {
  // Cancels each time, because the content of the list matters here and not the choice. The object
  // keeps its default mode 0, which opens the dialog even for SO, a variant without a restriction.
  // The cursor is read after the dialog has closed, while the service object still exists.
  auto listOf = [&](const Value& variant) {
    ui->onModal(kCostCentreDialog).click("cmdStorno");
    auto v = std::make_shared<vyber_strediska>();
    v->_do(variant);
    EXPECT_EQ(v->iResult, 1) << v->JobOrderService::cErrorMessage;
    return listed();
  };
  const std::vector<std::string> whole{"100011|Servis osobní", "100590|Karosárna", "200008|Sklad",
                                       "300900|Interní 900", "300901|Interní 901", "400090|Lakovna"};
  EXPECT_EQ(listOf(Value("SO")), whole);
  // Rows for other variants only: the whole list.
  insert(host::schema::kVzkStred, {{"dzk_id", "S"}, {"tzk_id", "M"}, {"cislo_po", "200008"}});
  EXPECT_EQ(listOf(Value("SO")), whole);
  // The variant's own, in stored order, a number the code list lacks with a blank name.
  insert(host::schema::kVzkStred, {{"dzk_id", "S"}, {"tzk_id", "O"}, {"cislo_po", "400090"}});
  insert(host::schema::kVzkStred, {{"dzk_id", "S"}, {"tzk_id", "O"}, {"cislo_po", "999999"}});
  insert(host::schema::kVzkStred, {{"dzk_id", "S"}, {"tzk_id", "O"}, {"cislo_po", "100011"}});
  EXPECT_EQ(listOf(Value("SO")), (std::vector<std::string>{"400090|Lakovna", "999999|", "100011|Servis osobní"}));
  // An unknown variant: the whole list.
  EXPECT_EQ(listOf(Value("XY")), whole);

  // A preset cursor: with stredisko in place of cislo_po it serves, ordered
  // by number; without nazev_po it is ignored.
  auto& preset = ds().createCursor("cPreset", db::Layout().C("stredisko", 7).C("nazev_po", 30));
  // Loaded in descending order, so the expected 500001 before 900001 shows that the list was
  // sorted and not just copied.
  preset.load({{Value("900001"), Value("Až poslední")}, {Value("500001"), Value("První")}});
  auto& bad = ds().createCursor("cBad", db::Layout().C("cislo_po", 7));
  bad.load({{Value("777777")}});
  // SN has no rows of its own in kVzkStred, so a preset that can't be used falls back to the whole
  // code list. That covers both cBad, whose 777777 must not appear, and cNone, which names no
  // cursor.
  for (auto [alias, want] : {std::pair{"cPreset", std::vector<std::string>{"500001|První", "900001|Až poslední"}},
                             std::pair{"cBad", whole}, std::pair{"cNone", whole}}) {
    ui->onModal(kCostCentreDialog).click("cmdStorno");
    auto v = std::make_shared<vyber_strediska>();
    v->cAliasZdroj = Value(alias);
    v->_do(Value("SN"));
    EXPECT_EQ(listed(), want) << alias;
  }
}

TEST_F(CostCentreTest, DialogChoosesCancelsAndRemindsOfTheInternalNumber) {
  vc().set("cKodFirmy", "TOVRESKAN");
  struct Case {
    const char* name;
    std::function<void(host::ui::ModalScript&)> script;
    std::string result;
  } cases[] = {
      {"Vybrat", [](auto& s) { s.row("grdSeznam", 2).click("cmdVybrat"); }, "100590 "},
      {"Enter", [](auto& s) { s.row("grdSeznam", 6).focus("grdSeznam").key(Key::enter()); }, "400090 "},
      {"double click", [](auto& s) { s.row("grdSeznam", 2).dblClick("grdSeznam"); }, "100590 "},
      {"Storno", [](auto& s) { s.row("grdSeznam", 2).click("cmdStorno"); }, kNoCostCentre},
      {"Esc", [](auto& s) { s.key(Key::esc()); }, kNoCostCentre},
      {"the default", [](auto& s) { s.click("cmdVybrat"); }, "300900 "},
  };
  for (const auto& c : cases) {
    // 300900 wants the internal number: given here, no reminder.
    auto& scene = ui->onModal(kCostCentreDialog).type("cntIcv.txtIcv", Value("123"));
    c.script(scene);
    auto v = std::make_shared<vyber_strediska>();
    // The start of a number is enough: "3009" fits both 300900 and 300901, and the first of them
    // in the list is preselected. The last case confirms it without touching the grid.
    v->cDefault = Value("3009");
    EXPECT_EQ(v->_do(Value("SO")), Value(c.result)) << c.name;
    EXPECT_EQ(v->iResult, 1) << c.name;
    // The typed number reaches cIcv_Vybrane in every case, even after Storno and Esc, where the
    // centre itself comes back as blanks.
    EXPECT_EQ(vc().get("cIcv_Vybrane"), Value("123")) << c.name;
  }
  EXPECT_TRUE(ui->boxes().empty());

  // Without the IČV: a reminder for 011, 008, 900 and 901, the dialog stays open; none for 590 and 090.
  const std::pair<int, bool> rows[] = {{1, true}, {3, true}, {4, true}, {5, true}, {2, false}, {6, false}};
  for (auto [row, reminds] : rows) {
    // The UI keeps the boxes of earlier rounds, so only the difference to this count tells whether
    // the current row reminded.
    const auto boxes = ui->boxes().size();
    auto& scene = ui->onModal(kCostCentreDialog).row("grdSeznam", row).click("cmdVybrat");
    // For a row that reminds, the first click must leave the dialog open with the focus in the
    // empty box. Only after a number has been typed does the second click close it. For the other
    // rows the first click already ends the dialog, so further steps would have nothing to act on.
    if (reminds)
      scene.check([](host::ui::Form& f) {
        EXPECT_TRUE(f.Visible);
        EXPECT_EQ(f.activeControl(), f.find("cntIcv.txtIcv"));
      }).type("cntIcv.txtIcv", Value("77")).click("cmdVybrat");
    auto v = std::make_shared<vyber_strediska>();
    v->_do(Value("SO"));
    EXPECT_EQ(ui->boxes().size() - boxes, reminds ? 1u : 0u) << row;
    if (reminds) {
      const auto& box = ui->boxes().back().box;
      EXPECT_EQ(box.text, "Zadejte prosím interní číslo vozidla");
      EXPECT_EQ(box.title, "");
      EXPECT_EQ(box.timeout, std::chrono::milliseconds(1000));
      EXPECT_EQ(v->cIcv, Value("77"));
    }
  }

  // From the job-order card (it has its own IČV field) the box is hidden and nobody is reminded.
  host::ui::Form card;
  // The form carries just the chain of containers down to the number field, and it is shown before
  // the choice starts, so that the dialog finds it already open.
  card.add<host::ui::Container>("cPageframe1").add<host::ui::Container>("page2").add<host::ui::Container>("cntPage")
      .add<host::ui::Container>("cntInterniCisloVozu").add<host::ui::TextBox>("txtInterniCisloVozu");
  card.show(*ui);
  const auto boxes = ui->boxes().size();
  // Row 1 is 100011, which reminded above when the box was empty. The same choice must now pass
  // without a message.
  ui->onModal(kCostCentreDialog).check([](host::ui::Form& f) { EXPECT_FALSE(f.find("cntIcv")->Visible); })
      .row("grdSeznam", 1).click("cmdVybrat");
  auto v = std::make_shared<vyber_strediska>();
  EXPECT_EQ(v->_do(Value("SO")), Value("100011 "));
  EXPECT_EQ(ui->boxes().size(), boxes);
  card.release();
}

TEST_F(CostCentreTest, TheVehiclesInternalNumberPresetsTheBox) {
  vc().set("cKodFirmy", "TOVRESKAN");
  auto vehicle = db::Bag::make();
  // Blanks on both sides show that the preset is trimmed: " V123  " must arrive in the box as
  // "V123".
  vehicle->set("v_vozidlo", " V123  ");
  auto caller = db::Bag::make();
  // A plain bag stands in for the creation object; it needs only the variant in oParametry.avar
  // and the vehicle in oVozidlo.
  caller->set("oParametry", db::Value(db::Bag::make())).set("oVozidlo", vehicle);
  caller->get("oParametry").as<db::Bag>()->set("avar", "SO");
  ui->onModal(kCostCentreDialog)
      .check([](host::ui::Form& f) { EXPECT_EQ(f.get<host::ui::TextBox>("cntIcv.txtIcv").Value, Value("V123")); })
      .row("grdSeznam", 1).click("cmdVybrat");
  auto v = std::make_shared<vyber_strediska>();
  EXPECT_EQ(v->_do(Value(caller)), Value("100011 "));
  EXPECT_EQ(v->cIcv, Value("V123"));
  // Row 1 wants an internal number, so the absence of a box shows that the preset counts as one
  // that was entered.
  EXPECT_TRUE(ui->boxes().empty());
}

TEST_F(CostCentreTest, CreationAsksForAMandatoryCostCentre) {
  restriction(2);
  vc().set("cKodFirmy", "TOVRESKAN");
  // The number has to be typed before the click: row 1 is 100011, and with an empty box the click
  // would bring the reminder and leave the dialog open.
  ui->onModal(kCostCentreDialog).row("grdSeznam", 1).type("cntIcv.txtIcv", Value("ICV9")).click("cmdVybrat");
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value("SN"), Value(1001), Value(6001)), 1) << t->cErrorMessage;
  EXPECT_EQ(t->oParametry->get("stredisko"), Value("100011 "));
  EXPECT_EQ(t->oParametry->get("icv"), Value("ICV9"));
  t->revert();

  ui->onModal(kCostCentreDialog).click("cmdStorno");
  auto u = creation();
  // Cancelling gives 7 blanks. Creation treats them as no centre and stops with 35, since flags 2
  // make the centre mandatory at creation for SN.
  EXPECT_EQ(u->vytvorit(Value("SN"), Value(1001), Value(6001)), 35);
  EXPECT_EQ(u->cErrorMessage,
            "Na této variantě je povinné vyplnění střediska již při tvorbě zakázky, ale středisko nebylo určeno");
  // A variant with a cost centre of its own asks nobody.
  auto w = creation();
  ASSERT_EQ(w->vytvorit(Value("SM"), Value(1001), Value(6001)), 1);
  EXPECT_EQ(db::trimRight(w->oParametry->get("stredisko").text()), "100590");
  // No scene was queued for SM, and both earlier ones must have been used up, so zero here covers
  // all three creations.
  EXPECT_EQ(ui->pendingScenes(), 0u);
}

}  // namespace
