/*
 * Runs the Windows file and process calls against a real Linux file system and checks that they
 * keep Windows behaviour. The fixture gives each file test a fresh folder under /tmp and removes
 * it afterwards. Its helpers write and read files by plain C++ streams, so the results are checked
 * independently of the calls under test. The pattern and process tests need no folder and use
 * plain TEST.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "win/WinFiles.h"

namespace {

class WinFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/winfilesXXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // dir.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& text) { std::ofstream(P(name)) << text; }
  std::string Read(const std::string& name) {
    std::ifstream in(P(name));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Collects the matching names in a set, because the order in which a folder lists its entries is
  // not fixed. A failed search gives an empty set.
  std::set<std::string> Find(const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "/" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled fd with the first match, so it is stored before the next
    // one is asked for.
    do names.insert(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
  }
  std::string dir;
};

// Case is ignored, and a pattern ending in ".*" also matches a name without a dot, so "photo.*"
// finds "photo" but not "photo1.jpg". The pattern must cover the whole name: "*.jpg" does not
// match "a.jpeg".
TEST(WinPattern, WindowsWildcardRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.jpg", true},     {"*.jpg", "a.jpg", true},      {"*.jpg", "a.JPG", true},
      {"*.jpg", "a.jpeg", false},      {"photo.*", "photo", true},    {"photo.*", "photo.tif", true},
      {"photo.*", "photo1.jpg", false}, {"photo.*", "PHOTO.JPG", true}, {"p?oto", "photo", true},
      {"*.*", "noext", true},           {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXbYY", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WinPatternMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(WinFilesTest, FindListsMatchesWithDotEntries) {
  Write("photo.jpg", "x");
  Write("photo", "x");
  Write("photo1.jpg", "x");
  mkdir(P("sub.jpg").c_str(), 0777);
  EXPECT_EQ(Find("photo.*"), (std::set<std::string>{"photo.jpg", "photo"}));
  EXPECT_EQ(Find("*.jpg"), (std::set<std::string>{"photo.jpg", "photo1.jpg", "sub.jpg"}));
  // The entries "." and ".." are matched like other names, so "*" lists them while the narrower
  // patterns above do not.
  EXPECT_EQ(Find("*"), (std::set<std::string>{".", "..", "photo.jpg", "photo", "photo1.jpg", "sub.jpg"}));
  EXPECT_TRUE(Find("nothing*").empty());
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FindFirstFileA((dir + "/missing/*").c_str(), &fd), INVALID_HANDLE_VALUE);
}

TEST_F(WinFilesTest, SymbolicLinksAreReparsePoints) {
  mkdir(P("real").c_str(), 0777);
  // The link leads back to the folder above, so a walk that followed it would never end. It
  // carries the directory attribute as well, which leaves the reparse attribute to tell it from a
  // real folder.
  ASSERT_EQ(symlink(dir.c_str(), P("real/loop").c_str()), 0);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((P("real") + "/loop").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST_F(WinFilesTest, CopyNeverOverwritesAndMoveFailsOntoExisting) {
  Write("a", "first");
  Write("b", "second");
  // TRUE as the last argument makes the copy fail if the target exists.
  EXPECT_FALSE(CopyFileA(P("a").c_str(), P("b").c_str(), TRUE));
  EXPECT_EQ(Read("b"), "second");
  EXPECT_TRUE(CopyFileA(P("a").c_str(), P("c").c_str(), TRUE));
  EXPECT_EQ(Read("c"), "first");
  EXPECT_FALSE(MoveFileA(P("a").c_str(), P("b").c_str()));
  EXPECT_EQ(Read("a"), "first");
  EXPECT_EQ(Read("b"), "second");
  EXPECT_TRUE(MoveFileA(P("a").c_str(), P("d").c_str()));
  EXPECT_EQ(GetFileAttributesA(P("a").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Read("d"), "first");
}

TEST_F(WinFilesTest, AttributesReadOnlyHiddenDirectory) {
  Write("f", "x");
  DWORD a = GetFileAttributesA(P("f").c_str());
  // Other attribute bits may be set on a plain file, so just these three are compared.
  EXPECT_EQ(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY), 0u);
  ASSERT_TRUE(SetFileAttributesA(P("f").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesA(P("f").c_str()) & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(P("f").c_str(), 0));
  EXPECT_FALSE(GetFileAttributesA(P("f").c_str()) & FILE_ATTRIBUTE_READONLY);
  // A leading dot is enough to make a file count as hidden.
  Write(".dot", "x");
  EXPECT_TRUE(GetFileAttributesA(P(".dot").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  mkdir(P("d").c_str(), 0777);
  EXPECT_TRUE(GetFileAttributesA(P("d").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // The hidden mark is an extended attribute where the file system keeps them; the name never changes.
  SetFileAttributesA(P("f").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Whether the mark was kept depends on the file system, so this only checks that the file is
  // still found under its name.
  EXPECT_EQ(GetFileAttributesA(P("f").c_str()) != INVALID_FILE_ATTRIBUTES, true);
  SetFileAttributesA(P("f").c_str(), 0);
  EXPECT_FALSE(GetFileAttributesA(P("f").c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(WinFilesTest, SizeAndTimesThroughHandle) {
  Write("f", std::string(1500, 'x'));
  struct timespec times[2] = {{10, 0}, {10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("f").c_str(), times, 0), 0);
  HANDLE h = CreateFileA(P("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starting at 99 proves that the call really writes the high part.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 1500u);
  EXPECT_EQ(high, 0u);
  FILETIME created, written;
  ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
  uint64_t w = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  // FILETIME counts 100-nanosecond steps from 1601, and the large constant is the distance to
  // 1970. Ten seconds add 10 * 10000000, which gives 116444736100000000.
  EXPECT_EQ(w, 116444736000000000ULL + 10ULL * 10000000ULL);
  uint64_t c = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  EXPECT_GT(c, 116444736000000000ULL);  // birth time where kept, else the write time
  EXPECT_TRUE(CloseHandle(h));
  mkdir(P("d").c_str(), 0777);
  // Opening a folder without the backup flag fails, as on Windows.
  EXPECT_EQ(CreateFileA(P("d").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(WinFilesTest, BigFileSizeKeepsHighPart) {
  int fd = open(P("big").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(fd, 0);
  // The LL suffix is needed because 5 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse 5 GB
  close(fd);
  HANDLE h = CreateFileA(P("big").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 0;
  // 5 GB is 5368709120 bytes, or 1 * 4294967296 + 1073741824, so the high part is 1 and the low
  // part 1 << 30.
  EXPECT_EQ(GetFileSize(h, &high), 1u << 30);
  EXPECT_EQ(high, 1u);
  CloseHandle(h);
}

TEST_F(WinFilesTest, FoldersAndDeletion) {
  EXPECT_TRUE(CreateDirectoryA(P("a").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(P("a").c_str(), nullptr));
  Write("a/f", "x");
  // A folder that still holds a file cannot be removed, and DeleteFileA refuses folders
  // altogether. The file has to go first.
  EXPECT_FALSE(RemoveDirectoryA(P("a").c_str()));
  EXPECT_FALSE(DeleteFileA(P("a").c_str()));
  EXPECT_TRUE(DeleteFileA(P("a/f").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(P("a").c_str()));
  EXPECT_FALSE(DeleteFileA(P("a/f").c_str()));
}

TEST(WinProcess, DirectoriesAndCommandLine) {
  char buf[4096];
  // With no buffer the call returns the size needed including the final null. On success it
  // returns the length without it: for "/tmp" that is 5, then 4.
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  ASSERT_GT(need, 1u);
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), need - 1);
  EXPECT_EQ(buf[0], '/');
  ASSERT_GT(GetTempPathA(sizeof buf, buf), 0u);
  // Callers can append a file name directly, because the temporary path ends with a slash.
  EXPECT_EQ(std::string(buf).back(), '/');
  EXPECT_NE(std::string(GetCommandLineA()).find("test_platform_win"), std::string::npos);
  WinSetCommandLine("\"/opt/my app/tessaly\" -N");
  EXPECT_STREQ(GetCommandLineA(), "\"/opt/my app/tessaly\" -N");
  WinSetCommandLine(nullptr);
}

}  // namespace
