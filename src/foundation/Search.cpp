/*
 * Searches volumes for files and works out other places where a known path might lie. The volume
 * lists are built from drive flags, and the searches walk them in list order, passing an optional
 * observer down to each volume. Observer calls nest: each Enter needs its Leave, and an outer pair
 * around a whole walk makes OnBegin and OnEnd run once instead of once per volume. The two path
 * functions at the end only compute candidates and do not check that a file is there.
 */
#include "foundation/Search.h"

#include <algorithm>
#include <filesystem>

#include "foundation/Volumes.h"
#include "win/WinVolumes.h"

// ---- SearchObserver ---------------------------------------------------------------------------

void SearchObserver::BeginVolume(const MBString&) { Enter(); }

// Counts items but not volumes; the total is not reset when a search ends, so it adds up over the
// observer's life.
void SearchObserver::BeginItem(const MBString&) {
  Enter();
  ++mItemCount;
}

void SearchObserver::EndItem() { Leave(); }
void SearchObserver::EndVolume() { Leave(); }
int32_t SearchObserver::Accept(const NFSName&) { return 1; }
int32_t SearchObserver::ShouldContinue() { return 1; }

// OnBegin runs while the nesting is still 0, and OnEnd in Leave runs when it is 0 again.
void SearchObserver::Enter() {
  if (mNesting == 0) OnBegin();
  ++mNesting;
}

int32_t SearchObserver::Leave() {
  if (--mNesting == 0) {
    OnEnd();
    return 0;
  }
  return mNesting;
}

int32_t TMissingFileResolver::Search(const MBString& pattern, const FileTypePtr& type, NFSName& outName, ListHandle* outList,
                           const NFSName& folder) {
  // Holds the nesting above 0 for the whole search, so the Enter and Leave pairs inside cannot
  // trigger OnEnd early. A null folder means all volumes.
  Enter();
  int32_t status = folder.Get() ? folder->FindFirst(pattern, type, 1, outName, outList, this)
                                : SearchAllVolumes(pattern, type, outName, outList, this);
  Leave();
  return status;
}

// ---- volume lists -----------------------------------------------------------------------------

namespace {

NFSName VolumeOfDrive(int drive) { return MakeFileName(MakeDriveName(drive), 1); }

// Volumes searched in turn until one search answers 2 or 3.
int32_t SearchVolumes(const ListHandle& volumes, bool localOnly, const MBString& pattern, const FileTypePtr& type,
                      NFSName& outName, ListHandle* outList, SearchObserver* observer) {
  // Stays as it is when each volume is skipped; otherwise it ends as the answer of the last volume
  // searched.
  int32_t status = kSearchNothing;
  if (observer) observer->Enter();
  for (uint32_t i = 0; i < volumes.Count(); ++i) {
    NFSName v = NameAt(volumes, i);
    if (!v->Exists() || (localOnly && v->IsRemote())) continue;
    MBString name;
    v->Name(name);
    if (observer) observer->BeginVolume(name);
    status = v->FindFirst(pattern, type, 1, outName, outList, observer);
    // Comes before the break test so that the observer's nesting is balanced on an early end too.
    if (observer) observer->EndVolume();
    if (status == kSearchFound || status == kSearchStopped) break;
  }
  if (observer) observer->Leave();
  return status;
}

}  // namespace

void ListLocalVolumes(ListHandle& out) {
  MakeNameList(out);
  // Counting down while prepending leaves fixed volumes in rising slot order, and appending leaves
  // removable ones falling. Fixed slots 2 and 3 with removable 0 and 4 give 2, 3, 4, 0.
  for (int d = 25; d >= 0; --d) {
    uint32_t flags = GetDriveFlags(d);
    if (!(flags & kDrivePresent) || (flags & kDriveRemote)) continue;
    NFSName v = VolumeOfDrive(d);
    if (!v.Get()) continue;
    if (flags & kDriveRemovable) {
      AppendName(out, v);
    } else {
      out.Prepend(static_cast<TRefObject*>(v.Get()));
    }
  }
}

void ListNetworkVolumes(ListHandle& out) {
  MakeNameList(out);
  // Slot 0 is not considered for network volumes; the rest are listed from slot 25 down.
  for (int d = 25; d >= 1; --d) {
    uint32_t flags = GetDriveFlags(d);
    if ((flags & kDrivePresent) && (flags & kDriveRemote)) AppendName(out, VolumeOfDrive(d));
  }
}

void ListAllVolumes(ListHandle& out) {
  ListLocalVolumes(out);
  ListHandle net;
  ListNetworkVolumes(net);
  for (uint32_t i = 0; i < net.Count(); ++i) AppendName(out, NameAt(net, i));
}

void FindAllOnLocalVolumes(ListHandle& out, const MBString& pattern, SearchObserver* observer) {
  MakeNameList(out);
  ListHandle volumes;
  ListLocalVolumes(volumes);
  if (observer) observer->Enter();
  for (uint32_t i = 0; i < volumes.Count(); ++i) {
    NFSName v = NameAt(volumes, i);
    if (!v->Exists() || v->IsRemote()) continue;
    MBString name;
    v->Name(name);
    if (observer) observer->BeginVolume(name);
    // Each volume fills its own list, which is then appended to out, so results stay in volume
    // order. Unlike SearchVolumes, this walk has no early exit.
    ListHandle found;
    v->FindAll(found, pattern, 1, observer);
    for (uint32_t j = 0; j < found.Count(); ++j) AppendName(out, NameAt(found, j));
    if (observer) observer->EndVolume();
  }
  if (observer) observer->Leave();
}

int32_t FindFirstOnLocalVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                                ListHandle* outList, SearchObserver* observer) {
  ListHandle volumes;
  ListLocalVolumes(volumes);
  return SearchVolumes(volumes, true, pattern, type, outName, outList, observer);
}

int32_t SearchAllVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& outName, ListHandle* outList,
                         SearchObserver* observer) {
  ListHandle volumes;
  ListAllVolumes(volumes);
  return SearchVolumes(volumes, false, pattern, type, outName, outList, observer);
}

std::vector<std::string> SamePathOnOtherVolumes(const std::string& path) {
  std::vector<std::string> out;
  WinVolumeInfo own;
  if (!WinVolumeOfPath(path, &own)) return out;
  // The min keeps substr from throwing when the mount point is longer than the path, for example
  // by a trailing slash.
  std::string rest = path.substr(std::min(own.mountPoint.size(), path.size()));
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return out;
  for (int slot = 1; slot < 26; ++slot) {
    std::string root = WinDriveRoot(slot);
    // Skips empty slots and the path's own volume. With own mount point "/mnt/a", "/mnt/a/p/f.tif"
    // leaves "p/f.tif", so root "/mnt/b" yields "/mnt/b/p/f.tif".
    if (root.empty() || root == own.mountPoint) continue;
    if (root.back() != '/') root += '/';
    out.push_back(root + rest);
  }
  return out;
}

std::string SamePlaceNextToMovedProject(const std::string& path, const std::string& savedProject,
                                        const std::string& currentProject) {
  namespace fs = std::filesystem;
  // A stored path of 255 bytes may be the start of a longer one.
  if (savedProject.size() >= 255) return std::string();
  const fs::path saved(savedProject), current(currentProject), wanted(path);
  if (!saved.is_absolute() || !current.is_absolute() || !wanted.is_absolute()) return std::string();
  // Works on the text of the paths alone. Saved "/a/job/x.prj" and wanted "/a/img/y.tif" give
  // "../img/y.tif"; with current "/b/job/x.prj" the result is "/b/img/y.tif".
  const fs::path relative = wanted.lexically_normal().lexically_relative(saved.lexically_normal().parent_path());
  if (relative.empty()) return std::string();
  const fs::path there = (current.lexically_normal().parent_path() / relative).lexically_normal();
  // The same place again would offer nothing new, as when the project's folder has not changed.
  if (there == wanted.lexically_normal()) return std::string();
  return there.string();
}
