#include "joborder/info/selection.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/db/db.h"
#include "host/db/hostfn.h"
#include "host/framework/class_lib.h"
#include "host/framework/wait.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

namespace fw = host::framework;
namespace db = host::db;
namespace fn = host::db::fn;
using db::Sql;
using db::Value;

namespace {

// The tables, in the order they are registered; the alias is the file stem.
constexpr std::array<const char*, 11> kTables = {
    "Servis\\zakazky\\aozak.dbf",   "Servis\\zakazky\\aopozice.dbf", "Servis\\zakazky\\aotext.dbf",
    "Servis\\zakazk_a\\_aozak.dbf", "Servis\\zakazk_a\\_aopozic.dbf", "Servis\\zakazk_a\\_aotext.dbf",
    "Servis\\free\\systzak.dbf",    "Sklady\\skarty.dbf",            "Sklad_a\\_skarty.dbf",
    "Sklady\\sklad.dbf",            "Sklady\\sklady.dbf"};

// Intermediate cursors of the working session; the data object closes them.
constexpr const char* kWorkingHeaders = "cVZ_zak_w";   // working headers closed in the range
constexpr const char* kArchivedHeaders = "cVZ_zak_a";  // archived ones not among them
constexpr const char* kWorkingParents = "cVZ_rod_w";   // working headers with a derived job order among the first
constexpr const char* kArchivedParents = "cVZ_rod_a";  // archived headers with one among the second
constexpr const char* kBlock = "cVZ_blok";             // the rows of one block of items

// The fields of a stock movement that the part cursor carries.
constexpr std::array<const char*, 76> kPartFields = {
    "id",        "sprijem_id", "sklad_id", "poloz_id", "scislo",  "czak",     "czag",       "ddat",
    "scena",     "socena",     "socena1",  "socena2",  "socena3", "socena4",  "socena5",    "socena6",
    "sprucena",  "sbcena",     "sgcena",   "skcenac",  "skcena1", "skcena2",  "skcena3",    "skcena4",
    "skcena5",   "skcena6",    "spocet",   "sspocet",  "bmech",   "bcmech",   "skod",       "uk_por",
    "sjkpov",    "cvyd",       "vyd_id",   "snazev",   "snazed",  "sncena",   "sdan",       "typdph",
    "sjedno",    "sslev",      "sslev1",   "sslev2",   "sslev3",  "sslev4",   "sslev5",     "sslev6",
    "kulcc",     "kulc1",      "kulc2",    "kulc3",    "kulc4",   "kulc5",    "kulc6",      "a_tzk",
    "smisto",    "uzi_id_add", "dt_add",   "uz_ch",    "dt_ch",   "storno",   "c_dokl",     "smarkkod",
    "zas_id",    "scenacm",    "scenabvn", "paket",    "nah_vyd", "zak_nora", "skupina",    "sser_num",
    "flags",     "ajobs_id",   "skcenac_p", "d_id"};

// The suffix of a share's fields: the own share and slots 1 to 6.
std::string suffix(int slot) { return slot == 0 ? "c" : std::to_string(slot); }

Sql id(std::string_view name) { return Sql::identifier(name); }

// Where one half of the items comes from.
struct Source {
  const char* table;    // the item table
  const char* range;    // the headers of the half
  const char* parents;  // the headers with a derived job order in the half
  bool archive;
};

// The rows of a block of items: the own share of the half's job orders, or
// the share of slot N of the items whose own job order has a job order of
// the half in slot N. One query text for every slot: the slot's number goes
// where the slot's fields are named.
Sql blockQuery(const Sql& columns, const Source& s, int slot) {
  const Sql head = Sql("SELECT ") + columns + Sql(" FROM ") + id(s.table) + Sql(" WHERE czak IN (SELECT czak FROM ");
  const std::string n = suffix(slot);
  const Sql body = slot == 0 ? head + id(s.range) + Sql(") AND kulcc > 0")
                             : head + id(s.parents) + Sql(" WHERE ") + id("czak" + n) + Sql(" IN (SELECT czak FROM ") +
                                   id(s.range) + Sql(")) AND ") + id("kulc" + n) + Sql(" > 0");
  // An archived item of a job order that the working tables hold is never taken.
  return s.archive ? body + Sql(" AND czak NOT IN (SELECT czak FROM cvz_zak_w)") : body;
}

// The column list of the part fields from the i-th on.
Sql partColumns(std::size_t i = 0) {
  return i + 1 == kPartFields.size() ? id(kPartFields[i]) : id(kPartFields[i]) + Sql(", ") + partColumns(i + 1);
}

// The fields of a table as a cursor keeps them: no numbering, no defaults, no tags.
db::Layout plainFields(const db::Layout& table) {
  db::Layout l;
  for (auto f : table.fields()) {
    f.autoinc = false;
    f.deflt = {};
    l.field(std::move(f));
  }
  return l;
}

db::Field renamed(const db::Layout& l, std::string_view from, std::string to) {
  db::Field f = l[static_cast<std::size_t>(l.require(from))];
  f.name = std::move(to);
  f.autoinc = false;
  f.deflt = {};
  return f;
}

db::Field numeric(std::string name, int width, int decimals) {
  db::Field f;
  f.name = std::move(name);
  f.type = db::FieldType::Numeric;
  f.width = width;
  f.decimals = decimals;
  return f;
}

db::Field money(std::string name) {
  db::Field f;
  f.name = std::move(name);
  f.type = db::FieldType::Money;
  return f;
}

bool sameField(const db::Field& a, const db::Field& b) {
  return a.type == b.type && a.width == b.width && a.decimals == b.decimals;
}

// The first fields of a result row taken from a row of another layout by
// name: a field the source lacks takes its blank value, and a value of a
// field defined otherwise is fitted.
class Copier {
 public:
  Copier(const db::Layout& dest, std::size_t first, std::size_t count, const db::Layout& src)
      : dest_(dest), first_(first) {
    for (std::size_t i = first; i < first + count; ++i) {
      int s = src.indexOf(dest[i].name);
      from_.push_back(s);
      fit_.push_back(s >= 0 && !sameField(dest[i], src[static_cast<std::size_t>(s)]));
    }
  }
  void copy(const std::vector<Value>& src, std::vector<Value>& out) const {
    for (std::size_t k = 0; k < from_.size(); ++k) {
      const std::size_t i = first_ + k;
      if (from_[k] < 0) out.push_back(dest_.blank(i));
      else if (fit_[k]) out.push_back(dest_.fit(i, src[static_cast<std::size_t>(from_[k])]));
      else out.push_back(src[static_cast<std::size_t>(from_[k])]);
    }
  }
  // The same, moving the values out of a row that is not needed after.
  void take(std::vector<Value>& src, std::vector<Value>& out) const {
    for (std::size_t k = 0; k < from_.size(); ++k) {
      const std::size_t i = first_ + k;
      if (from_[k] < 0) out.push_back(dest_.blank(i));
      else if (fit_[k]) out.push_back(dest_.fit(i, src[static_cast<std::size_t>(from_[k])]));
      else out.push_back(std::move(src[static_cast<std::size_t>(from_[k])]));
    }
  }

 private:
  const db::Layout& dest_;
  std::size_t first_;
  std::vector<int> from_;
  std::vector<bool> fit_;
};

// A result cursor being filled.
struct Target {
  db::WorkArea* wa = nullptr;
  const db::Layout* layout = nullptr;
};

Target makeCursor(db::DataSession& ds, const char* alias, const db::Layout& layout, bool writable) {
  auto& wa = ds.createCursor(alias, layout, writable);
  return {&wa, &wa.layout()};
}

using Numbers = std::unordered_set<std::string>;
// Per slot: the own job order of an item -> the derived job order in that slot.
using SlotMaps = std::array<std::unordered_map<std::string, Value>, 7>;

class Selection {
 public:
  Selection(db::DataSession& ds, const Value& from, const Value& to) : ds_(ds), from_(from), to_(to) {}

  void run() {
    headers();
    texts();
    positions();
    parts();
  }

 private:
  static std::string key(const Value& czak) { return fn::rTrim(czak.text()); }

  Numbers numbersOf(const char* cursor) {
    Numbers n;
    const auto& wa = ds_.area(cursor);
    int c = wa.layout().require("czak");
    for (const auto& r : wa.rows()) n.insert(key(r[static_cast<std::size_t>(c)]));
    return n;
  }

  void headers() {
    ds_.query("SELECT * FROM aozak WHERE adatfa BETWEEN ?1 AND ?2", {from_, to_}, kWorkingHeaders);
    // Indexed on the number before the other tables are joined to it.
    ds_.area(kWorkingHeaders).addTag("CZAK", "czak");
    ds_.query("SELECT * FROM _aozak WHERE adatfa BETWEEN ?1 AND ?2 AND czak NOT IN (SELECT czak FROM cvz_zak_w)",
              {from_, to_}, kArchivedHeaders);
    working_ = numbersOf(kWorkingHeaders);
    archived_ = numbersOf(kArchivedHeaders);

    auto t = makeCursor(ds_, vyber_zakazek_vcetne_polozek::kHeaders, plainFields(ds_.area("aozak").layout()), true);
    append(t, ds_.area(kWorkingHeaders));
    append(t, ds_.area(kArchivedHeaders));
    t.wa->goTop();

    // The headers whose slots hold a selected job order.
    static constexpr const char* kSlotsW =
        "SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM aozak WHERE "
        "czak1 IN (SELECT czak FROM cvz_zak_w) OR czak2 IN (SELECT czak FROM cvz_zak_w) OR "
        "czak3 IN (SELECT czak FROM cvz_zak_w) OR czak4 IN (SELECT czak FROM cvz_zak_w) OR "
        "czak5 IN (SELECT czak FROM cvz_zak_w) OR czak6 IN (SELECT czak FROM cvz_zak_w)";
    static constexpr const char* kSlotsA =
        "SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM _aozak WHERE "
        "czak1 IN (SELECT czak FROM cvz_zak_a) OR czak2 IN (SELECT czak FROM cvz_zak_a) OR "
        "czak3 IN (SELECT czak FROM cvz_zak_a) OR czak4 IN (SELECT czak FROM cvz_zak_a) OR "
        "czak5 IN (SELECT czak FROM cvz_zak_a) OR czak6 IN (SELECT czak FROM cvz_zak_a)";
    ds_.query(kSlotsW, {}, kWorkingParents);
    ds_.query(kSlotsA, {}, kArchivedParents);
    workingSlots_ = slotMaps(kWorkingParents, working_);
    archivedSlots_ = slotMaps(kArchivedParents, archived_);
  }

  SlotMaps slotMaps(const char* cursor, const Numbers& selected) {
    SlotMaps m;
    const auto& wa = ds_.area(cursor);
    const auto& l = wa.layout();
    int own = l.require("czak");
    std::array<int, 7> slot{};
    for (int n = 1; n <= 6; ++n) slot[static_cast<std::size_t>(n)] = l.require("czak" + suffix(n));
    for (const auto& r : wa.rows()) {
      for (int n = 1; n <= 6; ++n) {
        const Value& derived = r[static_cast<std::size_t>(slot[static_cast<std::size_t>(n)])];
        const std::string k = key(derived);
        if (!k.empty() && selected.count(k))
          m[static_cast<std::size_t>(n)].emplace(key(r[static_cast<std::size_t>(own)]), derived);
      }
    }
    return m;
  }

  // Appends every row of a cursor, matching the fields by name; a block's
  // rows are taken out of it.
  static void append(Target& t, db::WorkArea& from, bool block = false) {
    Copier copy(*t.layout, 0, t.layout->size(), from.layout());
    auto fill = [&](auto&& source, auto&& put) {
      for (auto&& r : source) {
        std::vector<Value> row;
        row.reserve(t.layout->size());
        put(r, row);
        t.wa->loadRow(std::move(row), db::WorkArea::Values::Fitted);
      }
    };
    if (block) fill(from.takeRows(), [&](std::vector<Value>& r, std::vector<Value>& row) { copy.take(r, row); });
    else fill(from.rows(), [&](const std::vector<Value>& r, std::vector<Value>& row) { copy.copy(r, row); });
  }

  void texts() {
    auto t = makeCursor(ds_, vyber_zakazek_vcetne_polozek::kTexts, plainFields(ds_.area("aotext").layout()), true);
    ds_.query("SELECT * FROM aotext WHERE czak IN (SELECT czak FROM cvz_zak_w)", {}, kBlock);
    append(t, ds_.area(kBlock), true);
    ds_.query("SELECT * FROM _aotext WHERE czak IN (SELECT czak FROM cvz_zak_a)", {}, kBlock);
    append(t, ds_.area(kBlock), true);
    t.wa->goTop();
  }

  // ---- labour positions

  void positions() {
    const auto& table = ds_.area("aopozice").layout();
    db::Layout l = plainFields(table);
    base_ = l.size();
    l.field(renamed(table, "czak", "czak_skut"))
        .field(renamed(table, "bhodc", "bhod_skut"))
        .field(renamed(table, "bkcnc", "bkcn_skut"))
        .field(renamed(table, "bscnc", "bscn_skut"))
        .field(renamed(table, "bslevc", "bslev_skut"))
        .field(renamed(table, "kulcc", "kulc_skut"))
        .field(money("cena"))
        .field(money("cena_pred_sl"))
        .field(numeric("hodiny", 18, 6))
        .field(numeric("odprac", 18, 6));
    auto t = makeCursor(ds_, vyber_zakazek_vcetne_polozek::kPositions, l, true);
    const Source working{"aopozice", "cvz_zak_w", "cvz_rod_w", false};
    const Source archived{"_aopozic", "cvz_zak_a", "cvz_rod_a", true};
    for (const auto* s : {&working, &archived}) {
      for (int slot = 0; slot <= 6; ++slot) {
        ds_.query(blockQuery(Sql("*"), *s, slot), {}, kBlock);
        positionBlock(t, ds_.area(kBlock), slot, s->archive ? archivedSlots_ : workingSlots_);
      }
    }
    t.wa->goTop();
  }

  void positionBlock(Target& t, db::WorkArea& block, int slot, const SlotMaps& slots) {
    const auto& src = block.layout();
    const auto& dst = *t.layout;
    Copier copy(dst, 0, base_, src);
    const std::string x = suffix(slot);
    const auto col = [&](const std::string& name) { return static_cast<std::size_t>(src.require(name)); };
    const std::size_t czak = col("czak"), hod = col("bhod" + x), kcn = col("bkcn" + x), scn = col("bscn" + x),
                      slev = col("bslev" + x), kulc = col("kulc" + x), bkods = col("bkods"), casova = col("casova"),
                      prevod = col("prevod"), bskut = col("bskut"), bskutm = col("bskutm");
    const std::size_t out = base_;
    for (auto& v : block.takeRows()) {
      Value bearer = v[czak];
      if (slot > 0) {
        auto it = slots[static_cast<std::size_t>(slot)].find(key(v[czak]));
        if (it == slots[static_cast<std::size_t>(slot)].end()) continue;
        bearer = it->second;
      }
      const double share = v[kulc].number();
      double p = v[prevod].number();
      if (p == 0) p = 1;
      const bool timed = v[bkods].number() < 90 && v[casova].number() == 1;
      // The share's own fields first: the row's values are then moved on.
      Value shares[] = {dst.fit(out, bearer),
                        dst.fit(out + 1, v[hod]),
                        dst.fit(out + 2, v[kcn]),
                        dst.fit(out + 3, v[scn]),
                        dst.fit(out + 4, v[slev]),
                        dst.fit(out + 5, v[kulc]),
                        Value(v[kcn].money() * share),
                        Value(v[scn].money() * share),
                        dst.fit(out + 8, Value(timed ? v[bskut].number() / p * share : 0.0)),
                        dst.fit(out + 9, Value(v[bskutm].number() / p * share))};
      std::vector<Value> row;
      row.reserve(dst.size());
      copy.take(v, row);
      for (auto& s : shares) row.push_back(std::move(s));
      t.wa->loadRow(std::move(row), db::WorkArea::Values::Fitted);
    }
  }

  // ---- issued parts

  void parts() {
    const auto& table = ds_.area("skarty").layout();
    db::Layout l;
    l.I("rec_id");
    for (const char* f : kPartFields) l.field(renamed(table, f, f));
    l.field(renamed(table, "czak", "czak_skut"))
        .field(renamed(table, "skcenac", "skcena_skut"))
        .field(renamed(table, "socena", "socena_skut"))
        .field(renamed(table, "sslev", "sslev_skut"))
        .field(renamed(table, "kulcc", "kulc_skut"))
        .field(money("cena"))
        .field(money("cena_pred_sl"))
        .field(money("naklady"))
        .field(renamed(table, "paket", "paket_pom"));
    partLayout_ = l;

    const Sql columns = partColumns();
    const Source working{"skarty", "cvz_zak_w", "cvz_rod_w", false};
    const Source archived{"_skarty", "cvz_zak_a", "cvz_rod_a", true};
    std::vector<std::vector<Value>> gathered;
    for (const auto* s : {&working, &archived}) {
      for (int slot = 0; slot <= 6; ++slot) {
        ds_.query(blockQuery(columns, *s, slot), {}, kBlock);
        partBlock(gathered, ds_.area(kBlock), slot, s->archive ? archivedSlots_ : workingSlots_);
      }
    }
    merge(gathered);
    auto t = makeCursor(ds_, vyber_zakazek_vcetne_polozek::kParts, partLayout_, false);
    std::erase_if(gathered, [](const std::vector<Value>& row) { return row.empty(); });
    t.wa->load(std::move(gathered), db::WorkArea::Values::Fitted);
    t.wa->goTop();
  }

  // Column positions in a part row.
  enum PartColumn : std::size_t {
    kRecId = 0,
    kBearer = kPartFields.size() + 1,
    kSkcena,
    kSocena,
    kSslev,
    kKulc,
    kCena,
    kCenaPredSl,
    kNaklady,
    kPaketPom,
  };

  void partBlock(std::vector<std::vector<Value>>& gathered, db::WorkArea& block, int slot, const SlotMaps& slots) {
    const auto& src = block.layout();
    const auto& dst = partLayout_;
    Copier copy(dst, 1, kPartFields.size(), src);
    const std::string x = suffix(slot);
    const auto col = [&](const std::string& name) { return static_cast<std::size_t>(src.require(name)); };
    const std::size_t czak = col("czak"), skcena = col("skcena" + x), socena = col(slot ? "socena" + x : "socena"),
                      sslev = col(slot ? "sslev" + x : "sslev"), kulc = col("kulc" + x), scena = col("scena"),
                      spocet = col("spocet"), paket = col("paket");
    for (auto& v : block.takeRows()) {
      Value bearer = v[czak];
      if (slot > 0) {
        auto it = slots[static_cast<std::size_t>(slot)].find(key(v[czak]));
        if (it == slots[static_cast<std::size_t>(slot)].end()) continue;
        bearer = it->second;
      }
      // An issue has a negative quantity: its amounts come out positive.
      const double factor = -(v[kulc].number() * v[spocet].number());
      // The share's own fields first: the row's values are then moved on.
      Value shares[] = {dst.fit(kBearer, bearer),
                        dst.fit(kSkcena, v[skcena]),
                        dst.fit(kSocena, v[socena]),
                        dst.fit(kSslev, v[sslev]),
                        dst.fit(kKulc, v[kulc]),
                        Value(v[skcena].money() * factor),
                        Value(v[socena].money() * factor),
                        Value(v[scena].money() * factor),
                        dst.fit(kPaketPom, Value(fn::strTran(v[paket].text(), vyber_zakazek_vcetne_polozek::kFixedPrice,
                                                             "          ")))};
      std::vector<Value> row;
      row.reserve(dst.size());
      row.push_back(Value(static_cast<std::int64_t>(gathered.size() + 1)));
      copy.take(v, row);
      for (auto& s : shares) row.push_back(std::move(s));
      gathered.push_back(std::move(row));
    }
  }

  // Issued parts of one job order, JOB record, catalogue number, prices,
  // package, VAT type and share become one row: the lowest rec_id takes the
  // sums, the others go; a group of two or more whose quantity adds up to 0
  // goes whole. Rows that go are left empty.
  void merge(std::vector<std::vector<Value>>& rows) {
    const std::array<std::size_t, 8> keyCols = {kBearer,
                                                static_cast<std::size_t>(partLayout_.require("ajobs_id")),
                                                static_cast<std::size_t>(partLayout_.require("sjkpov")),
                                                kSocena,
                                                kSkcena,
                                                kPaketPom,
                                                static_cast<std::size_t>(partLayout_.require("typdph")),
                                                kKulc};
    const std::size_t qty = static_cast<std::size_t>(partLayout_.require("spocet"));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    auto cmp = [&](std::size_t a, std::size_t b) {
      for (auto c : keyCols) {
        auto o = compare(rows[a][c], rows[b][c]);
        if (o != 0) return o < 0;
      }
      return false;
    };
    // Stable: within a group the rows keep their rec_id order.
    std::stable_sort(order.begin(), order.end(), cmp);
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && !cmp(order[i], order[j])) ++j;
      if (j - i > 1) {
        auto& first = rows[order[i]];
        double quantity = 0;
        db::Money cena, predSl, naklady;
        for (std::size_t k = i; k < j; ++k) {
          const auto& r = rows[order[k]];
          quantity += r[qty].number();
          cena = cena + r[kCena].money();
          predSl = predSl + r[kCenaPredSl].money();
          naklady = naklady + r[kNaklady].money();
        }
        // The sum as the field holds it, so that an issue and its return add up to 0 exactly.
        Value sum = partLayout_.fit(qty, Value(quantity));
        for (std::size_t k = i + 1; k < j; ++k) rows[order[k]].clear();
        if (sum.number() == 0) {
          first.clear();
        } else {
          first[qty] = sum;
          first[kCena] = Value(cena);
          first[kCenaPredSl] = Value(predSl);
          first[kNaklady] = Value(naklady);
        }
      }
      i = j;
    }
  }

  db::DataSession& ds_;
  Value from_, to_;
  Numbers working_, archived_;
  SlotMaps workingSlots_, archivedSlots_;
  std::size_t base_ = 0;
  db::Layout partLayout_;
};

}  // namespace

// ---------------------------------------------------------------- the class

vyber_zakazek_vcetne_polozek::vyber_zakazek_vcetne_polozek()
    : BusinessObject("vyber_zakazek_vcetne_polozek", false), oPar(db::Bag::make()) {
  oPar->set("dUzavrenoOD", Value(db::Date())).set("dUzavrenoDO", Value(db::Date()));
  inicializace_objektu();
}

vyber_zakazek_vcetne_polozek::~vyber_zakazek_vcetne_polozek() {
  // The data object puts the working session's workspace back now, while
  // this object is still whole.
  oData.reset();
}

bool vyber_zakazek_vcetne_polozek::inicializace_objektu() {
  lInitialized = false;
  // No class-name table and no message manager: goLn is only tested.
  bool ok = initStep(
      [&] {
        if (!host::host().goLn) refuseWith(fw::texts::kNoGoLn);
        hostChecks({.goLn = false, .goVcMissing = fw::texts::kNoGoVc, .goErMissing = fw::texts::kNoGoEr});
      },
      fw::Text());
  if (ok) {
    lInitialized = true;
    iResult = 0;
  }
  return ok;
}

template <typename Body>
bool vyber_zakazek_vcetne_polozek::krok(Body&& body, std::source_location where) {
  std::exception_ptr error;
  bool ok = step(
      [&]() -> bool {
        try {
          if constexpr (std::is_same_v<std::invoke_result_t<Body>, bool>) {
            return body();
          } else {
            body();
            return true;
          }
        } catch (...) {
          error = std::current_exception();
          throw;
        }
      },
      fw::Text(kProgramError), where);
  if (error) showInDevMode(error, where);
  return ok;
}

void vyber_zakazek_vcetne_polozek::showInDevMode(std::exception_ptr error, const std::source_location& where) {
  try {
    auto e = host::caught(error, where);
    if (host::isRefusal(e)) return;
    auto* h = host::currentHost();
    if (!h || !h->goVC || !h->goVC->lDevMode()) return;
    std::string text = std::string(kProgramError) + host::kCrLf + host::kCrLf;
    text += oZapisError ? oZapisError->zapis_error(e, self(), 0) : e.message;
    fw::messageBox(text, fw::kMbOk | fw::kMbIconStop, className());
  } catch (...) {
  }
}

int vyber_zakazek_vcetne_polozek::_get(const Value& toPar) {
  if (!lInitialized) return iResult = iResult == -2 ? -2 : -1;
  startCall();
  aliasRecorded_ = false;
  bool ok = test_parametru_before_open_data(toPar) && open_data() && test_parametru(toPar) &&
            selektuj_zakazky_a_polozky();
  finishCall(ok);
  obnov_nastaveni_datasession();
  return iResult;
}

bool vyber_zakazek_vcetne_polozek::test_parametru_before_open_data(const Value& toPar) {
  return krok([&] {
    auto& h = host::host();
    iDataSession = h.dataSessionId();
    if (auto par = toPar.as<db::Bag>()) {
      const Value* wanted = par->find("DataSessionID");
      if (wanted && wanted->isNumeric() && wanted->number() > 0 && wanted->integer() != iDataSession)
        h.engine->setSession(static_cast<int>(wanted->integer()));
    }
    cAlias = h.session().currentAlias();
    aliasRecorded_ = true;
  });
}

bool vyber_zakazek_vcetne_polozek::open_data() {
  return krok([&] {
    // Tables of an earlier call are given back before they are opened again.
    oData.reset();
    auto data = std::dynamic_pointer_cast<fw::com_data>(
        fw::createFrameworkObject(fw::names::kData, fw::names::kComKrsTools));
    if (!data) host::raise(1924, "oData is not an object");
    for (const char* table : kTables) data->_add_table(Value(table));
    for (const char* cursor : {kHeaders, kTexts, kPositions, kParts}) data->_not_close(cursor);
    data->_open_tables();
    if (data->iResult != 1) {
      std::string text =
          data->cErrorMessage.empty() ? std::string("Nepodařilo se otevřít potřebné datové soubory") : data->cErrorMessage;
      data->release();
      refuseWith(text, -2);
    }
    oData = std::move(data);
  });
}

bool vyber_zakazek_vcetne_polozek::test_parametru(const Value& toPar) {
  return krok([&] {
    require(toPar.isObject(), "Nesprávně předaný parametr - očekává se objekt");
    auto par = toPar.as<db::Bag>();
    if (!par) throw db::Error(db::err::kPropertyNotFound, "Property DUZAVRENOOD is not found");
    const Value& from = par->get("dUzavrenoOD");
    require(from.type() == db::Type::Date, "Nesprávně předaný parametr - vlastnost .dUzavrenoOD musí být typu Date");
    const Value& to = par->get("dUzavrenoDO");
    require(to.type() == db::Type::Date, "Nesprávně předaný parametr - vlastnost .dUzavrenoDO musí být typu Date");
    oPar->set("dUzavrenoOD", from).set("dUzavrenoDO", to);
  });
}

bool vyber_zakazek_vcetne_polozek::selektuj_zakazky_a_polozky() {
  return krok([&] {
    Selection s(host::host().session(), oPar->get("dUzavrenoOD"), oPar->get("dUzavrenoDO"));
    s.run();
  });
}

void vyber_zakazek_vcetne_polozek::obnov_nastaveni_datasession() {
  // A failure here changes neither the result nor the message.
  const int result = iResult;
  const std::string message = cErrorMessage;
  krok([&] {
    auto& h = host::host();
    if (aliasRecorded_) {
      auto& ds = h.session();
      if (cAlias.empty()) ds.selectNone();
      else if (ds.used(cAlias)) ds.select(cAlias);
    }
    if (iDataSession > 0 && iDataSession != h.dataSessionId()) h.engine->setSession(iDataSession);
  });
  iResult = result;
  cErrorMessage = message;
}

}  // namespace joborder
