#include "host/platform/winpath.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "host/testing/temp_root.h"

namespace fs = std::filesystem;
using namespace host::platform;

namespace {

class TempDir : public ::testing::Test {
 protected:
  static void touch(const fs::path& p) { host::testing::writeFile(p, "x"); }
  host::testing::TempRoot root{"winpath"};
};

TEST(WinPathText, HelpersOnWindowsPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* stem;
    const char* ext;
    const char* folder;
  } cases[] = {
      {"C:\\Vorn\\Data\\x.txt", "x.txt", "x", "txt", "C:\\Vorn\\Data"},
      {"servis\\Free\\ARCHIV.tar.GZ", "ARCHIV.tar.GZ", "ARCHIV.tar", "GZ", "servis\\Free"},
      {"aozak", "aozak", "aozak", "", ""},
      {"C:\\x", "x", "x", "", "C:\\"},
      {"C:x.dbf", "x.dbf", "x", "dbf", "C:"},
      {"a/b/c.csv", "c.csv", "c", "csv", "a/b"},
      {"folder\\", "", "", "", "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileName(c.path), c.name);
    EXPECT_EQ(fileStem(c.path), c.stem);
    EXPECT_EQ(fileExtension(c.path), c.ext);
    EXPECT_EQ(folderOf(c.path), c.folder);
  }
  EXPECT_EQ(forceExtension("C:\\a\\b.txt", "csv"), "C:\\a\\b.csv");
  EXPECT_EQ(forceExtension("a.b\\c", ".log"), "a.b\\c.log");
  EXPECT_EQ(forceExtension("c.txt", ""), "c");
}

TEST(WinPathText, JoinAndAbsolute) {
  EXPECT_EQ(joinPath("C:\\Vorn", "servis\\x.txt"), "C:\\Vorn\\servis\\x.txt");
  EXPECT_EQ(joinPath("C:\\Vorn\\", "\\servis"), "C:\\Vorn\\servis");
  EXPECT_EQ(joinPath("C:\\Vorn", "D:\\other"), "D:\\other");
  EXPECT_EQ(joinPath("", "x"), "x");
  EXPECT_EQ(addBackslash("C:\\Vorn"), "C:\\Vorn\\");
  EXPECT_EQ(addBackslash("C:\\Vorn\\"), "C:\\Vorn\\");
  EXPECT_EQ(addBackslash(""), "");
  EXPECT_TRUE(isAbsolute("C:\\x"));
  EXPECT_TRUE(isAbsolute("x:"));
  EXPECT_FALSE(isAbsolute("\\servis\\x"));
  EXPECT_EQ(splitPath("\\a\\\\b/c\\"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(WinPathText, CaseFoldingCoversCzechAndSlovakLetters) {
  EXPECT_TRUE(equalsIgnoreCase("ČÍSELNÍK ŘÁDKŮ", "číselník řádků"));
  EXPECT_TRUE(equalsIgnoreCase("ĽUBOŠ ŇÁŤ ĎÁBEL ŽĚ", "ľuboš ňáť ďábel žě"));
  EXPECT_TRUE(equalsIgnoreCase("ÚČTY.DBF", "účty.dbf"));
  EXPECT_FALSE(equalsIgnoreCase("cislo", "číslo"));
  // Bytes that are not UTF-8 pass through unchanged.
  EXPECT_EQ(foldCase("A\xff"
                     "B"),
            "a\xff"
            "b");
}

TEST(DriveMapTest, ParsesSettingsAndRefusesBadLines) {
  auto m = DriveMap::parse("# drives\nC=/srv/vorn\n d: = /mnt/data \n\n; other\n");
  ASSERT_NE(m.find('c'), nullptr);
  EXPECT_EQ(*m.find('C'), fs::path("/srv/vorn"));
  EXPECT_EQ(*m.find('D'), fs::path("/mnt/data"));
  EXPECT_EQ(m.find('E'), nullptr);
  EXPECT_THROW(DriveMap::parse("C=/x\nCC=/y\n"), std::invalid_argument);
  EXPECT_THROW(DriveMap::parse("C=\n"), std::invalid_argument);
}

TEST(WinPathLocal, DrivesAndRelativePaths) {
  DriveMap m;
  m.set('c', "/srv/vorn");
  fs::path base = "/data/root";
  EXPECT_EQ(toLocal("C:\\Data\\servis\\x.txt", base, m), fs::path("/srv/vorn/Data/servis/x.txt"));
  EXPECT_EQ(toLocal("servis\\.\\free\\..\\x.txt", base, m), fs::path("/data/root/servis/x.txt"));
  EXPECT_EQ(toLocal("\\servis", base, m), fs::path("/data/root/servis"));
  // Lexical ".." stops at the root it belongs to.
  EXPECT_EQ(toLocal("C:\\..\\..\\etc", base, m), fs::path("/srv/vorn/etc"));
  EXPECT_EQ(toLocal("Q:\\x", base, m), std::nullopt);     // unmapped drive
  EXPECT_EQ(toLocal("http://x", base, m), std::nullopt);  // not a drive's colon
}

TEST_F(TempDir, ResolveExistingIgnoresCase) {
  touch(root / "servis" / "free" / "X.TXT");
  touch(root / "Číselník" / "Střediska.csv");
  EXPECT_EQ(resolveExisting("Servis\\Free\\x.txt", root), root / "servis" / "free" / "X.TXT");
  EXPECT_EQ(resolveExisting("SERVIS/FREE", root), root / "servis" / "free");
  EXPECT_EQ(resolveExisting("číselník\\STŘEDISKA.CSV", root), root / "Číselník" / "Střediska.csv");
  EXPECT_EQ(resolveExisting("servis\\free\\y.txt", root), std::nullopt);
  EXPECT_EQ(resolveExisting("servis\\free\\X.TXT\\deeper", root), std::nullopt);

  DriveMap m;
  m.set('D', root);
  EXPECT_EQ(resolveExisting("d:\\SERVIS\\free\\x.TXT", "/nonexistent", m), root / "servis" / "free" / "X.TXT");
}

TEST_F(TempDir, ResolveExistingPrefersTheExactName) {
  touch(root / "a" / "Data.txt");
  touch(root / "a" / "data.txt");
  touch(root / "a" / "DATA.txt");
  EXPECT_EQ(resolveExisting("a\\data.txt", root), root / "a" / "data.txt");
  EXPECT_EQ(resolveExisting("a\\dAtA.txt", root), root / "a" / "DATA.txt");  // first by name
}

TEST_F(TempDir, ResolveForWriteKeepsExistingFoldersAndTheNewName) {
  fs::create_directories(root / "Servis" / "Free");
  touch(root / "Servis" / "Free" / "Old.TXT");
  EXPECT_EQ(resolveForWrite("servis\\free\\new.txt", root), root / "Servis" / "Free" / "new.txt");
  EXPECT_EQ(resolveForWrite("servis\\free\\old.txt", root), root / "Servis" / "Free" / "Old.TXT");
  EXPECT_EQ(resolveForWrite("Servis\\Free\\OLD.txt", root), root / "Servis" / "Free" / "Old.TXT");
  EXPECT_EQ(resolveForWrite("Servis\\Free\\Old.TXT\\x.txt", root), root / "Servis" / "Free" / "Old.TXT" / "x.txt");
  EXPECT_EQ(resolveForWrite("servis\\Nova\\Sub\\x.txt", root), root / "Servis" / "Nova" / "Sub" / "x.txt");
}

// With the folders' names kept, every lookup answers as without them.
TEST_F(TempDir, KeptFolderNamesAnswerAsTheFolders) {
  touch(root / "Servis" / "Free" / "Old.TXT");
  touch(root / "a" / "Data.txt");
  touch(root / "a" / "data.txt");
  touch(root / "a" / "DATA.txt");
  struct Case {
    const char* path;
    bool forWrite;
  } cases[] = {
      {"servis\\free\\old.txt", false}, {"SERVIS\\FREE\\OLD.TXT", true}, {"servis\\free\\new.txt", true},
      {"servis\\free\\new.txt", false}, {"servis\\Nova\\Sub\\x.txt", true}, {"a\\data.txt", false},
      {"a\\dAtA.txt", false},           {"a\\dAtA.txt", true},            {"a\\missing.txt", false},
      {"servis\\free\\old.txt\\deeper", false},
  };
  auto resolve = [&](const Case& c) {
    return c.forWrite ? resolveForWrite(c.path, root) : resolveExisting(c.path, root);
  };
  std::vector<std::optional<fs::path>> plain;
  for (const auto& c : cases) plain.push_back(resolve(c));
  FolderNamesKept kept;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(cases[i].path) + (cases[i].forWrite ? " for write" : "") + " pass " +
                   std::to_string(pass));
      EXPECT_EQ(resolve(cases[i]), plain[i]);
    }
}

// While the names are kept: a file written under a new name is found again
// in any letter case, a name that is gone or was never written is noticed,
// and a case variant made by another program is seen once the last scope ends.
TEST_F(TempDir, KeptFolderNamesFollowTheRunsOwnFiles) {
  touch(root / "xml" / "Old.xml");
  std::optional<FolderNamesKept> outer;
  outer.emplace();
  {
    FolderNamesKept inner;
    auto file = resolveForWrite("XML\\D001_1.XML", root);
    ASSERT_EQ(file, root / "xml" / "D001_1.XML");
    touch(*file);
    EXPECT_EQ(resolveExisting("xml\\d001_1.xml", root), root / "xml" / "D001_1.XML");
    EXPECT_EQ(resolveForWrite("xml\\d001_1.xml", root), root / "xml" / "D001_1.XML");

    EXPECT_EQ(resolveForWrite("xml\\Ghost.xml", root), root / "xml" / "Ghost.xml");  // never written
    EXPECT_EQ(resolveExisting("xml\\GHOST.XML", root), std::nullopt);

    EXPECT_EQ(resolveExisting("xml\\old.xml", root), root / "xml" / "Old.xml");
    fs::rename(root / "xml" / "Old.xml", root / "xml" / "OLD.XML");
    EXPECT_EQ(resolveExisting("xml\\old.xml", root), root / "xml" / "OLD.XML");

    touch(root / "xml" / "Late.xml");
  }
  EXPECT_EQ(resolveExisting("xml\\late.xml", root), std::nullopt) << "the outer scope still keeps the names";
  outer.reset();
  EXPECT_EQ(resolveExisting("xml\\late.xml", root), root / "xml" / "Late.xml");
}

TEST(WinPathConfine, RefusesWhatLeavesTheBase) {
  fs::path base = "/data/root";
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"servis\\x.txt", true},  {"a\\..\\b", true},          {".\\a", true},
      {"..\\x", false},         {"a\\..\\..\\x", false},      {"a/../../x", false},
      {"C:\\x", false},         {"c:x", false},               {"\\etc\\passwd", false},
      {"/etc/passwd", false},   {"", false},                  {"a\\..", false},
      {"..", false},            {"a\\b\\..\\..\\..\\c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(confine(c.path, base).has_value(), c.allowed);
  }
  EXPECT_EQ(confine("a\\..\\b\\c.txt", base), fs::path("/data/root/b/c.txt"));
  std::string withNul("a\0b", 3);
  EXPECT_FALSE(confine(withNul, base));
}

TEST_F(TempDir, ResolveInsideRefusesLinksOutOfTheBase) {
  fs::path inside = root / "inside";
  fs::path outside = root / "outside";
  touch(inside / "Free" / "ok.txt");
  touch(outside / "secret.txt");
  fs::create_directory_symlink(outside, inside / "link");
  EXPECT_EQ(resolveInside("free\\OK.TXT", inside), inside / "Free" / "ok.txt");
  EXPECT_EQ(resolveInside("..\\outside\\secret.txt", inside), std::nullopt);
  EXPECT_EQ(resolveInside("link\\secret.txt", inside), std::nullopt);
  EXPECT_TRUE(resolveExisting("link\\secret.txt", inside).has_value());  // trusted paths may follow links
}

}  // namespace

namespace {

TEST_F(TempDir, HostPathsOnThisMachine) {
  fs::create_directories(root / "System" / "Xml");
  touch(root / "System" / "Xml" / "Old.xml");
  // A local root joined with host-style parts.
  std::string mixed = (root / "system").string() + "\\XML\\new.xml";
  EXPECT_EQ(hostPathForWrite(mixed), root / "System" / "Xml" / "new.xml");
  EXPECT_EQ(hostPathExisting((root / "SYSTEM").string() + "\\xml\\OLD.XML"), root / "System" / "Xml" / "Old.xml");
  // Drive paths by the process's mapping.
  EXPECT_EQ(hostPathForWrite("C:\\Vorn\\x.xml"), std::nullopt);
  DriveMap m;
  m.set('C', root);
  setProcessDrives(m);
  EXPECT_EQ(hostPathForWrite("c:\\system\\xml\\old.xml"), root / "System" / "Xml" / "Old.xml");
  setProcessDrives({});
  EXPECT_EQ(hostPathForWrite(""), std::nullopt);
}

}  // namespace
