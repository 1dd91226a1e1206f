// The part-reservation core: the request and its checks, the driver over
// parts and warehouses with substitutes, the reservation rows, the commits
// and the two editions' classes.
#include "joborder/items/reservations.h"

#include <cstdlib>
#include <thread>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/step.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/session_tables.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

using db::Value;
namespace r = reservation;

namespace {

// Turns a request for parts into reservation rows and matching changes of the stock items'
// reserved quantity. write() resets the call's state, test_parametru normalises the arguments into
// oDily, and rezervace_ walks those parts through rezervace_dilu, which looks up the stock item,
// and rezervace_zapis, which writes the row. call_ and oSklad carry the current part, its result
// and the stock record between these steps. Rows are either committed one by one under the stock
// row's lock or buffered until _save, and the bookkeeping in callRows_ and callStock_ lets a
// failed call take back its buffered share alone.
constexpr const char* kAozak = "aozak";
constexpr const char* kSkrezer = "skrezer";
constexpr const char* kSkobjed = "skobjed";
constexpr const char* kSkkobjed = "skkobjed";
constexpr const char* kSklad = "sklad";
constexpr const char* kSklady = "sklady";
constexpr const char* kSnahrady = "snahrady";
constexpr const char* kSettings = "zakazky";
constexpr const char* kAddedSkrezer = "cAddedSkrezer";
constexpr const char* kAddedSkobjed = "cAddedSkobjed";
constexpr const char* kAddedSkkobjed = "cAddedSkkobjed";
constexpr std::chrono::seconds kIdLimit{15};

// Anything that is not numeric counts as 0 here, so arguments and fields that were left out need
// no check of their own.
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0; }
std::int64_t integerOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }
double fieldNumber(const db::Bag& b, std::string_view f) { return numberOf(b.getOr(f, {})); }

// A piece of a warehouse list: a number above 0, or nothing.
std::optional<std::int64_t> warehouseOf(const std::string& t) {
  // The whole text must be a number: "4" gives 4, while "4x" gives nothing because strtod stops
  // before the end. The negated comparison also drops NaN. A fraction is cut, so "4.7" gives 4.
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double n = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !(n > 0)) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

}  // namespace

ReservationService::ReservationService(const char* className, ReservationEdition edition)
    : JobOrderService(className, {.init = Initialisation::Lazily,
                                  .libraries = {"KRS", "106"},
                                  .idAllocator = true,
                                  .writtenWord = "rezervace"}),
      edition_(edition) {}

ReservationService::~ReservationService() {
  // An exception leaving a destructor would end the program, so a failure while the price list is
  // released is swallowed.
  try {
    oDataCenik.reset();
  } catch (...) {
  }
}

std::vector<ServiceTable> ReservationService::tables() const {
  namespace s = host::schema;
  // With immediate commits one row at a time is written and stored. Buffered rows need table
  // buffering, which can hold the changes of many rows until _save.
  const int written = lTableUpdateWhenWrite ? db::buffering::kRowPessimistic : db::buffering::kTableOptimistic;
  std::vector<ServiceTable> t = {{.path = s::kAozak, .tag = "CZAK"},
                                 {.path = s::kSkrezer, .buffering = written, .written = true},
                                 {.path = s::kSkobjed, .buffering = written, .written = true},
                                 {.path = s::kSklad, .buffering = written, .written = true},
                                 {.path = s::kSkkobjed, .buffering = written, .written = true},
                                 {.path = s::kSklady, .tag = "SKLAD_ID"}};
  // The edition decides whether this table is opened: zmena_dilu switches defaultOrderType off and
  // so works without it.
  if (edition_.defaultOrderType) t.push_back({.path = s::kSkurgent});
  t.push_back({.path = s::kSkdoda});
  t.push_back({.path = s::kSnahrady});
  t.push_back({.path = s::kVzk, .tag = "DZTZ"});
  t.push_back({.path = s::kWorkshopSettings});
  return t;
}

int ReservationService::typRezObj() const { return static_cast<int>(integerOf(iTypRezObj)); }

int ReservationService::write(const Value& tcCzak, const Value& teDil, const Value& tnMnoz, const Value& tyCena,
                              const Value& teSklad, const Value& tiFlags, const Value& tcNazev, const Value& tnSleva,
                              const Value& tcTypOb, const Value& tcPaket, const Value& tiAjobs_id) {
  // call_ is reset before test_parametru empties oDily, because call_.part points into that vector
  // and would otherwise dangle from the previous call.
  call_ = Call{};
  call_.tcTypOb = tcTypOb;
  call_.tcPaket = tcPaket;
  callRows_.clear();
  callStock_.clear();
  callLists_.clear();
  callOrderTypes_.clear();
  // The driver runs only when the request passed its checks. Any result other than 1 counts as a
  // failed call.
  const int rc = entry([&] {
    return test_parametru(tcCzak, teDil, tnMnoz, tyCena, teSklad, tiFlags, tcNazev, tnSleva, tiAjobs_id) &&
           rezervace_();
  });
  // A failed call takes back what it left in the buffers; the rows of
  // earlier calls that succeeded stay for _save.
  if (rc != 1) revertCall();
  // The bookkeeping is dropped after a success too, so that a later call that fails cannot take
  // back the rows of this one.
  callRows_.clear();
  callStock_.clear();
  return rc;
}

// ---- A. The request.

std::vector<std::int64_t> ReservationService::warehouseList(const Value& form, bool zeroMeansAll,
                                                            const std::vector<std::int64_t>& fallback) {
  // A positive number is one warehouse and a text is a list of them; any other form, a 0 included,
  // gives all warehouses or the fallback. A text without a usable piece gives an empty list, not
  // the fallback, and the part is then looked for in no warehouse.
  std::vector<std::int64_t> list;
  if (form.isNumeric() && form.number() > 0) {
    list.push_back(static_cast<std::int64_t>(form.number()));
  } else if (form.isText()) {
    for (const auto& piece : db::listEntries(form.text()))
      if (auto id = warehouseOf(piece)) list.push_back(*id);
  } else {
    return zeroMeansAll ? allWarehouses_ : fallback;
  }
  // A warehouse named twice: the collection refuses the second key.
  auto keyed = db::Collection::make();
  // keyed is filled for its check of the keys alone; the caller gets the plain list in the order
  // given.
  for (auto id : list) keyed->add(Value(id), std::to_string(id));
  return list;
}

bool ReservationService::test_parametru(const Value& tcCzak, const Value& teDil, const Value& tnMnoz,
                                        const Value& tyCena, const Value& teSklad, const Value& tiFlags,
                                        const Value& tcNazev, const Value& tnSleva, const Value& tiAjobs_id) {
  return step([&] {
    auto& ds = session();
    // The quantity argument belongs to a part given as text. Parts in a collection carry their own
    // nMnoz, which is not checked here; one of 0 or less simply reserves nothing.
    if (teDil.isText()) {
      require(tnMnoz.isNumeric(), "Nesprávně předaný parametr nMnoz - očekává se numerická hodnota");
      require(tnMnoz.number() > 0, "Nepřípustná hodnota parametru nMnoz - hodnota musí být kladné číslo");
    }
    require(iTypRezObj.isNumeric(), "Nepřípustná hodnota vlastnosti iTypRezObj - očekává se numerická hodnota");
    const double kind = iTypRezObj.number();
    // Any other kind would write rows bound to neither a job order nor a customer.
    require(kind == r::kForJobOrder || kind == r::kForCustomer || kind == r::kForStock,
            "Nepřípustná hodnota vlastnosti iTypRezObj - očekává se 0 (zakázka), 1 (zákazník) nebo 2 (sklad)");
    if (kind == r::kForJobOrder) {
      require(tcCzak.isText(), "Nesprávně předaný parametr cCzak - očekává se znaková hodnota");
      const std::string& czak = tcCzak.text();
      require(db::charCount(czak) == 8, "Nepřípustná hodnota parametru cCzak - délka musí být 8 znaků");
      auto& aozak = ds.area(kAozak);
      require(aozak.seek(Value(czak), "CZAK"), "Zakázka " + czak + " neexistuje");
      oAozak = aozak.scatter();
      require(oAozak->get("adatfa").empty(), "Zakázka " + czak + " je již uzavřená");
      auto& settings = ds.area(kSettings);
      settings.goTop();
      // An empty settings table counts as 0, which lets operations on ended job orders through. An
      // end date in adatuk therefore refuses the job order only when z_ukonzak is above 0, whereas
      // a date in adatfa refuses it in any case.
      const double ended = settings.eof() ? 0 : numberOf(settings.get("z_ukonzak"));
      require(oAozak->get("adatuk").empty() || !(ended > 0),
              "Zakázka " + czak +
                  " je již ukončená a na ukončených zakázkách není povoleno provádět operace");
      // Set after all checks of the job order, so a refused number does not get into cCzak.
      cCzak = czak;
    } else if (kind == r::kForCustomer) {
      // For a customer the first argument carries the customer's id; fillRequestFields later
      // writes it to z_id.
      iZ_id = tcCzak;
    }

    // The call's warehouses.
    allWarehouses_.clear();
    // The index order is switched off so that the walk lists the warehouses in record order, and
    // is put back afterwards for whoever uses the table next. This order is also the order in
    // which stock is tried when no warehouse was named.
    auto& sklady = ds.area(kSklady);
    const std::string order = sklady.order();
    sklady.clearOrder();
    for (sklady.goTop(); !sklady.eof(); sklady.skip()) allWarehouses_.push_back(sklady.get("sklad_id").integer());
    sklady.setOrder(order);
    const auto callList = warehouseList(teSklad, true, {});
    oSklady = db::Collection::make();
    for (auto id : callList) oSklady->add(Value(id), std::to_string(id));

    // Defaults of the call.
    const std::optional<db::Money> price =
        tyCena.isNumeric() ? std::optional<db::Money>(tyCena.money()) : std::nullopt;
    // An omitted price stays nullopt, distinct from a given price of 0, because cena_radku falls
    // back to the issue price when none was given. Flags, discount and job id have no such
    // distinction and become 0.
    const std::int64_t flags = integerOf(tiFlags);
    const std::string name = tcNazev.isText() ? tcNazev.text() : std::string();
    const double discount = numberOf(tnSleva);
    const std::int64_t jobs = integerOf(tiAjobs_id);

    oDily.clear();
    // Parts of a collection inherit the call's warehouses, flags and job id when they lack their
    // own. Price, name and discount are not inherited: a part without them has none, even if the
    // call passed some.
    if (auto parts = teDil.as<db::Collection>()) {
      for (std::size_t i = 1; i <= parts->count(); ++i) {
        auto o = parts->item(i).as<db::Bag>();
        Part p;
        if (o) {
          const Value sjkpov = o->getOr("cSjkpov", {});
          p.cSjkpov = sjkpov.isText() ? sjkpov.text() : std::string();
          p.nMnoz = numberOf(o->getOr("nMnoz", {}));
          p.oSklady = o->has("eSklad") ? warehouseList(o->get("eSklad"), false, callList) : callList;
          const Value cena = o->getOr("yCena", {});
          if (cena.isNumeric()) p.yCena = cena.money();
          // The test is whether the part has the field, not whether its value is set: a part with
          // iFlags 0 switches the call's option bits off for itself.
          p.iFlags = o->has("iFlags") ? integerOf(o->get("iFlags")) : flags;
          const Value nazev = o->getOr("cNazev", {});
          p.cNazev = nazev.isText() ? nazev.text() : std::string();
          p.nSleva = numberOf(o->getOr("nSleva", {}));
          p.ajobs_id = o->has("ajobs_id") ? integerOf(o->get("ajobs_id")) : jobs;
        } else {
          // An item that is no bag still becomes a part, with an empty number and quantity 0. It
          // reserves nothing but keeps its place, so the positions in oVysledky match those in the
          // caller's collection.
          p.oSklady = callList;
          p.iFlags = flags;
          p.ajobs_id = jobs;
        }
        oDily.push_back(std::move(p));
      }
    } else if (teDil.isText()) {
      oDily.push_back(Part{.cSjkpov = teDil.text(),
                           .nMnoz = tnMnoz.number(),
                           .oSklady = callList,
                           .yCena = price,
                           .iFlags = flags,
                           .cNazev = name,
                           .nSleva = discount,
                           .ajobs_id = jobs});
    } else {
      refuseWith(
          "Nesprávně předaný parametr eDil - očekává se znaková hodnota (katalogové číslo) anebo kolekce objektů");
    }
    // Comes last, so a request refused above leaves the cursors of the previous call as they were.
    if (lAdded2cursor) createAddedCursors();
  });
}

void ReservationService::createAddedCursors() {
  auto& ds = session();
  auto make = [&](const char* cursor, const char* table) {
    db::Layout l;
    for (const auto& f : ds.area(table).layout().fields()) {
      db::Field copy = f;
      // The cursor takes copies of finished rows. With autoincrement or defaults left on, its
      // fields could get values of their own instead of those of the copied row.
      copy.autoinc = false;
      copy.deflt = {};
      l.field(copy);
    }
    // rd_index has to stay the last field, because copyToCursor appends the part's index behind
    // the values of the table's row.
    l.N("rd_index", 8);
    // A cursor from an earlier call is replaced, so it holds the rows of the latest call alone.
    if (ds.used(cursor)) ds.close(cursor);
    ds.createCursor(cursor, l, true);
  };
  make(kAddedSkrezer, kSkrezer);
  make(kAddedSkobjed, kSkobjed);
  make(kAddedSkkobjed, kSkkobjed);
}

// Copies the row on which `rows` stands, so it must be called before anything moves that table.
// The values go in by position, in the field order that createAddedCursors took from the same
// table.
void ReservationService::copyToCursor(const char* cursor, const db::WorkArea& rows) {
  if (!lAdded2cursor) return;
  auto& ds = session();
  auto* added = ds.find(cursor);
  if (!added) return;
  std::vector<Value> values = rows.values();
  values.push_back(Value(call_.index));
  added->appendValues(std::move(values));
}

db::BagPtr ReservationService::newResult(const Part& p) const {
  auto e = db::Bag::make();
  e->set("cSjkpov", Value(p.cSjkpov))
      .set("nPozadavek", Value(p.nMnoz))
      .set("nRezervovano", Value(0.0))
      .set("nObjednano", Value(0.0))
      .set("oRozpis", Value(db::Collection::make()));
  return e;
}

// ---- B. The driver.

bool ReservationService::rezervace_() {
  // The kind is tested first because oAozak is set for job orders alone and may still hold the
  // record of an earlier call. For a quotation the loop below is skipped entirely and
  // cenova_nabidka_ handles the call.
  if (typRezObj() == r::kForJobOrder && oAozak && integerOf(oAozak->getOr("tzk_tzk", {})) == r::kQuotation)
    return cenova_nabidka_();
  int index = 0;
  for (const auto& part : oDily) {
    call_.part = &part;
    call_.index = ++index;
    call_.result = newResult(part);
    // Counts down what is still wanted. With 5 wanted from warehouses 4 and 9, where 4 has 3 free
    // pieces and 1 of a substitute, 3 and then 1 are taken there and 1 is left to look for in 9. A
    // negative answer from a row step means failure and ends the call; 0 just means that nothing
    // was free.
    double remaining = part.nMnoz;
    // A request for the stock reserves nothing, so its whole quantity counts as shortfall below.
    if (typRezObj() != r::kForStock) {
      for (auto warehouse : part.oSklady) {
        if (!(remaining > 0)) break;
        const double own = rezervace_dilu(part.cSjkpov, remaining, warehouse, part.iFlags);
        if (own < 0) return false;
        remaining -= own;
        if (!(remaining > 0) || !(part.iFlags & r::kSubstitutes)) continue;
        auto substitutes = vyhledej_nahrady(part.cSjkpov, warehouse);
        if (!substitutes) return false;
        for (const auto& number : *substitutes) {
          if (!(remaining > 0)) break;
          const double got = rezervace_dilu(number, remaining, warehouse, part.iFlags);
          if (got < 0) return false;
          remaining -= got;
        }
      }
    }
    // nRezervovano includes the pieces taken from substitutes, so these reduce the shortfall. The
    // result joins oVysledky afterwards, which means that a part whose order failed is missing
    // there.
    if ((part.iFlags & r::kOrderShortfall) &&
        part.nMnoz > fieldNumber(*call_.result, "nRezervovano") && !objednavka_())
      return false;
    oVysledky->add(Value(call_.result));
  }
  return true;
}

// ---- C. One catalogue number in one warehouse.

std::string ReservationService::stockKey(const db::WorkArea& sklad, std::int64_t warehouse,
                                         const std::string& part) const {
  // The key of the index: the warehouse number right-aligned in 10 characters, then the part
  // number padded to its field width. Warehouse 4 thus starts with nine spaces and a "4"; without
  // the padding the parts of the key would not line up.
  return db::fn::str(warehouse, 10) + db::padRight(part, static_cast<std::size_t>(sklad.fieldWidth("sjkpov")));
}

// Answers the quantity reserved, 0 when the item is missing or has nothing free, and -1 on
// failure. The free quantity is skusy less srezer: with 10 in stock, 8 reserved and 3 wanted, 2
// are passed on. That is a first estimate; rezervace_zapis computes it again before it writes.
double ReservationService::rezervace_dilu(const std::string& tcSjkpov, double tnMnoz, std::int64_t tiSklad,
                                          std::int64_t tiFlags) {
  double reserved = 0;
  const bool ok = step([&]() -> bool {
    auto& sklad = session().area(kSklad);
    if (!sklad.seek(Value(stockKey(sklad, tiSklad, tcSjkpov)), "SKLSJKPOV")) return true;
    // This snapshot feeds the row, its price and the messages, and stays valid when later lookups
    // move the stock table.
    oSklad = sklad.scatter();
    const double available = fieldNumber(*oSklad, "skusy") - fieldNumber(*oSklad, "srezer");
    if (!(available > 0)) return true;
    call_.warehouse = tiSklad;
    const double got = rezervace_zapis(std::min(tnMnoz, available), tiFlags);
    if (got < 0) return false;
    if (got > 0) {
      auto row = db::Bag::make();
      row->set("cSjkpov", Value(tcSjkpov))
          .set("iPoloz_id", oSklad->get("poloz_id"))
          .set("iSklad_id", oSklad->get("sklad_id"))
          .set("nRezervovano", Value(got));
      call_.result->get("oRozpis").as<db::Collection>()->add(Value(row));
      call_.result->set("nRezervovano", Value(fieldNumber(*call_.result, "nRezervovano") + got));
    }
    // Taken over at the very end, so a step that breaks off earlier does not report pieces as
    // reserved.
    reserved = got;
    return true;
  });
  return ok ? reserved : -1;
}

// Falls back to uzi_uzjm when the user's name is blank, and gives an empty text without a host or
// a user object.
std::string ReservationService::userName() const {
  auto* h = host::currentHost();
  if (!h || !h->goVC) return {};
  const std::string name = h->goVC->uzi_jmeno();
  return db::trimBoth(name).empty() ? h->goVC->uzi_uzjm() : name;
}

void ReservationService::fillRequestFields(db::Bag& row, bool claim) const {
  const int kind = typRezObj();
  const std::string placeholder = host::framework::messageText("1061591");
  // A job order's row carries its number in both czak and czag, plus the customer and vehicle
  // fields of the order unless it is a claim. The other kinds have no job order and get a
  // placeholder text in czak; only the customer's kind then adds a z_id.
  if (kind == r::kForJobOrder || claim) {
    row.set("czak", Value(cCzak)).set("czag", Value(cCzak));
    if (!claim && oAozak) row.set("z_id", oAozak->get("z_id")).set("v_id", oAozak->get("v_id"));
  } else if (kind == r::kForCustomer) {
    row.set("czak", Value(placeholder)).set("z_id", Value(integerOf(iZ_id)));
  } else {
    row.set("czak", Value(placeholder));
  }
  row.set("kdo", Value(userName())).set("kdy", Value(host::host().clock->now().date()));
  if (call_.tcPaket.isText()) row.set("paket", call_.tcPaket);
}

// ---- D. One reservation row.

double ReservationService::rezervace_zapis(double tnMnoz, std::int64_t tiFlags) {
  auto& ds = session();
  // The caller may already be in a transaction. Comparing with this level on failure tells whether
  // the one begun here is still open: entered at level 1, a failure at level 2 rolls back once and
  // leaves the caller's own untouched.
  const int level = ds.txnLevel();
  double reserved = 0;
  const bool ok = step([&]() -> bool {
    const Part& part = *call_.part;
    auto& rows = ds.area(kSkrezer);
    auto row = rows.blankBag();
    const auto& S = *oSklad;
    row->set("sklad_id", S.get("sklad_id")).set("poloz_id", S.get("poloz_id"));
    fillRequestFields(*row, false);
    row->set("sjkpov", S.get("sjkpov")).set("snazev", S.get("snazev")).set("snazed", S.get("snazed"));
    row->set("scena", S.get("scena")).set("sjedno", S.get("sjedno")).set("typdph", S.get("sdan"));
    // Just the two price bits are stored with the row. Options 11 (substitutes, no discount, order
    // the shortfall) give 2, for example.
    row->set("flags", Value((tiFlags & r::kNoDiscount ? 2 : 0) | (tiFlags & r::kPriceLocked ? 4 : 0)));
    row->set("typ", Value(0)).set("ajobs_id", Value(part.ajobs_id));
    // blankBag supplied blanks for these fields too. Left in the bag, they would be handed to the
    // append as if they were real values.
    row->remove("skrezer_id");
    row->remove("dt_add");
    row->remove("uzi_id_add");

    // Price.
    const auto price = cena_radku(part.yCena, edition_.priceWhenZero && (tiFlags & r::kPriceWhenZero));
    if (!price) return false;
    // The price must be in the row before the discount is looked up, since zjistit_slevu gets
    // "socena" as the field to read it from.
    row->set("socena", Value(*price));
    // Discount.
    if (lNezjistovatSlevu) row->set("sslev", Value(part.nSleva));
    else if (typRezObj() == r::kForJobOrder && !zjistit_slevu(*row, "socena", part.yCena, tiFlags)) return false;
    else if (typRezObj() != r::kForJobOrder) row->set("sslev", Value(0.0));

    // Rows committed at once get their id inside their own transaction.
    if (!lTableUpdateWhenWrite && !drawId(*row)) return false;

    // The stock item again: the lookups may have moved the table.
    auto& sklad = ds.area(kSklad);
    const Value polozId = S.get("poloz_id");
    // The table is repositioned by the item's own id. If the item is gone by now, nothing is
    // reserved and the step still counts as a success.
    if (sklad.eof() || sklad.get("poloz_id") != polozId) {
      if (!sklad.seek(polozId, "POLOZ_ID")) return true;
    }
    const std::int64_t recno = sklad.recno();
    double quantity = tnMnoz;
    if (lTableUpdateWhenWrite) {
      // Under the stock row's lock and inside the row's own transaction,
      // against what is stored now: another user may have reserved the same
      // pieces since they were read (a read held since then would not see it).
      const auto until = std::chrono::steady_clock::now() + lockLimit;
      // Tries again every 2 ms until lockLimit has passed. Running out of time sets a message but
      // is no failure: 0 is reserved, and the driver goes on with substitutes and further
      // warehouses.
      while (!sklad.lock(recno)) {
        if (std::chrono::steady_clock::now() >= until) {
          cErrorMessage = "Rezervaci dílu " + db::trimRight(S.get("sjkpov").toString()) + " ve skladu " +
                          S.get("sklad_id").toString() +
                          " nelze uložit: skladovou položku právě mění jiný uživatel";
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ds.begin();
      sklad.go(recno);
    }
    // Computed from the row as it is now, not from oSklad. If 3 pieces were free at the first look
    // and another workstation reserved 2 while this one waited, 3 - 2 leaves 1, and the row is
    // written for 1 instead of 3.
    const double available = numberOf(sklad.get("skusy")) - numberOf(sklad.get("srezer"));
    quantity = std::min(quantity, available);
    if (!(quantity > 0)) {
      // The transaction has to be closed and the lock released on this way out as well, or the
      // next row would nest in the transaction and other users would keep waiting for the stock
      // row.
      if (lTableUpdateWhenWrite) {
        ds.end();
        sklad.unlock(recno);
      }
      return true;
    }
    row->set("skusy", Value(quantity));
    // Must be read before the replace below, which marks the field as changed. revertCall uses it
    // to tell changes of earlier calls from those of this one.
    const bool stockPending = sklad.fieldState("srezer") != 1;
    sklad.replace("srezer", Value(numberOf(sklad.get("srezer")) + quantity));
    if (lTableUpdateWhenWrite) {
      // srezer is already raised in the buffer at this point, so the row and the stock change are
      // stored or rolled back together.
      const Commit stored = commitRow(rows, *row, &sklad);
      // Released after the commit, whatever its outcome. Unlocked earlier, another user could read
      // the old srezer and reserve the same pieces.
      sklad.unlock(recno);
      // No id fails the whole call, while a refused commit reserves nothing here and leaves a
      // message, so that other warehouses still get their turn.
      if (stored == Commit::NoId) return false;
      if (stored == Commit::Refused) {
        cErrorMessage = "Rezervaci dílu " + db::trimRight(S.get("sjkpov").toString()) + " ve skladu " +
                        S.get("sklad_id").toString() +
                        " se nepodařilo uložit: skladovou položku mezitím změnil jiný uživatel";
        return true;
      }
    } else {
      rows.append(*row);
      // Nothing is stored yet in this mode; these entries are what revertCall needs to undo the
      // row and the stock change.
      callRows_.push_back({kSkrezer, rows.recno()});
      callStock_.push_back({recno, quantity, stockPending});
    }
    copyToCursor(kAddedSkrezer, rows);
    reserved = quantity;
    return true;
  });
  if (ok) return reserved;
  if (ds.txnLevel() > level) ds.rollback();
  rowFailed();
  return -1;
}

bool ReservationService::drawId(db::Bag& row) {
  const std::int64_t id = newId(kIdLimit);
  if (id == 0) return false;
  row.set("id", Value(id));
  return true;
}

ReservationService::Commit ReservationService::commitRow(db::WorkArea& rows, db::Bag& row, db::WorkArea* stock) {
  auto& ds = session();
  // Inside the transaction the id allocator writes through this session and
  // the row draws its autoincrement value: one write stores them all.
  try {
    if (!drawId(row)) {
      ds.rollback();
      revert();
      return Commit::NoId;
    }
    rows.append(row);
  } catch (...) {
    // Ends the transaction the caller began before the exception travels on, so that it is not
    // left open.
    ds.rollback();
    throw;
  }
  // Noted while the table still stands on the new row; after the rollback it is the way to find
  // the row again.
  const std::int64_t appended = rows.recno();
  bool ok = false;
  try {
    // The stock change is not attempted when the row itself was refused. A thrown database error
    // and a plain false are treated alike, as a refusal. Callers without a stock change pass null.
    ok = rows.tableUpdate(db::Rows::Current) && (!stock || stock->tableUpdate(db::Rows::Current));
  } catch (const db::Error&) {
    ok = false;
  }
  if (ok) {
    ds.end();
    return Commit::Stored;
  }
  ds.rollback();
  // The rollback gave the row's id and autoincrement value back: the row
  // goes too, also inside the caller's transaction, where revert() keeps
  // the buffers.
  rows.tableRevert(std::vector<std::int64_t>{appended});
  revert();
  return Commit::Refused;
}

// A row writer failed: with rows committed at once only that row is left
// to discard; buffered rows of this call go (revertCall).
void ReservationService::rowFailed() {
  if (lTableUpdateWhenWrite) revert();
  else revertCall();
}

void ReservationService::revertCall() {
  // Rows committed at once are not undone here. Within a transaction the buffers are left as they
  // are too.
  if (lTableUpdateWhenWrite || session().txnLevel() > 0) return;
  auto& ds = session();
  for (auto it = callRows_.rbegin(); it != callRows_.rend(); ++it)
    if (auto* wa = ds.find(it->alias)) wa->tableRevert(std::vector<std::int64_t>{it->recno});
  if (auto* sklad = ds.find(kSklad)) {
    // Goes backwards, so each change is undone from the state it produced. Suppose a call reserved
    // 3 and then 2 of an item that had no earlier changes: the 2 are subtracted first, because the
    // row was already pending then, and the entry for the 3 reverts the row as a whole. If an
    // earlier call had left srezer at 5, subtracting 2 and 3 returns it to 5 and keeps that call's
    // share.
    for (auto it = callStock_.rbegin(); it != callStock_.rend(); ++it) {
      if (!it->pendingBefore) {
        sklad->tableRevert(std::vector<std::int64_t>{it->recno});
        continue;
      }
      sklad->go(it->recno);
      sklad->replace("srezer", Value(numberOf(sklad->get("srezer")) - it->quantity));
    }
  }
  callRows_.clear();
  callStock_.clear();
}

// ---- E. Substitutes.

std::optional<std::vector<std::string>> ReservationService::vyhledej_nahrady(const std::string& tcSjkpov,
                                                                             std::int64_t tiSklad_id) {
  std::vector<std::string> found;
  const bool ok = step([&] {
    auto& ds = session();
    auto& nahrady = ds.area(kSnahrady);
    const auto width = static_cast<std::size_t>(nahrady.fieldWidth("sjkpov"));
    // Padded to the field width because the number is both part of an index key and compared with
    // the padded numbers in found.
    const std::string given = db::padRight(tcSjkpov, width);
    auto& sklady = ds.area(kSklady);
    const std::int64_t brand = sklady.seek(Value(tiSklad_id), "SKLAD_ID") ? sklady.get("znacka_id").integer() : 0;
    // Rows stored for the warehouse (as the price-list import writes them),
    // then for its brand, then for every warehouse.
    std::vector<std::int64_t> leads = {tiSklad_id};
    // No lead is listed twice. Warehouse 4 with brand 2 gives 4, 2, 0; with brand 0, or when the
    // warehouse is not found, it gives 4, 0.
    if (brand != tiSklad_id) leads.push_back(brand);
    if (tiSklad_id != 0 && brand != 0) leads.push_back(0);
    // Stops circular replacements: with A replaced by B and B by A, the search from A finds B and
    // ends there. As found is shared by both directions, a number met as a successor is not listed
    // again as a predecessor.
    auto known = [&](const std::string& n) {
      if (n == given) return true;
      for (const auto& f : found)
        if (f == n) return true;
      return false;
    };
    auto follow = [&](const char* tag, const char* other) {
      std::string current = given;
      for (;;) {
        bool hit = false;
        // At every link of the chain the first lead with a row decides, and the less specific ones
        // are not consulted.
        for (auto lead : leads) {
          if (nahrady.seek(Value(db::fn::str(lead, 10) + current), tag)) {
            hit = true;
            break;
          }
        }
        if (!hit) return;
        const std::string next = db::padRight(nahrady.get(other).text(), width);
        if (db::trimBoth(next).empty() || known(next)) return;
        found.push_back(next);
        current = next;
      }
    };
    // With rows A to B and B to C, a search for B gives C from the first pass and A from the
    // second. Both passes start from the given number.
    follow("SKLSJKPOV", "n_jkpon");
    follow("SKLN_JKPON", "sjkpov");
  });
  if (!ok) return std::nullopt;
  return found;
}

// ---- F. Commit and discard.

int ReservationService::_save(const Value& tlUlozit) {
  auto& ds = session();
  // Only a logical true saves. Any other value, an omitted one included, discards the buffers and
  // returns -2.
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  if (!save) {
    revert();
    iResult = -2;
    setMessage(texts::kCancelledByCaller);
    return iResult;
  }
  // All written tables share one transaction, so a refusal of a later table also undoes the
  // earlier ones. If the caller already has one open, neither rollback nor revert happens here,
  // and the caller has to act on the -2.
  const bool own = ds.txnLevel() == 0;
  if (own) ds.begin();
  for (auto* wa : writtenAreas()) {
    bool stored = false;
    try {
      stored = wa->tableUpdate(db::Rows::All);
    } catch (const db::Error&) {
      stored = false;
    }
    if (stored) continue;
    if (own) {
      ds.rollback();
      revert();
    }
    iResult = -2;
    cErrorMessage = texts::kTableUpdateFailed + db::upperName(wa->alias());
    return iResult;
  }
  if (own) ds.end();
  iResult = 1;
  return iResult;
}

void ReservationService::revert() {
  JobOrderService::revert();
  // The undo entries go together with the buffered rows they describe. Inside a transaction the
  // rows stay buffered, so the entries are kept as well.
  if (session().txnLevel() == 0) {
    callRows_.clear();
    callStock_.clear();
  }
}

// ---- The editions.

rezervace_dilu::rezervace_dilu() : ReservationService(kReservationClass, {}) { construct(); }

zmena_dilu::zmena_dilu()
    : ReservationService(kOlderReservationClass,
                         {.priceWhenZero = false, .defaultOrderType = false, .reusePriceList = false}) {
  construct();
}

// As no quantity is passed on, a part given as text is refused by the quantity check in
// test_parametru; a collection is the form that works here.
int zmena_dilu::_write(const Value& tcCzak, const Value& teDil, const Value&, const Value&) {
  // The older interface passes no quantity, price, warehouses, bits, name,
  // discount, order type, package or JOB: each part brings its own or the
  // defaults (all warehouses, no bits).
  return write(tcCzak, teDil, {}, {}, {}, {}, {}, {}, {}, {}, {});
}

}  // namespace joborder
