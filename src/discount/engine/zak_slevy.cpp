/*
 * Prepares and runs the discount search and reads the discount a job order already has. search()
 * frames a run: it clears the results, opens the tables unless oData is already held, checks the
 * parameters, runs the given work and returns a code in iResult. The parameter check must come
 * before the work, because it fills the variant, customer, vehicle and contract code that the
 * sources are searched by. Steps run inside krok and answer false on failure, which stops the
 * chain. Results stay in members that later calls read.
 */
#include "discount/engine/zak_slevy.h"

#include "discount/engine/akce_na_dily.h"
#include "discount/rules/rows.h"
#include "host/db/deleted_rows.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/vehicles.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

namespace {

// The host's error of a member that is not an object.
constexpr int kNotAnObject = 1924;
constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";


host::ui::Form* activeForm() {
  auto* h = host::currentHost();
  return h && h->ui ? h->ui->activeForm() : nullptr;
}

}  // namespace

zak_slevy::zak_slevy() : EngineState(kEngineClass) {
  oCL = std::make_shared<fw::krs_class_lib>("_COM_");
  // An error here is reported as "Konflikt:" with its procedure, line and
  // number, since the error writer may not exist yet.
  lInitialized = initStep(
      [&] {
        fw::HostChecks checks;
        checks.libraries = {"KRS", "DBC"};
        checks.goVcMissing = fw::msg("KRS30647");
        checks.goErMissing = fw::msg("KRS30648");
        hostChecks(checks);
        // Made within the guarded step, because vehicleOf calls oVozy without testing it; a
        // missing one leaves the engine uninitialized.
        oVozy = std::dynamic_pointer_cast<fw::O_VOZY>(fw::createFrameworkObject("O_VOZY", fw::kLibVehicles));
        if (!oVozy) host::raise(kNotAnObject, "OVOZY is not an object");
      },
      fw::Text());
  // After a failed start, iResult is left as it is, so that search() can return its error code.
  if (lInitialized) iResult = 0;
}

// The revert comes before the tables are given back, since a discard passes over aliases that are
// no longer open. Its exceptions are swallowed because none may leave a destructor.
zak_slevy::~zak_slevy() {
  oSazby.reset();
  try {
    revert();
  } catch (...) {
  }
  releaseData();
  releaseOf(oDataMatSleva);
  releaseOf(oDataMatCena);
}

void zak_slevy::releaseData() { releaseOf(oData); }

// The member is emptied before the set is given back, so a repeated call finds null and returns at
// once.
void zak_slevy::releaseOf(std::shared_ptr<fw::DataObject>& data) {
  if (!data) return;
  auto held = std::move(data);
  data.reset();
  fw::giveBackTableSet(std::move(held));
}

// A failed opening ends the step through refuse(), so callers run this inside krok.
void zak_slevy::openRegistered(fw::DataObject& data) {
  if (!openDataTables(data, text("KRS30645"))) host::refuse();
}

// Inside a transaction nothing is discarded and the notes are kept. The current host is tested
// because the destructor also comes here, possibly with no host left.
void zak_slevy::revert() {
  auto* h = host::currentHost();
  if (!h || !h->engine) return;
  if (ds().txnLevel() > 0) return;
  written_.discard(ds());
}

int zak_slevy::headerBuffering() const {
  // A header table that its caller already buffers keeps its mode: its
  // pending rows would refuse a change of mode (1545).
  auto* wa = ds().find(alias::kAozak);
  return wa && wa->buffering() > db::buffering::kNone ? 0 : db::buffering::kRowPessimistic;
}

int zak_slevy::tableBuffering(const char* alias) const {
  // A table that its caller already buffers by table keeps its mode (its
  // pending rows would refuse another); else the engine's table buffering.
  auto* wa = ds().find(alias);
  // Row buffering is not enough here: a table that its caller buffers by row is still asked for
  // table buffering.
  return wa && wa->buffering() >= db::buffering::kTablePessimistic ? 0 : db::buffering::kTablePessimistic;
}

// Also sets the two flags that say which optional tables exist, and the search relies on them.
// With repricing, three more tables are opened.
bool zak_slevy::open_data(bool repricing) {
  return krok([&] {
    // The tables asked for and the openings read one state of the catalog.
    db::ReadsHeld reads(ds());
    auto& engine = *host::host().engine;
    lStariVozu = engine.tableExists(schema::kTfStariVozu);
    // The membership discount needs both tables; with one missing, neither is opened.
    lKartaClenstvi = engine.tableExists(schema::kKartaDelkaClenstvi) && engine.tableExists(schema::kKartaStariVozu);
    fw::TableSet tables = {
        {schema::kTfSmlouvy, 0},
        {schema::kTfSlevp, 0},
        {schema::kTfSlevm, 0},
        {schema::kTfPrace, 0},
        {schema::kTsSmlouvy, tableBuffering(alias::kTsSmlouvy)},
        {schema::kTsSlevp, tableBuffering(alias::kTsSlevp)},
        {schema::kTsSlevm, tableBuffering(alias::kTsSlevm)},
        {schema::kAozak, headerBuffering()},
        {schema::kAopozice, tableBuffering(alias::kAopozice)},
        {schema::kSkobjed, tableBuffering(alias::kSkobjed)},
        {schema::kSkrezer, tableBuffering(alias::kSkrezer)},
        {schema::kSkkobjed, tableBuffering(alias::kSkkobjed)},
        {schema::kSkdoda, 0},
        {schema::kSkarty, tableBuffering(alias::kSkarty)},
        {schema::kSklad, 0},
        {kWorkshopSettings, 0},
        {schema::kKarta, 0},
        {schema::kVzk, 0},
        {schema::kVehicleTable, 0},
        {schema::kCenikX, 0},
    };
    // Optional tables are listed just when they exist, because a table that cannot be opened fails
    // the whole step.
    if (lStariVozu) tables.emplace_back(schema::kTfStariVozu, 0);
    if (lKartaClenstvi) {
      tables.emplace_back(schema::kKartaDelkaClenstvi, 0);
      tables.emplace_back(schema::kKartaStariVozu, 0);
    }
    if (repricing)
      for (const char* path : {schema::kSklady, schema::kSrabaty, schema::kRabatGroups}) tables.emplace_back(path, 0);
    // The set is stored before it is opened, so that after a failed opening the caller can still
    // give it back.
    oData = tableSetDataObject(tables);
    openRegistered(*oData);
  });
}

// Blank strings of two and eight characters stand for no variant and no job order. The material
// discounts are set to empty objects and not to null, so that their fields can be read without a
// test.
void zak_slevy::resetSearch() {
  iResult = 0;
  cErrorMessage.clear();
  oZakaznik = oVozidlo = oZakazka = nullptr;
  cVar = "  ";
  cCzak = "        ";
  iCisloKarty = iS_id = 0;
  iPocet_neadres = 0;
  iZdrojSlevy = source::kNone;
  oSlevy_Narok->clear();
  oRS = Value();
  oSleva_Uplatnena = add_narok_create_element();
  oSlevM = materialDiscount();
  oSlevMsyst = materialDiscount();
}

template <typename Work>
int zak_slevy::search(const Value& tcVar, const Value& teZak, const Value& teVuz, const Value& tiCisloKarty,
                      Work&& work) {
  if (!lInitialized) {
    // An engine that failed to start answers with its own negative code if it has one, otherwise
    // with -4.
    if (iResult >= 0) iResult = -4;
    return iResult;
  }
  auto& session = ds();
  // The search only reads: its reads share one read transaction.
  db::ReadsHeld reads(session);
  // Deleted rows are hidden while the search runs, and the session's own setting is put back
  // before the return.
  const bool hidden = session.deletedHidden();
  session.setDeletedHidden(true);
  resetSearch();
  // Tables that were already open belong to an outer call and stay open afterwards.
  const bool ownData = !oData;
  // Each part runs just if the one before it succeeded, so the work can count on open tables and
  // checked parameters.
  bool ok = (!ownData || open_data()) && test_parametru(tcVar, teZak, teVuz, tiCisloKarty) && work();
  // The done bit is added to the bits of what was found, so a search that found nothing still
  // gives a positive result. A failure keeps its negative code or becomes -4.
  if (ok) iResult |= found::kDone;
  else if (iResult >= 0) iResult = -4;
  if (ownData) releaseData();
  session.setDeletedHidden(hidden);
  return iResult;
}

int zak_slevy::_zak_zjistit_slevu(const Value& tcVar, const Value& teZak, const Value& teVuz,
                                  const Value& tiCisloKarty) {
  search(tcVar, teZak, teVuz, tiCisloKarty, [&] {
    // A variant that bars discounts skips the sources and the brand plug-ins, but the discount
    // already applied to a job order is still read below.
    if (integerMember(oVzk.get(), "zakaz_slev") == 0) {
      // The sources are asked in this order until a step fails. The age-aware contract search
      // replaces the plain one when the tariff tables have month columns.
      bool steps = (lSmlStariVozu ? prohledej_smlouvy_2() : prohledej_smlouvy()) &&
                   (!lStariVozu || prohledej_stari_vozu()) && prohledej_kartu_zakaznika() &&
                   prohledej_kartu_vozidla() && prohledej_variantu() && prohledej_kartovy_system() &&
                   prohledej_neadresne_smlouvy();
      // The brand plug-ins are asked also after a failed step.
      zjisti_znackove_slevy();
      if (!steps) return false;
    }
    // The job-order number is set just for an eight-character parameter. The snapshot comes second
    // because it copies the applied discount that the first step finds.
    if (!db::trimRight(cCzak).empty()) return zjisti_uplatnenou_slevu() && napln_puvodni_slevu();
    return true;
  });
  // Kept apart from iResult, which other calls overwrite; showing a contract by its variant and
  // the registration-date check read this copy.
  iLastZSResult = iResult;
  return iResult;
}

// Searches the contracts alone. The identifier is set inside the work because resetSearch clears
// it at the start. iLastZSResult is left as it was.
int zak_slevy::_napln_objekt_smlouvy(const Value& tiS_id, const Value& tcVar, const Value& teZak,
                                     const Value& teVuz) {
  return search(tcVar, teZak, teVuz, {}, [&] {
    return test_parametru_napln_objekt_smlouvy(tiS_id) && (lSmlStariVozu ? prohledej_smlouvy_2() : prohledej_smlouvy());
  });
}

int zak_slevy::_zak_ulozit_slevu(const Value&) { return iResult; }

bool zak_slevy::test_parametru_napln_objekt_smlouvy(const Value& tiS_id) {
  // A value that is not a number gives 0, the same as after a reset.
  return krok([&] { iS_id = tiS_id.isNumeric() ? tiS_id.integer() : 0; });
}

// The open card's end customer wins over the parameter unless lForceCustomer is set. Otherwise a
// number is read as a customer record and an object is taken as given, once the fields used later
// are present with the right types.
bool zak_slevy::customerOf(const Value& teZak) {
  // The job-order card's end customer, while the card is the active form.
  if (!lForceCustomer)
    if (auto endCustomer = host::ui::jobOrderObject(activeForm(), "oKoncovy")) {
      oZakaznik = endCustomer;
      return true;
    }
  if (teZak.isNumeric()) {
    if (teZak.number() < 1) refuseWith(texts("KRS30652", "KRS30654"));
    auto& h = host::host();
    // The record is read in the engine's own data session.
    auto card = h.goVC->Zakaznik_Karta(teZak, 2, 3, ds().id()).as<db::Bag>();
    if (!card) refuseWith(text("KRS30655"));
    if (!card->has("z_smlcis")) refuseWith(texts("KRS30656", "KRS30657") + " .z_smlcis");
    if (!card->get("z_smlcis").isText()) refuseWith(texts("KRS30656", "KRS30658"));
    oZakaznik = card;
    return true;
  }
  if (teZak.isObject()) {
    auto customer = teZak.as<db::Bag>();
    // An object that is not a record is refused with the same message as a record without the
    // field.
    if (!customer || !customer->has("z_smlcis")) refuseWith(texts("KRS30656", "KRS30657") + " .z_smlcis");
    if (!customer->get("z_smlcis").isText())
      refuseWith(texts("KRS30656", "KRS30659") + " .z_smlcis " + text("KRS30660"));
    if (!customer->has("z_smldp")) refuseWith(texts("KRS30661", "KRS30657") + " .z_smldp");
    // A customer passed as an object must hold a real date here; a null is refused.
    if (customer->get("z_smldp").type() != db::Type::Date)
      refuseWith(texts("KRS30661", "KRS30659") + " .z_smldp " + text("KRS30662"));
    oZakaznik = customer;
    return true;
  }
  refuseWith(texts("KRS30652", "KRS30663"));
}

// Having no vehicle is allowed: a parameter that is neither number nor object leaves oVozidlo null
// and succeeds. The model code is checked for both kinds of input, because test_parametru reads it
// as text.
bool zak_slevy::vehicleOf(const Value& teVuz) {
  oVozidlo = nullptr;
  if (teVuz.isNumeric()) {
    if (teVuz.number() < 1) refuseWith(texts("KRS30652", "KRS30664"));
    auto vehicle = oVozy->call_frm(teVuz, Value(1), Value(fw::kVozyObject)).as<db::Bag>();
    // The vehicle module answers a blank record (v_id 0) for an id it does not know.
    if (!vehicle || integerMember(vehicle.get(), "v_id") == 0) refuseWith(text("KRS30665"));
    oVozidlo = vehicle;
  } else if (teVuz.isObject()) {
    oVozidlo = teVuz.as<db::Bag>();
    if (!oVozidlo) refuseWith(texts("KRS30666", "KRS30667") + " .v_kodmod");
  } else {
    return true;  // no vehicle
  }
  if (!oVozidlo->has("v_kodmod")) refuseWith(texts("KRS30666", "KRS30667") + " .v_kodmod");
  if (!oVozidlo->get("v_kodmod").isText())
    refuseWith(texts("KRS30666", "KRS30659") + " .v_kodmod " + text("KRS30668"));
  return true;
}

bool zak_slevy::test_parametru(const Value& tcVar, const Value& teZakIn, const Value& teVuzIn,
                               const Value& tiCisloKarty) {
  // The numbered steps build on each other: the job order can supply the customer and vehicle, and
  // the vehicle can then override the customer's contract code.
  return krok([&] {
    Value teZak = teZakIn, teVuz = teVuzIn;
    // 1. The markers of every variant and every model, padded in characters.
    auto& slevm = ds().area(alias::kTfSlevm);
    // In UTF-8 the mark takes three bytes but is one character, so the padding counts characters:
    // at a width of 2 it is followed by one blank.
    cVarVse = db::padRight("…", static_cast<std::size_t>(slevm.fieldWidth("t_var")));
    cKodModVse = db::padRight("…", static_cast<std::size_t>(slevm.fieldWidth("m_kodmod")));
    cKodMod = cKodModVse;
    lSmlouvaNaVozidlo = false;

    // 2, 3. The variant, or the job order and its variant.
    if (!tcVar.isText()) refuseWith(texts("KRS30649", "KRS30650"));
    const std::string& var = tcVar.text();
    const std::size_t length = db::charCount(var);
    if (length == 2) {
      cVar = var;
    } else if (length == 8) {
      auto header = najdi_zakazku(var);
      if (!header) refuseWith(text("KRS30651"));
      oZakazka = header;
      cCzak = var;
      // The variant is the start of the job-order number: "HR000001" gives "HR".
      cVar = std::string(db::charPrefix(var, 2));
      // A customer passed in wins over the header. Otherwise f_id is used unless it is 0: with
      // f_id 0 and z_id 57, customer 57 is read.
      if (!teZak.isNumeric() && !teZak.isObject()) {
        std::int64_t endCustomer = integerMember(header.get(), "f_id");
        teZak = Value(endCustomer != 0 ? endCustomer : integerMember(header.get(), "z_id"));
      }
      // A header with v_id 0 leaves the parameter as it is, which means no vehicle.
      if (!teVuz.isNumeric() && !teVuz.isObject() && integerMember(header.get(), "v_id") > 0)
        teVuz = Value(integerMember(header.get(), "v_id"));
    } else {
      refuseWith(texts("KRS30652", "KRS30653"));
    }

    // 4. The variant record.
    if (!napln_ovzk_jine_varianty(cVar)) host::refuse();

    // 5, 6. The customer and the contract code.
    customerOf(teZak);
    const int codeWidth = ds().area(alias::kTfSmlouvy).fieldWidth("s_kod");
    // Padded to the width of the contract table's code column, so that both have the same length.
    cS_kod = db::padRight(oZakaznik->get("z_smlcis").text(), static_cast<std::size_t>(codeWidth));
    Value valid = oZakaznik->get("z_smldp");
    // A null date becomes an empty one.
    dS_plat = valid.isNull() ? db::Date() : valid.date();

    // 7, 8. The vehicle, its model and the contract written on it.
    vehicleOf(teVuz);
    if (oVozidlo) {
      const std::string& model = oVozidlo->get("v_kodmod").text();
      // A blank model counts as the marker for every model; others are padded to the marker's
      // width.
      cKodMod = db::trimRight(model).empty() ? cKodModVse : db::padRight(model, db::charCount(cKodModVse));
      auto code = textMember(oVozidlo.get(), "v_s_kod");
      // A blank contract code on the vehicle leaves the customer's code and date in force.
      if (code && !db::trimRight(*code).empty()) {
        cS_kod = db::padRight(*code, static_cast<std::size_t>(codeWidth));
        // No end date is read from the vehicle, so a far one replaces the customer's.
        dS_plat = db::Date::ymd(2999, 12, 31);
        lSmlouvaNaVozidlo = true;
      }
    }

    // 9. The brand: a variant of no brand takes the vehicle's.
    iZnacka_id = znacka_dotazu(integerMember(oVozidlo.get(), "v_id"));

    // 10. The technician's entitlement comes first.
    if (lSlevaTechnik) {
      oSleva_Zakazka = add_narok_create_element();
      oSleva_Zakazka->iZdrojSlevy = source::kJobOrderCard;
      oSleva_Zakazka->oSmlouva = create_element_smlouva();
      // Added before the sources are searched. For a job order, zjisti_uplatnenou_slevu later
      // replaces this empty entry with the discount actually applied.
      oSlevy_Narok->add(oSleva_Zakazka, keyOf(source::kJobOrderCard));
    }

    // 11, 12. The card asked for; the tariff with vehicle-age rows.
    if (tiCisloKarty.isNumeric() && tiCisloKarty.number() > 0) iCisloKarty = tiCisloKarty.integer();
    // Both tariff tables need the month column, otherwise the plain contract search is used.
    lSmlStariVozu = numericColumn(slevm, "mes_od") && numericColumn(ds().area(alias::kTfSlevp), "mes_od");
  });
}

// Reads the applied discount from the stored contract or, when there is none, from the discount
// fields of the job order. With appliedOwn the current row is not trusted and the contract is
// always looked up.
bool zak_slevy::zjisti_uplatnenou_slevu(bool appliedOwn) {
  return krok([&]() -> bool {
    auto result = add_narok_create_element();
    auto scratch = add_narok_create_element();
    auto& ts = ds().area(alias::kTsSmlouvy);
    const Value czak{cCzak};
    bool stored =
        !appliedOwn && !ts.eof() && !ts.deleted() && db::comparePadded(ts.get("czak").text(), cCzak) == 0;
    if (!stored) stored = ts.seek(czak, "CZAK");

    if (stored) {
      auto record = ts.scatter();
      // The descriptions start blank, so they are present even when the customer card adds none.
      record->set("s_popis_mat", "").set("s_popis_poz", "");
      std::int64_t src = record->get("s_zdroj").integer();
      if (src == 0) src = source::kContract;
      result->oSmlouva = record;
      result->iZdrojSlevy = src;
      // The card searches below write into the scratch copy, from which just the descriptions are
      // taken; the stored percentages stay as they were applied.
      scratch->oSmlouva = record->clone();
      scratch->iZdrojSlevy = src;
      const Value id = record->get("ts_id");

      auto& slevm = ds().area(alias::kTsSlevm);
      if (slevm.seek(id, "TS_ID")) {
        int code = static_cast<int>(slevm.get("s_mater").integer());
        double percent = slevm.get("sm_proc").number();
        // The material discount is kept twice: with the code as stored and with the engine's own
        // kind.
        result->oSlevMsyst = materialDiscount(code, percent);
        result->oSlevM = materialDiscount(engineKind(code), percent);
        if (src == source::kCustomerCard && prohledej_kartu_zakaznika_material(*scratch))
          result->oSmlouva->set("s_popis_mat", scratch->oSmlouva->get("s_popis_mat"));
      }
      for (const auto& row : rowsByKey(ds().area(alias::kTsSlevp), "TS_ID", id))
        result->oSlevP.push_back(labourRow(row->get("p_id").integer(), static_cast<int>(row->get("s_prace").integer()),
                                           row->get("sp_sazba").money(), row->get("sp_proc").number()));
      if (!result->oSlevP.empty() && src == source::kCustomerCard && prohledej_kartu_zakaznika_prace(*scratch))
        result->oSmlouva->set("s_popis_poz", scratch->oSmlouva->get("s_popis_poz"));
    } else {
      // The job order's own discount fields.
      const db::Bag* header = oZakazka.get();
      const std::int64_t kind = integerMember(header, "aslevj");
      const double percent = numberMember(header, "asleva");
      const double materialPercent = numberMember(header, "aslevm");
      // A missing or non-numeric rate counts as zero.
      const db::Money rate = member(header, "pev_saz").isNumeric() ? member(header, "pev_saz").money() : db::Money();
      if (kind != 0) {
        result->iZdrojSlevy = kind == 7 ? source::kCustomerCard : source::kJobOrderCard;
        result->oSmlouva = create_element_smlouva();
        result->oSmlouva->set("ts_id", Value(-999999)).set("s_popis_mat", "").set("s_popis_poz", "");
      }
      struct Own {
        int material = 0;
        double mPercent = 0;
        int labour = 0;
        double lPercent = 0;
        db::Money lRate{};
      } own;
      auto rateOrPercent = [&] {
        // A rate above zero wins over the percentage: with pev_saz 450 the labour kind is 1 at
        // 450, and with pev_saz 0 and asleva 10 it is 2 at 10 percent.
        own.labour = rate > db::Money() ? 1 : 2;
        if (own.labour == 1) own.lRate = rate;
        else own.lPercent = percent;
      };
      // Fills material first, then labour. Kind 1 with asleva 10 gives 10 percent on both; kind 4
      // with aslevm 5, asleva 10 and no rate gives 5 on material and 10 on labour. Kind 7 sets
      // nothing here, as its values come from the customer card below.
      switch (kind) {
        case 1: own = {3, percent, 2, percent}; break;
        case 2: rateOrPercent(); break;
        case 3: own = {3, percent}; break;
        case 4: own = {3, materialPercent}; rateOrPercent(); break;
        case 5: own = {5, percent}; break;
        case 6: own = {6, percent}; break;
        default: break;
      }
      if (own.labour > 0) result->oSlevP.push_back(labourRow(kAllCategories, own.labour, own.lRate, own.lPercent));
      if (own.material > 0) {
        // The reverse of the stored case: the engine's kind is known here and the stored code is
        // derived from it.
        result->oSlevMsyst = materialDiscount(storedCode(own.material), own.mPercent);
        result->oSlevM = materialDiscount(own.material, own.mPercent);
      }
      // Both card searches must succeed, otherwise the step fails before the applied discount is
      // replaced.
      if (kind == 7 && !(prohledej_kartu_zakaznika_material(*result) && prohledej_kartu_zakaznika_prace(*result)))
        return false;
    }
    // The bits follow from what was filled in: one labour row and no material gives kLabour alone.
    result->iResult = (result->oSlevP.empty() ? 0 : found::kLabour) | (result->oSlevM->s_mater > 0 ? found::kMaterial : 0);
    oSleva_Uplatnena = result;
    if (oSlevy_Narok->hasSource(source::kJobOrderCard)) {
      oSlevy_Narok->remove(keyOf(source::kJobOrderCard));
      oSlevy_Narok->add(result, keyOf(source::kJobOrderCard));
    }
    return true;
  });
}

// Keeps the discount as it was found, apart from later changes to the applied one. The contract
// and material objects are copied, but the labour list shares its row objects, so a row changed in
// place shows in both.
bool zak_slevy::napln_puvodni_slevu() {
  return krok([&] {
    const auto& applied = oSleva_Uplatnena ? *oSleva_Uplatnena : *add_narok_create_element();
    auto snapshot = add_narok_create_element();
    snapshot->iZdrojSlevy = applied.iZdrojSlevy;
    if (applied.oSmlouva) snapshot->oSmlouva = applied.oSmlouva->clone();
    snapshot->oSlevM = applied.oSlevM->copy();
    snapshot->oSlevMsyst = applied.oSlevMsyst->copy();
    snapshot->oSlevP = applied.oSlevP;
    snapshot->iResult = applied.iResult;
    oSleva_Puvodni = snapshot;
  });
}

// Looks first for a row of the category itself and then for one valid for all categories; a kind
// of -1 accepts any kind. With 5 percent for all listed before 10 percent for category 12, asking
// for 12 gives 10.
bool zak_slevy::objekt_slevy_na_konkretni_pozici(std::int64_t category, const LabourRows& rows, LabourPtr& row,
                                                 int kind) {
  return krok([&] {
    auto fits = [&](const LabourPtr& r, std::int64_t p) { return r && r->p_id == p && (kind == -1 || r->s_prace == kind); };
    for (std::int64_t p : {category, kAllCategories})
      for (const auto& r : rows)
        if (fits(r, p)) {
          row = r;
          return;
        }
    // With no match the caller gets a row of kind 0, not null.
    row = labourRow(kAllCategories, 0);
  });
}

}  // namespace discount
