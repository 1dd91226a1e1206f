#include "host/platform/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <regex>

using namespace host::platform;

namespace {

TEST(MachineTest, ComputerNameFromTheEnvironmentElseTheHostName) {
  const char* saved = std::getenv("COMPUTERNAME");
  std::string keep = saved ? saved : "";
  ::setenv("COMPUTERNAME", "VORN-DILNA01", 1);
  EXPECT_EQ(computerName(), "VORN-DILNA01");
  ::setenv("COMPUTERNAME", "", 1);
  char buf[HOST_NAME_MAX + 1] = {};
  ::gethostname(buf, sizeof buf - 1);
  EXPECT_EQ(computerName(), buf);
  if (saved) ::setenv("COMPUTERNAME", keep.c_str(), 1); else ::unsetenv("COMPUTERNAME");
}

TEST(MachineTest, VersionHasFourNumericParts) {
  EXPECT_TRUE(std::regex_match(moduleVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << moduleVersion();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"0.1.0", "0.1.0.0"}, {"2", "2.0.0.0"}, {"1.2.3.4.5", "1.2.3.4"},
               {"1.x.03", "1.0.3.0"}, {"", "0.0.0.0"},  {"10.00.7", "10.0.7.0"}};
  for (const auto& c : cases) EXPECT_EQ(fourPartVersion(c.in), c.out) << c.in;
}

}  // namespace
