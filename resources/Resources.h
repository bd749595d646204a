#pragma once
// The program's compiled-in resources: the string table, menus, accelerators and pictures.
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// Bytes of a resource file compiled in from resources/ (empty when there is none).
std::string_view File(std::string_view name);

// The file id that holds picture resource id: the layouts' pictures are held twice, the default set's
// odd ids 1001 to 1173 with the same bitmaps as the application set's id + 174, which the files hold.
long PictureFileId(long id);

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

// One control of a window resource (windows.txt).
struct WindowItem {
  int type = 0;  // toolkit control type, 12 to 24
  long id = 0;   // 1 to 32767, unique within the window
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels in the window's client area
  long flags = 0;    // native control flags
  std::string text;  // title or text of the control
};

// A window resource: the window's own definition, then its controls in order.
struct WindowResource {
  long id = 0;
  int type = 0;  // toolkit window type: 1 to 5, or 9 (modal)
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels
  long attributes = 0;
  long menuBarId = 0;
  std::string title;
  std::vector<WindowItem> items;
};

// Parses window resources in the windows.txt form. Each bad line adds "NAME:LINE: reason" to
// errors and leaves its whole window out; the good windows are appended to out in file order.
// Answers whether the text had no error.
bool ParseWindows(std::string_view text, std::string_view name, std::vector<WindowResource>* out,
                  std::vector<std::string>* errors);

// A window resource by id: one registered by RegisterWindows first, else the compiled-in one; nullptr
// when there is none. The compiled-in file's errors go to standard error once.
const WindowResource* Window(long id);

// Tests: registers the windows of a text (replacing those of the same id); answers ParseWindows' result.
bool RegisterWindows(std::string_view text, std::vector<std::string>* errors = nullptr);
// Tests: forgets the registered windows.
void ResetWindows();

}  // namespace resources
