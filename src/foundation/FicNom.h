#pragma once
// FicNom: a file reference, a file name together with its file type.
#include <cstdint>

#include "foundation/FileType.h"
#include "foundation/NFSName.h"

class SearchObserver;

class FicNom : public NFSName {
 public:
  // No name; the type of code 0 with an empty name and extension.
  FicNom();
  FicNom(const NFSName& name, const FileTypePtr& type);
  FicNom(const FicNom&) = default;
  FicNom& operator=(const FicNom&) = default;
  virtual ~FicNom() = default;

  void SetName(const NFSName& name) { NFSName::operator=(name); }
  void SetFileType(const FileTypePtr& type) { mType = type; }
  FileTypePtr GetFileType() const { return mType; }

  // Finds a missing file again. 0 when the reference now names a found file, which the user
  // accepted, with the type identified from it; -43 otherwise (no name, the file present, nothing
  // found, searched or accepted), with the reference unchanged. A search task (a window that
  // shows the search and can stop it) runs the search; without one the user is asked before the
  // volumes are searched, can stop a long search, and is asked about each file found.
  virtual int32_t Locate(SearchObserver* locator);
  // Both 0 on this system.
  void GetVolumeAndFolder(int16_t& volume, int32_t& folder) const {
    volume = 0;
    folder = 0;
  }

 private:
  FileTypePtr mType;
};

// The question put to the user while a missing file is located: answers 0 for the first button,
// 1 for the second. Without one (the default) every question answers the second button: nothing
// is searched for or taken.
using LocatePrompt = short (*)(const String& message, const String& first, const String& second);
void SetLocatePrompt(LocatePrompt prompt);
// Whether the found file (native path) stands for the missing one: "Use" (first) or "Skip".
bool AskToUseFoundFile(const char* missingName, const char* candidatePath);
// The search over the volumes behind a locate without a search task (SearchAllVolumes); null
// restores it.
using LocateSearch = int32_t (*)(const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                                 SearchObserver* observer);
void SetLocateSearch(LocateSearch search);
// Milliseconds of searching between the questions whether to go on; 0 restores the default.
void SetLocatePatience(uint32_t milliseconds);
