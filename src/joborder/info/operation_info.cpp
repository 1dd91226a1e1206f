#include "joborder/info/operation_info.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_map>

#include "host/framework/cdph.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

using db::Bag;
using db::BagPtr;
using db::Collection;
using db::CollectionPtr;
using db::Money;
using db::Value;
using db::WorkArea;

namespace {

// ---------------------------------------------------------------- texts

namespace txt {
constexpr const char* kInitHeading = "Neúspěšná inicializace objektu";
constexpr const char* kNoTables = "Nepodařilo se otevřít potřebné datové soubory";
constexpr const char* kBadLength = "Nesprávně předaný parametr - číslo zakázky musí mít délku 8 znaků";
constexpr const char* kBadKey =
    "Nesprávně předaný parametr - očekává se znaková hodnota (číslo zakázky) nebo numerická hodnota (aozak_id) "
    "anebo kolekce";
constexpr const char* kCollectionToGet =
    "Nesprávně předaný parametr - kolekci zakázek zpracovává metoda _get_collection";
constexpr const char* kNoNumber = "Zakázka s předaným číslem neexistuje";
constexpr const char* kNoHeaderId = "Zakázka s předaným AOZAK_ID neexistuje";
constexpr const char* kNoMemberId = "Zakázka s předaným ID neexistuje";
constexpr const char* kNoMemberKey = "Nebylo předáno korektní číslo ani ID zakázky";
constexpr const char* kMemberTwice = "Zakázka je v kolekci uvedena vícekrát";
constexpr const char* kNoParent =
    "Nepodařilo se zjistit vazbu z rodičovské zakázky (v datech není vyplněn údaj 'atypr' a rodičovská zakázka "
    "nebyla nalezena)";
constexpr const char* kNoSlot =
    "Nepodařilo se zjistit vazbu z rodičovské zakázky (v datech není vyplněn údaj 'atypr' a na rodičovské zakázce "
    "není odvozená zakázka uvedena)";
constexpr const char* kNoSlotMember =
    "Nepodařilo se zjistit vazbu z rodičovské zakázky (v datech není vyplněn údaj 'atypr' a na rodičovské zakázce "
    "není zapsána vazba na odvozenou)";
constexpr const char* kNoPackages = "Nepodařilo se naplnit seznam paketů vykázaných do zakázky";
constexpr const char* kUnassignedHeading = "nezařazeno";
constexpr const char* kUnassignedText = "Nezařazené operace";
constexpr const char* kLabour = "Práce";
constexpr const char* kMaterial = "Materiál";
constexpr const char* kDjm = "DJM";
constexpr const char* kTotal = "Celkem";
constexpr const char* kFixedPrice = "PEVNA_CENA";
}  // namespace txt

// Aliases of the tables (the file stems).
namespace alias {
constexpr const char* kAozak = "aozak";
constexpr const char* kAozakArchive = "_aozak";
constexpr const char* kAotext = "aotext";
constexpr const char* kAotextArchive = "_aotext";
constexpr const char* kAopozice = "aopozice";
constexpr const char* kAopoziceArchive = "_aopozic";
constexpr const char* kSkarty = "skarty";
constexpr const char* kSkartyArchive = "_skarty";
constexpr const char* kSkrezer = "skrezer";
constexpr const char* kSkobjed = "skobjed";
constexpr const char* kSklad = "sklad";
constexpr const char* kZakazky = "zakazky";
constexpr const char* kZakJobs = "zak_jobs";
constexpr const char* kZakFinpol = "zak_finpol";
constexpr const char* kDfinpol = "dfinpol";
}  // namespace alias

constexpr int kWorking = 1;
constexpr int kArchive = 2;

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' || s.back() == '\0'))
    s.pop_back();
  return s;
}

std::string trim(std::string s) {
  s = rtrim(std::move(s));
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return s.substr(i);
}

// Characters of a UTF-8 text.
std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The three VAT bases of an amount by the VAT type.
void splitBase(int typdph, Money amount, Money& z1, Money& z2, Money& z0) {
  z1 = z2 = z0 = Money();
  if (typdph == 2) z2 = amount;
  else if (typdph == 3 || typdph == 4) z0 = amount;
  else z1 = amount;
}

Money money(double d) { return Money::fromDouble(d); }

// Quantities are sums of decimal values held as binary fractions; a sum is
// taken to nine places so that an issue and its return come to exactly 0.
double roundQuantity(double q) {
  double r = std::round(q * 1e9) / 1e9;
  return r == 0 ? 0.0 : r;
}

std::int64_t fourPlaces(double d) { return std::llround(d * 10000.0); }

const Value& at(const WorkArea& wa, int i, const char* what) {
  if (i < 0) throw db::Error(db::err::kFieldNotFound, std::string("Field ") + what + " of " + wa.alias() + " is not found");
  return wa.get(static_cast<std::size_t>(i));
}

// Share suffixes: 0 the own share, 1..6 the slots.
const char* const kSuffix[7] = {"c", "1", "2", "3", "4", "5", "6"};

std::vector<std::string> withShares(std::vector<std::string> names, const std::vector<std::pair<std::string, bool>>& shared) {
  for (const auto& [prefix, ownWithoutSuffix] : shared)
    for (int s = 0; s < 7; ++s)
      names.push_back(s == 0 && ownWithoutSuffix ? prefix : prefix + kSuffix[s]);
  return names;
}

// Positions.
enum Pos { P_czak, P_bkods, P_typdph, P_bskut, P_bmj, P_bpol, P_btext1, P_btext2, P_btext3, P_ajobs_id, P_paket,
           P_bhodm, P_bskutm, P_prevod, P_bmcn, P_kulc, P_bhod = P_kulc + 7, P_bscn = P_bhod + 7,
           P_bslev = P_bscn + 7, P_bkcn = P_bslev + 7 };
const db::FieldSet kPosFields(
    withShares({"czak", "bkods", "typdph", "bskut", "bmj", "bpol", "btext1", "btext2", "btext3", "ajobs_id", "paket",
                "bhodm", "bskutm", "prevod", "bmcn"},
               {{"kulc", false}, {"bhod", false}, {"bscn", false}, {"bslev", false}, {"bkcn", false}}));

// Issued parts.
enum Iss { S_czak, S_skod, S_poloz_id, S_scena, S_spocet, S_typdph, S_sjedno, S_sjkpov, S_snazev, S_snazed,
           S_ajobs_id, S_paket, S_kulc, S_socena = S_kulc + 7, S_sslev = S_socena + 7 };
const db::FieldSet kIssFields(
    withShares({"czak", "skod", "poloz_id", "scena", "spocet", "typdph", "sjedno", "sjkpov", "snazev", "snazed",
                "ajobs_id", "paket"},
               {{"kulc", false}, {"socena", true}, {"sslev", true}}));

// Reservations and supplier orders.
enum Req { R_poloz_id, R_scena, R_skusy, R_price, R_sslev, R_sjedno, R_typdph, R_sjkpov, R_snazev, R_snazed,
           R_ajobs_id, R_paket, R_vykryto };
const db::FieldSet kReservationFields{"poloz_id", "scena",  "skusy",  "socena", "sslev",    "sjedno",
                                      "typdph",   "sjkpov", "snazev", "snazed", "ajobs_id", "paket"};
const db::FieldSet kOrderFields{"poloz_id", "scena",  "skusy",  "sprocena", "sslev",    "sjedno", "typdph",
                                "sjkpov",   "snazev", "snazed", "ajobs_id", "paket",    "vykryto"};

// Text lines.
enum Txt { T_czak, T_typ, T_text, T_ajobs_id };
const db::FieldSet kTextFields{"czak", "typ_textu", "t_poloz", "ajobs_id"};

std::int64_t optInt(const WorkArea& wa, int i) { return i < 0 ? 0 : wa.get(static_cast<std::size_t>(i)).integer(); }

// The members of a job that the reads add to a JOB record.
void addJobMembers(Bag& job) {
  job.set("oOperace", Value(Collection::make()));
  job.set("cTextZakazky", Value(std::string()));
  job.set("cPopisOpravy", Value(std::string()));
}

// The copy of an element's source row; an element without one fails the
// step that needs it.
BagPtr rowCopy(const Bag& el) {
  auto bag = el.get("oVeta").as<Bag>();
  if (!bag) throw db::Error(1924, "OVETA is not an object");
  return bag;
}

// A new element with its 24 members, all null.
BagPtr newElement() {
  static const BagPtr blank = [] {
    auto b = Bag::make();
    for (const char* m : kElementMembers) b->set(m, Value());
    return b;
  }();
  return std::make_shared<Bag>(*blank);
}

}  // namespace

std::string recapKey(std::int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
  return s;
}

std::string packageKey(std::string_view code) {
  std::string s(code.substr(0, std::min<std::size_t>(code.size(), 50)));
  s.resize(50, ' ');
  return s;
}

// ------------------------------------------------------------------ state

// What an element is made of before it becomes a bag.
struct zak_operace_info::Element {
  const char* cTyp = "";
  double k = 1;
  Money cenaMJ;
  double qty = 0;
  std::string mj;
  Money pred;
  double sleva = 0;
  Money po;
  int typdph = 0;
  std::string kod, p1, p2, p3;
  std::int64_t ajobs = 0;
  std::string paket;
  Money nakladyMJ;
  Money naklady;
};

struct zak_operace_info::OrderToRead {
  std::string czak;
  std::int64_t aozak_id = 0;
  std::size_t position = 0;
  int source = kWorking;
  BagPtr entry;
};

struct zak_operace_info::FinItem {
  std::int64_t aozak_id = 0;
  std::int64_t typ_pol = 0;
  std::string popis;
  Money zaklad;
  int typdph = 0;
};

struct zak_operace_info::Accumulator {
  BagPtr bag;
  bool total = false;
  Money amounts[7];  // yNaklady, yCena_pred_slevou, ySleva, yCena_po_sleve, yZaklad_dph1, 2, 0
  Money dph1, dph2, koncova;
};

namespace {
const char* const kAmountNames[7] = {"yNaklady", "yCena_pred_slevou", "ySleva", "yCena_po_sleve",
                                     "yZaklad_dph1", "yZaklad_dph2", "yZaklad_dph0"};
}

zak_operace_info::zak_operace_info() : BusinessObject(kInfoClass) {
  initialise({}, host::framework::Text(std::string(txt::kInitHeading) + " " + kInfoClass));
}

zak_operace_info::~zak_operace_info() { releaseData(); }

db::DataSession& zak_operace_info::ds() const { return host::host().session(); }

bool zak_operace_info::jobsOpen() const { return ds().used(alias::kZakJobs); }

void zak_operace_info::refuseAlways(const std::string& text, int code) {
  iResult = code;
  cErrorMessage = text;
  host::refuse();
}

void zak_operace_info::releaseData() {
  if (!oData) return;
  auto data = std::move(oData);
  oData.reset();
  try {
    data->release();
  } catch (...) {
    auto e = host::caught(std::current_exception());
    std::string ignored;
    zapis_error(self(), &e, &ignored);
  }
}

void zak_operace_info::newResults() {
  oOperace = Collection::make();
  oJobs = Collection::make();
  oTextZakazky = Collection::make();
  oPopisOpravy = Collection::make();
  oRekapitulace = Collection::make();
  oPakety = Collection::make();
  oPaket.reset();
  cTextZakazky.clear();
  cPopisOpravy.clear();
  oAozak.reset();
  cCzak.clear();
  cCzakR.clear();
  cTypVRodici.clear();
  iAozak_id = 0;
  recap_.clear();
  recapIndex_.clear();
  orders_.clear();
  finItems_.clear();
}

// ------------------------------------------------------------ error writer

std::string zak_operace_info::zapis_error(const db::ObjectPtr& toObj, const host::ErrorInfo* toError,
                                          std::string* tcErrorMessage) {
  if (!toError) return {};
  std::string text;
  try {
    host::ErrorInfo e = *toError;
    bool write = true;
    if (host::isRefusal(e)) {
      write = e.userValue.isText() && !trim(e.userValue.text()).empty();
      if (write) e.message = e.userValue.text();
    }
    static const host::framework::com_zapis_error fallback;
    const host::framework::com_zapis_error& writer = oZapisError ? *oZapisError : fallback;
    std::string written = writer.zapis_error(e, toObj, write ? writer.iEM_Write : 0);
    text = std::string(host::framework::texts::kConflictHeading) + cCRLF + cCRLF + written;
    if (tcErrorMessage) *tcErrorMessage = text;
    else setMessage(text);
  } catch (...) {
    try {
      auto inner = host::caught(std::current_exception());
      if (!host::isRefusal(inner)) {
        static const host::framework::com_zapis_error fallback;
        fallback.zapis_error(inner, self(), fallback.iEM_Write);
      }
    } catch (...) {
    }
  }
  return text;
}

// ------------------------------------------------------------------ tables

namespace {

// The tables of a call, with the index tag of each (set when `tags`).
void registerInfoTables(host::framework::DataObject& data, bool tags) {
  namespace s = host::schema;
  const std::pair<const char*, const char*> tables[] = {
      {s::kAozak, ""},           {s::kAotext, "czak"},         {s::kAopozice, "czak"},
      {s::kDfinpol, ""},         {s::kZakFinpol, ""},          {s::kVzk, ""},
      {s::kSkarty, "czak"},      {s::kSkobjed, "czak"},        {s::kSkrezer, "czak"},
      {s::kSklad, ""},           {"servis\\free\\zakazky", ""}, {s::kAozakArchive, ""},
      {s::kAopoziceArchive, "czak"}, {s::kAotextArchive, "czak"}, {s::kSkartyArchive, "czak"},
  };
  for (const auto& [path, tag] : tables) data._add_table(Value(path), {}, {}, tags ? Value(tag) : Value());
  data._add_table(Value(s::kZakJobs), {}, {}, {}, {}, Value(1));  // the opening goes on without it
}

}  // namespace

std::shared_ptr<host::framework::DataObject> openInfoTables() {
  auto data = std::make_shared<host::framework::DataObject>();
  registerInfoTables(*data, false);
  if (data->_open_tables() != 1) throw db::Error(-data->iResult, data->cErrorMessage);
  return data;
}

bool zak_operace_info::open_data() {
  return step([&]() -> bool {
    auto obj = host::framework::createFrameworkObject(oCL->cls_data, frameworkLibrary());
    oData = std::dynamic_pointer_cast<host::framework::com_data>(obj);
    if (!oData) throw db::Error(1924, "ODATA is not an object");
    registerInfoTables(*oData, true);
    if (oData->_open_tables() != 1) {
      refuseAlways(oData->cErrorMessage.empty() ? txt::kNoTables : oData->cErrorMessage, -1);
    }
    return true;
  });
}

// Finds a header by number or id in the working and then the archive
// headers; the table found stands on it.
bool zak_operace_info::findHeader(const std::string& czak, std::int64_t id, bool byId, int& source) {
  for (const char* a : {alias::kAozak, alias::kAozakArchive}) {
    auto& wa = ds().area(a);
    bool found = byId ? wa.seek(Value(id), "AOZAK_ID") : wa.seek(Value(czak), "CZAK");
    if (found) {
      source = a == alias::kAozak ? kWorking : kArchive;
      return true;
    }
  }
  return false;
}

namespace {

// The slot N (1..6) in which a parent's header names the derived job order;
// the last one wins; 0 when none.
int slotOnParent(const WorkArea& parent, const std::string& czak) {
  int slot = 0;
  for (int n = 1; n <= 6; ++n)
    if (parent.get("czak" + std::to_string(n)).text() == czak) slot = n;
  return slot;
}

}  // namespace

// ---------------------------------------------------------- parameter test

bool zak_operace_info::test_parametru(const Value& teKey, const Value& tiFlags, bool recordCurrent,
                                      bool collectionAllowed) {
  return step([&] {
    newResults();
    if (recordCurrent) noteHeader();
    if (tiFlags.isNumeric()) iFlags = static_cast<int>(tiFlags.integer());

    if (teKey.isText()) {
      std::string key = trim(teKey.text());
      if (characters(key) != 8) refuseAlways(txt::kBadLength);
      int source = 0;
      if (!findHeader(key, 0, false, source)) refuseAlways(txt::kNoNumber);
      auto& wa = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive);
      cCzak = wa.get("czak").text();
      iAozak_id = wa.get("aozak_id").integer();
      cCzakR = trim(wa.get("czakr").text());
      oAozak = wa.scatter();
      orders_.push_back({cCzak, iAozak_id, 0, source, nullptr});
    } else if (teKey.isNumeric()) {
      int source = 0;
      if (!findHeader({}, teKey.integer(), true, source)) refuseAlways(txt::kNoHeaderId);
      auto& wa = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive);
      iAozak_id = teKey.integer();
      cCzak = wa.get("czak").text();
      cCzakR = trim(wa.get("czakr").text());
      oAozak = wa.scatter();
      orders_.push_back({cCzak, iAozak_id, 0, source, nullptr});
    } else if (auto entries = teKey.as<Collection>()) {
      if (!collectionAllowed) refuseAlways(txt::kCollectionToGet);
      lKolekce = true;
      memberTest(entries);
    } else {
      refuseAlways(txt::kBadKey);
    }

    if (!lKolekce) {
      useTablesOf(orders_.front().source);
      if (!cCzakR.empty()) {
        cTypVRodici = trim(oAozak->get("atypr").text());
        if (cTypVRodici.empty()) {
          auto& wa = ds().area(cAliasAozak);
          if (!wa.seek(Value(cCzakR), "CZAK")) refuseAlways(txt::kNoParent);
          int slot = slotOnParent(wa, cCzak);
          if (slot == 0) refuseAlways(txt::kNoSlot);
          cTypVRodici = std::to_string(slot);
        }
      }
      iTypdphDJM = 0;
    }

    std::vector<std::int64_t> ids;
    for (const auto& o : orders_) ids.push_back(o.aozak_id);
    readFinancialItems(ids);
  });
}

void zak_operace_info::memberTest(const CollectionPtr& entries) {
  std::set<std::string> taken;
  for (std::size_t i = 1; i <= entries->count(); ++i) {
    auto entry = entries->item(i).as<Bag>();
    if (!entry) continue;  // nothing to answer on
    entry->set("iResult", Value(1));
    entry->set("cErrorMessage", Value(std::string()));
    auto fail = [&](const char* text) {
      entry->set("iResult", Value(-1));
      entry->set("cErrorMessage", Value(std::string(text)));
    };
    int source = 0;
    const Value* czak = entry->find("czak");
    const Value* id = entry->find("aozak_id");
    if (czak && czak->isText() && characters(czak->text()) == 8) {
      if (!findHeader(czak->text(), 0, false, source)) {
        fail(txt::kNoNumber);
        continue;
      }
    } else if (id && id->isNumeric()) {
      if (!findHeader({}, id->integer(), true, source)) {
        fail(txt::kNoMemberId);
        continue;
      }
    } else {
      fail(txt::kNoMemberKey);
      continue;
    }
    const char* headerAlias = source == kWorking ? alias::kAozak : alias::kAozakArchive;
    auto& wa = ds().area(headerAlias);
    auto copy = wa.scatter();
    std::string number = wa.get("czak").text();
    std::int64_t headerId = wa.get("aozak_id").integer();
    std::string parent = trim(wa.get("czakr").text());
    std::string slot = trim(wa.get("atypr").text());
    if (!parent.empty() && slot.empty()) {
      if (!wa.seek(Value(parent), "CZAK")) {
        fail(txt::kNoParent);
        continue;
      }
      int n = slotOnParent(wa, number);
      if (n == 0) {
        fail(txt::kNoSlotMember);
        continue;
      }
      slot = std::to_string(n);
    }
    // A job order named twice is filled once.
    if (!taken.insert(number).second) {
      fail(txt::kMemberTwice);
      continue;
    }
    entry->set("aozak_id", Value(headerId));
    entry->set("czak", Value(number));
    entry->set("czakR", Value(parent));
    entry->set("cTypVRodici", Value(slot));
    entry->set("iTypdphDJM", Value(0));
    entry->set("oAozak", Value(copy));
    entry->set("iResult", Value(0));
    entry->set("cErrorMessage", Value(std::string()));
    orders_.push_back({number, headerId, i, source, entry});
  }
}

void zak_operace_info::readFinancialItems(const std::vector<std::int64_t>& ids) {
  finItems_.clear();
  if (ids.empty()) return;
  auto& items = ds().area(alias::kZakFinpol);
  auto& types = ds().area(alias::kDfinpol);
  std::set<std::int64_t> wanted(ids.begin(), ids.end());
  const auto& l = items.layout();
  int iId = l.require("aozak_id"), iAkt = l.require("aktivni"), iTyp = l.require("typ_pol"),
      iZakl = l.require("zaklad_dph"), iDph = l.require("typdph");
  int tTyp = types.layout().require("typ_pol"), tPopis = types.layout().require("popis");
  // The active items of the job orders, in the table's order.
  struct Item {
    std::int64_t id, typ;
    Money zaklad;
    int typdph;
  };
  std::vector<Item> found;
  auto visit = [&] {
    if (items.get(iAkt).integer() != 1) return;
    std::int64_t id = items.get(iId).integer();
    if (!wanted.count(id)) return;
    found.push_back({id, items.get(iTyp).integer(), items.get(iZakl).money(),
                     static_cast<int>(items.get(iDph).integer())});
  };
  if (ids.size() == 1 && items.hasTag("AOZAK_ID")) {
    items.setOrder("AOZAK_ID");
    Value key(ids.front());
    if (items.seek(key))
      for (; !items.eof() && items.keyMatches(key); items.skip()) visit();
  } else {
    items.clearOrder();
    items.scan(visit);
  }
  if (found.empty()) return;
  // Joined with their types: an item without a type is left out, a type
  // that the code list holds twice gives the item twice.
  std::map<std::int64_t, std::vector<std::string>> typeRows;
  types.clearOrder();
  types.scan([&] { typeRows[types.get(tTyp).integer()].push_back(types.get(tPopis).text()); });
  for (const auto& item : found) {
    auto t = typeRows.find(item.typ);
    if (t == typeRows.end()) continue;
    for (const auto& popis : t->second) finItems_.push_back({item.id, item.typ, popis, item.zaklad, item.typdph});
  }
}

// ------------------------------------------------------------------- jobs

// The job that gathers the items of a job order bound to no JOB record: a
// blank record of the JOB table (or its fields, without the table).
BagPtr zak_operace_info::unassignedJob(const std::string& czak) {
  BagPtr job;
  if (jobsOpen()) {
    job = ds().area(alias::kZakJobs).blankBag();
  } else {
    job = Bag::make();
    job->set("czak", Value(std::string()));
    job->set("ajobs_id", Value(0));
    job->set("nadpis", Value(std::string()));
    job->set("text", Value(std::string()));
    job->set("cis_job", Value(0));
    job->set("q_id", Value(0));
    job->set("aktivni", Value(0));
  }
  job->set("czak", Value(czak));
  job->set("nadpis", Value(std::string(txt::kUnassignedHeading)));
  job->set("text", Value(std::string(txt::kUnassignedText)));
  return job;
}

BagPtr zak_operace_info::newJob(BagPtr record) {
  addJobMembers(*record);
  return record;
}

bool zak_operace_info::napln_joby() {
  return step([&] {
    BagPtr unassigned = unassignedJob(cCzak);
    oJobs->add(Value(newJob(unassigned)), recapKey(0));
    if (!jobsOpen()) return;
    auto& jobs = ds().area(alias::kZakJobs);
    // Record order of the job order's records.
    std::vector<std::pair<std::int64_t, BagPtr>> found;
    int iCzak = jobs.layout().require("czak");
    if (jobs.hasTag("CZAK")) {
      jobs.setOrder("CZAK");
      Value key(cCzak);
      if (jobs.seek(key))
        for (; !jobs.eof() && jobs.keyMatches(key); jobs.skip()) found.emplace_back(jobs.recno(), jobs.scatter());
    } else {
      jobs.clearOrder();
      jobs.scan([&] {
        if (jobs.get(iCzak).text() == cCzak) found.emplace_back(jobs.recno(), jobs.scatter());
      });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [recno, rec] : found) oJobs->add(Value(newJob(rec)), recapKey(rec->get("ajobs_id").integer()));
  });
}

bool zak_operace_info::napln_joby_kolekce() {
  return step([&] {
    std::set<std::string> numbers;
    for (const auto& o : orders_) {
      BagPtr unassigned = unassignedJob(o.czak);
      oJobs->add(Value(newJob(unassigned)), o.czak + recapKey(0));
      numbers.insert(o.czak);
    }
    if (!jobsOpen() || orders_.empty()) return;
    auto& jobs = ds().area(alias::kZakJobs);
    std::vector<std::pair<std::int64_t, BagPtr>> found;
    int iCzak = jobs.layout().require("czak");
    if (jobs.hasTag("CZAK")) {
      jobs.setOrder("CZAK");
      for (const auto& number : numbers) {
        Value key(number);
        if (jobs.seek(key))
          for (; !jobs.eof() && jobs.keyMatches(key); jobs.skip()) found.emplace_back(jobs.recno(), jobs.scatter());
      }
    } else {
      jobs.clearOrder();
      jobs.scan([&] {
        if (numbers.count(jobs.get(iCzak).text())) found.emplace_back(jobs.recno(), jobs.scatter());
      });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [recno, rec] : found) {
      std::string key = rec->get("czak").text() + recapKey(rec->get("ajobs_id").integer());
      oJobs->add(Value(newJob(rec)), key);
    }
  });
}

void zak_operace_info::zarad_do_jobu(const BagPtr& el) {
  std::int64_t id = el->get("ajobs_id").integer();
  std::string prefix = lKolekce ? cCzak : std::string();
  std::string key = prefix + recapKey(id);
  std::size_t at = oJobs->indexOf(key);
  if (at == 0 && id != 0 && jobsOpen()) {
    auto& jobs = ds().area(alias::kZakJobs);
    if (jobs.seek(Value(id), "AJOBS_ID")) {
      auto rec = jobs.scatter();
      if (lKolekce) rec->set("czak", Value(cCzak));
      oJobs->add(Value(newJob(rec)), key);
      at = oJobs->count();
    }
  }
  if (at == 0) at = oJobs->indexOf(prefix + recapKey(0));
  auto job = oJobs->item(at).as<Bag>();
  job->get("oOperace").as<Collection>()->add(Value(el));
}


// --------------------------------------------------------------- elements

namespace {

// Visits the rows of one key in the order of a tag; a table without the tag
// is read in record order, comparing the field.
template <typename Fn>
void walk(WorkArea& wa, const char* tag, const Value& key, const char* field, Fn&& fn) {
  if (wa.hasTag(tag)) {
    wa.setOrder(tag);
    if (!wa.seek(key)) return;
    for (; !wa.eof() && wa.keyMatches(key); wa.skip()) fn();
    return;
  }
  wa.clearOrder();
  int i = wa.layout().require(field);
  std::string wanted = key.isText() ? rtrim(key.text()) : std::string();
  wa.scan([&] {
    const Value& v = wa.get(static_cast<std::size_t>(i));
    if (key.isText() ? rtrim(v.text()) == wanted : v == key) fn();
  });
}

// The slot of a derived job order as an index 1..6.
int slotIndex(const std::string& slot) {
  if (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '6') return slot[0] - '0';
  host::raise(db::err::kFieldNotFound, "The slot '" + slot + "' of a derived job order is not 1 to 6");
}

}  // namespace

void zak_operace_info::flushRecapitulation() {
  for (auto& a : recap_) {
    for (int i = 0; i < 7; ++i) a.bag->set(kAmountNames[i], Value(a.amounts[i]));
    if (a.total) {
      a.bag->set("yDph1", Value(a.dph1));
      a.bag->set("yDph2", Value(a.dph2));
      a.bag->set("yKoncova_cena", Value(a.koncova));
    }
  }
}

bool zak_operace_info::napln_operace() {
  return step([&] {
    fillOne();
    flushRecapitulation();
  });
}

bool zak_operace_info::napln_operace_kolekce() {
  return step([&] {
    for (const auto& o : orders_) {
      cCzak = o.czak;
      cCzakR = o.entry->get("czakR").text();
      cTypVRodici = o.entry->get("cTypVRodici").text();
      iTypdphDJM = static_cast<int>(o.entry->get("iTypdphDJM").integer());
      oAozak = o.entry->get("oAozak").as<Bag>();
      iAozak_id = o.aozak_id;
      useTablesOf(o.source);
      fillOne();
      o.entry->set("iResult", Value(1));
      ++iZakazekOK;
    }
    flushRecapitulation();
  });
}

void zak_operace_info::useTablesOf(int source) {
  bool working = source == kWorking;
  cAliasAozak = working ? alias::kAozak : alias::kAozakArchive;
  cAliasAopozice = working ? alias::kAopozice : alias::kAopoziceArchive;
  cAliasSkarty = working ? alias::kSkarty : alias::kSkartyArchive;
  cTextAlias_ = working ? alias::kAotext : alias::kAotextArchive;
}

void zak_operace_info::fillOne() {
  auto& settings = ds().area(alias::kZakazky);
  sazbaMech_ = settings.eof() ? 0.0 : settings.get("z_sazbame").number();
  napln_pozice();
  napln_material();
  // Reservations and open supplier orders: the job order's own, always from
  // the working tables.
  Value key(cCzak);
  auto& rez = ds().area(alias::kSkrezer);
  const auto& cr = rez.positions(kReservationFields);
  walk(rez, "CZAK", key, "czak", [&] { pridej_rezervaci(rez, cr); });
  auto& obj = ds().area(alias::kSkobjed);
  const auto& co = obj.positions(kOrderFields);
  walk(obj, "CZAK", key, "czak", [&] {
    if (at(obj, co[R_vykryto], "vykryto").number() == 0) pridej_objednavku(obj, co);
  });
  napln_djm();
  napln_finpol();
  finalizuj_soucet();
}

void zak_operace_info::napln_pozice() {
  auto& wa = ds().area(cAliasAopozice);
  const auto& c = wa.positions(kPosFields);
  walk(wa, "CZAK", Value(cCzak), "czak", [&] {
    if (at(wa, c[P_bkods], "bkods").integer() == 97) {
      iTypdphDJM = static_cast<int>(at(wa, c[P_typdph], "typdph").integer());
      return;
    }
    if (at(wa, c[P_kulc], "kulcc").number() != 0) pridej_pozici(wa, c, 0);
  });
  if (cCzakR.empty()) return;
  int slot = slotIndex(cTypVRodici);
  walk(wa, "CZAK", Value(cCzakR), "czak", [&] {
    if (at(wa, c[P_bkods], "bkods").integer() == 97) return;
    if (at(wa, c[P_kulc + slot], "kulc").number() != 0) pridej_pozici(wa, c, slot);
  });
}

void zak_operace_info::pridej_pozici(const WorkArea& wa, const std::vector<int>& c, int slot) {
  Element d;
  d.cTyp = "P";
  d.k = at(wa, c[P_kulc + slot], "kulc").number();
  d.cenaMJ = at(wa, c[P_bhod + slot], "bhod").money();
  double bskut = at(wa, c[P_bskut], "bskut").number();
  d.qty = bskut * d.k;
  d.mj = rtrim(at(wa, c[P_bmj], "bmj").text());
  d.pred = money(at(wa, c[P_bscn + slot], "bscn").number() * d.k);
  d.sleva = at(wa, c[P_bslev + slot], "bslev").number();
  d.po = money(at(wa, c[P_bkcn + slot], "bkcn").number() * d.k);
  d.typdph = static_cast<int>(at(wa, c[P_typdph], "typdph").integer());
  d.kod = rtrim(at(wa, c[P_bpol], "bpol").text());
  d.p1 = rtrim(at(wa, c[P_btext1], "btext1").text());
  d.p2 = rtrim(at(wa, c[P_btext2], "btext2").text());
  d.p3 = rtrim(at(wa, c[P_btext3], "btext3").text());
  d.ajobs = optInt(wa, c[P_ajobs_id]);
  d.paket = at(wa, c[P_paket], "paket").text();
  // Costs by the labour category; p is the units per hour, 0 read as 1.
  auto bkods = at(wa, c[P_bkods], "bkods").integer();
  double bhodm = at(wa, c[P_bhodm], "bhodm").number();
  double bskutm = at(wa, c[P_bskutm], "bskutm").number();
  double p = at(wa, c[P_prevod], "prevod").number();
  if (p == 0) p = 1;
  double unit = 0, cost = 0;
  if (bkods < 90) {
    unit = bhodm;
    cost = bhodm * bskutm;
  } else if (bkods == 95 || bkods == 96) {
    unit = at(wa, c[P_bmcn], "bmcn").number();
    cost = unit;  // a whole amount
  } else if (bkods == 98 || (bkods == 99 && bhodm == 0)) {
    unit = sazbaMech_ / p;
    cost = unit * bskutm;
  } else if (bkods == 99) {
    unit = bhodm;  // a rate of the position's own unit
    cost = bhodm * bskut;
  }
  d.nakladyMJ = money(unit);
  d.naklady = money(cost * d.k);
  addElement(std::move(d), lScatterName ? wa.scatter() : nullptr, false, 0);
}

void zak_operace_info::napln_material() {
  readIssues(cCzak, 0);
  if (!cCzakR.empty()) readIssues(cCzakR, slotIndex(cTypVRodici));
}

void zak_operace_info::readIssues(const std::string& czak, int slot) {
  auto& wa = ds().area(cAliasSkarty);
  const auto& c = wa.positions(kIssFields);
  // One walk: the rows that become elements wait until the cost rows
  // (movement 27, the first one of each stock item) are known.
  struct Waiting {
    Element d;
    BagPtr copy;
    std::int64_t poloz;
    bool noCost;
  };
  std::vector<Waiting> waiting;
  std::unordered_map<std::int64_t, Money> costRows;
  walk(wa, "CZAK", Value(czak), "czak", [&] {
    std::int64_t poloz = at(wa, c[S_poloz_id], "poloz_id").integer();
    if (at(wa, c[S_skod], "skod").integer() == host::schema::kSkodCostRow) {
      costRows.try_emplace(poloz, at(wa, c[S_scena], "scena").money());
      return;
    }
    if (at(wa, c[S_kulc + slot], "kulc").number() == 0) return;
    Waiting w{material(wa, c, slot), lScatterName ? wa.scatter() : nullptr, poloz, false};
    w.noCost = w.d.nakladyMJ == Money();
    waiting.push_back(std::move(w));
  });
  for (auto& w : waiting) {
    if (w.noCost) {
      auto it = costRows.find(w.poloz);
      if (it != costRows.end()) {
        w.d.nakladyMJ = it->second;
        w.d.naklady = money(w.d.qty * it->second.toDouble());
      }
    }
    addElement(std::move(w.d), std::move(w.copy), true, w.poloz);
  }
}

zak_operace_info::Element zak_operace_info::material(const WorkArea& wa, const std::vector<int>& c, int slot) const {
  Element d;
  d.cTyp = "S";
  d.k = at(wa, c[S_kulc + slot], "kulc").number();
  double spocet = at(wa, c[S_spocet], "spocet").number();
  d.cenaMJ = at(wa, c[S_socena + slot], "socena").money();
  d.qty = -spocet * d.k;
  d.mj = rtrim(at(wa, c[S_sjedno], "sjedno").text());
  d.pred = money(-spocet * d.cenaMJ.toDouble() * d.k);
  d.sleva = at(wa, c[S_sslev + slot], "sslev").number();
  d.po = money(d.pred.toDouble() * (1 - d.sleva / 100));
  d.typdph = static_cast<int>(at(wa, c[S_typdph], "typdph").integer());
  d.kod = rtrim(at(wa, c[S_sjkpov], "sjkpov").text());
  d.p1 = rtrim(at(wa, c[S_snazev], "snazev").text());
  d.p2 = rtrim(at(wa, c[S_snazed], "snazed").text());
  d.ajobs = optInt(wa, c[S_ajobs_id]);
  d.paket = at(wa, c[S_paket], "paket").text();
  d.nakladyMJ = at(wa, c[S_scena], "scena").money();  // 0: the cost row's, when there is one
  d.naklady = money(d.qty * d.nakladyMJ.toDouble());
  return d;
}

// A reservation ('R', price socena) or an open supplier order ('O', price sprocena).
void zak_operace_info::request(const WorkArea& wa, const std::vector<int>& c, const char* kind) {
  Element d;
  d.cTyp = kind;
  double skusy = at(wa, c[R_skusy], "skusy").number();
  d.cenaMJ = at(wa, c[R_price], "price").money();
  d.qty = skusy;
  d.mj = rtrim(at(wa, c[R_sjedno], "sjedno").text());
  d.pred = money(skusy * d.cenaMJ.toDouble());
  d.sleva = at(wa, c[R_sslev], "sslev").number();
  d.po = money(skusy * d.cenaMJ.toDouble() * (1 - d.sleva / 100));
  d.typdph = static_cast<int>(at(wa, c[R_typdph], "typdph").integer());
  d.kod = rtrim(at(wa, c[R_sjkpov], "sjkpov").text());
  d.p1 = rtrim(at(wa, c[R_snazev], "snazev").text());
  d.p2 = rtrim(at(wa, c[R_snazed], "snazed").text());
  d.ajobs = optInt(wa, c[R_ajobs_id]);
  d.paket = at(wa, c[R_paket], "paket").text();
  d.nakladyMJ = at(wa, c[R_scena], "scena").money();
  d.naklady = money(skusy * d.nakladyMJ.toDouble());
  auto poloz = at(wa, c[R_poloz_id], "poloz_id").integer();
  addElement(std::move(d), lScatterName ? wa.scatter() : nullptr, poloz > 0, poloz);
}

void zak_operace_info::pridej_rezervaci(const WorkArea& wa, const std::vector<int>& c) { request(wa, c, "R"); }

void zak_operace_info::pridej_objednavku(const WorkArea& wa, const std::vector<int>& c) { request(wa, c, "O"); }

void zak_operace_info::addElement(Element&& d, BagPtr copy, bool stockCopy, std::int64_t poloz) {
  Money z1, z2, z0;
  splitBase(d.typdph, d.po, z1, z2, z0);
  Money sleva = d.pred - d.po;
  // The members in the order of kElementMembers.
  Value row, stockRow;
  // 1. The copies of the source row and of its stock item.
  if (lScatterName) {
    row = Value(std::move(copy));
    if (stockCopy) {
      auto& sklad = ds().area(alias::kSklad);
      if (sklad.seek(Value(poloz), "POLOZ_ID")) stockRow = Value(sklad.scatter());
    }
  }
  const std::string paket = d.paket;  // also for the package step below
  auto el = newElement();
  el->assign({Value(cCzak), Value(d.cTyp), std::move(row), std::move(stockRow), Value(d.k), Value(d.cenaMJ),
              Value(d.qty), Value(std::move(d.mj)), Value(d.pred), Value(d.sleva), Value(d.po), Value(sleva),
              Value(d.typdph), Value(z1), Value(z2), Value(z0), Value(std::move(d.kod)), Value(std::move(d.p1)),
              Value(std::move(d.p2)), Value(std::move(d.p3)), Value(d.ajobs), Value(std::move(d.paket)),
              Value(d.nakladyMJ), Value(d.naklady)});
  // 2. The list.
  oOperace->add(Value(el));
  // 3. The recapitulation, the total and the package.
  const Money amounts[7] = {d.naklady, d.pred, sleva, d.po, z1, z2, z0};
  bool labour = d.cTyp[0] == 'P';
  contribute(labour ? recap::kLabour : recap::kMaterial, labour ? txt::kLabour : txt::kMaterial, amounts);
  pridej_do_paketu(paket, d.pred, d.po);
  // 4. The job.
  zarad_do_jobu(el);
}

void zak_operace_info::contribute(int kind, const std::string& label, const Money (&amounts)[7]) {
  auto addTo = [&](const std::string& key, int iTyp, const std::string& cTyp, const std::string& cZak, bool total) {
    auto it = recapIndex_.find(key);
    if (it != recapIndex_.end()) {
      auto& a = recap_[it->second];
      for (int i = 0; i < 7; ++i) a.amounts[i] = a.amounts[i] + amounts[i];
      return;
    }
    Accumulator a;
    a.total = total;
    for (int i = 0; i < 7; ++i) a.amounts[i] = amounts[i];
    a.bag = Bag::make();
    a.bag->set("iTyp", Value(iTyp)).set("cTyp", Value(cTyp)).set("cZak", Value(cZak));
    for (int i = 0; i < 7; ++i) a.bag->set(kAmountNames[i], Value(amounts[i]));
    if (total) a.bag->set("yDph1", Value(Money())).set("yDph2", Value(Money())).set("yKoncova_cena", Value(Money()));
    oRekapitulace->add(Value(a.bag), key);
    recapIndex_.emplace(key, recap_.size());
    recap_.push_back(std::move(a));
  };
  static const std::string tLabour = recapKey(recap::kLabour), tMaterial = recapKey(recap::kMaterial),
                           tTotal = recapKey(recap::kTotal);
  std::string other;
  if (kind != recap::kLabour && kind != recap::kMaterial) other = recapKey(kind);
  const std::string& t = kind == recap::kLabour ? tLabour : kind == recap::kMaterial ? tMaterial : other;
  if (!lKolekce) {
    addTo(t, kind, label, cCzak, false);
    addTo(tTotal, recap::kTotal, txt::kTotal, cCzak, true);
    return;
  }
  addTo(cCzak + t, kind, label, cCzak, false);
  addTo("ALL" + t, kind, label, "ALL", false);
  addTo(cCzak + tTotal, recap::kTotal, txt::kTotal, cCzak, true);
  addTo("ALL" + tTotal, recap::kTotal, txt::kTotal, "ALL", true);
}

void zak_operace_info::pridej_do_paketu(const std::string& paket, Money pred, Money po) {
  if (paket.find_first_not_of(' ') == std::string::npos) return;
  std::string code = packageKey(paket);
  std::string key = (lKolekce ? cCzak : std::string()) + code;
  if (auto at = oPakety->indexOf(key)) {
    auto entry = oPakety->item(at).as<Bag>();
    entry->set("yCena_pred_slevou", Value(entry->get("yCena_pred_slevou").money() + pred));
    entry->set("yCena_po_sleve", Value(entry->get("yCena_po_sleve").money() + po));
    return;
  }
  auto entry = Bag::make();
  entry->set("cKod", Value(code)).set("yCena_pred_slevou", Value(pred)).set("yCena_po_sleve", Value(po));
  oPakety->add(Value(entry), key);
}

void zak_operace_info::napln_djm() {
  Money djm = oAozak->get("djm").money();
  if (iTypdphDJM == 0) iTypdphDJM = oAozak->get("adanova").integer() == 1 ? 1 : 4;
  Money z1, z2, z0;
  splitBase(iTypdphDJM, djm, z1, z2, z0);
  const Money amounts[7] = {Money(), djm, Money(), djm, z1, z2, z0};
  contribute(recap::kSmallConsumables, txt::kDjm, amounts);
}

void zak_operace_info::napln_finpol() {
  for (const auto& item : finItems_) {
    if (item.aozak_id != iAozak_id) continue;
    Money z1, z2, z0;
    splitBase(item.typdph, item.zaklad, z1, z2, z0);
    const Money amounts[7] = {Money(), item.zaklad, Money(), item.zaklad, z1, z2, z0};
    contribute(recap::kFinancialBase + static_cast<int>(item.typ_pol), rtrim(item.popis), amounts);
  }
}

void zak_operace_info::finalizuj_soucet() {
  auto it = recapIndex_.find((lKolekce ? cCzak : std::string()) + recapKey(recap::kTotal));
  if (it == recapIndex_.end()) return;
  auto& total = recap_[it->second];
  std::shared_ptr<host::framework::cdph> vat;
  if (auto* h = host::currentHost(); h && h->classes)
    vat = std::dynamic_pointer_cast<host::framework::cdph>(h->classes->create("cdph", host::framework::kLibCore));
  if (!vat) vat = std::make_shared<host::framework::cdph>();
  const auto& vc = *host::host().goVC;
  Value rounding(vc.idph_zaok()), decimals(vc.idph_desm());
  double rate1 = oAozak->get("asazdph1").number();
  double rate2 = oAozak->get("asazdph2").number();
  if (rate1 != 0) total.dph1 = vat->dph(Value(total.amounts[4]), Value(rate1), {}, rounding, decimals).round(2);
  if (rate2 != 0) total.dph2 = vat->dph(Value(total.amounts[5]), Value(rate2), {}, rounding, decimals).round(2);
  total.koncova = total.amounts[3] + total.dph1 + total.dph2;
}

// ------------------------------------------------------------------ texts

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  if (s.size() >= 2) s.resize(s.size() - 2);  // the separator after the last line
  return s;
}

}  // namespace

void zak_operace_info::readTexts(const std::string& alias, const std::string& czak, std::vector<TextLine>& lines,
                                 bool& withJobIds) {
  auto& wa = ds().area(alias);
  const auto& c = wa.positions(kTextFields);
  withJobIds = c[T_ajobs_id] >= 0;
  walk(wa, "CZAK", Value(czak), "czak", [&] {
    lines.push_back({optInt(wa, c[T_ajobs_id]), at(wa, c[T_typ], "typ_textu").integer() == 0,
                     rtrim(at(wa, c[T_text], "t_poloz").text())});
  });
}

void zak_operace_info::fillJobTexts(const db::BagPtr& job, const std::vector<TextLine>& lines, bool withJobIds) {
  std::int64_t id = job->get("ajobs_id").integer();
  std::vector<std::string> zak, oprava;
  for (const auto& l : lines) {
    if (withJobIds && l.ajobs_id != id) continue;
    (l.zakazka ? zak : oprava).push_back(l.text);
  }
  job->set("cTextZakazky", Value(joinLines(zak)));
  job->set("cPopisOpravy", Value(joinLines(oprava)));
}

bool zak_operace_info::napln_texty() {
  return step([&] {
    std::vector<TextLine> lines;
    bool withJobIds = false;
    readTexts(cTextAlias_, cCzak, lines, withJobIds);
    for (std::size_t i = 1; i <= oJobs->count(); ++i) fillJobTexts(oJobs->item(i).as<Bag>(), lines, withJobIds);
    std::vector<std::string> zak, oprava;
    for (const auto& l : lines) (l.zakazka ? zak : oprava).push_back(l.text);
    cTextZakazky = joinLines(zak);
    cPopisOpravy = joinLines(oprava);
  });
}

bool zak_operace_info::napln_texty_kolekce() {
  return step([&] {
    struct Read {
      std::vector<TextLine> lines;
      bool withJobIds = false;
    };
    std::map<std::string, Read> byOrder;
    for (const auto& o : orders_) {
      Read r;
      readTexts(o.source == kWorking ? alias::kAotext : alias::kAotextArchive, o.czak, r.lines, r.withJobIds);
      byOrder.emplace(o.czak, std::move(r));
    }
    for (std::size_t i = 1; i <= oJobs->count(); ++i) {
      auto job = oJobs->item(i).as<Bag>();
      auto it = byOrder.find(job->get("czak").text());
      if (it == byOrder.end()) continue;
      fillJobTexts(job, it->second.lines, it->second.withJobIds);
    }
  });
}

// ------------------------------------------------------------- list steps

namespace {

bool isKind(const Bag& el, char kind) {
  const auto& t = el.get("cTyp").text();
  return t.size() == 1 && t[0] == kind;
}

std::string withoutFixedPrice(std::string paket) {
  const std::string marker = "PEVNA_CENA";
  for (auto p = paket.find(marker); p != std::string::npos; p = paket.find(marker, p + marker.size()))
    paket.replace(p, marker.size(), std::string(marker.size(), ' '));
  return paket;
}

// Adds an element into the group element that stands for its group.
void addInto(Bag& group, const Bag& el) {
  double qty = roundQuantity(group.get("nMnozstvi").number() + el.get("nMnozstvi").number());
  group.set("nMnozstvi", Value(qty));
  for (const char* m : {"yCena_pred_slevou", "yCena_po_sleve", "ySleva", "yZaklad_dph1", "yZaklad_dph2",
                        "yZaklad_dph0", "yNaklady"})
    group.set(m, Value(group.get(m).money() + el.get(m).money()));
  Money naklady = group.get("yNaklady").money();
  group.set("yNaklady_MJ", Value(qty == 0 ? Money() : Money::fromDouble(naklady.toDouble() / qty)));
  rowCopy(group)->set("id", rowCopy(el)->get("id"));
}

// Puts the elements of one kind behind the others, as `result` lists them.
void replaceKind(Collection& list, char kind, const std::vector<BagPtr>& result) {
  std::vector<Value> rest;
  for (std::size_t i = 1; i <= list.count(); ++i) {
    auto el = list.item(i).as<Bag>();
    if (!el || !isKind(*el, kind)) rest.push_back(list.item(i));
  }
  list.clear();
  for (auto& v : rest) list.add(std::move(v));
  for (const auto& el : result) list.add(Value(el));
}

std::vector<BagPtr> elementsOf(const Collection& list, char kind) {
  std::vector<BagPtr> out;
  for (std::size_t i = 1; i <= list.count(); ++i) {
    auto el = list.item(i).as<Bag>();
    if (el && isKind(*el, kind)) out.push_back(el);
  }
  return out;
}

}  // namespace

std::string zak_operace_info::groupKey(const Bag& el, bool byStockItem, bool withCzak) const {
  std::string k;
  if (isKind(el, 'S') && byStockItem) k = std::to_string(rowCopy(el)->get("poloz_id").integer());
  else k = el.get("cKod").text();
  k += '\x1f' + std::to_string(el.get("yCena_MJ").money().units());
  k += '\x1f' + std::to_string(fourPlaces(el.get("nSleva_proc").number()));
  k += '\x1f' + std::to_string(el.get("ajobs_id").integer());
  k += '\x1f' + withoutFixedPrice(el.get("paket").text());
  k += '\x1f' + std::to_string(fourPlaces(el.get("nKulance_Koef").number()));
  k += '\x1f' + std::to_string(el.get("iTypDPH").integer());
  if (withCzak) k += '\x1f' + el.get("czak").text();
  return k;
}

// Summing (bit 0), of issued parts or, for kind 'P', of labour positions.
CollectionPtr zak_operace_info::sumKind(char kind, bool byStockItem, bool withCzak) {
  auto groups = Collection::make();
  std::unordered_map<std::string, BagPtr> index;
  std::vector<BagPtr> order;
  for (const auto& el : elementsOf(*oOperace, kind)) {
    std::string key = groupKey(*el, byStockItem, withCzak);
    auto [it, fresh] = index.try_emplace(key, el);
    if (fresh) {
      order.push_back(el);
      groups->add(Value(el), key);
    } else {
      addInto(*it->second, *el);
    }
  }
  std::vector<BagPtr> kept;
  for (const auto& g : order)
    if (g->get("nMnozstvi").number() != 0) kept.push_back(g);
  replaceKind(*oOperace, kind, kept);
  return groups;
}

void zak_operace_info::vyscitej_vydeje(bool withCzak) {
  oVyscitaneVydeje = sumKind('S', (iFlags & flags::kByCatalogueNumber) == 0, withCzak);
}

void zak_operace_info::vyscitej_pozice() { oVyscitanePozice = sumKind('P', false, false); }

void zak_operace_info::vyscitej_vydeje_pkx() {
  const bool byStockItem = (iFlags & flags::kByCatalogueNumber) == 0;
  std::vector<BagPtr> created;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;
  for (const auto& el : elementsOf(*oOperace, 'S')) {
    std::string paket = el->get("paket").text();
    if (paket.rfind(txt::kFixedPrice, 0) == 0) el->set("paket", Value(std::string(paket.size(), ' ')));
    std::string key = groupKey(*el, byStockItem, false);
    double qty = el->get("nMnozstvi").number();
    auto& groups = byKey[key];
    BagPtr target;
    if (qty != 0) {
      for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        double g = created[*it]->get("nMnozstvi").number();
        if ((qty > 0 && g < 0) || (qty < 0 && g > 0)) {
          target = created[*it];
          break;
        }
      }
    }
    if (target) {
      addInto(*target, *el);
    } else {
      groups.push_back(created.size());
      created.push_back(el);
    }
  }
  auto list = Collection::make();
  std::vector<BagPtr> kept;
  for (const auto& g : created) {
    list->add(Value(g));
    if (g->get("nMnozstvi").number() != 0) kept.push_back(g);
  }
  replaceKind(*oOperace, 'S', kept);
  oVyscitaneVydeje = list;
}

void zak_operace_info::serazeni_polozek() {
  auto& settings = ds().area(alias::kZakazky);
  auto setting = [&](const char* name) -> std::int64_t {
    if (settings.eof()) return 0;
    int i = settings.layout().indexOf(name);
    return i < 0 ? 0 : settings.get(static_cast<std::size_t>(i)).integer();
  };
  const bool byIssue = setting("z_ord_tmat") == 2;
  const bool byWarehouse = setting("z_tvydskl") == 1;
  const bool byGroup = setting("z_sortskup") == 1;
  using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, std::size_t>;
  std::vector<std::pair<Key, BagPtr>> issues;
  for (std::size_t n = 1; n <= oOperace->count(); ++n) {
    auto el = oOperace->item(n).as<Bag>();
    if (!el || !isKind(*el, 'S')) continue;
    auto row = rowCopy(*el);
    auto i32 = [&](const char* m) { return static_cast<std::int32_t>(row->get(m).integer()); };
    Key key{byWarehouse ? i32("sklad_id") : 0, byGroup ? i32("skupina") : 0, byIssue ? i32("id") : 0,
            byIssue ? std::string() : row->get("sjkpov").text(), n};
    issues.emplace_back(std::move(key), el);
  }
  std::sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BagPtr> sorted;
  for (auto& [key, el] : issues) sorted.push_back(el);
  replaceKind(*oOperace, 'S', sorted);
}

bool zak_operace_info::postSteps(bool collection) {
  if (iFlags & flags::kSumIssues) {
    bool ok = step([&] {
      if (collection) vyscitej_vydeje(true);
      else if (iFlags & flags::kNetReturns) vyscitej_vydeje_pkx();
      else vyscitej_vydeje(false);
    });
    if (!ok) return false;
  }
  if (collection) return true;
  if (iFlags & flags::kSumPositions) {
    try {
      vyscitej_pozice();
    } catch (...) {
      auto e = host::caught(std::current_exception());
      if (!host::isRefusal(e)) zapis_error(self(), &e);
      return false;
    }
  }
  if (iFlags & flags::kInvoiceOrder) {
    if (!step([&] { serazeni_polozek(); })) return false;
  }
  return true;
}

// ------------------------------------------------------------------ entries

void zak_operace_info::noteHeader() {
  auto& header = ds().area(alias::kAozak);
  iAozak_id_current = header.eof() ? 0 : header.get("aozak_id").integer();
  headerRecorded_ = true;
}

void zak_operace_info::putHeaderBack() {
  if (!headerRecorded_ || iAozak_id_current <= 0) return;
  try {
    auto* wa = ds().find(alias::kAozak);
    if (!wa) return;
    if (wa->eof() || wa->get("aozak_id").integer() != iAozak_id_current)
      wa->seek(Value(iAozak_id_current), "AOZAK_ID");
  } catch (...) {
    auto e = host::caught(std::current_exception());
    std::string ignored;
    zapis_error(self(), &e, &ignored);
  }
}

int zak_operace_info::endCall(bool ok, int success) {
  putHeaderBack();
  int result = ok ? success : (iResult < 0 ? iResult : -1);
  releaseData();
  iResult = result;
  return result;
}

int zak_operace_info::_get(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  lScatterName = true;
  bool ok = open_data() && test_parametru(teKey, tiFlags, true, false) && napln_joby() && napln_operace() &&
            napln_texty() && postSteps(false);
  int result = endCall(ok, ok ? static_cast<int>(oOperace->count()) : 0);
  lastGetOk_ = ok;
  return result;
}

int zak_operace_info::_get_package_info(const Value& tcCzak, const Value& tcPaket) {
  iResult = 0;
  if (!lInitialized) return iResult = -1;
  oPaket.reset();
  bool ok = step([&] {
    bool same = lastGetOk_ && oAozak && tcCzak.isText() && oAozak->get("czak").text() == tcCzak.text();
    if (!same && _get(tcCzak) < 0) {
      iResult = -1;  // with the read's message
      host::refuse();
    }
    if (!oPakety) refuseAlways(txt::kNoPackages);
    auto key = packageKey(tcPaket.text());
    if (auto at = oPakety->indexOf(key)) oPaket = oPakety->item(at).as<Bag>();
  });
  iResult = ok ? 1 : (iResult < 0 ? iResult : -1);
  return iResult;
}

int zak_operace_info::_get_collection(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  iZakazekOK = 0;
  const std::int64_t f = tiFlags.isNumeric() ? tiFlags.integer() : 0;
  lScatterName = (f & flags::kCollectionCopies) != 0;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  bool ok = open_data() && test_parametru(teKey, Value(f), true, true);
  if (ok && lKolekce)
    ok = napln_joby_kolekce() && napln_operace_kolekce() && napln_texty_kolekce() && postSteps(true);
  return endCall(ok, iZakazekOK);
}

bool zak_operace_info::zjisti_dobropisovane(const Value& teKey, Value& key) {
  return step([&] {
    key = teKey;
    std::string first;
    if (teKey.isText()) {
      first = trim(teKey.text());
      if (characters(first) != 8) refuseAlways(txt::kBadLength);
    } else if (teKey.isNumeric()) {
      int source = 0;
      if (findHeader({}, teKey.integer(), true, source))
        first = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive).get("czak").text();
    } else {
      refuseAlways(txt::kBadKey);
    }
    std::vector<std::string> chain;
    std::string current = first;
    while (!current.empty()) {
      if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
      int source = 0;
      if (!findHeader(current, 0, false, source)) break;
      auto& header = ds().area(source == kWorking ? alias::kAozak : alias::kAozakArchive);
      chain.push_back(header.get("czak").text());
      std::string credited = header.get("adbps").text();
      if (trim(credited).empty()) break;
      current = credited;
    }
    if (chain.size() > 1) {
      auto entries = Collection::make();
      for (const auto& number : chain) {
        auto entry = Bag::make();
        entry->set("czak", Value(number));
        entries->add(Value(entry));
      }
      key = Value(entries);
    }
  });
}

int zak_operace_info::_get_business_case(const Value& teKey, const Value& tiFlags) {
  iResult = 0;
  headerRecorded_ = false;
  lastGetOk_ = false;
  iZakazekOK = 0;
  lScatterName = true;
  if (!lInitialized) return iResult = -1;
  lKolekce = false;
  Value key;
  bool ok = open_data() && step([&] { noteHeader(); }) && zjisti_dobropisovane(teKey, key) &&
            test_parametru(key, tiFlags, false, true);
  if (ok) {
    if (lKolekce) ok = napln_joby_kolekce() && napln_operace_kolekce();
    else ok = napln_joby() && napln_operace();
  }
  // The chain is summed and netted as one list, without the job orders in the key.
  if (ok) ok = postSteps(false);
  return endCall(ok, ok ? static_cast<int>(oOperace->count()) : 0);
}

void registerInfoClasses(host::ClassRegistry& registry) {
  registry.add(kInfoClass, kInfoLibrary, [] { return std::make_shared<zak_operace_info>(); });
}

}  // namespace joborder
