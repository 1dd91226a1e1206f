#include "reports/extract/extract_core.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <ostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "host/db/deleted_rows.h"
#include "host/db/engine.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/platform/winpath.h"
#include "host/schema/extract.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"

namespace reports::extract {

namespace db = host::db;
namespace fn = host::db::fn;
namespace fs = std::filesystem;
using db::Bag;
using db::Type;

namespace {

frame::JobProfile profileOf(const ExtractEdition& e) {
  frame::JobProfile s;
  s.folder = "Extract_0NN";
  s.subfolders = {"CSV", "CSV\\Archiv"};
  for (const auto& f : e.extraFolders) s.subfolders.push_back(f);
  s.outgoing = "CSV";
  s.startFile = "Extract_0NN_min.txt";
  s.lastFile = "Extract_0NN_last.txt";
  s.branchFile = "Extract_0NN_last_FFFF.txt";
  s.preCreate = e.create20;
  s.preSend = e.send20;
  s.create20 = e.create20;
  s.send20 = e.send20;
  s.create63 = e.create63;
  s.send63 = e.send63;
  s.startMissing = "Není uvedeno korektní datum startu hlášení Extract";
  s.testsGoLn = false;  // the extract needs only goVC and goEr
  s.libraries = {};
  return s;
}

// A number with `decimals` decimals, "." and no grouping, never cut,
// appended to `out`.
void appendNumber(std::string& out, double x, int decimals) {
  // A number exact at its decimals (up to the binary rounding of its last
  // digits, far below half a unit of the last decimal) and below a thousand
  // billion units of them is written from those units: they are the digits
  // its full rendering rounds to.
  static constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000};
  if (decimals <= 4) {
    const double scaled = x * static_cast<double>(kPowers[decimals]);
    if (std::fabs(scaled) < 1e15) {
      const std::int64_t units = std::llround(scaled);
      const std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
      const auto power = static_cast<std::uint64_t>(kPowers[decimals]);
      char buf[32];
      char* at = buf;
      if (units < 0) *at++ = '-';
      at = std::to_chars(at, buf + sizeof buf, magnitude / power).ptr;
      if (decimals > 0) {
        *at++ = '.';
        std::uint64_t fraction = magnitude % power;
        for (int d = decimals - 1; d >= 0; --d, fraction /= 10) at[d] = static_cast<char>('0' + fraction % 10);
        at += decimals;
      }
      out.append(buf, at);
      return;
    }
  }
  char buf[400];  // room for the widest double with five decimals
  const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals).ptr;
  const std::string_view s(buf, static_cast<std::size_t>(end - buf));
  // A value that rounds to zero carries no sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string_view::npos) out.append(s.substr(1));
  else out.append(s);
}

void appendMoney(std::string& out, Money m) {
  const std::int64_t units = m.round(2).units();
  const std::int64_t cents = (units < 0 ? -units : units) / 100;
  char buf[48];
  char* at = buf;
  if (units < 0 && cents != 0) *at++ = '-';
  at = std::to_chars(at, buf + sizeof buf, cents / 100).ptr;
  *at++ = '.';
  *at++ = static_cast<char>('0' + cents % 100 / 10);
  *at++ = static_cast<char>('0' + cents % 10);
  out.append(buf, at);
}

db::DataSession& ds() { return host::host().session(); }

// Brand maker names compared as the selection does: upper case, no blanks.
std::string brandKey(std::string_view text) {
  std::string out;
  for (char c : fn::upper(text))
    if (c != ' ') out += c;
  return out;
}

// The whole number of a value (0 for anything that is not a number).
std::int64_t wholeOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }

// A member of the record context that must be an object (the host's
// error 1924 when it is none).
template <typename T>
T& objectOf(const std::shared_ptr<T>& member, const char* name) {
  if (!member) throw db::Error(1924, std::string(name) + " is not an object");
  return *member;
}

// A copy of a looked-up object for an event: put into the object that the
// previous event left in `into` when nothing else holds that one (its
// storage is reused), else into a new one.
template <typename T>
void copyFor(std::shared_ptr<T>& into, const T& known) {
  if (into && into.use_count() == 1) *into = known;
  else into = std::make_shared<T>(known);
}

// A member of the record context for an event: a copy of what the run
// looked up under `key` (`read` looks it up into `into` the first time);
// without the run's look-ups `read` alone.
// With `shared` the event is handed what the run looked up itself.
template <typename Known, typename Key, typename Read>
void preparedOnce(Known* known, const Key& key, BagPtr& into, const Read& read, bool shared = false) {
  if (!known) return read();
  auto& kept = (*known)[key];
  if (!kept) {
    read();
    kept = into;
  }
  if (shared) into = kept;
  else copyFor(into, *kept);
}

// The current row of a cursor as a bag for an event: put into the bag that
// the previous event left in `into` when nothing else holds it and it has
// the row's members, else into a new one.
void rowFor(BagPtr& into, const db::WorkArea& area) {
  if (into && into.use_count() == 1) {
    const auto& layout = area.layout();
    const auto& members = into->members();
    bool same = members.size() == layout.size();
    for (std::size_t i = 0; same && i < members.size(); ++i) same = members[i].first == layout[i].name;
    if (same) {
      into->assign(area.values());
      return;
    }
  }
  into = area.scatter();
}

// Closes the used-car tables however the step ends.
struct UsedCarTables {
  ~UsedCarTables() {
    for (const char* alias : {"ArchAuta", "ArchTech"}) {
      try {
        if (ds().used(alias)) ds().close(alias);
      } catch (...) {
      }
    }
  }
};

}  // namespace

struct ExtractCore::RunLookups {
  // The cards read, until the first event of their customer takes them.
  std::unordered_map<std::int64_t, std::shared_ptr<host::CustomerCard>> cards;
  // The card of an event's customer as prepareEvent leaves it (its main
  // contact current, the contact channels filled in).
  std::unordered_map<std::int64_t, std::shared_ptr<const host::CustomerCard>> eventCards;
  std::unordered_map<std::int64_t, BagPtr> vehicles;  // the row (or blank) with poc_pm
  std::unordered_map<std::int64_t, std::optional<Value>> contacts;  // z_id of a contact, nullopt when none
  // The advisor bag of a user id, and the driver bag of an event's customer
  // and contact id (both prepared right after the event's card).
  std::unordered_map<std::int64_t, BagPtr> advisors;
  std::map<std::pair<std::int64_t, std::int64_t>, BagPtr> drivers;
  // Of the run's own cursors, which stand still while it runs: the names
  // of users (cUzivatele) and the brand's warehouses (ccZnackoveSklady).
  std::unordered_map<std::int64_t, std::string> userNames;
  std::unordered_map<std::int64_t, bool> brandWarehouses;
  // The names of the first event card and vehicle kept, which the later
  // ones with the same names take (one block of names for all of them).
  std::unique_ptr<const Bag> eventCardNames, vehicleNames;
  static void shareNames(Bag& made, std::unique_ptr<const Bag>& names) {
    if (!names) names = std::make_unique<const Bag>(made);
    else made.shareNamesOf(*names);
  }
};

// ---- values ---------------------------------------------------------------------

void appendValue(std::string& out, const Value& v) {
  switch (v.type()) {
    case Type::Text:
    case Type::Memo:
      db::appendCleanText(out, v.text());
      return;
    case Type::Integer: {
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.integer()).ptr);
      return;
    }
    case Type::Number:
      appendNumber(out, v.number(), db::fewestDecimals(v));
      return;
    case Type::Money:
      appendMoney(out, v.money());
      return;
    case Type::Logical:
      out += v.logical() ? ".t." : ".f.";
      return;
    case Type::Date: {
      const Date d = v.date();
      if (d.isEmpty()) return;
      const int day = d.day(), month = d.month(), year = d.year();
      if (year < 0 || year > 9999) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
        out.append(buf, static_cast<std::size_t>(n));
        return;
      }
      const char text[10] = {static_cast<char>('0' + day / 10),         static_cast<char>('0' + day % 10),  '/',
                             static_cast<char>('0' + month / 10),       static_cast<char>('0' + month % 10), '/',
                             static_cast<char>('0' + year / 1000),      static_cast<char>('0' + year / 100 % 10),
                             static_cast<char>('0' + year / 10 % 10),   static_cast<char>('0' + year % 10)};
      out.append(text, sizeof text);
      return;
    }
    case Type::DateTime: {
      const DateTime t = v.dateTime();
      if (t.isEmpty()) return;
      const std::size_t at = out.size();
      out += t.iso();
      out[at + 10] = 'T';
      return;
    }
    default:
      return;
  }
}

std::string value2string(const Value& v) {
  std::string out;
  appendValue(out, v);
  return out;
}

FieldName::FieldName(std::string_view text) {
  static std::mutex guard;
  static std::set<std::string, std::less<>> kept;
  std::lock_guard lock(guard);
  auto at = kept.find(text);
  if (at == kept.end()) at = kept.emplace(text).first;
  text_ = *at;
}

std::ostream& operator<<(std::ostream& out, const FieldName& name) { return out << name.view(); }

const FieldLayout* keptLayout(const ExtractRecord& record) {
  FieldLayout names;
  names.reserve(record.size());
  for (const auto& field : record) names.push_back(field.name);
  return keptLayout(std::move(names));
}

const FieldLayout* keptLayout(FieldLayout names) {
  static std::mutex guard;
  static std::deque<FieldLayout> kept;
  std::lock_guard lock(guard);
  for (const auto& layout : kept)
    if (layout.size() == names.size() &&
        std::equal(layout.begin(), layout.end(), names.begin(), [](FieldName a, FieldName b) { return a.view() == b.view(); }))
      return &layout;
  return &kept.emplace_back(std::move(names));
}

void ExtractRecord::leaveLayout() {
  std::string block(room_ * sizeof(Entry), '\0');
  for (std::uint32_t i = 0; i < count_; ++i) {
    const FieldName name = (*layout_)[i];
    const Entry e{name.view().data(), static_cast<std::uint32_t>(name.view().size()),
                  static_cast<std::uint32_t>(valueEnd(i))};
    std::memcpy(block.data() + i * sizeof(Entry), &e, sizeof e);
  }
  block.append(text());
  block_ = std::move(block);
  layout_ = nullptr;
}

bool AddField(ExtractRecord& record, FieldName name, const Value& value) {
  record.add(name, [&](std::string& out) { appendValue(out, value); });
  return true;
}

bool AddField(ExtractRecord& record, FieldName name, std::string_view text) {
  record.add(name, [&](std::string& out) { db::appendCleanText(out, text); });
  return true;
}

std::string uprav_telefon(std::string_view phone) {
  std::string s;
  for (char c : phone)
    if (c != ' ') s += c;
  if (db::charCount(s) == 9) s = "+420" + s;
  if (db::charCount(s) == 12) s = "+" + s;
  return s;
}

// ---- the mandatory-field table ------------------------------------------------------

void registerMandatoryFields() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The fields of the Slovak records that must not be empty.
    static const char* const kMandatory[] = {
        "MANUFACTURER",       "COUNTRY CODE", "EVENT TYPE",  "SALES / SERVICE EVENT DATE",
        "DEALER CODE",        "CUSTOMER UNIQUE ID", "SURNAME FIELD 1", "ADDRESS 5",
        "MODEL NAME",         "VIN",          "INVOICE NUMBER", "INVOICE VALUE",
    };
    std::vector<std::vector<Value>> rows;
    for (const char* f : kMandatory) rows.push_back({Value(f), Value("M")});
    db::Engine::registerBuiltin(kMandatoryFieldsPath, db::Layout().C("field", 40).C("mandatory", 1),
                                std::move(rows));
  });
}

// ---- the object -------------------------------------------------------------------------

ExtractCore::ExtractCore(ExtractEdition edition)
    : ReportJob(frame::classes::kExtract, profileOf(edition)), edition_(std::move(edition)) {}

ExtractCore::~ExtractCore() = default;

int ExtractCore::_create(const Value& brand, const Value& from, const Value& to) {
  auto* h = host::currentHost();
  if (!h || !h->engine) return ReportJob::_create(brand, from, to);
  db::DeletedRowsHidden hidden(h->session());
  // The host's customer cards of the run read their tables opened once; the
  // run's reads, and those of the cards, share one read transaction each.
  host::ReaderHold readers;
  db::ReadsHeld reads(h->session());
  db::ReadsHeld cardReads(host::ownReadSession(h->engine));
  struct Lookups {
    std::unique_ptr<RunLookups>& kept;
    ~Lookups() { kept.reset(); }
  } lookups{lookups_ = std::make_unique<RunLookups>()};
  return ReportJob::_create(brand, from, to);
}

int ExtractCore::_send_ftp(const Value& brand) {
  iZalogovano = 0;
  bool ok = lInitialized;
  if (ok) {
    iResult = 0;
    cErrorMessage.clear();  // the entry of a failed delivery carries its own text
  }
  ok = ok && test_parametru_before_open_data(edition_.sendTakesBrand ? brand : Value());
  // No other run writes into the files while they are sent.
  ok = ok && step([&] { holdJobLock(); });
  ok = ok && odesli_vsechna_csv();
  finishEntry(ok, iOper_odeslani);
  releaseJobLock();
  return iResult;
}

// ---- tables ---------------------------------------------------------------------------

void ExtractCore::registerTables(host::framework::DataObject& data) {
  namespace sc = host::schema;
  auto add = [&](const char* path, const char* alias) { data._add_table(Value(path), Value(alias)); };
  add(sc::kAozak, "aozak");
  add(sc::kAopozice, "aopozice");
  add(sc::kAozakArchive, "_aozak");
  add(sc::kVehicleTable, "vozid_ev");
  add(sc::kVehicleOwnerships, "vozid_pm");
  add("zakaznik\\zakaz_ev", "zakaz_ev");
  add("zakaznik\\zakaz_ko", "zakaz_ko");
  // sysfma_d and the brand settings table are registered by the run frame.
  add(sc::kUsersTable, "uzivev_d");
  add(sc::kSklady, "sklady");
  add(sc::kShowroomStores, "sklnast");
  add(sc::kShowroomCars, "auta_a");
  add(sc::kShowroomDocuments, "evdokl");
  registerShowroomExtras(data);
  add(sc::kCountries, "csstat_f");
  registerMandatoryFields();
  add(kMandatoryFieldsPath, kMandatoryFieldsAlias);
}

bool ExtractCore::test_parametru_create() {
  return step([&] {
    cVyrobce = iZnacka == 20 ? "Corvel" : "Bryn Halde";
    auto& s = ds();
    s.query("SELECT uzi_id, f_id, uzi_uzjm, uzi_jmeno FROM uzivev_d", {}, "cUzivatele");
    s.area("cUzivatele").addTag("uzi_id", "uzi_id");
    s.query("SELECT sklad_id FROM sklady WHERE znacka_id = ?1", {Value(iZnacka)}, "ccZnackoveSklady");
    s.area("ccZnackoveSklady").addTag("sklad_id", "sklad_id");
  });
}

// ---- selections -------------------------------------------------------------------------

namespace {

// The ids of the vehicles of a brand, ascending, in a writable cursor of the
// vehicle register's rows: a vehicle whose maker text names the brand
// (upper case, blanks removed) takes the brand's code there first. The rows
// are read where they stand; only a code that changes is written.
std::vector<double> vehiclesOfBrand(db::WorkArea& vehicles, const std::string& maker, const Value& brand,
                                    bool deletedHidden) {
  std::vector<double> branded;
  const auto& v = vehicles.layout();
  const auto iMaker = static_cast<std::size_t>(v.require("v_vyrobce"));
  const auto iBrand = static_cast<std::size_t>(v.require("v_znac_id"));
  const auto iVehicleId = static_cast<std::size_t>(v.require("v_id"));
  std::optional<Value> fitted;  // the brand as the field stores it
  try {
    fitted = v.fit(iBrand, brand);
  } catch (const db::Error&) {
    // The writing says what is wrong with it.
  }
  const auto rows = vehicles.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows.deleted(i) && deletedHidden) continue;
    const Value& kept = rows[i][iBrand];
    if ((!fitted || kept.type() != fitted->type() || !(kept == *fitted)) &&
        brandKey(rows[i][iMaker].toString()).find(maker) != std::string::npos) {
      vehicles.go(static_cast<std::int64_t>(i) + 1);
      vehicles.replace("v_znac_id", brand);
    }
    const Value& id = rows[i][iVehicleId];
    if (rows[i][iBrand] == brand && id.isNumeric()) branded.push_back(id.number());
  }
  // The pointer ends past the last row, as a walk over them leaves it.
  vehicles.goBottom();
  if (!vehicles.eof()) vehicles.skip();
  std::sort(branded.begin(), branded.end());
  return branded;
}

}  // namespace

bool ExtractCore::selektuj_zakazky() {
  return step([&] {
    auto& s = ds();
    const Value from(dLast + 1), to(today() - 1);
    // The window's job orders; only the working headers are searched. They
    // stand as the brand's own until a vehicle or the order of the ids says
    // otherwise; a selection that fails leaves none.
    headersMark_ = s.readMark({host::schema::kAozak});
    auto& window = s.query("SELECT * FROM aozak WHERE adatfa BETWEEN ?1 AND ?2", {from, to}, "cAozakVse");
    try {
      // Their vehicles, with the brand of those whose maker text names it.
      auto& vehicles = s.query("SELECT * FROM vozid_ev WHERE v_id IN (SELECT v_id FROM caozakvse)", {},
                               "cVozid_ev", {.readWrite = true});
      const std::vector<double> branded =
          vehiclesOfBrand(vehicles, brandKey(cVyrobce), Value(iZnacka), s.deletedHidden());
      // The brand's job orders (by a vehicle other than none) in the order of
      // their ids. When every job order of the window is one of them and
      // they stand in that order, the window is the selection; else its rows
      // move over into a new one.
      const db::Layout l = window.layout();
      const auto iVehicle = static_cast<std::size_t>(l.require("v_id"));
      const auto iId = static_cast<std::size_t>(l.require("aozak_id"));
      const auto notOfBrand = [&](const std::vector<Value>& r) {
        const Value& v = r[iVehicle];
        return !v.isNumeric() || v.number() == 0 || !std::binary_search(branded.begin(), branded.end(), v.number());
      };
      const auto byId = [&](const std::vector<Value>& a, const std::vector<Value>& b) {
        return compare(a[iId], b[iId]) < 0;
      };
      const auto all = window.rows();
      bool asItStands = true;
      for (std::size_t i = 0; i < all.size() && asItStands; ++i)
        asItStands = !all.deleted(i) && !notOfBrand(all[i]) && (i == 0 || !byId(all[i], all[i - 1]));
      if (asItStands) {
        // The pointer stands past the last row, as after loading the rows.
        window.goBottom();
        if (!window.eof()) window.skip();
        return;
      }
      auto rows = window.takeRows();
      std::erase_if(rows, notOfBrand);
      if (!std::is_sorted(rows.begin(), rows.end(), byId)) std::stable_sort(rows.begin(), rows.end(), byId);
      s.createCursor("cAozakVse", l, false).load(std::move(rows), db::WorkArea::Values::Fitted);
    } catch (...) {
      s.close("cAozakVse");
      throw;
    }
  });
}

bool ExtractCore::selektuj_prodane_vozy() {
  return step([&] {
    auto& s = ds();
    const Value from(dLast + 1), to(today() - 1);
    s.query("SELECT skl_id, f_id FROM sklnast WHERE znac_id = ?1", {Value(iZnacka)}, "cSkl_id");
    // A sale invoice counts while it is the newest "FA" or "FD" document of its car.
    s.query(
        "SELECT DISTINCT e.evdo_id FROM evdokl e WHERE e.operace = 'FA' AND e.datum_vy BETWEEN ?1 AND ?2 "
        "AND e.skl_id IN (SELECT skl_id FROM cskl_id) AND NOT EXISTS (SELECT 1 FROM evdokl x "
        "WHERE x.car_id = e.car_id AND x.operace IN ('FA', 'FD') AND x.evdo_id > e.evdo_id)",
        {from, to}, "cw_edIds");
    s.query(
        "SELECT a.*, s.f_id, e.datum_vy, e.doklad, e.hodnota, e.evdo_id, e.sdph_h, e.sdph_s "
        "FROM cw_edids w JOIN evdokl e ON e.evdo_id = w.evdo_id LEFT JOIN auta_a a ON a.cara_id = e.cara_id "
        "LEFT JOIN cskl_id s ON s.skl_id = a.skl_id ORDER BY e.evdo_id",
        {}, "cw_Res");
  });
}

bool ExtractCore::selektuj_provozovnu() {
  return step([&] {
    auto& s = ds();
    auto firm = host::host().goVC->oFirma();
    const Value branch(firm ? wholeOf(firm->getOr("f_id", Value())) : 0);
    const bool main = firm && wholeOf(firm->getOr("f_hlavni", Value())) == 1;
    // The branch window: after the branch's own last-run date (the run
    // window bounds it anyway).
    const Date after = dLast_prov.isEmpty() || dLast_prov < dLast ? dLast : dLast_prov;
    const Date to = today() - 1;
    const bool byBranch = host::host().goVC->lProvozovny() && !lProvozovnyDohromady;
    if (after.isEmpty() || to.isEmpty()) {
      // Without a window the statements decide.
      if (byBranch && main)
        s.query(
            "SELECT * FROM caozakvse WHERE (uzi_id_zal NOT IN (SELECT uzi_id FROM cuzivatele) OR uzi_id_zal IN "
            "(SELECT uzi_id FROM cuzivatele WHERE f_id = 0 OR f_id = ?1)) AND adatfa > ?2 AND adatfa <= ?3 "
            "ORDER BY aozak_id",
            {branch, Value(after), Value(to)}, "cAozak");
      else if (byBranch)
        s.query(
            "SELECT * FROM caozakvse WHERE uzi_id_zal IN (SELECT uzi_id FROM cuzivatele WHERE f_id = ?1) "
            "AND adatfa > ?2 AND adatfa <= ?3 ORDER BY aozak_id",
            {branch, Value(after), Value(to)}, "cAozak");
      else
        s.query("SELECT * FROM caozakvse WHERE adatfa > ?1 AND adatfa <= ?2 ORDER BY aozak_id",
                {Value(after), Value(to)}, "cAozak");
    } else {
      branchOrders(byBranch, main, branch, after, to);
    }
    if (byBranch) s.query("SELECT * FROM cw_res WHERE f_id = ?1", {branch}, "ccProdaneVozy");
    else s.query("SELECT * FROM cw_res", {}, "ccProdaneVozy");
  });
}

void ExtractCore::branchOrders(bool byBranch, bool main, const Value& branch, Date after, Date to) {
  auto& s = ds();
  // The founders: every user id, and those of the branch (for the main
  // branch also those of no branch), compared as numbers.
  std::unordered_set<double> users, ofBranch;
  bool nullUser = false;
  for (const auto& u : s.area("cUzivatele").rows()) {
    const Value& id = u[0];
    const Value& firm = u[1];
    if (!id.isNumeric()) {
      nullUser = nullUser || id.isNull();
      continue;
    }
    users.insert(id.number());
    if (firm.isNumeric() && (firm.number() == branch.number() || (main && firm.number() == 0)))
      ofBranch.insert(id.number());
  }
  auto& all = s.area("cAozakVse");
  const auto& l = all.layout();
  const auto iFounder = static_cast<std::size_t>(l.require("uzi_id_zal"));
  const auto iInvoiced = static_cast<std::size_t>(l.require("adatfa"));
  const auto rows = all.rows();
  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows.deleted(i) && s.deletedHidden()) continue;
    const auto& r = rows[i];
    const Value& invoiced = r[iInvoiced];
    if (invoiced.type() != db::Type::Date || invoiced.date().isEmpty() || !(after < invoiced.date()) ||
        to < invoiced.date())
      continue;
    if (byBranch) {
      const Value& founder = r[iFounder];
      bool takes = founder.isNumeric() && ofBranch.count(founder.number());
      // NOT IN: a founder missing from a list without a null id.
      if (main && !takes)
        takes = users.empty() && !nullUser ? true : founder.isNumeric() && !nullUser && !users.count(founder.number());
      if (!takes) continue;
    }
    taken.push_back(i);
  }
  // cAozakVse stands in the order of the header ids already. Each row is
  // loaded while its copy is fresh (in cache); a load that fails leaves
  // none of them.
  auto& branchRows = s.createCursor("cAozak", l, false);
  try {
    for (const std::size_t i : taken) branchRows.loadRow(rows[i], db::WorkArea::Values::Fitted);
  } catch (...) {
    s.createCursor("cAozak", l, false);
    throw;
  }
}

// ---- the branch loop ---------------------------------------------------------------------

bool ExtractCore::runBody() {
  oneProcessed_ = false;
  bool ok = projdi_provozovny();
  logUnroutedJobOrders();
  return ok;
}

bool ExtractCore::skipBranch() {
  if (lProvozovnyDohromady && oneProcessed_) return true;
  return dLast_prov == today() - 1;  // exported already
}

void ExtractCore::branchStarted() {
  runMessage_ = cErrorMessage;
  cErrorMessage.clear();
  branchFiles_.clear();
}

bool ExtractCore::branchSteps() { return selektuj_provozovnu() && branchEvents(); }

bool ExtractCore::branchEvents() {
  if (!zpracuj_zakazky()) return false;
  if (!zpracuj_prodane_vozy()) return false;
  if (host::host().goVC->iNarodSpec() == 1 && !zpracuj_used_cars()) return false;
  return exportuj_vysledky_do_csv();
}

void ExtractCore::branchFinished(bool ok) {
  std::string text = cErrorMessage;
  if (!ok) {
    // A failed branch is tried again as a whole: none of its records waits.
    for (auto f = branchFiles_.rbegin(); f != branchFiles_.rend(); ++f) {
      if (f->before) {
        step([&] { writeTextFile(f->path, *f->before); });
      } else {
        std::error_code ec;
        fs::remove(f->path, ec);
      }
    }
    if (text.empty()) {
      bool firmFound = true;
      step([&] { firmFound = ds().area("sysfma_d").indexSeek(Value(iF_id), false, "F_ID"); });
      text = firmFound ? "Extrakt pobočky " + std::to_string(iF_id) + " se nepodařilo vytvořit."
                       : "Pobočka " + std::to_string(iF_id) + " z tabulky " + cNast_alias +
                             " nemá záznam v sysfma_d; extrakt za ni nebyl vytvořen.";
    }
  }
  branchFiles_.clear();
  logBranchOutcome(ok, text);
  oneProcessed_ = true;
  // The object keeps the first message of the run.
  if (!runMessage_.empty()) cErrorMessage = runMessage_;
  else if (!ok) cErrorMessage = text;
  runMessage_.clear();
}

void ExtractCore::logBranchOutcome(bool ok, const std::string& failureText) {
  wslog_priprava(iOper_tvorba, ok, Value(ok ? branchSuccessText() : failureText));
}

void ExtractCore::logUnroutedJobOrders() {
  if (!host::host().goVC->lProvozovny() || lProvozovnyDohromady) return;
  step([&] {
    auto& s = ds();
    if (!s.used("cAozakVse") || !s.used(cNast_alias)) return;
    // The branches of the settings table, main or not by their firm records
    // (a branch without one fails in its own entry and keeps the run due).
    auto& branches = s.createCursor("cExtractPobocky", db::Layout().I("f_id").I("f_hlavni"));
    auto& nast = s.area(cNast_alias);
    auto& firms = s.area("sysfma_d");
    for (nast.goTop(); !nast.eof(); nast.skip()) {
      const Value fId(wholeOf(nast["f_id"]));
      const bool found = firms.indexSeek(fId, false, "F_ID") && firms.seek(fId, "F_ID");
      branches.appendValues({fId, Value(found ? wholeOf(firms["f_hlavni"]) : 0)});
    }
    // The job orders that no branch takes, one row for each founder of the
    // same id that takes none (none of that id: one row): a founder of no
    // branch (0) when no branch is main, else one of a branch without a
    // settings row (a founder without a branch number counts as such).
    bool anyMain = false;
    std::unordered_set<double> listed;
    for (const auto& b : branches.rows()) {
      listed.insert(b[0].number());
      anyMain = anyMain || b[1].integer() == 1;
    }
    const bool hidden = s.deletedHidden();
    std::unordered_map<double, std::vector<Value>> branchesOfUser;  // the users' branches, in record order
    const auto users = s.area("cUzivatele").rows();
    for (std::size_t i = 0; i < users.size(); ++i)
      if (!(users.deleted(i) && hidden) && users[i][0].isNumeric())
        branchesOfUser[users[i][0].number()].push_back(users[i][1]);
    auto& all = s.area("cAozakVse");
    const auto& l = all.layout();
    const auto iCzak = static_cast<std::size_t>(l.require("czak"));
    const auto iFounder = static_cast<std::size_t>(l.require("uzi_id_zal"));
    db::Field czak = l[iCzak];
    czak.nullable = true;
    auto& lost = s.createCursor("cExtractBezPobocky", db::Layout().field(czak), false);
    const auto rows = all.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows.deleted(i) && hidden) continue;
      const Value& founder = rows[i][iFounder];
      const auto user = founder.isNumeric() ? branchesOfUser.find(founder.number()) : branchesOfUser.end();
      if (user == branchesOfUser.end()) {
        if (!anyMain) lost.loadRow({rows[i][iCzak]}, db::WorkArea::Values::Fitted);
        continue;
      }
      for (const Value& branch : user->second) {
        const bool ofNone = branch.isNumeric() && branch.number() == 0;
        if (ofNone ? !anyMain : !(branch.isNumeric() && listed.count(branch.number())))
          lost.loadRow({rows[i][iCzak]}, db::WorkArea::Values::Fitted);
      }
    }
    std::string list;
    for (lost.goTop(); !lost.eof(); lost.skip()) list += (list.empty() ? "" : ", ") + fn::rTrim(lost["czak"].text());
    const auto count = lost.recCount();
    s.close("cExtractBezPobocky");
    s.close("cExtractPobocky");
    if (count == 0) return;
    wslog_priprava(iOper_tvorba, false,
                   Value("Zakázky, které nepatří žádné pobočce z tabulky " + cNast_alias + " (" +
                         std::to_string(count) +
                         "), extrakt nevykázal: zakladatel zakázky patří k pobočce bez řádku v " + cNast_alias +
                         ", nebo je bez pobočky a žádná pobočka v " + cNast_alias + " není hlavní (f_hlavni 1). " +
                         list));
  });
}

// ---- events of a branch ---------------------------------------------------------------------

namespace {

// The ids of a column of a cursor's rows, ascending, without those that
// `known` tells are known already.
template <typename Known>
std::vector<std::int64_t> idsOf(const db::WorkArea& events, std::string_view column, const Known& known) {
  const auto at = events.layout().indexOf(column);
  if (at < 0) return {};
  std::vector<std::int64_t> ids;
  for (const auto& row : events.rows()) ids.push_back(wholeOf(row[static_cast<std::size_t>(at)]));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::erase_if(ids, known);
  return ids;
}

std::vector<std::int64_t> idsOf(const db::WorkArea& events, std::string_view column) {
  return idsOf(events, column, [](std::int64_t) { return false; });
}

}  // namespace

void ExtractCore::readCardsAhead(const char* cursor) {
  if (!lookups_) return;
  // A customer whose card an earlier event took (of an earlier branch) has
  // its prepared card.
  auto ids = idsOf(ds().area(cursor), "z_id", [&](std::int64_t id) {
    return lookups_->cards.count(id) || lookups_->eventCards.count(id);
  });
  if (!ids.empty())
    for (auto& [id, card] : host::host().goVC->customerCards(ids)) lookups_->cards.emplace(id, std::move(card));
}

void ExtractCore::readVehiclesAhead(const char* cursor) {
  if (!lookups_) return;
  const auto ids =
      idsOf(ds().area(cursor), "v_id", [&](std::int64_t id) { return lookups_->vehicles.count(id) != 0; });
  if (ids.empty()) return;
  // Each table is walked once along the ids, as readVehicle finds each.
  std::vector<Value> keys(ids.begin(), ids.end());
  std::vector<std::int64_t> earlier(ids.size(), 0);
  auto& vehicles = ds().area("vozid_ev");
  const std::string order = vehicles.order();
  vehicles.setOrder("V_ID");
  auto rows = vehicles.rowsOfKeys(keys);
  vehicles.setOrder(order);
  auto& owners = ds().area("vozid_pm");
  if (owners.order() != "V_ID") owners.setOrder("V_ID");
  // A table without rows has no earlier owners to walk along.
  owners.goTop();
  if (!owners.eof())
    host::eachRowOfKeys(owners, keys, [&](std::size_t i) {
      if (!owners["pm_id"].isNull()) ++earlier[i];
    });
  for (std::size_t i = 0; i < ids.size(); ++i) {
    BagPtr row = rows[i].empty() ? vehicles.blankBag() : std::move(rows[i].front());
    // The vehicles after the first take its names, poc_pm among them.
    const auto& names = lookups_->vehicleNames;
    if (names && names->size() == row->size() + 1 && row->growLike(*names)) {
      row->setAt(names->size() - 1, names->name(names->size() - 1), Value(earlier[i]));
    } else {
      row->set("poc_pm", Value(earlier[i]));
      RunLookups::shareNames(*row, lookups_->vehicleNames);
    }
    lookups_->vehicles[ids[i]] = std::move(row);
  }
}

void ExtractCore::readContactsAhead(const char* cursor) {
  if (!lookups_) return;
  auto& events = ds().area(cursor);
  std::vector<std::int64_t> ids;
  auto want = [&](const Value* id) {
    const std::int64_t contact = id ? wholeOf(*id) : 0;
    if (!lookups_->contacts.count(contact)) ids.push_back(contact);
  };
  if (const auto at = events.layout().indexOf("k_id"); at >= 0)
    for (const auto& row : events.rows()) want(&row[static_cast<std::size_t>(at)]);
  // Each vehicle's contact, and each customer's main contact, which stands
  // in for a contact that is not found.
  for (auto vehicle : idsOf(events, "v_id"))
    if (auto known = lookups_->vehicles.find(vehicle); known != lookups_->vehicles.end())
      want(known->second->find("v_ko_id"));
  for (auto customer : idsOf(events, "z_id")) {
    if (auto card = lookups_->cards.find(customer); card != lookups_->cards.end())
      want(card->second->find("z_hkoid"));
    else if (auto prepared = lookups_->eventCards.find(customer); prepared != lookups_->eventCards.end())
      want(prepared->second->find("z_hkoid"));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return;
  // The table is read once along the ids; the first row of an id counts,
  // as contactOwner finds it.
  std::vector<Value> keys(ids.begin(), ids.end());
  auto& contacts = ds().area("zakaz_ko");
  const std::string order = contacts.order();
  contacts.setOrder("ZK_ID");
  auto rows = contacts.rowsOfKeys(keys);
  contacts.setOrder(order);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::optional<Value> owner;
    if (!rows[i].empty()) owner = rows[i].front()->get("z_id");
    lookups_->contacts.emplace(ids[i], std::move(owner));
  }
}

bool ExtractCore::zpracuj_zakazky() {
  oResult.clear();
  oResultLine.clear();
  return step([&] {
    readCardsAhead("cAozak");
    readVehiclesAhead("cAozak");
    readContactsAhead("cAozak");
    auto& orders = ds().area("cAozak");
    for (orders.goTop(); !orders.eof(); orders.skip()) {
      tcCzak = orders["czak"].toString();
      if (!test_parametru_export_order() || !vytvor_vetu_pro_export()) return false;
    }
    return true;
  });
}

bool ExtractCore::zpracuj_prodane_vozy() {
  oResultSold.clear();
  return step([&] {
    readCardsAhead("ccProdaneVozy");
    readVehiclesAhead("ccProdaneVozy");
    readContactsAhead("ccProdaneVozy");
    auto& cars = ds().area("ccProdaneVozy");
    for (cars.goTop(); !cars.eof(); cars.skip())
      if (!test_parametru_export_car_sold() || !vytvor_vetu_pro_export_car_sold()) return false;
    return true;
  });
}

bool ExtractCore::findUsedCarFolder() {
  usedCarFolder_.clear();
  auto& engine = *host::host().engine;
  const std::string root = host::platform::addBackslash(host::host().goVC->cfn_root());
  for (const char* folder : {host::schema::kUsedCarFolder, host::schema::kUsedCarFolderUnderData}) {
    const std::string candidate = root + folder + "\\";
    if (engine.tableExists(candidate + host::schema::kUsedCarMarker)) {
      usedCarFolder_ = candidate;
      return true;
    }
  }
  return false;
}

bool ExtractCore::otevrisoubor(std::string_view table, int area, std::string_view alias) {
  auto& wa = ds().use(usedCarFolder_ + std::string(table), alias, {.select = false, .area = area});
  return ds().used(wa.alias());
}

bool ExtractCore::zpracuj_used_cars() {
  if (lBazarProveden) return true;
  lBazarProveden = true;
  return step([&] {
    if (!findUsedCarFolder()) return true;  // the installation has no used-car module
    UsedCarTables closeAfter;
    otevrisoubor(host::schema::kUsedCarArchive, 0, "ArchAuta");
    otevrisoubor(host::schema::kUsedCarTechnical, 0, "ArchTech");
    auto& cars = ds().area("ArchAuta");
    ds().area("ArchTech").setOrder("H_Zaka");
    cars.setRelation("H_Zaka", "ArchTech");
    const Date from = dLast + 1, to = today() - 1;
    const std::string maker = iZnacka == 20 ? "Corvel" : "Bryn Halde";
    for (cars.goTop(); !cars.eof(); cars.skip()) {
      const Date sold = cars["A_DatPro"].date();
      if (sold.isEmpty() || sold < from || to < sold) continue;
      if (cars["A_Vyrobce"].toString().compare(0, maker.size(), maker) != 0) continue;
      if (!test_parametru_export_used_car() || !vytvor_vetu_pro_export_used_car()) return false;
    }
    return true;
  });
}

// ---- record context -----------------------------------------------------------------------------

std::shared_ptr<host::CustomerCard> ExtractCore::knownCard(std::int64_t customerId, bool forEvent) {
  if (lookups_) {
    if (auto it = lookups_->cards.find(customerId); it != lookups_->cards.end()) {
      if (!forEvent) return std::make_shared<host::CustomerCard>(*it->second);
      auto card = std::move(it->second);
      lookups_->cards.erase(it);
      return card;
    }
    // A card that an event took serves as it was read: a contact and an
    // address chosen on a copy of it show what they would show there.
    if (auto it = lookups_->eventCards.find(customerId); it != lookups_->eventCards.end())
      return std::make_shared<host::CustomerCard>(*it->second);
  }
  Value card = host::host().goVC->Zakaznik_Karta(Value(customerId), 2, 1, ds().id());
  auto c = card.as<host::CustomerCard>();
  if (c && lookups_ && !forEvent) lookups_->cards.emplace(customerId, std::make_shared<host::CustomerCard>(*c));
  return c;
}

std::shared_ptr<host::CustomerCard> ExtractCore::customerCard(std::int64_t customerId, const char* what) {
  auto c = knownCard(customerId, true);
  if (!c)
    throw db::Error(1924, std::string("Zákazník ") + std::to_string(customerId) + " " + what +
                              " nebyl nalezen (karta zákazníka není objekt)");
  return c;
}

void ExtractCore::prepareCustomer(std::int64_t customerId, const char* what) {
  oZakaznik = customerCard(customerId, what);
}

void ExtractCore::prepareVehicle(std::int64_t vehicleId) {
  preparedOnce(lookups_ ? &lookups_->vehicles : nullptr, vehicleId, oVozidlo, [&] { readVehicle(vehicleId); },
               buildersKeepContext());
}

void ExtractCore::readVehicle(std::int64_t vehicleId) {
  auto& vehicles = ds().area("vozid_ev");
  oVozidlo = vehicles.seek(Value(vehicleId), "V_ID") ? vehicles.scatter() : vehicles.blankBag();
  std::int64_t count = 0;
  auto& owners = ds().area("vozid_pm");
  if (owners.order() != "V_ID") owners.setOrder("V_ID");
  if (owners.seek(Value(vehicleId)))
    for (; !owners.eof() && owners.keyMatches(Value(vehicleId)); owners.skip())
      if (!owners["pm_id"].isNull()) ++count;
  oVozidlo->set("poc_pm", Value(count));
}

void ExtractCore::prepareAdvisor(std::int64_t userId) {
  preparedOnce(lookups_ ? &lookups_->advisors : nullptr, userId, oAdvisor, [&] { readAdvisor(userId); },
               buildersKeepContext());
}

void ExtractCore::readAdvisor(std::int64_t userId) {
  oAdvisor = Bag::make();
  auto& users = ds().area("cUzivatele");
  const bool found = users.seek(Value(userId), "uzi_id");
  oAdvisor->set("code", found ? fn::rTrim(users["uzi_uzjm"].toString()) : std::string());
  oAdvisor->set("name", found ? fn::rTrim(users["uzi_jmeno"].toString()) : std::string());
}

void ExtractCore::prepareDriver(std::int64_t contactId) {
  preparedOnce(lookups_ ? &lookups_->drivers : nullptr, std::pair{iZ_id, contactId}, oDriver,
               [&] { readDriver(contactId); }, buildersKeepContext());
}

void ExtractCore::readDriver(std::int64_t contactId) {
  oDriver = Bag::make();
  oDriver->set("name", "").set("address", "");
  std::optional<Value> owner = contactOwner(contactId);
  if (!owner) {
    contactId = customerNumber("z_hkoid");
    owner = contactOwner(contactId);
    if (!owner) return;
  }
  // A contact of the event's customer is read from a copy of its card (or
  // from the card itself when it shows that contact and its first address).
  std::shared_ptr<host::CustomerCard> driver;
  if (oZakaznik && wholeOf(*owner) == iZ_id) {
    oZakaznik->sync();
    driver = oZakaznik->currentContact() == contactId && oZakaznik->addressIndex() == 1
                 ? oZakaznik
                 : std::make_shared<host::CustomerCard>(*oZakaznik);
  } else if (owner->isNumeric()) {
    driver = knownCard(owner->integer());
  }
  if (!driver) return;
  if (driver != oZakaznik) {
    driver->set("zk_id", Value(contactId));
    driver->set("iAdresaIndex", Value(1));
  }
  auto part = [&](const char* m) { return fn::allTrim(driver->getOr(m, Value("")).toString()); };
  oDriver->set("name", part("zk_prijmeni") + " " + part("zk_jmeno1"));
  oDriver->set("address", part("za_ulice1") + " " + part("za_psc") + " " + part("za_misto"));
}

std::optional<Value> ExtractCore::contactOwner(std::int64_t contactId) {
  if (lookups_) {
    auto it = lookups_->contacts.find(contactId);
    if (it != lookups_->contacts.end()) return it->second;
  }
  auto& contacts = ds().area("zakaz_ko");
  std::optional<Value> owner;
  if (contacts.seek(Value(contactId), "ZK_ID")) owner = contacts["z_id"];
  if (lookups_) lookups_->contacts.emplace(contactId, owner);
  return owner;
}

void ExtractCore::typicalRate(const std::string& variant) {
  auto known = oPrumerneSazby.find(variant);
  if (known != oPrumerneSazby.end()) {
    yPrumernaSazba = known->second;
    return;
  }
  // The hundred most recent labour positions of the variant with a time
  // norm (their ties with the hundredth included); the most frequent rate,
  // the most recent of equally frequent ones.
  // The numbers that begin with the variant lie between it and the text
  // after all that begin with it, which lets the statement use the index.
  std::string beyond = variant;
  while (!beyond.empty() && static_cast<unsigned char>(beyond.back()) == 0xFF) beyond.pop_back();
  if (!beyond.empty()) beyond.back() = static_cast<char>(static_cast<unsigned char>(beyond.back()) + 1);
  auto& recent =
      beyond.empty()
          ? ds().query(
                "SELECT czak, bhodc FROM aopozice WHERE HLEFT(czak, 2) = ?1 AND bkods < 90 ORDER BY czak DESC, bhodc",
                {Value(variant)}, "cExtractSazby", {.top = 100})
          : ds().query(
                "SELECT czak, bhodc FROM aopozice WHERE czak >= ?1 AND czak < ?2 AND HLEFT(czak, 2) = ?1 "
                "AND bkods < 90 ORDER BY czak DESC, bhodc",
                {Value(variant), Value(beyond)}, "cExtractSazby", {.top = 100});
  std::vector<std::pair<Money, int>> counts;
  for (recent.goTop(); !recent.eof(); recent.skip()) {
    const Money rate = recent["bhodc"].money();
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == rate; });
    if (it == counts.end()) counts.emplace_back(rate, 1);
    else ++it->second;
  }
  ds().close("cExtractSazby");
  Money best;
  int most = 0;
  for (const auto& [rate, n] : counts)
    if (n > most) {
      best = rate;
      most = n;
    }
  oPrumerneSazby[variant] = best;
  yPrumernaSazba = best;
}

void ExtractCore::prepareEvent(std::int64_t customerId, std::int64_t vehicleId, const std::string& what) {
  iZ_id = customerId;
  iV_id = vehicleId;
  cardShared_ = false;
  const bool share = buildersKeepContext();
  if (lookups_) {
    auto known = lookups_->eventCards.find(iZ_id);
    if (known != lookups_->eventCards.end()) {
      if (share) {
        // The builders change the card only through cardToChange.
        oZakaznik = std::const_pointer_cast<host::CustomerCard>(known->second);
        cardShared_ = true;
      } else {
        copyFor(oZakaznik, *known->second);
      }
      prepareVehicle(iV_id);
      iZk_id = customerNumber("z_hkoid");
      return;
    }
  }
  prepareCustomer(iZ_id, what.c_str());
  prepareVehicle(iV_id);
  // The customer's main contact is the current one: on a card just read it
  // is already (or, when it is none of the customer's, the first contact,
  // which it would leave current).
  iZk_id = customerNumber("z_hkoid");
  fillContactChannels();
  if (lookups_) {
    // The run keeps the card so prepared; the event gets a copy of it (or
    // the card itself).
    RunLookups::shareNames(*oZakaznik, lookups_->eventCardNames);
    lookups_->eventCards.emplace(iZ_id, oZakaznik);
    if (share) cardShared_ = true;
    else oZakaznik = std::make_shared<host::CustomerCard>(*oZakaznik);
  }
}

host::CustomerCard& ExtractCore::cardToChange() {
  if (cardShared_) {
    oZakaznik = std::make_shared<host::CustomerCard>(*oZakaznik);
    cardShared_ = false;
  }
  return objectOf(oZakaznik, "OZAKAZNIK");
}

void ExtractCore::fillContactChannels() {
  static constexpr const char* kChannels[] = {"home_phone", "work_phone", "mobile_phone", "email1", "email2"};
  enum { home, work, mobile, email1, email2 };
  std::string filled[std::size(kChannels)];
  // The channels of the current contact, in their order.
  const bool privatePerson = customerNumber("z_pf") == 10;
  auto channels = oZakaznik->getOr("aTelSpoj", Value()).as<db::Collection>();
  for (std::size_t i = 1; channels && i <= channels->count(); ++i) {
    auto ch = channels->item(i).as<Bag>();
    if (!ch) continue;
    std::string value = fn::rTrim(ch->getOr("zs_spoj", Value("")).toString());
    if (value.empty()) continue;
    auto fill = [&](int first, int then) { filled[filled[first].empty() ? first : then] = value; };
    switch (wholeOf(ch->getOr("zs_typ", Value()))) {
      case 10: privatePerson ? fill(home, work) : fill(work, home); break;
      case 30: filled[mobile] = value; break;
      case 40: fill(email1, email2); break;
      default: break;
    }
  }
  // A card without the members takes their names from the card prepared
  // first, when that one had just these after the card's own.
  if (lookups_ && lookups_->eventCardNames && !oZakaznik->Bag::has(kChannels[0])) {
    const Bag& names = *lookups_->eventCardNames;
    const std::size_t own = oZakaznik->size();
    bool these = names.size() == own + std::size(kChannels);
    for (std::size_t m = 0; these && m < std::size(kChannels); ++m) these = names.name(own + m) == kChannels[m];
    if (these) oZakaznik->growLike(names);
  }
  for (std::size_t m = 0; m < std::size(kChannels); ++m) oZakaznik->set(kChannels[m], Value(std::move(filled[m])));
}

bool ExtractCore::test_parametru_export_order() {
  return step([&] {
    auto& order = ds().area("cAozak");
    prepareEvent(wholeOf(order["z_id"]), wholeOf(order["v_id"]), "zakázky " + fn::rTrim(tcCzak));
    rowFor(oAozak, order);
    prepareAdvisor(wholeOf(order["uzi_id_zal"]));
    std::int64_t contact = wholeOf(order["k_id"]);
    if (contact == 0) contact = integerOf(oVozidlo, "v_ko_id");
    prepareDriver(contact);
    typicalRate(fn::left(tcCzak, 2));
  });
}

bool ExtractCore::test_parametru_export_car_sold() {
  return step([&] {
    auto& car = ds().area("ccProdaneVozy");
    prepareEvent(wholeOf(car["z_id"]), wholeOf(car["v_id"]), "prodeje " + car["evdo_id"].toString());
    oProdaneVozy = car.scatter();
    prepareAdvisor(wholeOf(car["uzivm_id"]));
    prepareDriver(integerOf(oVozidlo, "v_ko_id"));
  });
}

bool ExtractCore::test_parametru_export_used_car() {
  return step([&] {
    auto& car = ds().area("ArchAuta");
    prepareEvent(wholeOf(car["IDZ_Vorn"]), wholeOf(ds().area("ArchTech")["ID_Vorn"]),
                 "ojetého vozu " + fn::rTrim(car["H_Zaka"].toString()));
    const std::string employee = fn::rTrim(car["Uk_Predal"].toString());
    oAdvisor = Bag::make();
    oAdvisor->set("code", employee).set("name", employee);
    prepareDriver(integerOf(oVozidlo, "v_ko_id"));
  });
}

// ---- code functions ---------------------------------------------------------------------------

std::string ExtractCore::customerText(std::string_view member) const {
  const Value* v = oZakaznik ? oZakaznik->find(member) : nullptr;
  if (!v) return {};
  return v->isText() ? v->text() : v->toString();
}

std::int64_t ExtractCore::customerNumber(std::string_view member) const {
  const Value* v = oZakaznik ? oZakaznik->find(member) : nullptr;
  return v ? wholeOf(*v) : 0;
}

std::int64_t ExtractCore::integerOf(const BagPtr& row, std::string_view member) {
  const Value* v = row ? row->find(member) : nullptr;
  return v ? wholeOf(*v) : 0;
}

Value ExtractCore::valueOf(const BagPtr& row, std::string_view member) {
  const Value* v = row ? row->find(member) : nullptr;
  return v ? *v : Value();
}

std::string ExtractCore::userName(std::int64_t userId) const {
  if (lookups_) {
    auto known = lookups_->userNames.find(userId);
    if (known != lookups_->userNames.end()) return known->second;
  }
  auto& users = ds().area("cUzivatele");
  std::string name = users.seek(Value(userId), "uzi_id") ? fn::rTrim(users["uzi_jmeno"].toString()) : std::string();
  if (lookups_) lookups_->userNames.emplace(userId, name);
  return name;
}

Value ExtractCore::urci_eventtype() {
  Value out("");
  step([&] {
    const auto type = objectOf(oAozak, "OAOZAK").get("tzk_tzk").integer();
    const bool slovak = host::host().goVC->iNarodSpec() == 2;
    switch (type) {
      case 1: out = Value(4); break;
      case 2: out = Value(2); break;
      case 3: if (!slovak) out = Value(0); break;
      case 5:
      case 9: if (!slovak) out = Value(1); break;
      default: break;
    }
  });
  return out;
}

std::string ExtractCore::urci_orderdescription() {
  std::string out;
  step([&] {
    switch (objectOf(oAozak, "OAOZAK").get("tzk_tzk").integer()) {
      case 1: out = "Commercial"; break;
      case 2: out = "Warranty"; break;
      case 3:
      case 4: out = "Internal"; break;
      case 5: out = "PDI"; break;
      case 8: out = "Complaint"; break;
      case 9: out = "Counter"; break;
      default: break;
    }
  });
  return out;
}

std::string ExtractCore::urci_title() {
  std::string out;
  step([&] {
    const auto sex = objectOf(oZakaznik, "OZAKAZNIK").get("zk_pohlavi").integer();
    out = sex == 1 ? "Pan" : sex == 2 ? "Paní" : "Pan/Paní";
  });
  return out;
}

std::string ExtractCore::urci_gender() {
  std::string out = "Male";
  step([&] {
    if (objectOf(oZakaznik, "OZAKAZNIK").get("zk_pohlavi").integer() == 2) out = "Female";
  });
  return out;
}

Value ExtractCore::urci_ownershipcycle() {
  Value out("");
  step([&] {
    const auto& vehicle = objectOf(oVozidlo, "OVOZIDLO");
    const auto earlier = vehicle.get("poc_pm").integer();
    if (earlier > 0) out = Value(earlier + 1);
    else out = Value(vehicle.get("v_vlastni").number() > 0 ? 1 : 0);
  });
  return out;
}

std::string ExtractCore::urci_partmanufacturer(const Bag& element) {
  std::string out;
  step([&] {
    auto row = element.get("oVeta").as<Bag>();
    const std::int64_t warehouse = row ? wholeOf(row->getOr("sklad_id", Value())) : 0;
    std::optional<bool> brand;
    if (lookups_)
      if (auto known = lookups_->brandWarehouses.find(warehouse); known != lookups_->brandWarehouses.end())
        brand = known->second;
    if (!brand) {
      brand = ds().area("ccZnackoveSklady").indexSeek(Value(warehouse), false, "sklad_id");
      if (lookups_) lookups_->brandWarehouses.emplace(warehouse, *brand);
    }
    if (*brand) out = cVyrobce;
  });
  return out;
}

}  // namespace reports::extract
