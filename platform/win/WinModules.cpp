// Win32 module loading on Linux shared objects (see WinModules.h).
#include "win/WinModules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include "win/LittleEndian.h"

struct WinResource : WinResourceEntry {};

// Owns the dlopen handle and a copy of the resource table; the offsets in resources count from the
// start of table.
struct WinModule {
  std::string path;
  // Null for a module loaded as a data file, in which GetProcAddress finds nothing.
  void* code = nullptr;
  std::vector<uint8_t> table;
  std::vector<WinResource> resources;
};

namespace {

// A module file's table is small; a file larger than this is not read whole.
constexpr std::size_t kMaxModuleFile = 256u << 20;
// Applies to the section and the side file alike.
constexpr std::size_t kMaxTable = 16u << 20;
constexpr std::size_t kMaxResources = 4096;


uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t Le64(const uint8_t* p) { return uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32; }

// Refuses anything but a regular file and checks the size before allocating. A file that shrank
// after stat gives a short read and fails.
bool ReadFile(const std::string& path, std::size_t limit, std::vector<uint8_t>* out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) > limit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->resize(std::size_t(st.st_size));
  in.read(reinterpret_cast<char*>(out->data()), std::streamsize(out->size()));
  return std::size_t(in.gcount()) == out->size();
}

// The table of the module file: its section, else the side file.
bool ReadTable(const std::string& path, std::vector<uint8_t>* table) {
  std::vector<uint8_t> image;
  if (ReadFile(path, kMaxModuleFile, &image)) {
    std::size_t offset = 0, length = 0;
    // A missing or oversized section is no error yet: control falls through to the side file, path
    // + ".rsrc".
    if (FindElfSection(image.data(), image.size(), ".tqrsrc", &offset, &length) && length <= kMaxTable) {
      table->assign(image.begin() + std::ptrdiff_t(offset), image.begin() + std::ptrdiff_t(offset + length));
      return true;
    }
  }
  return ReadFile(path + ".rsrc", kMaxTable, table);
}

// A null type matches nothing, not everything.
bool TypeEquals(const std::string& a, const char* b) { return b && a == b; }

}  // namespace

bool FindElfSection(const uint8_t* image, std::size_t size, const char* name, std::size_t* offset,
                    std::size_t* length) {
  // Accepts only 64-bit (class 2) little-endian (data 1) ELF images; 64 bytes is the size of that
  // file header, so the fixed offsets read below lie inside the image.
  if (!image || size < 64 || std::memcmp(image, "\x7f" "ELF", 4) != 0 || image[4] != 2 || image[5] != 1)
    return false;
  const uint64_t shoff = Le64(image + 0x28);
  const uint16_t entsize = Le16(image + 0x3A), count = Le16(image + 0x3C), strIndex = Le16(image + 0x3E);
  // Compares by subtraction after checking shoff against size, because shoff + count * 64 could
  // wrap for a huge shoff.
  if (entsize != 64 || count == 0 || strIndex >= count || shoff > size || uint64_t(count) * 64 > size - shoff)
    return false;
  auto header = [&](uint32_t i) { return image + shoff + uint64_t(i) * 64; };
  // Section names are offsets into this one string section, so its bounds are checked before a
  // name is read.
  const uint8_t* strs = header(strIndex);
  const uint64_t strOff = Le64(strs + 0x18), strSize = Le64(strs + 0x20);
  if (strOff > size || strSize > size - strOff) return false;
  const std::size_t nameLength = std::strlen(name);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* h = header(i);
    const uint32_t at = ReadLe32(h);
    // The compared length includes the terminating zero, so ".tqrsrc2" does not pass for
    // ".tqrsrc", and the comparison stays inside the string section.
    if (at >= strSize || strSize - at < nameLength + 1) continue;
    if (std::memcmp(image + strOff + at, name, nameLength + 1) != 0) continue;
    const uint32_t type = ReadLe32(h + 4);
    const uint64_t off = Le64(h + 0x18), len = Le64(h + 0x20);
    if (type == 8 /* no bits in the file */ || off > size || len > size - off) return false;
    *offset = std::size_t(off);
    *length = std::size_t(len);
    return true;
  }
  return false;
}

// Reads records of a 16-byte header (8 bytes of type, then name and size as 32-bit numbers)
// followed by data padded to 4 bytes. A header with an all-zero type ends the table; running out
// of bytes before it is a failure, and entries may then hold the records read so far.
bool ParseResourceTable(const uint8_t* bytes, std::size_t size, std::vector<WinResourceEntry>* entries) {
  entries->clear();
  std::size_t at = 0;
  while (true) {
    // at never exceeds size here, so the subtraction cannot wrap; the end record too must have its
    // full 16 bytes.
    if (size - at < 16 || !bytes) return false;
    const uint8_t* r = bytes + at;
    if (std::all_of(r, r + 8, [](uint8_t c) { return c == 0; })) return true;
    WinResourceEntry e;
    // A type of exactly 8 characters has no terminating zero, hence strnlen.
    e.type.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 8));
    e.name = ReadLe32(r + 8);
    e.size = ReadLe32(r + 12);
    e.offset = at + 16;
    if (e.size > size - e.offset || entries->size() >= kMaxResources) return false;
    entries->push_back(e);
    // A record at 0 with 5 bytes of data has offset 16, and the next starts at 24.
    at = e.offset + ((e.size + 3) & ~std::size_t(3));
    // The padding of the last data may reach past the end even when the data does not.
    if (at > size) return false;
  }
}

// The resource table is required in both modes: a shared object without one fails with
// ERROR_BAD_EXE_FORMAT before dlopen runs. Each success returns a new module, to be released with
// FreeLibrary.
HMODULE LoadLibraryExA(const char* path, HANDLE, DWORD flags) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat st {};
  if (::stat(path, &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto* m = new (std::nothrow) WinModule;
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->path = path;
  std::vector<WinResourceEntry> entries;
  if (!ReadTable(m->path, &m->table) || !ParseResourceTable(m->table.data(), m->table.size(), &entries)) {
    delete m;
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  for (const WinResourceEntry& e : entries) m->resources.push_back(WinResource{e});
  // As a data file only the table is read, and no code of the module is loaded or run.
  if (!(flags & LOAD_LIBRARY_AS_DATAFILE)) {
    m->code = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m->code) {
      delete m;
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  return m;
}

// Ends the resource handles and data pointers taken from the module as well, since they point into
// it.
BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  if (module->code) ::dlclose(module->code);
  delete module;
  return TRUE;
}

void* GetProcAddress(HMODULE module, const char* name) {
  void* p = module && module->code && name ? ::dlsym(module->code, name) : nullptr;
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return p;
}

// A callback that returns FALSE stops the walk, but the result is still TRUE; FALSE means that no
// resource had the type or an argument was null.
BOOL EnumResourceNamesA(HMODULE module, const char* type, ENUMRESNAMEPROCA callback, intptr_t param) {
  if (!module || !callback) return FALSE;
  bool any = false;
  for (const WinResource& r : module->resources) {
    if (!TypeEquals(r.type, type)) continue;
    any = true;
    if (!callback(module, type, MAKEINTRESOURCEA(r.name), param)) return TRUE;
  }
  if (!any) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return any ? TRUE : FALSE;
}

// Finds resources by number only. The result points into module->resources, which does not change
// after loading, so it holds until FreeLibrary.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
  if (!module || !IS_INTRESOURCE(name)) return nullptr;
  const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(name));
  for (const WinResource& r : module->resources)
    if (r.name == id && TypeEquals(r.type, type)) return &r;
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) { return module && resource ? DWORD(resource->size) : 0; }

// Points straight into the module's table: nothing is copied and the caller frees nothing.
// ParseResourceTable has already checked that the whole resource lies inside.
const void* LoadResource(HMODULE module, HRSRC resource) {
  return module && resource ? module->table.data() + resource->offset : nullptr;
}

// Codes without a text here give an empty string, which callers must expect.
std::string SystemErrorMessage(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
    case ERROR_BAD_EXE_FORMAT: return "The file is not a valid module.";
    default: return std::string();
  }
}
