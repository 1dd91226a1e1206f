// The frame of the import: initialisation, the two entries, the copy step,
// the job program and the launcher.
#include "import/import_063_krs.h"

#include <gtest/gtest.h>

#include "host/session/error_handler.h"
#include "import/import_fixture.h"

namespace fs = std::filesystem;
using namespace importer;
using namespace importer::testing;

namespace {

using ImportRun = ImportFixture;

const std::string kMissingGoLn = "Není zaveden objekt jazykových knihoven (goLn)";

}  // namespace

TEST_F(ImportRun, AMissingHostObjectLeavesBothEntriesAtMinusTwo) {
  h.goLn.reset();
  {
    import_063_krs job;
    EXPECT_FALSE(job.lInitialized);
    EXPECT_EQ(job.iResult, -2);
    EXPECT_EQ(job.cErrorMessage, kMissingGoLn);
    EXPECT_EQ(job._copy(), -2);
    EXPECT_EQ(job._import(), -2);
    EXPECT_EQ(job.cErrorMessage, kMissingGoLn);
  }
  // Each entry writes the reason as its failure row.
  auto rows = log();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.text, kMissingGoLn);
  }
  // Without the session object no row can be written; nothing fails louder.
  h.goLn = std::make_shared<host::MessageLibrary>();
  h.goVC.reset();
  import_063_krs job;
  EXPECT_EQ(job.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  EXPECT_EQ(job._copy(), -2);
  EXPECT_EQ(job._import(), -2);
}

TEST_F(ImportRun, TheCopyMovesTheDeliveredFileWhateverItsLetters) {
  {
    import_063_krs job;
    EXPECT_EQ(job._copy(), 1);  // nothing delivered
  }
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(fs::exists(incomingFolder()));

  // The incoming folder is made; the file keeps its name as stored.
  deliver("první dodávka", "bh_fr50cz_master.TXT");
  {
    import_063_krs job;
    EXPECT_EQ(job._copy(), 1);
    EXPECT_EQ(job.iZalogovano, 1);
    EXPECT_TRUE(job.cFileName.empty());
  }
  EXPECT_FALSE(fs::exists(importFolder() / "bh_fr50cz_master.TXT"));
  EXPECT_EQ(readFile(incomingFolder() / "bh_fr50cz_master.TXT"), "první dodávka");
  auto rows = log();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 1);
  EXPECT_EQ(rows[0].file, "bh_fr50cz_master.TXT");
  EXPECT_EQ(rows[0].text, "OK - soubor bh_fr50cz_master.TXT zkopírován do složky " + incomingFolder().string() + "/");

  // A newer delivery replaces the file that waits, whatever the letters of either.
  deliver("druhá dodávka");
  {
    import_063_krs job;
    EXPECT_EQ(job._copy(), 1);
  }
  std::vector<std::string> waitingNow;
  for (const auto& e : fs::directory_iterator(incomingFolder())) waitingNow.push_back(e.path().filename().string());
  EXPECT_EQ(waitingNow, std::vector<std::string>{kMasterFileName});
  EXPECT_EQ(readFile(waiting()), "druhá dodávka");
}

TEST_F(ImportRun, ACopyThatFailsIsLoggedAndTheDeliveredFileStays) {
  // The name is taken by a folder in the incoming folder.
  fs::create_directories(incomingFolder() / kMasterFileName / "obsah");
  deliver("dodávka");
  {
    import_063_krs job;
    EXPECT_EQ(job._copy(), 1);
  }
  auto rows = log();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 0);
  EXPECT_EQ(rows[0].file, kMasterFileName);
  const std::string heading = std::string("Konflikt při kopírování souboru ") + kMasterFileName + " do složky " +
                              incomingFolder().string() + "\r\n";
  EXPECT_EQ(rows[0].text.rfind(heading, 0), 0u) << rows[0].text;
  EXPECT_GT(rows[0].text.size(), heading.size());  // the error's message follows
  EXPECT_EQ(readFile(importFolder() / kMasterFileName), "dodávka");
  for (const auto& e : fs::directory_iterator(incomingFolder())) EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(ImportRun, AnIncomingFolderThatCannotBeMadeFailsTheCopy) {
  writeFile(root / "Data", "soubor místo složky");
  deliver("dodávka");
  import_063_krs job;
  EXPECT_EQ(job._copy(), -1);
  auto rows = log();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 0);
  EXPECT_EQ(rows[0].text, "Konflikt při pokusu o kopírování číselníků\r\n" + job.cErrorMessage);
  EXPECT_EQ(job.cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u);
  EXPECT_TRUE(fs::exists(importFolder() / kMasterFileName));
}

TEST_F(ImportRun, AnImportWithNothingWaitingOpensAndReleasesItsTables) {
  ds().use(host::schema::kSklady, "moje_sklady");
  const auto before = ds().aliases();
  import_063_krs job;
  EXPECT_EQ(job._import(), 1);
  EXPECT_EQ(ds().aliases(), before);
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(job.oData);
}

TEST_F(ImportRun, ATableThatCannotBeOpenedFailsTheImportWithOneRow) {
  // Another workstation holds the stock cards exclusively.
  const int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::kSklad, "sklad", {.exclusive = true});
  wait(masterText({record("P1", 100)}));
  import_063_krs job;
  EXPECT_EQ(job._copy(), 1);
  EXPECT_EQ(job._import(), -1);
  auto rows = log();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 0);
  EXPECT_EQ(rows[0].text, job.cErrorMessage);
  EXPECT_FALSE(job.cErrorMessage.empty());
  EXPECT_TRUE(fs::exists(waiting()));
  // The tables are closed again; the support log, opened by its closing row, stays open.
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"PODPORY"});
  h.engine->releaseSession(other);
}

TEST_F(ImportRun, AFailedImportAfterASuccessfulCopyIsAFailure) {
  // The copy succeeds; the import then finds a file it refuses.
  deliver(masterText({}));
  warehouse(2, 63);
  list("cen_020");
  import_063_krs job;
  EXPECT_EQ(job._copy(), 1);
  EXPECT_EQ(job._import(), -1);
  EXPECT_EQ(job.iResult, -1);
  EXPECT_NE(job.cErrorMessage.find("neobsahuje žádnou položku ceníku"), std::string::npos) << job.cErrorMessage;
  EXPECT_EQ(log().size(), 2u);  // the copy's row and the refusal's, no closing one
}

TEST_F(ImportRun, TheJobProgramCopiesAndImports) {
  warehouse(2, 63);
  list("cen_020");
  deliver(masterText({record("BH-1", 1000), record("BH-2", 2000)}));
  EXPECT_FALSE(frame::import_063_automat(Value("TEST")));
  EXPECT_TRUE(fs::exists(importFolder() / kMasterFileName));
  EXPECT_TRUE(frame::import_063_automat());
  EXPECT_EQ(items("cen_020").size(), 2u);
  EXPECT_FALSE(fs::exists(importFolder() / kMasterFileName));
  EXPECT_FALSE(fs::exists(waiting()));
  EXPECT_TRUE(fs::exists(archiveFolder() / kMasterFileName));
}

TEST_F(ImportRun, TheLauncherIsWrittenOutUnchanged) {
  const fs::path carried = root / "vorn" / "063" / "inc_Import_063_launcher.exx";
  const fs::path written = root / "vorn" / "Opravar" / "import_063_launcher.exe";
  fs::create_directories(written.parent_path());
  EXPECT_TRUE(frame::import_063_launcher_save());  // the module carries none: nothing to do
  EXPECT_FALSE(fs::exists(written));

  const std::string bytes("MZ\x90\0\x03\0\r\n\xff spouštěč", 20);
  writeFile(carried, bytes);
  writeFile(written, "starý spouštěč");
  EXPECT_FALSE(frame::import_063_launcher_save(Value("TEST")));
  EXPECT_EQ(readFile(written), "starý spouštěč");
  for (const Value& argument : {Value(), Value("1"), Value(0)}) {
    std::filesystem::remove(written);
    EXPECT_TRUE(frame::import_063_launcher_save(argument));
    EXPECT_EQ(readFile(written), bytes);
  }
  EXPECT_TRUE(h.goEr->entries().empty());
  bool known = false;
  EXPECT_TRUE(frame::runProgram("IMPORT_063_LAUNCHER_SAVE", Value(), &known));
  EXPECT_TRUE(known);
}

TEST_F(ImportRun, ALauncherThatCannotBeWrittenGoesToTheErrorHandlerWithoutADialog) {
  writeFile(root / "vorn" / "063" / "inc_Import_063_launcher.exx", "#!/bin/sh\n");
  h.goEr->lPreskocDialog = false;
  EXPECT_TRUE(frame::import_063_launcher_save());  // the workshop folder is missing
  ASSERT_EQ(h.goEr->entries().size(), 1u);
  const auto& e = h.goEr->entries()[0];
  EXPECT_EQ(e.number, 102);
  EXPECT_NE(e.message.find("Opravar"), std::string::npos) << e.message;
  EXPECT_FALSE(e.shown);
  EXPECT_FALSE(h.goEr->lPreskocDialog);
  EXPECT_FALSE(fs::exists(root / "vorn" / "Opravar"));  // never made
  EXPECT_TRUE(log().empty());
}
