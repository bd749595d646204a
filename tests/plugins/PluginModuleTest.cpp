// Module descriptions: property lists, old descriptions, resource tables and module files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "plugins/host/PluginModule.h"

namespace {

// Builds plug-in descriptions byte by byte and checks what the parsers make of them, then repeats
// the checks on plug-in files from the build folder. The helpers lay out little-endian records; a
// test reads them back whole through the accessors, or first cuts or corrupts them and expects a
// default, an absent property or a refused table. The module tests depend on call order: Load
// comes first, then NextPropertyList hands out one list a call until it returns 0.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A list of "8BIM" properties.
struct ListBuilder {
  // Eight header bytes: a word that stays zero, then the record count at offset 4. A builder
  // without any Add is therefore a list of no properties, which the tests use to check the
  // defaults.
  std::vector<uint8_t> bytes{0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t count = 0;
  // Appends a 16-byte record head (vendor, key, a zero word, data length) and the data, and
  // returns the builder so calls chain. Taking the key and vendor as arrays of five characters
  // makes the compiler refuse a literal that is not exactly four letters long.
  ListBuilder& Add(const char (&key)[5], std::vector<uint8_t> data, const char (&vendor)[5] = "8BIM") {
    Put32(bytes, FourCharCode(vendor));
    Put32(bytes, FourCharCode(key));
    Put32(bytes, 0);
    // The length is written without the padding. Short("Other") is 6 bytes, so the record says 6
    // while 8 bytes follow, and a reader has to round up to find the next record.
    Put32(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4) bytes.push_back(0);
    ++count;
    // The count is patched after each record, so the list is complete between any two Adds.
    std::memcpy(bytes.data() + 4, &count, 4);
    return *this;
  }
  PropertyList List() const { return PropertyList::FromBytes(bytes.data(), bytes.size()); }
};

std::vector<uint8_t> Word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A length byte followed by the characters, with no terminator; one byte can describe at most 255
// of them.
std::vector<uint8_t> Short(const std::string& s) {
  std::vector<uint8_t> out{uint8_t(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

TEST(PropertyList, ReadsTheHostsKeysWithTheirDefaults) {
  ListBuilder b;
  // Two entries are decoys: the "name" from vendor "ABCD" must not replace the 8BIM one, and
  // "wx86" holds only a terminator, so the entry name has to come from "fx86".
  b.Add("kind", Word(FourCharCode("8BFM")))
      .Add("name", Short("  Soft Glow"))
      .Add("name", Short("Other"), "ABCD")
      .Add("catg", Short("Artistic"))
      .Add("mode", {0x10, 0x00})
      .Add("wx86", {0})
      .Add("fx86", {'E', 'n', 't', 0});
  const PropertyList l = b.List();
  EXPECT_EQ(l.Kind(), FourCharCode("8BFM"));
  EXPECT_EQ(l.Host(), kAnyHost);
  EXPECT_EQ(l.Version(), -1);
  // Mode flags count from the top bit of the first byte: 0x10 is the fourth bit from the top, mode
  // 3, and 1 << 3 is 8.
  EXPECT_EQ(l.ModeSet(), 8u);
  EXPECT_EQ(l.EntryName(), "Ent");
  EXPECT_EQ(PluginNameFor(l, "/x/y.8bf"), "Soft Glow");
  // Without a name property the file name serves, less its last extension only, so the inner dot
  // of "My.Filter" stays.
  EXPECT_EQ(PluginNameFor(ListBuilder().List(), "/plug/My.Filter.8bf"), "My.Filter");
  EXPECT_EQ(ListBuilder().List().ModeSet(), 0xFFFFu);
  EXPECT_FALSE(ListBuilder().List().HasCode());
}

TEST(PropertyList, DamagedListsAnswerAbsent) {
  ListBuilder b;
  b.Add("kind", Word(FourCharCode("8BFM"))).Add("name", Short("Cut"));
  // The list is 48 bytes. The cuts fall one byte into the first record, just before that record's
  // length field, and at 45, where only one of the name's four data bytes is left.
  for (std::size_t cut : {std::size_t(9), std::size_t(20), b.bytes.size() - 3}) {
    const PropertyList l = PropertyList::FromBytes(b.bytes.data(), cut);
    std::string name;
    EXPECT_FALSE(l.ShortString(FourCharCode("name"), &name)) << cut;
  }
  // A count far beyond the bytes, a length beyond the end.
  std::vector<uint8_t> huge = b.bytes;
  // The count becomes 0x7FFFFFFF. The walk has to end with the bytes and not with the count, and
  // the intact records stay readable.
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
  EXPECT_EQ(PropertyList::FromBytes(huge.data(), huge.size()).Kind(), FourCharCode("8BFM"));
  std::vector<uint8_t> longer = b.bytes;
  // Offset 20 is the first record's length. It grows from 4 to 240 in a 48-byte list, so the kind
  // reads as absent, which is 0.
  longer[8 + 12] = 0xF0;
  EXPECT_EQ(PropertyList::FromBytes(longer.data(), longer.size()).Kind(), 0u);
}

TEST(PropertyList, FilterFactoryTakesVersionsAndModes) {
  struct Case {
    uint32_t version;
    std::vector<uint8_t> mode;
    bool made;
  } cases[] = {
      {0x00050000, {0x10, 0x00}, false},   // major version 5
      {0x0004FFFF, {0x10, 0x00}, true},    // 4 with any minor
      {0x00010000, {0x40, 0x00}, true},    // grey only: in common with 14
      {0x00010000, {0x08, 0x00}, false},   // CMYK only
  };
  // The 14 passed below is the set of modes 1, 2 and 3. Mode byte 0x40 gives 2 and 0x10 gives 8,
  // both inside it; 0x08 gives 16, which shares no bit.
  for (const Case& c : cases) {
    ListBuilder b;
    b.Add("kind", Word(FourCharCode("8BFM"))).Add("vers", Word(c.version)).Add("mode", c.mode).Add("wx86", {'E', 0});
    EXPECT_EQ(MakeFilterPlugin("/m.8bf", 14, b.List()) != nullptr, c.made) << std::hex << c.version;
  }
  ListBuilder acquire;
  acquire.Add("kind", Word(FourCharCode("8BAM"))).Add("wx86", {'E', 0});
  EXPECT_EQ(MakeFilterPlugin("/m.8bf", 14, acquire.List()), nullptr);
}

TEST(PropertyList, ResultsMapToErrorClasses) {
  PSFilterPlugin f;
  const std::pair<int32_t, int32_t> cases[] = {{1, 6},     {0, 0},    {-30999, 9}, {-30904, 10}, {-30902, 8},
                                               {-30900, 8}, {-128, 3}, {-108, 105}, {-43, 7},     {-30101, 100},
                                               {-30100, 2}};
  for (auto [code, cls] : cases) EXPECT_EQ(f.MapResult(code), cls) << code;
  // The same code has two readings: the filter's own mapping above gives 100, the general one 7.
  EXPECT_EQ(MapPluginResult(-30101), 7);
}

TEST(OldDescription, ConvertsIntoAListThatReadsBack) {
  // version 2, minor 1, priority -3, sizes, modes 0x0008 (RGB), host "TYQZ"
  const uint8_t pimi[16] = {2, 0, 1, 0, 0xFD, 0xFF, 16, 0, 0, 0, 8, 0, 'Z', 'Q', 'Y', 'T'};
  const std::string category = "Old Style";
  // The 7 ends up in the generated entry name, and the name and category texts become "name" and
  // "catg" properties.
  const PropertyList l = ConvertPiMI(pimi, sizeof pimi, FourCharCode("8BFM"), 7, "Green", &category);
  EXPECT_EQ(l.Kind(), FourCharCode("8BFM"));
  EXPECT_EQ(l.Version(), 0x00020001);
  EXPECT_EQ(l.Priority(), -3);
  EXPECT_EQ(l.ModeSet(), 8u);
  EXPECT_EQ(l.Host(), FourCharCode("TYQZ"));
  EXPECT_EQ(l.EntryName(), "ENTRYPOINT7");
  std::string s;
  EXPECT_TRUE(l.ShortString(FourCharCode("catg"), &s));
  EXPECT_EQ(s, "Old Style");
  EXPECT_TRUE(l.ShortString(FourCharCode("name"), &s));
  EXPECT_EQ(s, "Green");
  // A short PiMI takes the defaults: all modes, any host.
  const PropertyList d = ConvertPiMI(pimi, 4, FourCharCode("8BFM"), 1, "", nullptr);
  // Four bytes cover just the two version words, so modes and host are missing from the input.
  EXPECT_EQ(d.ModeSet(), 0xFFFFu);
  EXPECT_EQ(d.Host(), kAnyHost);
  EXPECT_FALSE(d.ShortString(FourCharCode("catg"), &s));
  // A format module needs more than 73 bytes; long names are never cut off by a fixed block.
  EXPECT_FALSE(ConvertPiMI(pimi, 16, FourCharCode("8BIF"), 1, "F", nullptr).IsSet());
  // The longest text a length byte can describe, used for name and category at once.
  const std::string longName(255, 'n');
  const PropertyList big = ConvertPiMI(pimi, 16, FourCharCode("8BFM"), 1, longName, &longName);
  EXPECT_TRUE(big.ShortString(FourCharCode("name"), &s));
  EXPECT_EQ(s, longName);
}

TEST(ResourceTable, ParsesRecordsAndRefusesDamage) {
  std::vector<uint8_t> t;
  // Writes a type zero-padded to 8 bytes, a name number, the unpadded size, then the data padded
  // to four bytes.
  auto record = [&](const char* type, uint32_t name, std::vector<uint8_t> data) {
    uint8_t head[8] = {};
    std::memcpy(head, type, std::strlen(type));
    t.insert(t.end(), head, head + 8);
    Put32(t, name);
    Put32(t, uint32_t(data.size()));
    t.insert(t.end(), data.begin(), data.end());
    while (t.size() % 4) t.push_back(0);
  };
  record("PiPL", 1, {1, 0, 0});
  record("_8BFM", 3, {});
  // The record with an empty type ends the table and is not an entry, hence two entries from three
  // records. The one before it has no data but still counts.
  record("", 0, {});
  std::vector<WinResourceEntry> e;
  ASSERT_TRUE(ParseResourceTable(t.data(), t.size(), &e));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, "PiPL");
  EXPECT_EQ(e[0].size, 3u);
  EXPECT_EQ(e[1].type, "_8BFM");
  EXPECT_EQ(e[1].name, 3u);
  // Without its end record, or with a size past the end.
  EXPECT_FALSE(ParseResourceTable(t.data(), t.size() - 16, &e));
  std::vector<uint8_t> bad = t;
  // Byte 12 is the low byte of the first record's size: 3 becomes 255 in a table of 52 bytes.
  bad[12] = 0xFF;
  EXPECT_FALSE(ParseResourceTable(bad.data(), bad.size(), &e));
  EXPECT_FALSE(ParseResourceTable(nullptr, 0, &e));
}

TEST(ModuleFile, DescriptionsComeFromTheSectionWithoutLoadingTheCode) {
  PluginLibrary lib(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf");
  ASSERT_EQ(lib.Load(false), 0);
  // Load(false) gives a module whose description can be read but whose entry points cannot be
  // looked up.
  EXPECT_EQ(GetProcAddress(lib.Module(), "PluginMain"), nullptr);
  PropertyList l;
  ASSERT_EQ(lib.NextPropertyList(&l), 1);
  EXPECT_EQ(PluginNameFor(l, lib.Path()), "Invert");
  EXPECT_EQ(l.EntryName(), "PluginMain");
  EXPECT_EQ(lib.NextPropertyList(&l), 0);

  PluginLibrary old(std::string(TESSALY_PLUGIN_DIR) + "/OldStyle.8bf");
  ASSERT_EQ(old.Load(false), 0);
  ASSERT_EQ(old.NextPropertyList(&l), 1);
  EXPECT_EQ(PluginNameFor(l, old.Path()), "Green Invert");
  EXPECT_EQ(l.EntryName(), "ENTRYPOINT1");
  EXPECT_EQ(old.NextPropertyList(&l), 0);

  HPluginX86CodeWin code(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", 1);
  // A failed Load leaves the object usable: once the entry name is corrected, the same object
  // loads.
  code.SetEntryName(0, "NoSuchEntry");
  EXPECT_EQ(code.Load(), int32_t(ERROR_PROC_NOT_FOUND));
  code.SetEntryName(0, "PluginMain");
  ASSERT_EQ(code.Load(), 0);
  EXPECT_NE(code.GetEntry(0), nullptr);
  code.Unload();
  EXPECT_EQ(code.GetEntry(0), nullptr);
}

TEST(ModuleFile, AFileWithoutATableIsNoModule) {
  const std::string path = ::testing::TempDir() + "/garbage.8bf";
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // become part of it.
  std::ofstream(path) << "\x7f" "ELF not really";
  PluginLibrary lib(path);
  EXPECT_EQ(lib.Load(false), -int32_t(ERROR_BAD_EXE_FORMAT));
  // A side file gives the table of a file that has none.
  std::vector<uint8_t> t = {'P', 'i', 'P', 'L', 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Sixteen zero bytes form the end record, without which the table would be refused.
  t.resize(t.size() + 16, 0);
  std::ofstream(path + ".rsrc", std::ios::binary).write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
  // The same object is loaded again after its failure, and this time finds the side file.
  ASSERT_EQ(lib.Load(false), 0);
  PropertyList l;
  EXPECT_EQ(lib.NextPropertyList(&l), 1);
  EXPECT_FALSE(l.HasKind());
  std::remove((path + ".rsrc").c_str());
  std::remove(path.c_str());
}

}  // namespace
