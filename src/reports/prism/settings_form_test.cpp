// The PRISM settings form as a user meets it: its tabs and grids, the rule
// of one kind per row, the focus marking, the height rule, its buttons and
// a start that fails.
#include "reports/prism/settings_form.h"

#include <functional>

#include "host/framework/class_lib.h"
#include "reports/prism/orderlist_actions.h"
#include "reports/prism/prism_020.h"
#include "reports/prism/settings_fixture.h"

using namespace reports::prism;
using namespace reports::prism::settingstesting;

namespace {

constexpr const char* kVariants = "pgfNastaveni.Page1.cnt_1.grdVarianty";
constexpr const char* kAccounts = "pgfNastaveni.Page2.cnt_1.grdUcty";
constexpr const char* kCategories = "pgfNastaveni.Page3.cnt_1.grdSkupiny";

class SettingsForm : public SettingsFixture {
 public:
  ui::ModalScript& form() { return ui->onModal(kSettingsFormName); }
  // The form as the order list's settings action opens it.
  void openFromTheOrderList() {
    prism_020 extract;
    EXPECT_TRUE(nastav_prism(extract, Value(63)));
  }
  static std::vector<std::string> headers(ui::Grid& g) {
    std::vector<std::string> out;
    for (int c = 1; c <= g.columnCount(); ++c) {
      auto& col = g.column(c);
      out.push_back(col.Header1.Caption + ":" + col.field() + (col.Kind == ui::Column::CellKind::CheckBox ? "[x]" : "") +
                    (col.editable() ? "" : " ro"));
    }
    return out;
  }
  // The ticked boxes of a grid's row, as the names of their fields.
  static std::string ticks(ui::Form& f, const char* grid, int row) {
    auto& g = f.get<ui::Grid>(grid);
    std::string out;
    for (int c = 1; c <= g.columnCount(); ++c) {
      if (g.column(c).Kind != ui::Column::CellKind::CheckBox) continue;
      Value v = g.value(row, c);
      bool on = v.type() == host::db::Type::Logical ? v.logical() : v.number() != 0;
      if (on) out += (out.empty() ? "" : ",") + g.column(c).field();
    }
    return out;
  }
};

}  // namespace

TEST_F(SettingsForm, TabsGridsAndPictures) {
  form()
      .check([](ui::Form& f) {
        EXPECT_EQ(f.Caption, "Nastavení parametrů hlášení Bryn Halde");
        auto& pages = f.get<ui::PageFrame>("pgfNastaveni");
        ASSERT_EQ(pages.pageCount(), 4);
        EXPECT_EQ(pages.activePage(), 1);
        const char* captions[] = {"Varianty zakázek", "Skladové účty", "Zařazení kategorií práce", "Ostatní nastavení"};
        const char* titles[] = {"Reportované varianty zakázek", "Nastavení skladových účtů", "Zařazení kategorií práce"};
        for (int p = 1; p <= 4; ++p) {
          EXPECT_EQ(pages.page(p).Caption, captions[p - 1]);
          if (p < 4) {
            EXPECT_EQ(pages.page(p).get<ui::Label>("cnt_1.lblUcty").Caption, titles[p - 1]);
          }
        }
        EXPECT_FALSE(pages.page(4).Enabled);
        EXPECT_FALSE(pages.userActivate(4));
        EXPECT_EQ(pages.page(4).controlCount(), 0u);
        EXPECT_EQ(headers(f.get<ui::Grid>(kVariants)),
                  (std::vector<std::string>{"Varianta:popis ro", ":mechanicke[x]", ":karosarna[x]", ":lakovna[x]",
                                            ":pult[x]"}));
        EXPECT_EQ(headers(f.get<ui::Grid>(kAccounts)),
                  (std::vector<std::string>{"Sklad:skl_popis ro", "Synt:sucet ro", "Anal:sanal ro", "Popis:popis ro",
                                            ":orig[x]", ":prisl[x]", ":oleje[x]", ":barvy[x]", ":pneu[x]", ":neorig[x]",
                                            ":neorig_prisl[x]", ":ostatni[x]"}));
        EXPECT_EQ(headers(f.get<ui::Grid>(kCategories)),
                  (std::vector<std::string>{"ID operace:p_id ro", "Popis:p_popis ro", ":mechanicka[x]",
                                            ":elektrikarska[x]", ":karosarna[x]", ":lakovna[x]", ":k_l[x]"}));
        // Each check-box column has its heading picture above it, on the tab.
        const std::pair<const char*, const char*> pictures[] = {
            {"pgfNastaveni.Page1.cnt_1.img_pult", "text_pres_pult.bmp"},
            {"pgfNastaveni.Page2.cnt_1.img_orig", "text_orig_nd.bmp"},
            {"pgfNastaveni.Page2.cnt_1.img_ostatni", "text_ostatni_dily.bmp"},
            {"pgfNastaveni.Page3.cnt_1.img_k_l", "text_k+l (nerozliseno).bmp"},
        };
        for (const auto& [path, file] : pictures) EXPECT_TRUE(f.get<ui::Image>(path).Picture.ends_with(file)) << path;
        for (const char* grid : {kVariants, kAccounts, kCategories}) {
          auto& g = f.get<ui::Grid>(grid);
          EXPECT_FALSE(g.RecordMark);
          EXPECT_FALSE(g.DeleteMark);
          EXPECT_FALSE(g.AllowAddNew);
          EXPECT_EQ(g.GridLines, 0);
          EXPECT_EQ(g.ScrollBars, 2);
          EXPECT_FALSE(g.HighlightRow);
          EXPECT_EQ(g.FontName, "Tahoma");
          // Rows shaded by their record number in the cursor.
          EXPECT_EQ(g.rows().cells[0][0].back, (ui::Rgb{255, 255, 255}));
          EXPECT_EQ(g.rows().cells[1][0].back, (ui::Rgb{220, 220, 220}));
        }
        // The grid of the first tab has the focus; its header shows it.
        EXPECT_EQ(f.activeControl(), &f.get<ui::Control>(kVariants));
        EXPECT_EQ(f.get<ui::Grid>(kVariants).column(1).Header1.BackColor, (ui::Rgb{49, 106, 197}));
        EXPECT_EQ(f.get<ui::Grid>(kVariants).column(1).Header1.ForeColor, (ui::Rgb{255, 255, 255}));
        EXPECT_EQ(f.get<ui::Grid>(kAccounts).column(1).Header1.BackColor, (ui::Rgb{236, 233, 216}));
      })
      .page("pgfNastaveni", 2)
      .check([](ui::Form& f) {
        EXPECT_EQ(f.activeControl(), &f.get<ui::Control>(kAccounts));
        EXPECT_EQ(f.get<ui::Grid>(kVariants).column(1).Header1.BackColor, (ui::Rgb{236, 233, 216}));
        EXPECT_EQ(f.get<ui::Grid>(kVariants).column(1).Header1.ForeColor, (ui::Rgb{0, 0, 0}));
        EXPECT_EQ(f.get<ui::Grid>(kAccounts).column(12).Header1.BackColor, (ui::Rgb{49, 106, 197}));
      })
      .page("pgfNastaveni", 3)
      .check([](ui::Form& f) { EXPECT_EQ(f.activeControl(), &f.get<ui::Control>(kAccounts)); })  // no focus move
      .click("cmdExit");
  openFromTheOrderList();
  EXPECT_EQ(ui->modalForms(), std::vector<std::string>{kSettingsFormName});
}

TEST_F(SettingsForm, OneKindPerRow) {
  accountRow(1, 1, "132", "100", 1, 3);
  accountRow(2, 1, "132", "100", 1, 4);
  variantRow("SP", 1, 1);
  // Row 1 of the accounts is 1 / 132/100, loaded with oils and paints.
  struct Step {
    const char* what;
    const char* grid;
    int row, col;
    bool space;  // by the space bar instead of the mouse
    std::string after;
  };
  const Step steps[] = {
      {"a row loaded with two kinds shows both", kAccounts, 1, 0, false, "oleje,barvy"},
      {"unticking one leaves the other", kAccounts, 1, 7, false, "barvy"},
      {"ticking oils again leaves only oils", kAccounts, 1, 7, false, "oleje"},
      {"ticking paints by the space bar leaves only paints", kAccounts, 1, 8, true, "barvy"},
      {"unticking the only box leaves none", kAccounts, 1, 8, false, ""},
      {"a variant: body shop in place of mechanical work", kVariants, 2, 3, false, "karosarna"},
      {"the counter", kVariants, 2, 5, true, "pult"},
      {"a category: electrical", kCategories, 1, 4, false, "elektrikarska"},
      {"then body and paint together", kCategories, 1, 7, false, "k_l"},
  };
  auto& scene = form();
  auto pageOf = [](const char* grid) { return grid == kVariants ? 1 : grid == kAccounts ? 2 : 3; };
  for (const auto& s : steps) {
    scene.page("pgfNastaveni", pageOf(s.grid));  // the user picks the grid's tab first
    if (s.col > 0) {
      if (s.space) {
        scene.row(s.grid, s.row, s.col).key(ui::Key::space());
      } else {
        scene.tick(s.grid, s.row, s.col);
      }
    }
    scene.check([s](ui::Form& f) { EXPECT_EQ(ticks(f, s.grid, s.row), s.after) << s.what; });
  }
  scene.page("pgfNastaveni", 2).check([](ui::Form& f) {
    // Typing into a read-only column changes nothing.
    auto& g = f.get<ui::Grid>(kAccounts);
    EXPECT_FALSE(g.setCell(1, 4, Value("jiný popis")));
    EXPECT_EQ(host::db::trimRight(g.text(1, 4)).substr(0, 10), "132.100 - ");
  });
  scene.click("cmdSave");
  openFromTheOrderList();
  EXPECT_EQ(stored(sc::kPrismAccounts063), (Lines{"1 1 132/100 1 3*", "2 1 132/100 1 4*"}));
  EXPECT_EQ(stored(sc::kPrismVariants063), (Lines{"SP 1 4"}));
  EXPECT_EQ(stored(sc::kPrismCategories063), (Lines{"1 5 1", "3 0 1"}));
}

TEST_F(SettingsForm, StornoAndTheCloseBoxLeaveTheSettingsAndSaveAlwaysSaves) {
  variantRow("SP", 1, 1);
  const std::pair<const char*, std::function<void(ui::ModalScript&)>> leaving[] = {
      {"Storno", [](auto& s) { s.click("cmdExit"); }},
      {"the close box", [](auto& s) { s.closeBox(); }},
  };
  for (const auto& [what, leave] : leaving) {
    SCOPED_TRACE(what);
    auto& scene = form().tick(kVariants, 2, 3).page("pgfNastaveni", 3).tick(kCategories, 1, 3);
    // Neither button answers Enter or Esc.
    scene.focus("cmdSave").key(ui::Key::enter()).key(ui::Key::esc()).check([](ui::Form& f) { EXPECT_TRUE(f.Visible); });
    leave(scene);
    openFromTheOrderList();
    EXPECT_EQ(stored(sc::kPrismVariants063), (Lines{"SP 1 1"}));
    EXPECT_TRUE(stored(sc::kPrismCategories063).empty());
    // Opened again, it shows what is stored.
    form().check([](ui::Form& f) { EXPECT_EQ(ticks(f, kVariants, 2), "mechanicke"); }).click("cmdExit");
    openFromTheOrderList();
  }
  // The Tab key passes over Storno.
  form()
      .check([](ui::Form& f) {
        for (auto* c : f.tabOrder()) EXPECT_NE(c->name(), "cmdExit");
      })
      .click("cmdSave");  // unchanged, still saved: the categories get their rows
  openFromTheOrderList();
  EXPECT_EQ(stored(sc::kPrismCategories063), (Lines{"1 0 1", "3 0 1"}));
  EXPECT_TRUE(ui->boxes().empty());
  // Closed, the form leaves no data session behind.
  EXPECT_EQ(h.engine->session().aliases().size(), 0u);
}

TEST_F(SettingsForm, TheFormGrowsWithTheScreenAndNeverShrinks) {
  struct Case {
    int screen;
    int d;
  };
  const Case cases[] = {{600, 0}, {768, 0}, {818, 0}, {819, 1}, {1024, 206}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    ui->screen = {1920, c.screen};
    frmPrism063_nastaveni designed;
    const int form = designed.Height, pages = designed.pgfNastaveni.Height, grid = designed.grdUcty.Height,
              save = designed.cmdSave.Top, width = designed.Width;
    frmPrism063_nastaveni f;
    ASSERT_TRUE(f.init());
    EXPECT_EQ(f.Height, form + c.d);
    EXPECT_EQ(f.pgfNastaveni.Height, pages + c.d);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(f.pgfNastaveni.page(p).get<ui::Container>("cnt_1").Height, 462 + c.d);
    for (auto* g : {&f.grdUcty, &f.grdVarianty, &f.grdSkupiny}) EXPECT_EQ(g->Height, grid + c.d);
    EXPECT_EQ(f.cmdSave.Top, save + c.d);
    EXPECT_EQ(f.cmdExit.Top, save + c.d);
    EXPECT_EQ(f.Width, width);
    EXPECT_EQ(f.grdUcty.Top, designed.grdUcty.Top);
  }
}

TEST_F(SettingsForm, AStartThatFailsShowsItsBoxAndNoForm) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string text;
  };
  int other = 0;
  const Case cases[] = {
      {"no data object",
       [this] { h.classes->setMissing(host::framework::names::kComKrsTools); },
       "Nepodařilo se vytvořit objekt pro správu datových souborů"},
      {"a table held by another user",
       [this, &other] {
         other = h.engine->createSession();
         h.engine->session(other).use(sc::kPrismCategories063, "held", {.exclusive = true});
       },
       "Nepodařilo se otevřít potřebné datové soubory\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange();
    frmPrism063_nastaveni f;
    f.show(*ui);
    EXPECT_FALSE(f.started());
    EXPECT_FALSE(f.exists());
    EXPECT_TRUE(ui->modalForms().empty());
    ASSERT_EQ(ui->boxes().size(), 1u);
    EXPECT_EQ(ui->boxes()[0].box.title, "Nelze pokračovat");
    EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
    EXPECT_TRUE(ui->boxes()[0].box.text.starts_with(c.text)) << ui->boxes()[0].box.text;
    EXPECT_EQ(f.dataSessionId(), 0);
  }
  EXPECT_NE(ui->boxes()[0].box.text.find("prism_kat_063"), std::string::npos) << ui->boxes()[0].box.text;
}

TEST_F(SettingsForm, AFailedSaveKeepsTheFormOpenWithTheUsersChoices) {
  categoryRow(1, 2, 1);
  // Another user holds the category row until the second try.
  int other = h.engine->createSession();
  auto& held = h.engine->session(other).use(sc::kPrismCategories063, "held");
  held.goTop();
  ASSERT_TRUE(held.lock());
  form()
      .tick(kVariants, 2, 3)
      .page("pgfNastaveni", 3)
      .tick(kCategories, 1, 3)  // the held row changes
      .click("cmdSave")
      .check([&](ui::Form& f) {
        EXPECT_TRUE(f.Visible);
        EXPECT_EQ(ticks(f, kVariants, 2), "karosarna");
        ASSERT_EQ(ui->boxes().size(), 1u);
        EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
        EXPECT_EQ(ui->boxes()[0].form, kSettingsFormName);
        held.unlock();
      })
      .click("cmdSave");  // stored now, and the form closes
  openFromTheOrderList();
  EXPECT_EQ(stored(sc::kPrismVariants063), (Lines{"SP 1 2"}));
  EXPECT_EQ(stored(sc::kPrismCategories063), (Lines{"1 1 1", "3 0 1"}));
  h.engine->releaseSession(other);
}
