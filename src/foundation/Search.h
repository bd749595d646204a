#pragma once
// Search observers and the searches over volumes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NFSName.h"

// Follows a search: counts the items begun and how deeply the search has entered volumes and
// items, turning the first entry into OnBegin and the last exit into OnEnd.
class SearchObserver {
 public:
  SearchObserver() = default;
  virtual ~SearchObserver() = default;

  // A volume (display name) is about to be searched.
  virtual void BeginVolume(const MBString& volumeName);
  // An item (a folder's native path) is about to be handled.
  virtual void BeginItem(const MBString& item);
  virtual void EndItem();
  virtual void EndVolume();
  // Whether a found candidate is taken (0 rejects it).
  virtual int32_t Accept(const NFSName& candidate);
  virtual void OnBegin() {}
  virtual void OnEnd() {}
  // Whether the search goes on (0 stops it).
  virtual int32_t ShouldContinue();

  void Enter();
  // Answers OnEnd's turn as 0 when the count reaches 0, else the new count.
  int32_t Leave();

  int32_t ItemCount() const { return mItemCount; }
  int32_t Nesting() const { return mNesting; }

 private:
  int32_t mItemCount = 0;
  int32_t mNesting = 0;
};

class FileThumbnail;

// The project being read, as the search for its missing files sees it.
class ProjectBeingRead {
 public:
  virtual ~ProjectBeingRead() = default;
  // The project file being read.
  virtual NFSName ProjectFile() const = 0;
  // The full native path the project was saved as, as its file stores it; empty when unknown.
  virtual std::string SavedPath() const { return std::string(); }
  // The project's stored thumbnail of a file (matched by the file's name), or null.
  virtual const FileThumbnail* StoredThumbnail(const NFSName&) const { return nullptr; }
  // One of the project's files was found elsewhere and is used from there now.
  virtual void FileRelocated() {}
};

// An observer that runs the search itself: over one folder (recursively) or over all volumes.
class TMissingFileResolver : public SearchObserver {
 public:
  TMissingFileResolver() = default;
  virtual int32_t Search(const MBString& pattern, const FileTypePtr& type, NFSName& outName, ListHandle* outList,
                         const NFSName& folder);
  // Whether the last file found was chosen by the user (it is then taken without asking again).
  virtual bool ChosenByUser() const { return false; }

  // The project being read while its reader asks for missing files; null otherwise.
  void SetContextProject(ProjectBeingRead* project) { mContextProject = project; }
  ProjectBeingRead* ContextProject() const { return mContextProject; }
  // The full name of the missing file while FicNom::Locate searches for it; null otherwise.
  void SetWanted(const NFSName& wanted) { mWanted = wanted; }
  const NFSName& Wanted() const { return mWanted; }

 private:
  ProjectBeingRead* mContextProject = nullptr;
  NFSName mWanted;
};

// The same path below every other mounted volume's root, in slot order, for a native path on a
// volume (its part below its own volume's root kept); empty when the path lies on no volume.
std::vector<std::string> SamePathOnOtherVolumes(const std::string& path);

// Where a file (native path) lies now when the project saved as savedProject has moved to
// currentProject with it: the file's path relative to the saved project's folder, applied to the
// current project's folder. Empty when either project path is not absolute, when the saved path
// may have been cut (255 bytes or more) or when the place is the file's own.
std::string SamePlaceNextToMovedProject(const std::string& path, const std::string& savedProject,
                                        const std::string& currentProject);

// Volume lists: local volumes (fixed first in slot order, then removable from the last slot down),
// network volumes, and both.
void ListLocalVolumes(ListHandle& out);
void ListNetworkVolumes(ListHandle& out);
void ListAllVolumes(ListHandle& out);

void FindAllOnLocalVolumes(ListHandle& out, const MBString& pattern, SearchObserver* observer);
int32_t FindFirstOnLocalVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                                ListHandle* outList, SearchObserver* observer);
int32_t SearchAllVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& outName, ListHandle* outList,
                         SearchObserver* observer);
