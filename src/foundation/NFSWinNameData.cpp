/*
 * Answers questions about a file or folder and changes it on disk, holding just its parent name
 * and own component and rebuilding the path on demand. The attribute word is the one piece of disk
 * state kept: Refresh reads it anew, and the existence, kind and attribute tests call that first.
 * Questions about the volume climb the parents to the root. Renames and moves go to disk first,
 * then update the object and reindex it in the name cache. Listings and searches turn directory
 * entries into cached names, offer them to an optional observer and collect the accepted ones.
 */
#include "foundation/NFSWinNameData.h"

#include <cstring>
#include <string>

#include "foundation/FileType.h"
#include "foundation/Search.h"
#include "foundation/StdText.h"
#include "win/WinFiles.h"
#include "win/WinVolumes.h"

namespace {

using stdtext::Mb;
using stdtext::Text;

// path joined with a child component by one "/" (none added after a path that ends in "/").
std::string Join(const std::string& path, const std::string& name) {
  // The root "/" joined with "usr" must give "/usr": "//usr" would be read by the native resolver
  // as the start of a network path.
  if (!path.empty() && path.back() == '/') return path + name;
  return path + "/" + name;
}

std::string NativePathOf(NFSGenericNameData* d) {
  MBString p;
  d->GetNativePath(p);
  return Text(MakeWin32PathText(p));
}

bool DotOrDotDot(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Entries of a folder matching a pattern; fn(name, attributes) answers false to stop.
template <class Fn>
void Enumerate(const std::string& folder, const std::string& pattern, Fn fn) {
  WIN32_FIND_DATAA fd;
  // A missing folder and a pattern without matches look the same to the caller: fn is not called
  // at all.
  HANDLE h = FindFirstFileA(Join(folder, pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    GetLastError();
    return;
  }
  do {
    // Leaves the loop rather than the function, so that the search handle is still closed below.
    if (!fn(fd.cFileName, fd.dwFileAttributes)) break;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

HANDLE OpenForQuery(NFSGenericNameData* d) {
  // OPEN_EXISTING keeps a mere query from creating a file. The caller tests for
  // INVALID_HANDLE_VALUE and closes the handle.
  return CreateFileA(NativePathOf(d).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

MBString MakeWin32PathText(const MBString& nativePath) { return nativePath; }

uint32_t FileTimeToUnixSeconds(uint32_t low, uint32_t high) {
  const uint64_t v = (uint64_t(high) << 32) | low;
  constexpr uint64_t kEpoch = 116444736000000000ULL;
  // Earlier times are turned away before the unsigned subtraction, which would wrap round to a
  // huge value. A time 25,000,000 units after the epoch gives 2: the fraction of a second is
  // dropped.
  if (v == 0 || v < kEpoch) return 0;
  return static_cast<uint32_t>((v - kEpoch) / 10000000ULL);
}

// The disk is not touched here: the attributes keep their "does not exist" value until the first
// Refresh.
NFSWinNameData::NFSWinNameData(const NFSName& parent, const MBString& name) : mParent(parent), mName(name) {}
NFSWinNameData::NFSWinNameData(const MBString& name) : mName(name) {}
NFSWinNameData::~NFSWinNameData() = default;

void NFSWinNameData::Refresh() {
  // In Win32 the error mode belongs to the whole process, so the old mode is kept and put back
  // once the attributes are read.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  mAttributes = GetFileAttributesA(NativePathOf(this).c_str());
  SetErrorMode(old);
}

short NFSWinNameData::Kind() {
  Refresh();
  if (mAttributes == INVALID_FILE_ATTRIBUTES) return kNameMissing;
  return (mAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kNameFolder : kNameFile;
}

void NFSWinNameData::Name(MBString& out) { out = mName; }
void NFSWinNameData::NativeName(MBString& out) { out = mName; }

// Builds the path by recursion up to the entry without a parent, which answers its own native
// name. As no path is stored, renaming or moving a folder changes the paths of all names below it
// at once.
void NFSWinNameData::GetNativePath(MBString& out) {
  MBString own;
  NativeName(own);
  if (!mParent.Get()) {
    out = own;
    return;
  }
  MBString parent;
  mParent->GetNativePath(parent);
  out = Mb(Join(Text(parent), Text(own)));
}

void NFSWinNameData::GetBaseName(MBString& out) {
  MBString name;
  Name(name);
  std::string n = Text(name);
  // The last dot divides the name: "a.tar.gz" gives "a.tar" here and "gz" as extension. With the
  // dot in front, ".profile" gives "profile" from both methods.
  size_t dot = n.rfind('.');
  if (dot == std::string::npos)
    out = name;
  else if (dot == 0)
    out = Mb(n.substr(1));
  else
    out = Mb(n.substr(0, dot));
}

void NFSWinNameData::GetExtension(MBString& out) {
  MBString name;
  Name(name);
  std::string n = Text(name);
  size_t dot = n.rfind('.');
  // A dot at the very end counts as no extension: "name." has the base name "name" and an empty
  // extension.
  out = (dot == std::string::npos || dot + 1 == n.size()) ? MBString() : Mb(n.substr(dot + 1));
}

short NFSWinNameData::Matches(const NFSName& parent, const MBString& name, const VolumeId* id) {
  // File names are case-sensitive here: the cache compares them exactly (the cheap test first).
  if (mName.Compare(name, 0) != 0) return 0;
  // Equals also accepts a different object with the same path, so a parent handle kept across a
  // cache reset can still match. Without an identifier, name and parent alone decide.
  if (!mParent.Equals(parent)) return 0;
  if (!id) return 1;
  const VolumeId* theirs = parent.Get() ? parent->GetVolumeId() : nullptr;
  return id->IsSame(theirs) ? 1 : 0;
}

// Leaves mAttributes fresh. IsWritable, SetReadOnly and SetHidden rely on this and read the word
// right after the call without another Refresh.
short NFSWinNameData::Exists() {
  Refresh();
  return mAttributes != INVALID_FILE_ATTRIBUTES;
}

short NFSWinNameData::IsReadable() { return Exists(); }

short NFSWinNameData::IsWritable() {
  // An entry that does not exist answers 1, so this is no test of existence.
  if (!IsReadable()) return 1;
  return (mAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : 1;
}

short NFSWinNameData::IsHidden() {
  Refresh();
  return (mAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
}

short NFSWinNameData::IsRemovable() {
  Refresh();
  NFSName root;
  GetRoot(root);
  // GetRoot hands back this object when it has no parent. Without the comparison the call would
  // come back to this method and recurse without end; the other questions passed to the root are
  // guarded the same way.
  return root.Get() == this ? 0 : root->IsRemovable();
}

short NFSWinNameData::IsRemote() {
  Refresh();
  NFSName root;
  GetRoot(root);
  return root.Get() == this ? 0 : root->IsRemote();
}

short NFSWinNameData::IsAvailable() {
  NFSName root;
  GetRoot(root);
  return root.Get() == this ? Exists() : root->IsAvailable();
}

short NFSWinNameData::EnsureAvailable() {
  NFSName root;
  GetRoot(root);
  return root.Get() == this ? Exists() : root->EnsureAvailable();
}

const VolumeId* NFSWinNameData::GetVolumeId() {
  NFSName root;
  GetRoot(root);
  return root.Get() == this ? nullptr : root->GetVolumeId();
}

uint64_t NFSWinNameData::FreeSpaceKB() {
  // A name on a file system the volume table leaves out (a tmpfs) asks that file system.
  MBString path;
  GetNativePath(path);
  const std::string fs = WinFileSystemOf(path.CStr());
  if (!fs.empty() && !WinVolumeAt(fs, nullptr)) {
    uint64_t freeBytes = 0;
    // The byte count is what the calling user may still use, rounded down to whole KB; a failed
    // query answers 0.
    return GetDiskFreeSpaceExA(fs.c_str(), &freeBytes, nullptr, nullptr) ? freeBytes / 1024 : 0;
  }
  NFSName root;
  GetRoot(root);
  return root.Get() == this ? 0 : root->FreeSpaceKB();
}

// An entry without a parent answers itself, not null. Callers find the top by comparing the result
// with the object they asked, as CreateFolder does.
void NFSWinNameData::GetParent(NFSName& out) {
  if (mParent.Get())
    out = mParent;
  else
    out = NFSName(this);
}

void NFSWinNameData::GetRoot(NFSName& out) {
  if (mParent.Get())
    mParent->GetRoot(out);
  else
    out = NFSName(this);
}

uint64_t NFSWinNameData::GetSize() {
  if (!Exists()) return 0;
  HANDLE h = OpenForQuery(this);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = ::GetFileSize(h, &high);
  CloseHandle(h);
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
  return (uint64_t(high) << 32) | low;
}

uint64_t NFSWinNameData::GetSizeKB() { return GetSize() >> 10; }

uint32_t NFSWinNameData::GetModificationTime() {
  if (!Exists()) return 0;
  HANDLE h = OpenForQuery(this);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME written{0, 0};
  // The three time slots are creation, last access and last write, in that order; null skips one.
  BOOL ok = GetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  return ok ? FileTimeToUnixSeconds(written.dwLowDateTime, written.dwHighDateTime) : 0;
}

uint32_t NFSWinNameData::GetCreationTime() {
  if (!Exists()) return 0;
  HANDLE h = OpenForQuery(this);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME created{0, 0};
  BOOL ok = GetFileTime(h, &created, nullptr, nullptr);
  CloseHandle(h);
  return ok ? FileTimeToUnixSeconds(created.dwLowDateTime, created.dwHighDateTime) : 0;
}

void NFSWinNameData::SetReadOnly(short flag) {
  if (!Exists()) return;
  // The call below writes the whole attribute word, so the single bit is changed in the word
  // Exists has just read and the other attributes survive.
  mAttributes = flag ? (mAttributes | FILE_ATTRIBUTE_READONLY) : (mAttributes & ~FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(NativePathOf(this).c_str(), mAttributes);
}

void NFSWinNameData::SetHidden(short flag) {
  if (!Exists()) return;
  mAttributes = flag ? (mAttributes | FILE_ATTRIBUTE_HIDDEN) : (mAttributes & ~FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(NativePathOf(this).c_str(), mAttributes);
}

short NFSWinNameData::Delete() {
  Refresh();
  if (mAttributes == INVALID_FILE_ATTRIBUTES) return 0;
  std::string path = NativePathOf(this);
  // RemoveDirectoryA by its contract takes only an empty folder, so one with contents answers 0
  // and stays.
  if (mAttributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryA(path.c_str()) ? 1 : 0;
  return DeleteFileA(path.c_str()) ? 1 : 0;
}

short NFSWinNameData::Rename(const MBString& newName) {
  Refresh();
  if (mAttributes == INVALID_FILE_ATTRIBUTES || !mParent.Get()) return 0;
  // The comparison is exact, so a change of case alone still goes to disk, while an identical name
  // succeeds without a move.
  if (newName.Compare(mName, 0) == 0) return 1;
  std::string to = Join(NativePathOf(mParent.Get()), Text(newName));
  if (!MoveFileA(NativePathOf(this).c_str(), to.c_str())) return 0;
  // Changed only after the move has succeeded, so a failure leaves object and disk in agreement.
  // The cache finds children by parent and component: without the rekey, a lookup of the new name
  // would miss this object and create a second one.
  mName = newName;
  NameDataCacheRekey(this, mParent, mName);
  return 1;
}

short NFSWinNameData::MoveInto(const NFSName& folder) {
  Refresh();
  if (mAttributes == INVALID_FILE_ATTRIBUTES || !folder.Get() || !folder->Exists()) return 0;
  MBString own;
  NativeName(own);
  std::string to = Join(NativePathOf(folder.Get()), Text(own));
  if (!MoveFileA(NativePathOf(this).c_str(), to.c_str())) return 0;
  // The component stays the same and only the parent changes. Names below this one follow by
  // themselves, since they reach their path through this object.
  mParent = folder;
  NameDataCacheRekey(this, mParent, mName);
  return 1;
}

short NFSWinNameData::CopyTo(const NFSName& target) {
  Refresh();
  if (!target.Get()) return 0;
  NFSName targetParent;
  target->GetParent(targetParent);
  if (!targetParent.Get() || !targetParent->Exists()) return 0;
  if (Kind() != kNameFile) return 0;
  // TRUE makes the copy fail when the target exists, so an existing file is not overwritten.
  return CopyFileA(NativePathOf(this).c_str(), NativePathOf(target.Get()).c_str(), TRUE) ? 1 : 0;
}

short NFSWinNameData::CreateFolder(short createParents) {
  NFSName parent;
  GetParent(parent);
  // Missing parents are made from the top down. For "/a/b/c" with only "/a" present, "c" asks "b",
  // which finds "/a", creates itself and returns, and then "c" is created. The comparison with
  // this ends the climb at the root, and the next line catches parents that could not be made.
  if (createParents && parent.Get() != this && !parent->Exists()) parent->CreateFolder(createParents);
  if (parent.Get() == this || !parent->Exists()) return 0;
  return CreateDirectoryA(NativePathOf(this).c_str(), nullptr) ? 1 : 0;
}

void NFSWinNameData::List(ListHandle& out, SearchObserver* observer) {
  MakeNameList(out);
  short kind = Kind();
  if (kind != kNameFolder && kind != kNameVolume) return;
  MBString path;
  GetNativePath(path);
  if (observer) observer->BeginItem(path);
  // Each MakeFileNameRelative below ends with a purge that drops cache members nobody else holds.
  // This reference keeps the folder itself from being dropped during the listing.
  NFSName self(this);
  Enumerate(Text(MakeWin32PathText(path)), "*", [&](const char* name, DWORD) {
    if (!*name || DotOrDotDot(name)) return true;
    NFSName child = MakeFileNameRelative(self, MBString(name), 1);
    // The observer can leave an entry out but not end the listing: the callback goes on whatever
    // Accept answers.
    if (child.Get() && (!observer || observer->Accept(child))) AppendName(out, child);
    return true;
  });
  if (observer) observer->EndItem();
}

void NFSWinNameData::ListByType(ListHandle& out, const FileTypePtr& type, short recursive,
                                SearchObserver* observer) {
  MakeNameList(out);
  short kind = Kind();
  if (kind != kNameFolder && kind != kNameVolume) return;
  MBString path;
  GetNativePath(path);
  const std::string folder = Text(MakeWin32PathText(path));
  if (observer) observer->BeginItem(path);
  NFSName self(this);
  std::string ext = type.Get() ? Text(type->GetExtension()) : std::string();
  // This pass picks entries by extension alone, "*.txt" for "txt", without looking into the files.
  // Subfolders need the second pass over "*", since their names rarely carry the extension.
  Enumerate(folder, "*." + ext, [&](const char* name, DWORD) {
    if (!*name || DotOrDotDot(name)) return true;
    NFSName child = MakeFileNameRelative(self, MBString(name), 1);
    if (child.Get() && (!observer || observer->Accept(child))) AppendName(out, child);
    return true;
  });
  if (recursive) {
    Enumerate(folder, "*", [&](const char* name, DWORD attributes) {
      // Symbolic links and other file systems are not entered: no loops, no leaving the volume.
      if (!*name || DotOrDotDot(name) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
      NFSName child = MakeFileNameRelative(self, MBString(name), 1);
      if (child.Get() && child->Kind() == kNameFolder) {
        // The nested call runs MakeNameList on the list it is given, so each subfolder fills a
        // list of its own, which is then appended to the results gathered so far.
        ListHandle sub;
        child->ListByType(sub, type, recursive, observer);
        for (uint32_t i = 0; i < sub.Count(); ++i) AppendName(out, NameAt(sub, i));
      }
      return true;
    });
  }
  if (observer) observer->EndItem();
}

void NFSWinNameData::FindAll(ListHandle& out, const MBString& pattern, short recursive, SearchObserver* observer) {
  MakeNameList(out);
  short kind = Kind();
  if (kind != kNameFolder && kind != kNameVolume) return;
  MBString path;
  GetNativePath(path);
  if (observer) observer->BeginItem(path);
  // Needed only as an argument: without a type no entry counts as found, so it stays null.
  NFSName found;
  // No type: the all-files type would identify every file and stop each subfolder's search.
  SearchFolder(path, pattern, FileTypePtr(), found, &out, recursive, observer, 0);
  if (observer) observer->EndItem();
}

int32_t NFSWinNameData::FindFirst(const MBString& pattern, const FileTypePtr& type, short recursive,
                                  NFSName& outName, ListHandle* outList, SearchObserver* observer) {
  short kind = Kind();
  if (kind != kNameFolder && kind != kNameVolume) return kSearchNothing;
  MBString path;
  GetNativePath(path);
  // SearchFolder announces the same path again, so the observer sees two nested begin and end
  // pairs for the top folder.
  if (observer) observer->BeginItem(path);
  int32_t status = SearchFolder(path, pattern, type, outName, outList, recursive, observer, 1);
  if (observer) observer->EndItem();
  return status;
}

int32_t SearchFolder(const MBString& path, const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                     ListHandle* outList, short recursive, SearchObserver* observer, short stopAtFirst) {
  int32_t status = kSearchNothing;
  int32_t go = 1;
  if (observer) observer->BeginItem(path);
  const std::string folder = Text(MakeWin32PathText(path));
  // Reads status at the time of each call, so both passes notice a match as soon as it is
  // recorded. With stopAtFirst 0 it stays false.
  auto done = [&] { return status == kSearchFound && stopAtFirst; };
  // The pattern stands for the base name, and any extension is accepted: "report" is searched as
  // "report.*". The entries of this folder are tried before any subfolder is entered.
  Enumerate(folder, Text(pattern) + ".*", [&](const char* name, DWORD) {
    if (done()) return false;
    NFSName candidate = MakeFileName(Mb(Join(Text(path), name)), 1);
    if (!candidate.Get()) return true;
    int32_t accepted = observer ? observer->Accept(candidate) : 1;
    if (accepted) {
      if (outList) AppendName(*outList, candidate);
      status = kSearchAccepted;
      // outName is set only by an accepted entry of the wanted type; for the other statuses it
      // keeps what the caller had in it.
      if (type.Get() && candidate->IsOfType(type)) {
        outName = candidate;
        status = kSearchFound;
      }
    }
    return true;
  });
  // Asked once per folder, between its own entries and its subfolders; a zero answer means no
  // subfolder is entered.
  if (observer) go = observer->ShouldContinue();
  if (recursive && go && !done()) {
    Enumerate(folder, "*", [&](const char* name, DWORD attributes) {
      if (!go || done()) return false;
      // Names starting with "." are not entered, nor symbolic links and other file systems.
      if (name[0] == '.' || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
      int32_t r = SearchFolder(Mb(Join(Text(path), name)), pattern, type, outName, outList, 1, observer, 1);
      // A stop reported from below also ends the walk through the remaining sibling folders. A
      // subfolder with nothing accepted leaves the status as it was.
      if (r == kSearchStopped)
        go = 0;
      else if (r == kSearchAccepted || r == kSearchFound)
        status = r;
      return true;
    });
  }
  if (observer) observer->EndItem();
  // A stop is reported only when nothing was accepted: after one accepted entry the answer stays
  // kSearchAccepted even though the observer declined to go on.
  if (status == kSearchNothing && !go) status = kSearchStopped;
  return status;
}

// ---- type test --------------------------------------------------------------------------------

short NFSGenericNameData::IsOfType(const FileTypePtr& type) {
  if (!type.Get()) return 0;
  // The given type supplies only its save code; the type object constructed from that code does
  // the identifying. A null type, or a code that yields no type, answers 0.
  FileTypePtr registered = FileTypePtr::ConstructFromCode(type->GetSaveCode());
  if (!registered.Get()) return 0;
  return registered->Identify(NFSName(this), nullptr);
}
