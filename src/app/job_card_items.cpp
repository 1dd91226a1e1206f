/*
 * Puts an existing job order's positions and free issues on a card and edits them through service
 * objects. The constructor lays out the controls; Init then opens the two tables in the host's
 * data session, creates the services and loads the discount engine and the panels. A button that
 * edits a row reads its text boxes, hands the values to its service's _write, refreshes the grids
 * and reports a refusal. What the services wrote waits until ulozit runs _save(true) on them in
 * one transaction, or zrusit runs _save(false). Repricing and the vehicle's date change go to the
 * discount engine kept in the job-order object instead.
 */
#include "app/job_card_items.h"

#include "app/card_layout.h"
#include "app/discount_card.h"
#include "app/host_cards.h"
#include "app/job_card_panels.h"
#include "app/warranty_split_dialog.h"
#include "discount/engine/zak_slevy.h"
#include "host/card/job_card.h"
#include "host/db/db.h"
#include "host/db/text.h"
#include "host/framework/vozy.h"
#include "host/framework/wait.h"
#include "host/schema/joborders.h"
#include "host/session/table_reader.h"
#include "host/ui/controls.h"
#include "host/ui/job_order_card.h"
#include "joborder/items/id_pozice.h"
#include "joborder/items/zapis_pozice.h"
#include "joborder/items/zapis_volneho_vydeje.h"
#include "joborder/items/zmena_normy.h"
#include "joborder/items/zmena_pozice.h"

namespace app {

namespace db = host::db;
namespace ui = host::ui;
namespace fw = host::framework;
using db::Value;
using namespace layout;

namespace {

constexpr const char* kTitle = "Zakázka";

db::DataSession& session() { return host::host().session(); }

// Anything that is not numeric, such as text in the box, counts as 0.0, so the services get a
// number from these boxes.
Value number(const ui::TextBox& box) {
  const Value& v = box.Value;
  return v.isNumeric() ? v : Value(0.0);
}

// The grid takes its width from the form, 12 free on each side, so the form's Width must be final
// before this is called. It is read-only because rows may change only through the services.
ui::Grid& grid(ui::Form& f, const char* name, const char* alias, int top,
               std::initializer_list<std::pair<const char*, const char*>> columns) {
  auto& g = f.add<ui::Grid>(name);
  place(g, 12, top, f.Width - 24, 150);
  g.RecordSource = alias;
  g.ReadOnly = true;
  g.DeleteMark = false;
  for (const auto& [field, caption] : columns) {
    auto& c = g.addColumn();
    c.ControlSource = field;
    c.Header1.Caption = caption;
  }
  return g;
}

// The start value is also what a service receives when the user types nothing: 1.0 for the count
// of a position, -1.0 for the quantity of an issue.
ui::TextBox& box(ui::Form& f, const char* name, const char* tip, int left, int top, int width, Value start) {
  auto& b = f.add<ui::TextBox>(name);
  place(b, left, top, width, 23);
  b.ToolTipText = tip;
  b.Value = std::move(start);
  return b;
}

ui::CommandButton& button(ui::Form& f, const char* name, const char* caption, int left, int top, int width,
                          std::function<void()> click) {
  auto& b = f.add<ui::CommandButton>(name);
  b.Caption = caption;
  place(b, left, top, width, 27);
  b.Click = std::move(click);
  return b;
}

// The result of a service: 1, or a box with its text.
int told(int result, const std::string& text) {
  // Only 1 passes without a box. A caller whose service has another good result must translate it
  // first, as prepocitat does with 3.
  if (result != 1) failed("Změna se nepodařila.", text, kTitle);
  return result;
}

}  // namespace

// The services do not exist yet while this runs. The handlers capture this and look at the members
// when clicked, so only Init has to come before the first click.
frmZakazkaPolozky::frmZakazkaPolozky(std::string czak) : czak_(std::move(czak)) {
  setName("frmZakazkaPolozky");
  dialogLook(*this, "", 620);
  Caption = std::string(kTitle) + " " + czak_;
  // Set ahead of the grids and the panel holder, which compute their widths from it: 760 - 24 =
  // 736.
  Width = 760;

  auto& head = add<ui::Label>("lblZakazka");
  place(head, 12, 10, 500, 17);
  head.Caption = "Pozice a volné výdeje zakázky " + czak_;

  grid(*this, "grdPozice", "aopozice", 32,
       {{"bpol", "Pozice"}, {"btext1", "Text"}, {"bkods", "Kat."}, {"bnh", "Norma"}, {"bvyx", "Počet"},
        {"bskut", "Čas"}, {"bhodc", "Sazba"}, {"bslevc", "Sleva %"}, {"bkcnc", "Cena"}, {"id", "ID"}});
  box(*this, "txtBpol", "Číslo pozice", 12, 190, 80, Value(std::string()));
  box(*this, "txtBtext", "Text pozice", 96, 190, 220, Value(std::string()));
  box(*this, "txtBkods", "Kategorie práce", 320, 190, 40, Value(0));
  box(*this, "txtBnh", "Norma", 364, 190, 60, Value(0.0));
  box(*this, "txtBvyx", "Počet", 428, 190, 60, Value(1.0));
  button(*this, "cmdPridatPozici", "Přidat pozici", 496, 188, 120, [this] { pridatPozici(); });
  button(*this, "cmdZmenitPocet", "Změnit počet", 620, 188, 120, [this] { zmenitPocet(); });
  box(*this, "txtNovaNorma", "Nová norma (záporná: jen cena)", 364, 222, 60, Value(0.0));
  box(*this, "txtCena", "Cena pozice (0: podle sazby)", 428, 222, 60, Value(0.0));
  button(*this, "cmdZmenitNormu", "Norma / cena", 496, 220, 120, [this] { zmenitNormu(); });
  button(*this, "cmdKontrolaId", "Kontrola ID", 620, 220, 120, [this] { kontrolaId(); });

  grid(*this, "grdVydeje", "skarty", 262,
       {{"sjkpov", "Katalogové číslo"}, {"snazev", "Název"}, {"spocet", "Množství"}, {"socena", "Cena"},
        {"sslev", "Sleva %"}, {"skcenac", "Po slevě"}});
  box(*this, "txtSjkpov", "Katalogové číslo", 12, 420, 120, Value(std::string()));
  box(*this, "txtSnazev", "Název", 136, 420, 220, Value(std::string()));
  box(*this, "txtSpocet", "Množství (záporné: výdej)", 360, 420, 64, Value(-1.0));
  box(*this, "txtSocena", "Cena za jednotku", 428, 420, 60, Value(0.0));
  button(*this, "cmdVydej", "Volný výdej", 496, 418, 120, [this] { vydat(); });
  button(*this, "cmdKulancePozice", "Kulanční rozdělení", 12, 220, 150, [this] {
    if (openWarrantySplit(splitPosition_, currentPosition(), "Kulanční rozdělení pozice")) refreshGrids();
  });
  button(*this, "cmdKulanceVydej", "Kulanční rozdělení", 620, 418, 120, [this] {
    // The split applies to the row on which the skarty work area stands. With no issue there the
    // click does nothing.
    auto* wa = session().find("skarty");
    if (wa && !wa->eof() && openWarrantySplit(splitIssue_, wa->get("id").integer(), "Kulanční rozdělení výdeje"))
      refreshGrids();
  });

  // The applied discount's panels, and the holder of the card's other panels.
  auto& discount = add<host::card::cntSlevaFrame>(host::ui::card::kPanelHolder);
  place(discount, 12, 456, 576, 76);
  discount.BorderWidth = 1;
  // Only creates the discount panels. napln_slevu fills them during Init and finds the frame by
  // the name kPanelHolder.
  discount.vytvor_panely();
  button(*this, "cmdPrepocitat", "Přepočítat slevy", 12, 536, 150, [this] { prepocitat(); });
  button(*this, "cmdVozidlo", "Vozidlo...", 168, 536, 120, [this] { vozidlo(); });
  auto& holder = add<ui::Container>("cntPanely");
  // The card's other panels below the discount's, the full width of the card.
  place(holder, 12, 572, Width - 24, 100);
  panels_ = std::make_unique<JobCardPanels>(*this, holder, czak_);

  buttons(*this, Height - 56, [this] { return ulozit(); });
  // Replaces the handler of the button that buttons() has just made, so it must stay after that
  // call. The services discard their changes while the card is still open.
  get<ui::CommandButton>("cmdStorno").Click = [this] {
    zrusit();
    hide();
  };

  Init = [this] {
    auto& ds = session();
    setDataSession(&ds);
    for (const char* path : {host::schema::kAopozice, host::schema::kSkarty}) {
      auto& wa = ds.use(path, {}, {.select = false});
      wa.setBuffering(db::buffering::kTableOptimistic);
      wa.setOrder("CZAK");
      const std::string number = czak_;
      // The number is copied into the filter, but the work area is held by reference, so the
      // filter may run only as long as the alias is open. The field is trimmed because czak_ is
      // compared without padding.
      wa.setFilter([&wa, number] { return db::trimRight(wa["czak"].text()) == number; });
      wa.goTop();
    }
    // The buttons and ulozit use these pointers without a test, so Init must have run before them.
    // Only zrusit allows for null.
    writer_ = std::make_shared<joborder::zapis_pozice>();
    edit_ = std::make_shared<joborder::zmena_pozice>();
    norm_ = std::make_shared<joborder::zmena_normy>();
    issue_ = std::make_shared<joborder::zapis_volneho_vydeje>();
    splitPosition_ = std::make_shared<joborder::kulancni_rozdeleni_pozice>();
    splitIssue_ = std::make_shared<joborder::kulancni_rozdeleni_materialu>();
    napln_slevu();
    panels_->nacist();
    return true;
  };
}

// Builds the cusZakazka object that the card's panels and handlers read. The order matters: the
// stored members come first, since the variant lookup and the engine's search for the stored
// discount both take their arguments from them.
void frmZakazkaPolozky::napln_slevu() {
  auto& h = host::host();
  auto zak = host::card::jobOrderObject();
  if (auto read = cardJobOrder(h, czak_))
    for (const char* name : {"czak", "dzk_id", "tzk_id", "oObjednatel", "oKoncovy", "oVozidla", "zak_datfa", "zak_datuk",
                             "z_drzitel", "z_odberatel"})
      if (const Value* v = read->find(name)) zak->set(name, *v);
  {
    host::TableReader reader(host::ownReadSession());
    // The key is the two texts joined with no separator and no trimming, in the form the DZTZ
    // lookup is given.
    const std::string variant = zak->get("dzk_id").text() + zak->get("tzk_id").text();
    zak->set("oVzk", Value(reader.rowByKey(host::schema::kVzk, "DZTZ", Value(variant))));
  }
  std::shared_ptr<discount::zak_slevy> engine;
  try {
    // An object of another type gives null here and is treated like a failed creation.
    engine = std::dynamic_pointer_cast<discount::zak_slevy>(
        h.classes->create(discount::kEngineClass, discount::kEngineLibrary));
  } catch (const std::exception&) {
    engine = nullptr;  // the card goes on without its discount
  }
  if (engine) zak->set("oZak_slevy", Value(std::static_pointer_cast<db::Object>(engine)));
  // Both properties are set before the early return, so cusZakazka can be found on the form even
  // when there is no engine.
  props().set(host::ui::card::kJobOrder, Value(zak));
  props().set(host::ui::card::kArea, host::card::kArea);
  if (!engine) return;
  // The discount the job order has stored.
  engine->_zak_zjistit_slevu(Value(czak_), zak->get("oObjednatel"), zak->get("oVozidla"));
  // No applied discount means source 0, and lSmlouva follows from it: true for any source other
  // than 0. Both must be set before the panels are filled from the engine.
  engine->iZdrojSlevy = engine->oSleva_Uplatnena ? engine->oSleva_Uplatnena->iZdrojSlevy : 0;
  zak->set("lSmlouva", engine->iZdrojSlevy != 0);
  get<host::card::cntSlevaFrame>(host::ui::card::kPanelHolder).napln_objekty(Value(engine));
}

// Does nothing without a vehicle or a UI. The local car holds the vehicle object for the whole
// call, even after the callback has put a newly read record into oVozidla.
void frmZakazkaPolozky::vozidlo() {
  auto car = host::ui::jobOrderObject(this, "oVozidla");
  auto* h = host::currentHost();
  if (!car || !h || !h->ui) return;
  frmVozidloKarta card(*car);
  card.RegistraceZmenena = [this](db::Date before, db::Date after) {
    auto zak = host::ui::cusZakazka(this);
    const std::int64_t id = host::ui::jobOrderObject(this, "oVozidla")->get("v_id").integer();
    // The vehicle is read again before the engine is asked, so the job-order object already holds
    // the new record then. If the read finds nothing, the old one stays.
    if (auto record = host::framework::vehicleRecord(id)) zak->set("oVozidla", Value(record));
    if (auto engine = std::dynamic_pointer_cast<discount::zak_slevy>(host::ui::jobOrderMember(this, "oZak_slevy")))
      engine->_zmena_data_registrace(Value(czak_), Value(before), Value(after));
  };
  card.show(*h->ui);
}

int frmZakazkaPolozky::prepocitat() {
  auto engine = std::dynamic_pointer_cast<discount::zak_slevy>(host::ui::jobOrderMember(this, "oZak_slevy"));
  if (!engine) return told(-1, "Karta nemá objekt slev.");
  const int rc = engine->_operace_prepocitat_slevu(Value(czak_));
  refreshGrids();
  // Results 1 and 3 are both success and come back as 1 without a box; any other code is shown
  // with the engine's message.
  return rc == 1 || rc == 3 ? 1 : told(rc, engine->cErrorMessage);
}

// Releases the writing services and the panels before the work areas are closed. The catch-all is
// needed because an exception leaving a destructor would end the program.
frmZakazkaPolozky::~frmZakazkaPolozky() {
  try {
    writer_.reset();
    edit_.reset();
    norm_.reset();
    issue_.reset();
    if (panels_ && host::currentHost())
      for (auto* s : panels_->services()) s->revert();
    panels_.reset();
    if (auto* h = host::currentHost(); h && h->engine) {
      auto& ds = h->session();
      // Pending rows are dropped before each close. An alias that Init never opened is not found
      // and is skipped, so a card that was never shown can be destroyed too.
      for (const char* alias : {"aopozice", "skarty"})
        if (auto* wa = ds.find(alias)) {
          wa->tableRevert(db::Rows::All);
          ds.close(alias);
        }
    }
  } catch (...) {
  }
}

// The grids show the rows as they stand now; the positions' stays on the row
// the last service left it on (a new position, the one changed).
void frmZakazkaPolozky::refreshGrids() { refresh(); }

// Answers 0 when the table is not open or has no current row; zmenitPocet and zmenitNormu turn
// that into -2 without calling their service.
std::int64_t frmZakazkaPolozky::currentPosition() {
  auto* wa = session().find("aopozice");
  if (!wa || wa->eof()) return 0;
  return wa->get("id").integer();
}

int frmZakazkaPolozky::pridatPozici() {
  auto p = db::Bag::make();
  p->set("czak", czak_)
      .set("bpol", get<ui::TextBox>("txtBpol").Value)
      .set("btext1", get<ui::TextBox>("txtBtext").Value)
      .set("bkods", number(get<ui::TextBox>("txtBkods")))
      .set("bnh", number(get<ui::TextBox>("txtBnh")))
      .set("bvyx", number(get<ui::TextBox>("txtBvyx")));
  const int rc = writer_->_write(Value(p));
  // Refreshed before told, so the grid behind the box is already up to date, after a refusal as
  // well.
  refreshGrids();
  return told(rc, writer_->cErrorMessage);
}

int frmZakazkaPolozky::zmenitPocet() {
  const std::int64_t id = currentPosition();
  if (id == 0) return told(-2, "Není vybrána pozice.");
  auto p = db::Bag::make();
  // The count comes from the same box that a new position uses, so a value left there from the
  // last addition is applied unless the user retypes it.
  p->set("id", id).set("bvyx", number(get<ui::TextBox>("txtBvyx")));
  const int rc = edit_->_write(Value(p));
  refreshGrids();
  return told(rc, edit_->cErrorMessage);
}

int frmZakazkaPolozky::zmenitNormu() {
  const std::int64_t id = currentPosition();
  if (id == 0) return told(-2, "Není vybrána pozice.");
  const Value price = number(get<ui::TextBox>("txtCena"));
  // A price of 0 is passed as an empty Value, not as zero money; 1250.5 would go as a Money
  // amount. The norm is passed as typed, negative sign included.
  const int rc = norm_->_write(Value(id), number(get<ui::TextBox>("txtNovaNorma")),
                               price.number() != 0 ? Value(db::Money::fromDouble(price.number())) : Value());
  refreshGrids();
  return told(rc, norm_->cErrorMessage);
}

int frmZakazkaPolozky::vydat() {
  auto v = db::Bag::make();
  v->set("czak", czak_)
      .set("sjkpov", get<ui::TextBox>("txtSjkpov").Value)
      .set("snazev", get<ui::TextBox>("txtSnazev").Value)
      .set("spocet", Value(number(get<ui::TextBox>("txtSpocet")).number()))
      .set("socena", Value(db::Money::fromDouble(number(get<ui::TextBox>("txtSocena")).number())));
  const int rc = issue_->_write(Value(v));
  refreshGrids();
  return told(rc, issue_->cErrorMessage);
}

int frmZakazkaPolozky::kontrolaId() {
  // The repair lives only for this click, so neither ulozit nor zrusit calls _save on it.
  joborder::id_pozice repair;
  repair.lShowCekejte = true;
  const int rc = repair._check_id_in_order(Value(czak_));
  refreshGrids();
  return rc;  // the repair tells its outcome in its own box
}

bool frmZakazkaPolozky::ulozit() {
  auto& ds = session();
  // Opened before the first _save so that the services and the panels' services store their rows
  // together.
  ds.begin();
  std::string why;
  auto save = [&](joborder::JobOrderService& s) {
    // Once a service has left its error text, the remaining ones are skipped and that first text
    // is the one shown.
    if (!why.empty()) return;
    if (s._save(Value(true)) != 1) why = s.cErrorMessage;
  };
  save(*writer_);
  save(*edit_);
  save(*norm_);
  save(*issue_);
  for (auto* s : panels_->services()) save(*s);
  save(*splitPosition_);
  save(*splitIssue_);
  if (!why.empty()) {
    ds.rollback();
    refreshGrids();
    return failed("Změny zakázky se nepodařilo uložit.", why, kTitle);
  }
  ds.end();
  // The panels are reloaded only after the transaction has ended, so they start again from the
  // stored state.
  panels_->obnovit();
  refreshGrids();
  return true;
}

void frmZakazkaPolozky::zrusit() {
  // The casts bring the different service types to their common base, which the list needs. An
  // entry is null when Init has not run.
  for (joborder::JobOrderService* s : {static_cast<joborder::JobOrderService*>(writer_.get()),
                                       static_cast<joborder::JobOrderService*>(edit_.get()),
                                       static_cast<joborder::JobOrderService*>(norm_.get()),
                                       static_cast<joborder::JobOrderService*>(issue_.get()),
                                       static_cast<joborder::JobOrderService*>(splitPosition_.get()),
                                       static_cast<joborder::JobOrderService*>(splitIssue_.get())})
    if (s) s->_save(Value(false));
  for (auto* s : panels_->services()) s->_save(Value(false));
}

bool openJobCard(host::Host& h, const std::string& czak) {
  if (!h.ui) return false;
  // Declared before the card and so destroyed after it: the card's destructor still asks for the
  // current host to close its tables.
  host::HostScope scope(h);
  {
    // Looks the number up under an alias of its own and closes it again before the card opens. The
    // function's true means that the card was shown, not that anything was saved.
    auto& aozak = h.session().use(host::schema::kAozak, "_card_aozak", {.readOnly = true, .select = false});
    const bool found = aozak.seek(Value(czak), "CZAK");
    h.session().close("_card_aozak");
    if (!found) return false;
  }
  frmZakazkaPolozky card(czak);
  card.show(*h.ui);
  return true;
}

}  // namespace app
