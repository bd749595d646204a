/*
 * Opens or creates an image, either as a plain image file or inside a view file that holds it in
 * data object store 1 beside the view's own settings. The constructors lead, directly or through
 * Open, to Accept, which takes over the image and has LoadParameters read and apply the stored
 * settings. Close writes the properties of a newly created view, then commits the image before
 * closing the view file whose storage contains it. Failures end up in errorNumber, to be checked
 * after construction and after Close.
 */
#include "imagekit/flashpix/FPXImageView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "imagekit/core/ColorTwist.h"
#include "foundation/FicNom.h"
#include "foundation/String.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"
#include "imagekit/view/PageTarn.h"

namespace {

void Identity(float m[16]) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Stored transform values are used only when finite: NaN and infinities read as absent.
bool ReadFloats(const OLEProperty* p, float* out, uint32_t n) {
  const OLEVector* v = p ? p->GetVector() : nullptr;
  // A longer vector is accepted and its first n values are used. out changes only once all n are
  // known to be finite, so the caller's defaults survive a bad property.
  if (!v || p->GetType() != (VT_VECTOR | VT_R4) || v->cElems < n || !v->pElems) return false;
  float values[16];
  if (n > 16) return false;
  std::memcpy(values, v->pElems, size_t(n) * sizeof(float));
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  std::memcpy(out, values, size_t(n) * sizeof(float));
  return true;
}

bool ReadFloat(const OLEProperty* p, float& out) {
  if (p->GetType() != VT_R4 || !std::isfinite(p->GetFloat())) return false;
  out = p->GetFloat();
  return true;
}

bool WriteFloats(PFileFlashPixView* f, uint32_t id, const float* values, uint32_t n) {
  OLEProperty* p = nullptr;
  OLEVector* v = OLEAllocVector(VT_R4, n);
  if (!v) return false;
  std::memcpy(v->pElems, values, size_t(n) * sizeof(float));
  const bool ok = f->NewTransformProperty(id, VT_VECTOR | VT_R4, &p) && p->SetVector(v);
  OLEFreeVector(v, VT_VECTOR | VT_R4);
  return ok;
}

std::string NativePath(const FicNom& name) {
  if (name.IsNull()) return std::string();
  MBString p;
  name->GetNativePath(p);
  return p.CStr();
}

}  // namespace

FPXImageView::FPXImageView(const FicNom& name, const char* storageName, SearchObserver* locator) {
  // Set before anything can fail, so the matrices are valid even in a view whose opening failed.
  Identity(spatial);
  Identity(twist);
  FicNom located(name);
  if (!located.IsNull()) located.Locate(locator);  // a file still missing fails to open below
  Open(located, storageName, 0);
}

FPXImageView::FPXImageView(const FicNom& name, const char* storageName, int32_t mode, SearchObserver* locator) {
  Identity(spatial);
  Identity(twist);
  writable = 1;
  FicNom located(name);
  if (!located.IsNull()) located.Locate(locator);
  Open(located, storageName, mode);
}

FPXImageView::FPXImageView(const FicNom& name, int32_t w, int32_t h, float r, int32_t type,
                           uint32_t background, int32_t compression, uint8_t makeViewFile, uint8_t flag) {
  Identity(spatial);
  Identity(twist);
  writable = 1;
  PFlashPixImage* img = nullptr;
  if (makeViewFile) {
    if (!AttachViewFile(new (std::nothrow) PFileFlashPixView(name, nullptr, 1, FPXSectorSizeFor(w, h)))) return;
    char store[48];
    FPXNameDataObjectStore(store, 1);
    img = new (std::nothrow) PFlashPixImage(viewFile->Root(), store, w, h, r, type, background, compression, flag);
  } else {
    img = new (std::nothrow) PFlashPixImage(name, w, h, r, type, background, compression, flag);
  }
  Accept(img);
  // Set after Accept, which clears created. Close writes view properties only when it is set.
  if (errorNumber == 0) created = 1;
}

// Takes ownership at once, so the result of a new can be passed directly: null gives error 26, and
// a file with an error is deleted after its code is saved. True means viewFile is usable.
bool FPXImageView::AttachViewFile(PFileFlashPixView* file) {
  viewFile = file;
  if (!viewFile) {
    errorNumber = 26;
    return false;
  }
  if (viewFile->errorNumber) {
    errorNumber = viewFile->errorNumber;
    delete viewFile;
    viewFile = nullptr;
    return false;
  }
  return true;
}

void FPXImageView::Open(const FicNom& name, const char* storageName, int32_t mode) {
  const std::string path = NativePath(name);
  auto* probe = new (std::nothrow) OLEFile(path.c_str(), storageName);
  if (!probe) {
    errorNumber = 26;
    return;
  }
  GUID cls{};
  if (probe->lastError || !probe->GetCLSID(&cls, STGM_READ | STGM_SHARE_EXCLUSIVE)) {
    // 1000 is used when the class id can't be read but the probe has no error code of its own.
    openError = probe->lastError ? probe->lastError : 1000;
    errorNumber = uint32_t(FPXStatusFromOleError(openError));
    delete probe;
    return;
  }
  // The probe only finds out which class the file has. It asked for exclusive sharing, so it must
  // be gone before the file is opened again below.
  delete probe;
  PFlashPixImage* img = nullptr;
  if (cls == kFPXImageClass) {
    img = new (std::nothrow) PFlashPixImage(name, storageName, mode, mode);
  } else if (cls == kFPXViewClass) {
    if (!AttachViewFile(new (std::nothrow) PFileFlashPixView(name, storageName, mode))) return;
    char store[48];
    FPXNameDataObjectStore(store, 1);
    img = new (std::nothrow) PFlashPixImage(viewFile->Root(), store, mode);
  } else {
    errorNumber = 26;
    return;
  }
  Accept(img);
}

// Owns img from here on. For a ready image without errors SetDefaults runs before LoadParameters,
// so stored settings override the defaults. Otherwise the image is deleted before the view file,
// whose storage it may live in, and the error is 26 whatever the cause; fileError keeps the
// image's own code.
void FPXImageView::Accept(PFlashPixImage* img) {
  if (img && img->Ready() == 0 && img->GetErrorState() == 0) {
    image = img;
    borrowed = 0;
    SetDefaults();
    created = 0;
    LoadParameters();
    errorNumber = 0;
    return;
  }
  if (img) {
    fileError = img->fileError;
    img->discard = 1;
    delete img;
  }
  delete viewFile;
  viewFile = nullptr;
  errorNumber = 26;
}

FPXImageView::~FPXImageView() {
  // The result of this Close is lost; call Close beforehand to learn whether writing succeeded.
  if (!closed) Close();
}

PFlashPixImage* FPXImageView::FpxImage() const { return static_cast<PFlashPixImage*>(image); }

int32_t FPXImageView::SetWritable(uint8_t flag) {
  writable = flag;
  return 0;
}

void FPXImageView::LoadParameters() {
  // Region values are in units of the image height. For an image 6 wide and 4 high the ratio is
  // 1.5, and the default region of left, top, width and height is 0, 0, 1.5, 1: the whole image.
  aspectRatio = imageHeight > 0 ? imageWidth / imageHeight : 1.0f;
  region[0] = region[1] = 0;
  region[2] = aspectRatio;
  region[3] = 1.0f;
  filtering = 0;
  Identity(spatial);
  Identity(twist);
  contrastValue = 1.0f;
  // Records which settings really came from the file; entry 4 decides below whether the twist is
  // converted.
  std::fill(readFlags, readFlags + 6, 0);
  OLEProperty* p = nullptr;
  if (viewFile) {
    if (viewFile->GetTransformProperty(kFPXViewAspectRatio, &p) && ReadFloat(p, aspectRatio)) {
      resultFollows = 0;
      readFlags[0] = 1;
    }
    if (viewFile->GetTransformProperty(kFPXViewRegion, &p) && ReadFloats(p, region, 4)) readFlags[1] = 1;
    if (viewFile->GetTransformProperty(kFPXViewFiltering, &p) && ReadFloat(p, filtering)) {
      readFlags[2] = 1;
    }
    if (viewFile->GetTransformProperty(kFPXViewSpatial, &p) && ReadFloats(p, spatial, 16)) readFlags[3] = 1;
    if (viewFile->GetTransformProperty(kFPXViewColorTwist, &p) && ReadFloats(p, twist, 16)) readFlags[4] = 1;
    if (viewFile->GetTransformProperty(kFPXViewContrast, &p) && ReadFloat(p, contrastValue)) {
      readFlags[5] = 1;
    }
  }
  const float h = imageHeight;
  regionX0 = h * region[0];
  regionY0 = h * region[1];
  // Width and height become a far corner in image units: with h = 4, the region 0.5, 0, 0.5, 1
  // spans x from 2 to 4 and y from 0 to 4.
  regionX1 = h * (region[0] + region[2]);
  regionY1 = h * (region[1] + region[3]);
  const PerspectiveMatrix file(spatial[0], spatial[4], spatial[1], spatial[5], spatial[3], spatial[7],
                               spatial[8], spatial[9]);
  // Scaling by h takes the stored matrix from units of the image height to the image's own, to
  // match the region.
  const PerspectiveMatrix scale(h, 0, 0, h, 0, 0, 0, 0);
  PerspectiveMatrix product;
  PerspectiveMatrix::Product(product, scale, file);
  SetTransform(product);
  resultWidth = aspectRatio * resultHeight;
  SetFilteringValue(filtering);
  SetContrast(contrastValue);
  PColorTwist t;
  t.FromMatrix4x4(twist);
  // The stored twist works on luma and chroma; RGB images go there and back around it. An
  // identity read from nowhere stays the identity.
  if (readFlags[4] && image && image->basePixelType >= 0 && image->basePixelType <= 2) {
    // Multiplies out m[5], m[2], t, m[3], m[4] in that order. a and b alternate so that no product
    // is written over one of its own factors. Only the local t changes; twist keeps the stored
    // form, which WriteTransform writes.
    PColorTwist m[6], a, b;
    for (int i = 2; i <= 5; ++i) m[i].SetPredefined(i);
    PColorTwist::Product(a, m[5], m[2]);
    PColorTwist::Product(b, a, t);
    PColorTwist::Product(a, b, m[3]);
    PColorTwist::Product(t, a, m[4]);
  }
  SetColorTwist(&t);
}

int32_t FPXImageView::Close() {
  if (closed) return int32_t(errorNumber);
  closed = 1;
  // Comes first because the thumbnail is rendered from the image, which is deleted below.
  if (created && image) errorNumber = uint32_t(WriteProperties());
  if (image) {
    PFlashPixImage* img = FpxImage();
    img->discard = discard;
    const int32_t r = img->Commit();
    // An earlier error is kept, and the view file is still closed after a failed commit.
    if (r != 0 && errorNumber == 0) errorNumber = uint32_t(r);
    if (r != 0 && fileError == 0) fileError = img->fileError;
    if (img->owner == this) img->owner = nullptr;
    delete img;
    image = nullptr;
  }
  if (viewFile) {
    const int32_t r = viewFile->Close();
    if (errorNumber == 0) errorNumber = uint32_t(r);
    delete viewFile;
    viewFile = nullptr;
  }
  return int32_t(errorNumber);
}

int32_t FPXImageView::WriteThumbnail() {
  if (!viewFile) return 17;
  // The image's extent in whole pixels, so that exact proportions give exact sizes.
  int32_t x0, y0, x1, y1;
  image->GetCropRect(x0, y0, x1, y1);
  // A crop rectangle without extent falls back to the image's full size. The 64-bit type keeps the
  // multiplication by 96 from overflowing.
  const int64_t w = x1 > x0 ? x1 - x0 : image->width, h = y1 > y0 ? y1 - y0 : image->height;
  int32_t tw, th;
  // The longer side gets 96 and the other is scaled and rounded down: 600 x 400 gives 96 x 64.
  if (w >= h) {
    tw = 96;
    th = w > 0 ? int32_t(h * 96 / w) : 96;
  } else {
    tw = h > 0 ? int32_t(w * 96 / h) : 96;
    th = 96;
  }
  // A very narrow image would round to nothing: 10000 x 50 gives 0 rows before this line and 1
  // after it.
  tw = std::clamp(tw, 1, 96);
  th = std::clamp(th, 1, 96);
  const int32_t type = image ? image->tilePixelType : 0;
  ToolkitPixelBuffer buffer(0xFFFFFFFFu, tw, th, type);
  if (!buffer.pixels) return 26;
  {
    PageTarn page(this, tw, th, 0);
    page.ReadPage(buffer.pixels);
  }
  ThumbnailBitmap bmp;
  if (!MakeThumbnailBitmap(buffer.pixels, type, tw, th, &bmp)) return 17;
  OLEClipData clip{uint32_t(bmp.size), bmp.marker, bmp.block};
  OLEProperty* p = nullptr;
  const bool ok = viewFile->NewSummaryProperty(kSummaryThumbnail, VT_CF, &p) && p->SetClipData(&clip);
  // clip points to this block, so it is freed only after SetClipData, on success and failure
  // alike.
  ToolkitDelete(bmp.block);
  return ok ? 0 : 17;
}

// Writes the six settings that LoadParameters reads, under the same ids and types. It needs a view
// file and leaves the commit to the caller. The first failure returns 19, with the earlier
// properties already made.
int32_t FPXImageView::WriteTransform() {
  OLEProperty* p = nullptr;
  PFileFlashPixView* f = viewFile;
  if (!f->NewTransformProperty(kFPXViewAspectRatio, VT_R4, &p)) return 19;
  p->SetFloat(aspectRatio);
  if (!WriteFloats(f, kFPXViewRegion, region, 4)) return 19;
  if (!f->NewTransformProperty(kFPXViewFiltering, VT_R4, &p)) return 19;
  p->SetFloat(filtering);
  if (!WriteFloats(f, kFPXViewSpatial, spatial, 16) || !WriteFloats(f, kFPXViewColorTwist, twist, 16)) return 19;
  if (!f->NewTransformProperty(kFPXViewContrast, VT_R4, &p)) return 19;
  p->SetFloat(contrastValue);
  return 0;
}

int32_t FPXImageView::WriteProperties() {
  // A plain image has no view file and writes no view properties.
  if (discard || !writable || propertiesWritten || !viewFile) return 0;
  // Set before the work, so a failed attempt isn't repeated.
  propertiesWritten = 1;
  if (int32_t r = WriteThumbnail()) return r;
  if (!viewFile) return 17;
  PFileFlashPixView* f = viewFile;
  OLEProperty* p = nullptr;
  // This helper and the next keep a value that is already there and create only a missing one. The
  // getter and maker come in as member pointers, so the same code serves the global and the data
  // object sections.
  auto defaultU32 = [&](bool (PFileFlashPixView::*get)(uint32_t, OLEProperty**),
                        bool (PFileFlashPixView::*make)(uint32_t, uint32_t, OLEProperty**), uint32_t id,
                        uint32_t v) {
    if ((f->*get)(id, &p)) return true;
    if (!(f->*make)(id, VT_UI4, &p)) return false;
    p->SetUInt32(v);
    return true;
  };
  auto defaultVector = [&](bool (PFileFlashPixView::*get)(uint32_t, OLEProperty**),
                           bool (PFileFlashPixView::*make)(uint32_t, uint32_t, OLEProperty**), uint32_t id,
                           uint32_t n, uint32_t v) {
    if ((f->*get)(id, &p)) return true;
    OLEVector* vec = OLEAllocVector(VT_UI4, n);
    if (!vec) return false;
    // v fills the first element only; with n = 0 the vector is written empty.
    if (n) static_cast<uint32_t*>(vec->pElems)[0] = v;
    const bool ok = (f->*make)(id, VT_VECTOR | VT_UI4, &p) && p->SetVector(vec);
    OLEFreeVector(vec, VT_VECTOR | VT_UI4);
    return ok;
  };
  using V = PFileFlashPixView;
  bool ok = defaultVector(&V::GetGlobalInfoProperty, &V::NewGlobalInfoProperty, 0x00010100, 1, 1) &&
            defaultU32(&V::GetGlobalInfoProperty, &V::NewGlobalInfoProperty, 0x00010101, 1) &&
            defaultU32(&V::GetGlobalInfoProperty, &V::NewGlobalInfoProperty, 0x00010102, 0) &&
            defaultU32(&V::GetGlobalInfoProperty, &V::NewGlobalInfoProperty, 0x00010103, 0);
  if (!ok || !f->Commit()) return 19;
  // An existing value stays; only a missing one gets a fresh GUID.
  if (!f->GetDataObject1Property(0x00010000, &p)) {
    GUID g{};
    CoCreateGuid(&g);
    if (!f->NewDataObject1Property(0x00010000, VT_CLSID, &p) || !p->SetCLSID(&g)) return 19;
  }
  int32_t x0, y0, x1, y1;
  image->GetCropRect(x0, y0, x1, y1);
  const uint32_t ih = uint32_t(y1 > y0 ? y1 - y0 : image->height);
  const uint32_t iw = uint32_t(x1 > x0 ? x1 - x0 : image->width);
  ok = defaultU32(&V::GetDataObject1Property, &V::NewDataObject1Property, 0x00010100, 0x00010001) &&
       defaultU32(&V::GetDataObject1Property, &V::NewDataObject1Property, 0x00010101, 0) &&
       defaultVector(&V::GetDataObject1Property, &V::NewDataObject1Property, 0x00010102, 0, 0);
  // Height and width go straight to the maker instead of the helpers, so they are set from the
  // present crop even if values were there.
  ok = ok && f->NewDataObject1Property(0x10000000, VT_UI4, &p);
  if (ok) p->SetUInt32(ih);
  ok = ok && f->NewDataObject1Property(0x10000001, VT_UI4, &p);
  if (ok) p->SetUInt32(iw);
  if (!ok) return 19;
  if (int32_t r = WriteTransform()) return r;
  // A failed commit is reported, not taken for success.
  return f->Commit() ? 0 : 19;
}
