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

  // Finds a missing file: when the named file exists nothing changes; otherwise every volume is
  // searched for its name (the locator follows the search) and the reference is pointed at the
  // file found. 0 when the file is there or was found, -1 otherwise.
  virtual int32_t Locate(SearchObserver* locator);
  // Both 0 on this system.
  void GetVolumeAndFolder(int16_t& volume, int32_t& folder) const {
    volume = 0;
    folder = 0;
  }

 private:
  FileTypePtr mType;
};
