// A preferences save stopped at any file-changing call leaves the last complete hive file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/StopShim.h"
#include "win/WinRegistry.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stores twenty numbers derived from the round: round 1 gives 100 to 119, so Value3 starts as 103.
void SetValues(int round) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools", 0, "TYPrefData", REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  for (int i = 0; i < 20; ++i) {
    DWORD v = DWORD(round * 100 + i);
    RegSetValueExA(k, ("Value" + std::to_string(i)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  }
  RegCloseKey(k);
}

TEST(StopPoint, PreferencesSave) {
  char tmpl[] = "/tmp/regstopXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The hive files go to a private folder, so the test does not touch the user's own preferences.
  WinRegSetFolders(dir, dir + "/system");
  SetValues(1);
  const std::string file = dir + "/user.reg";
  const std::string old = ReadAll(file);
  ASSERT_FALSE(old.empty());
  // Changes Value3 from 103 to 777. The reset comes first because the loop below rewrites the hive
  // file directly between runs.
  auto writer = [] {
    WinRegReset();
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    DWORD v = 777;
    RegSetValueExA(k, "Value3", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    RegCloseKey(k);
  };
  // With stop number 0 the save runs to its end. The returned count of calls bounds the loop, and
  // the file it leaves is the complete new text to compare with.
  const long calls = stopshim::RunStopped(writer, 0, false);
  ASSERT_GT(calls, 0);
  const std::string fresh = ReadAll(file);
  ASSERT_NE(fresh, old);
  int mixed = 0, points = 0;
  for (long n = 1; n <= calls; ++n)
    for (bool half : {false, true}) {
      // Each run starts again from the old file without a leftover ".new" file, so an earlier stop
      // cannot affect the result.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
      std::remove((file + ".new").c_str());
      stopshim::RunStopped(writer, n, half);
      const std::string got = ReadAll(file);
      ++points;
      // A stopped save may leave the old text or the new one. Anything else, including a missing
      // or cut file, counts as mixed.
      if (got != old && got != fresh) ++mixed;
    }
  std::printf("stop points %d: mixed %d\n", points, mixed);
  EXPECT_EQ(mixed, 0);
  // The side file a stopped save left goes with the next save.
  writer();
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tessaly-"), std::string::npos) << e.path();
  WinRegSetFolders("", "");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
