/*
 * Puts one vehicle into a temporary register and calls the module in both modes, with known,
 * unknown and unsuitable arguments. The object mode is judged by the bag it answers, the card mode
 * by a recording viewer and then by the box of a headless UI. Tests that need the register call
 * addVehicles first.
 */
#include "host/framework/vozy.h"

#include "host/schema/vehicles.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"

namespace host::framework {
namespace {

class VozyTest : public host::testing::BareHostFixture {
 protected:
  void addVehicles() {
    ensure(schema::kVehicleTable);
    auto& t = ds().use(schema::kVehicleTable);
    auto row = t.blankBag();
    row->set("v_id", 501)
        .set("v_vin", "XXBJJ7NE8L0123456")
        .set("v_spz", "1B2 3456")
        .set("v_znac_id", 63)
        .set("v_vyrobce", "Bryn Halde")
        .set("v_model", "Arden")
        .set("v_kodmod", "AR5")
        .set("v_dat_prod", db::Date::ymd(2021, 4, 15))
        .set("v_typslevy", 2)
        .set("v_slevavvk", 5.5);
    t.append(*row);
    // Closed again so that the later check for an empty alias list sees only what the module left
    // open.
    ds().close("vozid_ev");
  }
};

TEST_F(VozyTest, ModeFourAnswersTheVehicleObject) {
  addVehicles();
  O_VOZY vozy;
  auto v = vozy.call_frm(501, 1, kVozyObject).as<db::Bag>();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get("v_id").integer(), 501);
  EXPECT_EQ(v->get("v_vin").text(), "XXBJJ7NE8L0123456");
  EXPECT_EQ(v->get("v_znac_id").integer(), 63);
  EXPECT_EQ(v->get("v_dat_prod").date(), db::Date::ymd(2021, 4, 15));
  // The field is wider than the code and comes back padded, so only its first three characters are
  // compared.
  EXPECT_EQ(v->get("v_kodmod").text().substr(0, 3), "AR5");
  EXPECT_EQ(v->get("v_slevavvk").number(), 5.5);
  EXPECT_TRUE(v->has("v_s_kod"));
  // 777 is searched for and not found, while 0 and -3 are never searched for. All three give a
  // blank bag that still has its fields.
  for (db::Value id : {db::Value(777), db::Value(0), db::Value(-3)}) {
    auto none = vozy.call_frm(id, 1, kVozyObject).as<db::Bag>();
    ASSERT_TRUE(none) << id.toString();
    EXPECT_EQ(none->get("v_id").integer(), 0);
    EXPECT_TRUE(none->has("v_vin"));
  }
  EXPECT_TRUE(vozy.call_frm("501", 1, kVozyObject).isNull());  // an id that is not a number
  EXPECT_TRUE(vozy.call_frm(501, 1, 7).isNull());              // a mode that is not offered
  // After all these calls, found or not, no work area may stay open in the caller's session.
  EXPECT_TRUE(ds().aliases().empty());
}

TEST_F(VozyTest, ModeFourWithoutTheRegisterIsNoObject) {
  // addVehicles is left out on purpose: there is no table, the read fails, and the answer is null
  // and not a blank bag.
  O_VOZY vozy;
  EXPECT_FALSE(vozy.call_frm(501, 1, kVozyObject).isObject());
}

TEST_F(VozyTest, ModeOneShowsTheCard) {
  addVehicles();
  std::vector<std::int64_t> shown;
  // The viewer is static and outlives this test, so the old one is kept to be put back below.
  auto previous = O_VOZY::setCardViewer([&](const db::BagPtr& v) { shown.push_back(v->get("v_id").integer()); });
  O_VOZY vozy;
  EXPECT_EQ(vozy.call_frm(501, 1, kVozyCard), db::Value(true));
  EXPECT_EQ(vozy.call_frm(777, 1, kVozyCard), db::Value(false));
  // Only 501 arrives: for 777 the call answers false without calling the viewer.
  EXPECT_EQ(shown, (std::vector<std::int64_t>{501}));
  O_VOZY::setCardViewer(previous);

  // The default card is a box on the host's UI.
  auto ui = std::make_shared<ui::HeadlessUi>();
  // Takes the place of the fixture's UI, since messageBox shows the default card on the host's
  // current one.
  h.ui = ui;
  EXPECT_EQ(vozy.call_frm(501, 1, kVozyCard), db::Value(true));
  ASSERT_EQ(ui->boxes().size(), 1u);
  const auto& box = ui->boxes()[0].box;
  EXPECT_NE(box.text.find("SPZ: 1B2 3456"), std::string::npos);
  EXPECT_NE(box.text.find("VIN: XXBJJ7NE8L0123456"), std::string::npos);
  EXPECT_EQ(box.title, "Karta vozidla");
}

}  // namespace
}  // namespace host::framework
