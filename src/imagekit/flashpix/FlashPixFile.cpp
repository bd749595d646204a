/*
 * Opens, creates, commits and releases the compound files behind an image and behind an image
 * view. Both file classes work alike: the constructor gets a root storage, Init creates or opens
 * the property sets under it, and the property accessors go through those sets. Commit covers the
 * sets first and the root storage last, and a writable file is also committed on destruction or
 * Close. Constructors report failure through error fields, so a caller has to ask GetError before
 * using the object. A child element must be reached while its root is alive, which fixes the order
 * of release.
 */
#include "imagekit/flashpix/FlashPixFile.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/FicNom.h"
#include "foundation/String.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"

const GUID kFPXImageClass = {0x56616000, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXViewClass = {0x56616700, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXSummaryFormat = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
const GUID kFPXImageContentsFormat = {0x56616400, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXImageInfoFormat = {0x56616500, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXGlobalInfoFormat = {0x56616F00, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXDataObjectFormat = {0x56616080, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXOperationFormat = {0x56616E00, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXTransformFormat = {0x56616A00, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXExtensionListFormat = {0x56616010, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};

const char kFPXSoftwareName[] = "Reference Implementation";

namespace {

// IsReadOnly compares the whole access value with this combination, so adding a flag here would
// make read-only files look writable and be committed.
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kModify = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The create flag appears in this mode alone, and IsCreateMode tests for it to choose between
// making and opening the sets.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Mode for elements inside an open storage.
DWORD ElementMode(DWORD access) { return access == kRead ? kRead : kModify; }

// The text is returned as a std::string because p, which holds the characters, is destroyed on
// return. A null name gives an empty path.
std::string NativePath(const FicNom& name) {
  if (name.IsNull()) return std::string();
  MBString p;
  name->GetNativePath(p);
  return p.CStr();
}

// The multibyte text of a zero-terminated 16-bit text.
MBString Narrow(LPCOLESTR w) {
  // A null pointer gives an empty text, so the length below is taken of real text only.
  if (!w) return MBString();
  return MBString(WideString(w, uint32_t(std::char_traits<char16_t>::length(w))), 0);
}

// A missing set counts as committed, so optional sets that a file lacks do not turn its commit
// into a failure.
bool Commit(OLEPropertySet* s) { return !s || s->Commit(); }

}  // namespace

// Zero stays zero and every other number maps to a nonzero status, so a failure cannot turn into
// success here. Numbers without a case of their own become 19.
int32_t FPXStatusFromOleError(int32_t e) {
  switch (e) {
    case 0: return 0;
    case 2: case 3: case 6: return 4;
    case 7: return 7;
    case 12: return 2;
    case 13: return 3;
    case 18: case 62: case 1000: return 14;
    default: return 19;
  }
}

// An unknown mode falls back to reading, so a wrong argument cannot open a file for writing or
// replace it.
DWORD FPXAccessMode(int32_t mode) {
  switch (mode) {
    case 1: case 3: return kCreate;
    case 2: return kModify;
    default: return kRead;
  }
}

// The two loops depend on the property ids being consecutive: 10 to 13 receive the time and 14 to
// 16 receive zero. The first property that cannot be made ends the function before the commit.
bool FPXWriteSummaryDefaults(OLEPropertySet* s) {
  if (!s) return false;
  OLEProperty* p = nullptr;
  if (!s->NewProperty(kSummaryCodePage, VT_I2, &p)) return false;
  p->SetInt16(1252);
  FPXFileTime now;
  FPXCurrentFileTime(&now);
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 0x100000005.
  const uint64_t t = uint64_t(now.high) << 32 | now.low;
  for (uint32_t id = kSummaryEditTime; id <= kSummaryLastSaved; ++id) {
    if (!s->NewProperty(id, VT_FILETIME, &p)) return false;
    p->SetFileTime(t);
  }
  for (uint32_t id = kSummaryPageCount; id <= kSummaryCharCount; ++id) {
    if (!s->NewProperty(id, VT_I4, &p)) return false;
    p->SetInt32(0);
  }
  return s->Commit();
}

// The stream is a plain sequence of fields without tags, so their order and widths are the format
// itself. Each write runs only if those before it succeeded, and the stream is deleted on either
// outcome.
bool FPXWriteClassStream(OLEStorage* root, const GUID& classId) {
  if (!root) return false;
  OLEStream* s = nullptr;
  // The literal is split because a hex escape takes every hex digit that follows, and the C of the
  // name would otherwise become part of the character code.
  if (!root->CreateStream("\x01" "CompObj", &s)) return false;
  LPOLESTR user = nullptr, text = nullptr;
  MBString userType, classText;
  // A class without a registered user type is not an error: the text stays empty and the stream is
  // still written.
  if (SUCCEEDED(OleRegGetUserType(classId, 3, &user)) && user) userType = Narrow(user);
  if (SUCCEEDED(StringFromCLSID(classId, &text)) && text) classText = Narrow(text);
  // COM allocated both strings for the caller, who has to free them with this function. It accepts
  // null, so failed lookups need no test.
  CoTaskMemFree(user);
  CoTaskMemFree(text);
  const WideString wideUser = userType.ToWide();
  const uint32_t head[3] = {0xFFFE0001u, 0x00000A03u, 0xFFFFFFFFu};
  bool ok = true;
  for (uint32_t v : head) ok = ok && s->WriteVT_I4(&v) == 4;
  // The fixed-size writes are checked against their exact byte count, 4 or 16, while the texts
  // vary in length and only have to write something.
  ok = ok && s->WriteCLSID(&classId) == 16;
  ok = ok && s->WriteVT_LPSTRUnpadded(userType.CStr()) != 0;
  ok = ok && s->WriteVT_LPSTRUnpadded(classText.CStr()) != 0;
  ok = ok && s->WriteVT_LPSTRUnpadded("") != 0;
  const uint32_t marker = 0x71B239F4u;
  ok = ok && s->WriteVT_I4(&marker) == 4;
  ok = ok && s->WriteVT_LPWSTRUnpadded(wideUser.Chars()) != 0;
  ok = ok && s->WriteVT_LPWSTRUnpadded(u"") != 0;
  ok = ok && s->WriteVT_LPWSTRUnpadded(u"") != 0;
  ok = ok && s->Commit();
  // The stream goes; why it failed (a full disk) stays with the storage it was made in.
  if (!ok && root->lastError == 0) root->lastError = s->lastError;
  delete s;
  return ok;
}

// A missing name is not added, and a name stored as another type than VT_LPSTR is left as it is.
// The change is made in the set, so it has to come before that set is committed.
void FPXReplaceSoftwareName(OLEPropertySet* summary) {
  OLEProperty* p = nullptr;
  if (!summary || !summary->GetProperty(kSummaryAppName, &p) || !p) return;
  if (p->GetType() == VT_LPSTR) p->SetText(kFPXSoftwareName);
}

// ---------------------------------------------------------------------------------------------
// Image file

uint32_t FPXSectorSizeFor(int64_t width, int64_t height) {
  // The product is formed in 64 bits, so large sides do not overflow. The limit itself still gets
  // small sectors: 8000 x 8000 is exactly 64,000,000 and gives 512, while 8001 x 8000 gives 4096.
  return width * height > kFPXLargeSectorPixels ? 4096 : 512;
}

// This form owns an OLEFile, which in turn owns root. The sector size matters only when the file
// is created; an existing file is opened without it.
PFileFlashPix::PFileFlashPix(const FicNom& name, const char* storageName, int32_t mode, uint32_t sectorSize)
    : PImageFile(name), accessMode(FPXAccessMode(mode)) {
  const std::string path = NativePath(name);
  oleFile = new (std::nothrow) OLEFile(path.c_str(), storageName);
  if (!oleFile) {
    inError = true;
    SignalError();
    return;
  }
  bool ok = IsCreateMode() ? oleFile->CreateStorage(kFPXImageClass, &root, sectorSize)
                           : oleFile->OpenStorage(kFPXImageClass, &root, accessMode);
  InitRoot(ok);
}

// This form leaves oleFile null, which tells the destructor to delete root itself. A null parent
// or name ends in the error state without touching storage. No sector size is taken, since a
// storage inside a compound file shares that file's sectors.
PFileFlashPix::PFileFlashPix(OLEStorage* parent, const char* storageName, int32_t mode)
    : accessMode(FPXAccessMode(mode)), parentStorage(parent) {
  bool ok = parent && storageName &&
            (IsCreateMode() ? parent->CreateStorage(kFPXImageClass, storageName, &root)
                            : parent->OpenStorage(kFPXImageClass, storageName, &root, ElementMode(accessMode)));
  InitRoot(ok);
}

void PFileFlashPix::InitRoot(bool opened) {
  if (!opened || !root) {
    // With root null, Commit and the storage accessors return false and the destructor skips its
    // commit.
    root = nullptr;
    inError = true;
    SignalError();
    return;
  }
  Init();
}

// A failure does not stop the work: the remaining sets are still tried, and the error is signalled
// once at the end. Summary information and image contents are required in both branches; image
// info is not made for a new file.
void PFileFlashPix::Init() {
  char summaryName[48], contentsName[48], infoName[48];
  FPXNameSummaryInformation(summaryName);
  FPXNameImageContents(contentsName);
  FPXNameImageInfo(infoName);
  bool failed = false;
  if (IsCreateMode()) {
    if (root->CreatePropertySet(kFPXSummaryFormat, summaryName, &summaryInfo))
      failed = !FPXWriteSummaryDefaults(summaryInfo);
    else
      failed = true;
    if (!root->CreatePropertySet(kFPXImageContentsFormat, contentsName, &imageContents)) failed = true;
    if (!FPXWriteClassStream(root, kFPXImageClass)) failed = true;
  } else {
    const DWORD m = ElementMode(accessMode);
    if (root->OpenPropertySet(kFPXSummaryFormat, summaryName, &summaryInfo, m) && summaryInfo->Revert()) {
      OLEProperty* p = nullptr;
      for (uint32_t id = kSummaryEditTime; id <= kSummaryLastSaved; ++id) summaryInfo->GetProperty(id, &p);
    } else {
      failed = true;
    }
    if (!root->OpenPropertySet(kFPXImageContentsFormat, contentsName, &imageContents, m) ||
        !imageContents->Revert())
      failed = true;
    // Image info may be absent without an error, but one that is present and cannot be reverted
    // marks the file as failed.
    if (root->OpenPropertySet(kFPXImageInfoFormat, infoName, &imageInfo, m)) {
      if (!imageInfo->Revert()) failed = true;
    } else {
      imageInfo = nullptr;
    }
  }
  if (failed) {
    inError = true;
    SignalError();
  }
}

PFileFlashPix::~PFileFlashPix() {
  // The commit has to come while the sets still exist. Its result is lost here, so a caller who
  // needs to know whether the data was written must call Commit first.
  if (!IsReadOnly() && root) Commit();
  delete summaryInfo;
  delete imageContents;
  delete imageInfo;
  if (oleFile) {
    delete oleFile;  // releases the storages it made
  } else {
    delete root;
  }
}

// Three bytes are counted per pixel, whatever the stored type: 1000 x 800 gives 2,400,000. The
// sides are widened first, as 40000 x 40000 already gives 4,800,000,000. A missing side gives 0.
int64_t PFileFlashPix::GetImageBytes() {
  OLEProperty *w = nullptr, *h = nullptr;
  if (!GetContentsProperty(0x01000002, &w) || !GetContentsProperty(0x01000003, &h)) return 0;
  return 3 * int64_t(w->GetUInt32()) * int64_t(h->GetUInt32());
}

// Property set errors are asked before storage errors. A positive result is a recorded OLE number;
// -1 means that the file failed, or has no image contents, with no number to explain it.
int32_t PFileFlashPix::GetError() {
  if (summaryInfo && summaryInfo->lastError) return summaryInfo->lastError;
  if (!imageContents) {
    // Never made: the storage's own failure, when it has one, says why.
    if (inError && oleFile && oleFile->lastError) return oleFile->lastError;
    if (inError && parentStorage && parentStorage->lastError) return parentStorage->lastError;
    return -1;
  }
  if (imageContents->lastError) return imageContents->lastError;
  if (imageInfo && imageInfo->lastError) return imageInfo->lastError;
  // Storage errors count only if this file itself failed.
  if (inError) {
    if (oleFile && oleFile->lastError) return oleFile->lastError;
    if (parentStorage && parentStorage->lastError) return parentStorage->lastError;
    if (root && root->lastError) return root->lastError;
    return -1;
  }
  return 0;
}

bool PFileFlashPix::OpenStorage(const GUID& classId, const char* name, OLEStorage** storage) {
  *storage = nullptr;
  // A file being created keeps the create flag in accessMode; ElementMode turns that into plain
  // read-write, so existing elements are opened and not replaced.
  return root && root->OpenStorage(classId, name, storage, ElementMode(accessMode));
}

bool PFileFlashPix::CreateStorage(const GUID& classId, const char* name, OLEStorage** storage) {
  *storage = nullptr;
  return root && root->CreateStorage(classId, name, storage);
}

// The property accessors clear the result before anything else and fail on a missing set, so a
// caller may use them on a file that did not open.
bool PFileFlashPix::GetSummaryProperty(uint32_t id, OLEProperty** p) {
  *p = nullptr;
  return summaryInfo && summaryInfo->GetProperty(id, p);
}

bool PFileFlashPix::NewSummaryProperty(uint32_t id, uint32_t type, OLEProperty** p) {
  *p = nullptr;
  return summaryInfo && summaryInfo->NewProperty(id, type, p);
}

bool PFileFlashPix::GetContentsProperty(uint32_t id, OLEProperty** p) {
  *p = nullptr;
  return imageContents && imageContents->GetProperty(id, p);
}

bool PFileFlashPix::NewContentsProperty(uint32_t id, uint32_t type, OLEProperty** p) {
  *p = nullptr;
  return imageContents && imageContents->NewProperty(id, type, p);
}

bool PFileFlashPix::Commit() {
  if (!root) return false;
  // Only a file opened for modification gets its software name replaced. A newly created one keeps
  // the name its maker stored.
  if (accessMode == kModify) FPXReplaceSoftwareName(summaryInfo);
  bool ok = ::Commit(summaryInfo);
  // The call stands before ok in each of these lines, so a failed set does not keep the later ones
  // from being committed.
  ok = ::Commit(imageContents) && ok;
  ok = ::Commit(imageInfo) && ok;
  ok = root->Commit() && ok;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// View file

PFileFlashPixView::PFileFlashPixView(const FicNom& name, const char* storageName, int32_t mode,
                                     uint32_t sectorSize)
    : PImageFile(name), accessMode(FPXAccessMode(mode)) {
  const std::string path = NativePath(name);
  oleFile = new (std::nothrow) OLEFile(path.c_str(), storageName);
  if (!oleFile) {
    // No OLEFile exists to ask for a number, so the status is set directly.
    errorNumber = 26;
    return;
  }
  bool ok = (accessMode & STGM_CREATE) ? oleFile->CreateStorage(kFPXViewClass, &root, sectorSize)
                                       : oleFile->OpenStorage(kFPXViewClass, &root, accessMode);
  if (!ok || !root) {
    root = nullptr;
    // If the file recorded no number, 1000 is used, which maps to 14. A failed open therefore
    // leaves errorNumber nonzero.
    errorNumber = uint32_t(FPXStatusFromOleError(oleFile->lastError ? oleFile->lastError : 1000));
    SignalError();
    return;
  }
  Init();
}

// The names are kept in the object because NewIn may need them long after opening, to create a set
// on first use. Their indexes are repeated in the accessors and have to agree with this list.
void PFileFlashPixView::Init() {
  closed = 0;
  FPXNameSummaryInformation(names[0]);
  FPXNameGlobalInfo(names[1]);
  FPXNameDataObject(names[2], 1);
  FPXNameDataObject(names[3], 2);
  FPXNameTransform(names[4], 1);
  FPXNameOperation(names[5], 1);
  FPXNameExtensionList(names[6]);
  bool failed = false;
  // A new view starts with only these three sets and the class stream. The second data object, the
  // operation and the transform come into being when their first property is written.
  if (accessMode & STGM_CREATE) {
    if (root->CreatePropertySet(kFPXSummaryFormat, names[0], &summaryInfo))
      failed = !FPXWriteSummaryDefaults(summaryInfo);
    else
      failed = true;
    if (!root->CreatePropertySet(kFPXGlobalInfoFormat, names[1], &globalInfo)) failed = true;
    if (!root->CreatePropertySet(kFPXDataObjectFormat, names[2], &dataObject1)) failed = true;
    if (!FPXWriteClassStream(root, kFPXViewClass)) failed = true;
  } else {
    const DWORD m = ElementMode(accessMode);
    // A set that opens but cannot be reverted is deleted and its member cleared, since it is taken
    // by reference. Null then means absent everywhere, and NewIn may create the set anew.
    auto open = [&](const GUID& f, const char* n, OLEPropertySet*& set) {
      if (root->OpenPropertySet(f, n, &set, m) && set->Revert()) return true;
      delete set;
      set = nullptr;
      return false;
    };
    if (open(kFPXSummaryFormat, names[0], summaryInfo)) {
      OLEProperty* p = nullptr;
      for (uint32_t id = kSummaryEditTime; id <= kSummaryLastSaved; ++id) summaryInfo->GetProperty(id, &p);
    } else {
      failed = true;
    }
    if (!open(kFPXGlobalInfoFormat, names[1], globalInfo)) failed = true;
    if (!open(kFPXDataObjectFormat, names[2], dataObject1)) failed = true;
    // The results of these four are ignored because a view file may lack any of them.
    open(kFPXDataObjectFormat, names[3], dataObject2);
    open(kFPXOperationFormat, names[5], operation1);
    open(kFPXTransformFormat, names[4], transform1);
    open(kFPXExtensionListFormat, names[6], extensionList);
  }
  if (failed) {
    if (errorNumber == 0) errorNumber = 19;
    SignalError();
  }
}

PFileFlashPixView::~PFileFlashPixView() {
  // In a destructor the virtual call resolves to this class's Close, so an override in a derived
  // class is not run from here.
  if (!closed) Close();
}

// The first recorded OLE number wins; errorNumber, which is a toolkit status, is returned only
// when the sets and the file have none.
int32_t PFileFlashPixView::GetError() {
  const OLEPropertySet* sets[6] = {summaryInfo, globalInfo, dataObject1, dataObject2, operation1, transform1};
  for (const OLEPropertySet* s : sets)
    if (s && s->lastError) return s->lastError;
  if (oleFile && oleFile->lastError) return oleFile->lastError;
  return int32_t(errorNumber);
}

bool PFileFlashPixView::Commit() {
  if (!root) return false;
  if (accessMode == kModify) FPXReplaceSoftwareName(summaryInfo);
  bool ok = ::Commit(summaryInfo);
  ok = ::Commit(globalInfo) && ok;
  ok = ::Commit(dataObject2) && ok;
  ok = ::Commit(dataObject1) && ok;
  ok = ::Commit(operation1) && ok;
  ok = ::Commit(transform1) && ok;
  ok = root->Commit() && ok;
  return ok;
}

int32_t PFileFlashPixView::Close() {
  if (closed) return 0;
  // Set before the work, so a second call, or the destructor after an explicit Close, returns 0
  // without committing again. A failed commit is thus reported once, and the release below still
  // takes place.
  closed = 1;
  int32_t result = 0;
  if (!IsReadOnly() && root && !Commit()) result = 19;
  OLEPropertySet** sets[7] = {&summaryInfo, &globalInfo, &dataObject1, &dataObject2,
                              &transform1, &operation1, &extensionList};
  for (OLEPropertySet** s : sets) {
    delete *s;
    *s = nullptr;
  }
  // The OLE file releases the root storage, so root is only cleared and must not be deleted as
  // well.
  delete oleFile;
  oleFile = nullptr;
  root = nullptr;
  return result;
}

namespace {
bool Get(OLEPropertySet* s, uint32_t id, OLEProperty** p) {
  *p = nullptr;
  return s && s->GetProperty(id, p);
}
}  // namespace

// Makes the set on the first property written to it and reuses it afterwards. If there is no root
// or the set cannot be made, the result is false and *p stays null.
bool PFileFlashPixView::NewIn(OLEPropertySet*& set, const GUID& format, const char* name,
                              uint32_t id, uint32_t type, OLEProperty** p) {
  *p = nullptr;
  if (!set && (!root || !root->CreatePropertySet(format, name, &set))) return false;
  return set->NewProperty(id, type, p);
}

bool PFileFlashPixView::GetSummaryProperty(uint32_t id, OLEProperty** p) { return Get(summaryInfo, id, p); }
// Summary information and global info do not go through NewIn: Init has to supply them, and
// without the set the call fails.
bool PFileFlashPixView::NewSummaryProperty(uint32_t id, uint32_t t, OLEProperty** p) {
  *p = nullptr;
  return summaryInfo && summaryInfo->NewProperty(id, t, p);
}
bool PFileFlashPixView::GetGlobalInfoProperty(uint32_t id, OLEProperty** p) { return Get(globalInfo, id, p); }
bool PFileFlashPixView::NewGlobalInfoProperty(uint32_t id, uint32_t t, OLEProperty** p) {
  *p = nullptr;
  return globalInfo && globalInfo->NewProperty(id, t, p);
}
bool PFileFlashPixView::GetDataObject1Property(uint32_t id, OLEProperty** p) { return Get(dataObject1, id, p); }
bool PFileFlashPixView::NewDataObject1Property(uint32_t id, uint32_t t, OLEProperty** p) {
  return NewIn(dataObject1, kFPXDataObjectFormat, names[2], id, t, p);
}
bool PFileFlashPixView::GetDataObject2Property(uint32_t id, OLEProperty** p) { return Get(dataObject2, id, p); }
bool PFileFlashPixView::NewDataObject2Property(uint32_t id, uint32_t t, OLEProperty** p) {
  return NewIn(dataObject2, kFPXDataObjectFormat, names[3], id, t, p);
}
bool PFileFlashPixView::GetOperationProperty(uint32_t id, OLEProperty** p) { return Get(operation1, id, p); }
bool PFileFlashPixView::NewOperationProperty(uint32_t id, uint32_t t, OLEProperty** p) {
  return NewIn(operation1, kFPXOperationFormat, names[5], id, t, p);
}
bool PFileFlashPixView::GetTransformProperty(uint32_t id, OLEProperty** p) { return Get(transform1, id, p); }
// Index 4 is the transform's name and 5 the operation's, the reverse of the order in which Init
// opens the two.
bool PFileFlashPixView::NewTransformProperty(uint32_t id, uint32_t t, OLEProperty** p) {
  return NewIn(transform1, kFPXTransformFormat, names[4], id, t, p);
}
