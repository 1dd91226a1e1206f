#include "discount/dialogs/chooser.h"

#include "discount/dialogs/editor_page.h"
#include "discount/dialogs/entitlement_pages.h"
#include "discount/dialogs/nonaddressed_page.h"
#include "discount/rules/loyalty.h"
#include "discount/rules/plugins.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount::dialogs {

using db::Value;

namespace {

constexpr const char* kContainer = "cntSleva";
constexpr const char* kSubject = "iSubjekt";
constexpr const char* kFilled = "xNaplneno";
constexpr int kNotAnObject = 1924;

std::unique_ptr<EntitlementPage> ownPage(std::int64_t source) {
  switch (source) {
    case source::kVehicleCard: return std::make_unique<cntsleva_1>();
    case source::kVariant: return std::make_unique<cntsleva_2>();
    case source::kContract: return std::make_unique<cntsleva_3>();
    case source::kCustomerCard: return std::make_unique<cntsleva_4>();
    case source::kJobOrderCard: return std::make_unique<cntsleva_5>();
    case source::kVehicleAge: return std::make_unique<cntsleva_7>();
    case source::kLoyaltyCard: return std::make_unique<cntsleva_8>();
    case source::kNonAddressed: return std::make_unique<cntsleva_10>();
    default: return nullptr;
  }
}

EntitlementPage* pageOn(const ui::Page& page) { return page.findAs<EntitlementPage>(kContainer); }

}  // namespace

frmvybratslevu::frmvybratslevu()
    : lblNadpis(add<ui::Label>("lblNadpis")),
      opgZakaznik(add<ui::OptionGroup>("opgZakaznik")),
      pgfSlevy_objednatel(add<ui::PageFrame>("pgfSlevy_objednatel")),
      pgfSlevy(add<ui::PageFrame>("pgfSlevy")),
      cmdUplatnit(add<ui::CommandButton>("cmdUplatnit")),
      cmdExit(add<ui::CommandButton>("cmdExit")) {
  setName(kChooserClass);
  setClassName(kChooserClass);
  Caption = text("KRS30590");
  WindowType = ui::WindowType::Modal;
  AutoCenter = true;
  ControlBox = false;
  Closable = false;
  MinButton = MaxButton = false;
  BorderStyle = 2;
  Width = 600;
  Height = 470;
  if (auto* h = host::currentHost(); h && h->engine) setDataSession(&h->session());

  lblNadpis.Caption = text("KRS30591");
  lblNadpis.WordWrap = true;
  lblNadpis.FontBold = true;
  lblNadpis.Move(10, 8, 580, 34);

  opgZakaznik.setButtonCount(2);
  opgZakaznik.Move(10, 46, 580, 26);
  opgZakaznik.button(1).Move(6, 3, 280, 20);
  opgZakaznik.button(2).Move(294, 3, 280, 20);
  opgZakaznik.Value = 2;
  opgZakaznik.Visible = false;
  opgZakaznik.InteractiveChange = [this] { zmena_subjektu(); };

  for (ui::PageFrame* pf : {&pgfSlevy_objednatel, &pgfSlevy}) {
    pf->setPageCount(1);
    pf->Move(10, 76, 580, 340);
  }
  pgfSlevy_objednatel.props().set(kSubject, 1);
  pgfSlevy.props().set(kSubject, 2);
  pgfSlevy_objednatel.Visible = false;

  cmdUplatnit.Caption = "  " + text("KRS30643");
  cmdUplatnit.ToolTipText = text("KRS30644");
  cmdUplatnit.Move(370, 426, 105, 32);
  cmdUplatnit.Click = [this] { uplatnit(); };
  cmdExit.Caption = text("KRS30592");
  cmdExit.WordWrap = true;
  cmdExit.Move(485, 426, 105, 32);
  cmdExit.Click = [this] { konec(); };
}

frmvybratslevu::~frmvybratslevu() = default;

int frmvybratslevu::iSubjekt(const ui::PageFrame& pgf) {
  const Value* v = pgf.props().find(kSubject);
  return v && v->isNumeric() ? static_cast<int>(v->integer()) : 0;
}

frmvybratslevu::PageKind frmvybratslevu::pageKind(const narok_slevy& narok) {
  const std::int64_t s = narok.iZdrojSlevy;
  switch (s) {
    case source::kVehicleCard: return {"cntsleva_1", text("KRS30630")};
    case source::kVariant: return {"cntsleva_2", text("KRS30631")};
    case source::kContract: return {"cntsleva_3", text("KRS30632")};
    case source::kCustomerCard: return {"cntsleva_4", text("KRS30633")};
    case source::kJobOrderCard: return {"cntsleva_5", text("KRS3")};
    case source::kVehicleAge: return {"cntsleva_7", text("KRS30634")};
    case source::kLoyaltyCard: return {"cntsleva_8", text("KRS30635")};
    case source::kNonAddressed: return {"cntsleva_10", text("000181")};
    default: break;
  }
  if (!source::isBrand(s)) return {};
  const db::Bag* contract = narok.oSmlouva.get();
  auto caption = textMember(contract, "page_caption");
  if (!caption || db::fn::emptyText(*caption)) caption = textMember(contract, "s_popis");
  return {"cntSleva_" + std::to_string(s), caption.value_or(std::string())};
}

EntitlementPage* frmvybratslevu::placePage(ui::Page& page, const narok_slevy& narok) {
  std::unique_ptr<EntitlementPage> own = ownPage(narok.iZdrojSlevy);
  if (own) return &static_cast<EntitlementPage&>(page.adopt(kContainer, std::move(own)));
  if (!source::isBrand(narok.iZdrojSlevy)) return nullptr;
  // A brand page comes from the brand's plug-in library, made by its class name.
  auto* h = host::currentHost();
  auto brand = source::brandOf(narok.iZdrojSlevy);
  const PluginPlace* where = brand ? pluginPlace(*brand) : nullptr;
  if (!h || !h->classes || !where) return nullptr;
  db::ObjectPtr made;
  try {
    bool devMode = h->goVC && h->goVC->lDevMode();
    auto origin = host::classOrigin(*h->classes, where->library, where->module, devMode, true);
    made = host::createFrom(*h->classes, pageKind(narok).className, origin);
  } catch (...) {
    return nullptr;  // the brand gives no page: the tab stays empty
  }
  ui::Control* c = page.addObject(kContainer, made);
  auto* brandPage = dynamic_cast<EntitlementPage*>(c);
  if (c && !brandPage) page.remove(kContainer);
  return brandPage;
}

void frmvybratslevu::napln_objekty(const NarokCollectionPtr& toSlevy, const db::BagPtr& toZakaznik,
                                   const db::BagPtr& toVozidlo) {
  oSlevy_Narok = toSlevy;
  oPgf = opgZakaznik.Value == 1 ? &pgfSlevy_objednatel : &pgfSlevy;
  ui::PageFrame& other = oPgf == &pgfSlevy ? pgfSlevy_objednatel : pgfSlevy;
  oPgf->Visible = true;
  other.Visible = false;
  if (oPgf->props().has(kFilled)) return;
  oPgf->props().set(kFilled, true);

  const std::size_t count = toSlevy ? toSlevy->count() : 0;
  oPgf->setPageCount(static_cast<int>(count));
  for (std::size_t i = 1; i <= count; ++i) {
    NarokPtr narok = toSlevy->at(i);
    oPage = &oPgf->page(static_cast<int>(i));
    if (!narok) continue;
    narok->iSubjekt = 0;
    oPage->remove(kContainer);
    EntitlementPage* page = placePage(*oPage, *narok);
    if (!page) continue;
    page->napln_objekty(narok, toZakaznik, toVozidlo);
    oPage->Caption = pageKind(*narok).caption;
    page->Visible = true;
  }
  oPage = nullptr;
  nastav_nadpis(count);
  if (!lProbehlo_urceni_zakaznika) urceni_zakaznika();
}

void frmvybratslevu::nastav_nadpis(std::size_t p) {
  if (p == 0) return;
  const bool technician = oSlevy_Narok && oSlevy_Narok->hasSource(source::kJobOrderCard);
  const std::size_t q = technician ? p - 1 : p;
  const std::string many = text("KRS30637") + "...";
  if (q > 1) {
    lblNadpis.Caption = text(technician ? "KRS30638" : "KRS30636");
    Caption = many;
  } else if (p == 2 && q == 1) {
    lblNadpis.Caption = text("KRS30639");
    Caption = many;
  } else if (p == 1 && q == 1) {
    lblNadpis.Caption = text("KRS30640");
    Caption = text("KRS30641");
  } else if (p == 1 && q == 0) {
    lblNadpis.Caption = text("KRS30642") + "...";
    Caption = text("KRS30641");
  }
}

void frmvybratslevu::urceni_zakaznika() {
  if (!oCusZakazka) return;
  const Value orderer = member(oCusZakazka->getOr("oObjednatel", Value()).as<db::Bag>().get(), "z_id");
  const Value endCustomer = member(oCusZakazka->getOr("oKoncovy", Value()).as<db::Bag>().get(), "z_id");
  if (!orderer.isNumeric() || !endCustomer.isNumeric() || orderer.number() == endCustomer.number()) return;
  opgZakaznik.button(1).Caption = db::fn::allTrim(textMember(oCusZakazka.get(), "z_drzitel").value_or(""));
  opgZakaznik.button(2).Caption = db::fn::allTrim(textMember(oCusZakazka.get(), "z_odberatel").value_or(""));
  opgZakaznik.Value = 2;
  opgZakaznik.Visible = true;
  lProbehlo_urceni_zakaznika = true;
}

void frmvybratslevu::zmena_subjektu() {
  if (!oZak_slevy || !oCusZakazka) return;
  const int option = opgZakaznik.Value;
  const Value customer = oCusZakazka->getOr(option == 2 ? "oKoncovy" : "oObjednatel", Value());
  const std::string variant = textMember(oCusZakazka.get(), "dzk_id").value_or("") +
                              textMember(oCusZakazka.get(), "tzk_id").value_or("");
  const Value vehicle = oCusZakazka->getOr("oVozidla", Value());
  oZak_slevy->lSlevaTechnik = true;
  oZak_slevy->_zak_zjistit_slevu(Value(variant), customer, vehicle.isObject() ? vehicle : Value());
  oZak_slevy->lSlevaTechnik = false;
  if (!oZak_slevy->cErrorMessage.empty()) {
    if (auto* h = host::currentHost(); h && h->ui) h->ui->notice(oZak_slevy->cErrorMessage);
    // The page frame in use stays, and so does its option.
    if (oPgf) opgZakaznik.Value = iSubjekt(*oPgf);
    return;
  }
  napln_objekty(oZak_slevy->oSlevy_Narok, oZak_slevy->oZakaznik, oZak_slevy->oVozidlo);
  nastav_page_podle_druheho_pgf(option == 1 ? 1 : 2);
}

void frmvybratslevu::nastav_page_podle_druheho_pgf(int tiCil) {
  ui::PageFrame& model = tiCil == 1 ? pgfSlevy : pgfSlevy_objednatel;
  ui::PageFrame& target = tiCil == 1 ? pgfSlevy_objednatel : pgfSlevy;
  if (model.pageCount() < 1 || model.activePage() < 1 || model.activePage() > model.pageCount()) return;
  const EntitlementPage* shown = pageOn(model.page(model.activePage()));
  if (!shown) return;
  for (int j = 1; j <= target.pageCount(); ++j) {
    const EntitlementPage* page = pageOn(target.page(j));
    if (page && ui::sameName(page->className(), shown->className())) target.setActivePage(j);
  }
}

EntitlementPage* frmvybratslevu::activePage() const {
  if (!oPgf || oPgf->activePage() < 1 || oPgf->activePage() > oPgf->pageCount()) return nullptr;
  return pageOn(oPgf->page(oPgf->activePage()));
}

void frmvybratslevu::uplatnit() {
  EntitlementPage* page = activePage();
  if (!page || !page->oSleva) return;  // nothing shown here to hand back
  NarokPtr narok = page->oSleva;
  iZdrojSlevy = narok->iZdrojSlevy;
  narok->iSubjekt = iSubjekt(*oPgf);
  // The engine applies what this page showed and edited.
  if (oSlevy_Narok) {
    const std::string key = keyOf(narok->iZdrojSlevy);
    if (std::size_t i = oSlevy_Narok->indexOf(key)) oSlevy_Narok->itemRef(i) = Value(narok);
    else oSlevy_Narok->add(narok, key);
  }
  if (iZdrojSlevy == source::kLoyaltyCard) napln_slevu_z_vernostni_karty();
  if (iZdrojSlevy == source::kNonAddressed) napln_vybranou_neadresnou_smlouvu();
  hide();
}

void frmvybratslevu::konec() { release(); }

void frmvybratslevu::napln_slevu_z_vernostni_karty() {
  NarokPtr narok = oSlevy_Narok ? oSlevy_Narok->bySource(source::kLoyaltyCard) : nullptr;
  if (!narok) return;
  auto* loyalty = dynamic_cast<cntsleva_8*>(activePage());
  db::DataSession* ds = dataSession();
  db::WorkArea* cards = loyalty && ds ? ds->find(loyalty->cAliasKarty) : nullptr;
  if (!cards || cards->eof()) return;  // a single card: the search's discount stays
  applyCardRule(*narok, cards->get("k_pevsaz").money(), cards->get("sleva_v").number(), cards->get("sleva_m").number());
}

void frmvybratslevu::napln_vybranou_neadresnou_smlouvu() {
  NarokPtr narok = oSlevy_Narok ? oSlevy_Narok->bySource(source::kNonAddressed) : nullptr;
  if (!narok || !narok->oSmlouvy) return;
  db::DataSession* ds = dataSession();
  db::WorkArea* list = ds ? ds->find(cntsleva_10::kList) : nullptr;
  if (!list || list->eof()) return;
  const std::int64_t i = list->get("index").integer();
  if (i < 1 || static_cast<std::size_t>(i) > narok->oSmlouvy->count()) return;
  NarokPtr picked = narok->oSmlouvy->at(static_cast<std::size_t>(i));
  if (!picked) return;
  narok->oSmlouva = picked->oSmlouva;
  narok->oSlevP = picked->oSlevP;
  narok->oSlevM = picked->oSlevM;
  narok->oSlevMsyst = picked->oSlevMsyst;
  narok->iZdrojSlevy = source::kNonAddressed;
  iZdrojSlevy = source::kNonAddressed;
  // The bits follow the contract picked, not the last one of the search.
  const bool material = picked->oSlevMsyst && picked->oSlevMsyst->s_mater > 0;
  narok->iResult = material ? narok->iResult | found::kMaterial : narok->iResult & ~found::kMaterial;
  narok->iResult = picked->oSlevP.empty() ? narok->iResult & ~found::kLabour : narok->iResult | found::kLabour;
}

void frmvybratslevu::Show() {
  auto* h = host::currentHost();
  if (!h || !h->ui) host::raise(kNotAnObject, "The host has no UI to show frmvybratslevu on");
  refresh();
  show(*h->ui);
}

}  // namespace discount::dialogs
