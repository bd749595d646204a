/*
 * Exercises typed preferences from both sides: through the section nodes that callers use, and
 * through the registry calls that show what was really stored. SetUp points the registry at files
 * in a new temporary folder, so no test sees another's values. GetPrefSection yields a shared
 * node, whose read methods return the stored value or else fall back to the default given. Raw and
 * Put go around the nodes to inspect or plant exact types and bytes. References to nodes must be
 * gone by TearDown, which expects no open roots.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Preferences.h"

namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/prefsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    WinRegSetFolders(dir + "/config", dir + "/system");
  }
  // References local to a test body are destroyed before this runs, so a count above zero means a
  // node was leaked. The denial is lifted here as well, since a test that stops early at a failed
  // assertion would otherwise pass it on to the next one.
  void TearDown() override {
    EXPECT_EQ(OpenPrefRootCount(), 0u);
    WinRegDenyHive(HKEY_LOCAL_MACHINE, false);
    WinRegSetFolders("", "");
    system(("rm -rf '" + dir + "'").c_str());
  }
  // Type and bytes stored under Software\Tessaly\<path>.
  static bool Raw(HKEY hive, const std::string& path, const char* value, DWORD* type, std::vector<uint8_t>* data) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(hive, ("Software\\Tessaly\\" + path).c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
      return false;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; the second fills a buffer of
    // exactly that size. A missing key or value gives false, which lets callers tell absence from
    // an empty value.
    bool ok = RegQueryValueExA(k, value, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
      data->resize(size);
      ok = RegQueryValueExA(k, value, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(k);
    return ok;
  }
  static void Put(HKEY hive, const std::string& path, const char* value, DWORD type, std::vector<uint8_t> data) {
    HKEY k = nullptr;
    // RegCreateKeyExA also creates missing parent keys, so a deep path needs one call. A failed
    // assertion here leaves only this helper, and the calling test carries on.
    ASSERT_EQ(RegCreateKeyExA(hive, ("Software\\Tessaly\\" + path).c_str(), 0, "TYPrefData", 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, value, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(k);
  }
  std::string dir;
};

TEST_F(PreferencesTest, FirstRunWritesDefaultsWithTheirTypes) {
  {
    PrefKeyRef tools;
    GetPrefSection(tools, "Tools", kPrefUser);
    int32_t l = 0;
    int16_t s = 0;
    uint8_t b = 0;
    String text;
    tools->ReadLong("Long", l, -5);
    tools->ReadShort("Short", s, 0x1234);
    tools->ReadByte("Byte", b, 200);
    tools->ReadString("Text", text, String("h\xc3\xa9llo"));
    EXPECT_EQ(l, -5);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(b, 200);
    EXPECT_STREQ(text.CStr(), "h\xc3\xa9llo");
  }
  // The expected bytes are little-endian: -5 is 0xFFFFFFFB and is stored as FB FF FF FF, and
  // 0x1234 as 34 12. Only the long uses REG_DWORD; shorts and bytes are REG_BINARY. The text keeps
  // its UTF-8 bytes and its closing zero, seven bytes in all.
  struct Case {
    const char* value;
    DWORD type;
    std::vector<uint8_t> bytes;
  } cases[] = {{"Long", REG_DWORD, {0xFB, 0xFF, 0xFF, 0xFF}},
               {"Short", REG_BINARY, {0x34, 0x12}},
               {"Byte", REG_BINARY, {200}},
               {"Text", REG_SZ, {'h', 0xC3, 0xA9, 'l', 'l', 'o', 0}}};
  for (const auto& c : cases) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "Tools", c.value, &type, &data)) << c.value;
    EXPECT_EQ(type, c.type) << c.value;
    EXPECT_EQ(data, c.bytes) << c.value;
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\Tools", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  char cls[32];
  // On input this is the buffer's size; the call replaces it with the length of the class name.
  DWORD len = sizeof cls;
  RegQueryInfoKeyA(k, cls, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(cls, "TYPrefData");
  RegCloseKey(k);
  // A second run reads what was stored, not the new defaults.
  WinRegReset();
  PrefKeyRef tools;
  GetPrefSection(tools, "Tools", kPrefUser);
  int32_t l = 0;
  tools->ReadLong("Long", l, 99);
  EXPECT_EQ(l, -5);
}

TEST_F(PreferencesTest, MistypedValuesAreReplacedByTheDefault) {
  // Each planted value is wrong in one way. Long has four plausible bytes but a binary type, Short
  // has a DWORD type, Array holds five bytes where 3 * 2 = 6 are wanted, Text is an expandable
  // string, and Byte has the right type but no data.
  Put(HKEY_CURRENT_USER, "S", "Long", REG_BINARY, {1, 0, 0, 0});
  Put(HKEY_CURRENT_USER, "S", "Short", REG_DWORD, {1, 0, 0, 0});
  Put(HKEY_CURRENT_USER, "S", "Array", REG_BINARY, {1, 2, 3, 4, 5});
  Put(HKEY_CURRENT_USER, "S", "Text", REG_EXPAND_SZ, {'x', 0});
  Put(HKEY_CURRENT_USER, "S", "Byte", REG_BINARY, {});
  PrefKeyRef key;
  GetPrefSection(key, "S", kPrefUser);
  int32_t l = 0;
  int16_t s = 0;
  uint8_t b = 0;
  uint8_t arr[6] = {};
  const uint8_t def[3] = {7, 8, 9};
  String text;
  key->ReadLong("Long", l, 42);
  key->ReadShort("Short", s, 43);
  // The default is one element, not a whole array: its three bytes are repeated for both elements,
  // giving 7 8 9 7 8 9.
  key->ReadArray("Array", arr, 3, 2, def);
  key->ReadString("Text", text, String("default"));
  key->ReadByte("Byte", b, 44);
  EXPECT_EQ(l, 42);
  EXPECT_EQ(s, 43);
  EXPECT_EQ(std::vector<uint8_t>(arr, arr + 6), (std::vector<uint8_t>{7, 8, 9, 7, 8, 9}));
  EXPECT_STREQ(text.CStr(), "default");
  EXPECT_EQ(b, 44);
  // The defaults must also have replaced the bad values in the registry, with the proper type and
  // size. Text takes 8 bytes: seven letters and the closing zero.
  struct Case {
    const char* value;
    DWORD type;
    size_t size;
  } cases[] = {{"Long", REG_DWORD, 4}, {"Short", REG_BINARY, 2}, {"Array", REG_BINARY, 6},
               {"Text", REG_SZ, 8},    {"Byte", REG_BINARY, 1}};
  for (const auto& c : cases) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "S", c.value, &type, &data));
    EXPECT_EQ(type, c.type) << c.value;
    EXPECT_EQ(data.size(), c.size) << c.value;
  }
}

TEST_F(PreferencesTest, TypedValuesRoundTrip) {
  PrefKeyRef key;
  GetPrefSection(key, "RoundTrip", kPrefUser);
  key->WriteLong("L", INT32_MIN);
  key->WriteShort("S", -2);
  key->WriteByte("B", 255);
  key->WriteString("T", String("with space and \xe2\x82\xac"));
  key->WriteString("Empty", String(""));
  const int32_t arr[3] = {1, -1, 0x7FFFFFFF};
  key->WriteArray("A", arr, sizeof arr[0], 3);
  int32_t l = 0;
  int16_t s = 0;
  uint8_t b = 0;
  // Starting with other text shows that the read really assigns an empty string. The default
  // passed below differs too, so a stored empty string cannot be mistaken for a missing value.
  String t, e("not empty");
  int32_t back[3] = {};
  key->ReadLong("L", l, 0);
  key->ReadShort("S", s, 0);
  key->ReadByte("B", b, 0);
  key->ReadString("T", t, String());
  key->ReadString("Empty", e, String("default"));
  key->ReadArray("A", back, sizeof back[0], 3, nullptr);
  EXPECT_EQ(l, INT32_MIN);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(b, 255);
  EXPECT_STREQ(t.CStr(), "with space and \xe2\x82\xac");
  EXPECT_STREQ(e.CStr(), "");
  EXPECT_EQ(memcmp(arr, back, sizeof arr), 0);
  DWORD type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "RoundTrip", "Empty", &type, &data));
  // An empty string is stored as its closing zero alone, which keeps it distinct from a value with
  // no data.
  EXPECT_EQ(data, std::vector<uint8_t>{0});
}

TEST_F(PreferencesTest, ArrayWithoutDefaultElementWritesTheCallersBuffer) {
  PrefKeyRef key;
  GetPrefSection(key, "UserGeneric", kPrefUser);
  uint8_t colors[16 * 3];
  // The largest product is 47 * 5 = 235, so every entry fits a byte and all 48 differ.
  for (int i = 0; i < 48; ++i) colors[i] = static_cast<uint8_t>(i * 5);
  // With no default element, the buffer's present content acts as the default: it stays unchanged
  // and all 3 * 16 = 48 bytes are stored.
  key->ReadArray("UserColors", colors, 3, 16, nullptr);
  EXPECT_EQ(colors[47], 235);
  DWORD type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Raw(HKEY_CURRENT_USER, "UserGeneric", "UserColors", &type, &data));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, std::vector<uint8_t>(colors, colors + 48));
}

TEST_F(PreferencesTest, UserAndMachineSectionsAreKeptApart) {
  {
    PrefKeyRef user, machine;
    GetPrefSection(user, "Tessaly", kPrefUser);
    GetPrefSection(machine, "Tessaly", kPrefMachine);
    EXPECT_NE(user.Get(), machine.Get());
    user->WriteLong("Where", 0);
    machine->WriteLong("Where", 1);
    // Neither the starting -1 nor the default 9 was ever written, so 0 and 1 can only come from
    // the two separate hives.
    int32_t u = -1, m = -1;
    user->ReadLong("Where", u, 9);
    machine->ReadLong("Where", m, 9);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(m, 1);
  }
  struct stat st;
  EXPECT_EQ(stat((dir + "/config/user.reg").c_str(), &st), 0);
  EXPECT_EQ(stat((dir + "/config/machine.reg").c_str(), &st), 0);
}

TEST_F(PreferencesTest, NodesAreSharedAndCollapseWhenReleased) {
  PrefKeyRef first, second;
  GetPrefSection(first, "Shared", kPrefUser);
  GetPrefSection(second, "Shared", kPrefUser);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(OpenPrefRootCount(), 1u);
  PrefKeyRef leaf;
  first->GetChild(leaf, "A");
  PrefKeyRef deeper;
  leaf->GetChild(deeper, "B");
  // Letting go of the middle node while its child is still held must not break the child or close
  // the root. The section also stays alive, because second refers to the same node as first.
  leaf = PrefKeyRef();
  first = PrefKeyRef();
  EXPECT_EQ(second->CountChildren(), 1u);
  EXPECT_EQ(OpenPrefRootCount(), 1u);
  // The root closes only once the last descendant and the last section reference are both gone.
  deeper = PrefKeyRef();
  second = PrefKeyRef();
  EXPECT_EQ(OpenPrefRootCount(), 0u);
}

// Nodes are matched by exact spelling, but registry keys ignore case. Two distinct nodes therefore
// read and write the same stored value.
TEST_F(PreferencesTest, NamesDifferingInCaseAreTwoNodesOnOneKey) {
  PrefKeyRef section, upper, lower;
  GetPrefSection(section, "Tessaly", kPrefMachine);
  section->GetChild(upper, "Paths");
  section->GetChild(lower, "paths");
  EXPECT_NE(upper.Get(), lower.Get());
  upper->WriteString("TipsFolder", String("/tips"));
  String back;
  lower->ReadString("TipsFolder", back, String("other"));
  EXPECT_STREQ(back.CStr(), "/tips");
}

TEST_F(PreferencesTest, DeletingAKeyRemovesItsWholeSubtree) {
  PrefKeyRef section;
  GetPrefSection(section, "Print", kPrefMachine);
  std::string path = "Doomed";
  // Six levels of 200 characters, each with a separator, add 1206 characters to the path. Deletion
  // must therefore cope with long paths as well as with nesting.
  for (int i = 0; i < 6; ++i) path += "\\" + std::string(200, char('a' + i));
  Put(HKEY_LOCAL_MACHINE, "Print\\" + path, "v", REG_DWORD, {1, 2, 3, 4});
  Put(HKEY_LOCAL_MACHINE, "Print\\Doomed\\Side", "v", REG_DWORD, {1, 2, 3, 4});
  Put(HKEY_LOCAL_MACHINE, "Print\\Kept", "v", REG_DWORD, {1, 2, 3, 4});
  // Only direct children count: Doomed and Kept, not Side or the long chain below Doomed.
  EXPECT_EQ(section->CountChildren(), 2u);
  section->DeleteChild("Doomed");
  EXPECT_EQ(section->CountChildren(), 1u);
  String name;
  section->ChildName(name, 0);
  EXPECT_STREQ(name.CStr(), "Kept");
  // An index past the end clears the string, so the earlier "Kept" does not linger in it.
  section->ChildName(name, 5);
  EXPECT_STREQ(name.CStr(), "");
  PrefKeyRef kept;
  section->GetChild(kept, "Kept");
  EXPECT_EQ(kept->CountValues(), 1u);
  kept->ValueName(name, 0);
  EXPECT_STREQ(name.CStr(), "v");
  kept->DeleteValue("v");
  EXPECT_EQ(kept->CountValues(), 0u);
}

TEST_F(PreferencesTest, UnopenableHiveGivesDefaultsAndWritesNothing) {
  // Callers still get usable nodes when the hive cannot be opened, even for a child of such a
  // section. Reads then simply return their defaults.
  WinRegDenyHive(HKEY_LOCAL_MACHINE, true);
  PrefKeyRef section, sub;
  GetPrefSection(section, "ImgCache", kPrefMachine);
  section->GetChild(sub, "Deeper");
  int32_t size = 0;
  section->ReadLong("maxsize", size, 41943040);
  EXPECT_EQ(size, 41943040);
  uint8_t arr[4] = {1, 1, 1, 1};
  const uint8_t def = 9;
  sub->ReadArray("a", arr, 1, 4, &def);
  EXPECT_EQ(arr[3], 9);
  EXPECT_EQ(section->CountChildren(), 0u);
  WinRegDenyHive(HKEY_LOCAL_MACHINE, false);
  struct stat st;
  // The defaults read above must not have been stored, so the machine file was never created.
  EXPECT_NE(stat((dir + "/config/machine.reg").c_str(), &st), 0);
}

TEST_F(PreferencesTest, DamagedFileReadsAsDefaults) {
  mkdir((dir + "/config").c_str(), 0700);
  std::ofstream(dir + "/config/user.reg") << "TessalyRegistry 1\nkey =Software\\Tessaly\\Tools =\nval =Long 4 =zz\n";
  // The file was written directly to disk, so the registry is reset to make the next access load
  // it.
  WinRegReset();
  PrefKeyRef tools;
  GetPrefSection(tools, "Tools", kPrefUser);
  int32_t l = 0;
  tools->ReadLong("Long", l, 7);
  EXPECT_EQ(l, 7);
  struct stat st;
  // The file that could not be read is set aside under a new name, and reading goes on with
  // defaults.
  EXPECT_EQ(stat((dir + "/config/user.reg.damaged").c_str(), &st), 0);
}

}  // namespace
