#include "host/platform/instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/testing/temp_root.h"

using namespace host::platform;

namespace {

class FirstInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BRANDMOD_LOCK_DIR", dir.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("BRANDMOD_LOCK_DIR"); }
  host::testing::TempRoot dir{"instance_test"};
};

// A child process claims the name and holds it until told to end.
TEST_F(FirstInstanceTest, SecondHolderWaitsUntilTheFirstEnds) {
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char answer = FirstInstance("Global\\brandmod 063") ? 'Y' : 'N';
    (void)!::write(up[1], &answer, 1);
    char c;
    (void)!::read(down[0], &c, 1);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(up[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'Y');
  EXPECT_FALSE(FirstInstance("Global\\brandmod 063"));
  EXPECT_TRUE(FirstInstance("Global\\brandmod 020"));  // another name is free
  (void)!::write(down[1], "x", 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(FirstInstance("Global\\brandmod 063"));   // freed when the holder ended
  EXPECT_FALSE(FirstInstance("Global\\brandmod 063"));  // and now held by this process
  for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);
}

TEST_F(FirstInstanceTest, NamesWithOtherCharactersStayApart) {
  EXPECT_NE(lockFileOf("a/b"), lockFileOf("a_b"));
  EXPECT_EQ(lockFileOf("a/b").parent_path(), dir.path());
  EXPECT_EQ(lockFileOf("../../x").parent_path(), dir.path());
}

}  // namespace
