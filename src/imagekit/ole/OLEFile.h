#pragma once
// A compound file by name (its root storage and optionally one named sub-storage), and the
// resolver of linked storages.
#include <cstdint>
#include <string>

#include "imagekit/ole/OLECore.h"

class OLEStorage;

// Format id and element name of a link's property set.
extern const GUID kOLELinkFormat;
extern const char kOLELinkSetName[];

// Link property ids.
enum : uint32_t {
  kLinkMoniker = 0x00010000,
  kLinkFileName = 0x00020001,
  kLinkFullPath = 0x00020002,
  kLinkStoragePath = 0x00020003,
  kLinkFolder1 = 0x00020004,
  kLinkFolder2 = 0x00020005,
  kLinkOther = 0x00020006,
};

class OLEFile : public OLECore {
 public:
  // The path is the file's native path; subStorage may be null.
  OLEFile(const char* path, const char* subStorage);
  ~OLEFile() override;

  bool Release() override;

  // Modes 0x10 (opened as read with deny-write sharing), 0x12, 0x1012.
  bool OpenStorage(const GUID& classId, OLEStorage** storage, DWORD mode);
  // sectorSize: 512 (the usual compound file) or 4096.
  bool CreateStorage(const GUID& classId, OLEStorage** storage, uint32_t sectorSize = 512);
  bool GetCLSID(GUID* classId, DWORD mode);
  const std::string& GetPath() const { return path; }
  bool GetFileName(std::string* out) const {
    *out = path;
    return true;
  }

 private:
  // Wraps the file's storage as the root; false (interface released) when it can't be.
  bool TakeRoot(IStorage* stg, const GUID* classId);
  // Answers the opened storage: the sub-storage (with one more reference) or the root.
  bool HandOut(OLEStorage** out);

  std::string path;
  std::string subName;
  bool hasSub = false;
  OLEStorage* root = nullptr;
  OLEStorage* sub = nullptr;
};

class OLECustomLink : public OLECore {
 public:
  // Reads the link's description from the link storage and resolves it.
  explicit OLECustomLink(OLEStorage* linkStorage);
  ~OLECustomLink() override;

  IStorage* GetResolvedStorage() const;
  OLEStorage* GetResolved() const { return resolved; }

 private:
  OLEStorage* resolved = nullptr;
  OLEFile* file = nullptr;
};

// A link's file path as stored: leading "../" become "..\", every further "/" a "\".
std::string OLENormaliseLinkPath(const std::string& path);
// The file a normalised link path names, relative to the linking file's folder.
std::string OLELinkNativePath(const std::string& folder, const std::string& normalised);
