#pragma once
// The Win32 registry calls over per-hive text files:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/Tessaly/user.reg
//   HKEY_LOCAL_MACHINE  $XDG_CONFIG_HOME/Tessaly/machine.reg (read from /etc/xdg/Tessaly/machine.reg
//                       while the user has none)
// Every change rewrites the hive's file through "<file>.new", renamed over the old file only when
// complete. A damaged file is renamed to "<file>.damaged" (then ".damaged.1", ...) and read as empty.
// Key names compare without regard to ASCII case; a key's "Software" child always exists.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

struct WinRegKey;
typedef WinRegKey* HKEY;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, const char* keyClass, DWORD options,
                     DWORD access, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
                      FILETIME* lastWrite);
// nameLength: buffer size in, name length without the zero out.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWrite);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataLength);
// With data null: type and size only. A too small buffer gives ERROR_MORE_DATA and the size.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataLength);
LONG RegDeleteValueA(HKEY key, const char* name);
// Deletes a key that has no sub-keys.
LONG RegDeleteKeyA(HKEY key, const char* subKey);

// One key of a hive held in memory.
struct WinRegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};
struct WinRegNode {
  std::string name;
  std::string keyClass;
  std::vector<WinRegValue> values;
  std::vector<std::unique_ptr<WinRegNode>> children;
};

// Reads a hive file's text into root; false (root left empty) when the text is damaged.
bool WinRegParse(std::string_view text, WinRegNode* root);
// The file text of a hive.
std::string WinRegFormat(const WinRegNode& root);

// While held (the program's start, until its first window is on the screen), a change still
// rewrites its hive's file at once but leaves the flush to the disk for later: the end of the hold
// (at the latest at exit) flushes once each file written meanwhile.
void WinRegHoldFlush();
void WinRegEndHeldFlush();

// Test hooks: the folders the hive files live in (empty: the XDG folders), a hive that cannot be
// opened at all, and forgetting every loaded hive (open keys become stale).
void WinRegSetFolders(const std::string& userFolder, const std::string& systemFolder);
void WinRegDenyHive(HKEY hive, bool deny);
void WinRegReset();
// The file a hive is written to.
std::string WinRegHivePath(HKEY hive);
// The folder of the user's settings ($XDG_CONFIG_HOME/Tessaly): used only while it is the user's
// alone (ownfile::CheckFolder); otherwise the settings are neither read from it nor written.
std::string WinRegUserFolder();
// True once after a damaged hive file was set aside and read as empty keys (settings were reset);
// the program tells the user through the toolkit.
bool WinRegTakeResetNotice();
