#include "host/session/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/session/messages_table.h"

using host::MessageLibrary;

namespace {

// Every message identifier the module asks the host's message libraries for.
const char* const kUsedIds[] = {
    "COR1", "COR2", "COR3", "COR4", "COR5", "COR6", "COR7", "COR8", "COR9", "KRS3", "KRS16", "KRS93",
    "KRS243", "KRS269", "KRS290", "KRS291", "KRS292", "KRS337", "KRS30323", "KRS30377", "KRS30399",
    "KRS30406", "KRS30412", "KRS30419", "KRS30543", "KRS30544", "KRS30567", "KRS30569", "KRS30570",
    "KRS30571", "KRS30572", "KRS30573", "KRS30575", "KRS30576", "KRS30577", "KRS30578", "KRS30579",
    "KRS30580", "KRS30581", "KRS30582", "KRS30583", "KRS30585", "KRS30586", "KRS30588", "KRS30589",
    "KRS30590", "KRS30591", "KRS30592", "KRS30593", "KRS30594", "KRS30595", "KRS30596", "KRS30597",
    "KRS30598", "KRS30599", "KRS30600", "KRS30601", "KRS30602", "KRS30603", "KRS30604", "KRS30605",
    "KRS30606", "KRS30607", "KRS30608", "KRS30609", "KRS30610", "KRS30611", "KRS30612", "KRS30613",
    "KRS30614", "KRS30615", "KRS30616", "KRS30617", "KRS30618", "KRS30619", "KRS30620", "KRS30621",
    "KRS30622", "KRS30623", "KRS30624", "KRS30625", "KRS30626", "KRS30627", "KRS30628", "KRS30629",
    "KRS30630", "KRS30631", "KRS30632", "KRS30633", "KRS30634", "KRS30635", "KRS30636", "KRS30637",
    "KRS30638", "KRS30639", "KRS30640", "KRS30641", "KRS30642", "KRS30643", "KRS30644", "KRS30645",
    "KRS30647", "KRS30648", "KRS30649", "KRS30650", "KRS30651", "KRS30652", "KRS30653", "KRS30654",
    "KRS30655", "KRS30656", "KRS30657", "KRS30658", "KRS30659", "KRS30660", "KRS30661", "KRS30662",
    "KRS30663", "KRS30664", "KRS30665", "KRS30666", "KRS30667", "KRS30668", "KRS30669", "KRS30670",
    "KRS30672", "KRS30674", "KRS30675", "KRS30676", "KRS30677", "KRS30678", "KRS30679", "KRS30680",
    "KRS30681", "KRS30682", "KRS30683", "KRS30684", "KRS30685", "KRS30686", "KRS30687", "KRS30688",
    "KRS30689", "KRS30690", "KRS30691", "KRS30692", "KRS30693", "KRS30694", "KRS30696", "KRS30697",
    "KRS30698", "KRS30699", "KRS30700", "KRS30704", "KRS30705", "KRS30706", "KRS30708", "KRS30709",
    "KRS30710", "KRS30711", "KRS30712", "KRS30713", "KRS30714", "KRS30715", "KRS30716", "KRS30718",
    "KRS30719", "KRS30720", "KRS30721", "KRS30722", "KRS30723", "KRS30827", "PEL20040", "PEL20053",
    "RUL33", "TIV1", "TIV2", "TIV3", "TIV4", "TIV5", "TIV6", "TIV7", "TIV8", "TIV9", "TIV10",
    "TIV11", "TIV12", "TIV13", "TIV14", "WYR20009", "00043", "00044", "000179", "000180", "000181",
    "0011214", "1061152", "1061591", "1061941", "10620689", "10620803", "10620804", "10620805",
    "10620806", "10620807",
};

}  // namespace

TEST(MessageLibrary, EveryIdentifierTheModuleUsesHasAText) {
  MessageLibrary ln;
  for (const char* id : kUsedIds) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(MessageLibrary::known(id));
    std::string text = ln.PS(id);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, id);
    EXPECT_EQ(text.find(id), std::string::npos);
    EXPECT_NE(text, MessageLibrary::missingText(id));
  }
}

TEST(MessageLibrary, TheTableHasOneNonEmptyTextPerIdentifier) {
  std::set<std::string> seen;
  for (const auto& e : host::messages::table()) {
    SCOPED_TRACE(std::string(e.id));
    EXPECT_TRUE(seen.insert(std::string(e.id)).second) << "twice in the table";
    EXPECT_FALSE(e.text.empty());
    EXPECT_NE(e.text, e.id);
  }
}

TEST(MessageLibrary, UnknownIdentifierNamesItselfAsMissing) {
  MessageLibrary ln;
  EXPECT_FALSE(MessageLibrary::known("XYZ99"));
  EXPECT_EQ(ln.PS("XYZ99"), "Chybí text zprávy XYZ99");
  EXPECT_EQ(ln.PS("XYZ99", "C:\\"), "Chybí text zprávy XYZ99 (C:\\)");
  EXPECT_FALSE(ln.PS("").empty());
  // Near misses of real identifiers are not theirs.
  EXPECT_FALSE(MessageLibrary::known("KRS3066"));
  EXPECT_FALSE(MessageLibrary::known("0043"));
}

TEST(MessageLibrary, IdentifiersAreFoundWhateverTheirCaseAndBlanks) {
  MessageLibrary ln;
  EXPECT_EQ(ln.PS("krs30669"), ln.PS("KRS30669"));
  EXPECT_EQ(ln.PS(" WYR20009 "), ln.PS("WYR20009"));
}

TEST(MessageLibrary, MessageWithATextPutsItInPlaceOfTheMark) {
  MessageLibrary ln;
  std::string plain = ln.PS("00043");
  ASSERT_NE(plain.find(host::messages::kMark), std::string::npos);
  std::string formed = ln.PS("00043", "A:\\");
  EXPECT_EQ(formed.find(host::messages::kMark), std::string::npos);
  EXPECT_NE(formed.find("A:\\"), std::string::npos);
  EXPECT_EQ(ln.PS("00044", "A:\\"), "Jednotka A:\\");
  // A message without a mark is followed by the text.
  EXPECT_EQ(ln.PS("KRS30670", "SKARTY"), ln.PS("KRS30670") + " SKARTY");
  EXPECT_EQ(ln.PS("KRS30670", ""), ln.PS("KRS30670"));
}

TEST(MessageLibrary, OnlyMessagesThatTakeATextCarryTheMark) {
  std::set<std::string> marked;
  for (const auto& e : host::messages::table())
    if (e.text.find(host::messages::kMark) != std::string_view::npos) marked.insert(std::string(e.id));
  EXPECT_EQ(marked, (std::set<std::string>{"00043", "00044"}));
}

TEST(MessageLibrary, LoadRecordsTheLibrariesOfTheMessageManager) {
  MessageLibrary ln;
  EXPECT_FALSE(ln.loaded("KRS"));
  for (const char* lib : {"KRS", "COR", "TIV", "020", "106", "DBC"}) {
    EXPECT_TRUE(ln.load(lib)) << lib;
    EXPECT_TRUE(ln.loaded(lib)) << lib;
  }
  EXPECT_TRUE(ln.loaded("krs"));
  EXPECT_FALSE(ln.load("NOPE"));
  EXPECT_FALSE(ln.loaded("NOPE"));
  EXPECT_FALSE(ln.load(""));
  // Identifiers of libraries never loaded are answered all the same.
  EXPECT_FALSE(ln.loaded("PEL"));
  EXPECT_TRUE(MessageLibrary::known("PEL20040"));
  EXPECT_NE(ln.PS("PEL20040"), MessageLibrary::missingText("PEL20040"));
}
