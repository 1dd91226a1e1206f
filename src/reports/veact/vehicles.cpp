// The Vehicles file: every active vehicle of the run's brands that has been
// the vehicle of a job order, with its free-text fuel, gearbox and model
// year and its financing mapped to the file's codes.
#include <algorithm>

#include "frame/qtmtools.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/session/host.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::trimmedText;
using host::db::wholeNumber;

namespace {

// Whether a wildcard pattern ("*" any run of characters, "?" one character)
// matches the whole text; characters counted as code points.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // Decodes one code point and moves the index past it. A byte that decodeUtf8 refuses counts as a
  // character of its own, so the index moves on even in broken UTF-8 and the loops below come to
  // an end.
  auto next = [](std::string_view s, std::size_t& i) {
    char32_t c = 0;
    if (!host::db::decodeUtf8(s, i, c)) c = static_cast<unsigned char>(s[i++]);
    return c;
  };
  // Walks both texts once and remembers only the latest star: starP is the pattern position behind
  // it, starT the text position up to which it has taken characters. "BENZ*" against "BENZIN"
  // matches four letters, then the star takes "I" and "N".
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      std::size_t p2 = p, t2 = t;
      const char32_t pc = next(pattern, p2);
      if (pc == U'*') {
        starP = p2;
        starT = t;
        p = p2;
        continue;
      }
      const char32_t tc = next(text, t2);
      if (pc == U'?' || pc == tc) {
        p = p2;
        t = t2;
        continue;
      }
    }
    // With no star passed so far, a mismatch is final: "HYBRID ?" fails on "HYBRID 12" because the
    // pattern is used up before the "2".
    if (starP == std::string_view::npos) return false;
    // The star takes one more character.
    std::size_t t2 = starT;
    // Called only to move t2 over a whole code point; the character itself is not needed.
    next(text, t2);
    starT = t2;
    t = t2;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match nothing, but other leftover pattern means the text was too short,
  // as with "HYBRID ?" against "HYBRID".
  return p == pattern.size();
}

// Works byte by byte, which cannot split a character: in UTF-8 the bytes of "*" and "?" do not
// occur inside a longer sequence.
std::string wildcardFree(std::string_view mask) {
  std::string out;
  for (char c : mask)
    if (c != '*' && c != '?') out += c;
  return out;
}

}  // namespace

// Opens the cursor cVozid that exp_vozidla writes from and prepares the mask lists that getfuel
// searches, so it has to run before both. The query needs cZnackyVeact with the run's brands to be
// there already.
void veact_020::selektuj_vozidla() {
  auto& ds = host::host().session();
  auto& cars = ds.query(
      "SELECT * FROM vozid_ev WHERE v_znac_id IN (SELECT znacka FROM cZnackyVeact) AND v_aktiv > 0 ORDER BY v_id", {},
      "cVozid");
  cars.goTop();
  // The fuel codes: exact masks and wildcard masks, each longest first (of
  // equal lengths in table order), as the cursors FuelCode_unm and FuelCode_mas.
  auto& codes = ds.area("FuelCode");
  fuelWidth_ = static_cast<std::size_t>(codes.fieldWidth("mask"));
  fuelExact_.clear();
  fuelMasks_.clear();
  // Remembered answers depend on the masks, so they are dropped together with the old lists.
  fuelKnown_.clear();
  struct Mask {
    std::string mask, code;
    std::size_t length;
  };
  std::vector<Mask> exact, masks;
  // Without an active order the rows come in table order, which the stable sort below then keeps
  // for masks of equal length.
  codes.clearOrder();
  for (codes.goTop(); !codes.eof(); codes.skip()) {
    const std::string mask = codes["mask"].text(), code = codes["code"].text();
    const std::string literal = wildcardFree(fn::allTrim(mask));
    // A mask that loses nothing when its wildcards are removed is exact. An empty mask also counts
    // as exact and matches an empty fuel text. The sort length counts literal characters only, so
    // "BENZ*" has 4 and "HYBRID ?" has 7 with its inner blank.
    if (literal.size() == fn::allTrim(mask).size()) exact.push_back({mask, code, host::db::charCount(literal)});
    else masks.push_back({mask, code, host::db::charCount(literal)});
  }
  const auto layout = host::db::Layout().C("code", codes.fieldWidth("code")).C("mask", static_cast<int>(fuelWidth_)).I("nLen");
  for (auto* list : {&exact, &masks}) {
    // The first match wins in getfuel, so longer masks have to come first: "BENZ*" must be tried
    // before a broader "B*".
    std::stable_sort(list->begin(), list->end(), [](const Mask& a, const Mask& b) { return a.length > b.length; });
    auto& cursor = ds.createCursor(list == &exact ? "FuelCode_unm" : "FuelCode_mas", layout);
    for (const auto& m : *list) {
      cursor.appendValues({Value(m.code), Value(m.mask), Value(static_cast<std::int64_t>(m.length))});
      (list == &exact ? fuelExact_ : fuelMasks_).emplace_back(m.mask, m.code);
    }
    cursor.goTop();
  }
}

// Looks for an exact mask first and a wildcard mask second, and gives an empty string if neither
// fits. Masks are compared as stored, so one with small letters or diacritics does not match the
// prepared text. With the fixture's codes "Nafta" gives D, "benzín" becomes "BENZIN" and gives B
// through "BENZ*", and "LPG" gives nothing.
std::string veact_020::getfuel(const Value& fuel) {
  if (!fuel.isText()) return {};
  // Capitals without the Czech diacritics, trimmed, to the mask's width.
  const std::string prepared =
      host::db::padRight(fn::allTrim(fn::upper(frame::qtmtools::bezdiakr(fuel))), fuelWidth_ ? fuelWidth_ : 30);
  if (auto known = fuelKnown_.find(prepared); known != fuelKnown_.end()) return known->second;
  std::string code;
  bool found = false;
  for (const auto& [mask, c] : fuelExact_)
    if (host::db::padRight(mask, prepared.size()) == prepared) {
      code = fn::allTrim(c);
      found = true;
      break;
    }
  if (!found) {
    // The padding has to go before the wildcard test, or the blanks behind "HYBRID 1" would be
    // left unmatched by "HYBRID ?".
    const std::string text = fn::rTrim(prepared);
    for (const auto& [mask, c] : fuelMasks_)
      if (wildcardMatch(fn::allTrim(mask), text)) {
        code = fn::allTrim(c);
        break;
      }
  }
  // Misses are stored too, as an empty code, so an unknown fuel text searches the lists only once
  // per selection.
  fuelKnown_.emplace(prepared, code);
  return code;
}

// Returns A, M or a single blank if nothing is recognised. Slashes and blanks are dropped first,
// so "A/T" is read as "AT".
std::string veact_020::getprev(const Value& gearbox) {
  if (!gearbox.isText()) return " ";
  std::string t;
  for (char c : frame::qtmtools::bezdiakr(gearbox))
    if (c != '\\' && c != '/' && c != ' ') t += c;
  t = fn::allTrim(fn::upper(t));
  auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
  // The order of the tests decides mixed texts: the longer word parts go before the two-letter
  // ones, so a text with both MAN and AT gives M. "8AT" gives A, "6MT" gives M and "CVT" stays
  // blank.
  if (has("AUT") || has("ROBO")) return "A";
  if (has("MAN")) return "M";
  if (has("AT")) return "A";
  if (has("MT")) return "M";
  return " ";
}

// Only the first four characters count, so "2020/2021" gives 2020. A short form such as "19" is
// below 1900 and gives 0, the value for no usable year.
int veact_020::getmodelr(const Value& modelYear) {
  if (!modelYear.isText()) return 0;
  const double year = fn::val(std::string(host::db::charPrefix(fn::allTrim(modelYear.text()), 4)));
  return year < 1900 || year > 3000 ? 0 : static_cast<int>(year);
}

std::string veact_020::getpayt(const Value& financing) {
  const std::int64_t kind = wholeNumber(financing);
  if (kind == 1) return "Leasing";
  if (kind == 2 || kind == 3) return "Hire/Financing";
  return "Cash";
}

// The action picks the value: LS and LE are the start and end for kind 1, FS and FE those for kind
// 2, and LD is the leasing duration in months. Dates of another kind come back as an empty date,
// which keeps the column's type; an unknown action gives an empty Value.
Value veact_020::getfinanc(const Row& vehicle, const std::string& action) {
  const std::int64_t kind = wholeNumber(vehicle["v_l_typ"]);
  const Value& from = vehicle["v_l_oddatum"];
  const Value& to = vehicle["v_l_dodatum"];
  if (action == "LS") return kind == 1 ? from : Value(Date());
  if (action == "LE") return kind == 1 ? to : Value(Date());
  if (action == "FS") return kind == 2 ? from : Value(Date());
  if (action == "FE") return kind == 2 ? to : Value(Date());
  if (action == "LD") {
    if (kind != 1 || from.date().isEmpty() || to.date().isEmpty()) return Value(0);
    const Date a = from.date(), b = to.date();
    // Counts calendar months and ignores the days: 15 March 2021 to 1 February 2024 is 3 * 12 + 2
    // - 3 = 35.
    return Value((b.year() - a.year()) * 12 + b.month() - a.month());
  }
  return Value();
}

void veact_020::add_stru_voz() {
  cNameStru = "aVozStru";
  cPredfix = "cVozid.";
  const Value none(""), noDate{Date()}, zero(0);
  // A lessor, where one is set, takes the owner's place as buyer: a car of owner 100 with lessor
  // 300 has buyer 300, while its owner column stays 100.
  auto buyer = [](const Row& r) { return wholeNumber(r["v_l_id"]) != 0 ? r["v_l_id"] : r["v_z_id"]; };
  // Builds a column function that holds its own copy of the action and calls getfinanc for the row
  // it is given.
  auto financ = [](const char* action) {
    return [a = std::string(action)](const Row& r) { return getfinanc(r, a); };
  };
  add_stru_tect("Vehicle type", none, "C1");
  add_stru_tect("Customer number buyer", buyer, "C");
  add_stru_tect("Customer number owner", "%1v_z_id", "C", true);
  add_stru_tect("Customer number driver", "%1v_z_id", "C", true);
  add_stru_tect("Internal number", "%1v_id", "C", true);
  add_stru_tect("VIN", "%1v_vin", "C", true);
  add_stru_tect("License", "%1v_spz", "C", true);
  add_stru_tect("Last mileage", "%1v_pos_km", "N1", true);
  add_stru_tect("Date last mileage", "%1v_pos_dt", "D", true);
  add_stru_tect("Model name", "%1v_model", "C", true);
  add_stru_tect("Model code", "%1v_k_model", "C", true);
  add_stru_tect("Type code", none, "C");
  add_stru_tect("General inspection date", "%1v_stk", "D", true);
  add_stru_tect("Last service date", "%1v_dat_pr", "D", true);
  add_stru_tect("First registration", "%1v_dat_prod", "D", true);
  add_stru_tect("Readmission", noDate, "D");
  add_stru_tect("Make", "%1v_vyrobce", "C", true);
  add_stru_tect("Next inspection date", [](const Row&) { return Value(Date()); }, "D");
  add_stru_tect("Body", "%1v_typ_kar", "C", true);
  add_stru_tect("cc", "%1v_obsah", "N1", true);
  add_stru_tect("KW", "%1v_vykon", "N1", true);  // the leading number of the power text
  // Unlike the gearbox, model year and payment functions this one captures the object, because
  // getfuel reads and fills its lists. The column must not be evaluated after the object is gone.
  add_stru_tect("Fuel", [this](const Row& r) { return Value(getfuel(r["v_palivo"])); }, "C1");
  add_stru_tect("Equipment line", "%1v_k_model", "C", true);
  add_stru_tect("Gearbox", [](const Row& r) { return Value(getprev(r["v_prevod"])); }, "C1");
  add_stru_tect("Model year", [](const Row& r) { return Value(getmodelr(r["v_modelr"])); }, "N1");
  add_stru_tect("Build year", "%1v_rok_v", "N1", true);
  add_stru_tect("Warranty type", none, "C");
  add_stru_tect("Warranty start", "%1v_dat_prod", "D", true);
  add_stru_tect("Warranty end", noDate, "D");
  add_stru_tect("Warranty mileage allowance", zero, "N1");
  add_stru_tect("Payment type", [](const Row& r) { return Value(getpayt(r["v_l_typ"])); }, "C1");
  add_stru_tect("Leasing start", financ("LS"), "D");
  add_stru_tect("Leasing end", financ("LE"), "D");
  add_stru_tect("Financing start", financ("FS"), "D");
  add_stru_tect("Financing end", financ("FE"), "D");
  add_stru_tect("Leasing duration", financ("LD"), "N1");
  add_stru_tect("Contract mileage allowance total", zero, "N1");
  add_stru_tect("Contract mileage allowance year", zero, "N1");
  add_stru_tect("Contract bank or lessor", none, "C");
  add_stru_tect("Service contract exists", Value(false), "L");
  for (const char* header : {"Service contract end date", "Next gas check", "Next safety check", "Next tachograph check",
                             "Last safety check", "Last tachograph check", "Last gas check"})
    add_stru_tect(header, noDate, "D");
  add_stru_tect("HSNTSN", none, "C");
}

// Needs the cursor from selektuj_vozidla and a filled vehiclesWithOrders_; with that set empty,
// the filter would refuse every row.
void veact_020::exp_vozidla() {
  writeWholeText("Vehicles", cVozFileOut, aVozStru, "cVozid", [&](const Row& r) {
    // A vehicle that never was the vehicle of a job order is left out (it still counts).
    return vehiclesWithOrders_.count(wholeNumber(r["v_id"])) > 0;
  });
}

}  // namespace reports::veact
