// The two forms of a job order's text: lines of at most 93 characters in
// aotext, and the brand-5 text record (eight texts with a price each) that a
// brand-5 job order of some branches keeps instead of its job-order text.
// Job-order creation and the text writer zapis_textu share these rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/db.h"

namespace joborder {

namespace db = host::db;

inline constexpr std::size_t kTextLineWidth = 93;
// The brand-5 separator of a text and its price: the host's byte 0xFF.
inline constexpr std::string_view kPriceSeparator = "\xCB\x99";
inline constexpr int kBrand5Fields = 8;

// The lines of a text: CR, LF and CR LF each end a line, a line break at the
// very end makes no further line, empty lines stay; a line longer than the
// width is wrapped after its last blank that fits (the blank is dropped) or,
// with none, cut at the width. Widths count characters; a tab is one.
std::vector<std::string> splitTextLines(std::string_view text, std::size_t width = kTextLineWidth);
// The lines of a text cut at its line breaks only.
std::vector<std::string> breakLines(std::string_view text);
// True when the text holds nothing but blanks, tabs and line breaks.
bool blankText(std::string_view text);

// Whether the job-order text of a job order goes into the brand-5 record:
// a Czech installation, a variant or vehicle of brand 5, both brand-5
// tables open in the data session, and a row of the current branch in
// nast_005 with p_zaktext 0 (a branch without a row keeps text lines).
bool brand5Rule(db::DataSession& ds, const db::Value& variantBrand, const db::Value& vehicleBrand);

// The brand-5 record of a job order set up from a brand-5 object: czak, and
// every other field of the record for which the object has a member of the
// same name and kind.
db::BagPtr brand5FromObject(const db::WorkArea& records, const std::string& czak, const db::Bag& object);
// The brand-5 record of a new job order set up from its text: up to eight
// lines one to a field with the price after the separator; more lines two
// to a field (each without leading blanks, the separator a blank, CR LF
// after each), the lines after the sixteenth with the eighth, prices 0.
db::BagPtr brand5FromText(const db::WorkArea& records, const std::string& czak, std::string_view text);
// The price after a separator: the rest trimmed, a comma or a full stop the
// decimal point, read up to the first character that cannot continue it.
double separatorPrice(std::string_view rest);
// Stores the record of its czak: replaces every field of a stored one, else adds it.
void storeBrand5Record(db::WorkArea& records, const db::Bag& record);

}  // namespace joborder
