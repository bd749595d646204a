/*
 * Turns the text resources compiled into the program into tables and looks entries up in them by
 * id. Strings, menus, accelerators and built-in windows are each parsed on first use and then kept
 * in a function-local static, so pointers into those tables stay good while the program runs.
 * Windows also have a second, changeable table, filled by RegisterWindows and searched before the
 * built-in one. Both window tables are filled through ParseWindows, which reports errors with
 * their line numbers, whereas the other parsers skip what they can't use without a word.
 */
#include "Resources.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

std::string_view tessaly_embedded(std::string_view name);

namespace resources {
namespace {

struct Entry {
  std::string text;
  bool writtenHere = false;
};

// Works from left to right, so an escaped backslash can't start another escape: backslash,
// backslash, n gives a backslash and the letter n, not a line break. An unknown escape keeps its
// backslash.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied as it is; without this test
    // the switch below would read past the end.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += s[i]; break;
    }
  }
  return out;
}

// strings.tsv: "id<TAB>flag<TAB>text" per line; flag q = quoted text, w = written here; '#' comments.
const std::unordered_map<long, Entry>& Table() {
  // The lambda runs once, on the first call; C++ makes the initialisation of a local static safe
  // between threads.
  static const std::unordered_map<long, Entry> table = [] {
    std::unordered_map<long, Entry> t;
    std::string_view data = File("strings.tsv");
    while (!data.empty()) {
      size_t nl = data.find('\n');
      // On a last line without a line break nl is npos, so substr takes the whole remainder.
      std::string_view line = data.substr(0, nl);
      data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      size_t t1 = line.find('\t');
      if (t1 == std::string_view::npos) continue;
      size_t t2 = line.find('\t', t1 + 1);
      if (t2 == std::string_view::npos) continue;
      // strtol needs a terminating zero, which a slice of the file doesn't have, hence the
      // temporary string.
      long id = std::strtol(std::string(line.substr(0, t1)).c_str(), nullptr, 10);
      std::string_view flag = line.substr(t1 + 1, t2 - t1 - 1);
      // The text is everything after the second tab, further tabs included. emplace keeps the
      // first entry when an id comes twice.
      t.emplace(id, Entry{Unescape(line.substr(t2 + 1)), flag == "w"});
    }
    return t;
  }();
  return table;
}

// Lines of a text resource without comments, blank lines and surrounding spaces.
std::vector<std::string> Lines(std::string_view data) {
  std::vector<std::string> out;
  while (!data.empty()) {
    size_t nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Tested after trimming, so an indented # starts a comment too.
    if (line.empty() || line[0] == '#') continue;
    out.emplace_back(line);
  }
  return out;
}

// Takes the whole string or nothing: "12x" fails. On failure v keeps its old value. The explicit
// range check matters where long is wider than int.
bool ToInt(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || x < -2147483647L - 1 || x > 2147483647L) return false;
  v = static_cast<int>(x);
  return true;
}

// menus.txt: "menubar ID" ... "end"; inside, "menu TAG FLAG TITLE" ... "end", "item TAG FLAG TITLE",
// "separator". A malformed line is skipped.
const std::map<long, std::vector<MenuEntry>>& Menus() {
  static const std::map<long, std::vector<MenuEntry>> menus = [] {
    std::map<long, std::vector<MenuEntry>> m;
    std::vector<MenuEntry>* bar = nullptr;
    // The pointers stay good because, while a submenu is open, only the innermost list grows; the
    // lists that hold the open submenus themselves don't move.
    std::vector<MenuEntry*> open;  // submenus being filled, innermost last
    for (const std::string& line : Lines(File("menus.txt"))) {
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "menubar") {
        int id;
        std::string s;
        in >> s;
        if (!ToInt(s, id)) continue;
        // A menubar id that comes again adds to the entries it already has.
        bar = &m[id];
        open.clear();
        continue;
      }
      if (!bar) continue;
      std::vector<MenuEntry>& target = open.empty() ? *bar : open.back()->entries;
      if (word == "end") {
        // An end closes the innermost open submenu, and the menu bar itself once no submenu is
        // open.
        if (open.empty())
          bar = nullptr;
        else
          open.pop_back();
      } else if (word == "separator") {
        MenuEntry e;
        e.kind = MenuEntry::kSeparator;
        target.push_back(e);
      } else if (word == "menu" || word == "item") {
        std::string tag, flag, title;
        in >> tag >> flag;
        // The title is the rest of the line, so it may contain spaces.
        std::getline(in >> std::ws, title);
        MenuEntry e;
        if (!ToInt(tag, e.tag) || (flag != "q" && flag != "w")) continue;
        e.kind = word == "menu" ? MenuEntry::kSubmenu : MenuEntry::kItem;
        e.title = title;
        e.writtenHere = flag == "w";
        target.push_back(e);
        // Must point at the copy in the list, not at the local e, since the entries that follow
        // are added through this pointer.
        if (e.kind == MenuEntry::kSubmenu) open.push_back(&target.back());
      }
    }
    return m;
  }();
  return menus;
}

// Letters and digits have virtual-key codes equal to their ASCII values, capitals only. F5 gives
// 111 + 5 = 116. Anything unknown gives -1, which makes the caller skip the row.
int KeyCode(const std::string& k) {
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'))) return k[0];
  if (k == "Del") return 46;
  if (k == "Ins") return 45;
  if (k == "Backspace") return 8;
  int n;
  if (k.size() >= 2 && k[0] == 'F' && ToInt(k.substr(1), n) && n >= 1 && n <= 24) return 111 + n;
  return -1;
}

// accelerators.txt: "table ID", then rows "MODIFIERS KEY COMMAND". A malformed row is skipped.
const std::map<long, std::vector<Accelerator>>& AcceleratorTables() {
  static const std::map<long, std::vector<Accelerator>> tables = [] {
    std::map<long, std::vector<Accelerator>> t;
    std::vector<Accelerator>* table = nullptr;
    for (const std::string& line : Lines(File("accelerators.txt"))) {
      std::istringstream in(line);
      std::string a, b, c, extra;
      in >> a >> b >> c >> extra;
      if (a == "table") {
        int id;
        // A bad table header clears the pointer, so the rows below it are dropped instead of
        // landing in the previous table.
        table = ToInt(b, id) && c.empty() ? &t[id] : nullptr;
        continue;
      }
      // A row has exactly three words; extra is there to catch a fourth.
      if (!table || c.empty() || !extra.empty()) continue;
      Accelerator acc;
      acc.flags = Accelerator::kVirtualKey;
      bool ok = true;
      if (a != "none") {
        std::istringstream mods(a);
        std::string mod;
        // "Ctrl+Shift" sets 8 and 4 on top of kVirtualKey, 13 in all. One unknown modifier spoils
        // the whole row.
        while (std::getline(mods, mod, '+')) {
          if (mod == "Ctrl") acc.flags |= Accelerator::kCtrl;
          else if (mod == "Shift") acc.flags |= Accelerator::kShift;
          else if (mod == "Alt") acc.flags |= Accelerator::kAlt;
          else ok = false;
        }
      }
      acc.key = KeyCode(b);
      if (!ok || acc.key < 0 || !ToInt(c, acc.command)) continue;
      table->push_back(acc);
    }
    return t;
  }();
  return tables;
}

// windows.txt.

constexpr size_t kMaxLine = 4096;
// The error messages in ToText and ParseWindows spell these limits out as digits, so change both
// together.
constexpr size_t kMaxText = 1024;
constexpr size_t kMaxItems = 1024;
constexpr size_t kMaxWindows = 4096;

// A decimal number (or, with hex, 0x followed by hex digits) within [lo, hi].
bool ToNumber(std::string_view s, long long lo, long long hi, bool hex, long long& v) {
  // No digit separators, plus signs or blanks are accepted, and v is written only on success. A
  // minus sign can't be combined with 0x.
  if (s.empty() || s.size() > 20) return false;
  bool neg = false;
  int base = 10;
  if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  long long x = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // With hi = 32767 and base 10 the bound is 3277, so a further digit after 3278 is refused
    // here, while 32770 gets through and fails the range check below. Using hi + 1 leaves room for
    // the magnitude of -32768.
    if (x > (hi + 1) / base + 1) return false;  // far out of range: stop before overflowing
    x = x * base + d;
  }
  if (neg) x = -x;
  if (x < lo || x > hi) return false;
  v = x;
  return true;
}

// Splits off count blank-separated words; rest is what follows them, leading blanks skipped.
bool Words(std::string_view line, size_t count, std::vector<std::string_view>& words, std::string_view& rest) {
  // The words and rest are views into line and are good only as long as its text is.
  words.clear();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  while (words.size() < count) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return false;
    size_t j = i;
    while (j < line.size() && !blank(line[j])) ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  while (i < line.size() && blank(line[i])) ++i;
  rest = line.substr(i);
  return true;
}

struct Frame {
  int left, top, right, bottom;
};

// Four pixel coordinates; sets why when they are no frame.
bool ToFrame(const std::vector<std::string_view>& w, size_t at, Frame& f, std::string& why) {
  long long v[4];
  for (int k = 0; k < 4; ++k)
    if (!ToNumber(w[at + k], -32768, 32767, false, v[k])) {
      why = "frame coordinate out of range: " + std::string(w[at + k]);
      return false;
    }
  // Equal edges pass, so a frame may be empty.
  if (v[2] < v[0] || v[3] < v[1]) {
    why = "frame has right < left or bottom < top";
    return false;
  }
  f = Frame{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

// The limit applies after unescaping: a written \n counts as one byte.
bool ToText(std::string_view raw, std::string& out, std::string& why) {
  out = Unescape(raw);
  if (out.size() > kMaxText) {
    why = "text longer than 1024 bytes";
    return false;
  }
  return true;
}

// The one changeable table, shared by Window, RegisterWindows and ResetWindows. There is no lock
// around it.
std::map<long, WindowResource>& RegisteredWindows() {
  static std::map<long, WindowResource> windows;
  return windows;
}

const std::map<long, WindowResource>& BuiltInWindows() {
  static const std::map<long, WindowResource> windows = [] {
    std::vector<WindowResource> list;
    std::vector<std::string> errors;
    // Errors don't discard the good windows: the list is used whatever ParseWindows answers.
    ParseWindows(File("windows.txt"), "windows.txt", &list, &errors);
    for (const std::string& e : errors) std::fprintf(stderr, "resources: %s\n", e.c_str());
    std::map<long, WindowResource> m;
    for (WindowResource& w : list) m.emplace(w.id, std::move(w));
    return m;
  }();
  return windows;
}

}  // namespace

// Goes through the text line by line with at most one window open in current, and carries on after
// an error so that one run reports them all. Both out and errors may be null.
bool ParseWindows(std::string_view text, std::string_view name, std::vector<WindowResource>* out,
                  std::vector<std::string>* errors) {
  bool ok = true;
  std::optional<WindowResource> current;
  // A window with an error stays open until its end, so that its remaining lines are still checked
  // and its end isn't reported as stray.
  bool currentBad = false;
  size_t taken = 0;
  std::set<long> seen;  // window ids of this text
  int lineNo = 0;
  // Called with a window open, this also condemns that window; outside one it only makes the final
  // answer false.
  auto fail = [&](const std::string& why) {
    ok = false;
    if (current) currentBad = true;
    if (errors) errors->push_back(std::string(name) + ":" + std::to_string(lineNo) + ": " + why);
  };
  // The one place where a window reaches out, and only if no line of it failed.
  auto close = [&] {
    if (current && !currentBad && out) out->push_back(std::move(*current));
    current.reset();
    currentBad = false;
  };
  std::vector<std::string_view> w;
  std::string_view rest;
  while (!text.empty()) {
    // Counted before anything is skipped, so blank and comment lines keep the reported numbers
    // right.
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.size() > kMaxLine) {
      fail("line longer than 4096 bytes");
      continue;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    bool control = false;
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') control = true;
    if (control) {
      fail("control character in line");
      continue;
    }
    std::string_view keyword = line.substr(0, line.find_first_of(" \t"));
    std::string why;
    if (keyword == "window") {
      // Must come before current is replaced, as both the message and the blame belong to the
      // window left open.
      if (current) {
        fail("window " + std::to_string(current->id) + " has no end");
        close();
      }
      // Opened before the header is checked: after a bad header the items still have a window to
      // belong to, and it is dropped as a whole at its end.
      current.emplace();
      long long id, type, attributes, menuBar;
      Frame f{};
      // The count includes the keyword, so w[1] is the id and rest is the title, which may be
      // empty.
      if (!Words(line, 9, w, rest)) {
        fail("window needs ID TYPE LEFT TOP RIGHT BOTTOM ATTRIBUTES MENUBAR");
      } else if (!ToNumber(w[1], 1, 2147483647LL, false, id)) {
        fail("bad window id: " + std::string(w[1]));
      } else if (!ToNumber(w[2], 1, 9, false, type) || (type > 5 && type != 9)) {
        fail("bad window type: " + std::string(w[2]));
      } else if (!ToFrame(w, 3, f, why) || !ToText(rest, current->title, why)) {
        fail(why);
      } else if (!ToNumber(w[7], 0, 0xFFFFFFFFLL, true, attributes)) {
        fail("bad attributes: " + std::string(w[7]));
      } else if (!ToNumber(w[8], 0, 32767, false, menuBar)) {
        // The id is noted only once the other header fields are good. It stays noted if an item
        // fails later, so a second window with that id is still a duplicate.
        fail("bad menu-bar id: " + std::string(w[8]));
      } else if (!seen.insert(static_cast<long>(id)).second) {
        fail("window " + std::to_string(id) + " defined twice");
      } else if (taken >= kMaxWindows) {
        fail("more than 4096 windows");
      } else {
        // Counts accepted headers, including those of windows that a later line spoils.
        ++taken;
        current->id = static_cast<long>(id);
        current->type = static_cast<int>(type);
        current->left = f.left;
        current->top = f.top;
        current->right = f.right;
        current->bottom = f.bottom;
        current->attributes = static_cast<long>(attributes);
        current->menuBarId = static_cast<long>(menuBar);
      }
    } else if (keyword == "item") {
      if (!current) {
        fail("item outside a window");
        continue;
      }
      WindowItem item;
      long long type, id, flags;
      Frame f{};
      if (!Words(line, 8, w, rest)) {
        fail("item needs TYPE ID LEFT TOP RIGHT BOTTOM FLAGS");
      } else if (!ToNumber(w[1], 12, 24, false, type)) {
        fail("bad item type: " + std::string(w[1]));
      } else if (!ToNumber(w[2], 1, 32767, false, id)) {
        fail("bad item id: " + std::string(w[2]));
      } else if (!ToFrame(w, 3, f, why) || !ToText(rest, item.text, why)) {
        fail(why);
      } else if (!ToNumber(w[7], 0, 0xFFFFFFFFLL, true, flags)) {
        fail("bad flags: " + std::string(w[7]));
      } else if (current->items.size() >= kMaxItems) {
        fail("more than 1024 items in a window");
      } else {
        bool dup = false;
        // A plain scan will do, since a window holds at most kMaxItems items.
        for (const WindowItem& other : current->items) dup = dup || other.id == id;
        if (dup) {
          fail("item " + std::to_string(id) + " defined twice");
          continue;
        }
        item.type = static_cast<int>(type);
        item.id = static_cast<long>(id);
        item.left = f.left;
        item.top = f.top;
        item.right = f.right;
        item.bottom = f.bottom;
        item.flags = static_cast<long>(flags);
        current->items.push_back(std::move(item));
      }
    } else if (keyword == "end") {
      // Text after end is an error, but the window is closed all the same, so the next one starts
      // afresh.
      if (line != "end") {
        fail("text after end");
        close();
      } else if (!current) {
        fail("end outside a window");
      } else {
        close();
      }
    } else {
      fail("unknown line: " + std::string(keyword.substr(0, 32)));
    }
  }
  // The text ran out inside a window; fail marks it bad, so close drops it.
  if (current) {
    fail("window " + std::to_string(current->id) + " has no end");
    close();
  }
  return ok;
}

// A pointer to a registered window shows new contents once its id is registered again, and is
// dangling after ResetWindows.
const WindowResource* Window(long id) {
  auto& r = RegisteredWindows();
  if (auto it = r.find(id); it != r.end()) return &it->second;
  auto& b = BuiltInWindows();
  auto it = b.find(id);
  return it == b.end() ? nullptr : &it->second;
}

bool RegisterWindows(std::string_view text, std::vector<std::string>* errors) {
  std::vector<WindowResource> list;
  bool ok = ParseWindows(text, "windows", &list, errors);
  auto& r = RegisteredWindows();
  // Good windows are registered even when others in the text failed and the answer is false.
  for (WindowResource& w : list) r[w.id] = std::move(w);
  return ok;
}

void ResetWindows() { RegisteredWindows().clear(); }

namespace {
}  // namespace

std::string_view File(std::string_view name) { return tessaly_embedded(name); }

// 1001 gives 1175 and 1173 gives 1347; an even id such as 1002 comes back unchanged.
long PictureFileId(long id) {
  if (id >= 1001 && id <= 1173 && id % 2 == 1) return id + 174;
  return id;
}

const std::vector<MenuEntry>* Menu(long id) {
  auto& m = Menus();
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

const std::vector<Accelerator>* Accelerators(long id) {
  auto& t = AcceleratorTables();
  auto it = t.find(id);
  return it == t.end() ? nullptr : &it->second;
}

const std::string* String(long id) {
  auto& t = Table();
  auto it = t.find(id);
  return it == t.end() ? nullptr : &it->second.text;
}

// An id without an entry answers false, the same as quoted text.
bool IsWrittenHere(long id) {
  auto& t = Table();
  auto it = t.find(id);
  return it != t.end() && it->second.writtenHere;
}

}  // namespace resources
