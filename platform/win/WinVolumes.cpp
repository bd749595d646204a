/*
 * Turns the mounted file systems of a Linux machine into volumes and answers Win32-style drive
 * questions about them. A provider delivers the volume list, by default parsed from
 * /proc/self/mountinfo, and Current() reconciles that list with the shared slot table. Lookups by
 * root, path or slot go through Current() first, so slots follow mounts and unmounts without a
 * separate update call. The calls that return BOOL leave their error code through SetLastError,
 * while WNetGetConnectionA returns it directly. Installing another provider empties the slots, so
 * slot numbers obtained earlier no longer hold.
 */
#include "win/WinVolumes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

// Types that WinParseMountInfo drops, except for the mount at "/", which is kept whatever its
// type: an overlay root still counts as a volume.
const std::set<std::string, std::less<>> kPseudoTypes = {
    "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2", "mqueue", "debugfs",
    "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
    "binfmt_misc", "nsfs", "efivarfs", "rpc_pipefs", "squashfs", "ramfs", "selinuxfs", "nfsd",
    "overlay", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};

// Types that mark a volume as remote. Its label is then derived from the mount source, and the
// device lookups are skipped.
const std::set<std::string, std::less<>> kRemoteTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
    "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "lustre", "fuse.rclone"};

// Decodes the octal escapes of mountinfo fields: "\040" gives 0*64 + 4*8 + 0 = 32, a space. The
// first digit may not exceed 3, which keeps the value within one byte (\377 is 255). A backslash
// without three fitting digits is copied as it stands.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' &&
        s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// "\x20" escapes of the /dev/disk/by-* names.
std::string UnescapeHex(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      // Both digits were checked above, so stoi cannot throw here; "20" gives 32.
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Compares whole path components: "/media" and "/media/x" are below "/media", but "/media2" is
// not. "/" needs its own case because the general test would look for a second slash right after
// it.
bool Below(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Names in a /dev/disk/by-* folder, by the device number they point at.
std::map<dev_t, std::string> DeviceNames(const char* folder) {
  std::map<dev_t, std::string> names;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string path = std::string(folder) + "/" + e->d_name;
      struct stat st;
      // stat follows the link, so st_rdev is the number of the block device it points at. When two
      // names lead to one device, the one read last stays.
      if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) names[st.st_rdev] = UnescapeHex(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// Folds a UUID into a 32-bit serial by XORing its groups of eight hex digits, skipping the dashes.
// "1234-ABCD" has just one group and becomes 0x1234ABCD; a UUID of 32 digits is the XOR of four
// words.
uint32_t FoldUuid(const std::string& uuid) {
  uint32_t v = 0;
  int nibbles = 0;
  uint32_t part = 0;
  for (char c : uuid) {
    if (!isxdigit(static_cast<unsigned char>(c))) continue;
    part = part * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
    if (++nibbles == 8) {
      v ^= part;
      part = 0;
      nibbles = 0;
    }
  }
  // A last group of fewer than eight digits is still mixed in; after a full group part is 0 and
  // changes nothing.
  return v ^ part;
}

bool ReadFlagFile(const std::string& path) {
  std::ifstream in(path);
  int v = 0;
  // A file that is missing or does not start with a number counts as a cleared flag.
  return (in >> v) && v != 0;
}

// sysfs keeps the removable flag with the whole disk, not with its partitions. When the device has
// no flag of its own, its link is resolved and the parent folder asked: 8:17 may resolve to
// ".../sdb/sdb1", whose parent is ".../sdb".
bool DeviceRemovable(unsigned major, unsigned minor) {
  char base[64];
  snprintf(base, sizeof base, "/sys/dev/block/%u:%u", major, minor);
  struct stat st;
  std::string flag = std::string(base) + "/removable";
  if (stat(flag.c_str(), &st) == 0) return ReadFlagFile(flag);
  char real[PATH_MAX];
  if (realpath(base, real)) {
    std::string parent(real);
    parent = parent.substr(0, parent.rfind('/'));
    return ReadFlagFile(parent + "/removable");
  }
  return false;
}

// Brings network sources to one form: "server:/share" becomes "//server" + "/share", and a source
// that starts with "//" stays. Find() compares against this text.
std::string NetworkName(const std::string& source) {
  if (source.rfind("//", 0) == 0) return source;
  size_t colon = source.find(":/");
  if (colon != std::string::npos && colon > 0) return "//" + source.substr(0, colon) + source.substr(colon + 1);
  return source;
}

// The default provider. It caches the parsed table, asks statvfs afresh for free space, and
// refuses to change labels.
class MountTableProvider : public WinVolumeProvider {
 public:
  // The table is read again at most once a second: names are resolved against it constantly.
  std::vector<WinVolumeInfo> Volumes() override {
    auto now = std::chrono::steady_clock::now();
    // mRead forces the first read, since mWhen holds no real time until then. Within the second a
    // new mount may still be absent from the answer.
    if (mRead && now - mWhen < std::chrono::seconds(1)) return mVolumes;
    std::ifstream in("/proc/self/mountinfo");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mVolumes = WinParseMountInfo(text, true);
    // Inside a chroot the mount that holds "/" lies outside it and is not listed: the root is
    // still the system volume.
    if (std::none_of(mVolumes.begin(), mVolumes.end(), [](const WinVolumeInfo& v) { return v.mountPoint == "/"; })) {
      WinVolumeInfo root;
      root.mountPoint = "/";
      struct statvfs sv;
      if (statvfs("/", &sv) == 0) root.serial = static_cast<uint32_t>(sv.f_fsid);
      mVolumes.insert(mVolumes.begin(), std::move(root));
    }
    mWhen = now;
    mRead = true;
    return mVolumes;
  }
  bool FreeSpace(const std::string& mountPoint, uint64_t* freeBytes, uint64_t* totalBytes) override {
    struct statvfs sv;
    if (statvfs(mountPoint.c_str(), &sv) != 0) return false;
    *freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    *totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    return true;
  }
  bool SetLabel(const std::string&, const std::string&) override { return false; }

 private:
  std::vector<WinVolumeInfo> mVolumes;
  std::chrono::steady_clock::time_point mWhen;
  bool mRead = false;
};

MountTableProvider gMountTable;
WinVolumeProvider* gProvider = &gMountTable;
std::string gSlots[26];

// Current volumes, with the slot table brought up to date.
std::vector<WinVolumeInfo> Current() {
  // Works on the provider's copy of the list. The root goes to the front so that it gets the first
  // free slot when the table is empty.
  std::vector<WinVolumeInfo> vols = gProvider->Volumes();
  std::stable_partition(vols.begin(), vols.end(), [](const WinVolumeInfo& v) { return v.mountPoint == "/"; });
  // Slots of vanished volumes are released before new ones are placed, so that a newcomer can take
  // a slot freed in the same pass.
  for (auto& slot : gSlots) {
    if (slot.empty()) continue;
    bool still = std::any_of(vols.begin(), vols.end(), [&](const WinVolumeInfo& v) { return v.mountPoint == slot; });
    if (!still) slot.clear();
  }
  for (const auto& v : vols) {
    if (std::find(std::begin(gSlots), std::end(gSlots), v.mountPoint) != std::end(gSlots)) continue;
    // Counting from 1 leaves slot 0 empty. With slots 1 and 3 taken, a new volume gets 2. When the
    // 25 slots are full, the volume stays in the list without a slot.
    for (int i = 1; i < 26; ++i) {
      if (gSlots[i].empty()) {
        gSlots[i] = v.mountPoint;
        break;
      }
    }
  }
  return vols;
}

// Drops trailing slashes but keeps "/" itself. A network name loses at most one: "//server/share/"
// becomes "//server/share".
std::string TrimRoot(std::string_view root) {
  std::string r(root);
  while (r.size() > 1 && r.back() == '/' && r.compare(0, 2, "//") != 0) r.pop_back();
  if (r.size() > 2 && r.compare(0, 2, "//") == 0 && r.back() == '/') r.pop_back();
  return r;
}

// Tries mount points first, then the labels of remote volumes for a root starting with "//". The
// result points into vols, so the caller must keep that vector alive while using it.
const WinVolumeInfo* Find(const std::vector<WinVolumeInfo>& vols, std::string_view root) {
  std::string r = TrimRoot(root);
  for (const auto& v : vols)
    if (v.mountPoint == r) return &v;
  if (r.compare(0, 2, "//") == 0)
    for (const auto& v : vols)
      if (v.remote && v.label == r) return &v;
  return nullptr;
}

// A null buffer means the text is not wanted and counts as success. The size must leave room for
// the terminator: "CAMERA" needs at least 7. Nothing is written when it does not fit.
bool CopyText(const std::string& text, char* buffer, DWORD size) {
  if (!buffer) return true;
  if (size <= text.size()) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

void WinSetVolumeProvider(WinVolumeProvider* provider) {
  gProvider = provider ? provider : &gMountTable;
  for (auto& slot : gSlots) slot.clear();
}

std::vector<WinVolumeInfo> WinParseMountInfo(std::string_view text, bool withDeviceFacts) {
  std::map<dev_t, std::string> labels, uuids;
  if (withDeviceFacts) {
    labels = DeviceNames("/dev/disk/by-label");
    uuids = DeviceNames("/dev/disk/by-uuid");
  }
  std::vector<WinVolumeInfo> vols;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string tok;
    while (fields >> tok) f.push_back(tok);
    auto dash = std::find(f.begin(), f.end(), "-");
    // At least six fields must stand before the "-" and two after it, because the number of
    // optional fields in between varies. In "36 35 8:17 / /media/user/CAMERA rw - vfat /dev/sdb1
    // rw" the dash is at index 6, and the type and source follow it.
    if (f.size() < 6 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6) continue;
    WinVolumeInfo v;
    // Unescaping comes after the split: a space inside a name is written as \040 and would
    // otherwise break the field in two.
    v.mountPoint = Unescape(f[4]);
    v.fsType = *(dash + 1);
    v.source = Unescape(*(dash + 2));
    unsigned major = 0, minor = 0;
    if (sscanf(f[2].c_str(), "%u:%u", &major, &minor) != 2) continue;
    if (v.mountPoint.empty() || v.mountPoint[0] != '/') continue;
    bool isRoot = v.mountPoint == "/";
    if (!isRoot) {
      if (kPseudoTypes.count(v.fsType)) continue;
      if (Below(v.mountPoint, "/proc") || Below(v.mountPoint, "/sys") || Below(v.mountPoint, "/dev") ||
          (Below(v.mountPoint, "/run") && !Below(v.mountPoint, "/run/media")) || Below(v.mountPoint, "/snap"))
        continue;
    }
    v.remote = kRemoteTypes.count(v.fsType) != 0;
    if (v.remote) {
      v.label = NetworkName(v.source);
    } else if (withDeviceFacts) {
      dev_t dev = makedev(major, minor);
      if (auto it = labels.find(dev); it != labels.end()) v.label = it->second;
      if (auto it = uuids.find(dev); it != uuids.end()) v.serial = FoldUuid(it->second);
      v.removable = DeviceRemovable(major, minor);
      // Without a UUID the serial is still at its default, and the file system's own id stands in
      // for it.
      if (v.serial == 0xFFFFFFFFu) {
        struct statvfs sv;
        if (statvfs(v.mountPoint.c_str(), &sv) == 0) v.serial = static_cast<uint32_t>(sv.f_fsid);
      }
    }
    // Mounts in the desktop's media folders count as removable even if the kernel's flag says
    // otherwise, unless they are remote. This holds without device facts too.
    if (Below(v.mountPoint, "/media") || Below(v.mountPoint, "/run/media")) v.removable = !v.remote;
    // A later mount on the same point hides the earlier one.
    vols.erase(std::remove_if(vols.begin(), vols.end(), [&](const WinVolumeInfo& o) { return o.mountPoint == v.mountPoint; }),
               vols.end());
    // The move comes last because the removal above still compares v.mountPoint.
    vols.push_back(std::move(v));
  }
  return vols;
}

std::string WinDriveRoot(int slot) {
  if (slot < 0 || slot > 25) return {};
  // Called for its effect on gSlots; the returned list is not needed.
  Current();
  return gSlots[slot];
}

int WinDriveSlot(std::string_view root) {
  std::vector<WinVolumeInfo> vols = Current();
  const WinVolumeInfo* v = Find(vols, root);
  if (!v) return -1;
  for (int i = 0; i < 26; ++i)
    if (gSlots[i] == v->mountPoint) return i;
  // Reached for a volume that is mounted but found no free slot.
  return -1;
}

bool WinVolumeOfPath(std::string_view path, WinVolumeInfo* volume) {
  // The longest match wins: for "/media/user/CAMERA/DCIM" the mount "/media/user/CAMERA" (18
  // characters) beats "/".
  std::vector<WinVolumeInfo> vols = Current();
  const WinVolumeInfo* best = nullptr;
  for (const auto& v : vols)
    if (Below(path, v.mountPoint) && (!best || v.mountPoint.size() > best->mountPoint.size())) best = &v;
  if (!best) return false;
  if (volume) *volume = *best;
  return true;
}

bool WinVolumeAt(std::string_view root, WinVolumeInfo* volume) {
  std::vector<WinVolumeInfo> vols = Current();
  const WinVolumeInfo* v = Find(vols, root);
  if (v && volume) *volume = *v;
  return v != nullptr;
}

std::string WinFileSystemOf(std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  WinVolumeInfo table;
  const bool listed = WinVolumeOfPath(path, &table);
  // A provider of its own (tests) describes every file system there is.
  if (gProvider != &gMountTable) return listed ? table.mountPoint : std::string();
  // The nearest existing folder, then up while the device stays the same.
  std::string here = TrimRoot(path);
  struct stat st {};
  // Cuts off trailing components until an existing folder is left, so a path about to be created
  // gets the file system it would land on.
  while (::stat(here.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (here == "/") return listed ? table.mountPoint : std::string("/");
    const size_t slash = here.rfind('/');
    here = slash == 0 ? "/" : here.substr(0, slash);
  }
  const dev_t dev = st.st_dev;
  // Climbs until the parent lies on another device; here is then the top folder of the file
  // system.
  while (here != "/") {
    const size_t slash = here.rfind('/');
    const std::string up = slash == 0 ? "/" : here.substr(0, slash);
    struct stat ust {};
    if (::stat(up.c_str(), &ust) != 0 || ust.st_dev != dev) break;
    here = up;
  }
  // The table's volume where it is the same file system or lies below the one found.
  if (listed && (here.size() <= table.mountPoint.size() || !Below(here, table.mountPoint))) return table.mountPoint;
  // Here lies deeper than the table's volume: for "/tmp/x" with a tmpfs on "/tmp" and just "/"
  // listed, the answer is "/tmp".
  return here;
}

DWORD GetLogicalDrives() {
  Current();
  DWORD mask = 0;
  for (int i = 0; i < 26; ++i)
    if (!gSlots[i].empty()) mask |= 1u << i;
  return mask;
}

UINT GetDriveTypeA(const char* root) {
  WinVolumeInfo v;
  if (!root || !WinVolumeAt(root, &v)) return DRIVE_NO_ROOT_DIR;
  // Remote is tested before removable, so a provider that sets both flags gets DRIVE_REMOTE.
  if (v.remote) return DRIVE_REMOTE;
  if (v.removable) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

BOOL GetVolumeInformationA(const char* root, char* nameBuffer, DWORD nameSize, DWORD* serial,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, char* fsNameBuffer,
                           DWORD fsNameSize) {
  WinVolumeInfo v;
  if (!root || !WinVolumeAt(root, &v)) {
    SetLastError(ERROR_INVALID_DRIVE);
    return FALSE;
  }
  // The label is copied first, so it may already be written when the type's buffer proves too
  // small. The numeric outputs are untouched on failure.
  if (!CopyText(v.label, nameBuffer, nameSize) || !CopyText(v.fsType, fsNameBuffer, fsNameSize)) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (serial) *serial = v.serial;
  if (maxComponentLength) *maxComponentLength = 255;
  if (fileSystemFlags) *fileSystemFlags = 0;
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(const char* root, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes) {
  WinVolumeInfo v;
  uint64_t freeBytes = 0, total = 0;
  // Taken when root is itself the top of an unlisted file system. A plain folder fails the
  // comparison with WinFileSystemOf and ends as an invalid drive below.
  if (root && !WinVolumeAt(root, &v) && root[0] == '/' && WinFileSystemOf(root) == TrimRoot(root)) {
    // A file system the table leaves out (a tmpfs): asked itself, never the volume above it.
    struct statvfs sv {};
    if (::statvfs(root, &sv) != 0) {
      SetLastError(ERROR_INVALID_DRIVE);
      return FALSE;
    }
    freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    total = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
  } else if (!root || !WinVolumeAt(root, &v) || !gProvider->FreeSpace(v.mountPoint, &freeBytes, &total)) {
    SetLastError(ERROR_INVALID_DRIVE);
    return FALSE;
  }
  // Both free counts receive the same number, and null outputs are skipped.
  if (freeBytesAvailable) *freeBytesAvailable = freeBytes;
  if (totalBytes) *totalBytes = total;
  if (totalFreeBytes) *totalFreeBytes = freeBytes;
  return TRUE;
}

BOOL SetVolumeLabelA(const char* root, const char* label) {
  WinVolumeInfo v;
  if (!root || !label || !WinVolumeAt(root, &v)) {
    SetLastError(ERROR_INVALID_DRIVE);
    return FALSE;
  }
  // The mount table provider refuses every label, so with it this ends in ERROR_ACCESS_DENIED.
  if (!gProvider->SetLabel(v.mountPoint, label)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD WNetGetConnectionA(const char* localRoot, char* remoteName, DWORD* length) {
  WinVolumeInfo v;
  if (!localRoot || !length || !WinVolumeAt(localRoot, &v) || !v.remote) return ERROR_NOT_CONNECTED;
  // A null or short buffer is answered with the size needed, terminator included: "//server/share"
  // has 14 characters and asks for 15. On success *length keeps the caller's value.
  if (!remoteName || *length <= v.label.size()) {
    *length = static_cast<DWORD>(v.label.size() + 1);
    return ERROR_MORE_DATA;
  }
  memcpy(remoteName, v.label.c_str(), v.label.size() + 1);
  return ERROR_SUCCESS;
}
