/*
 * Opens image files as pictures, keeps them in a doubly linked list and saves and restores them as
 * project chunks. OpenImage first looks for an open picture of the same file and shares its image
 * and view; otherwise it locates the file, converts it through the cache if needed and opens a
 * view. New pictures enter at the head of the list, and ClosePicture unlinks them and updates the
 * cache entry. Chunks name an image by a number kept in its save id, so a file reference is
 * written once per image and later chunks refer back to it. WriteChunk and ReadChunk must
 * therefore agree on field order and on when the reference is present.
 */
#include "engine/images/ImageFileService.h"

#include <algorithm>
#include <map>
#include <new>

#include "engine/images/MaskClone.h"
#include "engine/images/ImageObject.h"
#include "engine/images/Picture.h"
#include "engine/images/ReportSink.h"
#include "foundation/ChunkStream.h"
#include "foundation/ImageCache.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/tarn/PTarnImage.h"

namespace {

// Hands reports on and counts them.
class CountingSink : public ReportSink {
 public:
  explicit CountingSink(ReportSink* to) : target(to) {}
  int32_t Report(int32_t code, int32_t kind) override {
    ++reports;
    return target->Report(code, kind);
  }
  int32_t ReportFile(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t kind) override {
    ++reports;
    return target->ReportFile(name, type, code, kind);
  }
  void ClearCode() override { target->ClearCode(); }
  ReportSink* target;
  int reports = 0;
};
// Not owned: SetGlobal just stores the pointer, and the destructor clears it if it still points to
// the dying service.
TImageFileService* gService = nullptr;
constexpr uint32_t kFPix = TypeCode("FPix");
constexpr uint32_t kPictureTag = TypeCode("TARN");
constexpr uint32_t kPictureVersion = TypeCode("0007");

// A nonzero identity per open image, unique while the image is open.
std::map<PHierarchicalImage*, uint32_t>& Identities() {
  static std::map<PHierarchicalImage*, uint32_t> ids;
  return ids;
}
uint32_t IdentityOf(PHierarchicalImage* image) {
  static uint32_t next = 0;
  auto& ids = Identities();
  auto it = ids.find(image);
  if (it != ids.end()) return it->second;
  // Zero is skipped when the counter wraps, because a save id of 0 stands for an image not yet
  // written.
  if (++next == 0) ++next;
  ids[image] = next;
  return next;
}

bool IsFPix(const FicNom& f) {
  const FileTypePtr t = f.GetFileType();
  return t.Get() && t->GetTypeCode() == kFPix;
}

// Read answers 0 on success, hence the negation: true here means that the byte arrived.
bool ReadByte(BinaryStream& s, uint8_t& v) { return !s.Read(&v, 1); }

// The reason a FlashPix file did not open, as a stream code that names the file in its message.
int32_t OpenFailureCode(const FPXImageView* v) {
  if (!v) return kErrNoMemory;
  switch (v->openError) {
    case 0: return kErrBadFile;  // opened, but its content is not a readable image
    case 2: case 3: return kErrFileNotFound;
    case 4: return kErrTooManyFiles;
    case 5: case 14: case 15: case 43: return kErrCannotAccess;  // no right, or held by a writer
    case 7: case 36: return kErrNoMemory;
    case 13: return kErrRead;
    default: return kErrBadFile;
  }
}
}  // namespace

void TBackgroundSettings::Set(const uint16_t v[7]) {
  std::copy(v, v + 7, values);
  // The low bytes of the first three values go to bits 8, 16 and 24, and the lowest byte stays 0.
  // For example 0x11, 0x22, 0x33 become 0x33221100. The other four values are stored but not
  // passed on.
  ToolkitSetBackgroundColor(uint32_t(v[0] & 0xFF) << 8 | uint32_t(v[1] & 0xFF) << 16 | uint32_t(v[2] & 0xFF) << 24);
}

TImageFileService* TImageFileService::Global() { return gService; }
void TImageFileService::SetGlobal(TImageFileService* service) { gService = service; }

TImageFileService::TImageFileService(ImageCache* services, SearchObserver* loc, TProgressMonitor* monitor,
                                     ReportSink* rep)
    : locator(loc), fileServices(services), reporter(rep), progress(monitor) {
  // The toolkit is started before its context and background are touched; the context pointer is
  // still tested because it may be null.
  ToolkitInit();
  if (gToolkitContext) gToolkitContext->SetFillOutside(0);
  ToolkitSetBackgroundColor(0xFFFFFF00u);
}

// ClosePicture unlinks the head it is given, so the loop ends. It runs before ToolkitTerminate
// because deleting pictures can still release toolkit images.
TImageFileService::~TImageFileService() {
  while (pictures) ClosePicture(pictures);
  if (gService == this) gService = nullptr;
  ToolkitTerminate();
}

TImagePicture* TImageFileService::MakePicture(PHierarchicalImage* image, PImageView* view, const FicNom& file,
                                              bool inMemory) {
  auto* p = new (std::nothrow) TImagePicture(image, view, file, inMemory);
  if (p) AddPicture(p);
  return p;
}

void TImageFileService::AddPicture(TImagePicture* p) {
  // The head has a null prev. ClosePicture relies on this to tell the head from the rest and to
  // recognise a picture that is in no list.
  p->prev = nullptr;
  p->next = pictures;
  if (pictures) pictures->prev = p;
  pictures = p;
}

TImagePicture* TImageFileService::FindPicture(const std::function<bool(TImagePicture*)>& predicate) const {
  for (TImagePicture* p = pictures; p; p = p->next)
    if (predicate(p)) return p;
  return nullptr;
}

// An image with a zero width or height does not count as a match, so a file that earlier gave an
// empty image is tried again instead of sharing it.
TImagePicture* TImageFileService::FindSameFile(const NFSName& name) const {
  return FindPicture([&](TImagePicture* p) {
    const FicNom f = p->GetFileName();
    return p->Image() && p->Image()->width != 0 && p->Image()->height != 0 && f.Equals(name);
  });
}

// An id of 0 would match any image not yet saved, so callers must rule it out first, as ReadChunk
// does.
TImagePicture* TImageFileService::FindSaveId(uint32_t id) const {
  return FindPicture([&](TImagePicture* p) { return p->Image() && uint32_t(TImagePicture::SaveId(p->Image())) == id; });
}

// After this, the next chunk of an image carries its file reference again. It also keeps ids left
// from one project from matching equal numbers read from another.
void TImageFileService::ResetSaveIds() {
  for (TImagePicture* p = pictures; p; p = p->next)
    if (p->Image()) TImagePicture::SaveId(p->Image()) = 0;
}

TImagePicture* TImageFileService::OpenPicture(const TImagePicture& templ) {
  auto* p = new (std::nothrow) TImagePicture(templ);
  if (!p) return nullptr;
  // The cache is told of the further use under the image's own file name, the same name that
  // ClosePicture passes to RemoveEntry.
  if (fileServices && p->Image()) {
    FicNom name;
    if (p->Image()->GetFileName(name) == 0 && !name.IsNull()) fileServices->TouchEntry(name);
  }
  AddPicture(p);
  return p;
}

PHierarchicalImage* TImageFileService::EmptyImage() { return new (std::nothrow) PTarnImage(0); }

TImagePicture* TImageFileService::OpenImage(const FicNom& reference, SearchObserver* loc, TProgressMonitor* monitor,
                                            ReportSink* rep, bool inMemory, bool placeholder) {
  // Both reporters may be null, so every later report tests rep again.
  if (!rep) rep = reporter;
  if (rep) rep->ClearCode();
  // The match is made on the reference as given, before it is located. The new picture shares
  // image and view, so no file is opened and the placeholder choice plays no part.
  if (TImagePicture* same = FindSameFile(reference)) {
    auto* p = new (std::nothrow) TImagePicture(same->Image(), same->View(), same->GetFileName(), inMemory);
    if (p) AddPicture(p);
    return p;
  }
  FicNom located = reference;
  located.Locate(loc ? loc : locator);
  PHierarchicalImage* image = nullptr;
  PImageView* view = nullptr;
  // The picture keeps the located name even when its view is opened on a converted cache file, so
  // saving it refers to the user's file and not to the cache.
  FicNom file = located;

  // A file that does not open is reported by the name the caller knows it by.
  auto openView = [&](const FicNom& name) {
    // A view that opened is handed on to the picture with its image; one that failed is deleted
    // here after its error has been read. Deleting null after a failed allocation is harmless.
    auto* v = new (std::nothrow) FPXImageView(name, nullptr, loc ? loc : locator);
    if (v && v->errorNumber == 0 && v->Image()) {
      view = v;
      image = v->Image();
    } else {
      if (rep) rep->ReportFile(located, located.GetFileType(), OpenFailureCode(v), ReportSink::kReportOnly);
      delete v;
    }
  };
  if (located.IsNull() || !located->Exists()) {
    if (rep) rep->ReportFile(located, located.GetFileType(), kErrFileNotFound, ReportSink::kReportOnly);
    if (placeholder) image = new (std::nothrow) PTarnImage(located, loc ? loc : locator);
  } else if (!NeedsConversion(located.GetFileType(), located)) {
    if (IsFPix(located)) {
      if (fileServices) fileServices->TouchEntry(located);
      openView(located);
    }
    if (placeholder && !image) image = EmptyImage();
  } else if (!fileServices) {
    if (rep) rep->ReportFile(located, located.GetFileType(), kErrWrongType, ReportSink::kReportOnly);
    if (placeholder) image = EmptyImage();
  } else {
    FicNom converted;
    // A failure the conversion reported itself is not reported a second time.
    CountingSink counted(rep);
    // The counting sink calls its target without a test, so it is passed on only when there is a
    // real reporter behind it.
    const int32_t err =
        fileServices->ConvertToCache(located, kFPix, monitor ? monitor : progress, rep ? &counted : nullptr, converted);
    if (err == 0) {
      // openView reports failures under the located name even here, so the message does not
      // mention a cache file.
      openView(converted);
    } else if (rep && counted.reports == 0) {
      rep->ReportFile(located, located.GetFileType(), err, ReportSink::kReportOnly);
    }
    if (placeholder && !image) image = EmptyImage();
  }
  if (!image) return nullptr;
  ToolkitReleaseFileList();
  return MakePicture(image, view, file, inMemory);
}

void TImageFileService::ClosePicture(TImagePicture* picture) {
  if (!picture) return;
  // Out of the list in one step (a page of many photos closes them all).
  const bool listed = picture == pictures || picture->prev;
  // A picture outside the list is just deleted: the links and the cache entry are left alone.
  if (listed) {
    if (picture->prev) picture->prev->next = picture->next;
    else pictures = picture->next;
    if (picture->next) picture->next->prev = picture->prev;
    picture->next = picture->prev = nullptr;
  }
  PHierarchicalImage* image = picture->Image();
  // The count and the file name are taken before the delete, because the image may go away
  // together with its last picture.
  const bool last = image && TImagePicture::PictureCount(image) <= 1;
  FicNom name;
  if (listed && fileServices && image) image->GetFileName(name);
  delete picture;
  // Identities are keyed by address. A later image allocated at the same address would otherwise
  // inherit the old number and could be mistaken for one already written.
  if (last) Identities().erase(image);
  if (listed && fileServices && !name.IsNull()) fileServices->RemoveEntry(name);
}

// A null type or a non-FlashPix type needs conversion. A FlashPix file that cannot be examined
// answers 0, so OpenImage goes on to open it and reports the real reason for the failure.
int32_t TImageFileService::NeedsConversion(const FileTypePtr& type, const NFSName& file) {
  if (!type.Get() || type->GetTypeCode() != kFPix) return 1;
  // Looking only: the file is opened for reading and nothing is written back.
  FPXImageView view(FicNom(file, type), nullptr, 0, nullptr);
  view.discard = 1;
  if (view.errorNumber == 14 || !view.Image()) return 0;
  auto* fpx = view.FpxImage();
  if (!fpx || fpx->OpenImage() != 0) return 0;
  // A readable file is converted as well when its number of stored resolutions differs from the
  // full pyramid for its size.
  return fpx->resolutionCount != FPXLevelCount(fpx->width, fpx->height, 64) ? 1 : 0;
}

// The toolkit gets the address of the local copy, so any change it makes to the count does not
// reach the caller.
bool TImageFileService::PurgeTiles(int32_t bytes) { return PTile::PurgeTiles(&bytes, false); }

// One image at a time is protected; a null picture lifts the protection.
void TImageFileService::ProtectImage(TImagePicture* picture) {
  if (gToolkitContext) gToolkitContext->protectedImage = picture ? picture->Image() : nullptr;
}

// ---- the picture chunk ----

bool TImageFileService::WriteChunk(ChunkStream& s, TImagePicture* p) {
  if (!p) return false;
  s.BeginChunk(kPictureTag, kPictureVersion);
  const uint8_t inMemory = p->InMemory() ? 1 : 0;
  s.Write(&inMemory, 1);
  if (!inMemory && p->Image()) {
    const uint32_t identity = IdentityOf(p->Image());
    // Two pictures sharing an image with identity 5 show the rule: the first chunk writes 5 and
    // the file reference, the second finds save id 5 and writes just the number.
    const bool written = uint32_t(TImagePicture::SaveId(p->Image())) == identity;
    TImagePicture::SaveId(p->Image()) = int32_t(identity);
    s.WriteBE32(identity);
    if (!written) s.WriteFileRef(p->GetFileName(), TypeCode("NEWF"));
  }
  p->curves.Write(s);
  // The coefficients follow only when this byte is 1, so an inactive matrix costs one byte.
  const uint8_t active = p->matrix.active ? 1 : 0;
  s.Write(&active, 1);
  if (active)
    for (int i = 0; i < 12; ++i) s.WriteBE32(uint32_t(p->matrix.coefficients[i]));
  const uint8_t alpha = p->UsesAlpha() ? 1 : 0;
  s.Write(&alpha, 1);
  int32_t crop[4];
  p->GetCropRect(crop[0], crop[1], crop[2], crop[3]);
  for (int32_t v : crop) s.WriteBE32(uint32_t(v));
  s.WriteFloat(p->GetFilteringValue());
  // The chain of clone records, announced by a flag byte.
  const auto* overlay = dynamic_cast<const MaskClone*>(p->cloningOverlay.Get());
  const uint8_t clip = overlay ? 1 : 0;
  s.Write(&clip, 1);
  if (overlay) overlay->Write(s);
  s.EndChunk();
  return s.Error() == 0 && !s.Sticky();
}

bool TImageFileService::ReadChunk(ChunkStream& s, TImagePicture*& picture, SearchObserver* loc,
                                  TProgressMonitor* monitor, ReportSink* rep) {
  // The caller's picture is set aside and the output cleared at once, so that every early return
  // leaves null behind.
  TImagePicture* caller = picture;
  picture = nullptr;
  ChunkInfo* info = s.ReadChunkHeader();
  if (!info) return false;
  if (info->tag != kPictureTag) {
    s.FreeChunkInfo(info);
    return false;
  }
  // Fields came in with later versions, and each test below guards one of them. A field absent
  // from an older chunk takes its default: not in memory, alpha off, crop reset, filtering 0 and
  // no overlay.
  const uint32_t v = info->version;
  uint8_t inMemory = 0;
  bool ok = v < TypeCode("0005") || ReadByte(s, inMemory);
  TImagePicture* p = nullptr;
  if (ok && !inMemory) {
    uint32_t id = 0;
    ok = !s.ReadBE32(id);
    TImagePicture* shared = ok ? FindSaveId(id) : nullptr;
    // A known nonzero id means that the writer left out the file reference. In the other case the
    // reference is next in the stream and must be read even if the file turns out to be missing.
    if (ok && id != 0 && shared) {
      p = new (std::nothrow) TImagePicture(shared->Image(), shared->View(), shared->GetFileName(), false);
      if (p) AddPicture(p);
    } else if (ok) {
      FicNom ref;
      ok = !s.ReadFileRef(ref, v >= TypeCode("0006") ? TypeCode("NEWF") : TypeCode("OLDF"));
      if (ok) {
        // A placeholder is asked for so that a missing file still yields an image that can hold
        // the id. Later chunks with that id have no reference of their own and depend on finding
        // it.
        p = OpenImage(ref, loc, monitor, rep, false, true);
        if (p && p->Image()) TImagePicture::SaveId(p->Image()) = int32_t(id);
      }
    }
  } else if (ok) {
    // Pixels held in memory are not in the chunk, so the settings are applied to the caller's
    // picture; without one the read fails.
    p = caller;
  }
  if (ok && p) {
    ok = !p->curves.Read(s);
    uint8_t active = 0;
    ok = ok && ReadByte(s, active);
    p->matrix.active = active ? 1 : 0;
    for (int i = 0; ok && active && i < 12; ++i) {
      uint32_t c = 0;
      ok = !s.ReadBE32(c);
      p->matrix.coefficients[i] = int32_t(c);
    }
    uint8_t alpha = 0;
    if (ok && v >= TypeCode("0002")) ok = ReadByte(s, alpha);
    p->SetUseAlpha(alpha != 0);
    if (ok && v >= TypeCode("0004")) {
      int32_t c[4];
      for (int i = 0; ok && i < 4; ++i) {
        uint32_t x = 0;
        ok = !s.ReadBE32(x);
        // The product is formed in 64 bits and then clamped: 600000 * 4096 = 2457600000 does not
        // fit and becomes INT32_MAX instead of wrapping to a negative edge.
        c[i] = int32_t(std::clamp<int64_t>(int64_t(int32_t(x)) * 4096, INT32_MIN, INT32_MAX));
      }
      if (ok) p->SetCropRect(c[0], c[1], c[2], c[3], false);
    } else {
      p->ResetCrop();
    }
    float filtering = 0;
    if (ok && v >= TypeCode("0007")) {
      ok = !s.ReadFloat(filtering);
      uint8_t clip = 0;
      ok = ok && ReadByte(s, clip);
      // The chain of clone records becomes the picture's cloning overlay. A chain that cannot be
      // read is refused: the photo comes without it, and the project file is named as damaged.
      // The picture's chunk ends with the chain, so the records after it are read as usual.
      PSmartPtr overlay;
      if (ok && clip && (clip > 1 || !MaskClone::Read(s, overlay))) {
        overlay = PSmartPtr();
        // Just a damaged chain is forgiven, with the stream error cleared so that reading can go
        // on. Any other stream error, such as a failed read, fails the whole chunk.
        if (s.Error() == kErrBadFile || s.Error() == 0) {
          s.SetError(0);
          if (ReportSink* r = rep ? rep : reporter) {
            const FicNom project = s.File();
            r->ReportFile(project, project.GetFileType(), kErrBadFile, ReportSink::kReportOnly);
          }
        } else {
          ok = false;
        }
      }
      p->cloningOverlay = overlay;
    }
    // A refused filtering value is reported but does not fail the chunk; the picture is still
    // returned.
    const int32_t code = p->SetFilteringValue(filtering);
    if (code != 0) {
      ReportSink* r = rep ? rep : reporter;
      const FicNom f = p->GetFileName();
      if (r) r->ReportFile(f, f.GetFileType(), code, ReportSink::kReportOnly);
    }
  }
  s.FreeChunkInfo(info);
  // After a failure halfway the caller can receive a picture together with a false result, so the
  // pointer alone does not show success.
  picture = p;
  return ok && p != nullptr;
}
