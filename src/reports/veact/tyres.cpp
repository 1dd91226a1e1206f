// The Tires file: one row per tyre set that the dealership stores for a
// vehicle of the run's brands, with the set's storage data and the stored
// tyre of each of the four wheel positions.
#include <cctype>
#include <optional>
#include <unordered_map>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/session/host.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::trimmedText;
using host::db::wholeNumber;
using host::db::Layout;

namespace {

// The order is the position number: 1 is FL, 2 FR, 3 RL and 4 RR. The same labels end the cPneu
// field names and begin the export's headers, so both loops over them must stay in step.
constexpr const char* kLabels[] = {"FL", "FR", "RL", "RR"};

const char* seasonText(std::int64_t season) {
  switch (season) {
    case 1: return "Summer";
    case 2: return "Winter";
    case 3: return "All-season";
    default: return "Unknown";
  }
}

}  // namespace

// The size designation: an optional type prefix (P, LT, ST, T), the section
// width, "/" and the aspect ratio, the construction letter (R radial, with a
// speed letter Z before it; D or B diagonal; "-" bias) and the rim diameter,
// letters in either case and blanks between the parts allowed; what follows
// the rim (load and speed index, "91T") is not part of the size. A number
// that the text lacks, or that is too large for a size, is 0.
TyreSize parseTyreSize(std::string_view designation) {
  std::string t = fn::allTrim(designation);
  for (char& c : t)
    if (c == '\\') c = '/';
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  };
  // Past the end this yields a zero character, so the look-ahead tests below need no length checks
  // of their own.
  auto upper = [&](std::size_t at) { return at < t.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[at]))) : '\0'; };
  auto digit = [&](std::size_t at) { return at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])); };
  // No digit at the current place gives nullopt and moves nothing. A number at or above the limit
  // becomes 0 but is still consumed, so the parts after it can be read.
  auto number = [&](double limit) -> std::optional<double> {
    if (!digit(i)) return std::nullopt;
    const std::size_t from = i;
    while (digit(i)) ++i;
    // A point or comma belongs to the number only if a digit follows it, as in 22.5 or 22,5.
    if ((upper(i) == '.' || upper(i) == ',') && digit(i + 1)) {
      ++i;
      while (digit(i)) ++i;
    }
    std::string text = t.substr(from, i - from);
    for (char& c : text)
      if (c == ',') c = '.';
    const double n = fn::val(text);
    return n < limit ? n : 0.0;
  };

  TyreSize size;
  blanks();
  if (upper(i) == 'L' && upper(i + 1) == 'T' && digit(i + 2)) i += 2;
  else if (upper(i) == 'S' && upper(i + 1) == 'T' && digit(i + 2)) i += 2;
  else if ((upper(i) == 'P' || upper(i) == 'T') && digit(i + 1)) i += 1;
  // Without a width nothing else is read, and the size is returned untouched.
  const auto width = number(10000);
  if (!width) return size;
  size.width = *width;
  blanks();
  // The ratio is optional: 185R14 skips this block and still gets its rim of 14.
  if (upper(i) == '/') {
    ++i;
    blanks();
    size.ratio = number(10000).value_or(0);
    blanks();
  }
  // In 205/55ZR16 the Z is stepped over so that R is seen as the construction letter.
  if (upper(i) == 'Z' && upper(i + 1) == 'R') ++i;
  const char construction = upper(i);
  // An unknown letter ends the parse but keeps what was read before it. A full example: 205/55 R16
  // 91V gives width 205, ratio 55 and rim 16, and 91V is left unread.
  if (construction != 'R' && construction != 'D' && construction != 'B' && construction != '-') return size;
  ++i;
  blanks();
  size.rim = number(100).value_or(0);
  return size;
}

// The join is done in memory: lookup maps for vehicles, branches and storage times, one pass over
// the sets to make rows, and one over the tyres to fill them. The result is the cursor cPneu,
// which exp_pneu writes out. The brand cursor cZnackyVeact must exist before the call.
void veact_020::selektuj_pneu() {
  auto& ds = host::host().session();
  // The brand vehicles and the branches, by id (the first record of an id).
  struct Vehicle {
    Value vin, plate, owner, lessor;
  };
  std::unordered_map<std::int64_t, Vehicle> vehicles;
  {
    auto& cars = ds.query(
        "SELECT v_id, v_vin, v_spz, v_z_id, v_l_id FROM vozid_ev WHERE v_znac_id IN (SELECT znacka FROM cZnackyVeact)",
        {}, "cVeactPneuVozy");
    for (cars.goTop(); !cars.eof(); cars.skip()) {
      const auto& v = cars.values();
      vehicles.try_emplace(wholeNumber(v[0]), Vehicle{v[1], v[2], v[3], v[4]});
    }
    ds.close("cVeactPneuVozy");
  }
  std::unordered_map<std::int64_t, Value> branches;
  {
    auto& firms = ds.area("sysfma_d");
    firms.clearOrder();
    for (firms.goTop(); !firms.eof(); firms.skip()) branches.try_emplace(wholeNumber(firms["f_id"]), firms["f_nazev"]);
  }
  // The latest storage of each tyre.
  std::unordered_map<std::int64_t, DateTime> stored;
  {
    auto& moves = ds.query("SELECT pneu_id, datcas FROM pn_pohyb WHERE TYP_POHYBU = 1", {}, "cVeactPneuPohyby");
    for (moves.goTop(); !moves.eof(); moves.skip()) {
      const DateTime when = moves.get(std::size_t{1}).dateTime();
      // The first movement of a tyre is inserted and a later one only raises the time, so the
      // query needs no sort order.
      auto [it, added] = stored.try_emplace(wholeNumber(moves.get(std::size_t{0})), when);
      if (!added && it->second < when) it->second = when;
    }
    ds.close("cVeactPneuPohyby");
  }

  auto& sklad = ds.area("pn_sklad");
  auto& sets = ds.area("pn_vozidlo");
  auto width = [&](const char* field) { return sklad.fieldWidth(field); };
  // Rows are filled by number below, so this order is fixed: Location is 2, v_vin 4, poloha 8,
  // stor_dt 9, obdobi 10, set_scope 11 and posko_pneu 12. A field added here shifts those numbers
  // and kBase.
  Layout l;
  l.I("vozidlo_id")
      .I("f_id")
      .C("Location", ds.area("sysfma_d").fieldWidth("f_nazev"))
      .C("provider", width("provider"))
      .C("v_vin", ds.area("vozid_ev").fieldWidth("v_vin"))
      .C("v_spz", ds.area("vozid_ev").fieldWidth("v_spz"))
      .I("v_z_id")
      .I("v_l_id")
      .N("poloha", 2)
      .T("stor_dt")
      .C("obdobi", 30)
      .C("set_scope", 30)
      .C("posko_pneu", 30);
  for (const char* label : kLabels) {
    const std::string x = label;
    // These eleven fields must keep the order of the fields array in the tyre pass, which copies
    // them by offset.
    l.N("pneu_id_" + x, 10)
        .C("znacka_" + x, 30)
        .C("rozmer_" + x, 30)
        .N("dezen_mm_" + x, 4, 1)
        .C("ss_" + x, 2)
        .C("dezen_ozn_" + x, 30)
        .C("DOT_" + x, 10)
        .N("Li_" + x, 4)
        .N("PWidth_" + x, 4)
        .N("PHeight_" + x, 4)
        .N("RXX_" + x, 4, 1);
  }
  // This flag has to stay the last field, as it is reached through row.back(). It tells a set's
  // first tyre from later ones and decides whether the set is exported.
  l.L("MamPneu");
  // The set fields, then eleven fields per wheel position.
  constexpr std::size_t kBase = 13, kPerLabel = 11;

  // The sets in table order, each with its stored tyres in table order.
  std::vector<std::vector<Value>> rows;
  // Maps a set's id to its index in rows; an index stays valid while the vector grows, a pointer
  // would not.
  std::unordered_map<std::int64_t, std::size_t> setRow;
  sets.clearOrder();
  for (sets.goTop(); !sets.eof(); sets.skip()) {
    auto car = vehicles.find(wholeNumber(sets["v_id"]));
    auto branch = branches.find(wholeNumber(sets["f_id"]));
    // A set whose vehicle isn't of the run's brands, or whose branch is unknown, gets no row. Its
    // tyres then find no entry in setRow and are skipped too.
    if (car == vehicles.end() || branch == branches.end()) continue;
    std::vector<Value> row = l.blankRow();
    row[0] = sets["vozidlo_id"];
    row[1] = sets["f_id"];
    row[2] = branch->second;
    row[4] = car->second.vin;
    row[5] = car->second.plate;
    row[6] = car->second.owner;
    row[7] = car->second.lessor;
    row[9] = Value(DateTime());
    // The size before the push is the index of the new row. For a repeated set id the first row
    // stays in the map and receives the tyres.
    setRow.emplace(wholeNumber(sets["vozidlo_id"]), rows.size());
    rows.push_back(std::move(row));
  }
  sklad.clearOrder();
  for (sklad.goTop(); !sklad.eof(); sklad.skip()) {
    if (wholeNumber(sklad["stav"]) != 1) continue;
    auto at = setRow.find(wholeNumber(sklad["vozidlo_id"]));
    if (at == setRow.end()) continue;
    auto& row = rows[at->second];
    std::int64_t position = wholeNumber(sklad["poloha"]);
    // A tyre without a position takes its number in cislo instead, under the same range check of 1
    // to 4.
    if (position == 0) position = wholeNumber(sklad["cislo"]);
    if (position < 1 || position > 4) continue;  // a spare or an unplaced tyre
    const TyreSize size = parseTyreSize(trimmedText(sklad["rozmer"]));
    // Position 3 gives 13 + 2 * 11 = 35, the place of pneu_id_RL; the rim of that wheel is then at
    // 45.
    const std::size_t base = kBase + static_cast<std::size_t>(position - 1) * kPerLabel;
    const Value fields[kPerLabel] = {sklad["pneu_id"], sklad["znacka"],  sklad["rozmer"], sklad["dezen_mm"],
                                     sklad["ss"],      sklad["dezen_ozn"], sklad["DOT"],  sklad["li"],
                                     Value(size.width), Value(size.ratio), Value(size.rim)};
    // All eleven fields are overwritten, so of two tyres on the same position the later one in
    // table order remains.
    for (std::size_t k = 0; k < kPerLabel; ++k) row[base + k] = l.fit(base + k, fields[k]);
    // Has to be read before the flag is set at the end of this pass. Scope and season come from
    // the set's first placed tyre alone.
    const bool first = !row.back().logical();
    // Each non-empty remark replaces the one before, so the last in table order is exported, and
    // an empty one erases nothing.
    if (!trimmedText(sklad["posko_pneu"]).empty()) row[12] = l.fit(12, sklad["posko_pneu"]);
    if (first) {
      row[11] = Value(wholeNumber(sklad["disk"]) == 0 ? "TiresOnly" : "Complete");
      row[10] = Value(seasonText(wholeNumber(sklad["obdobi"])));
    }
    // The set's storage time is the newest among its placed tyres: with 1 March and 5 March it is
    // 5 March. A tyre without a storage movement leaves it unchanged.
    if (auto s = stored.find(wholeNumber(sklad["pneu_id"])); s != stored.end() && row[9].dateTime() < s->second)
      row[9] = Value(s->second);
    row[8] = Value(position);
    row.back() = Value(true);
  }

  // The cursor is created even when no set qualifies. Sets without a placed tyre are left out
  // here, since their flag was never raised.
  auto& cursor = ds.createCursor("cPneu", l);
  for (auto& row : rows)
    if (row.back().logical()) cursor.appendValues(std::move(row));
  cursor.goTop();
}

// Describes the columns of the Tires file on top of the cPneu fields. The two names come first
// because they are shared members, not arguments of the calls that follow.
void veact_020::add_stru_pneu() {
  cNameStru = "aPneuStru";
  cPredfix = "cPneu.";
  const Value none("");
  add_stru_tect("ID", [](const Row& r) { return Value(std::to_string(wholeNumber(r["f_id"]))); }, "C");
  add_stru_tect("Location", "%1Location", "C", true);
  add_stru_tect("Storage type", Value("Internal"), "C1");
  add_stru_tect("Storage provider", none, "C");
  add_stru_tect("Storage space", "%1provider", "C", true);
  add_stru_tect("Storage datetime", "%1stor_dt", "T", true);
  add_stru_tect("VIN", "%1v_vin", "C", true);
  add_stru_tect("Plate", "%1v_spz", "C", true);
  // The lessor counts as the buyer if there is one, otherwise the owner: v_l_id 0 with v_z_id 100
  // gives 100.
  add_stru_tect("Customer number buyer", [](const Row& r) { return wholeNumber(r["v_l_id"]) != 0 ? r["v_l_id"] : r["v_z_id"]; },
                "C");
  add_stru_tect("Customer number owner", "%1v_z_id", "C", true);
  // cPneu has no driver field, so the owner's number is given here as well.
  add_stru_tect("Customer number driver", "%1v_z_id", "C", true);
  add_stru_tect("Set type", "%1obdobi", "C1", true);
  add_stru_tect("Set scope", "%1set_scope", "C", true);
  add_stru_tect("Set features", none, "C");
  add_stru_tect("Set comments", "%1posko_pneu", "C", true);
  // Every wheel position gets its columns, with or without a tyre. The constants, such as runflat
  // false and status 0, therefore don't show that a tyre is there.
  for (const char* label : kLabels) {
    const std::string x = label, h = x + " ";
    add_stru_tect(h + "tyre manufacturer", "%1znacka_" + x, "C", true);
    add_stru_tect(h + "tyre is runflat", Value(false), "L");
    // The height is the aspect ratio from the size designation, not a length: 205/55 R16 gives 55
    // here and 205 as the width.
    add_stru_tect(h + "tyre height", "%1PHeight_" + x, "N1", true);
    add_stru_tect(h + "tyre width", "%1PWidth_" + x, "N1", true);
    add_stru_tect(h + "tyre speed index", "%1ss_" + x, "C", true);
    add_stru_tect(h + "tyre tread depth", "%1dezen_mm_" + x, "N1", true);
    add_stru_tect(h + "tyre name", "%1dezen_ozn_" + x, "C", true);
    add_stru_tect(h + "tyre DOT", "%1DOT_" + x, "C", true);
    add_stru_tect(h + "tyre load index", "%1Li_" + x, "C", true);
    add_stru_tect(h + "rim diameter", "%1RXX_" + x, "N1", true);
    add_stru_tect(h + "rim manufacturer", none, "C");
    add_stru_tect(h + "rim type", none, "C");
    add_stru_tect(h + "tyre status", Value("0"), "C1");
    add_stru_tect(h + "rim status", Value("0"), "C1");
  }
}

// Relies on selektuj_pneu having built cPneu and add_stru_pneu having described its columns.
void veact_020::exp_pneu() { writeWholeText("Tires", cPneuFileOut, aPneuStru, "cPneu", nullptr); }

}  // namespace reports::veact
