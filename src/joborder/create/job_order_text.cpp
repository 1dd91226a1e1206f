/*
 * Turns a job order's text into wrapped lines or into a record of eight texts with prices.
 * breakLines comes first on both paths: splitTextLines wraps its lines, brand5FromText spreads
 * them over the fields. brand5Rule decides whether the record applies; the builders only fill a
 * record in memory, and storeBrand5Record writes it under its czak.
 */
#include "joborder/create/job_order_text.h"

#include <cstdlib>

#include "host/db/text.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

using db::Value;

namespace {

// The byte offset after the first n characters of s.
std::size_t offsetOf(std::string_view s, std::size_t n) { return db::charPrefix(s, n).size(); }

std::string withoutLeadingBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return std::string(s.substr(i));
}

// The search goes on behind the inserted text, so a replacement that contains `find` is not
// replaced again.
std::string replaceAll(std::string s, std::string_view find, std::string_view with) {
  for (std::size_t at = s.find(find); at != std::string::npos; at = s.find(find, at + with.size()))
    s.replace(at, find.size(), with);
  return s;
}

// A member of the same kind as a field: text for text and memo fields, any
// number for a numeric field, else the field's own type.
bool sameKind(const Value& member, const Value& field) {
  if (field.isText()) return member.isText();
  if (field.isNumeric()) return member.isNumeric();
  return member.type() == field.type();
}

}  // namespace

// An "a", two CR LF and a "b" give three lines, the middle one empty; "a" and one CR LF give one
// line, and an empty text gives none.
std::vector<std::string> breakLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The width is in characters but positions are bytes, hence offsetOf. With width 5, "abcde fg"
// becomes "abcde" and "fg", as the blank may lie just past the width. The width must be at least
// 1, since each pass has to consume something.
std::vector<std::string> splitTextLines(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (const auto& whole : breakLines(text)) {
    std::string_view rest(whole);
    while (db::charCount(rest) > width) {
      const std::size_t fits = offsetOf(rest, width);  // bytes of the first `width` characters
      // The last blank at which the line may end: within the width, or just after it.
      const std::size_t limit = offsetOf(rest, width + 1);
      std::size_t blank = rest.substr(0, limit).find_last_of(' ');
      // A blank in first place would yield an empty line, so it counts as none: " abcdef" at width
      // 5 gives " abcd" and "ef".
      if (blank == std::string_view::npos || blank == 0) {
        out.emplace_back(rest.substr(0, fits));
        rest.remove_prefix(fits);
      } else {
        out.emplace_back(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
      }
    }
    out.emplace_back(rest);
  }
  return out;
}

bool blankText(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

bool brand5Rule(db::DataSession& ds, const Value& variantBrand, const Value& vehicleBrand) {
  auto& vc = *host::host().goVC;
  if (vc.iNarodSpec() != 0 && vc.iNarodSpec() != 1) return false;
  const bool brand5 = (variantBrand.isNumeric() && variantBrand.number() == 5) ||
                      (vehicleBrand.isNumeric() && vehicleBrand.number() == 5);
  if (!brand5) return false;
  auto* settings = ds.find("NAST_005");
  if (!settings || !ds.used("ZAKTEXT005")) return false;
  auto firm = vc.oFirma();
  const Value fId = firm ? firm->getOr("f_id", Value()) : Value();
  if (!fId.isNumeric()) return false;
  // locate moves the row pointer of a table the session shares, so the position is kept and
  // restored, and p_zaktext is read before going back. A position past the last row is not
  // restored.
  const std::int64_t here = settings->recno();
  const bool found = settings->locate([&] { return settings->get("f_id") == fId; });
  const Value use = found ? settings->get("p_zaktext") : Value();
  if (here <= settings->recCount()) settings->go(here);
  return found && use.isNumeric() && use.number() == 0;
}

// Starts from a blank row, so a field keeps its blank value when the object lacks it or holds
// another kind. The object's own czak is passed over for the caller's.
db::BagPtr brand5FromObject(const db::WorkArea& records, const std::string& czak, const db::Bag& object) {
  auto record = records.blankBag();
  for (const auto& [name, blank] : record->members()) {
    if (db::upperName(name) == "CZAK") continue;
    const Value* v = object.find(name);
    if (v && sameKind(*v, blank)) record->set(name, *v);
  }
  record->set("czak", czak);
  return record;
}

// "12,50 Kč" gives 12.5. A second comma or full stop ends the number, so "1.250,50" gives 1.25; a
// text that does not begin with a number gives 0.
double separatorPrice(std::string_view rest) {
  const std::string s = db::trimBoth(rest);
  std::string number;
  bool point = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') number += c;
    else if ((c == ',' || c == '.') && !point) {
      point = true;
      number += '.';
    } else if ((c == '-' || c == '+') && i == 0) number += c;
    else break;
  }
  return number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
}

db::BagPtr brand5FromText(const db::WorkArea& records, const std::string& czak, std::string_view text) {
  auto record = records.blankBag();
  record->set("czak", czak);
  const auto lines = breakLines(text);
  auto field = [](const char* name, std::size_t i) { return std::string(name) + std::to_string(i); };
  if (lines.size() <= static_cast<std::size_t>(kBrand5Fields)) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const auto sep = line.find(kPriceSeparator);
      if (sep == std::string::npos) {
        record->set(field("obj", i + 1), db::trimBoth(line));
        continue;
      }
      record->set(field("obj", i + 1), db::trimBoth(line.substr(0, sep)));
      record->set(field("cena", i + 1), separatorPrice(std::string_view(line).substr(sep + kPriceSeparator.size())));
    }
    return record;
  }
  // Two lines to a field; the eighth takes every line from the fifteenth on.
  std::vector<std::string> fields(kBrand5Fields);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t k = std::min<std::size_t>(i / 2, kBrand5Fields - 1);
    fields[k] += replaceAll(withoutLeadingBlanks(lines[i]), kPriceSeparator, " ") + "\r\n";
  }
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (!fields[k].empty()) record->set(field("obj", k + 1), fields[k]);
  return record;
}

// The lookup leaves the area on the row it found and gather writes to that row, so nothing may
// move the pointer in between.
void storeBrand5Record(db::WorkArea& records, const db::Bag& record) {
  const Value czak = record.get("czak");
  const bool stored =
      records.hasTag("CZAK") ? records.seek(czak, "CZAK") : records.locate([&] { return records.get("czak") == czak; });
  if (stored) records.gather(record);
  else records.append(record);
}

}  // namespace joborder
