#pragma once
// Win32 module loading and module resources, on Linux shared objects. A module's resources are a
// table in the ELF section ".tqrsrc" of the file, or in a side file named after it with ".rsrc"
// appended; the table is read from the file without loading the code. LoadLibraryExA with
// LOAD_LIBRARY_AS_DATAFILE reads only the table (no code of the module runs); without it the
// shared object is also loaded (dlopen) and GetProcAddress finds its exported functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/WinFiles.h"
#include "win/WinTypes.h"

struct WinModule;
typedef WinModule* HMODULE;
struct WinResource;
typedef const WinResource* HRSRC;

enum : DWORD { LOAD_LIBRARY_AS_DATAFILE = 0x2, LOAD_WITH_ALTERED_SEARCH_PATH = 0x8 };

#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L

// A numeric resource name, as MAKEINTRESOURCE makes it.
inline const char* MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// Null on failure, with the last error set (ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT when the file
// is no module with a resource table, ERROR_MOD_NOT_FOUND when the code cannot be loaded).
HMODULE LoadLibraryExA(const char* path, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Null (ERROR_PROC_NOT_FOUND) when the name is not exported or the module was read as data only.
void* GetProcAddress(HMODULE module, const char* name);

typedef BOOL (*ENUMRESNAMEPROCA)(HMODULE module, const char* type, const char* name, intptr_t param);
// Calls back with each numeric name of the type, in table order, until the callback answers FALSE.
// FALSE (ERROR_RESOURCE_DATA_NOT_FOUND) when the module has no resource of the type.
BOOL EnumResourceNamesA(HMODULE module, const char* type, ENUMRESNAMEPROCA callback, intptr_t param);
// The resource of the type (a name of up to 8 characters) and numeric name; null when missing.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes stay valid while the module is loaded.
const void* LoadResource(HMODULE module, HRSRC resource);
inline const void* LockResource(const void* data) { return data; }

// The system's text for an error code this stand-in sets; empty for others.
std::string SystemErrorMessage(DWORD code);

// ---- the reading, exposed for tests and fuzzing ----

struct WinResourceEntry {
  std::string type;
  uint32_t name = 0;
  std::size_t offset = 0;  // into the table's bytes
  std::size_t size = 0;
};
// Parses a resource table; false when it is damaged (nothing past the damage is kept).
bool ParseResourceTable(const uint8_t* bytes, std::size_t size, std::vector<WinResourceEntry>* entries);
// The bytes of a named section of a 64-bit little-endian ELF file image; false when there is none.
bool FindElfSection(const uint8_t* image, std::size_t size, const char* name, std::size_t* offset,
                    std::size_t* length);
