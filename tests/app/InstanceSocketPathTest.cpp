#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/InstanceChannel.h"

namespace {

// The request socket lives in XDG_RUNTIME_DIR when that is a private folder and its path fits a
// socket address; otherwise in the user's folder under /tmp.
TEST(InstanceSocketPath, RuntimeFolderWhenItsPathFitsASocketAddress) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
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
  std::system(("rm -rf '" + shortDir + "'").c_str());
}

}  // namespace
