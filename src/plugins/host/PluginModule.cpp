// Module files, their descriptions and their code.
#include "plugins/host/PluginModule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include "win/LittleEndian.h"

namespace {

// Reads the plug-in descriptions in a module file and turns a suitable one into a filter object
// that can load its code. PluginLibrary opens the file and walks its resources, handing out one
// PropertyList per call; old descriptions are first rewritten as property lists, so later steps
// deal with a single format. MakeFilterPlugin checks such a list against the host and fills a
// PSFilterPlugin, giving it a code object that holds the path and the entry name. That code object
// loads the file through a PluginLibrary of its own. Entry names must be set before loading, and
// Prepare finds an entry address only after loading.
constexpr std::size_t kMaxProperties = 4096;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Appends one "8BIM" property, its data padded to 4 bytes.
void PutProperty(std::vector<uint8_t>& b, const char (&key)[5], const std::vector<uint8_t>& data) {
  // Codes are stored as little-endian numbers, so "8BIM" lies in memory as "MIB8".
  Put32(b, FourCharCode("8BIM"));
  Put32(b, FourCharCode(key));
  Put32(b, 0);
  // The length counts the data alone. The padding after it is left out, and Find rounds the length
  // up again to reach the next property.
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4) b.push_back(0);
}

std::vector<uint8_t> Word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> ShortStringBytes(const std::string& s) {
  // The length has to fit the single leading byte, so longer text is cut to 255 bytes.
  const std::size_t n = std::min<std::size_t>(s.size(), 255);
  std::vector<uint8_t> out(n + 1);
  out[0] = uint8_t(n);
  if (n) std::memcpy(out.data() + 1, s.data(), n);
  return out;
}

// The resource type name of a four-character code: an underscore before a code that does not
// begin with a letter.
std::string TypeName(uint32_t code) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char(code >> (8 * i));
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) s.insert(s.begin(), '_');
  return s;
}

BOOL CollectName(HMODULE, const char*, const char* name, intptr_t param) {
  // For a numeric resource name the pointer argument is the number itself, so it is cast and not
  // read as text.
  reinterpret_cast<std::vector<uint32_t>*>(param)->push_back(uint32_t(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

}  // namespace

// Bit 0 trades places with bit bits-1: 0x0008 over 16 bits becomes 0x1000. Applying it twice with
// the same width restores the low bits; bits above that width are dropped.
uint32_t ReverseBits(uint32_t value, int bits) {
  uint32_t out = 0;
  for (int i = 0; i < bits; ++i)
    if (value & (1u << i)) out |= 1u << (bits - 1 - i);
  return out;
}

// ---- property lists ----

PropertyList PropertyList::FromBytes(const uint8_t* bytes, std::size_t size) {
  PropertyList list;
  // Eight bytes cover the version and the count. Nothing else is checked here, so a set list may
  // still hold broken properties, and Find tests each one as it walks.
  if (!bytes || size < 8) return list;
  // The bytes are copied, so the list stays usable after the module it came from is unloaded.
  auto block = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
  list.block_ = std::move(block);
  return list;
}

// Walks the properties from offset 8. The returned pointer leads into the shared block, so it
// holds only while some list still keeps that block. Data or length may be null when the caller
// needs just the presence.
bool PropertyList::Find(uint32_t key, const uint8_t** data, uint32_t* length) const {
  if (!block_) return false;
  const std::vector<uint8_t>& b = *block_;
  const uint32_t count = ReadLe32(b.data() + 4);
  std::size_t at = 8;
  // The count comes from the file, so the walk is also capped at kMaxProperties.
  for (uint32_t i = 0; i < count && i < kMaxProperties; ++i) {
    // at never passes the end of the block, so the subtraction cannot wrap. Comparing what remains
    // also avoids the overflow that adding a large length to the offset could cause.
    if (b.size() - at < 16) return false;
    const uint32_t vendor = ReadLe32(&b[at]), k = ReadLe32(&b[at + 4]), len = ReadLe32(&b[at + 12]);
    const std::size_t start = at + 16;
    if (len > b.size() - start) return false;
    if (vendor == FourCharCode("8BIM") && k == key) {
      if (data) *data = b.data() + start;
      if (length) *length = len;
      return true;
    }
    // Rounds up to a multiple of 4: a length of 5 moves on by 8. This comes after the key test, so
    // a last property without its padding is still found.
    const std::size_t padded = (std::size_t(len) + 3) & ~std::size_t(3);
    if (padded > b.size() - start) return false;
    at = start + padded;
  }
  return false;
}

uint32_t PropertyList::Number(uint32_t key, uint32_t absent) const {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  // A property shorter than 4 bytes counts as absent; in a longer one only the first 4 bytes are
  // read.
  if (!Find(key, &d, &n) || n < 4) return absent;
  return ReadLe32(d);
}

// The property stores mode 0 in the top bit of its first byte, while callers want mode k in bit k.
// The bytes 0x10 0x00 are joined to 0x1000 and reversed over 16 bits to 0x0008, which is mode 3.
// An absent property means modes 0 to 15, an empty one means no mode.
uint32_t PropertyList::ModeSet() const {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (!Find(FourCharCode("mode"), &d, &n)) return 0xFFFF;
  const uint32_t used = std::min<uint32_t>(n, 4);
  uint32_t v = 0;
  for (uint32_t i = 0; i < used; ++i) v = v << 8 | d[i];
  return used ? ReverseBits(v, int(8 * used)) : 0;
}

bool PropertyList::ShortString(uint32_t key, std::string* out) const {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (!Find(key, &d, &n)) return false;
  out->clear();
  if (n == 0) return true;
  // The length byte may claim more than the property holds, so it is limited to the bytes that
  // follow it.
  const uint32_t len = std::min<uint32_t>(d[0], n - 1);
  out->assign(reinterpret_cast<const char*>(d + 1), len);
  return true;
}

std::string PropertyList::EntryName() const {
  for (uint32_t key : {FourCharCode("wx86"), FourCharCode("fx86")}) {
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    // A "wx86" property that is empty or starts with a zero byte is passed over, so "fx86" gets
    // its turn. The length bound covers names without a terminator.
    if (Find(key, &d, &n) && n > 0 && d[0] != 0)
      return std::string(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), n));
  }
  return std::string();
}

bool PropertyList::FilterCaseInfo(uint8_t out[28]) const {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (!Find(FourCharCode("fici"), &d, &n) || n < 28) return false;
  std::memcpy(out, d, 28);
  return true;
}

// ---- old descriptions ----

PropertyList ConvertPiMI(const uint8_t* pimi, std::size_t size, uint32_t kind, uint32_t kindName,
                         const std::string& kindModuleName, const std::string* pimiModuleName) {
  // Header over its defaults: version, minor, priority, two sizes, supported modes, required host.
  uint8_t h[16] = {0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0xFF, 0x20, 0x20, 0x20, 0x20};
  // A short description overwrites just the bytes it has. With 10 bytes, for example, modes stays
  // 0xFFFF and host stays four blanks, the value of kAnyHost.
  if (pimi) std::memcpy(h, pimi, std::min<std::size_t>(size, 16));
  if (kind == FourCharCode("8BIF") && size <= 73) return PropertyList();
  const uint32_t version = Le16(h), minor = Le16(h + 2);
  const int16_t priority = int16_t(Le16(h + 4));
  const uint16_t modes = Le16(h + 10);
  const uint32_t host = ReadLe32(h + 12);
  // The list is sized to what it holds.
  std::vector<uint8_t> b;
  Put32(b, 0);
  // This second word is a placeholder for the property count, which is filled in at offset 4 once
  // the properties are written.
  Put32(b, 0);
  uint32_t count = 0;
  PutProperty(b, "kind", Word(kind)), ++count;
  PutProperty(b, "vers", Word(version << 16 | minor)), ++count;
  // The priority is widened with its sign, so -1 is stored as 0xFFFFFFFF and Priority() reads -1
  // back.
  PutProperty(b, "prty", Word(uint32_t(int32_t(priority)))), ++count;
  // Old descriptions keep mode k in bit k. Reversing the word and writing its high byte first
  // gives the layout that ModeSet undoes.
  const uint16_t reversed = uint16_t(ReverseBits(modes, 16));
  PutProperty(b, "mode", {uint8_t(reversed >> 8), uint8_t(reversed)}), ++count;
  PutProperty(b, "host", Word(host)), ++count;
  // The comma makes the increment part of the conditional statement, so count grows only when the
  // category is really written.
  if (pimiModuleName) PutProperty(b, "catg", ShortStringBytes(*pimiModuleName)), ++count;
  PutProperty(b, "name", ShortStringBytes(kindModuleName)), ++count;
  char entry[32];
  const int n = std::snprintf(entry, sizeof entry, "ENTRYPOINT%u", unsigned(kindName));
  // n + 1 takes the terminating zero along. Resource name 1 gives "ENTRYPOINT1"; even a ten-digit
  // number fits the 32-byte buffer.
  PutProperty(b, "wx86", std::vector<uint8_t>(entry, entry + n + 1)), ++count;
  const uint8_t c[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  std::memcpy(b.data() + 4, c, 4);
  return PropertyList::FromBytes(b.data(), b.size());
}

// ---- the module file ----

int32_t PluginLibrary::Load(bool withCode) {
  // A module that is already loaded stays as it is, whatever withCode asks for, and the walk of
  // its descriptions is not restarted.
  if (module_) return 0;
  // Keeps the system from showing its own error box for a file that fails to load; the previous
  // mode is put back after the attempt.
  const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  cursor_ = 1;
  kindIndex_ = 0;
  module_ = LoadLibraryExA(path_.c_str(), nullptr,
                           LOAD_WITH_ALTERED_SEARCH_PATH | (withCode ? DWORD(0) : DWORD(LOAD_LIBRARY_AS_DATAFILE)));
  SetErrorMode(old);
  return module_ ? 0 : -int32_t(GetLastError());
}

void PluginLibrary::Unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

// The first byte tells the two header forms apart: 1 means the data starts after two bytes,
// anything else means a zero-terminated module name comes first. out->data points into the
// resource and is no copy, so use it only while the module is loaded. On failure out may already
// have been reset.
bool PluginLibrary::ReadResource(uint32_t type, uint32_t name, PluginResource* out) const {
  if (!module_) return false;
  const std::string typeName = TypeName(type);
  HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(name), typeName.c_str());
  if (!r) return false;
  const auto* d = static_cast<const uint8_t*>(LockResource(LoadResource(module_, r)));
  const std::size_t size = SizeofResource(module_, r);
  if (!d || size < 2) return false;
  *out = PluginResource();
  out->type = type;
  out->name = name;
  if (d[0] == 1) {
    out->data = d + 2;
    out->size = size - 2;
    return true;
  }
  const char* text = reinterpret_cast<const char*>(d + 2);
  const std::size_t len = strnlen(text, size - 2);
  if (len == size - 2) return false;  // no terminator
  out->hasModuleName = true;
  out->moduleName.assign(text, len);
  out->data = d + 2 + len + 1;
  out->size = size - 2 - len - 1;
  return true;
}

// cursor_ holds the state between calls. A positive value is the lowest "PiPL" name still to be
// looked at, a negative one is the negated name of the "PiMI" being converted, and 0 means the
// walk is over. With lists named 16000 and 16001, the cursor goes 1, 16001, 16002, then 0. Only
// Load starts the walk again.
int PluginLibrary::NextPropertyList(PropertyList* list) {
  if (!module_) return 0;
  while (cursor_ > 0) {
    std::vector<uint32_t> names;
    // The names are collected afresh on each call and the smallest one not yet passed is taken, so
    // the order of enumeration does not matter.
    EnumResourceNamesA(module_, "PiPL", CollectName, reinterpret_cast<intptr_t>(&names));
    bool found = false;
    uint32_t best = 0;
    for (uint32_t n : names)
      if (int64_t(n) > int64_t(cursor_) - 1 && (!found || n < best)) best = n, found = true;
    if (!found) {
      // The cursor is still 1 only if no list has been found so far. Old descriptions are
      // therefore tried just for modules without any "PiPL" resource.
      if (cursor_ < 2) {
        cursor_ = -1;
        kindIndex_ = 0;
        break;
      }
      cursor_ = 0;
      return 0;
    }
    PluginResource r;
    // Names from 0x7FFF up are refused because best + 1 has to fit the 16-bit cursor.
    if (!ReadResource(FourCharCode("PiPL"), best, &r) || r.size < 8 || ReadLe32(r.data) != 0 || best >= 0x7FFF) {
      cursor_ = 0;  // a list of another version ends the walk
      return 0;
    }
    *list = PropertyList::FromBytes(r.data, r.size);
    cursor_ = int16_t(best + 1);
    return list->IsSet() ? 1 : 0;
  }
  static const uint32_t kKinds[4] = {FourCharCode("8BAM"), FourCharCode("8BEM"), FourCharCode("8BIF"), FourCharCode("8BFM")};
  while (cursor_ < 0) {
    PluginResource pimi;
    const uint32_t name = uint32_t(-int32_t(cursor_));
    // Old descriptions are expected under the names 1, 2, 3 and so on; the first gap ends the
    // walk.
    if (!ReadResource(FourCharCode("PiMI"), name, &pimi)) {
      cursor_ = 0;
      return 0;
    }
    while (kindIndex_ < 4) {
      // The index moves on before the kind is tried and survives the return, so the next call goes
      // on with the following kind of the same "PiMI".
      const uint32_t kind = kKinds[kindIndex_++];
      PluginResource k;
      if (!ReadResource(kind, name, &k)) continue;
      PropertyList converted = ConvertPiMI(pimi.data, pimi.size, kind, name, k.moduleName,
                                           pimi.hasModuleName ? &pimi.moduleName : nullptr);
      if (converted.IsSet()) {
        *list = converted;
        return 1;
      }
    }
    kindIndex_ = 0;
    // The lowest 16-bit value cannot be decremented, so the walk ends here.
    if (cursor_ == INT16_MIN) {
      cursor_ = 0;
      return 0;
    }
    --cursor_;
  }
  return 0;
}

// ---- code ----

HPluginX86CodeWin::HPluginX86CodeWin(std::string path, int entries)
    : library_(std::move(path)), count_(std::clamp(entries, 1, 32)), names_(std::size_t(count_)),
      entries_(std::size_t(count_), nullptr) {}

int32_t HPluginX86CodeWin::Load() {
  // The library gives negated system errors, while this class returns them positive.
  if (const int32_t r = library_.Load(true)) return -r;
  for (int i = 0; i < count_; ++i) {
    // Each entry owns one bit of the 32-bit mask defined_, which is why the constructor keeps the
    // count between 1 and 32. Entries without a name are skipped, so loading succeeds even when
    // none is named.
    if (!(defined_ & (1u << i))) continue;
    entries_[std::size_t(i)] = GetProcAddress(library_.Module(), names_[std::size_t(i)].c_str());
    if (!entries_[std::size_t(i)]) {
      // The error is fetched before Unload, whose system call could replace it. One missing entry
      // fails the whole load and leaves no addresses behind.
      const int32_t e = int32_t(GetLastError());
      Unload();
      return e;
    }
  }
  return 0;
}

void HPluginX86CodeWin::Unload() {
  library_.Unload();
  std::fill(entries_.begin(), entries_.end(), nullptr);
}

void HPluginX86CodeWin::SetEntryName(int index, const char* name) {
  // Names are fixed while the library is loaded, since the addresses were looked up from them.
  if (index < 0 || index >= count_ || library_.IsLoaded()) return;
  if (name && *name) {
    defined_ |= 1u << index;
    names_[std::size_t(index)] = std::string(name).substr(0, 260);
  } else {
    defined_ &= ~(1u << index);
    names_[std::size_t(index)].clear();
  }
}

void* HPluginX86CodeWin::GetEntry(int index) const {
  if (index < 0 || index >= count_ || !library_.IsLoaded() || !(defined_ & (1u << index))) return nullptr;
  return entries_[std::size_t(index)];
}

// ---- module objects ----

void PluginResult::Record(int32_t cls, int32_t result, const uint8_t* moduleText) {
  // Class 0 is no error and is ignored, and later errors do not replace the first one.
  if (errorClass != 0 || cls == 0) return;
  errorClass = cls;
  code = result;
  text.clear();
  // The module's text carries its length in the first byte, so no terminator is needed.
  if (moduleText) text.assign(reinterpret_cast<const char*>(moduleText + 1), moduleText[0]);
}

int32_t GenPlugin::Open() {
  // Record keeps the first error it gets, so one left from an earlier run would hide any new one.
  result_.Clear();
  if (loadState_ == 0) loadState_ = LoadCode();
  return loadState_;
}

void GenPlugin::Close() {
  if (loadState_ != 0) {
    UnloadCode();
    loadState_ = 0;
  }
}

int32_t GenPlugin::LoadCode() {
  // Having no code object is reported by the return value alone; no error is recorded.
  if (!code_) return 1;
  if (const int32_t r = code_->Load()) {
    // Negated, so that the failure is shown with the system's text.
    result_.Record(4, -r, nullptr);
    return 1;
  }
  return 0;
}

void GenPlugin::UnloadCode() {
  if (code_) code_->Unload();
}

std::string PluginNameFor(const PropertyList& list, const std::string& path) {
  std::string name;
  if (list.ShortString(FourCharCode("name"), &name)) {
    const std::size_t first = name.find_first_not_of(' ');
    // A name made up of blanks gives an empty result; the file name is used only when the property
    // is absent.
    return first == std::string::npos ? std::string() : name.substr(first);
  }
  std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  // Only the last extension goes: "blur.v2.8bf" becomes "blur.v2".
  const std::size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.resize(dot);
  return file.substr(0, 255);
}

int32_t PhotoshopPlugin::Prepare() {
  // The address is fetched anew here, after the code has been loaded. It is null, and the result
  // 1, when the code is not loaded or the description named no entry point.
  entry = code_ ? code_->GetEntry(0) : nullptr;
  return entry ? 0 : 1;
}

int32_t MapPluginResult(int32_t code) {
  // Positive codes share one class, whatever their value. Negative codes without a case of their
  // own, such as -30901, end in class 7.
  if (code > 0) return 6;
  switch (code) {
    case 0: return 0;
    case -30999: return 9;
    case -30904: return 10;
    case -30902:
    case -30900: return 8;
    case -128: return 3;
    case -108: return 105;
    default: return 7;
  }
}

int32_t PhotoshopPlugin::MapResult(int32_t code) const { return MapPluginResult(code); }

int32_t PSFilterPlugin::MapResult(int32_t code) const {
  // These two codes are given classes of their own before the general mapping, which would turn
  // both into 7.
  if (code == -30101) return 100;
  if (code == -30100) return 2;
  return PhotoshopPlugin::MapResult(code);
}

std::unique_ptr<GenPlugin> MakeFilterPlugin(const std::string& path, uint32_t hostModes, const PropertyList& list) {
  if (list.Kind() != FourCharCode("8BFM")) return nullptr;
  const uint32_t modes = list.ModeSet();
  if ((modes & hostModes) == 0) return nullptr;
  const int32_t version = list.Version();
  // The minor part is masked off first, so 0x40009 passes as version 4 while 0x50000 is refused.
  // An absent version reads as -1, which is below the limit and passes with majorVersion -1.
  if (int32_t(uint32_t(version) & 0xFFFF0000u) > 0x40000) return nullptr;
  auto p = std::unique_ptr<PSFilterPlugin>(new (std::nothrow) PSFilterPlugin);
  if (!p) return nullptr;
  p->SetName(PluginNameFor(list, path));
  p->majorVersion = version >> 16;
  p->requiredHost = list.Host();
  // The result can be ignored, because an absent category leaves the string empty.
  list.ShortString(FourCharCode("catg"), &p->category);
  p->priority = list.Priority();
  p->modeSet = modes;
  if (!list.FilterCaseInfo(p->filterCaseInfo)) {
    std::memset(p->filterCaseInfo, 0, sizeof p->filterCaseInfo);
    p->filterCaseInfo[4] = 1;  // the second case's input and output handling
    p->filterCaseInfo[5] = 1;
  }
  auto code = std::make_unique<HPluginX86CodeWin>(path, 1);
  // An empty entry name leaves entry 0 undefined. The object is still created, and the lack shows
  // up when Prepare returns 1.
  code->SetEntryName(0, list.EntryName().c_str());
  p->SetCode(std::move(code));
  return p;
}
