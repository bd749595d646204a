#pragma once
// The program's compiled-in resources: the string table, menus, accelerators and pictures.
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// Bytes of a resource file compiled in from resources/ (empty when there is none).
std::string_view File(std::string_view name);

// Text of a string-table entry, or nullptr when the id has none.
const std::string* String(long id);

// Whether the table's text for id was written for this program rather than quoted.
bool IsWrittenHere(long id);

// One entry of a menu resource (menus.txt): an item, a submenu with its entries, or a separator.
struct MenuEntry {
  enum Kind { kItem, kSubmenu, kSeparator };
  Kind kind = kItem;
  int tag = 0;               // command id (items) or menu id (submenus); 0 for separators
  std::string title;         // "&" before the mnemonic letter
  bool writtenHere = false;  // the title was written for this program
  std::vector<MenuEntry> entries;  // of a submenu
};

// Top-level submenus of a menu resource, or nullptr when there is none.
const std::vector<MenuEntry>* Menu(long id);

// One row of an accelerator table (accelerators.txt).
struct Accelerator {
  enum : int { kVirtualKey = 1, kShift = 4, kCtrl = 8, kAlt = 16 };
  int flags = 0;    // kVirtualKey plus the modifier bits
  int key = 0;      // Windows virtual-key code: 'A'-'Z', '0'-'9', F1 112 to F24 135, Del 46, Ins 45, Backspace 8
  int command = 0;
};

// The rows of an accelerator table in table order, or nullptr when there is none.
const std::vector<Accelerator>* Accelerators(long id);

}  // namespace resources
