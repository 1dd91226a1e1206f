#include "host/session/class_registry.h"

#include <gtest/gtest.h>

#include "host/db/error.h"
#include "host/session/errors.h"

using namespace host;

namespace {

class Thing : public db::Object {
 public:
  explicit Thing(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

ClassRegistry::Factory make(const char* name) {
  return [name] { return std::make_shared<Thing>(name); };
}

int errorOf(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const HostError& e) {
    if (message) *message = e.info().message;
    return e.number();
  }
  return 0;
}

}  // namespace

TEST(ClassRegistry, LibraryKeyIsTheFileStemInLowerCase) {
  struct Case {
    const char* library;
    const char* key;
  };
  const Case cases[] = {
      {"..\\_063\\classlbs\\data__063", "data__063"},
      {"_com__krs_tools", "_com__krs_tools"},
      {"krs_libs\\classlbs\\_krs_tools.vcx", "_krs_tools"},
      {"..\\KRS_LIBS\\CLASSLBS\\_COM__KRS_TOOLS.VCX", "_com__krs_tools"},
      {"C:\\Vorn\\Commons\\krs_common.exe", "krs_common"},
      {"libs/zak_000.vcx", "zak_000"},
      {"  zak_slevy  ", "zak_slevy"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassRegistry::libraryKey(c.library), c.key) << c.library;
}

TEST(ClassRegistry, CreatesByClassAndLibraryAsCallersWriteThem) {
  ClassRegistry reg;
  reg.add("_com_zapis_error", "_com__krs_tools", make("_com_zapis_error"));
  EXPECT_TRUE(reg.has("_COM_ZAPIS_ERROR", "..\\krs_libs\\classlbs\\_com__krs_tools.vcx"));
  EXPECT_FALSE(reg.has("_com_zapis_error", "_krs_tools"));
  auto obj = reg.create("_Com_Zapis_Error", "..\\krs_libs\\classlbs\\_com__krs_tools.vcx");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->className(), "_com_zapis_error");
  // Each create makes a new object.
  EXPECT_NE(reg.create("_com_zapis_error", "_com__krs_tools"), obj);
}

TEST(ClassRegistry, UnknownClassMissingLibraryAndDecliningConstructor) {
  ClassRegistry reg;
  reg.add("zak_slevy", "zak_slevy", make("zak_slevy"));
  reg.add("nic", "zak_slevy", [] { return db::ObjectPtr(); });
  reg.add("vadna", "zak_slevy", []() -> db::ObjectPtr { throw db::Error(db::err::kVariableNotFound, "Variable 'X' is not found"); });

  std::string msg;
  EXPECT_EQ(errorOf([&] { reg.create("zak_tvorba", "zak_slevy"); }, &msg), kClassNotFound);
  EXPECT_EQ(msg, "Class definition ZAK_TVORBA is not found");
  EXPECT_EQ(errorOf([&] { reg.create("zak_slevy", "jina_knihovna"); }), kClassNotFound);

  reg.setMissing("..\\zak\\ZAK_SLEVY.VCX");
  EXPECT_TRUE(reg.missing("zak_slevy"));
  EXPECT_TRUE(reg.has("zak_slevy", "zak_slevy")) << "the class stays registered";
  EXPECT_EQ(errorOf([&] { reg.create("zak_slevy", "zak_slevy"); }, &msg), db::err::kFileNotFound);
  EXPECT_EQ(msg, "File 'zak_slevy' does not exist");
  reg.setMissing("zak_slevy", false);
  EXPECT_TRUE(reg.create("zak_slevy", "zak_slevy"));

  EXPECT_EQ(reg.create("nic", "zak_slevy"), nullptr);
  EXPECT_THROW(reg.create("vadna", "zak_slevy"), db::Error);
}

TEST(ClassRegistry, DevelopmentModeDecidesWhereAClassComesFrom) {
  const char* lib = "..\\krs_libs\\classlbs\\zak_000";
  const char* exe = "..\\Commons\\krs_common.exe";
  struct Case {
    bool devMode;
    bool libraryMissing;
    bool moduleMissing;
    bool plugin;
    const char* module;
    ClassSource source;
  };
  const Case cases[] = {
      {true, false, false, false, exe, ClassSource::LibraryFile},
      {true, false, true, true, exe, ClassSource::LibraryFile},   // the file serves, the module is not needed
      {true, true, false, false, exe, ClassSource::Module},
      {true, true, true, true, exe, ClassSource::Skipped},
      {false, false, false, false, exe, ClassSource::Module},
      {false, false, true, true, exe, ClassSource::Skipped},
      {false, false, true, false, exe, ClassSource::Module},      // not a plug-in: creating it fails
      {false, true, false, true, exe, ClassSource::Module},
      {false, false, false, false, "", ClassSource::LibraryFile},  // no executable named
  };
  for (const auto& c : cases) {
    ClassRegistry reg;
    reg.add("zak_operace_info", "zak_000", make("zak_operace_info"));
    reg.setMissing(lib, c.libraryMissing);
    reg.setModuleMissing(exe, c.moduleMissing);
    SCOPED_TRACE(::testing::Message() << "dev " << c.devMode << " lib missing " << c.libraryMissing
                                      << " exe missing " << c.moduleMissing << " plugin " << c.plugin);
    auto origin = classOrigin(reg, lib, c.module, c.devMode, c.plugin);
    EXPECT_EQ(origin.source, c.source);
    EXPECT_EQ(origin.module.empty(), origin.source == ClassSource::LibraryFile);

    // Creating from that origin.
    bool fails = (origin.source == ClassSource::LibraryFile && c.libraryMissing) ||
                 (origin.source == ClassSource::Module && c.moduleMissing);
    if (fails) {
      EXPECT_EQ(errorOf([&] { createFrom(reg, "zak_operace_info", origin); }), db::err::kFileNotFound);
    } else if (origin.source == ClassSource::Skipped) {
      EXPECT_EQ(createFrom(reg, "zak_operace_info", origin), nullptr);
    } else {
      auto obj = createFrom(reg, "zak_operace_info", origin);
      ASSERT_TRUE(obj);
      EXPECT_EQ(obj->className(), "zak_operace_info");
    }
  }
}
