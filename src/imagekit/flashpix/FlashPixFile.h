#pragma once
// FlashPix compound files: the file of an image (summary information, image contents, image
// info) and the file of an image view (summary information, global info, data objects,
// transform, operation, extension list), with their class stream and the OLE error table.
#include <cstdint>

#include "imagekit/core/PImageFile.h"
#include "ole/ole.h"

class FicNom;
class OLEFile;
class OLEStorage;
class OLEPropertySet;
class OLEProperty;

// Published FlashPix identifiers.
extern const GUID kFPXImageClass;          // {56616000-C154-11CE-8553-00AA00A1F95B}
extern const GUID kFPXViewClass;           // {56616700-...}
extern const GUID kFPXSummaryFormat;       // {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
extern const GUID kFPXImageContentsFormat; // {56616400-...}
extern const GUID kFPXImageInfoFormat;     // {56616500-...}
extern const GUID kFPXGlobalInfoFormat;    // {56616F00-...}
extern const GUID kFPXDataObjectFormat;    // {56616080-...}
extern const GUID kFPXOperationFormat;     // {56616E00-...}
extern const GUID kFPXTransformFormat;     // {56616A00-...}
extern const GUID kFPXExtensionListFormat; // {56616010-...}

// Summary information property ids.
enum : uint32_t {
  kSummaryCodePage = 1,
  kSummaryEditTime = 10,
  kSummaryLastPrinted = 11,
  kSummaryCreated = 12,
  kSummaryLastSaved = 13,
  kSummaryPageCount = 14,
  kSummaryWordCount = 15,
  kSummaryCharCount = 16,
  kSummaryThumbnail = 17,
  kSummaryAppName = 18,
};

// Name written in place of a software name already present in a file that is rewritten.
extern const char kFPXSoftwareName[];

// Sector size of a new file holding a photo of w x h pixels at full resolution: 512 bytes, or
// 4096 above kFPXLargeSectorPixels. Finding a sector in the middle of a stream reads the FAT
// entries of the sectors before it; a 512-byte FAT sector maps 64 KB and a 4096-byte one 4 MB,
// so a view into a large photo's level would otherwise read about one FAT byte per 128 bytes
// of tiles before it.
constexpr int64_t kFPXLargeSectorPixels = 64'000'000;
uint32_t FPXSectorSizeFor(int64_t width, int64_t height);

// Toolkit error of an OLE error number.
int32_t FPXStatusFromOleError(int32_t oleError);
// Storage access of an open mode (0 read, 1 and 3 create, 2 modify); 0x10 for others.
DWORD FPXAccessMode(int32_t mode);

class PFileFlashPix : public PImageFile {
 public:
  // sectorSize: of a file created (512 or 4096).
  PFileFlashPix(const FicNom& name, const char* storageName, int32_t mode, uint32_t sectorSize = 512);
  PFileFlashPix(OLEStorage* parent, const char* storageName, int32_t mode);
  ~PFileFlashPix() override;

  virtual int64_t GetImageBytes();
  int32_t GetError() override;

  bool OpenStorage(const GUID& classId, const char* name, OLEStorage** storage);
  bool CreateStorage(const GUID& classId, const char* name, OLEStorage** storage);
  bool GetSummaryProperty(uint32_t id, OLEProperty** property);
  bool NewSummaryProperty(uint32_t id, uint32_t type, OLEProperty** property);
  bool GetContentsProperty(uint32_t id, OLEProperty** property);
  bool NewContentsProperty(uint32_t id, uint32_t type, OLEProperty** property);
  // Commits every property set and the root storage; true only when all succeed.
  bool Commit();

  bool IsCreateMode() const { return (accessMode & STGM_CREATE) != 0; }
  bool IsReadOnly() const { return accessMode == (STGM_READ | STGM_SHARE_EXCLUSIVE); }
  OLEStorage* Root() const { return root; }
  OLEPropertySet* ImageContents() const { return imageContents; }

  DWORD accessMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
  OLEFile* oleFile = nullptr;  // owned; null over a parent storage
  OLEStorage* parentStorage = nullptr;
  OLEStorage* root = nullptr;  // owned by the OLE file, or by this object over a parent
  OLEPropertySet* imageContents = nullptr;
  OLEPropertySet* imageInfo = nullptr;
  OLEPropertySet* summaryInfo = nullptr;
  bool inError = false;

 private:
  // Init when root was opened or created, else the file is in error.
  void InitRoot(bool opened);
  void Init();
};

class PFileFlashPixView : public PImageFile {
 public:
  PFileFlashPixView(const FicNom& name, const char* storageName, int32_t mode, uint32_t sectorSize = 512);
  ~PFileFlashPixView() override;

  int32_t GetError() override;
  // Commits unless read-only and deletes the sets and the file: 0, or 19 when the commit failed.
  virtual int32_t Close();
  bool Commit();

  bool GetSummaryProperty(uint32_t id, OLEProperty** p);
  bool NewSummaryProperty(uint32_t id, uint32_t type, OLEProperty** p);
  bool GetGlobalInfoProperty(uint32_t id, OLEProperty** p);
  bool NewGlobalInfoProperty(uint32_t id, uint32_t type, OLEProperty** p);
  bool GetDataObject1Property(uint32_t id, OLEProperty** p);
  bool NewDataObject1Property(uint32_t id, uint32_t type, OLEProperty** p);
  bool GetDataObject2Property(uint32_t id, OLEProperty** p);
  bool NewDataObject2Property(uint32_t id, uint32_t type, OLEProperty** p);
  bool GetOperationProperty(uint32_t id, OLEProperty** p);
  bool NewOperationProperty(uint32_t id, uint32_t type, OLEProperty** p);
  bool GetTransformProperty(uint32_t id, OLEProperty** p);
  bool NewTransformProperty(uint32_t id, uint32_t type, OLEProperty** p);

  OLEStorage* Root() const { return root; }
  bool IsReadOnly() const { return accessMode == (STGM_READ | STGM_SHARE_EXCLUSIVE); }

  uint32_t errorNumber = 0;
  DWORD accessMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
  OLEFile* oleFile = nullptr;
  OLEStorage* parentStorage = nullptr;
  OLEStorage* root = nullptr;
  OLEPropertySet* summaryInfo = nullptr;
  OLEPropertySet* globalInfo = nullptr;
  OLEPropertySet* dataObject1 = nullptr;
  OLEPropertySet* dataObject2 = nullptr;
  OLEPropertySet* transform1 = nullptr;
  OLEPropertySet* operation1 = nullptr;
  OLEPropertySet* extensionList = nullptr;
  uint8_t closed = 0;

 private:
  void Init();
  bool NewIn(OLEPropertySet*& set, const GUID& format, const char* name, uint32_t id,
             uint32_t type, OLEProperty** p);
  char names[7][48] = {};
};

// Writes the summary-information defaults of a new file and commits the set.
bool FPXWriteSummaryDefaults(OLEPropertySet* summary);
// Writes the OLE class stream of a new file into root.
bool FPXWriteClassStream(OLEStorage* root, const GUID& classId);
// Replaces a software name present in the summary information by kFPXSoftwareName.
void FPXReplaceSoftwareName(OLEPropertySet* summary);
