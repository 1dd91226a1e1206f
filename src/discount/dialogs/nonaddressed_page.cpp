#include "discount/dialogs/nonaddressed_page.h"

#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/session/host.h"

namespace discount::dialogs {

using db::Value;

namespace {

const char* const kSearch = "=,==,|=,$";

std::int64_t contractId(const NarokPtr& element) {
  return element ? integerMember(element->oSmlouva.get(), "s_id") : 0;
}

}  // namespace

cntsleva_10::cntsleva_10()
    : Image1(add<ui::Image>("Image1")),
      lblNadpis(add<ui::Label>("lblNadpis")),
      cntGrid(add<ui::com_cntgrid>("cntGrid")),
      cntSmlouva(add<cntsleva_3>("cntSmlouva", "10")),
      session_(currentSession()) {
  setUpPage(*this, "cntsleva_10", Image1, "slevy32.bmp", lblNadpis, text("000179"));

  cntGrid.Move(8, 40, 554, 102);
  cntGrid.Visible = false;
  cntGrid.setSession(session_);
  cntGrid.napln_cursor = [this] { napln_cursory(); };
  cntGrid.grd_nastav_sloupce = [this] {
    cntGrid.aSloupce = {{"Kód", "s_kod", 100, "C", kSearch, true}, {"Popis", "s_popis", 354, "C", kSearch, true}};
  };
  cntGrid.grd_nastav_vlastnosti = [this] {
    cntGrid.vychozi_vlastnosti();
    ui::Grid& g = cntGrid.grdSeznam;
    g.RecordMark = true;
    g.AllowCellSelection = false;
    for (int c = 1; c <= g.columnCount(); ++c) g.column(c).ReadOnly = true;
    g.ScrollBars = 2;
  };
  // Inside a page frame a grid that took the focus on activation would make
  // the page's tab need a second click.
  cntGrid._activate = [this] { cntGrid.aktivace(false); };
  cntGrid.grdSeznam_AfterRowColChange = [this] { refresh_cnt_smlouva(); };
  cntGrid.grdSeznam_DblClick = [this] {
    cntGrid.dvojklik();
    cntGrid.grdSeznam.refresh();
  };

  // The preview shows only its two grids with their labels.
  cntSmlouva.lblNadpis.Visible = false;
  cntSmlouva.Image1.Visible = false;
  cntSmlouva.cntInfo.Visible = false;
  cntSmlouva.Move(0, 146, kPageWidth, 152);
  cntSmlouva.lblPrace.Move(8, 0, 200, 17);
  cntSmlouva.grdPrace.Move(8, 18, 554, 64);
  cntSmlouva.lblMaterial.Move(8, 86, 200, 17);
  cntSmlouva.grdMater.Move(8, 104, 554, 46);
}

cntsleva_10::~cntsleva_10() = default;

bool cntsleva_10::napln_objekty(const NarokPtr& toSleva, const db::BagPtr&, const db::BagPtr&) {
  if (!toSleva) return false;
  oSleva = toSleva;
  nastav_grd_karty();
  refresh_cnt_smlouva();
  return true;
}

void cntsleva_10::nastav_grd_karty() {
  cntGrid.iPocetSloupcu = 2;
  cntGrid.cRecordSource = kList;
  cntGrid.lCntSum = cntGrid.lCntHledani = cntGrid.lCntTitulek = cntGrid.lCntPocet = false;
  cntGrid.iOdstupSum = cntGrid.iOdstupHledani = cntGrid.iOdstupTitulek = cntGrid.iOdstupPocet = 0;
  cntGrid.filtr = nullptr;
  cntGrid.cTitulek = "Vyberte smlouvu";
  cntGrid.lNastaveni = cntGrid.lExport = false;
  cntGrid.lSumyJenVybrane = false;
  cntGrid.zobrazit();
  db::DataSession* ds = session_.get();
  if (db::WorkArea* list = ds ? ds->find(kList) : nullptr) {
    list->goTop();
    ds->select(kList);
  }
  cntGrid.grdSeznam.setFocus();
}

bool cntsleva_10::listOfThis(db::WorkArea& list) const {
  const std::size_t count = oSleva && oSleva->oSmlouvy ? oSleva->oSmlouvy->count() : 0;
  if (list.recCount() != static_cast<std::int64_t>(count)) return false;
  // Read by record number; the list's current row is put back.
  const bool atEnd = list.eof();
  const std::int64_t current = atEnd ? 0 : list.recno();
  bool same = true;
  for (std::size_t i = 1; same && i <= count; ++i) {
    list.go(static_cast<std::int64_t>(i));
    same = list.get("index").integer() == static_cast<std::int64_t>(i) &&
           list.get("s_id").integer() == contractId(oSleva->oSmlouvy->at(i));
  }
  if (atEnd) {
    list.goBottom();
    if (!list.eof()) list.skip();
  } else if (count > 0) {
    list.go(current);
  }
  return same;
}

void cntsleva_10::napln_cursory() {
  db::DataSession* ds = session_.get();
  if (!ds) return;
  if (db::WorkArea* open = ds->find(kList); open && listOfThis(*open)) return;
  auto& list = ds->createCursor(
      kList, db::Layout().I("index").I("s_id").C("s_kod", kCodeWidth).C("s_popis", kDescriptionWidth));
  const std::size_t count = oSleva && oSleva->oSmlouvy ? oSleva->oSmlouvy->count() : 0;
  for (std::size_t i = 1; i <= count; ++i) {
    NarokPtr element = oSleva->oSmlouvy->at(i);
    const db::Bag* contract = element ? element->oSmlouva.get() : nullptr;
    auto row = list.blankBag();
    row->set("index", static_cast<std::int64_t>(i))
        .set("s_id", contractId(element))
        .set("s_kod", textMember(contract, "s_kod").value_or(std::string()))
        .set("s_popis", textMember(contract, "s_popis").value_or(std::string()));
    list.append(*row);
  }
  list.goTop();
}

void cntsleva_10::refresh_cnt_smlouva() {
  db::DataSession* ds = session_.get();
  db::WorkArea* list = ds ? ds->find(kList) : nullptr;
  db::WorkArea* header = ds ? ds->find(alias::kAozak) : nullptr;
  NarokPtr preview;
  std::shared_ptr<zak_slevy> engine;
  if (list && !list->eof() && header && !header->eof()) {
    const std::int64_t vehicle = header->get("v_id").integer();
    engine = std::make_shared<zak_slevy>();
    engine->_napln_objekt_smlouvy(list->get("s_id"), header->get("avar"), header->get("z_id"),
                                  vehicle > 0 ? Value(vehicle) : Value());
    if (engine->oSlevy_Narok->count() >= 1) preview = engine->oSlevy_Narok->at(1);
  }
  cntSmlouva.Visible = preview != nullptr;
  if (preview) cntSmlouva.napln_objekty(preview, engine->oZakaznik, engine->oVozidlo);
  cntSmlouva.refresh();
}

}  // namespace discount::dialogs
