#include "host/framework/class_lib.h"

#include <gtest/gtest.h>

#include "host/framework/error_writer.h"
#include "host/framework/mlt_manager.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/messages.h"

using namespace host;
using namespace host::framework;

TEST(ClassNameTable, NamesTheCommonFrameworkClasses) {
  krs_class_lib cl("zapis_pozice");
  EXPECT_EQ(cl.className(), "_krs_class_lib");
  EXPECT_EQ(cl.cCallerClass, "zapis_pozice");
  EXPECT_EQ(cl.cls_data, "_com_data");
  EXPECT_EQ(cl.cls_mlt_manager, "_com_mlt_manager");
  EXPECT_EQ(cl.cls_zapis_error, "_com_zapis_error");
  EXPECT_EQ(cl.cls_zzid, "zzid");
  EXPECT_EQ(cl.lib__krs_tools, "_com__krs_tools.vcx");
  EXPECT_EQ(cl.libraryPath(), "..\\krs_libs\\classlbs\\_com__krs_tools.vcx");
  EXPECT_EQ(krs_class_lib("_COM_").cls_zapis_error, cl.cls_zapis_error);
}

TEST(ClassNameTable, FrameworkClassesAreCreatedByTheirNames) {
  ClassRegistry reg;
  registerFrameworkClasses(reg);
  krs_class_lib cl("zapis_textu");
  struct Case {
    std::string className;
    std::string library;
    std::string made;
  };
  const Case cases[] = {
      {cl.cls_zapis_error, cl.libraryPath(), "_com_zapis_error"},
      {cl.cls_mlt_manager, cl.libraryPath(), "_com_mlt_manager"},
      {"zapis_error", "..\\krs_libs\\classlbs\\_krs_tools.vcx", "zapis_error"},
      {"_krs_class_lib", "..\\krs_libs\\classlbs\\_krs_class_lib", "_krs_class_lib"},
  };
  for (const auto& c : cases) {
    auto obj = reg.create(c.className, c.library);
    ASSERT_TRUE(obj) << c.className;
    EXPECT_EQ(obj->className(), c.made);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<com_zapis_error>(reg.create("zapis_error", "_krs_tools")));
}

TEST(ClassNameTable, CreatingGoesThroughTheInstalledRegistry) {
  // Without a host, and with a host without a registry: the carried classes.
  EXPECT_TRUE(createFrameworkObject("_com_zapis_error", "_com__krs_tools"));
  Host h;
  HostScope scope(h);
  EXPECT_TRUE(createFrameworkObject("_com_mlt_manager", "_com__krs_tools"));

  // With a registry, its classes and its missing files count.
  h.classes = std::make_shared<ClassRegistry>();
  registerFrameworkClasses(*h.classes);
  h.classes->setMissing("_com__krs_tools");
  try {
    createFrameworkObject("_com_zapis_error", "..\\krs_libs\\classlbs\\_com__krs_tools.vcx");
    FAIL() << "a missing library gives an error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), 1);
  }
}

TEST(MessageManager, LoadsThroughTheHostsMessageLibrary) {
  com_mlt_manager m;
  EXPECT_EQ(m.className(), "_com_mlt_manager");
  EXPECT_FALSE(m.load_mlt("KRS")) << "no host";
  Host h;
  HostScope scope(h);
  EXPECT_FALSE(m.load_mlt("KRS")) << "no goLn";
  h.goLn = std::make_shared<MessageLibrary>();
  EXPECT_TRUE(m.load_mlt("KRS"));
  EXPECT_TRUE(m.load_mlt("106"));
  EXPECT_TRUE(h.goLn->loaded("KRS"));
  EXPECT_TRUE(h.goLn->loaded("106"));
  EXPECT_FALSE(h.goLn->loaded("COR"));
}
