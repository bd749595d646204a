#pragma once
// Win32 file and folder calls on POSIX. Paths are POSIX paths ("/" separators, exact case);
// there is no "\\?\" prefix and no drive letter.
#include "win/WinTypes.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
// Symbolic links and the mount points of other file systems (entries a search must not enter).
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOOPENFILEERRORBOX 0x8000u

#define MAX_PATH 260

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
};

// Attribute word: read-only when the owner may not write, hidden for a name starting with "."
// or carrying the extended attribute "user.hidden", directory; INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesA(const char* path);
// Writes the read-only bit (owner write permission) and the hidden bit ("user.hidden").
BOOL SetFileAttributesA(const char* path, DWORD attributes);

// Opens a file (never a folder); GetFileSize gives both halves of the 64-bit size; GetFileTime gives
// FILETIMEs (creation from the statx birth time when the file system has one, else the write time).
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL CloseHandle(HANDLE handle);

BOOL DeleteFileA(const char* path);
BOOL RemoveDirectoryA(const char* path);
// Fails when the target exists; a file moved to another file system is copied, then removed.
BOOL MoveFileA(const char* from, const char* to);
// With failIfExists an existing target is never touched. Keeps the last-write time.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL CreateDirectoryA(const char* path, void* security);

// search is "folder/pattern"; the pattern's "*" and "?" match without regard to case, and "name.*"
// also matches "name". Entries include "." and "..".
HANDLE FindFirstFileA(const char* search, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Whether a name matches a Windows wildcard pattern (the rules FindFirstFileA follows).
bool WinPatternMatches(const char* pattern, const char* name);

// Nothing on Linux shows critical-error boxes; kept for the callers' bracketing.
UINT SetErrorMode(UINT mode);

// Length with the terminating zero when the buffer is too small (or null), else the length copied.
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
// The temporary folder ($TMPDIR, else /tmp) with a trailing "/".
DWORD GetTempPathA(DWORD bufferLength, char* buffer);
// The command line: arguments from /proc/self/cmdline, quoted when they hold a space.
const char* GetCommandLineA();
// Replaces what GetCommandLineA answers (tests); null returns to the process's own.
void WinSetCommandLine(const char* text);
