/*
 * Checks the program's resource tables through their lookups: strings, menus and accelerators by
 * id, files by name. An id lookup gives a pointer that is null for an unknown id, so the tests
 * assert it before reading through it, while an unknown file gives an empty text. Some tests pin
 * exact entries, and others walk the whole string table or whole menu bars to catch repeated ids
 * and letters. The tests only read the tables, so they can run in any order.
 */
#include "Resources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(Resources, UnknownIdHasNoText) {
  EXPECT_EQ(resources::String(-1), nullptr);
  EXPECT_EQ(resources::String(99999), nullptr);
  EXPECT_EQ(resources::String(1806), nullptr);  // the "no text" id of the layouts
  EXPECT_FALSE(resources::IsWrittenHere(1806));
  EXPECT_TRUE(resources::File("no such file").empty());
}

TEST(Resources, QuotedTextsAreExact) {
  struct {
    long id;
    const char* text;
  } rows[] = {
      {20002, "Application error. Please note circumstances and report to Customer Support."},
      {20034, "Application error. Please note circumstances and report to Customer Support."},
      {20020, "File %s is not a valid %s file or cannot be read by Tessaly."},
      {32115, "Unable to locate creation information for object %1$ld"},
      {32119, "Factory object %1$ld is not of type %2$ld"},
      {18900, "Document \"%s\" has changed. Save before closing?"},
      {1532, "Size: %.1f x %.1f, zoom %i%%"},
      {15046, "Downloading this image will cost you %s%#.*f, which will be billed to your credit card."},
      {21014, "Tessaly looks better using Small Fonts.\nPlease change it in the Display Control Panel, Settings tab."},
      {17998, "Undo "},
      {17081, "Reset Filtering"},
      {1602, "    Close"},
      {18936, "90\xC2\xB0 Right"},
      {1514, "%s bytes"},
      {1336, "%s KB"},
      {1370, "%s MB"},
      {14012, "TY Project"},
      {16134, "\" on the image \""},
      {16148, ""},
      {1652, "96"},
      {19002, "Drag this slider to set the opacity of an object to transparent (left) or opaque (right)."},
  };
  // String returns the stored text unformatted, so placeholders such as %s and %i are compared as
  // they stand. Row 18936 also pins the encoding: its degree sign is the two UTF-8 bytes C2 B0.
  for (const auto& row : rows) {
    const std::string* s = resources::String(row.id);
    ASSERT_NE(s, nullptr) << row.id;
    EXPECT_EQ(*s, row.text) << row.id;
    EXPECT_FALSE(resources::IsWrittenHere(row.id)) << row.id;
  }
}

// The counterpart of the quoted texts. Only presence and the mark are checked here, so the wording
// of these texts can change without breaking the test.
TEST(Resources, TextsWrittenHereAreMarked) {
  for (long id : {15116L, 15118L, 16052L, 19020L}) {
    const std::string* s = resources::String(id);
    ASSERT_NE(s, nullptr) << id;
    EXPECT_FALSE(s->empty()) << id;
    EXPECT_TRUE(resources::IsWrittenHere(id)) << id;
  }
}

// Every row of the table is well formed and no id appears twice.
TEST(Resources, StringTableRowsAreWellFormed) {
  std::istringstream in{std::string(resources::File("strings.tsv"))};
  std::string line;
  std::set<long> ids;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++rows;
    size_t t1 = line.find('\t');
    // A missing first tab is passed on as npos, so the one assertion below covers a row that lacks
    // either tab. For a row of 7, q and Hi, t1 is 1 and t2 is 3, which makes the flag one
    // character from index 2.
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    std::string flag = line.substr(t1 + 1, t2 - t1 - 1);
    EXPECT_TRUE(flag == "q" || flag == "w") << line;
    // stol throws when the field does not start with a number, which also fails the test.
    long id = std::stol(line.substr(0, t1));
    EXPECT_TRUE(ids.insert(id).second) << "repeated id " << id;
    EXPECT_NE(resources::String(id), nullptr) << id;
  }
  // A floor instead of an exact count lets rows be added. It catches a missing or shortened file,
  // for which the loop above would check little and still pass.
  EXPECT_GT(rows, 600);
}

TEST(Resources, TaskMenuBarAndHelpMenu) {
  using resources::MenuEntry;
  const std::vector<MenuEntry>* bar = resources::Menu(9001);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->size(), 1u);
  const MenuEntry& file = (*bar)[0];
  EXPECT_EQ(file.kind, MenuEntry::kSubmenu);
  ASSERT_EQ(file.entries.size(), 9u);
  EXPECT_EQ(file.entries[0].tag, 32001);
  EXPECT_EQ(file.entries[0].title, "&New");
  EXPECT_EQ(file.entries[8].tag, 32009);
  EXPECT_EQ(file.entries[8].title, "E&xit");
  EXPECT_FALSE(file.entries[8].writtenHere);

  // 230 is the id the bar is looked up by, 231 the tag of the one submenu in it. A separator takes
  // up an index of its own, so the last item is at 6.
  const std::vector<MenuEntry>* help = resources::Menu(230);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->size(), 1u);
  EXPECT_EQ((*help)[0].tag, 231);
  const auto& items = (*help)[0].entries;
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[4].title, "&Tessaly Support...");
  EXPECT_EQ(items[5].kind, MenuEntry::kSeparator);
  EXPECT_EQ(items[6].tag, 286);

  EXPECT_EQ(resources::Menu(12345), nullptr);
}

TEST(Resources, AcceleratorTable9001) {
  using resources::Accelerator;
  const std::vector<Accelerator>* t = resources::Accelerators(9001);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size(), 28u);
  struct {
    size_t row;
    int flags;
    int key;
    int command;
  } rows[] = {
      {0, Accelerator::kVirtualKey | Accelerator::kAlt, 8, 32026},
      {1, Accelerator::kVirtualKey | Accelerator::kShift, 46, 32027},
      {2, Accelerator::kVirtualKey | Accelerator::kCtrl, 45, 32028},
      {10, Accelerator::kVirtualKey | Accelerator::kCtrl, 112, 32457},
      {12, Accelerator::kVirtualKey, 46, 32030},
      {25, Accelerator::kVirtualKey | Accelerator::kAlt, 115, 32009},
      {26, Accelerator::kVirtualKey | Accelerator::kCtrl, 'S', 32004},
      {27, Accelerator::kVirtualKey, 112, 232},
  };
  // Flags are compared as a whole, so an extra modifier fails too. They matter to the lookup: key
  // 112 stands in rows 10 and 27 with different flags and different commands.
  for (const auto& r : rows) {
    EXPECT_EQ((*t)[r.row].flags, r.flags) << r.row;
    EXPECT_EQ((*t)[r.row].key, r.key) << r.row;
    EXPECT_EQ((*t)[r.row].command, r.command) << r.row;
  }
  EXPECT_EQ(resources::Accelerators(1), nullptr);
}

}  // namespace

namespace {

// The letter after "&" in a title, lower case; 0 when it has none.
char Mnemonic(const std::string& title) {
  // "E&xit" gives 'x'; a title whose first & is its last character gives 0. The cast is needed
  // because tolower is undefined for a negative char.
  const auto at = title.find('&');
  return at == std::string::npos || at + 1 >= title.size() ? 0 : char(std::tolower((unsigned char)title[at + 1]));
}

}  // namespace

// Every menu of the menu bars opens by Alt and its letter, the letters of a bar and of a menu are
// all different, and every item of the Help, Gallery and Photo menus has a letter.
TEST(Resources, MenusAndTheirItemsHaveTheirOwnLetters) {
  using resources::MenuEntry;
  // A std::function, because the lambda calls itself by name for submenus, which an auto variable
  // would not allow.
  const std::function<void(const std::vector<MenuEntry>&, bool, const std::string&)> check =
      [&](const std::vector<MenuEntry>& entries, bool everyOne, const std::string& where) {
        // Each list of entries gets its own set, so a submenu may reuse a letter of the bar above
        // it.
        std::set<char> seen;
        for (const MenuEntry& e : entries) {
          if (e.kind == MenuEntry::kSeparator) continue;
          const char letter = Mnemonic(e.title);
          if (everyOne) EXPECT_NE(letter, 0) << where << ": " << e.title;
          if (letter) EXPECT_TRUE(seen.insert(letter).second) << where << ": " << e.title << " repeats its letter";
          if (e.kind == MenuEntry::kSubmenu) {
            // Worked out afresh for each submenu, not inherited. In a submenu with another tag an
            // item may lack a letter, but two items still may not share one.
            const bool all = e.tag == 231 || e.tag == 7560 || e.tag == 221;
            check(e.entries, all, where + " > " + e.title);
          }
        }
      };
  for (long bar : {230L, 7502L, 7503L, 7561L}) {
    const std::vector<MenuEntry>* menus = resources::Menu(bar);
    ASSERT_NE(menus, nullptr) << bar;
    check(*menus, true, "bar " + std::to_string(bar));
  }
}
