// Every test process keeps its settings in a folder of its own, removed when it ends: tests run in
// parallel and one that stores a setting must not change what another reads (nor the user's own
// settings). So does its run-time folder, where the program listens for another start: a test
// process starting beside another would knock at that one's socket and bring its windows forward
// in the middle of its keys (or at the user's own running copy). A test that names its own
// folders still does so.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateSettings {
  std::string folder;
  pid_t owner = 0;

  PrivateSettings() {
    // A test process started by another (a death test's child) keeps its folder inside that
    // process's, which removes it with its own: the child ends without cleaning up.
    std::string base = "/tmp";
    if (const char* parent = std::getenv("TESSALY_TEST_SETTINGS_OWNER")) {
      const std::string value = parent;
      const std::size_t colon = value.find(':');
      if (colon != std::string::npos && std::to_string(getpid()) != value.substr(0, colon))
        base = value.substr(colon + 1);
    }
    std::string tmpl = base + "/tessaly-test-settings-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      tmpl = "/tmp/tessaly-test-settings-XXXXXX";
      if (!mkdtemp(tmpl.data())) return;
    }
    folder = tmpl;
    owner = getpid();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string runtime = folder + "/runtime";
    if (mkdir(runtime.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TESSALY_TEST_SETTINGS_OWNER", (std::to_string(owner) + ":" + folder).c_str(), 1);
  }
  ~PrivateSettings() {
    std::error_code ignored;
    if (!folder.empty() && getpid() == owner) std::filesystem::remove_all(folder, ignored);
  }
};

PrivateSettings gPrivateSettings;

}  // namespace
