#pragma once
#include <string>
// File names: NFSName, a handle to shared name data (parent name plus own component) whose virtual
// operations do the file-system work; the volume identifier names carry; the makers that turn text
// into names. Native paths are POSIX paths; colon paths start with the volume's display name
// (see PATHS.md beside this file).
#include <cstdint>

#include "foundation/List.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"

class DataStream;
class FileTypePtr;
class NFSGenericNameData;
class SearchObserver;

// Persistable volume identifier: the volume's serial number, -1 for none.
class VolumeId {
 public:
  VolumeId() = default;
  explicit VolumeId(int32_t value) : mValue(value) {}
  VolumeId(const VolumeId&) = default;
  VolumeId& operator=(const VolumeId&) = default;
  virtual ~VolumeId() = default;

  // Stream form: tag (0 without a value, else "WIN "), body length 4, the serial number.
  virtual int32_t Read(DataStream& stream);
  virtual int32_t Write(DataStream& stream) const;
  virtual uint32_t StoredSize() const;
  // Identifiers are kept but take no part in any decision: always true.
  virtual bool IsSame(const VolumeId* other) const;
  virtual int32_t ReadBody(DataStream& stream, uint32_t length);
  virtual int32_t WriteBody(DataStream& stream) const;
  virtual uint32_t BodySize() const;
  static int32_t Skip(DataStream& stream, uint32_t length);

  int32_t Value() const { return mValue; }
  void SetValue(int32_t value) { mValue = value; }
  bool HasValue() const { return mValue != -1; }

 private:
  int32_t mValue = -1;
};

// A file, folder or volume name; null means no name.
class NFSName : public SmartPtr<NFSGenericNameData> {
 public:
  NFSName() = default;
  explicit NFSName(NFSGenericNameData* data) : SmartPtr<NFSGenericNameData>(data) {}
  // Native text without base (at most 499 characters are taken).
  explicit NFSName(const char* nativeText);

  bool IsNull() const { return Get() == nullptr; }
  // 1 when both hold the same object or both are null; else compares extension, base name and
  // colon path exactly.
  short Equals(const NFSName& other) const;
  short IsFolder() const;
  short IsVolume() const;
};

// A list of names (a ListHandle over a RefObjectList of NFSGenericNameData) and its element.
void MakeNameList(ListHandle& list);
NFSName NameAt(const ListHandle& list, uint32_t index);
void AppendName(ListHandle& list, const NFSName& name);

// The entry kinds Kind answers.
enum : short { kNameVolume = 0, kNameFile = 1, kNameFolder = 2, kNameMissing = 3 };

// Search status of FindFirst and the multi-volume searches.
enum : int32_t {
  kSearchNothing = 0,   // nothing accepted
  kSearchAccepted = 1,  // at least one entry accepted
  kSearchFound = 2,     // an accepted entry was of the wanted type (in the out name)
  kSearchStopped = 3    // the observer stopped the search before anything was accepted
};

class NFSGenericNameData : public TRefObject {
 public:
  NFSGenericNameData() = default;
  NFSGenericNameData(const NFSGenericNameData&) = delete;
  NFSGenericNameData& operator=(const NFSGenericNameData&) = delete;
  ~NFSGenericNameData() override = default;

  virtual short Kind() = 0;
  virtual void Name(MBString& out) = 0;
  virtual void NativeName(MBString& out) = 0;
  virtual void GetColonPath(MBString& out);
  virtual void GetNativePath(MBString& out) = 0;
  virtual void GetBaseName(MBString& out) = 0;
  virtual void GetExtension(MBString& out) = 0;
  virtual short Matches(const NFSName& parent, const MBString& name, const VolumeId* id) = 0;
  virtual short Exists() = 0;
  virtual short IsReadable() = 0;
  virtual short IsWritable() = 0;
  virtual short IsRemovable() = 0;
  virtual short IsRemote() = 0;
  virtual short IsAvailable();
  virtual short EnsureAvailable();
  virtual short IsHidden() = 0;
  virtual const VolumeId* GetVolumeId();
  virtual void GetParent(NFSName& out) = 0;
  virtual void GetRoot(NFSName& out) = 0;
  // Sizes and free space are 64-bit.
  virtual uint64_t FreeSpaceKB() = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetSizeKB() = 0;
  // Seconds since 1970-01-01 UTC, 0 when not available.
  virtual uint32_t GetModificationTime() = 0;
  virtual uint32_t GetCreationTime() = 0;
  virtual uint32_t ReservedGet1() = 0;
  virtual void ReservedSet1(uint32_t value) = 0;
  virtual uint32_t ReservedGet2() = 0;
  virtual void ReservedSet2(uint32_t value) = 0;
  virtual void ReservedSet3(uint32_t value) = 0;
  virtual void SetReadOnly(short flag) = 0;
  virtual void SetHidden(short flag) = 0;
  virtual short Delete() = 0;
  virtual short Rename(const MBString& newName) = 0;
  virtual short MoveInto(const NFSName& folder) = 0;
  virtual short CopyTo(const NFSName& target) = 0;
  virtual short IsOfType(const FileTypePtr& type);
  virtual short CreateFolder(short createParents) = 0;
  // Listing and searching; result lists hold NFSGenericNameData (see NameAt).
  virtual void List(ListHandle& out, SearchObserver* observer) = 0;
  virtual void FindAll(ListHandle& out, const MBString& pattern, short recursive, SearchObserver* observer) = 0;
  virtual void ListByType(ListHandle& out, const FileTypePtr& type, short recursive,
                          SearchObserver* observer) = 0;
  virtual int32_t FindFirst(const MBString& pattern, const FileTypePtr& type, short recursive, NFSName& outName,
                            ListHandle* outList, SearchObserver* observer) = 0;
  virtual void Refresh() = 0;
  virtual void AsName(NFSName& out);
  // The name cache learns here that it holds the last reference (see PurgeNameDataCache).
  void OnOneReferenceLeft() override;

  // Relative colon path from this folder to target (leading ":" per level climbed).
  MBString GetRelativeColonPath(const NFSName& target);
  short IsAncestorOrSelf(const NFSName& name);
  // The system's one move: rename, move within a volume, or copy and delete across volumes.
  // target names the entry's new full name, or a volume root to move into.
  short MoveTo(const NFSName& target);
};

// Colon paths join names with ":". A ":" within a name is written "\:", and a run of "\" that stands
// just before a ":" (within a name or before the separator) is doubled; any other "\" is itself, so
// that paths written before names were escaped read as they did.
std::string EscapeColonName(const std::string& name);
// Appends the separator: a run of "\" the path ends with is doubled first.
void AppendColonSeparator(std::string& path);
// The position of the last separator (an unescaped ":") in path, or npos.
std::size_t LastColonSeparator(const std::string& path);
// A name as written between separators; beforeSeparator when a separator follows it.
std::string UnescapeColonName(const std::string& written, bool beforeSeparator);

// Text to names. native != 0: POSIX path, else colon path. A null base means the current folder.
NFSName MakeFileName(const MBString& path, short native, const VolumeId* id = nullptr);
NFSName MakeFileNameRelative(const NFSName& base, const MBString& path, short native,
                             const VolumeId* id = nullptr);
NFSName ResolveNativePath(NFSGenericNameData* base, const MBString& path, const VolumeId* id);
NFSName ResolveColonPath(NFSGenericNameData* base, const MBString& path, const VolumeId* id);

// The single entry point that creates name data: the cached object for (parent, name, volume),
// else a new one (a volume when parent is null) put at the front of the cache.
NFSName FindOrCreateNameData(const NFSName& parent, const MBString& name, const VolumeId* id);
// Drops cache members that nobody else holds.
void PurgeNameDataCache();
// Number of objects in the name-data cache.
uint32_t NameDataCacheCount();
// A cached name's parent or own component changed (rename, move): it is found by the new ones.
void NameDataCacheRekey(NFSGenericNameData* data, const NFSName& parent, const MBString& name);
// Names compared and members examined by the cache so far (tests).
uint64_t NameDataCacheSteps();
// Empties the name-data cache and forgets the application folder (tests).
void ResetNameDataCache();

// Special folders.
NFSName GetCurrentDirectoryName();
NFSName GetApplicationDirectory();
NFSName GetTempDirectory();
// The folder of the executable named by a command line (first token, quotes removed).
NFSName ApplicationDirectoryFromCommandLine(const char* commandLine);
