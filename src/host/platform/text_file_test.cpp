#include "host/platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "host/testing/temp_root.h"

using namespace host::platform;
namespace fs = std::filesystem;

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& content) {
    host::testing::writeFile(dir / name, content);
    return dir / name;
  }
  host::testing::TempRoot dir{"text_file"};
};

TEST_F(TextFileTest, ReadsARegularFileUpToItsLimit) {
  EXPECT_EQ(readTextFile(write("a.txt", "10.03.2026"), kStateFileLimit), "10.03.2026");
  EXPECT_EQ(readTextFile(write("empty.txt", ""), kStateFileLimit), "");
  const std::string full(kStateFileLimit, 'x');
  EXPECT_EQ(readTextFile(write("full.txt", full), kStateFileLimit), full);
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  EXPECT_EQ(readTextFile(dir / "link.txt", kStateFileLimit), "10.03.2026");
  EXPECT_EQ(readTextFileIfPresent(dir / "none.txt", kStateFileLimit), std::nullopt);
  fs::create_symlink(dir / "gone.txt", dir / "dangling.txt");
  EXPECT_EQ(readTextFileIfPresent(dir / "dangling.txt", kStateFileLimit), std::nullopt);
}

TEST_F(TextFileTest, RefusesWhatIsNoRegularFileOrTooLargeWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.txt");
  fs::create_symlink("/dev/zero", dir / "zero.txt");
  write("big.txt", std::string(kStateFileLimit + 1, '1'));
  struct Case {
    const char* name;
    TextFileProblem problem;
    const char* text;
  } cases[] = {
      {"fifo.txt", TextFileProblem::NotRegular, "není obyčejný soubor"},
      {"folder.txt", TextFileProblem::NotRegular, "není obyčejný soubor"},
      {"zero.txt", TextFileProblem::NotRegular, "není obyčejný soubor"},
      {"big.txt", TextFileProblem::TooLarge, "je větší než 512 bajtů"},
      {"none.txt", TextFileProblem::Missing, "neexistuje"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A read that blocked would never come back: it runs aside and is waited for.
    auto reading = std::async(std::launch::async, [&] {
      try {
        readTextFile(dir / c.name, kStateFileLimit);
        return std::string("read");
      } catch (const TextFileError& e) {
        EXPECT_EQ(e.problem(), c.problem);
        return std::string(e.what());
      }
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::string text = reading.get();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_NE(text.find(c.name), std::string::npos) << text;
  }
}

TEST(TextLines, EveryLineEndSplitsAlike) {
  using L = std::vector<std::string_view>;
  struct Case {
    const char* text;
    L lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"\n", {""}},
      {"", {}},
      {"one", {"one"}},
  };
  for (const auto& c : cases) EXPECT_EQ(textLines(c.text), c.lines) << ::testing::PrintToString(std::string(c.text));
}

}  // namespace

TEST(WholeValue, DropsWhatSurroundsTheValueAndKeepsWhatIsInside) {
  const std::pair<const char*, const char*> cases[] = {
      {"sftp.example.sk", "sftp.example.sk"},
      {"  tajne heslo 1 \r\n", "tajne heslo 1"},   // blanks inside stay
      {"\xEF\xBB\xBFheslo\n", "heslo"},            // a byte-order mark
      {"\t \r\n", ""},
      {"", ""},
      {"dva\r\nradky\r\n", "dva\r\nradky"},       // the whole text, as written
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(host::platform::wholeValue(text), value) << text;
}
