#include "host/platform/email.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/testing/temp_root.h"

using namespace host::platform;

namespace {

// Records what would be started instead of starting it.
class FakeLauncher {
 public:
  FakeLauncher() {
    previous_ = setEmailLauncher([this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      return kShellStarted;
    });
  }
  ~FakeLauncher() { setEmailLauncher(previous_); }
  std::vector<std::vector<std::string>> calls;

 private:
  Launcher previous_;
};

TEST(StartEmailTest, RefusesAddressesThatAreNotPlain) {
  FakeLauncher fake;
  const char* refused[] = {
      "",
      "jan.novak",
      "-oProxyCommand=x@example.cz",
      "jan novak@example.cz",
      "jan@example.cz?attach=/etc/passwd",
      "jan@example.cz&cc=x@y.cz",
      "a@b@example.cz",
      "$(touch /tmp/x)@example.cz",
      "jan;rm -rf ~@example.cz",
      "jan`id`@example.cz",
      "jan|x@example.cz",
      "jan@example",
      "jan@-example.cz",
      "jan@example.c0",
      ".jan@example.cz",
      "jan..novak@example.cz",
      "jan%40x@example.cz",
      "jan@exa mple.cz",
      "jan@example.cz\n",
      "jiří@example.cz",
  };
  for (const char* a : refused) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(isPlainEmailAddress(a));
    EXPECT_EQ(StartEmail(a), kShellBadFormat);
  }
  EXPECT_TRUE(fake.calls.empty());
}

TEST(StartEmailTest, StartsTheLauncherWithTheMailtoArgumentOnly) {
  FakeLauncher fake;
  for (const char* a : {"jan.novak@example.cz", "servis+063@dealer-brno.co.uk", "A_B-c@x.sk"}) {
    EXPECT_TRUE(isPlainEmailAddress(a)) << a;
    EXPECT_GT(StartEmail(a), 32) << a;
  }
  ASSERT_EQ(fake.calls.size(), 3u);
  EXPECT_EQ(fake.calls[0], (std::vector<std::string>{"xdg-open", "mailto:jan.novak@example.cz"}));
}

// The default launcher runs the program found in PATH directly: a stand-in
// xdg-open records the arguments it got.
TEST(StartEmailTest, DefaultLauncherStartsTheProgramFromPath) {
  host::testing::TempRoot dir("email_test");
  auto out = dir / "args.txt";
  host::testing::writeFile(dir / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out.string() + ".tmp'\nmv '" +
                                                 out.string() + ".tmp' '" + out.string() + "'\n");
  ::chmod((dir / "xdg-open").c_str(), 0755);
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
  int rc = StartEmail("jan.novak@example.cz");
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(rc, kShellStarted);
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(host::testing::readFile(out), "1|mailto:jan.novak@example.cz|");

  EXPECT_EQ(spawnDetached({"/nonexistent/xdg-open", "mailto:a@b.cz"}), kShellFileNotFound);
}

}  // namespace
