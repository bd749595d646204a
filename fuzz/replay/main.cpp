// Runs one fuzz target's entry point once over each input named on the command line (files, or
// folders read recursively), plus the empty input, so that the test build keeps every target
// building and replays its seeds and saved findings under the sanitizers.
//   fuzz_replay NAME [FILE|FOLDER ...]
//   fuzz_replay --all FUZZ_FOLDER   (every target over its corpus/NAME and findings/NAME)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct FuzzEntry {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

#include "FuzzEntries.inc"

namespace {

namespace fs = std::filesystem;

// The input being replayed, named when the process dies on it (a sanitizer's report or a signal):
// only the failing input is printed, so that the report stays at the end of a short log.
char g_current[4096];

void NameCurrent() {
  static const char kPrefix[] = "fuzz_replay: failed on ";
  if (!g_current[0]) return;
  (void)!::write(2, kPrefix, sizeof kPrefix - 1);
  (void)!::write(2, g_current, std::strlen(g_current));
  (void)!::write(2, "\n", 1);
}

void OnSignal(int sig) {
  NameCurrent();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void SetCurrent(const std::string& name) {
  const size_t n = std::min(name.size(), sizeof g_current - 1);
  std::memcpy(g_current, name.data(), n);
  g_current[n] = 0;
}

// Runs the entry over the empty input and the files of `places`, in name order.
int Replay(const FuzzEntry& entry, const std::vector<fs::path>& places) {
  std::vector<fs::path> inputs;
  for (const fs::path& p : places) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  SetCurrent(std::string(entry.name) + " (the empty input)");
  entry.run(reinterpret_cast<const uint8_t*>(""), 0);
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetCurrent(p.string());
    entry.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  g_current[0] = 0;
  std::printf("%s: %zu inputs\n", entry.name, inputs.size() + 1);
  return 0;
}

}  // namespace

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

int main(int argc, char** argv) {
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(NameCurrent);
  ::signal(SIGABRT, OnSignal);  // a target's own check; the sanitizers report the rest
  // Every target in one process, over FOLDER/corpus/NAME and FOLDER/findings/NAME.
  if (argc == 3 && std::strcmp(argv[1], "--all") == 0) {
    for (const FuzzEntry& e : kFuzzEntries) {
      const fs::path top(argv[2]);
      if (const int failed = Replay(e, {top / "corpus" / e.name, top / "findings" / e.name})) return failed;
    }
    return 0;
  }
  const FuzzEntry* entry = nullptr;
  for (const FuzzEntry& e : kFuzzEntries)
    if (argc > 1 && std::strcmp(argv[1], e.name) == 0) entry = &e;
  if (!entry) {
    std::fprintf(stderr, "usage: %s NAME [FILE|FOLDER ...] | --all FOLDER; no fuzz target %s\n", argv[0],
                 argc > 1 ? argv[1] : "");
    return 2;
  }
  std::vector<fs::path> places;
  for (int i = 2; i < argc; ++i) places.emplace_back(argv[i]);
  return Replay(*entry, places);
}
