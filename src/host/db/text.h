// Character counting for fixed-width fields. Text is held as UTF-8; widths
// count characters of the host code page, where every character is one byte,
// so one code point is one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::db {

// Number of characters (code points) of a UTF-8 text.
std::size_t charCount(std::string_view s);
// The first n characters.
std::string_view charPrefix(std::string_view s, std::size_t n);
// Cut to width characters or pad with blanks on the right to width.
std::string padRight(std::string_view s, std::size_t width);
std::string padLeft(std::string_view s, std::size_t width);
std::string trimRight(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimBoth(std::string_view s);
// The entries of a list separated by `separator`, each trimmed of blanks,
// empty ones included ("20, 63" gives "20" and "63"; "" one empty entry).
std::vector<std::string> listEntries(std::string_view list, char separator = ',');
// Decodes one UTF-8 sequence at i into its code point and moves i past it;
// false, with i unchanged, for bytes that are not a valid sequence (overlong
// forms, surrogates and code points above U+10FFFF included).
bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& out);
// Compares as if the shorter text were padded with blanks (the host's rule for
// fixed-width fields); negative, zero or positive.
int comparePadded(std::string_view a, std::string_view b);

}  // namespace host::db
