// Runs one fuzz target's entry point once over each input named on the command line (files, or
// folders read recursively), plus the empty input, so that the test build keeps every target
// building and replays its seeds and saved findings under the sanitizers.
//   fuzz_replay NAME [FILE|FOLDER ...]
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

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const FuzzEntry* entry = nullptr;
  for (const FuzzEntry& e : kFuzzEntries)
    if (argc > 1 && std::strcmp(argv[1], e.name) == 0) entry = &e;
  if (!entry) {
    std::fprintf(stderr, "usage: %s NAME [FILE|FOLDER ...]; no fuzz target %s\n", argv[0], argc > 1 ? argv[1] : "");
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  entry->run(reinterpret_cast<const uint8_t*>(""), 0);
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", p.c_str());
    entry->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs\n", entry->name, inputs.size() + 1);
  return 0;
}
