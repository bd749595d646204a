// Runs one fuzz target's entry point once over each input named on the command line (files, or
// folders read recursively), plus the empty input, so that the test build keeps every target
// building and replays its seeds and saved findings under the sanitizers.
//   fuzz_replay NAME [FILE|FOLDER ...]
//   fuzz_replay --all FUZZ_FOLDER   (every target over its corpus/NAME and findings/NAME)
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
  entry.run(reinterpret_cast<const uint8_t*>(""), 0);
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", p.c_str());
    entry.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs\n", entry.name, inputs.size() + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every target in one process, over FOLDER/corpus/NAME and FOLDER/findings/NAME.
  if (argc == 3 && std::strcmp(argv[1], "--all") == 0) {
    for (const FuzzEntry& e : kFuzzEntries) {
      std::fprintf(stderr, "== %s\n", e.name);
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
