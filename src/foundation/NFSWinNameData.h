#pragma once
// The name data of every entry below a volume root, answered with the POSIX stand-ins of the
// Win32 file calls; made only by FindOrCreateNameData.
#include "foundation/NFSName.h"

class NFSWinNameData : public NFSGenericNameData {
 public:
  NFSWinNameData(const NFSName& parent, const MBString& name);
  ~NFSWinNameData() override;

  short Kind() override;
  void Name(MBString& out) override;
  void NativeName(MBString& out) override;
  void GetNativePath(MBString& out) override;
  void GetBaseName(MBString& out) override;
  void GetExtension(MBString& out) override;
  short Matches(const NFSName& parent, const MBString& name, const VolumeId* id) override;
  short Exists() override;
  short IsReadable() override;
  short IsWritable() override;
  short IsRemovable() override;
  short IsRemote() override;
  short IsAvailable() override;
  short EnsureAvailable() override;
  short IsHidden() override;
  const VolumeId* GetVolumeId() override;
  void GetParent(NFSName& out) override;
  void GetRoot(NFSName& out) override;
  uint64_t FreeSpaceKB() override;
  uint64_t GetSize() override;
  uint64_t GetSizeKB() override;
  uint32_t GetModificationTime() override;
  uint32_t GetCreationTime() override;
  uint32_t ReservedGet1() override { return 0; }
  void ReservedSet1(uint32_t) override {}
  uint32_t ReservedGet2() override { return 0; }
  void ReservedSet2(uint32_t) override {}
  void ReservedSet3(uint32_t) override {}
  void SetReadOnly(short flag) override;
  void SetHidden(short flag) override;
  short Delete() override;
  short Rename(const MBString& newName) override;
  short MoveInto(const NFSName& folder) override;
  short CopyTo(const NFSName& target) override;
  short CreateFolder(short createParents) override;
  void List(ListHandle& out, SearchObserver* observer) override;
  void FindAll(ListHandle& out, const MBString& pattern, short recursive, SearchObserver* observer) override;
  void ListByType(ListHandle& out, const FileTypePtr& type, short recursive, SearchObserver* observer) override;
  int32_t FindFirst(const MBString& pattern, const FileTypePtr& type, short recursive, NFSName& outName,
                    ListHandle* outList, SearchObserver* observer) override;
  void Refresh() override;

  // The cached attribute word (all bits set when the entry does not exist).
  uint32_t Attributes() const { return mAttributes; }

 protected:
  // Constructor of a root (no parent).
  explicit NFSWinNameData(const MBString& name);

  NFSName mParent;
  MBString mName;
  uint32_t mAttributes = 0xFFFFFFFFu;
};

// The text handed to the file calls: the native path as it stands (no prefix on Linux).
MBString MakeWin32PathText(const MBString& nativePath);

// FILETIME (100 ns since 1601-01-01 UTC) to seconds since 1970-01-01 UTC; 0 for zero or earlier
// times.
uint32_t FileTimeToUnixSeconds(uint32_t low, uint32_t high);

// The search behind FindAll (stopAtFirst 0) and FindFirst (stopAtFirst 1).
int32_t SearchFolder(const MBString& path, const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                     ListHandle* outList, short recursive, SearchObserver* observer, short stopAtFirst);
