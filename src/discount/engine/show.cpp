// Showing a job order's contract, the insurer-contract picker, and the
// warning after a change of the vehicle's first-registration date.
#include <memory>

#include "discount/engine/forms.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rules/plugins.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/framework/wait.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/form.h"
#include "host/ui/job_order_card.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

namespace {

// Separates the lines and paragraphs of the warning texts further down.
constexpr const char* kCrLf = "\r\n";

// Yields null when there is no current host or it has no ui, so callers pass on a form pointer
// that may be null.
host::ui::Form* activeForm() {
  auto* h = host::currentHost();
  return h && h->ui ? h->ui->activeForm() : nullptr;
}

// The two cursors of the show-contract form, closed when the call ends.
class ShownCursors {
 public:
  // The session is held by reference and must outlive this object.
  explicit ShownCursors(db::DataSession& ds) : ds_(ds) {
    labour_ = &ds.createCursor(kShownLabour, db::Layout()
                                                  .I("p_id")
                                                  .N("s_prace", 1)
                                                  .C("p_popis", 30)
                                                  .N("sp_proc", 6, 2)
                                                  .Y("sp_sazba")
                                                  .C("sc_prace", 30));
    material_ = &ds.createCursor(kShownMaterial, db::Layout().N("s_mater", 1).C("sc_mater", 30).N("sm_proc", 6, 2));
  }
  // Closing goes by alias after a used() check, so a cursor that is already closed is passed over.
  // The saved pointers are not used here, because they would then point to a closed work area.
  ~ShownCursors() {
    for (const char* alias : {kShownLabour, kShownMaterial})
      if (ds_.used(alias)) ds_.close(alias);
  }
  // A copy would close the same two aliases a second time.
  ShownCursors(const ShownCursors&) = delete;
  ShownCursors& operator=(const ShownCursors&) = delete;

  // Both the percentage and the rate are stored whatever the kind is. The kind goes in as a number
  // and again as its readable text.
  void labour(std::int64_t category, int kind, const std::string& name, double percent, db::Money rate) {
    auto row = labour_->blankBag();
    row->set("p_id", category).set("s_prace", kind).set("p_popis", name).set("sp_proc", percent);
    row->set("sp_sazba", Value(rate)).set("sc_prace", typ_slevy_prace(kind));
    labour_->append(*row);
  }
  // The code is the stored one, as in the material rows of an applied contract; both callers pass
  // that and not the engine's own kind.
  void material(int code, double percent) {
    auto row = material_->blankBag();
    row->set("s_mater", code).set("sc_mater", typ_slevy_mater(code)).set("sm_proc", percent);
    material_->append(*row);
  }
  // An append leaves the pointer on the new row, so both cursors are moved back to their first row
  // before they are shown.
  void top() {
    labour_->goTop();
    material_->goTop();
  }

 private:
  db::DataSession& ds_;
  db::WorkArea* labour_ = nullptr;
  db::WorkArea* material_ = nullptr;
};

// The marker for all categories gets a fixed text instead of a lookup. A category that the table
// does not know gives an empty name, not an error. The seek moves the table's pointer.
std::string categoryName(db::WorkArea& prace, std::int64_t category) {
  if (category == kAllCategories) return "..." + EngineState::text("KRS30615");
  return prace.seek(Value(category), "P_ID") ? db::trimRight(prace.get("p_popis").text()) : std::string();
}

// The show-contract form of a source: the engine's own, or the brand's.
db::ObjectPtr showForm(std::int64_t src) {
  auto& h = host::host();
  if (!h.classes) return nullptr;
  // An exception from the class registry or the brand lookup becomes null. The caller's casts then
  // fail quietly, and its release of the tables still runs.
  try {
    if (!source::isBrand(src)) return h.classes->create(kShowContractClass, kEngineLibrary);
    auto brand = source::brandOf(src);
    const PluginPlace* place = brand ? pluginPlace(*brand) : nullptr;
    if (!place) return nullptr;
    const bool devMode = h.goVC && h.goVC->lDevMode();
    auto origin = host::classOrigin(*h.classes, place->library, place->module, devMode, true);
    // The class name of a brand form is the prefix followed by the source number, so each brand
    // source needs a class registered under that name.
    return host::createFrom(*h.classes, kBrandShowContractPrefix + std::to_string(src), origin);
  } catch (...) {
    return nullptr;  // nothing is shown
  }
}

}  // namespace

// The length of tcCzak picks the path. Eight characters are a job order: its stored contract is
// shown or, failing that, what a new search for its variant finds. Two characters show the result
// kept from the last search, with no new one. Any other length leaves the record null and ends in
// the message.
void zak_slevy::_zak_zobrazit_slevu(const Value& tcCzak, const Value& teZak, const Value& teVuz,
                                    const Value& tiFlags) {
  const int flags = tiFlags.isNumeric() ? static_cast<int>(tiFlags.integer()) : 0;
  cErrorMessage.clear();
  const std::size_t length = tcCzak.isText() ? db::charCount(tcCzak.text()) : 0;
  db::BagPtr record;
  std::int64_t src = 0;
  std::unique_ptr<ShownCursors> cursors;
  // Copies the current search result into the cursors, but just the parts whose bits are set.
  auto fromEngine = [&](int bits) {
    if (bits & found::kLabour)
      for (const auto& r : oSlevP)
        if (r) cursors->labour(r->p_id, r->s_prace, r->p_popis, r->sp_proc, r->sp_sazba);
    if ((bits & found::kMaterial) && oSlevMsyst) cursors->material(oSlevMsyst->s_mater, oSlevMsyst->sm_proc);
  };
  if (lInitialized && (length == 2 || length == 8) && open_data()) {
    cursors = std::make_unique<ShownCursors>(ds());
    const std::string czak = tcCzak.text();
    if (length == 8) {
      krok([&] {
        auto& ts = ds().area(alias::kTsSmlouvy);
        // The row the table already stands on is taken if it is live and belongs to this job
        // order; otherwise the table is searched. The end-of-table test comes first because there
        // is no row to read there.
        bool stored = !ts.eof() && !ts.deleted() && db::comparePadded(ts.get("czak").text(), czak) == 0;
        if (!stored) stored = ts.seek(Value(czak), "CZAK");
        if (!stored) return;
        record = ts.scatter();
        src = record->get("s_zdroj").integer();
        // A stored source of 0 is read as an ordinary contract.
        if (src == 0) src = source::kContract;
        oSmlouva = record;
        const Value id = record->get("ts_id");
        auto& prace = ds().area(alias::kTfPrace);
        for (const auto& row : rowsByKey(ds().area(alias::kTsSlevp), "TS_ID", id)) {
          const std::int64_t category = row->get("p_id").integer();
          cursors->labour(category, static_cast<int>(row->get("s_prace").integer()), categoryName(prace, category),
                          row->get("sp_proc").number(), row->get("sp_sazba").money());
        }
        for (const auto& row : rowsByKey(ds().area(alias::kTsSlevm), "TS_ID", id))
          cursors->material(static_cast<int>(row->get("s_mater").integer()), row->get("sm_proc").number());
      });
      if (!record) {
        // No applied discount: the contract that a search of the job order's variant finds.
        std::string variant;
        // The variant has to be read now, while the job-order table is open, because the release
        // below gives the table set back.
        krok([&] {
          auto& header = ds().area(alias::kAozak);
          if (header.seek(Value(czak), "CZAK")) variant = header.get("avar").text();
        });
        // The release closes the cursors opened after the tables: made again.
        cursors.reset();
        // The search opens and releases tables itself when oData is null, so the set opened here
        // is given up first.
        releaseOf(oData);
        cursors = std::make_unique<ShownCursors>(ds());
        // A job order that was not found leaves the variant empty and skips the search. The search
        // takes a two-character variant, so "HRX" is cut to "HR".
        if (variant.size() >= 2) {
          const int bits = _zak_zjistit_slevu(Value(variant.substr(0, 2)), teZak, teVuz);
          // The sign is tested before the bits: a failure code such as -1 has all its bits set and
          // would otherwise pass as a contract found.
          if (bits > 0 && (bits & 1) && (bits & found::kContractCode) && oSmlouva) {
            record = oSmlouva;
            src = record->has("s_zdroj") ? record->get("s_zdroj").integer() : 0;
            if (src == 0) src = source::kContract;
            fromEngine(bits);
          }
        }
      }
    } else {
      // These members still hold what the last _zak_zjistit_slevu left. Unlike the job-order path,
      // this one accepts no source but kContract.
      const int bits = iLastZSResult;
      if (bits > 0 && (bits & 1) && iZdrojSlevy == source::kContract && (bits & found::kContractCode) && oSmlouva) {
        record = oSmlouva;
        src = source::kContract;
        fromEngine(bits);
      }
    }
    cursors->top();
  }

  if (record) {
    db::ObjectPtr made = showForm(src);
    // The form must be both types: one takes the contract data, the other is the window that can
    // be tested and released. If either cast fails, no form opens and no message appears.
    auto* form = dynamic_cast<ShowContractForm*>(made.get());
    auto* window = dynamic_cast<host::ui::Form*>(made.get());
    if (form && window) {
      form->oSmlouva = record;
      // A customer or vehicle given by its identifier is not an object and reaches the form as
      // null.
      form->oZakaznik = teZak.isObject() ? teZak.as<db::Bag>() : nullptr;
      form->oVozidlo = teVuz.isObject() ? teVuz.as<db::Bag>() : nullptr;
      form->iFlags = flags;
      form->Show();
      // The window may be gone once Show() returns, so the form's result is read and the window
      // released just when it still exists.
      if (window->exists()) {
        form->oSmlouva = form->oZakaznik = form->oVozidlo = nullptr;
        // Bit 1 of the form's result asks for the shown contract to be applied to the job order.
        if (form->iResult & 1) {
          releaseOf(oData);
          // The contract shown is the one applied.
          if (length == 8) iZdrojSlevy = src;
          // A result other than 1 means the contract was not applied; the engine's own error text
          // is preferred to the general one.
          if (_zak_uplatnit_slevu(tcCzak, Value(6)) != 1)
            fw::messageBox(cErrorMessage.empty() ? text("KRS30681") : cErrorMessage, fw::kMbOk | fw::kMbIconStop,
                           text("KRS30682"));
        }
        window->release();
      }
    }
  } else {
    // An error left by the opening or the search takes precedence over the general text. Bit 1 of
    // the flags picks the title.
    fw::messageBox(cErrorMessage.empty() ? text("KRS30681") : cErrorMessage, fw::kMbOk | fw::kMbIconStop,
                   text((flags & 1) ? "KRS30682" : "KRS30683"));
  }
  // Reached on all paths; it does nothing if the tables were already given back above.
  releaseOf(oData);
}

// Answers 1 when the check ran, whether or not it warned, and a negative code when it failed. At
// most one warning is shown: A for an applied contract with age-dependent rows, B for an applied
// vehicle-age discount, and C, when neither holds, if vehicle-age discounts exist.
int zak_slevy::_zmena_data_registrace(const Value& tcCzak, const Value& tdOld, const Value& tdNew) {
  iResult = 0;
  cErrorMessage.clear();
  lZmenaDataRegistrace = false;
  // Two nulls are equal, but a null and a date differ. Values that are neither null, dates nor
  // date-times count as changed even when they are equal.
  auto sameDate = [](const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (a.isNull()) return true;
    if (a.type() == db::Type::Date) return a.date() == b.date();
    if (a.type() == db::Type::DateTime) return a.dateTime() == b.dateTime();
    return false;
  };
  const std::string czak = tcCzak.isText() ? tcCzak.text() : std::string();
  const char* warning = nullptr;
  bool ok = lInitialized && krok([&] {
    // The check has its own table set, so one that the engine holds in oData stays as it is.
    oDataZmenaDatReg = newDataObject();
    const bool ageTable = host::host().engine->tableExists(schema::kTfStariVozu);
    for (const char* path : {schema::kTfSmlouvy, schema::kTfSlevp, schema::kTfSlevm, schema::kAozak})
      oDataZmenaDatReg->_add_table(Value(path));
    oDataZmenaDatReg->_add_table(Value(schema::kTsSmlouvy), {}, {}, {}, Value(4));
    if (ageTable) oDataZmenaDatReg->_add_table(Value(schema::kTfStariVozu));
    openRegistered(*oDataZmenaDatReg);
  });
  ok = ok && krok([&] {
    // Leaving here is a success without a warning, so the result is still 1.
    if (sameDate(tdOld, tdNew)) return;
    // The invoice date of the job order asked about.
    auto& header = ds().area(alias::kAozak);
    // An invoiced job order gets no warning. An empty invoice date counts as not invoiced.
    if (header.seek(Value(czak), "CZAK")) {
      const Value& invoiced = header.get("adatfa");
      if (invoiced.type() == db::Type::Date && !invoiced.date().isEmpty()) return;
    }
    auto& slevp = ds().area(alias::kTfSlevp);
    // Without both month columns the applied discount is not looked at, and C is the one warning
    // left.
    if (numericColumn(slevp, "mes_od") && numericColumn(slevp, "mes_do")) {
      db::BagPtr record;
      std::int64_t src = source::kNone;
      // For a job order still being created, the discount comes from the last search's
      // entitlements and not from the stored contracts.
      if (host::ui::creatingJobOrder(activeForm())) {
        NarokPtr n = (iLastZSResult > 0 && (iLastZSResult & 1)) ? oSlevy_Narok->bySource(iZdrojSlevy) : nullptr;
        if (n && n->oSmlouva) {
          record = n->oSmlouva;
          src = iZdrojSlevy;
          // This writes into the entitlement's own record, not into a copy.
          record->set("s_zdroj", src);
        }
      } else if (auto& ts = ds().area(alias::kTsSmlouvy); ts.seek(Value(czak), "CZAK")) {
        record = ts.scatter();
        src = record->get("s_zdroj").integer();
        if (src == 0) src = source::kContract;
      }
      if (record && (src == source::kContract || src == source::kNonAddressed)) {
        // The contract of the record itself, by its identifier.
        const Value id = record->getOr("s_id", Value(0));
        // A row depends on age when its two month limits add up to more than zero: 0 and 36 does,
        // 0 and 0 does not.
        auto byAge = [&](const char* alias) {
          for (const auto& row : rowsByKey(ds().area(alias), "S_ID", id))
            if (row->get("mes_od").number() + row->get("mes_do").number() > 0) return true;
          return false;
        };
        if (ds().area(alias::kTfSmlouvy).seek(id, "S_ID") && (byAge(alias::kTfSlevp) || byAge(alias::kTfSlevm)))
          warning = "A";
      } else if (record && src == source::kVehicleAge) {
        warning = "B";
      }
    }
    if (!warning)
      if (auto* age = ds().find(alias::kTfStariVozu)) {
        age->goTop();
        if (!age->eof()) warning = "C";
      }
  });
  if (ok && warning) {
    std::string t;
    if (*warning == 'A')
      t = std::string("Na zakázce je uplatněna zákaznická smlouva, která má některé slevy závislé na stáří vozu.") +
          kCrLf + kCrLf +
          "Chcete-li v zakázce uplatnit slevy s ohledem na vložené/opravené datum registrace vozidla, zrušte "
          "uplatnění smlouvy a pak ji uplatněnte znovu.";
    else if (*warning == 'B')
      t = std::string("Na zakázce je uplatněná sleva závislá na stáří vozu.") + kCrLf + kCrLf +
          "Chcete-li v zakázce uplatnit slevu s ohledem na vložené/opravené datum registrace vozidla, zrušte "
          "uplatnění slevy a pak ji uplatněnte znovu.";
    else
      t = std::string("Existují slevy závislé stáří vozu.") + kCrLf +
          "Po vložení/opravě data uvedení vozidla do provozu se mohl změnit nárok na slevu z práce nebo z materiálu.";
    fw::messageBox(t, fw::kMbOk | fw::kMbIconExclamation, "Upozornění");
  }
  // A negative code set by the failed step is kept; otherwise the failure is reported as -4.
  iResult = ok ? 1 : (iResult < 0 ? iResult : -4);
  releaseOf(oDataZmenaDatReg);
  return iResult;
}

// The result is kept aside so that the tables are given back whatever the picker answers.
int zak_slevy::_zak_vybrat_pojistovnu() {
  const int r = zobraz_seznam_pojistoven();
  releaseOf(oData);
  return r;
}

// When the picker cannot be made, the source is cleared and -1 returned. The object stays owned by
// `made` while _do runs, since the picker pointer does not own it.
int zak_slevy::zobraz_seznam_pojistoven() {
  auto& h = host::host();
  db::ObjectPtr made;
  try {
    if (h.classes) made = h.classes->create(kInsurerPickerClass, kEngineLibrary);
  } catch (const std::exception&) {
    made = nullptr;
  }
  auto* picker = dynamic_cast<InsurerPicker*>(made.get());
  if (!picker) {
    iZdrojSlevy = source::kNone;
    return -1;
  }
  return picker->_do(*this);
}

}  // namespace discount
