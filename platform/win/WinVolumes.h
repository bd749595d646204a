#pragma once
// Volumes and "drives" on Linux. A volume is a mounted file system (/proc/self/mountinfo); its
// root text is its mount point. The 26 drive slots of the Win32 calls hold the volumes in a stable
// order: slot 0 (A) stays empty, a volume keeps its slot while it is mounted, new volumes take the
// lowest free slot, the root file system first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

struct WinVolumeInfo {
  std::string mountPoint;  // "/", "/media/user/CAMERA"
  std::string source;      // "/dev/sdb1", "//server/share"
  std::string fsType;
  std::string label;       // file-system label, or the share for a network file system; may be empty
  uint32_t serial = 0xFFFFFFFFu;
  bool removable = false;
  bool remote = false;
};

// Where the volumes come from; tests install a fake one.
class WinVolumeProvider {
 public:
  virtual ~WinVolumeProvider() = default;
  virtual std::vector<WinVolumeInfo> Volumes() = 0;
  virtual bool FreeSpace(const std::string& mountPoint, uint64_t* freeBytes, uint64_t* totalBytes) = 0;
  virtual bool SetLabel(const std::string& mountPoint, const std::string& label) = 0;
};

// Installs a provider (not owned); null returns to the mount table. Clears the slot table.
void WinSetVolumeProvider(WinVolumeProvider* provider);

// The volumes of a mountinfo text: real and network file systems, without the kernel's own.
// Labels, serials and the removable flag are looked up through /dev/disk and /sys when
// withDeviceFacts is set.
std::vector<WinVolumeInfo> WinParseMountInfo(std::string_view text, bool withDeviceFacts);

// Mount point of slot 0-25 (empty when the slot holds nothing).
std::string WinDriveRoot(int slot);
// Slot whose mount point is root (a trailing "/" is ignored), or whose network source is root; -1.
int WinDriveSlot(std::string_view root);
// The volume whose mount point is the longest leading part of an absolute path; false when none.
bool WinVolumeOfPath(std::string_view path, WinVolumeInfo* volume);
// The volume at a root (mount point or network source); false when nothing is mounted there.
bool WinVolumeAt(std::string_view root, WinVolumeInfo* volume);
// The mount point of the file system that holds an absolute path (its nearest existing folder):
// the table's volume, or a file system mounted below it that the table leaves out (a tmpfs, a
// bind mount). Empty for a relative path.
std::string WinFileSystemOf(std::string_view path);

// Bit n set when slot n holds a volume.
DWORD GetLogicalDrives();
// DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, or DRIVE_NO_ROOT_DIR when root names no volume.
UINT GetDriveTypeA(const char* root);
BOOL GetVolumeInformationA(const char* root, char* nameBuffer, DWORD nameSize, DWORD* serial,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, char* fsNameBuffer,
                           DWORD fsNameSize);
// Free and total bytes as 64-bit counts.
BOOL GetDiskFreeSpaceExA(const char* root, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes);
BOOL SetVolumeLabelA(const char* root, const char* label);
// The network source ("//server/share") of a network volume's root; ERROR_NOT_CONNECTED otherwise.
DWORD WNetGetConnectionA(const char* localRoot, char* remoteName, DWORD* length);
