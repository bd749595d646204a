// Every test process keeps its settings in a folder of its own, removed when it ends: tests run in
// parallel and one that stores a setting must not change what another reads (nor the user's own
// settings). A test that names its own folders still does so.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateSettings {
  std::string folder;
  pid_t owner = 0;

  PrivateSettings() {
    std::string tmpl = "/tmp/tessaly-test-settings-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    folder = tmpl;
    owner = getpid();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~PrivateSettings() {
    std::error_code ignored;
    if (!folder.empty() && getpid() == owner) std::filesystem::remove_all(folder, ignored);
  }
};

PrivateSettings gPrivateSettings;

}  // namespace
