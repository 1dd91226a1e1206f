// The job-order card with each applied-discount panel, the insurer picker
// and the show-contract form drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>

#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/contract_forms.h"
#include "discount/dialogs/dialogs_fixture.h"
#include "host/card/job_card.h"
#include "host/ui/qt/qt_ui.h"

using namespace discount;
using namespace discount::dialogs;
using db::Value;
namespace hq = host::ui::qt;

namespace {

class CardQtTest : public discount::dialogs::testing::DialogsFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
  // Every control the form shows has a visible widget inside the window; the picture saved.
  static void drawn(ui::Form& form, const std::string& name) {
    form.Visible = true;
    hq::FormView view(form);
    view.showOffscreen();
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
    EXPECT_TRUE(view.dialog().rect().contains(view.dialog().childrenRect()));
    QImage img = view.grab();
    std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / (name + ".png");
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
  }
};

}  // namespace

TEST_F(CardQtTest, TheCardWithEachPanel) {
  auto zak = host::card::jobOrderObject();
  zak->set("czak", "SP000146").set("dzk_id", "S").set("tzk_id", "P").set("z_drzitel", "Autodoprava Lipová");
  host::card::frmZakazkaKarta card(zak);
  for (std::int64_t src : {0, 1, 2, 3, 4, 5, 7, 8, 10}) {
    SCOPED_TRACE(src);
    auto n = entitlement(src, 1, 8.0, {labourRow(-1, 2, {}, 12.0)});
    n->oSmlouva->set("s_kod", "FLOTILA").set("s_popis", "Rámcová smlouva pro firemní flotily");
    ASSERT_TRUE(card.holder().napln_objekty(Value(n)));
    EXPECT_EQ(card.holder().shownPanel()->className(), host::card::panelClass(src));
    drawn(card, "job_card_panel_" + std::to_string(src));
  }
}

TEST_F(CardQtTest, ThePickerAndTheShowContractForm) {
  customer(1001);
  vehicle(6001);
  contract(30, "POJ-MODRA", {{"s_popis", "Pojišťovna Modrá"}, {"s_pojist", 5}});
  materialRow(30, discount::testing::kAnyModel, discount::testing::kAnyVariant, 1, 20.0);
  header("SP000146", {{"z_id", 1001}, {"v_id", 6001}});
  auto& aozak = ds().use(host::schema::kAozak, {}, {.select = false});
  ASSERT_TRUE(aozak.seek(Value("SP000146"), "CZAK"));
  auto e = engine();
  frmslseznampojistoven picker;
  picker.nastav(*e);
  ASSERT_TRUE(picker.cntSmlouva.Visible);
  drawn(picker, "insurer_picker");

  frmzobrazitslevu form;
  form.oSmlouva = e->oSlevy_Narok->at(1)->oSmlouva;
  form.oZakaznik = customerObject("POJ-MODRA", db::Date::ymd(2027, 1, 31));
  form.iFlags = 1;
  form.napln();
  EXPECT_TRUE(form.cmdUplatnit.Visible);
  drawn(form, "show_contract");
}
