// What the parts of the operation info share (operation_info.cpp: the entries,
// parameters, jobs and texts; operation_info_elements.cpp: the elements and
// the recapitulation; operation_info_sums.cpp: summing and ordering): its
// texts, the tables it reads with their field sets, and its inner state.
// Only the operation info's own sources include it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "joborder/info/operation_info.h"

namespace joborder {

namespace opinfo {

using db::Bag;
using db::BagPtr;
using db::Collection;
using db::CollectionPtr;
using db::Money;
using db::Value;
using db::WorkArea;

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

// The text without the blanks, tabs, line ends and NULs after it; only the
// characters kept are copied.
inline std::string rtrim(std::string_view s) {
  std::size_t n = s.size();
  // The blanks that fill a field, eight at a time first.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  for (std::uint64_t w; n >= 8; n -= 8) {
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != kEightBlanks) break;
  }
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == '\0'))
    --n;
  return std::string(s.substr(0, n));
}

inline std::string trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == '\0'))
    --n;
  std::size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return std::string(s.substr(i, n - i));
}

// Characters of a UTF-8 text.
inline std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The three VAT bases of an amount by the VAT type.
inline void splitBase(int typdph, Money amount, Money& z1, Money& z2, Money& z0) {
  z1 = z2 = z0 = Money();
  if (typdph == 2) z2 = amount;
  else if (typdph == 3 || typdph == 4) z0 = amount;
  else z1 = amount;
}

inline Money money(double d) { return Money::fromDouble(d); }

// Quantities are sums of decimal values held as binary fractions; a sum is
// taken to nine places so that an issue and its return come to exactly 0.
inline double roundQuantity(double q) {
  double r = std::round(q * 1e9) / 1e9;
  return r == 0 ? 0.0 : r;
}

inline std::int64_t fourPlaces(double d) { return std::llround(d * 10000.0); }

// The error of a field that the table does not have; kept out of line, so
// that reading a field that is there stays a few instructions.
[[noreturn, gnu::cold, gnu::noinline]] inline void fieldNotFound(const WorkArea& wa, const char* what) {
  throw db::Error(db::err::kFieldNotFound, std::string("Field ") + what + " of " + wa.alias() + " is not found");
}

[[gnu::always_inline]] inline const Value& at(const WorkArea& wa, int i, const char* what) {
  if (i < 0) [[unlikely]]
    fieldNotFound(wa, what);
  return wa.get(static_cast<std::size_t>(i));
}

// Share suffixes: 0 the own share, 1..6 the slots.
inline const char* const kSuffix[7] = {"c", "1", "2", "3", "4", "5", "6"};

inline std::vector<std::string> withShares(std::vector<std::string> names, const std::vector<std::pair<std::string, bool>>& shared) {
  for (const auto& [prefix, ownWithoutSuffix] : shared)
    for (int s = 0; s < 7; ++s)
      names.push_back(s == 0 && ownWithoutSuffix ? prefix : prefix + kSuffix[s]);
  return names;
}

// Positions.
enum Pos { P_czak, P_bkods, P_typdph, P_bskut, P_bmj, P_bpol, P_btext1, P_btext2, P_btext3, P_ajobs_id, P_paket,
           P_bhodm, P_bskutm, P_prevod, P_bmcn, P_kulc, P_bhod = P_kulc + 7, P_bscn = P_bhod + 7,
           P_bslev = P_bscn + 7, P_bkcn = P_bslev + 7 };
inline const db::FieldSet kPosFields(
    withShares({"czak", "bkods", "typdph", "bskut", "bmj", "bpol", "btext1", "btext2", "btext3", "ajobs_id", "paket",
                "bhodm", "bskutm", "prevod", "bmcn"},
               {{"kulc", false}, {"bhod", false}, {"bscn", false}, {"bslev", false}, {"bkcn", false}}));

// Issued parts.
enum Iss { S_czak, S_skod, S_poloz_id, S_scena, S_spocet, S_typdph, S_sjedno, S_sjkpov, S_snazev, S_snazed,
           S_ajobs_id, S_paket, S_kulc, S_socena = S_kulc + 7, S_sslev = S_socena + 7 };
inline const db::FieldSet kIssFields(
    withShares({"czak", "skod", "poloz_id", "scena", "spocet", "typdph", "sjedno", "sjkpov", "snazev", "snazed",
                "ajobs_id", "paket"},
               {{"kulc", false}, {"socena", true}, {"sslev", true}}));

// Reservations and supplier orders.
enum Req { R_poloz_id, R_scena, R_skusy, R_price, R_sslev, R_sjedno, R_typdph, R_sjkpov, R_snazev, R_snazed,
           R_ajobs_id, R_paket, R_vykryto };
inline const db::FieldSet kReservationFields{"poloz_id", "scena",  "skusy",  "socena", "sslev",    "sjedno",
                                      "typdph",   "sjkpov", "snazev", "snazed", "ajobs_id", "paket"};
inline const db::FieldSet kOrderFields{"poloz_id", "scena",  "skusy",  "sprocena", "sslev",    "sjedno", "typdph",
                                "sjkpov",   "snazev", "snazed", "ajobs_id", "paket",    "vykryto"};

// Text lines.
enum Txt { T_czak, T_typ, T_text, T_ajobs_id };
inline const db::FieldSet kTextFields{"czak", "typ_textu", "t_poloz", "ajobs_id"};

inline std::int64_t optInt(const WorkArea& wa, int i) { return i < 0 ? 0 : wa.get(static_cast<std::size_t>(i)).integer(); }

// The members of a job that the reads add to a JOB record.
inline void addJobMembers(Bag& job) {
  job.set("oOperace", Value(Collection::make()));
  job.set("cTextZakazky", Value(std::string()));
  job.set("cPopisOpravy", Value(std::string()));
}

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

static_assert(element::kCount == std::size(kElementMembers));
// Each position names its member.
static_assert(std::string_view(kElementMembers[element::czak]) == "czak" &&
              std::string_view(kElementMembers[element::cTyp]) == "cTyp" &&
              std::string_view(kElementMembers[element::oVeta]) == "oVeta" &&
              std::string_view(kElementMembers[element::oSkladova_karta]) == "oSkladova_karta" &&
              std::string_view(kElementMembers[element::nKulance_Koef]) == "nKulance_Koef" &&
              std::string_view(kElementMembers[element::yCena_MJ]) == "yCena_MJ" &&
              std::string_view(kElementMembers[element::nMnozstvi]) == "nMnozstvi" &&
              std::string_view(kElementMembers[element::cMJ]) == "cMJ" &&
              std::string_view(kElementMembers[element::yCena_pred_slevou]) == "yCena_pred_slevou" &&
              std::string_view(kElementMembers[element::nSleva_proc]) == "nSleva_proc" &&
              std::string_view(kElementMembers[element::yCena_po_sleve]) == "yCena_po_sleve" &&
              std::string_view(kElementMembers[element::ySleva]) == "ySleva" &&
              std::string_view(kElementMembers[element::iTypDPH]) == "iTypDPH" &&
              std::string_view(kElementMembers[element::yZaklad_dph1]) == "yZaklad_dph1" &&
              std::string_view(kElementMembers[element::yZaklad_dph2]) == "yZaklad_dph2" &&
              std::string_view(kElementMembers[element::yZaklad_dph0]) == "yZaklad_dph0" &&
              std::string_view(kElementMembers[element::cKod]) == "cKod" &&
              std::string_view(kElementMembers[element::cPopis_1]) == "cPopis_1" &&
              std::string_view(kElementMembers[element::cPopis_2]) == "cPopis_2" &&
              std::string_view(kElementMembers[element::cPopis_3]) == "cPopis_3" &&
              std::string_view(kElementMembers[element::ajobs_id]) == "ajobs_id" &&
              std::string_view(kElementMembers[element::paket]) == "paket" &&
              std::string_view(kElementMembers[element::yNaklady_MJ]) == "yNaklady_MJ" &&
              std::string_view(kElementMembers[element::yNaklady]) == "yNaklady");

inline const Value& member(const Bag& el, element::Member at) { return elementMember(el, at); }

// Puts a member of an element, by its position while it has the shape's members.
inline void setMember(Bag& el, element::Member at, Value v) { el.setAt(at, kElementMembers[at], std::move(v)); }

// The copy of an element's source row; an element without one fails the
// step that needs it.
inline Bag& rowCopy(const Bag& el) {
  const Value& v = member(el, element::oVeta);
  auto* bag = v.type() == db::Type::Object ? dynamic_cast<Bag*>(v.object().get()) : nullptr;
  if (!bag) throw db::Error(1924, "OVETA is not an object");
  return *bag;
}

}  // namespace opinfo

// What an element is made of before it becomes a bag.
struct zak_operace_info::Element {
  const char* cTyp = "";
  double k = 1;
  db::Money cenaMJ;
  double qty = 0;
  std::string mj;
  db::Money pred;
  double sleva = 0;
  db::Money po;
  int typdph = 0;
  std::string kod, p1, p2, p3;
  std::int64_t ajobs = 0;
  std::string paket;
  db::Money nakladyMJ;
  db::Money naklady;
};

struct zak_operace_info::ReadAhead {
  // The tables read ahead for each job order: by czak on the tag CZAK, the
  // financial items by the header's id on the tag AOZAK_ID.
  enum Table { kHeaders, kPositions, kIssues, kReservations, kOrders, kTexts, kJobs, kFinancial, kTables };
  // The rows of a job order in a table, in the order of its tag (record
  // order among equal keys), as bags; handed over once, and a job order
  // taken is read from the table again.
  struct Rows {
    std::vector<db::BagPtr> bags;
    bool taken = false;  // handed over
  };
  // A job order of the part read.
  struct Slot {
    bool header = false;  // its working header was found
    Rows rows[kTables];
  };
  // Reads the rows of the keys (distinct, ascending) on a tag, walking
  // from one key to the next where they follow each other: rows[i] those
  // of keys[i]; the work area's order and record are put back. False, with
  // nothing read, for a work area without the tag or with pending rows or
  // a filter.
  static bool read(db::WorkArea& wa, const char* tag, const std::vector<db::Value>& keys,
                   std::vector<std::vector<db::BagPtr>>& rows);
  // The table of items that an alias names; kTables for one not read ahead.
  static Table tableOf(std::string_view alias);

  // The job orders named, in their order, read a part at a time.
  std::vector<std::string> named;
  std::unordered_map<std::string, std::size_t> position;
  std::size_t part = 0;          // job orders read at a time
  std::size_t from = 0, to = 0;  // the part read: named[from, to)
  // The tables of items that are read ahead: -1 for one that is not, else
  // whether it held any row when the reading began (a table without rows
  // is asked for no job order).
  int withRows[kTables] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The part read: its job orders (slots[i] of named[from + i]) and the
  // tables read for it.
  std::vector<Slot> slots;
  bool tableRead[kTables] = {};
  // The aozak_id of the headers read, ascending, with their slots.
  std::vector<std::pair<std::int64_t, std::size_t>> headerIds;
  // The stock items of the part's items (ascending) with their rows, when read.
  bool stockRead = false;
  std::vector<std::int64_t> stockKeys;
  std::vector<std::vector<db::BagPtr>> stockRows;
  // The headers handed over, by the position of their job order in
  // `named`, while the mark of the header table taken before the caller
  // read them holds.
  std::vector<db::BagPtr> given;
  std::size_t givenCount = 0;
  std::optional<db::DataSession::ReadMark> givenMark;
  bool lastAsked = false;
  std::string lastCzak;
  std::size_t lastAt = kNone;

  // The place of a job order in `named`; kNone for one not named. The last
  // one asked for is kept (a read asks for its job order table by table),
  // and the one after it is tried first (reads go in the order named).
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t positionOf(const std::string& czak) {
    if (lastAsked && czak == lastCzak) return lastAt;
    if (lastAsked && lastAt != kNone && lastAt + 1 < named.size() && named[lastAt + 1] == czak) {
      ++lastAt;
    } else {
      auto at = position.find(czak);
      lastAt = at == position.end() ? kNone : at->second;
    }
    lastCzak = czak;
    lastAsked = true;
    return lastAt;
  }
  // The job order of the part read with a working header; null for another.
  Slot* slotOf(const std::string& czak) {
    const std::size_t at = positionOf(czak);
    if (at == kNone || at < from || at - from >= slots.size()) return nullptr;
    Slot& s = slots[at - from];
    return s.header ? &s : nullptr;
  }
  // The rows of a job order in a table read ahead, once: null when the
  // table was not read ahead or they were handed over already.
  Rows* take(Slot* s, Table t) {
    if (!s || t == kTables || !tableRead[t] || s->rows[t].taken) return nullptr;
    s->rows[t].taken = true;
    return &s->rows[t];
  }
};

struct zak_operace_info::OrderToRead {
  std::string czak;
  std::int64_t aozak_id = 0;
  std::size_t position = 0;
  int source = opinfo::kWorking;
  db::BagPtr entry;
};

struct zak_operace_info::FinItem {
  std::int64_t aozak_id = 0;
  std::int64_t typ_pol = 0;
  std::string popis;
  db::Money zaklad;
  int typdph = 0;
};

struct zak_operace_info::Accumulator {
  std::string key;  // in oRekapitulace
  db::BagPtr bag;
  bool total = false;
  db::Money amounts[7];  // yNaklady, yCena_pred_slevou, ySleva, yCena_po_sleve, yZaklad_dph1, 2, 0
  db::Money dph1, dph2, koncova;
};

namespace opinfo {

// A row of a table: the current row of its work area, or a row read ahead,
// whose bag its copy hands over (the row is read no further then).
struct Row {
  const WorkArea& wa;
  BagPtr* ahead = nullptr;  // null: the work area's current row
  const Value& operator[](std::size_t i) const { return ahead ? (*ahead)->value(i) : wa.get(i); }
  BagPtr copy() const { return ahead ? std::move(*ahead) : wa.scatter(); }
};

[[gnu::always_inline]] inline const Value& at(const Row& r, int i, const char* what) {
  if (i < 0) [[unlikely]]
    fieldNotFound(r.wa, what);
  return r[static_cast<std::size_t>(i)];
}

inline std::int64_t optInt(const Row& r, int i) { return i < 0 ? 0 : r[static_cast<std::size_t>(i)].integer(); }

// The amounts of a recapitulation entry, in the order of its members.
inline const char* const kAmountNames[7] = {"yNaklady",     "yCena_pred_slevou", "ySleva",      "yCena_po_sleve",
                                            "yZaklad_dph1", "yZaklad_dph2",      "yZaklad_dph0"};

}  // namespace opinfo

template <typename Fn>
void zak_operace_info::eachRow(const char* table, const std::string& czak, Fn&& fn) {
  auto& wa = ds().area(table);
  std::vector<db::BagPtr>* rows = nullptr;
  if (takeAhead(table, czak, rows)) {
    if (rows)
      for (auto& bag : *rows) fn(opinfo::Row{wa, &bag});
    return;
  }
  opinfo::walk(wa, "CZAK", db::Value(czak), "czak", [&] { fn(opinfo::Row{wa, nullptr}); });
}

}  // namespace joborder
