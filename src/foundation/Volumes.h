#pragma once
// Volumes and the drive table. On Linux the 26 drive slots hold the mounted file systems
// (platform/win/WinVolumes.h): slot 0 stays empty, a slot's "path form" is its mount point, and a
// volume is known by its label, by its network source ("//server/share"), or, without either,
// by its mount point.
#include "foundation/NFSWinNameData.h"

// Drive flags.
enum : uint32_t {
  kDriveMedia = 0x04,      // a removable drive holding a disk
  kDrivePresent = 0x08,
  kDriveRemote = 0x10,
  kDriveRemovable = 0x20,
};

class NFSWinVolumeData : public NFSWinNameData {
 public:
  // name: a mount point, a label or a network source; hint: identifier to keep, or null.
  NFSWinVolumeData(const MBString& name, const VolumeId* hint);
  ~NFSWinVolumeData() override;

  short Kind() override { return kNameVolume; }
  void Name(MBString& out) override;
  void NativeName(MBString& out) override;
  short Matches(const NFSName& parent, const MBString& name, const VolumeId* id) override;
  short Exists() override;
  short IsRemovable() override;
  short IsRemote() override;
  short IsAvailable() override;
  short EnsureAvailable() override;
  const VolumeId* GetVolumeId() override { return &mId; }
  uint64_t FreeSpaceKB() override;
  short Delete() override { return 0; }
  short Rename(const MBString& newLabel) override;
  short MoveInto(const NFSName&) override { return 0; }
  short CopyTo(const NFSName&) override { return 0; }
  short CreateFolder(short) override { return 0; }
  void Refresh() override;

  int16_t Drive() const { return mDrive; }
  uint32_t Flags() const { return mFlags; }

 private:
  void FindDrive();

  int16_t mDrive = -1;
  int16_t mRecheck = 0;
  uint32_t mFlags = 0;
  VolumeId mId;
  uint32_t mNextRefresh = 0;
};

// Drive table (slots 0-25), each entry re-read at most once a second.
uint32_t GetDriveFlags(int drive);
void GetDriveLabel(String& out, int drive);  // "ERROR" outside 0-25
void GetDriveVolumeId(VolumeId& out, int drive);
uint32_t GetDriveKindFlags(const MBString& root);
// Slot's path form (its mount point; empty when the slot holds nothing).
MBString MakeDriveName(int drive);
// Slot whose mount point is the path, or -1.
int DriveOfPath(const MBString& path);
// The network path of a path on a mounted network file system (source, then the rest of the path).
short MapDrivePathToUnc(String& out, const char* path);

// The insert-disk question: answers 0 for the first button (Retry), 1 for the second (Ignore).
using InsertDiskPrompt = short (*)(const String& message, const String& retry, const String& ignore);
// Installs the question (the toolkit's ask box); null restores the default, which answers Ignore.
void SetInsertDiskPrompt(InsertDiskPrompt prompt);

// The clock the table and volumes refresh by (seconds); null restores time().
void SetVolumeClock(uint32_t (*now)());
// Forgets every drive-table entry (tests).
void ResetDriveTable();
