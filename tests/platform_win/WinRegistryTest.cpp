/*
 * Runs the registry calls against hive files in a temporary folder, one file for the user hive and
 * one for the machine hive. The usual path is to write through a key, drop what is loaded with
 * WinRegReset and open again, so that the answer must come from the file and not from memory.
 * Other tests put a file, a folder or a FIFO in the hive's place first and check what the next
 * open makes of it. The last two tests need no fixture: they cover the text format and the choice
 * of folder from the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "win/WinRegistry.h"

namespace {

// Gives each test its own folder, so hive files never carry over. Tests that change the denied
// hives or the folders rely on TearDown to put them back.
class WinRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/winregXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Neither subfolder is created here. A test that places something in one before the first
    // registry write has to make the folder itself.
    WinRegSetFolders(dir + "/user", dir + "/system");
  }
  void TearDown() override {
    WinRegDenyHive(HKEY_CURRENT_USER, false);
    WinRegDenyHive(HKEY_LOCAL_MACHINE, false);
    WinRegSetFolders("", "");
    system(("rm -rf '" + dir + "'").c_str());
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // The value of Software\\Tessaly\\Tools read again from its file; 0 when it cannot be read.
  static DWORD ReadBackTool(const char* name) {
    // Without the reset the open below could be answered from the tree in memory and would prove
    // nothing about the file.
    WinRegReset();
    HKEY r = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools", 0, KEY_ALL_ACCESS, &r) != ERROR_SUCCESS) return 0;
    DWORD type = 0, got = 0, size = 4;
    if (RegQueryValueExA(r, name, nullptr, &type, reinterpret_cast<BYTE*>(&got), &size) != ERROR_SUCCESS) got = 0;
    RegCloseKey(r);
    return got;
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failure is
  // recorded and the test goes on with whatever k holds. The caller closes the key.
  HKEY Create(HKEY hive, const char* path) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(hive, path, 0, "TYPrefData", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    return k;
  }
  std::string dir;
};

TEST_F(WinRegistryTest, TypedValuesSurviveAReload) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools");
  DWORD dw = 0xDEADBEEF;
  // The leading zero byte would cut the value short if it were handled as text anywhere on the way
  // to the file and back.
  const BYTE bin[3] = {0, 0xFF, 0x20};
  // A space, a percent sign and a two-byte UTF-8 letter have to come back unchanged. With its
  // terminator the text is 8 bytes, and the terminator is stored too.
  const char text[] = "a b%c\xc3\xa9";
  ASSERT_EQ(RegSetValueExA(k, "Long", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Bin", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Text with space", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  // An empty name sets the key's default value, which is read back further down with a null name.
  // Its one byte is the terminator.
  ASSERT_EQ(RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
  RegCloseKey(k);
  WinRegReset();
  HKEY r = nullptr;
  // The path is spelled in another case than it was created with: key names match without regard
  // to case, and so do value names, as the query for "long" shows.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TESSALY\\tools", 0, KEY_ALL_ACCESS, &r), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With a null buffer the call only reports the type and the size.
  ASSERT_EQ(RegQueryValueExA(r, "long", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  BYTE buf[64];
  // The size is the buffer's capacity going in and the value's length coming out, so it is set
  // again before each read. After "Bin" it holds 3, which would be too small for the text.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(r, "Bin", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(memcmp(buf, bin, 3), 0);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(r, "Text with space", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), text);
  // Two bytes cannot hold the 8 of the text: the call fails and reports the size that is needed,
  // so a caller can allocate and try again.
  size = 2;
  EXPECT_EQ(RegQueryValueExA(r, "Text with space", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(r, nullptr, nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);
  char cls[32];
  DWORD clsLen = sizeof cls, values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(r, cls, &clsLen, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                             nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(cls, "TYPrefData");
  // "Long", "Bin", "Text with space" and the default value, which counts like the others.
  EXPECT_EQ(values, 4u);
  RegCloseKey(r);
  // No ".new" file may stay beside the hive once its saves are done.
  EXPECT_FALSE(Exists(WinRegHivePath(HKEY_CURRENT_USER) + ".new"));
}

// A value set again as it stands leaves the file alone (no rewrite, no sync); a changed one is
// written.
TEST_F(WinRegistryTest, AValueSetAgainUnchangedIsNotWrittenAgain) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools");
  DWORD dw = 7;
  ASSERT_EQ(RegSetValueExA(k, "Long", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4), ERROR_SUCCESS);
  // The file dated back: a rewrite dates it now.
  const std::string path = WinRegHivePath(HKEY_CURRENT_USER);
  const struct timeval old[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimes(path.c_str(), old), 0);
  struct stat st;
  ASSERT_EQ(RegSetValueExA(k, "Long", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4), ERROR_SUCCESS);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 946684800);
  dw = 8;
  ASSERT_EQ(RegSetValueExA(k, "Long", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4), ERROR_SUCCESS);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mtime, 946684800);
  RegCloseKey(k);
  EXPECT_EQ(ReadBackTool("Long"), 8u);
}

// While the flush to the disk is held (the program's start), every change is still in its file at
// once, and a save that fails still says so.
TEST_F(WinRegistryTest, ChangesWhileTheFlushIsHeldReachTheFileAtOnce) {
  WinRegHoldFlush();
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools");
  const std::string path = WinRegHivePath(HKEY_CURRENT_USER);
  // The parameter v is the lambda's own copy, which gives each number an address to pass for the
  // length of the call.
  const auto set = [&](DWORD v) { return RegSetValueExA(k, "Held", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); };
  ASSERT_EQ(set(1), ERROR_SUCCESS);
  EXPECT_NE(ReadAll(path).find("Held"), std::string::npos);
  // A folder where the file was: the next save cannot put its file there.
  ASSERT_EQ(rename(path.c_str(), (path + ".moved").c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  // With a file inside, the folder cannot be cleared away by a plain rmdir to make room for the
  // hive.
  std::ofstream(path + "/in the way") << "x";
  EXPECT_EQ(set(2), ERROR_ACCESS_DENIED);
  ASSERT_EQ(unlink((path + "/in the way").c_str()), 0);
  ASSERT_EQ(rmdir(path.c_str()), 0);
  ASSERT_EQ(rename((path + ".moved").c_str(), path.c_str()), 0);
  WinRegEndHeldFlush();
  // The hold is over, and 3 differs from both the 1 in the file and the refused 2, so this has to
  // be saved anew.
  ASSERT_EQ(set(3), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(ReadBackTool("Held"), 3u);
}

TEST_F(WinRegistryTest, KeysEnumerateAndDeleteOnlyWhenEmpty) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tessaly");
  // One call creates both levels, A and B below it. The count further down is of direct subkeys
  // only, so it is 2 (A and C) and not 3.
  RegCloseKey(Create(k, "A\\B"));
  RegCloseKey(Create(k, "C"));
  DWORD count = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(count, 2u);
  char name[8];
  // The length goes in as the capacity with room for the terminator and comes out without it: 8
  // in, 1 out for "C".
  DWORD len = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "C");
  EXPECT_EQ(len, 1u);
  len = sizeof name;
  // Indexes start at 0, so with two subkeys index 2 is the first past the end. This is how a loop
  // over the keys finds its stop.
  EXPECT_EQ(RegEnumKeyExA(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // A still holds B, so it is refused. Deleting "a\\b" removes only the last key of the path,
  // after which A is empty and can go.
  EXPECT_NE(RegDeleteKeyA(k, "A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(k, "a\\b"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(k, "A"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExA(k, "A", 0, KEY_ALL_ACCESS, &gone), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(WinRegistryTest, DamagedFilesAreKeptAsideAndReadEmpty) {
  const std::string path = WinRegHivePath(HKEY_CURRENT_USER);
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tessaly\\S");
  DWORD dw = 7;
  RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4);
  RegCloseKey(k);
  EXPECT_FALSE(WinRegTakeResetNotice());  // a good file is no reset
  std::string good = ReadAll(path);
  // The bad hex and oversized type cases keep the real file up to its first "val" and replace the
  // rest, so the header and the key lines are good and only the value line is at fault.
  const std::string damaged[] = {
      good.substr(0, good.size() - 4),                       // cut short
      "junk\n",                                              // no header
      good.substr(0, good.find("val")) + "val =v 4 =0g\nend\n",  // bad hex
      good.substr(0, good.find("val")) + "val =v 99999999999 =00\nend\n",  // type beyond 32 bits
      "TessalyRegistry 1\nval =v 4 =00000000\nend\n",        // value outside a key
      "",                                                    // empty
  };
  int n = 0;
  for (const auto& text : damaged) {
    // Forgets the tree of the round before, so that the open below reads the text written next.
    WinRegReset();
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before the key is opened.
    std::ofstream(path, std::ios::binary) << text;
    HKEY r = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\S", 0, KEY_ALL_ACCESS, &r), ERROR_FILE_NOT_FOUND)
        << n;
    // The first file set aside is ".damaged", the later ones ".damaged.1" to ".damaged.5": a name
    // already taken is not overwritten.
    std::string aside = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
    EXPECT_EQ(ReadAll(aside), text) << n;
    EXPECT_FALSE(Exists(path)) << n;
    // The user is told once that the settings were reset.
    EXPECT_TRUE(WinRegTakeResetNotice()) << n;
    // Taking the notice clears it, so the next round starts without one.
    EXPECT_FALSE(WinRegTakeResetNotice()) << n;
    ++n;
  }
  // A later write makes a fresh file and leaves the damaged ones alone.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Tessaly\\New"));
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(ReadAll(path + ".damaged"), damaged[0]);
}

// Settings files that are FIFOs (or a folder): read without waiting, set aside as damaged ones
// are, the settings start afresh and the user is told. The run is a child process of the test,
// so that a read that waits fails the test instead of stopping it.
TEST_F(WinRegistryTest, SettingsFilesThatAreNoFilesAreSetAside) {
  // Made open to others on purpose: the last check expects the registry to have narrowed 0755 to
  // 0700.
  mkdir((dir + "/user").c_str(), 0755);
  const std::string user = WinRegHivePath(HKEY_CURRENT_USER), machine = WinRegHivePath(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(machine.c_str(), 0700), 0);
  const pid_t child = fork();
  if (child == 0) {
    // If a read waits on the FIFO, the alarm's signal ends the child after ten seconds. WIFEXITED
    // is then false in the parent.
    alarm(10);
    WinRegReset();
    // The child counts its failures instead of using gtest macros, whose results would stay in its
    // own copy of memory. At most four can add up, which fits an exit status.
    int failures = 0;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY k = nullptr;
      failures += RegOpenKeyExA(hive, "Software", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS;
      RegCloseKey(k);
    }
    failures += !WinRegTakeResetNotice();
    // A write makes fresh files.
    HKEY k = nullptr;
    failures += RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                nullptr) != ERROR_SUCCESS;
    RegCloseKey(k);
    // Leaves without exit handlers and without returning into the fixture, whose TearDown would
    // delete the folder the parent is about to inspect.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the settings' read waited";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  // lstat looks at the entry without opening it, so the FIFO cannot block here. Its type shows
  // that the thing itself was moved aside, not a copy of its contents.
  ASSERT_EQ(lstat((user + ".damaged").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat((machine + ".damaged").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The fresh settings file and its folder are the user's alone.
  ASSERT_EQ(lstat(user.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir + "/user").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Settings an older version left open to others (folder 0755, files 0644) are the user's alone once
// read, without a write.
TEST_F(WinRegistryTest, SettingsLeftOpenByAnOlderVersionAreMadePrivateWhenRead) {
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegCloseKey(Create(hive, "Software\\Tessaly"));
  const std::string user = WinRegHivePath(HKEY_CURRENT_USER), machine = WinRegHivePath(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(chmod((dir + "/user").c_str(), 0755), 0);
  ASSERT_EQ(chmod(user.c_str(), 0644), 0);
  ASSERT_EQ(chmod(machine.c_str(), 0644), 0);
  WinRegReset();
  HKEY k = nullptr;
  // Only the user hive is opened, and only for reading, yet the machine file is checked below as
  // well: one load puts both files right.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  struct stat st;
  for (const std::string& p : {dir + "/user", user, machine}) {
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 077, 0u) << p;
  }
}

TEST_F(WinRegistryTest, MachineHiveSeededFromSystemFolder) {
  WinRegNode root;
  auto sw = std::make_unique<WinRegNode>();
  sw->name = "Software";
  // A DWORD is kept as its four bytes, lowest first, so this is the number 1.
  sw->values.push_back(WinRegValue{"Seed", REG_DWORD, {1, 0, 0, 0}});
  root.children.push_back(std::move(sw));
  // An ofstream creates no folders, and the fixture has not made this one.
  mkdir((dir + "/system").c_str(), 0700);
  std::ofstream(dir + "/system/machine.reg") << WinRegFormat(root);
  WinRegReset();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "Seed", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  HKEY u = nullptr;
  // Nothing was written to the user hive, so "Software" is there from the start. The seed must
  // show in the machine hive alone.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &u), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(u, "Seed", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  DWORD dw = 2;
  // A change to the machine hive goes to a file in the user's folder. The system file only
  // supplies the first contents and has to stay byte for byte as it was.
  RegSetValueExA(k, "Own", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4);
  EXPECT_TRUE(Exists(dir + "/user/machine.reg"));
  EXPECT_EQ(ReadAll(dir + "/system/machine.reg"), WinRegFormat(root));
  RegCloseKey(k);
  RegCloseKey(u);
}

TEST_F(WinRegistryTest, DeniedHiveOpensNothing) {
  WinRegDenyHive(HKEY_LOCAL_MACHINE, true);
  HKEY k = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS, &k),
            ERROR_SUCCESS);
  // A refused open leaves the handle null and creates no hive file.
  EXPECT_EQ(k, nullptr);
  EXPECT_FALSE(Exists(WinRegHivePath(HKEY_LOCAL_MACHINE)));
}

TEST(WinRegText, FormatParsesBack) {
  WinRegNode root;
  auto a = std::make_unique<WinRegNode>();
  a->name = "Sp ace%";
  a->keyClass = "TYPrefData";
  a->values.push_back(WinRegValue{"", REG_SZ, {0}});
  // A line break written raw would split the value's line in two, so the name must be escaped. The
  // type 77 shows that a number without a REG_ name is kept as it is.
  a->values.push_back(WinRegValue{"x\ny", 77, {1, 2, 3}});
  auto b = std::make_unique<WinRegNode>();
  b->name = "child";
  a->children.push_back(std::move(b));
  root.children.push_back(std::move(a));
  std::string text = WinRegFormat(root);
  WinRegNode back;
  ASSERT_TRUE(WinRegParse(text, &back));
  // Formatting the parsed tree again compares names, classes, types, data and nesting in one step.
  EXPECT_EQ(WinRegFormat(back), text);
}

// The user's settings file follows XDG_CONFIG_HOME, else HOME; only absolute folders count, as
// for every other folder the program takes from its environment.
TEST(WinRegistryFolders, UserFileFollowsAbsoluteFoldersOfTheEnvironment) {
  // A relative XDG_CONFIG_HOME such as "config" is passed over for HOME, and a relative or empty
  // HOME gives way to /tmp.
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/config", "/h", "/x/config/Tessaly/user.reg"},
      {"config", "/h", "/h/.config/Tessaly/user.reg"},
      {nullptr, "/h", "/h/.config/Tessaly/user.reg"},
      {nullptr, "home", "/tmp/.config/Tessaly/user.reg"},
      {"", "", "/tmp/.config/Tessaly/user.reg"},
  };
  const char* names[] = {"XDG_CONFIG_HOME", "HOME"};
  std::string saved[2];
  // Tells a variable that was unset from one that was empty, so the environment can be put back
  // exactly for later tests in the process.
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  WinRegSetFolders("", "");
  for (const Case& c : cases) {
    const char* values[] = {c.xdg, c.home};
    for (int i = 0; i < 2; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    // No reset is needed between rounds: the path follows the environment as it stands at the
    // call.
    EXPECT_EQ(WinRegHivePath(HKEY_CURRENT_USER), c.expected) << (c.xdg ? c.xdg : "-") << " " << c.home;
  }
  for (int i = 0; i < 2; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
