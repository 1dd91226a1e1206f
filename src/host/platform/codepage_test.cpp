/*
 * Checks the conversions between UTF-8, Windows-1250 and code page 895 against three kinds of
 * reference: bytes written out by hand, round trips back to the input, and a second source of the
 * same mapping. That second source is iconv's CP437 for the upper part of code page 895, and
 * utf8ToCp1250 for appendCp1250. The helpers bytes and utf8Of build expected strings without
 * calling the conversions under test.
 */
#include "host/platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

using namespace host::cp;

namespace {

const char* kCzechLetters = "ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž";
const char* kSlovakLetters = "ÄäĹĺĽľÔôŔŕ";

// Writes one to three bytes, so cp must be below 0x10000. U+010C gives 0xC0 | 4 = 0xC4, then 0x80
// | 0x0C = 0x8C. Surrogates are encoded like any other value, which yields the broken sequences
// that the appending test feeds in.
std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Takes ints because a brace list of char would reject 0x80 and above as narrowing where char is
// signed.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

}  // namespace

TEST(CodePageTest, KamenickyBytesOfCzechAndSlovakLetters) {
  struct Case {
    const char* letter;
    int byte;
  } cases[] = {
      {"Á", 0x8F}, {"Č", 0x80}, {"Ď", 0x85}, {"É", 0x90}, {"Ě", 0x89}, {"Í", 0x8B}, {"Ň", 0xA5}, {"Ó", 0x95},
      {"Ř", 0x9E}, {"Š", 0x9B}, {"Ť", 0x86}, {"Ú", 0x97}, {"Ů", 0xA6}, {"Ý", 0x9D}, {"Ž", 0x92},
      {"á", 0xA0}, {"č", 0x87}, {"ď", 0x83}, {"é", 0x82}, {"ě", 0x88}, {"í", 0xA1}, {"ň", 0xA4}, {"ó", 0xA2},
      {"ř", 0xA9}, {"š", 0xA8}, {"ť", 0x9F}, {"ú", 0xA3}, {"ů", 0x96}, {"ý", 0x98}, {"ž", 0x91},
      {"Ä", 0x8E}, {"ä", 0x84}, {"Ĺ", 0x8A}, {"ĺ", 0x8D}, {"Ľ", 0x9C}, {"ľ", 0x8C}, {"Ô", 0xA7}, {"ô", 0x93},
      {"Ŕ", 0xAB}, {"ŕ", 0xAA}, {"Ö", 0x99}, {"ö", 0x94}, {"Ü", 0x9A}, {"ü", 0x81}, {"§", 0xAD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(ccptokam(c.letter), bytes({c.byte}));
    EXPECT_EQ(kamtoccp(bytes({c.byte})), c.letter);
  }
}

TEST(CodePageTest, EveryCzechLetterRoundTrips) {
  for (const char* text : {kCzechLetters, kSlovakLetters, "Příliš žluťoučký kůň úpěl ďábelské ódy."}) {
    SCOPED_TRACE(text);
    std::string kam = ccptokam(text);
    // The samples contain no question mark, so finding one means that a letter had no byte and was
    // replaced.
    EXPECT_EQ(kam.find('?'), std::string::npos);
    EXPECT_EQ(kamtoccp(kam), text);
    std::string win = utf8ToCp1250(text);
    EXPECT_EQ(win.find('?'), std::string::npos);
    EXPECT_EQ(cp1250ToUtf8(win), text);
    EXPECT_EQ(kamToCp1250(cp1250ToKam(win)), win);
    // cp1250ToKam goes through UTF-8, so both routes to code page 895 must end in the same bytes.
    EXPECT_EQ(cp1250ToKam(win), kam);
  }
  // Windows-1250 bytes of a few letters, as the host's files hold them.
  EXPECT_EQ(utf8ToCp1250("Čřů"), bytes({0xC8, 0xF8, 0xF9}));
  EXPECT_EQ(utf8ToCp1250("plain ASCII"), "plain ASCII");
}

TEST(CodePageTest, CharactersTheCodePageLacksBecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string win;  // utf8ToCp1250
    std::string kam;  // utf8ToKam
  } cases[] = {
      {"€ 5", bytes({0x80}) + " 5", "? 5"},     // the euro is in Windows-1250, not in 895
      {"ő", bytes({0xF5}), "?"},
      {"Ω", "?", bytes({0xEA})},               // and the other way round
      {"a\xC3", "a?", "a?"},                   // a broken UTF-8 sequence
      {"\xFF\xFEx", "??x", "??x"},
      {"日本", "??", "??"},
  };
  // A broken sequence is passed over one byte at a time, so 0xFF 0xFE gives two marks, while each
  // three-byte Japanese character gives one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8ToCp1250(c.in), c.win);
    EXPECT_EQ(utf8ToKam(c.in), c.kam);
  }
  // A byte that Windows-1250 leaves undefined.
  EXPECT_EQ(cp1250ToUtf8(bytes({'a', 0x98, 'b'})), "a?b");
}

TEST(CodePageTest, AppendingGivesTheBytesOfTheWholeConversion) {
  // Texts of every kind of input: letters, characters the code page lacks,
  // broken, overlong, truncated and out-of-range sequences, surrogates.
  const std::string cases[] = {
      "",
      "plain ASCII; with a separator",
      kCzechLetters,
      kSlovakLetters,
      "€ ‚„…†‡‰Š‹ŚŤŽŹ‘’“”•–—™š›śťžź ˇ˘Ł¤Ą¦§¨©Ş«¬­®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľż",
      "日本 Ω ő \u00A0 😀",
      "a\xC3",
      "\xC3;b",
      "\xFF\xFEx",
      "\xC0\x80 overlong",
      "\xE0\x80\xAF overlong",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 beyond the last code point",
      "truncated at the end \xE2\x82",
      "\x80\x80 lone continuation bytes",
  };
  for (const auto& in : cases) {
    SCOPED_TRACE(in);
    std::string out = "kept;";
    appendCp1250(out, in);
    EXPECT_EQ(out, "kept;" + utf8ToCp1250(in));
  }
  // Every character up to 0x2FFF and every 16th one after it up to the end
  // of the basic plane, surrogates included (as broken sequences), one
  // after another.
  std::string all;
  for (char32_t cp = 1; cp < 0x10000; cp += cp < 0x3000 ? 1 : 16) all += utf8Of(cp);
  std::string appended;
  appendCp1250(appended, all);
  const std::string whole = utf8ToCp1250(all);
  // The loop indexes both strings up to the size of whole, so the sizes must agree before it
  // starts.
  ASSERT_EQ(appended.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(appended[i], whole[i]) << "at byte " << i;
}

TEST(CodePageTest, EveryByteOfCodePage895RoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(kamToUtf8(one), utf8Of(kamCharacter(static_cast<unsigned char>(b)))) << b;
    // Holds only while no character stands twice in the table: kamBytes keeps the first byte of a
    // duplicate, so the later byte would come back changed.
    EXPECT_EQ(utf8ToKam(kamToUtf8(one)), one) << b;
  }
}

TEST(CodePageTest, UpperPartIsThatOfCodePage437) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  // iconv_open signals a missing converter with -1 cast to iconv_t, not with null.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0xB0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* src = &in;
    char* dst = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &src, &inLeft, &dst, &outLeft), static_cast<std::size_t>(-1));
    // iconv moves dst past the last byte written and adds no terminator, so the length is dst -
    // out.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(dst - out)), utf8Of(kamCharacter(static_cast<unsigned char>(b))))
        << std::hex << b;
  }
  iconv_close(cd);
}
