// Code pages of the host's texts.
//
// Texts inside the program are UTF-8 (the characters of Windows-1250, the
// host's code page). Files that the host keeps "in its code page" are
// Windows-1250 bytes; old MS-DOS data are in code page 895 (Kamenický).
//
// A character that the target code page lacks becomes '?', and so does a
// byte that is not valid input (a broken UTF-8 sequence, one of the five
// bytes that Windows-1250 leaves undefined): the conversion never fails and
// the text keeps its length in characters.
#pragma once

#include <string>
#include <string_view>

namespace host::cp {

inline constexpr char kReplacement = '?';

// UTF-8 <-> Windows-1250, through iconv.
std::string utf8ToCp1250(std::string_view utf8);
std::string cp1250ToUtf8(std::string_view bytes);
// Appends the Windows-1250 bytes of a UTF-8 text, the same bytes that
// utf8ToCp1250 gives, from a table that iconv's mapping fills once: for a
// writer that encodes a file value by value.
void appendCp1250(std::string& out, std::string_view utf8);

// UTF-8 <-> code page 895, by the program's own table.
std::string utf8ToKam(std::string_view utf8);
std::string kamToUtf8(std::string_view bytes);

// Windows-1250 bytes <-> code page 895 bytes.
std::string cp1250ToKam(std::string_view bytes);
std::string kamToCp1250(std::string_view bytes);

// The host's ccptokam and kamtoccp: a text of the current code page (a text
// of the program) to code page 895 bytes, and back.
inline std::string ccptokam(std::string_view text) { return utf8ToKam(text); }
inline std::string kamtoccp(std::string_view kam) { return kamToUtf8(kam); }

// The Unicode character of a byte of code page 895.
char32_t kamCharacter(unsigned char byte);

}  // namespace host::cp
