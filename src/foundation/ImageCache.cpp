/*
 * Serves converted copies of image files from one folder. GetWorkingCopy looks for an entry with
 * matching source and types, drops it when stale, and otherwise converts the source through the
 * installed hook; the caller gets the copy locked and hands it back through ReleaseEntry.
 * InsertEntry and DropEntry keep the entries, totalSize and the index on disk in step. Nothing
 * here synchronises threads, so calls on one cache must not overlap.
 */
#include "foundation/ImageCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/BinaryStream.h"
#include "foundation/DataFolder.h"
#include "foundation/DataStream.h"
#include "foundation/Preferences.h"
#include "win/SideFiles.h"

namespace {

// Shared by all caches of the process. While it is null, BuildCopy and AddEntry answer kErrBadFile
// instead of converting.
ImageCopyHook gCopyImage = nullptr;
ImageCache::FreeSpaceProbe gProbe = nullptr;
ImageCache::Clock gClock = nullptr;

constexpr int16_t kOpenRead = 11;
constexpr int16_t kOpenWrite = 9;
constexpr const char* kIndexName = "cachfile.sic";
// Bounds the records LoadIndexFrom reads, whatever count a damaged index states.
constexpr uint32_t kMaxIndexEntries = 100000;

uint32_t Now() { return gClock ? gClock() : uint32_t(std::time(nullptr)); }

// A null name gives an empty string, which callers test for before using the path.
std::string Native(const NFSName& n) {
  if (n.IsNull()) return {};
  MBString p;
  n->GetNativePath(p);
  return p.CStr();
}

// Two null names do not match, so a lookup with a null name cannot hit an entry that lacks a file.
bool SameFile(const NFSName& a, const NFSName& b) { return !a.IsNull() && !b.IsNull() && a.Equals(b); }
}  // namespace

void ImageCache::SetFreeSpaceProbe(FreeSpaceProbe probe) { gProbe = probe; }
void ImageCache::SetClock(Clock clock) { gClock = clock; }

// ---- entries ----

ImageCacheEntry::~ImageCacheEntry() {
  // Needed for entries deleted while still locked: the cache's destructor deletes its entries
  // whatever their use count.
  if (sourceHandle >= 0) ::close(sourceHandle);
}

// The first lock opens the source and nested locks only count. The count rises even when the
// source cannot be opened, so each Lock needs its Unlock either way.
void ImageCacheEntry::Lock(uint32_t now) {
  lastUse = now;
  if (useCount == 0 && sourceHandle < 0) {
    const std::string p = Native(sourceFile);
    if (!p.empty()) sourceHandle = outsidefile::OpenRegular(p.c_str());
  }
  ++useCount;
}

void ImageCacheEntry::Unlock() {
  // A surplus Unlock is ignored. A negative count would read as in use, since InUse tests for
  // non-zero, and the entry could then not be evicted.
  if (useCount > 0) --useCount;
  if (useCount == 0 && sourceHandle >= 0) {
    ::close(sourceHandle);
    sourceHandle = -1;
  }
}

// ---- construction ----

ImageCache::ImageCache() {
  const std::string defaultPath = ProgramDataFolder() + "/Image Cache";
  PrefKeyRef key;
  GetPrefSection(key, "ImgCache", kPrefMachine);
  String stored;
  if (key) key->ReadString(String("directory"), stored, String(defaultPath.c_str()));
  NFSName chosen = stored.IsEmpty() ? NFSName() : MakeFileName(stored, 1);
  // An empty, unusable or vanished stored folder falls back to the default, and the preference is
  // overwritten with it.
  if (chosen.IsNull() || !chosen->Exists()) {
    chosen = MakeFileName(MBString(defaultPath.c_str()), 1);
    if (key) key->WriteString(String("directory"), String(defaultPath.c_str()));
  }
  folder = chosen;
  // The default folder and its working copies are the user's alone, also as an older version left them.
  if (Native(folder) == defaultPath) ownfile::TightenFolder(defaultPath);
  indexFile = MakeFileNameRelative(folder, MBString(kIndexName), 1);
  // Needs folder and indexFile set. Entries dropped during construction reach this class's empty
  // OnCacheChanged, not a derived override, because the derived part does not exist yet.
  LoadIndex();
  int32_t limit = int32_t(kDefaultLimit);
  if (key) key->ReadLong(String("maxsize"), limit, int32_t(kDefaultLimit));
  sizeLimit = uint32_t(limit);
  Trim();
}

// Leaves the preferences alone. The folder must be set before the index name is derived and before
// LoadIndex, whose InFolder checks compare against it.
ImageCache::ImageCache(const NFSName& f, uint32_t limit) : folder(f), sizeLimit(limit) {
  indexFile = MakeFileNameRelative(folder, MBString(kIndexName), 1);
  LoadIndex();
  Trim();
}

// Only the in-memory entries are freed after the trim; their files and the index stay on disk for
// the next cache opened on this folder.
ImageCache::~ImageCache() {
  Trim();
  for (ImageCacheEntry* e : entries) delete e;
}

NFSName ImageCache::Folder() const { return folder; }

// ---- file types ----

void ImageCache::AddFileType(const FileTypePtr& type, bool first, bool second, bool third) {
  // types and typeFlags run in parallel, so both must grow together. The flags pack into bits:
  // first and third set, second clear, gives 1 | 4 = 5.
  types.push_back(type);
  typeFlags.push_back(uint16_t((first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0)));
}

FileTypePtr ImageCache::IdentifyFile(const NFSName& file) {
  // The first registered type that recognises the file wins, so registration order matters. A type
  // may name a more exact one through the second argument, which is then preferred.
  for (const FileTypePtr& t : types) {
    FileTypePtr exact;
    if (t.Get() && t->Identify(file, &exact)) return exact.Get() ? exact : t;
  }
  return FileTypePtr::ConstructUnknown();
}

// ---- limits and eviction ----

uint64_t ImageCache::GetCacheLimit() {
  uint64_t freeKB = gProbe ? gProbe(folder) : (folder.IsNull() ? 0 : folder->FreeSpaceKB());
  // In 64 bits: half the room the cache could have on its disk, never above the limit.
  const uint64_t room = freeKB * 512 + totalSize / 2;
  // Example with sizeLimit 41943040 and totalSize 20000000: 10000 KB free gives a room of 5120000
  // + 10000000 = 15120000, so the cache must shrink; 100000 KB free gives 61200000, and sizeLimit
  // applies.
  return std::min<uint64_t>(sizeLimit, room);
}

void ImageCache::Trim() {
  // The limit is worked out anew each turn because a deletion changes both the free space and
  // totalSize. An eviction that frees no bytes ends the loop, which would otherwise spin when the
  // remaining entries are locked or cannot be deleted.
  while (GetCacheLimit() < totalSize)
    if (EvictOldest() == 0) break;
}

uint64_t ImageCache::EvictOldest() {
  ImageCacheEntry* oldest = nullptr;
  for (ImageCacheEntry* e : entries)
    if (!e->InUse() && (!oldest || e->lastUse < oldest->lastUse)) oldest = e;
  return oldest ? DropEntry(oldest) : 0;
}

// Compares the file's parent with the folder, so a file in a subfolder does not count as inside.
bool ImageCache::InFolder(const NFSName& file) const {
  if (file.IsNull() || folder.IsNull()) return false;
  NFSName parent;
  file->GetParent(parent);
  return SameFile(parent, folder);
}

// The result 0 does not tell whether e still exists: a locked entry or one whose file cannot be
// deleted stays, but one whose file is missing is erased and freed. Callers must not touch e
// afterwards.
uint64_t ImageCache::DropEntry(ImageCacheEntry* e) {
  if (e->InUse()) return 0;
  uint64_t size = 0;
  // Only files inside the cache folder are ever deleted: the index could name any file.
  if (InFolder(e->cacheFile) && e->cacheFile->Exists()) {
    size = e->cacheFile->GetSize();
    if (!e->cacheFile->Delete()) return 0;
  }
  entries.erase(std::find(entries.begin(), entries.end(), e));
  // The file may have grown since it was counted. With totalSize 500 and a file now of 800, the
  // subtraction stops at 0 instead of wrapping round.
  totalSize -= std::min(totalSize, size);
  delete e;
  SaveIndex();
  OnCacheChanged();
  return size;
}

// Takes ownership of e. The copy must be complete on disk by now, because its size is read here
// for totalSize.
void ImageCache::InsertEntry(ImageCacheEntry* e) {
  entries.insert(entries.begin(), e);
  if (!e->cacheFile.IsNull() && e->cacheFile->Exists()) totalSize += e->cacheFile->GetSize();
  SaveIndex();
  OnCacheChanged();
}

bool ImageCache::IsStale(ImageCacheEntry* e) {
  if (e->cacheFile.IsNull()) return true;
  // A missing copy makes the entry stale only when IsAvailable is non-zero; otherwise the entry is
  // kept.
  if (!e->cacheFile->Exists()) return e->cacheFile->IsAvailable() != 0;
  if (e->sourceFile.IsNull() || !e->sourceFile->Exists()) return true;
  // Any difference counts, not just a later time, so a photo replaced by an older file is
  // converted again.
  return e->sourceFile->GetModificationTime() != e->sourceTime;
}

ImageCacheEntry* ImageCache::FindEntry(const FileTypePtr& workingType, const NFSName& source,
                                       const FileTypePtr& sourceType) {
  for (ImageCacheEntry* e : entries) {
    if (!e->cacheType.Get() || !workingType.Get() || e->cacheType->GetTypeCode() != workingType->GetTypeCode())
      continue;
    // A missing source type compares as the unknown type, on both sides. One photo can have
    // several entries, one for each working type.
    const uint32_t st = sourceType.Get() ? sourceType->GetTypeCode() : kUnknownTypeCode;
    const uint32_t et = e->sourceType.Get() ? e->sourceType->GetTypeCode() : kUnknownTypeCode;
    if (st == et && SameFile(e->sourceFile, source)) return e;
  }
  return nullptr;
}

ImageCacheEntry* ImageCache::FindEntryByCacheFile(const NFSName& name) {
  for (ImageCacheEntry* e : entries)
    if (SameFile(e->cacheFile, name)) return e;
  return nullptr;
}

// ---- working copies ----

bool ImageCache::EnsureFolder() {
  if (folder.IsNull()) return false;
  // The default folder is the program's own: the user's alone.
  if (Native(folder) == ProgramDataFolder() + "/Image Cache") {
    ownfile::MakeFolder(Native(folder));
    folder->Refresh();
  }
  if (!folder->Exists()) folder->CreateFolder(1);
  folder->SetHidden(0);
  return folder->Exists() != 0;
}

// Picks the lowest free number but creates no file. With beach_1.fpx present, the base "beach"
// gets beach_2.fpx.
bool ImageCache::NameCacheFile(ImageCacheEntry* e) {
  if (!EnsureFolder()) return false;
  MBString base;
  e->sourceFile->GetBaseName(base);
  std::string b = base.CStr();
  for (int32_t n = 1; n < 1000000; ++n) {
    MBString suffix(("_" + std::to_string(n)).c_str());
    if (e->cacheType.Get()) e->cacheType->ApplyExtension(suffix);
    // The whole name must fit in 255 bytes. The suffix "_12.fpx" takes 7 and leaves 248 for the
    // base; the base is cut, never the suffix, because CopyName recognises copies by it.
    const size_t room = 255 > suffix.ByteLength() ? 255 - suffix.ByteLength() : 0;
    std::string name = b.size() > room ? b.substr(0, room) : b;
    name += suffix.CStr();
    NFSName candidate = MakeFileNameRelative(folder, MBString(name.c_str()), 1);
    if (candidate.IsNull()) return false;
    if (!candidate->Exists()) {
      e->cacheFile = candidate;
      return true;
    }
  }
  return false;
}

void SetImageCopyHook(ImageCopyHook hook) { gCopyImage = hook; }

// The entry stays the caller's. After a failure its cacheFile may be null, when no name was found,
// or name a file that was not made.
int32_t ImageCache::BuildCopy(ImageCacheEntry* e, TProgressMonitor* progress, ReportSink* reporter) {
  if (!NameCacheFile(e)) return kErrWrite;
  // The copy is built under a side name and takes its own name only when complete: a conversion
  // that is stopped or killed never leaves a copy that looks whole.
  const std::string whole = Native(e->cacheFile);
  const std::string side = sidefile::NameFor(whole, "part");
  NFSName partial = MakeFileName(MBString(side.c_str()), 1);
  TImageObject* source = OpenImage(e->sourceFile, e->sourceType);
  TImageObject* copy = partial.IsNull() ? nullptr : OpenImage(partial, e->cacheType);
  // The hook deletes both image objects, so neither may be used after this call.
  int32_t err = gCopyImage ? gCopyImage(source, copy, progress, reporter, 0, nullptr) : kErrBadFile;
  if (err == 0 && ::rename(side.c_str(), whole.c_str()) != 0) err = kErrWrite;
  if (err != 0) ::unlink(side.c_str());
  e->cacheFile->Refresh();
  e->lastUse = Now();
  e->sourceTime = e->sourceFile->GetModificationTime();
  return err;
}

int32_t ImageCache::GetWorkingCopy(FicNom& out, const FileTypePtr& workingType, const FicNom& source,
                                   TProgressMonitor* progress, ReportSink* reporter) {
  const FileTypePtr sourceType = source.GetFileType();
  ImageCacheEntry* e = FindEntry(workingType, source, sourceType);
  if (e && IsStale(e)) {
    DropEntry(e);  // an entry in use stays; a new one is made all the same
    e = nullptr;
  }
  if (e) {
    // The count must rise before the copy is handed out. SaveIndex then records the new lastUse,
    // so eviction order survives a restart.
    e->Lock(Now());
    out = FicNom(e->cacheFile, e->cacheType);
    SaveIndex();
    return 0;
  }
  if (!EnsureFolder()) return kErrWrite;
  // A copy the cache's disk has no room for is not begun.
  if (const uint64_t need = BytesOfCopy(source, sourceType)) {
    const uint64_t freeKB = gProbe ? gProbe(folder) : folder->FreeSpaceKB();
    // Asks for a spare megabyte beyond the copy: 10485760 bytes need 10240 + 1024 = 11264 KB free.
    // An unknown size, 0, skips the check.
    if (freeKB < need / 1024 + 1024) return kErrDiskFull;
  }
  auto* fresh = new (std::nothrow) ImageCacheEntry;
  if (!fresh) return kErrDiskFull;
  fresh->cacheType = workingType;
  fresh->sourceFile = source;
  fresh->sourceType = sourceType;
  fresh->lastUse = Now();
  fresh->sourceTime = source.IsNull() ? 0 : source->GetModificationTime();
  const int32_t err = BuildCopy(fresh, progress, reporter);
  if (err != 0) {
    // InFolder is false for a null name, which protects the calls after it when no cache name was
    // found.
    if (InFolder(fresh->cacheFile) && fresh->cacheFile->Exists()) fresh->cacheFile->Delete();
    delete fresh;
    return err;
  }
  // Going in at the front, the new entry is found by FindEntry before a stale one of the same
  // source that is still in use.
  InsertEntry(fresh);
  // Must come before Trim, which could otherwise evict the copy just made.
  fresh->Lock(Now());
  out = FicNom(fresh->cacheFile, fresh->cacheType);
  Trim();
  return 0;
}

int32_t ImageCache::AddEntry(NFSName& file, const FileTypePtr& fileType, const NFSName& target,
                             const FileTypePtr& targetType, TProgressMonitor* progress, ReportSink* reporter,
                             int32_t options) {
  if (file.IsNull() || target.IsNull()) return kErrBadFile;
  auto* e = new (std::nothrow) ImageCacheEntry;
  if (!e) return kErrDiskFull;
  e->cacheType = fileType;
  e->sourceFile = target;
  e->sourceType = targetType;
  e->lastUse = Now();
  // The base name comes from sourceFile, so the fields above have to be set first. Nothing has
  // been moved yet, so a failure here leaves the caller's file where it was.
  if (!NameCacheFile(e)) {
    delete e;
    return kErrDiskFull;
  }
  file->MoveTo(e->cacheFile);
  // The caller's name follows the move, so it can later be passed to ReleaseEntry.
  file = e->cacheFile;
  // The target is written under a side name beside it and takes its name only when complete: a
  // full disk or a stopped copy leaves an earlier file of that name whole, and no debris.
  std::string written;
  int32_t err = sidefile::Resolve(Native(target), &written) ? 0 : kErrWrite;
  std::string side;
  if (err == 0) {
    sidefile::RemoveLeftovers(written);
    side = sidefile::NameFor(written, "part");
  }
  NFSName partial = err == 0 ? MakeFileName(MBString(side.c_str()), 1) : NFSName();
  if (err == 0 && partial.IsNull()) err = kErrWrite;
  int32_t kind = 0;
  if (err == 0) {
    TImageObject* from = OpenImage(e->cacheFile, e->cacheType);
    TImageObject* to = OpenImage(partial, targetType);
    err = gCopyImage ? gCopyImage(from, to, progress, reporter, options, &kind) : kErrBadFile;
    const int fd = ::open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // The hook reported success but left no file that can be opened, so this counts as a write
      // error.
      if (err == 0) err = kErrWrite;
      ::unlink(side.c_str());
    } else if (!sidefile::Commit(fd, side, written, err == 0) && err == 0) {
      // errno is read straight after Commit, before another call can change it; a full disk or
      // exhausted quota gets its own code.
      err = errno == ENOSPC || errno == EDQUOT ? kErrDiskFull : kErrWrite;
    }
    target->Refresh();
  }
  // The file holds less than the copy (fewer colours or bits): the copy is made anew from the file,
  // so that it shows what was saved.
  const bool rebuild = err == 0 && kind == 2;
  if (rebuild) {
    if (InFolder(e->cacheFile) && e->cacheFile->Exists()) e->cacheFile->Delete();
    // BuildCopy now reads the target just written, since that is the entry's sourceFile. It also
    // picks the name afresh and sets sourceTime, hence the !rebuild test below.
    err = BuildCopy(e, progress, reporter);
    file = e->cacheFile;
  }
  if (err == 0 && AcceptEntry(target, targetType)) {
    if (!rebuild) e->sourceTime = target->Exists() ? target->GetModificationTime() : 0;
    InsertEntry(e);
    e->Lock(Now());
  } else {
    // A refusal by AcceptEntry also ends here but is no error: the target has been written and 0
    // is returned, though file then names a deleted copy.
    if (InFolder(file) && file->Exists()) file->Delete();
    delete e;
  }
  Trim();
  if (err != 0 && file->Exists() && InFolder(file)) file->Delete();
  return err;
}

// The copy comes back locked, so the caller owes a ReleaseEntry.
int32_t ImageCache::ConvertToCache(const FicNom& file, uint32_t targetType, TProgressMonitor* progress,
                                   ReportSink* reporter, FicNom& out) {
  return GetWorkingCopy(out, FileTypePtr::ConstructFromCode(targetType), file, progress, reporter);
}

void ImageCache::TouchEntry(const NFSName& cacheFile) {
  if (ImageCacheEntry* e = FindEntryByCacheFile(cacheFile)) {
    e->lastUse = Now();
    SaveIndex();
  }
}

void ImageCache::ReleaseEntry(const NFSName& cacheFile) {
  ImageCacheEntry* e = FindEntryByCacheFile(cacheFile);
  if (!e) return;
  e->Unlock();
  // Trim passes over locked entries, so an overfull cache gets its chance here: the entry just
  // released goes at once, even if others are older. Within the limit it stays for the next
  // request.
  if (!e->InUse() && GetCacheLimit() < totalSize) DropEntry(e);
}

void ImageCache::ForgetSource(const NFSName& source) {
  // Runs backwards because DropEntry erases from the vector; going forwards would skip the
  // neighbour that moves into the gap.
  for (std::size_t i = entries.size(); i-- > 0;)
    if (i < entries.size() && !entries[i]->InUse() && SameFile(entries[i]->sourceFile, source)) DropEntry(entries[i]);
}

void ImageCache::LockEntry(const NFSName& cacheFile) {
  if (ImageCacheEntry* e = FindEntryByCacheFile(cacheFile)) e->Lock(Now());
}

bool ImageCache::IsFileInUse(const NFSName& name) {
  // Every entry of the file counts, not only the first.
  for (ImageCacheEntry* e : entries)
    if (e->InUse() && (SameFile(e->sourceFile, name) || SameFile(e->cacheFile, name))) return true;
  return false;
}

// ---- the index ----

bool ImageCache::LoadIndexFrom(const NFSName& file) {
  if (file.IsNull() || !file->Exists()) return false;
  SmartPtr<DataStream> s(DataStream::FindOrCreate(file));
  if (!s.Get() || s->Open(kOpenRead, nullptr, 0x3F3F3F3F) != 0 || s->Error() != 0) return false;
  int32_t version = 0, count = 0;
  bool ok = s->ReadInt32(version, DataStream::kDefaultOrder) == 0 && s->ReadInt32(count, DataStream::kDefaultOrder) == 0;
  // A negative count reads nothing.
  for (int32_t i = 0; ok && i < count && uint32_t(i) < kMaxIndexEntries; ++i) {
    auto* e = new ImageCacheEntry;
    int32_t lastUse = 0, sourceTime = 0;
    ok = s->ReadFileName(e->cacheFile) == 0 && s->ReadFileType(e->cacheType, DataStream::kDefaultOrder) == 0 &&
         s->ReadFileName(e->sourceFile) == 0 && s->ReadFileType(e->sourceType, DataStream::kDefaultOrder) == 0 &&
         s->ReadInt32(lastUse, DataStream::kDefaultOrder) == 0;
    if (ok && uint32_t(version) > 1) ok = s->ReadInt32(sourceTime, DataStream::kDefaultOrder) == 0;
    // A short or damaged record ends the reading but keeps those before it: a count of 5 with
    // three whole records loads three, and the result is still true.
    if (!ok) {
      delete e;
      break;
    }
    e->lastUse = uint32_t(lastUse);
    // Entries of version 1 carry no source time: the source's current one is taken.
    e->sourceTime = uint32_t(version) > 1 || e->sourceFile.IsNull() ? uint32_t(sourceTime)
                                                                    : e->sourceFile->GetModificationTime();
    // Appending keeps the order of the file, which SaveIndex writes from the front of the vector.
    entries.push_back(e);
    // Only files in the folder are counted, matching DropEntry, which subtracts only the sizes of
    // files it may delete.
    if (InFolder(e->cacheFile) && e->cacheFile->Exists()) totalSize += e->cacheFile->GetSize();
  }
  s->Close();
  return true;
}

namespace {

// A name the cache gives its copies: "BASE_N.fpx" or "BASE_N.trn".
bool CopyName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  if (ext != "fpx" && ext != "trn") return false;
  size_t at = dot;
  while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
  // In "beach_12.fpx" the scan stops at the 1, just after the underscore, and the name matches.
  // "beach.fpx" has no digits and "12.fpx" nothing before them, so both are left alone.
  return at < dot && at > 0 && name[at - 1] == '_';
}

}  // namespace

// Must run after the index is read, since it compares against entries. With an unreadable index
// there are none, and all regular files with copy names are removed.
void ImageCache::RemoveUnknownFiles() {
  const std::string dir = Native(folder);
  if (dir.empty()) return;
  sidefile::RemoveLeftoversIn(dir);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are gathered first and unlinked after the directory is closed, so the listing is not
  // changed while it is being read.
  std::vector<std::string> unknown;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (!CopyName(name)) continue;
    bool known = false;
    for (const ImageCacheEntry* e : entries) {
      MBString own;
      if (!e->cacheFile.IsNull()) e->cacheFile->Name(own);
      if (name == own.CStr()) known = true;
    }
    if (!known) unknown.push_back(dir + "/" + name);
  }
  ::closedir(d);
  for (const std::string& p : unknown) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link or folder with such a name is left in place.
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.c_str());
  }
}

void ImageCache::LoadIndex() {
  const bool read = LoadIndexFrom(indexFile);
  // What the index does not know is a copy that was never finished (or never recorded).
  RemoveUnknownFiles();
  if (!read) return;
  // Stale entries go; so do entries whose copy lies outside the cache folder (their file is left).
  std::vector<ImageCacheEntry*> pass = entries;
  // Walks a copy of the list because both branches can erase from entries.
  for (ImageCacheEntry* e : pass) {
    if (!InFolder(e->cacheFile)) {
      // DropEntry is not needed: this file was never added to totalSize and must not be deleted.
      entries.erase(std::find(entries.begin(), entries.end(), e));
      delete e;
    } else if (IsStale(e)) {
      DropEntry(e);
    }
  }
}

void ImageCache::SaveIndex() {
  if (folder.IsNull() || indexFile.IsNull()) return;
  if (!folder->Exists()) folder->CreateFolder(1);
  if (entries.empty()) {
    // An empty cache has no index file, and LoadIndexFrom then answers false.
    if (indexFile->Exists()) indexFile->Delete();
    return;
  }
  // The new index is written beside the old one and replaces it only when complete.
  const std::string path = Native(indexFile), fresh = sidefile::NameFor(path, "new");
  ::unlink(fresh.c_str());
  NFSName next = MakeFileName(MBString(fresh.c_str()), 1);
  bool ok = false;
  {
    SmartPtr<DataStream> s(DataStream::FindOrCreate(next));
    if (s.Get() && s->Open(kOpenWrite, nullptr, 0x3F3F3F3F) == 0 && s->Error() == 0) {
      ok = s->WriteInt32(int32_t(kIndexVersion), DataStream::kDefaultOrder) == 0 &&
           s->WriteInt32(int32_t(entries.size()), DataStream::kDefaultOrder) == 0;
      for (ImageCacheEntry* e : entries) {
        if (!ok) break;
        // The fields and their order must mirror LoadIndexFrom, which has no other way to find
        // where a record ends. The first failed write stops the loop.
        ok = s->WriteFileName(e->cacheFile) == 0 && s->WriteFileType(e->cacheType, DataStream::kDefaultOrder) == 0 &&
             s->WriteFileName(e->sourceFile) == 0 && s->WriteFileType(e->sourceType, DataStream::kDefaultOrder) == 0 &&
             s->WriteInt32(int32_t(e->lastUse), DataStream::kDefaultOrder) == 0 &&
             s->WriteInt32(int32_t(e->sourceTime), DataStream::kDefaultOrder) == 0;
      }
      ok = ok && s->Flush() == 0;
      s->Close();
      ok = ok && s->Error() == 0;
    }
  }
  // The user's alone (mode 0600), on the disk before it takes the index's name.
  const int fd = ok ? ::open(fresh.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd >= 0 && sidefile::Commit(fd, fresh, path, true, false)) {
    indexFile->Refresh();
    indexFile->SetHidden(1);
  } else if (fd < 0) {
    ::unlink(fresh.c_str());
  }
}
