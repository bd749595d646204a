/*
 * Holds two registry hives as trees in memory and mirrors each one in a text file. A call that
 * takes an HKEY resolves it to a hive index and a path of names, then walks the tree from the
 * hive's root. The first walk into a hive loads its file, and a change rewrites that whole file
 * through Save. Handles hold names rather than node pointers, so they may outlive the key they
 * name, and the walk then finds nothing. Hives, folders and the generation count are globals
 * without a lock, so calls must not overlap between threads.
 */
#include "win/WinRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "win/SideFiles.h"

namespace {

constexpr uint32_t kKeyMagic = 0x5245474Bu;  // "REGK"
constexpr size_t kMaxFileBytes = 16u << 20;
// Applies to the raw bytes of one value, both when set and when parsed; in the file they take two
// hex digits each.
constexpr size_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// Also bounds the recursion of FormatNode for a tree read from a file: WinRegParse accepts paths
// of at most 511 names.
constexpr size_t kMaxDepth = 512;
constexpr const char* kHeader = "TessalyRegistry 1";

// One hive's tree and the state of its file. WinRegReset drops the tree and has it loaded again,
// but leaves a denial in force.
struct Hive {
  bool loaded = false;
  bool denied = false;
  // When false, changes still reach the tree in memory, but Save answers ERROR_ACCESS_DENIED and
  // leaves the file alone.
  bool writable = true;
  bool unsaved = false;  // the last save failed: the file may differ from what is held
  bool unflushed = false;  // written while the flush was held: not yet flushed to the disk
  WinRegNode root;
};

// Indexed by HiveOf: 0 for the current user, 1 for the local machine.
Hive gHives[2];
std::string gUserFolder, gSystemFolder;
// Starts at 1 while a bare WinRegKey has 0, so only a handle stamped by NewHandle since the last
// reset matches.
uint64_t gGeneration = 1;
bool gResetNotice = false;  // a damaged hive file was set aside, not yet told
bool gFlushHeld = false;

}  // namespace

// An open key: the names from the hive's root down to it, spelled as the tree has them. An empty
// path is the root itself.
struct WinRegKey {
  uint32_t magic = kKeyMagic;
  int hive = 0;
  uint64_t generation = 0;
  std::vector<std::string> path;
};

namespace {

// Only the letters A to Z are folded, whatever the locale; bytes above 127 must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Must fold just as SameName compares, since WinRegParse finds duplicates by folded name where the
// registry calls use SameName.
std::string Fold(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The node is owned by its parent through a unique_ptr, so the pointer survives new siblings but
// not the erasing of the node.
WinRegNode* Child(WinRegNode* node, std::string_view name) {
  for (auto& c : node->children)
    if (SameName(c->name, name)) return c.get();
  return nullptr;
}

// The pointer goes straight into the vector: adding or erasing a value of the node may invalidate
// it.
WinRegValue* Value(WinRegNode* node, std::string_view name) {
  for (auto& v : node->values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Worked out anew at each call. A relative XDG_CONFIG_HOME is ignored; with HOME=/home/u and no
// other setting the result ends in /home/u/.config and the program's own folder.
std::string ConfigFolder() {
  if (!gUserFolder.empty()) return gUserFolder;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/Tessaly";
  const char* home = getenv("HOME");
  return std::string(home && *home == '/' ? home : "/tmp") + "/.config/Tessaly";
}

std::string SystemFolder() { return gSystemFolder.empty() ? std::string("/etc/xdg/Tessaly") : gSystemFolder; }

const char* FileName(int hive) { return hive == 0 ? "user.reg" : "machine.reg"; }

// notFile (when given) tells a name that holds a FIFO, a device, a socket or a folder.
bool ReadFile(const std::string& path, std::string* text, bool* exists, bool* notFile = nullptr) {
  *exists = false;
  if (notFile) *notFile = false;
  // Without waiting on a FIFO or a device.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A missing file is no failure: the answer is true with *exists false, so a caller must look at
  // both.
  if (fd < 0) return errno == ENOENT;
  *exists = true;
  struct stat st;
  // The check is made on the open descriptor, so it holds for the very file that is read
  // afterwards, even if the name changes meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok && notFile) *notFile = true;
  if (ok) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The one-byte text has no line feed and so fails WinRegParse, which sends the file down the
  // path for damaged ones without reading it.
  if (ok && static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    text->assign("x");  // too large to be ours: damaged
  } else if (ok) {
    text->clear();
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      text->append(buf, static_cast<size_t>(n));
      // The file may have grown since fstat. Stopping just past the limit is enough, since
      // WinRegParse refuses a longer text.
      if (text->size() > kMaxFileBytes) break;
    }
  }
  close(fd);
  return ok;
}

// Tries ".damaged", then ".damaged.1" up to ".damaged.999", and takes the first free name, so
// earlier copies are kept. lstat makes a dangling link count as taken. The first rename that fails
// ends the search.
void PutAside(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::string aside = path + ".damaged" + (i ? "." + std::to_string(i) : std::string());
    struct stat st;
    if (lstat(aside.c_str(), &st) == 0) continue;
    if (rename(path.c_str(), aside.c_str()) == 0) return;
    break;
  }
}

// Changes the tree only; the added key reaches the file with the next Save.
void EnsureSoftware(WinRegNode& root) {
  if (!Child(&root, "Software")) {
    auto n = std::make_unique<WinRegNode>();
    n->name = "Software";
    root.children.push_back(std::move(n));
  }
}

// Reads a hive once; later calls return the held tree. The loaded mark is set before the reading,
// so a failed load is not tried again until WinRegReset.
Hive& Load(int index) {
  Hive& h = gHives[index];
  if (h.loaded) return h;
  h.loaded = true;
  h.writable = true;
  h.root = WinRegNode();
  std::string own = ConfigFolder() + "/" + FileName(index);
  std::string text;
  bool exists = false, notFile = false, readable = false;
  if (ownfile::CheckFolder(ConfigFolder(), false) != ownfile::kUsable) {
    // Not a folder of the user's alone: nothing is read from it or written into it.
    h.writable = false;
  } else {
    sidefile::RemoveLeftovers(own);
    // The settings folder and its files are the user's alone, also as an older version left them.
    ownfile::TightenFolder(ConfigFolder());
    readable = ReadFile(own, &text, &exists, &notFile);
  }
  if (exists) {
    if (notFile) {
      // Not a file at all: set aside like a damaged one, and the settings start afresh.
      PutAside(own);
      gResetNotice = true;
      exists = false;
    } else if (!readable) {
      h.writable = false;  // cannot read it: never overwrite it either
    } else if (!WinRegParse(text, &h.root)) {
      PutAside(own);
      gResetNotice = true;
    }
  }
  // The system copy only seeds the tree; the user's own file appears with the first Save. A
  // damaged file that was set aside still counts as existing here, so the machine hive then starts
  // empty, while a name that held no regular file leads to the seed.
  if (!exists && index == 1) {
    std::string seed = SystemFolder() + "/" + FileName(index);
    if (ReadFile(seed, &text, &exists) && exists && !WinRegParse(text, &h.root)) h.root = WinRegNode();
  }
  EnsureSoftware(h.root);
  return h;
}

// Replaces the hive's file as a whole: write a side file, flush it, rename it over the old one. A
// reader of the path thus sees the old text or the new, not a mixture. On failure the change stays
// in memory.
LONG Save(int index) {
  Hive& h = gHives[index];
  if (!h.writable) return ERROR_ACCESS_DENIED;
  std::string folder = ConfigFolder();
  // The settings folder is the user's alone.
  if (!ownfile::MakeFolder(folder)) return ERROR_ACCESS_DENIED;
  std::string path = folder + "/" + FileName(index);
  // Written into a side file of its own, which a save that was killed leaves for the next one.
  sidefile::RemoveLeftovers(path);
  std::string tmp = sidefile::NameFor(path, "new");
  std::string text = WinRegFormat(h.root);
  // O_EXCL and O_NOFOLLOW refuse a name that already exists instead of writing through it, and
  // mode 0600 keeps the new file to its owner.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  bool ok = true;
  // write may take only part of the text: after 4096 of 10000 bytes the next round goes on at
  // 4096. A result of 0 counts as failure, or the loop could spin forever.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // Must come before the rename, or a power cut could leave the new name on data that never
  // reached the disk. During a hold Flush does this later.
  if (ok && !gFlushHeld && fsync(fd) != 0) ok = false;
  // close can still report a write error, so its result decides too whether the old file is
  // replaced.
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    // Makes RegSetValueExA save again even when the value it is given equals the one held.
    h.unsaved = true;
    return ERROR_ACCESS_DENIED;
  }
  h.unsaved = false;
  // A save outside a hold clears the mark, since it has just flushed the entire replacement file.
  h.unflushed = gFlushHeld;
  return ERROR_SUCCESS;
}

// The hive's file as it stands flushed to the disk (after saves that left it to later).
void Flush(int index) {
  Hive& h = gHives[index];
  if (!h.unflushed) return;
  // Cleared before the attempt, so a flush that fails is not repeated until another save during a
  // hold.
  h.unflushed = false;
  const std::string path = ConfigFolder() + "/" + FileName(index);
  // fsync writes out the file's pending data whichever descriptor wrote it, so a new read-only one
  // will do.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fsync(fd);
  close(fd);
}

int HiveOf(HKEY key) {
  if (key == HKEY_CURRENT_USER) return 0;
  if (key == HKEY_LOCAL_MACHINE) return 1;
  return -1;
}

// The hive and path a handle stands for; false for an invalid or stale handle.
bool Resolve(HKEY key, int* hive, std::vector<std::string>* path) {
  // The predefined keys are plain numbers in pointer form, so they must be recognised before
  // anything looks inside the handle.
  int h = HiveOf(key);
  if (h >= 0) {
    if (gHives[h].denied) return false;
    *hive = h;
    path->clear();
    return true;
  }
  if (!key || key->magic != kKeyMagic || key->generation != gGeneration) return false;
  if (gHives[key->hive].denied) return false;
  *hive = key->hive;
  *path = key->path;
  return true;
}

// Loads the hive if need be. Null means that a key on the path no longer exists; an empty path
// gives the root.
WinRegNode* NodeAt(int hive, const std::vector<std::string>& path) {
  WinRegNode* n = &Load(hive).root;
  for (const auto& part : path) {
    n = Child(n, part);
    if (!n) return nullptr;
  }
  return n;
}

// Null covers both a bad handle and a deleted key, so callers answer ERROR_INVALID_HANDLE for
// either. OpenOrCreate goes through Resolve and NodeAt itself in order to tell them apart.
WinRegNode* NodeOf(HKEY key, int* hiveOut = nullptr) {
  int hive;
  std::vector<std::string> path;
  if (!Resolve(key, &hive, &path)) return nullptr;
  if (hiveOut) *hiveOut = hive;
  return NodeAt(hive, path);
}

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter:
// "\Software\\Fonts\" gives "Software" and "Fonts". Null or empty text gives no parts and means
// the key itself.
bool SplitSubKey(const char* subKey, std::vector<std::string>* parts) {
  parts->clear();
  if (!subKey) return true;
  std::string_view s(subKey);
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view part = s.substr(start, end - start);
    if (!part.empty()) {
      if (part.size() > kMaxKeyName) return false;
      parts->emplace_back(part);
    }
    start = end + 1;
  }
  // At most 510 parts pass: 510 + 1 is below 512, 511 + 1 is not.
  return parts->size() + 1 < kMaxDepth;
}

// The caller owns the handle and gives it back through RegCloseKey; WinRegReset makes it stale but
// does not free it.
HKEY NewHandle(int hive, std::vector<std::string> path) {
  auto* k = new WinRegKey;
  k->hive = hive;
  k->generation = gGeneration;
  k->path = std::move(path);
  return k;
}

// Walks down from the key one part at a time, adding what is missing when create is set. Without
// create the first missing part ends the call with ERROR_FILE_NOT_FOUND and nothing changed.
LONG OpenOrCreate(HKEY key, const char* subKey, const char* keyClass, bool create, HKEY* result,
                  DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int hive;
  std::vector<std::string> path, parts;
  if (!Resolve(key, &hive, &path)) return ERROR_INVALID_HANDLE;
  if (!SplitSubKey(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  WinRegNode* n = NodeAt(hive, path);
  if (!n) return ERROR_KEY_DELETED;
  bool created = false;
  for (const auto& part : parts) {
    WinRegNode* c = Child(n, part);
    if (!c) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      auto fresh = std::make_unique<WinRegNode>();
      fresh->name = part;
      // Each key added on the way gets the class, the intermediate ones too; a key that was
      // already there keeps its own.
      fresh->keyClass = keyClass ? keyClass : "";
      c = fresh.get();
      n->children.push_back(std::move(fresh));
      created = true;
    }
    // Takes the tree's spelling, not the caller's: opening "SOFTWARE" records "Software".
    path.push_back(c->name);
    n = c;
  }
  // One save covers all keys added by this walk; merely opening existing keys writes nothing.
  if (created) Save(hive);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(hive, std::move(path));
  return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, char* buffer, DWORD* length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  // The size given must leave room for the closing zero, while the length returned leaves it out.
  // For "Fonts" a size of 5 gives ERROR_MORE_DATA with length 5, and 6 succeeds.
  if (!buffer || *length <= name.size()) {
    *length = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  memcpy(buffer, name.c_str(), name.size() + 1);
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Text encoding of the file: "=" then the bytes, with "%XX" for bytes outside "!".."~" and "%".
std::string Encode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "=";
  for (unsigned char c : s) {
    // Escaping the space and the line feed lets the file be split at them: "My Key" becomes
    // "=My%20Key". The leading "=" keeps even an empty string a visible token.
    if (c <= ' ' || c > '~' || c == '%') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Takes both cases, as Encode writes capitals and FormatNode small letters; -1 marks any other
// character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view token, std::string* out) {
  if (token.empty() || token[0] != '=') return false;
  out->clear();
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] != '%') {
      out->push_back(token[i]);
      continue;
    }
    // The percent sign needs two digits after it: in "=a%4" only 2 characters are left from the
    // sign on, so the token is refused.
    if (token.size() - i < 3) return false;
    int hi = HexDigit(token[i + 1]), lo = HexDigit(token[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Empty tokens are kept, so a doubled or trailing space changes the count and WinRegParse refuses
// the line.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> t;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    t.push_back(line.substr(start, end - start));
    start = end + 1;
    // No valid line has more than 4 tokens; stopping at 9 keeps an overlong line cheap and still
    // wrong.
    if (t.size() > 8) break;
  }
  return t;
}

// Writes a key, then its values, then its sub-keys. The order matters, because a "val" line
// belongs to the last "key" line before it. A value "Size" of type 4 with bytes 01 00 00 00
// becomes "val =Size 4 =01000000".
void FormatNode(const WinRegNode& node, const std::string& path, std::string* out) {
  *out += "key " + Encode(path) + " " + Encode(node.keyClass) + "\n";
  static const char hex[] = "0123456789abcdef";
  for (const auto& v : node.values) {
    std::string data = "=";
    for (uint8_t b : v.data) {
      data += hex[b >> 4];
      data += hex[b & 15];
    }
    *out += "val " + Encode(v.name) + " " + std::to_string(v.type) + " " + data + "\n";
  }
  for (const auto& c : node.children) FormatNode(*c, path.empty() ? c->name : path + "\\" + c->name, out);
}

}  // namespace

// Builds a separate tree and moves it into root only after the last check, so damage anywhere
// leaves root empty rather than half filled.
bool WinRegParse(std::string_view text, WinRegNode* root) {
  *root = WinRegNode();
  WinRegNode parsed;
  if (text.size() > kMaxFileBytes) return false;
  size_t pos = 0;
  bool first = true, ended = false;
  // Node pointers stay good while the tree grows, since each child is a heap object of its own and
  // only the vector of owners moves.
  WinRegNode* current = nullptr;
  size_t keys = 0;
  // Hashed lookups, so that a file of very many keys or values still reads in linear time.
  std::unordered_map<const WinRegNode*, std::unordered_map<std::string, WinRegNode*>> childIndex;
  // Holds positions, not pointers, because the values themselves move when their vector grows.
  std::unordered_map<const WinRegNode*, std::unordered_map<std::string, size_t>> valueIndex;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return false;  // every line ends with a line feed
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (ended) return false;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    std::vector<std::string_view> t = Tokens(line);
    if (t.size() == 3 && t[0] == "key") {
      std::string path, cls;
      if (!Decode(t[1], &path) || !Decode(t[2], &cls) || cls.size() > kMaxValueName) return false;
      if (++keys > 1000000) return false;
      WinRegNode* n = &parsed;
      size_t depth = 0, start = 0;
      // An empty path skips the loop and means the root, which is how FormatNode writes it.
      while (!path.empty() && start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part.size() > kMaxKeyName || ++depth >= kMaxDepth) return false;
        // Looking up a new name makes a null slot, filled just below through the reference.
        // Missing parents arise the same way, so a sub-key's line may come before its parent's.
        WinRegNode*& c = childIndex[n][Fold(part)];
        if (!c) {
          auto fresh = std::make_unique<WinRegNode>();
          fresh->name = part;
          c = fresh.get();
          n->children.push_back(std::move(fresh));
        }
        n = c;
      }
      n->keyClass = cls;
      current = n;
    } else if (t.size() == 4 && t[0] == "val") {
      if (!current) return false;
      WinRegValue v;
      if (!Decode(t[1], &v.name) || v.name.size() > kMaxValueName) return false;
      std::string_view type = t[2];
      // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; the range check
      // afterwards refuses values such as 9999999999.
      if (type.empty() || type.size() > 10) return false;
      uint64_t ty = 0;
      for (char c : type) {
        if (c < '0' || c > '9') return false;
        ty = ty * 10 + static_cast<uint64_t>(c - '0');
      }
      if (ty > 0xFFFFFFFFu) return false;
      v.type = static_cast<DWORD>(ty);
      std::string_view hex = t[3];
      // A lone "=" is a value of no bytes; an odd number of digits, as in "=0a1", is damage.
      if (hex.empty() || hex[0] != '=' || (hex.size() - 1) % 2 != 0 || (hex.size() - 1) / 2 > kMaxValueBytes)
        return false;
      v.data.reserve((hex.size() - 1) / 2);
      for (size_t i = 1; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      // A repeated name, compared without case, replaces the earlier value but keeps its place in
      // the order.
      auto [slot, fresh] = valueIndex[current].try_emplace(Fold(v.name), current->values.size());
      if (fresh)
        current->values.push_back(std::move(v));
      else
        current->values[slot->second] = std::move(v);
    } else {
      return false;
    }
  }
  if (first || !ended) return false;  // empty or cut short
  *root = std::move(parsed);
  return true;
}

// The closing "end" line is what lets WinRegParse notice a file cut off between two lines.
std::string WinRegFormat(const WinRegNode& root) {
  std::string out = std::string(kHeader) + "\n";
  FormatNode(root, "", &out);
  out += "end\n";
  return out;
}

void WinRegSetFolders(const std::string& userFolder, const std::string& systemFolder) {
  gUserFolder = userFolder;
  gSystemFolder = systemFolder;
  WinRegReset();
}

// Resolve looks at the mark on each call, so handles already open stop working too, and work again
// once the denial is lifted. Other handles are ignored.
void WinRegDenyHive(HKEY hive, bool deny) {
  int h = HiveOf(hive);
  if (h >= 0) gHives[h].denied = deny;
}

void WinRegHoldFlush() {
  // The static makes the exit handler register once, however many holds are started.
  static const bool atExit = (std::atexit(&WinRegEndHeldFlush), true);
  (void)atExit;
  gFlushHeld = true;
}

void WinRegEndHeldFlush() {
  // Lifted first, so that saves from here on flush for themselves. Without a hold the call does
  // nothing, as no hive is marked.
  gFlushHeld = false;
  for (int i = 0; i < 2; ++i) Flush(i);
}

void WinRegReset() {
  WinRegEndHeldFlush();
  for (auto& h : gHives) {
    h.loaded = false;
    h.root = WinRegNode();
  }
  // Makes all open handles stale at once; RegCloseKey does not compare the generation, so they can
  // still be freed.
  ++gGeneration;
}

std::string WinRegUserFolder() { return ConfigFolder(); }

std::string WinRegHivePath(HKEY hive) {
  int h = HiveOf(hive);
  return ConfigFolder() + "/" + FileName(h < 0 ? 0 : h);
}

// Options and access rights are not looked at: a handle opened for reading can also write.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, DWORD, HKEY* result) {
  return OpenOrCreate(key, subKey, nullptr, false, result, nullptr);
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, const char* keyClass, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
  return OpenOrCreate(key, subKey, keyClass, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  // The predefined keys were never allocated, so closing them must not reach the delete.
  if (HiveOf(key) >= 0) return ERROR_SUCCESS;
  if (!key || key->magic != kKeyMagic) return ERROR_INVALID_HANDLE;
  key->magic = 0;
  delete key;
  return ERROR_SUCCESS;
}

// Each output is optional. The longest lengths leave out the closing zero, so a buffer for names
// needs one more. A class buffer that is too small ends the call before the counts are filled in.
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
                      DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD*, FILETIME* lastWrite) {
  WinRegNode* n = NodeOf(key);
  if (!n) return ERROR_INVALID_HANDLE;
  if (keyClass && classLength) {
    LONG r = CopyName(n->keyClass, keyClass, classLength);
    if (r != ERROR_SUCCESS) return r;
  } else if (classLength) {
    *classLength = static_cast<DWORD>(n->keyClass.size());
  }
  DWORD maxSub = 0, maxCls = 0, maxName = 0, maxData = 0;
  for (const auto& c : n->children) {
    maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(c->name.size()));
    maxCls = std::max<DWORD>(maxCls, static_cast<DWORD>(c->keyClass.size()));
  }
  for (const auto& v : n->values) {
    maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
    maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
  }
  if (subKeys) *subKeys = static_cast<DWORD>(n->children.size());
  if (maxSubKeyLength) *maxSubKeyLength = maxSub;
  if (maxClassLength) *maxClassLength = maxCls;
  if (values) *values = static_cast<DWORD>(n->values.size());
  if (maxValueNameLength) *maxValueNameLength = maxName;
  if (maxValueLength) *maxValueLength = maxData;
  // No times are kept for keys, so the answer is zero.
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char* keyClass, DWORD* classLength,
                   FILETIME* lastWrite) {
  WinRegNode* n = NodeOf(key);
  if (!n) return ERROR_INVALID_HANDLE;
  // The index is a position in the list, and deleting a key moves the later ones down: after
  // deleting index 0, the next key is at 0 again.
  if (index >= n->children.size()) return ERROR_NO_MORE_ITEMS;
  const WinRegNode& c = *n->children[index];
  LONG r = CopyName(c.name, name, nameLength);
  if (r != ERROR_SUCCESS) return r;
  if (keyClass && classLength) CopyName(c.keyClass, keyClass, classLength);
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataLength) {
  WinRegNode* n = NodeOf(key);
  if (!n) return ERROR_INVALID_HANDLE;
  if (index >= n->values.size()) return ERROR_NO_MORE_ITEMS;
  const WinRegValue& v = n->values[index];
  LONG r = CopyName(v.name, name, nameLength);
  if (r != ERROR_SUCCESS) return r;
  if (type) *type = v.type;
  if (dataLength) {
    // The name, its length and the type are already written by now, so before a retry the caller
    // must set nameLength back to its buffer's size.
    if (data && *dataLength < v.data.size()) {
      *dataLength = static_cast<DWORD>(v.data.size());
      return ERROR_MORE_DATA;
    }
    if (data && !v.data.empty()) memcpy(data, v.data.data(), v.data.size());
    *dataLength = static_cast<DWORD>(v.data.size());
  }
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* dataLength) {
  WinRegNode* n = NodeOf(key);
  if (!n) return ERROR_INVALID_HANDLE;
  // A null name means the value with the empty name, here as in setting and deleting.
  WinRegValue* v = Value(n, name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Given out before the size check, so the type is known even when the answer is ERROR_MORE_DATA.
  if (type) *type = v->type;
  if (data) {
    if (!dataLength) return ERROR_INVALID_PARAMETER;
    if (*dataLength < v->data.size()) {
      *dataLength = static_cast<DWORD>(v->data.size());
      return ERROR_MORE_DATA;
    }
    if (!v->data.empty()) memcpy(data, v->data.data(), v->data.size());
  }
  if (dataLength) *dataLength = static_cast<DWORD>(v->data.size());
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD dataLength) {
  int hive = 0;
  WinRegNode* n = NodeOf(key, &hive);
  if (!n) return ERROR_INVALID_HANDLE;
  std::string valueName = name ? name : "";
  if (valueName.size() > kMaxValueName || dataLength > kMaxValueBytes || (dataLength && !data))
    return ERROR_INVALID_PARAMETER;
  WinRegValue* v = Value(n, valueName);
  // Set again as it stands (settings written at every start): the file is left alone.
  if (v && v->type == type && v->data.size() == dataLength &&
      (dataLength == 0 || std::memcmp(v->data.data(), data, dataLength) == 0) && gHives[hive].writable &&
      !gHives[hive].unsaved)
    return ERROR_SUCCESS;
  if (!v) {
    n->values.push_back(WinRegValue{valueName, type, {}});
    // Taken after the push, which may have moved all the values.
    v = &n->values.back();
  }
  v->type = type;
  // The tree changes before the save, so when Save fails later queries still see the new data.
  v->data.assign(data, data + dataLength);
  return Save(hive);
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  int hive = 0;
  WinRegNode* n = NodeOf(key, &hive);
  if (!n) return ERROR_INVALID_HANDLE;
  std::string_view valueName = name ? name : "";
  for (auto it = n->values.begin(); it != n->values.end(); ++it) {
    if (SameName(it->name, valueName)) {
      n->values.erase(it);
      return Save(hive);
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  int hive = 0;
  WinRegNode* n = NodeOf(key, &hive);
  if (!n) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  // An empty sub-key is refused, so a handle cannot delete its own key, nor a hive its root.
  if (!SplitSubKey(subKey, &parts) || parts.empty()) return ERROR_INVALID_PARAMETER;
  WinRegNode* parent = n;
  // Stops one part short: the last name is searched for in its parent's list, where it can be
  // erased.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = Child(parent, parts[i]);
    if (!parent) return ERROR_FILE_NOT_FOUND;
  }
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (SameName((*it)->name, parts.back())) {
      if (!(*it)->children.empty()) return ERROR_ACCESS_DENIED;
      // Frees the node. Handles to it hold only names: they find nothing now, and would work again
      // if a key of that path were created.
      parent->children.erase(it);
      return Save(hive);
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

// One notice covers both hives, and reading it clears it.
bool WinRegTakeResetNotice() {
  const bool notice = gResetNotice;
  gResetNotice = false;
  return notice;
}
