#include "discount/dialogs/editor_page.h"

#include <functional>

#include "discount/dialogs/dialogs_fixture.h"

using namespace discount;
using namespace discount::dialogs;
using discount::dialogs::testing::DialogsFixture;
using db::Money;
using db::Value;

namespace {

// The editor on a modal form of its own, with a button that closes it.
struct EditorForm : ui::Form {
  EditorForm() : page(add<cntsleva_5>("cntSleva")), ok(add<ui::CommandButton>("cmdOk")) {
    setName("frmEditor");
    WindowType = ui::WindowType::Modal;
    ok.Top = 310;
    ok.Click = [this] { hide(); };
  }
  cntsleva_5& page;
  ui::CommandButton& ok;
};

constexpr const char* kMaterial = "cntSleva.cntSlevaMaterial.opgTypSlevy";
constexpr const char* kPercent = "cntSleva.cntSlevaMaterial.txtSleva";
constexpr const char* kLabour = "cntSleva.cntSlevaPrace.opgTypSlevy";
constexpr const char* kValue = "cntSleva.cntSlevaPrace.txtSazba";

class EditorTest : public DialogsFixture {
 protected:
  // The technician's entitlement as the engine's search adds it.
  static NarokPtr technician() {
    auto n = add_narok_create_element();
    n->iZdrojSlevy = source::kJobOrderCard;
    n->oSmlouva = create_element_smlouva();
    return n;
  }
};

// What the entitlement holds: stored kind, engine kind, percent of both, the bits and the labour rows.
struct Holds {
  int stored = 0, engine = 0;
  double percent = 0;
  int bits = 0;
  std::vector<std::tuple<std::int64_t, int, double, double>> labour;  // p_id, s_prace, sp_sazba, sp_proc
};
Holds holds(const narok_slevy& n) {
  Holds h{n.oSlevMsyst->s_mater, n.oSlevM->s_mater, n.oSlevMsyst->sm_proc,
          n.iResult & (found::kLabour | found::kMaterial), {}};
  EXPECT_EQ(n.oSlevM->sm_proc, n.oSlevMsyst->sm_proc);
  for (const auto& r : n.oSlevP) h.labour.emplace_back(r->p_id, r->s_prace, r->sp_sazba.toDouble(), r->sp_proc);
  return h;
}

bool operator==(const Holds& a, const Holds& b) {
  return a.stored == b.stored && a.engine == b.engine && a.percent == b.percent && a.bits == b.bits &&
         a.labour == b.labour;
}

void PrintTo(const Holds& h, std::ostream* os) {
  *os << "kind " << h.stored << "/" << h.engine << " " << h.percent << "% bits " << h.bits << " rows";
  for (const auto& [p, k, r, pc] : h.labour) *os << " (" << p << "," << k << "," << r << "," << pc << ")";
}

}  // namespace

TEST_F(EditorTest, EachChangeGoesAtOnceIntoTheEntitlement) {
  const int L = found::kLabour, M = found::kMaterial;
  struct Case {
    const char* what;
    std::function<void(ui::ModalScript&)> steps;
    Holds result;
  };
  const Case cases[] = {
      {"nothing changed", [](auto&) {}, {}},
      {"material option 2 with 12.5", [](auto& s) { s.option(kMaterial, 2).type(kPercent, Value(12.5)); },
       {1, 3, 12.5, M, {}}},
      {"material option 4 with 40", [](auto& s) { s.option(kMaterial, 4).type(kPercent, Value(40.0)); },
       {3, 6, 40, M, {}}},
      {"back to option 1: nothing written while the field keeps 40 hidden",
       [](auto& s) {
         s.option(kMaterial, 4).type(kPercent, Value(40.0)).option(kMaterial, 1).check([](ui::Form& f) {
           auto& box = f.get<ui::TextBox>(kPercent);
           EXPECT_FALSE(box.Visible);
           EXPECT_EQ(box.Value, Value(40.0));
         });
       },
       {0, 0, 0, 0, {}}},
      {"... and option 2 again writes the 40 kept", [](auto& s) {
         s.option(kMaterial, 4).type(kPercent, Value(40.0)).option(kMaterial, 1).option(kMaterial, 2);
       },
       {1, 3, 40, M, {}}},
      {"-15 is taken", [](auto& s) { s.option(kMaterial, 2).type(kPercent, Value(-15.0)); }, {1, 3, -15, M, {}}},
      {"100 is taken", [](auto& s) { s.option(kMaterial, 3).type(kPercent, Value(100.0)); }, {2, 5, 100, M, {}}},
      {"a special hourly rate of 450", [](auto& s) { s.option(kLabour, 2).type(kValue, Value(450.0)); },
       {0, 0, 0, L, {{kAllCategories, 1, 450, 0}}}},
      {"450 as a rate, then the percent option: the field goes to 0",
       [](auto& s) {
         s.option(kLabour, 2).type(kValue, Value(450.0)).option(kLabour, 3).check([](ui::Form& f) {
           EXPECT_EQ(f.get<ui::TextBox>(kValue).Value, Value(0.0));
         });
       },
       {0, 0, 0, L, {{kAllCategories, 2, 0, 0}}}},
      {"80 as a rate, then the percent option: 80 %",
       [](auto& s) { s.option(kLabour, 2).type(kValue, Value(80.0)).option(kLabour, 3); },
       {0, 0, 0, L, {{kAllCategories, 2, 0, 80}}}},
      {"labour option 1 takes the row away", [](auto& s) { s.option(kLabour, 2).type(kValue, Value(990.0)).option(kLabour, 1); },
       {0, 0, 0, 0, {}}},
      {"both boxes", [](auto& s) { s.option(kLabour, 3).type(kValue, Value(7.5)).option(kMaterial, 2).type(kPercent, Value(3.0)); },
       {1, 3, 3, L | M, {{kAllCategories, 2, 0, 7.5}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto narok = technician();
    EditorForm form;
    ASSERT_TRUE(form.page.napln_objekty(narok, nullptr, nullptr));
    auto& scene = ui->onModal("frmEditor");
    c.steps(scene);
    scene.click("cmdOk");
    form.show(*ui);
    EXPECT_EQ(holds(*narok), c.result);
    EXPECT_EQ(narok->iZdrojSlevy, source::kJobOrderCard);
  }
  EXPECT_TRUE(ui->boxes().empty());
}

TEST_F(EditorTest, APercentOutOfRangeKeepsTheFocusAndWritesNothing) {
  struct Case {
    const char* what;
    const char* option;
    int pick;
    const char* field;
    double before;  // a value written first
  };
  const Case cases[] = {
      {"material percent", kMaterial, 2, kPercent, 100.0},
      {"labour percent", kLabour, 3, kValue, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto narok = technician();
    EditorForm form;
    form.page.napln_objekty(narok, nullptr, nullptr);
    Holds before;
    ui->onModal("frmEditor")
        .option(c.option, c.pick)
        .type(c.field, Value(c.before))
        .check([&](ui::Form&) { before = holds(*narok); })
        .type(c.field, Value(100.01))
        .check([&](ui::Form& f) {
          EXPECT_EQ(f.activeControl(), &f.get<ui::Control>(c.field));  // the focus stays
          EXPECT_EQ(holds(*narok), before);
          EXPECT_FALSE(f.moveFocus(f.get<ui::Control>("cmdOk")));  // nothing else is reached
        })
        .type(c.field, Value(-100.0))
        .click("cmdOk");
    form.show(*ui);
    ASSERT_FALSE(ui->boxes().empty());
    const auto& box = ui->boxes().back().box;
    EXPECT_EQ(box.text, t("KRS30617") + "!   ");
    EXPECT_EQ(box.title, t("KRS30323") + "...");
    EXPECT_EQ(box.icon, ui::Icon::Exclamation);
    EXPECT_EQ(box.timeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(ui->boxes().back().answer, ui::Answer::TimedOut);
    if (c.field == kPercent) EXPECT_EQ(narok->oSlevMsyst->sm_proc, -100.0);
    else EXPECT_EQ(narok->oSlevP.at(0)->sp_proc, -100.0);
  }
  // A rate has no such limit.
  auto narok = technician();
  EditorForm form;
  form.page.napln_objekty(narok, nullptr, nullptr);
  const std::size_t boxes = ui->boxes().size();
  ui->onModal("frmEditor").option(kLabour, 2).type(kValue, Value(1250.0)).click("cmdOk");
  form.show(*ui);
  EXPECT_EQ(ui->boxes().size(), boxes);
  EXPECT_EQ(narok->oSlevP.at(0)->sp_sazba, Money::fromDouble(1250));
}

TEST_F(EditorTest, OpeningShowsTheDiscountReadBackAndWritesNothing) {
  auto narok = technician();
  narok->oSlevP.push_back(labourRow(kAllCategories, 1, Money::fromDouble(600)));
  narok->oSlevMsyst = materialDiscount(2, 9);
  narok->oSlevM = materialDiscount(5, 9);
  narok->iResult = found::kLabour;  // as read back, whatever the page would write
  cntsleva_5 page;
  ASSERT_TRUE(page.napln_objekty(narok, nullptr, nullptr));
  EXPECT_EQ(page.opgPrace.Value, 2);
  EXPECT_TRUE(page.txtSazba.Visible);
  EXPECT_EQ(page.txtSazba.text(), "   600.00Kč");
  EXPECT_EQ(page.lblSazba.Caption, t("KRS243") + ":");
  EXPECT_EQ(page.opgMaterial.Value, 3);
  EXPECT_EQ(page.txtSleva.text(), "  9.00 %");
  EXPECT_EQ(page.lblSleva.Caption, t("KRS30618") + ":");
  EXPECT_EQ(narok->iResult, found::kLabour);
  EXPECT_EQ(narok->oSlevP.size(), 1u);

  // A fresh technician's entitlement: both boxes at option 1, the fields hidden and 0.
  cntsleva_5 fresh;
  fresh.napln_objekty(technician(), nullptr, nullptr);
  EXPECT_EQ(fresh.opgPrace.Value, 1);
  EXPECT_EQ(fresh.opgMaterial.Value, 1);
  EXPECT_FALSE(fresh.txtSazba.Visible || fresh.lblSazba.Visible || fresh.txtSleva.Visible || fresh.lblSleva.Visible);
  EXPECT_EQ(fresh.txtSazba.Value, Value(0.0));
  EXPECT_EQ(fresh.lblNadpis.Caption, t("KRS30578"));
  EXPECT_EQ(fresh.opgMaterial.button(4).Caption, t("KRS30583"));
  EXPECT_EQ(fresh.opgPrace.button(3).Caption, t("KRS30586"));
  EXPECT_FALSE(fresh.napln_objekty(nullptr, nullptr, nullptr));

  // Without an entitlement the page shows changes and writes them nowhere.
  cntsleva_5 empty;
  empty.opgMaterial.pick(4);
  EXPECT_TRUE(empty.txtSleva.Visible);
  EXPECT_EQ(empty.lblSleva.Caption, t("KRS30619") + ":");
  empty.opgPrace.pick(3);
  EXPECT_EQ(empty.lblSazba.Caption, t("KRS93") + ":");
  EXPECT_EQ(empty.txtSazba.InputMask, "999.99 %");
}
