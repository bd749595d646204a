/*
 * Keeps an image as a pyramid of ever smaller resolutions in a FlashPix file. OpenFile opens or
 * creates the file and, for an existing one, reads its size and resolution; ReadLevels or
 * CreateLevels then links the levels from the largest to the smallest, and BuildLevelArray hands
 * them their compression settings. On the way out, Commit flushes tiles and levels, and CloseFile
 * adds the header properties and thumbnail and commits the file. The accessMode, modified and
 * discard fields decide whether anything is written, while committed and headerWritten let each
 * stage run once.
 */
#include "imagekit/flashpix/PFlashPixImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/FicNom.h"
#include "imagekit/core/FoundationLink.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/flashpix/PResolutionFlashPix.h"
#include "imagekit/flashpix/PTileFlashPix.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"

namespace {

constexpr int32_t kFPXTileSide = 64;
// Resolutions are held in pixels per millimetre; this one is 300 per inch, as 11.811024 x 25.4 is
// 300.
constexpr float kDefaultResolution = 11.811024f;

// Millimetres in one display unit: 25.4 for an inch, 1000 for a metre, 10 for a centimetre. Any
// other number is taken as millimetres.
float UnitFactor(int32_t unit) {
  switch (unit) {
    case 0: return 25.4f;
    case 1: return 1000.0f;
    case 2: return 10.0f;
    default: return 1.0f;
  }
}

// The copy belongs to the caller and is freed with ToolkitDelete. Null comes back both for a null
// name and when memory runs out.
char* CopyName(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s);
  auto* c = static_cast<char*>(ToolkitNew(n + 1));
  if (c) std::memcpy(c, s, n + 1);
  return c;
}

}  // namespace

// Counts the full size plus each halving until both sides fit one tile. With side 64, 1000 x 300
// goes to 500 x 150, 250 x 75, 125 x 38 and 63 x 19, which makes 5 levels.
int32_t FPXLevelCount(int32_t width, int32_t height, int32_t side) {
  int32_t n = 1;
  // The sides are 64-bit so that adding 1 before halving cannot overflow at the largest 32-bit
  // size.
  int64_t w = width, h = height;
  // Halving rounds up and so stops at 1; with a side of 0 the loop below would not end.
  if (side <= 0) return 1;
  while (w > side || h > side) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Construction

void PFlashPixImage::InitFields(const char* storage) {
  storageName = CopyName(storage);
  if (gToolkitContext) gToolkitContext->GetUnit(displayUnit);
  SetTileSize(kFPXTileSide, kFPXTileSide);
}

PFlashPixImage::PFlashPixImage(const FicNom& name, const char* storage, int32_t access, int32_t open)
    : PHierarchicalImage(name, access, open) {
  InitFields(storage);
}

// The parent storage is borrowed: it is not deleted here, and it must outlive this object, whose
// destructor may still commit into it.
PFlashPixImage::PFlashPixImage(OLEStorage* parent, const char* storage, int32_t access)
    : PHierarchicalImage(0, access) {
  InitFields(storage);
  parentStorage = parent;
}

PFlashPixImage::PFlashPixImage(const FicNom& name, int32_t w, int32_t h, float r, int32_t type,
                               uint32_t background, int32_t compression, uint8_t flag)
    : PHierarchicalImage(name, w, h, r) {
  InitFields(nullptr);
  SetUpCreated(type, background, compression, flag, w, h, r);
}

PFlashPixImage::PFlashPixImage(OLEStorage* parent, const char* storage, int32_t w, int32_t h, float r,
                               int32_t type, uint32_t background, int32_t compression, uint8_t flag)
    : PHierarchicalImage(0, w, h, r) {
  InitFields(storage);
  parentStorage = parent;
  SetUpCreated(type, background, compression, flag, w, h, r);
}

void PFlashPixImage::SetUpCreated(int32_t type, uint32_t background, int32_t compression, uint8_t flag,
                                  int32_t w, int32_t h, float r) {
  // An unknown pixel type becomes type 0 before anything is derived from it.
  if (type < 0 || type >= kPixelTypeCount) type = 0;
  // The top and bottom bytes are kept and the two between are replaced: 0x01000002 becomes
  // 0x01001102.
  if (type >= 6) jpegSubtype = (jpegSubtype & 0xFF0000FFu) | 0x00001100u;
  compressionType = compression;
  // New files store the pixels in the type they are written in.
  basePixelType = tilePixelType = type;
  tileAlphaIndex = uint8_t(PixelTypeAlphaByte(type));
  flagByte = flag;
  PHierarchicalImage::SetBackgroundColor(type, background);
  // Init passes through SetResolution, which sets modified, so a new image is written by Commit
  // even if no setting changes later.
  Init(w, h, r);
  accessMode = 1;
}

PFlashPixImage::~PFlashPixImage() {
  // The result is dropped here. A caller who has to know about a failed write must call Commit
  // before deleting the image.
  if (!committed) Commit();
  ToolkitDelete(storageName);
  // Levels release their storages before the file goes.
  delete firstLevel;
  firstLevel = nullptr;
}

// The cast holds because OpenFile stores no other kind of file in this field. Null stays null.
PFileFlashPix* PFlashPixImage::FpxFile() const { return static_cast<PFileFlashPix*>(file); }

// Opens the file on first need. A failure stays in errorState and is returned from then on, so a
// failed open is not tried again.
int32_t PFlashPixImage::Ready() {
  if (errorState != 0) return errorState;
  if (!file || !firstLevel) OpenImage();
  return errorState;
}

// ---------------------------------------------------------------------------------------------
// Simple operations

int32_t PFlashPixImage::GetFileName(FicNom& name) {
  PHierarchicalImage::GetFileName(name);
  // An image inside a parent storage has no name of its own and reports the name of the file
  // around it.
  if (name.IsNull() && parentStorage) {
    std::string path;
    if (parentStorage->GetFileName(&path) && !path.empty()) name = FicNom(NFSName(path.c_str()), FileTypePtr());
  }
  return 0;
}

int32_t PFlashPixImage::GetResolution(float& r) {
  r = ownResolution;
  return 0;
}

uint8_t PFlashPixImage::GetUseAlpha() { return useAlpha; }

uint8_t PFlashPixImage::GetUseAlpha(int32_t level) {
  // Level -1 asks about the image as a whole. Other numbers are clamped, so level 9 of 5 levels
  // answers for level 4.
  if (level == -1) return HasPremultipliedAlpha();
  if (levelCount <= 0) return 0;
  PResolutionLevel* l = Level(std::clamp(level, 0, levelCount - 1));
  return l ? l->hasAlpha : 0;
}

int16_t PFlashPixImage::Reserved25(int32_t, int32_t, int32_t) { return kTkNotImplemented; }
int16_t PFlashPixImage::Reserved38() { return kTkNotImplemented; }

void PFlashPixImage::SetResolution(float r) {
  // Without this mark Commit would return early and the new resolution would not reach the file.
  modified = 1;
  ownResolution = r;
  resolution = r;
}

int32_t PFlashPixImage::Init(int32_t w, int32_t h, float r) {
  SetResolution(r);
  return PRIImage::Init(w, h, r);
}

void PFlashPixImage::SetCompression(int32_t type) { compressionType = type; }

// The top byte of a level's value is its own tables selector and only the low 24 bits come from
// the argument. Selector 3 with 0x00001102 gives 0x03001102. Levels built later get the same
// treatment in BuildLevelArray.
void PFlashPixImage::SetJpegSubtype(uint32_t subtype) {
  jpegSubtype = subtype;
  for (int32_t i = 0; i < levelCount; ++i)
    if (auto* l = static_cast<PResolutionFlashPix*>(Level(i)))
      l->defaultJpegSubtype = (uint32_t(l->tablesSelector) << 24) + (subtype & 0x00FFFFFFu);
}

void PFlashPixImage::SetJpegQuality(int32_t q) {
  jpegQuality = q;
  for (int32_t i = 0; i < levelCount; ++i)
    if (auto* l = static_cast<PResolutionFlashPix*>(Level(i))) l->jpegQuality = uint8_t(q);
}

int32_t PFlashPixImage::GetCompression(int32_t level) {
  // While the file is being created, or before levels exist, the image's own setting is the
  // answer.
  if (accessMode == 1 || levelCount <= 0) return compressionType;
  level = std::clamp(level, 0, levelCount - 1);
  FPXLevelCompression entries[kMaxDescribedLevels];
  const int32_t n = GetLevelCompression(entries, true);
  // Entries run from the smallest level up, while level numbers start at the largest: of 5 levels,
  // level 0 is entry 4.
  const int32_t j = levelCount - 1 - level;
  if (j < 0 || j >= n) return compressionType;
  return entries[j].compressionType;
}

// The array must have room for kMaxDescribedLevels entries, to which the count is clamped. An
// entry whose level is missing keeps its default values.
int32_t PFlashPixImage::GetLevelCompression(FPXLevelCompression* entries, bool fromFile) {
  int32_t count = fromFile ? resolutionCount : levelCount;
  count = std::clamp(count, 0, int32_t(kMaxDescribedLevels));
  for (int32_t j = 0; j < count; ++j) {
    FPXLevelCompression& e = entries[j];
    e = FPXLevelCompression();
    auto* l = static_cast<PResolutionFlashPix*>(Level(levelCount - 1 - j));
    if (!l) continue;
    e.compressionType = l->defaultCompression;
    // The level's scale runs the other way, 0 being best: 0 gives 100 percent, 255 gives 0, and 64
    // gives 74 after truncation.
    e.qualityPercent = uint8_t((255 - l->jpegQuality) * 100 / 255);
    e.tablesSelector = l->tablesSelector;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// File and levels

int32_t PFlashPixImage::OpenFile(int32_t) {
  delete file;
  file = nullptr;
  const uint32_t sectorSize = accessMode == 1 ? FPXSectorSizeFor(width, height) : 512;
  // A parent storage takes precedence over a file name. With neither there is no file, and opening
  // fails with -1.
  PFileFlashPix* f = parentStorage ? new (std::nothrow) PFileFlashPix(parentStorage, storageName, accessMode)
                     : fileName    ? new (std::nothrow) PFileFlashPix(*fileName, storageName, accessMode, sectorSize)
                                   : nullptr;
  // Dropping the file and resetting accessMode to 0 makes a later Commit do nothing, and the state
  // kept in errorState stops Ready from trying again.
  auto fail = [&](int32_t state) {
    delete file;
    file = nullptr;
    levelCount = 0;
    accessMode = 0;
    errorState = state;
    return state;
  };
  if (!f) return fail(-1);
  file = f;
  if (const int32_t e = f->GetError()) {
    f->SignalError();
    // Only positive numbers are OLE errors worth keeping; the negative ones just say that the open
    // failed. The number is read before fail deletes the file.
    if (e > 0) fileError = e;
    return fail(e == -1307 ? -2 : -1);
  }
  // A new file has no properties to read, and its size is already known. CreateLevels sets the
  // level count.
  if (accessMode == 1) {
    levelCount = 0;
    return 0;
  }
  OLEProperty *count = nullptr, *w = nullptr, *h = nullptr, *p = nullptr;
  if (!f->GetContentsProperty(kFPXResolutionCount, &count) || !f->GetContentsProperty(kFPXWidth, &w) ||
      !f->GetContentsProperty(kFPXHeight, &h))
    return fail(-1);
  const uint32_t fw = w->GetUInt32(), fh = h->GetUInt32();
  // Sides are kept as signed 32-bit numbers, so larger ones are refused along with empty images.
  if (fw == 0 || fh == 0 || fw > 0x7FFFFFFFu || fh > 0x7FFFFFFFu) return fail(-1);
  width = int32_t(fw);
  height = int32_t(fh);
  levelCount = FPXLevelCount(width, height, tileSide);
  // A file that declares fewer resolutions holds only those; more than the size allows is a lie.
  const uint32_t declared = count->GetUInt32();
  // If the size allows 5 levels, a declared 3 gives 3, while 0 or 9 leaves 5.
  if (declared >= 1 && declared < uint32_t(levelCount)) levelCount = int32_t(declared);
  resolutionCount = levelCount;
  float r = kDefaultResolution;
  int32_t unit = 0;
  if (f->GetContentsProperty(kFPXDisplayUnit, &p)) unit = int32_t(p->GetUInt32());
  const float factor = UnitFactor(unit);
  // Pixels divided by the display size in millimetres: 3000 pixels over 10 inches give 3000 / 254,
  // about 11.81. Width is handled second and so decides when both sizes are present.
  if (f->GetContentsProperty(kFPXDisplayHeight, &p) && p->GetFloat() != 0.0f)
    r = float(height) / (p->GetFloat() * factor);
  if (f->GetContentsProperty(kFPXDisplayWidth, &p) && p->GetFloat() != 0.0f)
    r = float(width) / (p->GetFloat() * factor);
  // The limits are 1 and 5000 pixels per inch. Written as a negated range, the test also catches a
  // NaN, which fails every comparison.
  if (!(r >= 0.03937007874015748f && r <= 196.8503937007874f)) r = kDefaultResolution;
  ownResolution = resolution = r;
  displayUnit = unit;
  if (gToolkitContext && gToolkitContext->fileErrors) return fail(-1);
  return 0;
}

PResolutionLevel* PFlashPixImage::NewLevel(int32_t w, int32_t h, int32_t* counter) {
  return new (std::nothrow) PResolutionFlashPix(this, w, h, counter);
}

PResolutionLevel* PFlashPixImage::NewLevelAt(void*, int32_t number) {
  return new (std::nothrow) PResolutionFlashPix(this, 0, number);
}

// If memory runs out, the levels made so far stay linked and levelCount shrinks to match, but the
// result is -1.
int32_t PFlashPixImage::ReadLevels() {
  if (levelCount <= 0) return -2;
  PResolutionLevel* last = nullptr;
  int32_t made = 0;
  for (int32_t i = 0; i < levelCount; ++i) {
    PResolutionLevel* l = NewLevelAt(nullptr, i);
    if (!l) break;
    if (last)
      last->next = l;
    else
      firstLevel = l;
    last = l;
    ++made;
  }
  int32_t result = made == levelCount ? 0 : -1;
  levelCount = made;
  int32_t w, h, tw, th, comp;
  PHierarchicalImage::GetInfo(w, h, tw, th, comp);
  ResetCropRect();
  hotSpotX = width / 2;
  hotSpotY = height / 2;
  return result;
}

// The loop has no increment of its own: it relies on the level's constructor to advance counter
// through the pointer. A partial list is accepted, and only a list without any level is an error.
int32_t PFlashPixImage::CreateLevels() {
  levelCount = FPXLevelCount(width, height, tileSide);
  int32_t counter = 0, w = width, h = height;
  PResolutionLevel* last = nullptr;
  while (counter < levelCount) {
    PResolutionLevel* l = NewLevel(w, h, &counter);
    if (!l) break;
    if (last)
      last->next = l;
    else
      firstLevel = l;
    last = l;
    if (w <= tileSide && h <= tileSide) break;
    // The halving has to round as in FPXLevelCount, or the sizes would not match the number of
    // levels computed above.
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  if (!firstLevel) {
    levelCount = 0;
    return -1;
  }
  levelCount = counter;
  return 0;
}

int32_t PFlashPixImage::BuildLevelArray() {
  PHierarchicalImage::BuildLevelArray();
  int32_t result = 0;
  const int32_t n = levelCount;
  for (int32_t i = 0; i < n; ++i) {
    auto* l = static_cast<PResolutionFlashPix*>(Level(i));
    if (!l) continue;
    l->defaultCompression = compressionType;
    l->jpegQuality = uint8_t(jpegQuality);
    // Selectors count from the smallest level: of 5 levels the full size gets 5 and the smallest
    // gets 1.
    l->tablesSelector = uint8_t(n - i);
    l->defaultJpegSubtype = (uint32_t(n - i) << 24) + (jpegSubtype & 0x00FFFFFFu);
    if (!l->ReadProperties()) result = -1;
  }
  if (PResolutionLevel* l0 = Level(0)) basePixelType = static_cast<PResolutionFlashPix*>(l0)->storedType;
  // A file being created has no level properties to read yet, so failed reads count only for an
  // existing file.
  return accessMode == 1 ? 0 : result;
}

int32_t PFlashPixImage::Commit() {
  if (committed) return 0;
  // Set before any work, so the destructor does not repeat a commit, not even a failed one; later
  // calls return 0.
  committed = 1;
  if (discard || !modified || accessMode == 0 || !file) return 0;
  bool failed = false;
  // Every level gets its storage, so the file holds the whole pyramid it declares.
  for (int32_t i = 0; i < levelCount; ++i)
    if (auto* l = static_cast<PResolutionFlashPix*>(Level(i))) l->EnsureLoaded();
  // Tiles are flushed before their level is committed, so the commit covers their data. A failure
  // is remembered and the remaining tiles and levels are still written.
  for (PResolutionLevel* l = firstLevel; l; l = l->next) {
    if (!l->tiles) continue;
    const int32_t n = l->TileCount();
    for (int32_t i = 0; i < n; ++i) {
      PTile* t = l->tiles[i];
      if (t && t->writtenCount > 0 && t->Flush()) failed = true;
    }
    if (!l->Commit()) failed = true;
  }
  // CloseFile reports the other way round from this function: nonzero is success and 0 is failure.
  const bool header = CloseFile() != 0;
  if (header && !failed) return 0;
  if (fileError == 0) fileError = WriteFailure();
  return 19;
}

// Searches the streams and storages for the reason of a failed write. A full medium wins wherever
// it turns up; otherwise the first number met is returned, or 0 if none was recorded. It has to
// run while levels and file still exist.
int32_t PFlashPixImage::WriteFailure() const {
  int32_t first = 0;
  auto consider = [&first](const OLECore* o) {
    if (!o || o->lastError == 0) return false;
    if (first == 0) first = o->lastError;
    return o->lastError == kOLEErrMediumFull;
  };
  for (PResolutionLevel* l = firstLevel; l; l = l->next) {
    const auto* r = static_cast<const PResolutionFlashPix*>(l);
    if (consider(r->dataStream) || consider(r->headerStream) || consider(r->storage)) return kOLEErrMediumFull;
  }
  if (const PFileFlashPix* f = FpxFile()) {
    for (const OLECore* o : {static_cast<const OLECore*>(f->summaryInfo), static_cast<const OLECore*>(f->imageContents),
                             static_cast<const OLECore*>(f->imageInfo), static_cast<const OLECore*>(f->root),
                             static_cast<const OLECore*>(f->oleFile), static_cast<const OLECore*>(parentStorage)})
      if (consider(o)) return kOLEErrMediumFull;
  }
  return first;
}

bool PFlashPixImage::WriteThumbnail() {
  PFileFlashPix* f = FpxFile();
  OLEProperty* p = nullptr;
  const bool exists = f->GetSummaryProperty(kSummaryThumbnail, &p);
  // A thumbnail already in the file is kept as long as the image has not been modified.
  if (exists && !modified) return true;
  int32_t tw, th;
  // The longer side becomes 96 and the other follows in proportion, rounded down: 1000 x 300 gives
  // 96 x 28. A very narrow image would reach 0, which is raised to 1 below.
  if (width >= height) {
    tw = 96;
    th = int32_t(int64_t(height) * 96 / width);
  } else {
    tw = int32_t(int64_t(width) * 96 / height);
    th = 96;
  }
  tw = std::max(tw, 1);
  th = std::max(th, 1);
  // The flag is off while the scaled image is read and is restored at the end. No return stands
  // between, so a failed buffer or bitmap also reaches the restoring lines.
  const uint8_t savedSwitch = subclassFlag;
  subclassFlag = 0;
  uint32_t savedBackground = 0;
  if (gToolkitContext) {
    savedBackground = gToolkitContext->GetBackgroundColor();
    // White around the thumbnail; the context's colour is given back afterwards.
    if (!exists) gToolkitContext->SetBackgroundColor(0xFFFFFFFFu, 0);
  }
  bool ok = false;
  {
    ToolkitPixelBuffer buffer(0xFFFFFFFFu, tw, th, tilePixelType);
    if (buffer.pixels) {
      ReadScaledImage(buffer.pixels, int16_t(tw), int16_t(tw), int16_t(th), nullptr, 0, nullptr);
      ThumbnailBitmap bmp;
      if (MakeThumbnailBitmap(buffer.pixels, tilePixelType, tw, th, &bmp)) {
        OLEClipData clip{uint32_t(bmp.size), bmp.marker, bmp.block};
        ok = f->NewSummaryProperty(kSummaryThumbnail, VT_CF, &p) && p->SetClipData(&clip);
        ToolkitDelete(bmp.block);
      }
    }
  }
  // The condition matches the one under which the colour was changed, so an untouched background
  // is not set again.
  if (gToolkitContext && !exists) gToolkitContext->SetBackgroundColor(savedBackground, gToolkitContext->contextPixelType);
  subclassFlag = savedSwitch;
  return ok;
}

// Returns 1 when the header was written or there is nothing to do, and 0 on failure or without a
// file. The flag is set first, so a failed attempt is not repeated.
int32_t PFlashPixImage::CloseFile() {
  if (discard || headerWritten) return 1;
  headerWritten = 1;
  PFileFlashPix* f = FpxFile();
  if (!f) return 0;
  bool ok = true;
  OLEProperty* p = nullptr;
  // A property that cannot be made is noted in ok, and the following ones are still tried.
  auto putU32 = [&](uint32_t id, uint32_t v) {
    if (f->NewContentsProperty(id, VT_UI4, &p))
      p->SetUInt32(v);
    else
      ok = false;
  };
  auto putFloat = [&](uint32_t id, float v) {
    if (f->NewContentsProperty(id, VT_R4, &p))
      p->SetFloat(v);
    else
      ok = false;
  };
  putU32(kFPXResolutionCount, uint32_t(resolutionCount));
  putU32(kFPXWidth, uint32_t(width));
  putU32(kFPXHeight, uint32_t(height));
  const float factor = UnitFactor(displayUnit);
  // A resolution of zero or less would give a useless display size, or a division by zero, so the
  // default is used.
  const float r = ownResolution > 0 ? ownResolution : kDefaultResolution;
  // The inverse of the reading in OpenFile: 3000 pixels at 11.811024 with inches as the unit give
  // a height of 10.
  putFloat(kFPXDisplayHeight, float(height) / (r * factor));
  putFloat(kFPXDisplayWidth, float(width) / (r * factor));
  putU32(kFPXDisplayUnit, uint32_t(displayUnit));
  for (int32_t i = 0; i < resolutionCount && i < levelCount; ++i) {
    auto* l = static_cast<PResolutionFlashPix*>(Level(i));
    if (!l || !l->WriteProperties()) {
      ok = false;
      break;
    }
  }
  if (!WriteThumbnail()) ok = false;
  // The commit comes last, after the header, level properties and thumbnail are in place, and is
  // skipped here if one of them failed.
  if (ok) ok = f->Commit();
  return ok ? 1 : 0;
}
