#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/InstanceChannel.h"

namespace {

// The request socket lives in XDG_RUNTIME_DIR when that is a private folder and its path fits a
// socket address; otherwise in the user's folder under /tmp.
TEST(InstanceSocketPath, RuntimeFolderWhenItsPathFitsASocketAddress) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = oldDisplay ? oldDisplay : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  char tmpl[] = "/tmp/sockpathXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string shortDir = tmpl;
  std::string longDir = shortDir;
  while (longDir.size() < sizeof(sockaddr_un::sun_path)) {
    longDir += "/deeper-folder";
    ASSERT_EQ(mkdir(longDir.c_str(), 0700), 0);
  }
  const std::string fallback = "/tmp/Tessaly-" + std::to_string(getuid()) + "/Tessaly.sock";
  struct Case {
    std::string runtime;
    std::string expected;
  } cases[] = {
      {shortDir, shortDir + "/Tessaly.sock"},
      {longDir, fallback},
      {"relative", fallback},
      {shortDir + "/missing", fallback},
  };
  for (const Case& c : cases) {
    setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    const std::string path = InstanceSocketPath();
    EXPECT_EQ(path, c.expected) << c.runtime;
    EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
  }
  old ? setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  oldDisplay ? setenv("DISPLAY", savedDisplay.c_str(), 1) : unsetenv("DISPLAY");
  std::system(("rm -rf '" + shortDir + "'").c_str());
}

// Each display has a socket of its own: the screens of one display share it, and so do the
// names of one local display; other displays and hosts do not.
TEST(InstanceSocketPath, OneSocketADisplay) {
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = oldDisplay ? oldDisplay : "";
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  char tmpl[] = "/tmp/sockpathXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  const struct {
    const char* display;
    const char* tag;
  } cases[] = {
      {":0", ":0"},          {":0.1", ":0"},           {"unix:0.0", ":0"},
      {":12", ":12"},        {"host:10.0", "host:10"}, {"/tmp/launch-x/org:0", ":0"},
      {"a b/c;d:3", "a_b_c_d:3"},
  };
  for (const auto& c : cases) {
    setenv("DISPLAY", c.display, 1);
    EXPECT_EQ(InstanceDisplayTag(), c.tag) << c.display;
    EXPECT_EQ(InstanceSocketPath(), std::string(tmpl) + "/Tessaly-" + c.tag + ".sock") << c.display;
  }
  oldDisplay ? setenv("DISPLAY", savedDisplay.c_str(), 1) : unsetenv("DISPLAY");
  oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

// The claim on a display is held by one process at a time: another process is refused while the
// holder runs and gets it once the holder has ended.
TEST(InstanceSocketPath, OneProcessHoldsTheClaim) {
  char tmpl[] = "/tmp/sockclaimXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string socket = std::string(tmpl) + "/Tessaly-:9.sock";
  // The claim, asked in a process of its own (its exit status 1 when held). A holder says so on
  // `ready` and keeps it until `hold` is closed.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const auto claim = [&](int readyFd, int holdFd) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(hold[1]);  // only the parent holds the end that releases the holder
      const bool held = ClaimInstance(socket);
      if (held && holdFd >= 0) {
        (void)!write(readyFd, "x", 1);
        char c;
        while (read(holdFd, &c, 1) < 0 && errno == EINTR) {
        }
      }
      _exit(held ? 1 : 0);
    }
    return pid;
  };
  const pid_t holder = claim(ready[1], hold[0]);
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the first process did not get the claim";
  close(ready[0]);
  int status = 0;
  const pid_t other = claim(-1, -1);
  waitpid(other, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a second process got the claim while the first held it";
  close(hold[1]);
  waitpid(holder, &status, 0);
  close(hold[0]);
  const pid_t after = claim(-1, -1);
  waitpid(after, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the claim was not free once its holder ended";
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

}  // namespace
