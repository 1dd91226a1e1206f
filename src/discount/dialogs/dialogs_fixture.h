// Test fixture of the discount dialogs: the engine's fixture (a fresh host
// on a temporary data root, the scripted UI, the test plug-in of brand 063)
// with the dialogs' classes and a page of brand 063's source, entitlements
// made by hand, and a job-order object as the host's card holds it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discount/dialogs/chooser.h"
#include "discount/dialogs/classes.h"
#include "discount/dialogs/page.h"
#include "discount/engine/engine_fixture.h"
#include "discount/rules/plugins.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/ui/headless.h"

namespace discount::dialogs::testing {

using discount::testing::kSource063;

// The chooser page that the test plug-in's library gives for its source.
class BrandPage063 : public EntitlementPage {
 public:
  explicit BrandPage063(std::int64_t source = kSource063) {
    setClassName("cntSleva_" + std::to_string(source));
    Width = kPageWidth;
    Height = kPageHeight;
    auto& l = add<ui::Label>("lblNadpis");
    l.Caption = "Bonus Bryn Halde";
    l.Left = l.Top = 8;
    l.Width = 300;
    l.Height = 20;
  }
  bool napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo) override {
    if (!toSleva) return false;
    oSleva = toSleva;
    oZakaznik = toZakaznik;
    oVozidlo = toVozidlo;
    return true;
  }
};

class DialogsFixture : public discount::testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    registerDialogClasses(*classes);
    brandPage(kSource063);
  }
  // A page class of a brand-063 source in the brand's library.
  void brandPage(std::int64_t source) {
    classes->add("cntSleva_" + std::to_string(source), pluginPlace(63)->library,
                 [source] { return ui::madeControl<BrandPage063>(source); });
  }
  void TearDown() override {
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    EngineFixture::TearDown();
  }

  // An entitlement of a source with a material discount in stored codes and labour rows.
  static NarokPtr entitlement(std::int64_t src, int storedMaterial = 0, double percent = 0, LabourRows rows = {}) {
    auto n = add_narok_create_element();
    n->iZdrojSlevy = src;
    n->oSmlouva = create_element_smlouva();
    n->oSlevMsyst = materialDiscount(storedMaterial, percent);
    n->oSlevM = materialDiscount(engineKind(storedMaterial), percent);
    n->oSlevP = std::move(rows);
    n->iResult = (n->oSlevP.empty() ? 0 : found::kLabour) | (storedMaterial > 0 ? found::kMaterial : 0);
    return n;
  }
  static NarokCollectionPtr collection(std::initializer_list<NarokPtr> entitlements) {
    auto c = NarokCollection::make();
    for (const auto& n : entitlements) c->add(n, keyOf(n->iZdrojSlevy));
    return c;
  }
  // A job-order object of the host's card: variant SP, an orderer and an end customer.
  static db::BagPtr jobOrder(const db::BagPtr& orderer, const db::BagPtr& endCustomer, const db::BagPtr& vehicle = {}) {
    auto zak = db::Bag::make();
    zak->set("czak", "SP000146").set("dzk_id", "S").set("tzk_id", "P");
    zak->set("oObjednatel", db::Value(orderer)).set("oKoncovy", db::Value(endCustomer));
    if (vehicle) zak->set("oVozidla", db::Value(vehicle));
    zak->set("z_drzitel", "  Autodoprava Lipová  ").set("z_odberatel", " Leasing Javor ");
    return zak;
  }
  static db::BagPtr customerWithId(std::int64_t id, const std::string& contract = "", db::Date validTo = {}) {
    auto c = customerObject(contract, validTo);
    c->set("z_id", id);
    return c;
  }

  // The rows a grid shows, as text, trailing blanks cut.
  static std::vector<std::vector<std::string>> shown(const ui::Grid& g) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : g.rows().cells) {
      std::vector<std::string> texts;
      for (const auto& cell : row) texts.push_back(db::trimRight(cell.text));
      out.push_back(std::move(texts));
    }
    return out;
  }
  ui::ModalScript& chooser() { return ui->onModal(kChooserClass); }

  // Three non-addressed contracts (labour and material, labour only,
  // material only, one with a description of 120 characters), an addressed
  // one, and the job order SP000146 of customer 1001 with a vehicle (or
  // without one) on whose header the host's aozak stands.
  void nonAddressedContracts(std::int64_t vehicleId = 6001) {
    using discount::testing::kAnyModel;
    using discount::testing::kAnyVariant;
    customer(1001);
    vehicle(6001);
    contract(11, "JARO", {{"s_flags", 1}, {"s_popis", "Jarní servisní akce"}});
    materialRow(11, kAnyModel, kAnyVariant, 1, 12.0);
    labourRowOf(11, kAnyModel, -1, kAnyVariant, 2, 0, 20);
    contract(12, "LETO", {{"s_flags", 1}, {"s_popis", "Letní prohlídka"}});
    labourRowOf(12, kAnyModel, -1, kAnyVariant, 2, 0, 5);
    contract(13, "ZIMA", {{"s_flags", 1}, {"s_popis", std::string(120, 'z')}});
    materialRow(13, kAnyModel, kAnyVariant, 2, 7.0);
    contract(20, "FLOTILA");
    header("SP000146", {{"z_id", 1001}, {"v_id", vehicleId}});
    auto& aozak = ds().use(host::schema::kAozak, {}, {.select = false});
    EXPECT_TRUE(aozak.seek(db::Value("SP000146"), "CZAK"));
  }
};

}  // namespace discount::dialogs::testing
