#pragma once
// The image cache: converted working copies (FlashPix) of photos in a cache folder, recorded in the
// hidden index "cachfile.sic", locked while in use, rebuilt when their photo changes and evicted
// least recently used first past the size limit. It also holds the ordered list of registered file
// types and identifies files. The file services derive from it and open the image objects.
#include <cstdint>
#include <vector>

#include "foundation/FileType.h"
#include "foundation/FicNom.h"
#include "foundation/NFSName.h"

class TImageObject;
class TProgressMonitor;
class ReportSink;
struct PixelBuffer;

// Copies the open source image into the open copy and deletes both (either may be null); 0 or an
// error code. flags go to the copy (non-zero offers the copy's save options). kind (may be null)
// receives the copy's format against the source's: 2 when the copy holds less than the source (fewer
// colours or bits). The image objects live in the engine, which sets the hook when it is linked.
using ImageCopyHook = int32_t (*)(TImageObject* source, TImageObject* copy, TProgressMonitor* progress,
                                  ReportSink* reporter, int32_t flags, int32_t* kind);
void SetImageCopyHook(ImageCopyHook hook);

class ImageCacheEntry {
 public:
  ImageCacheEntry() = default;
  ~ImageCacheEntry();
  ImageCacheEntry(const ImageCacheEntry&) = delete;
  ImageCacheEntry& operator=(const ImageCacheEntry&) = delete;

  void Lock(uint32_t now);
  void Unlock();
  bool InUse() const { return useCount != 0; }

  int32_t useCount = 0;
  NFSName cacheFile;
  FileTypePtr cacheType;
  NFSName sourceFile;
  FileTypePtr sourceType;
  uint32_t sourceTime = 0;
  uint32_t lastUse = 0;
  int sourceHandle = -1;  // the source opened for reading while in use
};

class ImageCache {
 public:
  static constexpr uint32_t kDefaultLimit = 41943040;
  static constexpr uint32_t kIndexVersion = 2;

  // Reads "directory" and "maxsize" from the "ImgCache" preferences, loads the index and trims.
  ImageCache();
  // A cache in a given folder with a given limit (tests and tools).
  ImageCache(const NFSName& folder, uint32_t limit);
  virtual ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Whether a copy written through AddEntry may stay in the cache.
  virtual bool AcceptEntry(const NFSName& source, const FileTypePtr& sourceType) = 0;
  // A new image object for a file of a type, or none (the file services supply it).
  virtual TImageObject* OpenImage(const NFSName& file, const FileTypePtr& type) = 0;
  // The bytes a working copy of the source takes at most; 0 when not known.
  virtual uint64_t BytesOfCopy(const NFSName&, const FileTypePtr&) { return 0; }
  virtual void OnCacheChanged() {}

  void AddFileType(const FileTypePtr& type, bool first, bool second, bool third);
  FileTypePtr IdentifyFile(const NFSName& file);
  uint32_t TypeCount() const { return uint32_t(types.size()); }
  const FileTypePtr& TypeAt(uint32_t i) const { return types[i]; }
  uint16_t TypeFlags(uint32_t i) const { return typeFlags[i]; }

  // A locked working copy of the source in the working type; 0 or an error code.
  int32_t GetWorkingCopy(FicNom& out, const FileTypePtr& workingType, const FicNom& source,
                         TProgressMonitor* progress, ReportSink* reporter);
  void ReleaseEntry(const NFSName& cacheFile);
  // Takes a copy the caller has made (file, of fileType) as the cached copy of target: moves it into
  // the cache folder (file then names the moved file) and writes target from it. The entry stays,
  // locked, when the copy succeeded and AcceptEntry agrees; otherwise the moved file is deleted.
  int32_t AddEntry(NFSName& file, const FileTypePtr& fileType, const NFSName& target, const FileTypePtr& targetType,
                   TProgressMonitor* progress, ReportSink* reporter, int32_t options);
  void LockEntry(const NFSName& cacheFile);
  bool IsFileInUse(const NFSName& name);
  // The bytes of the cache file it removed, 0 when none was.
  uint64_t EvictOldest();
  uint64_t GetCacheLimit();

  // The services the picture service asks for.
  int32_t ConvertToCache(const FicNom& file, uint32_t targetType, TProgressMonitor* progress,
                         ReportSink* reporter, FicNom& out);
  void TouchEntry(const NFSName& cacheFile);
  void RemoveEntry(const NFSName& cacheFile) { ReleaseEntry(cacheFile); }
  // Drops the copies of a source file that nothing uses any more.
  void ForgetSource(const NFSName& source);
  bool EvictOne() { return EvictOldest() != 0; }

  // The index and its entries.
  const NFSName& IndexFile() const { return indexFile; }
  NFSName Folder() const;
  uint32_t EntryCount() const { return uint32_t(entries.size()); }
  const ImageCacheEntry* EntryAt(uint32_t i) const { return entries[i]; }
  uint64_t TotalSize() const { return totalSize; }
  uint32_t SizeLimit() const { return sizeLimit; }
  void SetSizeLimit(uint32_t limit) { sizeLimit = limit; }
  void Trim();
  // Reads an index from bytes (the index file's form); false when they cannot be read.
  bool LoadIndexFrom(const NFSName& file);
  void SaveIndex();

  // Free kilobytes of the cache's volume (tests replace it; null restores).
  using FreeSpaceProbe = uint64_t (*)(const NFSName& folder);
  static void SetFreeSpaceProbe(FreeSpaceProbe probe);
  // Seconds since 1970 (tests replace it; null restores).
  using Clock = uint32_t (*)();
  static void SetClock(Clock clock);

 protected:
  ImageCacheEntry* FindEntry(const FileTypePtr& workingType, const NFSName& source, const FileTypePtr& sourceType);
  ImageCacheEntry* FindEntryByCacheFile(const NFSName& name);
  bool IsStale(ImageCacheEntry* e);
  // 0 bytes when the entry is in use, its file is missing or cannot be deleted.
  uint64_t DropEntry(ImageCacheEntry* e);
  void InsertEntry(ImageCacheEntry* e);
  bool NameCacheFile(ImageCacheEntry* e);
  int32_t BuildCopy(ImageCacheEntry* e, TProgressMonitor* progress, ReportSink* reporter);
  bool EnsureFolder();
  void LoadIndex();
  // Removes copies and side files in the cache folder that the index does not name.
  void RemoveUnknownFiles();
  // A cache file the index names must lie in the cache folder.
  bool InFolder(const NFSName& file) const;

  std::vector<FileTypePtr> types;
  std::vector<uint16_t> typeFlags;
  NFSName indexFile;
  NFSName folder;
  std::vector<ImageCacheEntry*> entries;  // most recently added first
  uint64_t totalSize = 0;
  uint32_t sizeLimit = kDefaultLimit;
};
