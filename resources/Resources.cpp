#include "Resources.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

std::string_view tessaly_embedded(std::string_view name);

namespace resources {
namespace {

struct Entry {
  std::string text;
  bool writtenHere = false;
};

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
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
  static const std::unordered_map<long, Entry> table = [] {
    std::unordered_map<long, Entry> t;
    std::string_view data = File("strings.tsv");
    while (!data.empty()) {
      size_t nl = data.find('\n');
      std::string_view line = data.substr(0, nl);
      data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      size_t t1 = line.find('\t');
      if (t1 == std::string_view::npos) continue;
      size_t t2 = line.find('\t', t1 + 1);
      if (t2 == std::string_view::npos) continue;
      long id = std::strtol(std::string(line.substr(0, t1)).c_str(), nullptr, 10);
      std::string_view flag = line.substr(t1 + 1, t2 - t1 - 1);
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
    if (line.empty() || line[0] == '#') continue;
    out.emplace_back(line);
  }
  return out;
}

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
        bar = &m[id];
        open.clear();
        continue;
      }
      if (!bar) continue;
      std::vector<MenuEntry>& target = open.empty() ? *bar : open.back()->entries;
      if (word == "end") {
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
        std::getline(in >> std::ws, title);
        MenuEntry e;
        if (!ToInt(tag, e.tag) || (flag != "q" && flag != "w")) continue;
        e.kind = word == "menu" ? MenuEntry::kSubmenu : MenuEntry::kItem;
        e.title = title;
        e.writtenHere = flag == "w";
        target.push_back(e);
        if (e.kind == MenuEntry::kSubmenu) open.push_back(&target.back());
      }
    }
    return m;
  }();
  return menus;
}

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
        table = ToInt(b, id) && c.empty() ? &t[id] : nullptr;
        continue;
      }
      if (!table || c.empty() || !extra.empty()) continue;
      Accelerator acc;
      acc.flags = Accelerator::kVirtualKey;
      bool ok = true;
      if (a != "none") {
        std::istringstream mods(a);
        std::string mod;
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

}  // namespace

std::string_view File(std::string_view name) { return tessaly_embedded(name); }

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

bool IsWrittenHere(long id) {
  auto& t = Table();
  auto it = t.find(id);
  return it != t.end() && it->second.writtenHere;
}

}  // namespace resources
