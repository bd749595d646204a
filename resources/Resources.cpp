#include "Resources.h"

#include <cstdlib>
#include <mutex>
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

}  // namespace

std::string_view File(std::string_view name) { return tessaly_embedded(name); }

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
