/*
 * Creates service classes from a table of class name, library and expected className(), all out of
 * one registry filled by registerFrameworkServices. Libraries appear both as bare names and as
 * paths.
 */
#include "host/framework/framework_services.h"

#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

class FrameworkServicesTest : public host::testing::BareHostFixture {};

TEST_F(FrameworkServicesTest, ClassesAreMadeByTheNamesTheirCallersUse) {
  ClassRegistry classes;
  registerFrameworkServices(classes);
  struct Case {
    const char* cls;
    const char* library;
    // The class's own spelling, not the requested one: asking for ZZID must still give an object
    // that answers zzid.
    const char* made;
  } cases[] = {
      {"zzid", "..\\krs_libs\\classlbs\\_krs_tools", "zzid"},
      {"ZZID", "_com__krs_tools", "zzid"},
      {"Ws_log", "frmwww2", "Ws_log"},
      {"closedf", "core_libs", "closedf"},
      {"cdph", "core_libs", "cdph"},
      {"tvorba_xml", "_krs_tools", "tvorba_xml"},
      {"_com_tvorba_xml", "..\\krs_libs\\classlbs\\_com__krs_tools", "_com_tvorba_xml"},
      {"frmCekejte", "_krs_tools", "frmCekejte"},
      {"_com_frmcekejte", "_com__krs_tools", "_com_frmcekejte"},
      {"ciselniky", "tolva", "ciselniky"},
      {"ciselniky", "tolva_eet", "ciselniky"},
      {"O_VOZY", "vozy", "O_VOZY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " of " + c.library);
    auto obj = classes.create(c.cls, c.library);
    // Ends the test at a null object, because the next check dereferences it.
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->className(), c.made);
  }
}

}  // namespace
}  // namespace host::framework
