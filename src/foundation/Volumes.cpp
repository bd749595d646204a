/*
 * Caches what the system reports about 26 drive slots and lets volume objects find and follow
 * their slot through that cache. Lookups go through RefreshDrive, which re-reads an expired entry
 * before its flags, label or identifier are handed out. A volume object keeps its own copy of the
 * flags with a second expiry time; Refresh updates it by mount point or by label, depending on the
 * form of its name. The table, the clock and the insert-disk question are globals shared by all
 * volume objects.
 */
#include "foundation/Volumes.h"

#include <ctime>
#include <string>

#include "foundation/StdText.h"
#include "win/WinFiles.h"
#include "win/WinVolumes.h"

namespace {

using stdtext::Mb;
using stdtext::Text;

uint32_t SystemClock() { return static_cast<uint32_t>(time(nullptr)); }
// Table entries and volumes both expire by this clock. After a switch to a clock that runs behind,
// entries stay valid until it catches up, unless ResetDriveTable clears them.
uint32_t (*gClock)() = SystemClock;

short DefaultPrompt(const String&, const String&, const String&) { return 1; }
InsertDiskPrompt gPrompt = DefaultPrompt;

struct DriveEntry {
  uint32_t flags = 0;
  std::string label;
  VolumeId id;
  uint32_t validUntil = 0;
};

DriveEntry gDrives[26];

bool SameLabel(const std::string& a, const std::string& b) {
  return Mb(a).Compare(Mb(b), 2) == 0 || (a.empty() && b.empty());
}

// A name that stands for a mount point (the path form of a slot), rather than a label or source.
bool IsPathForm(const std::string& name) { return !name.empty() && name[0] == '/' && name.compare(0, 2, "//") != 0; }

void RefreshDrive(int drive) {
  DriveEntry& e = gDrives[drive];
  // An entry read at second 100 gets validUntil 101, so it answers at 100 and 101 and is read
  // again at 102. Zero marks an entry that must be read, even when the clock itself returns 0.
  if (e.validUntil >= gClock() && e.validUntil != 0) return;
  e.flags = 0;
  e.id = VolumeId();
  std::string root = WinDriveRoot(drive);
  if ((GetLogicalDrives() >> drive) & 1) {
    e.flags = GetDriveKindFlags(Mb(root));
    if (drive == 0) e.flags &= ~static_cast<uint32_t>(kDriveRemovable);
  }
  bool cache = true;
  if (e.flags & kDrivePresent) {
    if (e.flags & kDriveRemote) {
      char remote[512];
      DWORD len = sizeof remote;
      if (WNetGetConnectionA(root.c_str(), remote, &len) == ERROR_SUCCESS) {
        e.label = remote;
      } else {
        e.label = root;
        // The label is only a fallback here, so the entry is left expired and the next lookup asks
        // for the network source again.
        cache = false;
      }
    } else {
      char name[512];
      DWORD serial = 0;
      if (GetVolumeInformationA(root.c_str(), name, sizeof name, &serial, nullptr, nullptr, nullptr, 0)) {
        // A volume without a label is known by its mount point, which IsPathForm later tells apart
        // from a label.
        e.label = name[0] ? name : root;
        e.id.SetValue(static_cast<int32_t>(serial));
      }
    }
  } else {
    e.label = root;
  }
  e.validUntil = cache ? gClock() + 1 : 0;
}

}  // namespace

uint32_t GetDriveFlags(int drive) {
  if (drive < 0 || drive > 25) return 0;
  RefreshDrive(drive);
  return gDrives[drive].flags;
}

void GetDriveLabel(String& out, int drive) {
  if (drive < 0 || drive > 25) {
    out = String("ERROR");
    return;
  }
  RefreshDrive(drive);
  out = String(Mb(gDrives[drive].label));
}

void GetDriveVolumeId(VolumeId& out, int drive) {
  if (drive < 0 || drive > 25) {
    out = VolumeId();
    return;
  }
  RefreshDrive(drive);
  out = gDrives[drive].id;
}

uint32_t GetDriveKindFlags(const MBString& root) {
  std::string r = Text(root);
  switch (GetDriveTypeA(r.c_str())) {
    case DRIVE_UNKNOWN:
    case DRIVE_NO_ROOT_DIR: return 0;
    case DRIVE_REMOTE: return kDriveRemote | kDrivePresent;
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: {
      uint32_t flags = kDriveRemovable;
      // Keeps an empty drive from raising a system error box during the probe; the old mode is
      // restored before returning.
      UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
      WIN32_FIND_DATAA fd;
      std::string search = (r.size() > 1 && r.back() == '/') ? r + "*" : r + "/*";
      HANDLE h = FindFirstFileA(search.c_str(), &fd);
      DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
      // Only these four errors count as no disk. Another failure, such as a search that matches
      // nothing, still means a disk is in.
      if (err != ERROR_INVALID_DRIVE && err != 20 && err != ERROR_NOT_READY && err != 26)
        flags |= kDrivePresent | kDriveMedia;
      SetLastError(0);
      SetErrorMode(old);
      return flags;
    }
    default: return kDrivePresent;
  }
}

MBString MakeDriveName(int drive) { return Mb(WinDriveRoot(drive)); }

int DriveOfPath(const MBString& path) { return WinDriveSlot(Text(path)); }

short MapDrivePathToUnc(String& out, const char* path) {
  if (!path || path[0] != '/') return 0;
  WinVolumeInfo v;
  if (!WinVolumeOfPath(path, &v) || !v.remote) return 0;
  char remote[512];
  DWORD len = sizeof remote;
  if (WNetGetConnectionA(v.mountPoint.c_str(), remote, &len) != ERROR_SUCCESS) return 0;
  // With "//server/share" mounted at "/mnt/s", the path "/mnt/s/a.txt" leaves "/a.txt" and gives
  // "//server/share/a.txt". For the mount point "/" nothing is cut, because its only character is
  // also the separator the result needs.
  std::string rest = std::string(path).substr(v.mountPoint == "/" ? 0 : v.mountPoint.size());
  out = String(Mb(std::string(remote) + rest));
  return 1;
}

void SetInsertDiskPrompt(InsertDiskPrompt prompt) { gPrompt = prompt ? prompt : DefaultPrompt; }
void SetVolumeClock(uint32_t (*now)()) { gClock = now ? now : SystemClock; }
void ResetDriveTable() {
  for (auto& e : gDrives) e = DriveEntry();
}

// ---- NFSWinVolumeData -------------------------------------------------------------------------

NFSWinVolumeData::NFSWinVolumeData(const MBString& name, const VolumeId* hint) : NFSWinNameData(name) {
  std::string n = Text(name);
  if (!IsPathForm(n)) {
    mFlags = GetDriveKindFlags(name);
    if (hint) mId = *hint;
    mRecheck = 1;
    FindDrive();
    return;
  }
  int drive = WinDriveSlot(n);
  if (drive < 0) return;  // not a mount point: not present, known by the path
  mDrive = static_cast<int16_t>(drive);
  mFlags = GetDriveFlags(drive);
  if (!(mFlags & kDrivePresent)) return;
  String label;
  GetDriveLabel(label, drive);
  mName = label;
  GetDriveVolumeId(mId, drive);
  // A volume known by label or source is found again wherever it is mounted next; one known by
  // its mount point stays there.
  mRecheck = IsPathForm(Text(mName)) ? 0 : 1;
}

NFSWinVolumeData::~NFSWinVolumeData() = default;

// Searches from slot 25 down to 1, so of two volumes with the same label the higher slot wins, and
// slot 0 is not considered. When nothing matches, the volume is left with slot -1 and no flags,
// but mId keeps its last value.
void NFSWinVolumeData::FindDrive() {
  mDrive = -1;
  mFlags = 0;
  std::string n = Text(mName);
  for (int d = 25; d >= 1; --d) {
    uint32_t flags = GetDriveFlags(d);
    if (!(flags & kDrivePresent)) continue;
    String label;
    GetDriveLabel(label, d);
    if (!SameLabel(Text(label), n)) continue;
    mDrive = static_cast<int16_t>(d);
    mFlags = flags;
    GetDriveVolumeId(mId, d);
    mRecheck = 1;
    return;
  }
}

void NFSWinVolumeData::Refresh() {
  uint32_t now = gClock();
  if (now <= mNextRefresh) return;
  // A mount point is resolved afresh each time, since another file system may be mounted there
  // now.
  if (IsPathForm(Text(mName))) {
    mDrive = static_cast<int16_t>(DriveOfPath(mName));
    mFlags = mDrive >= 0 ? GetDriveFlags(mDrive) : 0;
    if (mDrive >= 0) GetDriveVolumeId(mId, mDrive);
  } else if (mDrive < 0) {
    FindDrive();
  } else if (mRecheck) {
    String label;
    GetDriveLabel(label, mDrive);
    // The slot may meanwhile hold another volume or none; the search then starts over and can end
    // without a slot.
    if (!SameLabel(Text(label), Text(mName)) || !(GetDriveFlags(mDrive) & kDrivePresent))
      FindDrive();
    else
      mFlags = GetDriveFlags(mDrive);
  } else {
    mFlags = GetDriveFlags(mDrive);
    GetDriveVolumeId(mId, mDrive);
  }
  // Refreshed at second 100, a volume in slot 5 looks again from 102, one in slot 0 from 104.
  mNextRefresh = now + (mDrive == 0 ? 3 : 1);
  mAttributes = (mFlags & kDrivePresent) ? FILE_ATTRIBUTE_DIRECTORY : INVALID_FILE_ATTRIBUTES;
}

void NFSWinVolumeData::Name(MBString& out) {
  if (mDrive < 0 || mRecheck) Refresh();
  out = mName;
}

void NFSWinVolumeData::NativeName(MBString& out) {
  if (IsPathForm(Text(mName))) {
    out = mName;
    return;
  }
  if (mDrive >= 0 && !mRecheck) {
    out = MakeDriveName(mDrive);
    return;
  }
  Refresh();
  // A volume mounted nowhere has no place in the file system: its names lie below a path that
  // no call can open or create (never one relative to the current folder).
  out = mDrive >= 0 ? MakeDriveName(mDrive) : Mb("/dev/null/" + Text(mName));
}

short NFSWinVolumeData::Matches(const NFSName& parent, const MBString& name, const VolumeId* id) {
  if (parent.Get() || name.IsEmpty()) return 0;
  std::string n = Text(name);
  short match = 0;
  if (!IsPathForm(n)) {
    if (mDrive >= 0) {
      if (mRecheck) Refresh();
      String label;
      // Refresh may just have lost the slot, so mDrive is tested again; without a slot the stored
      // name is compared instead.
      if (mDrive >= 0) GetDriveLabel(label, mDrive);
      match = mDrive >= 0 ? SameLabel(Text(label), n) : SameLabel(Text(mName), n);
    } else {
      Refresh();
      match = SameLabel(Text(mName), n);
    }
  } else {
    int b = WinDriveSlot(n);
    if (b < 0) {
      // A path that is no mount point matches only a volume that has no slot either and bears that
      // name.
      match = mDrive < 0 && mName.Compare(name, 0) == 0;
    } else {
      if (mRecheck) Refresh();
      match = mDrive == b;
    }
  }
  // A given identifier must agree too, which tells apart two disks with the same label.
  if (match && id) match = id->IsSame(&mId) ? 1 : 0;
  return match;
}

short NFSWinVolumeData::Exists() {
  Refresh();
  return (mFlags & kDrivePresent) ? 1 : 0;
}

short NFSWinVolumeData::IsRemovable() {
  Refresh();
  return (mFlags & kDriveRemovable) ? 1 : 0;
}

short NFSWinVolumeData::IsRemote() {
  Refresh();
  return (mFlags & kDriveRemote) ? 1 : 0;
}

short NFSWinVolumeData::IsAvailable() {
  Refresh();
  return (mFlags & kDrivePresent) ? 1 : 0;
}

// Asks again until the volume is present or the answer is not 0. The default question answers 1,
// so without an installed one the first failed check returns 0.
short NFSWinVolumeData::EnsureAvailable() {
  for (;;) {
    if (IsAvailable()) return 1;
    String format, retry, ignore;
    LoadResString(format, 20032);
    LoadResString(retry, 20058);
    LoadResString(ignore, 20060);
    std::string text = Text(format);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, Text(mName));
    if (gPrompt(String(Mb(text)), retry, ignore) != 0) return 0;
    mNextRefresh = 0;  // the user says the disk is in: look again now
  }
}

uint64_t NFSWinVolumeData::FreeSpaceKB() {
  MBString root;
  NativeName(root);
  uint64_t freeBytes = 0;
  if (!GetDiskFreeSpaceExA(Text(root).c_str(), &freeBytes, nullptr, nullptr)) return 0;
  return freeBytes / 1024;
}

short NFSWinVolumeData::Rename(const MBString& newLabel) {
  Refresh();
  if (!(mFlags & kDrivePresent) || (mFlags & kDriveRemote)) return 0;
  MBString root;
  NativeName(root);
  if (!SetVolumeLabelA(Text(root).c_str(), Text(newLabel).c_str())) return 0;
  mName = newLabel;
  // Expires the slot's entry; otherwise the old label still cached there would no longer match
  // mName, and Refresh would take the slot for another volume's.
  if (mDrive >= 0) gDrives[mDrive].validUntil = 0;
  return 1;
}
