#include "frame/module.h"

#include <filesystem>

#include "host/testing/host_fixture.h"

using namespace frame;
using host::db::Value;

namespace {

// A job that records the calls the programs make.
struct Calls {
  std::vector<std::string> made;
};

class FakeReport : public host::db::Object, public ScheduledReport, public SendsFiles {
 public:
  FakeReport(Calls& c, bool due) : calls_(c), due_(due) {}
  bool _is_scheduled(const Value& brand) override {
    calls_.made.push_back("_is_scheduled(" + brand.toString() + ")");
    return due_;
  }
  int _create(const Value& brand, const Value&, const Value&) override {
    calls_.made.push_back("_create(" + brand.toString() + ")");
    return -1;  // the program does not look at it
  }
  int _send_ftp(const Value& brand) override {
    calls_.made.push_back("_send_ftp(" + brand.toString() + ")");
    return 1;
  }

 private:
  Calls& calls_;
  bool due_;
};

class FakeImport : public host::db::Object, public ImportJob {
 public:
  explicit FakeImport(Calls& c) : calls_(c) {}
  int _copy() override {
    calls_.made.push_back("_copy");
    return 1;
  }
  int _import() override {
    calls_.made.push_back("_import");
    return 1;
  }

 private:
  Calls& calls_;
};

class ModuleTest : public host::testing::HostFixture {
 protected:
  ModuleTest() { options.classes = registerFrameClasses; }
};

}  // namespace

TEST_F(ModuleTest, JobProgramsCallTheirJobsInOrder) {
  Calls calls;
  bool due = true;
  auto report = [&] { return std::make_shared<FakeReport>(calls, due); };
  h.classes->add(classes::kExtract, classes::kExtractLib, report);
  h.classes->add(classes::kExtract, classes::kExtractTxtLib, report);
  h.classes->add(classes::kPrism, classes::kPrismLib, report);
  h.classes->add(classes::kPrismJob, classes::kPrismJobLib, report);
  h.classes->add(classes::kVeact, classes::kVeactLib, report);
  h.classes->add(classes::kImport, classes::kImportLib, [&] { return std::make_shared<FakeImport>(calls); });

  struct Case {
    const char* program;
    int edition;
    bool due;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {"extract_063_automat", 1, true, {"_is_scheduled(63)", "_create(63)", "_send_ftp(.NULL.)"}},
      {"extract_063_automat", 2, true, {"_is_scheduled(63)", "_create(63)", "_send_ftp(63)"}},
      {"extract_063_automat", 1, false, {"_is_scheduled(63)"}},
      {"prism_063_automat", 1, true, {"_is_scheduled(63)", "_create(63)"}},
      {"prism_063_job_automat", 1, false, {"_is_scheduled(63)"}},
      {"veact_063_automat", 1, true, {"_is_scheduled(20,63)", "_create(20,63)"}},
      {"import_063_automat", 1, true, {"_copy", "_import"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " edition " + std::to_string(c.edition));
    calls.made.clear();
    due = c.due;
    vc().set("iNarodSpec", c.edition);
    bool known = false;
    EXPECT_TRUE(runProgram(c.program, Value(), &known));
    EXPECT_TRUE(known);
    EXPECT_EQ(calls.made, c.made);
    // "TEST" answers false and calls nothing.
    calls.made.clear();
    EXPECT_FALSE(runProgram(c.program, Value("TEST")));
    EXPECT_TRUE(calls.made.empty());
  }
}

TEST_F(ModuleTest, MissingJobClassEndsQuietly) {
  EXPECT_TRUE(prism_063_automat());
  EXPECT_TRUE(veact_063_automat(Value("run")));
  EXPECT_FALSE(veact_063_automat(Value("TEST")));
  bool known = true;
  EXPECT_FALSE(runProgram("nic_automat", Value(), &known));
  EXPECT_FALSE(known);
}

TEST_F(ModuleTest, FactoryLeavesTheVariableOnFailureAndPutsTheFolderBack) {
  auto before = std::filesystem::current_path();
  Value v(5);
  EXPECT_TRUE(_063(v, "nic", classes::kData063Lib));
  EXPECT_EQ(v.integer(), 5);  // unknown class: unchanged
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_TRUE(_063(v, "data__063", classes::kData063Lib));
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v.object()->className(), "data__063");
  EXPECT_EQ(std::filesystem::current_path(), before);
  h.classes->add("odmitne", "knihovna", [] { return host::db::ObjectPtr(); });  // the constructor declines
  EXPECT_TRUE(_063(v, "odmitne", "knihovna"));
  EXPECT_TRUE(v.isNull() || !v.isObject());
  h.classes->add("pada", "knihovna", []() -> host::db::ObjectPtr { throw std::runtime_error("x"); });
  Value w(7);
  EXPECT_TRUE(_063(w, "pada", "knihovna"));
  EXPECT_EQ(w.integer(), 7);
}
