/*
 * Turns output positions into samples of a hierarchical image and keeps the sizes that follow from
 * that mapping. A position goes through transform to millimetres in the image, then fixedScale
 * turns it into the fixed-point offsets the image's sample readers take. The corner and box
 * methods go the other way, through the inverse, and the moving and cropping methods refresh the
 * result size from them while resultFollows is set. The image's owner pointer marks its first
 * view, whose state later borrowing views copy. UpdateFixedScale has to run before blocks are
 * read, since both block readers use the stored scale.
 */
#include "imagekit/view/PImageView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "imagekit/core/ColorTwist.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/view/Saturate.h"

namespace {

// Nearest whole number, halves away from zero, saturated.
int32_t RoundSat(double v) {
  // NaN has no nearest whole number and becomes 0 here. Otherwise half a unit is added away from
  // zero before truncation: -2.5 becomes -3.0 and gives -3, 2.4 becomes 2.9 and gives 2.
  if (std::isnan(v)) return 0;
  return TruncSat(v < 0 ? v - 0.5 : v + 0.5);
}

PerspectivePoint Map(const PerspectiveMatrix& m, float x, float y) {
  PerspectivePoint r;
  PerspectiveMatrix::TransformPoint(r, m, {x, y});
  return r;
}

}  // namespace

// image is still null, so SetDefaults resets only the effects. borrowed stays 0, so an image
// stored later by a subclass is deleted with the view.
PImageView::PImageView() {
  SetDefaults();
}

PImageView::PImageView(PHierarchicalImage* img) : borrowed(1) {
  // An image in an error state is not kept; the view then behaves as one without an image.
  if (img && img->GetErrorState() == 0) image = img;
  // Must come before the search for the first view: it claims the image's owner pointer when that
  // is free. A view that finds itself there is the first one and keeps the defaults.
  SetDefaults();
  PImageView* first = FirstViewOf(image);
  if (!first || first == this) return;
  if (first->ColorTwistActive()) {
    // The twist is copied into an object of this view's own, since each view deletes its twist. If
    // memory runs out, the view starts without one.
    colorTwist = new (std::nothrow) PColorTwist;
    if (colorTwist) {
      first->GetColorTwist(*colorTwist);
      colorTwistActive = 1;
    }
  }
  contrastActive = first->contrastActive;
  contrast = first->contrast;
  filteringActive = first->filteringActive;
  filteringValue = first->filteringValue;
  revision = first->revision;
  attachHeight = first->attachHeight;
  attachWidth = first->attachWidth;
  imageHeight = first->imageHeight;
  imageWidth = first->imageWidth;
  regionX0 = first->regionX0;
  regionY0 = first->regionY0;
  regionX1 = first->regionX1;
  regionY1 = first->regionY1;
  transform = first->transform;
  resultFollows = first->resultFollows;
  resultHeight = first->resultHeight;
  resultWidth = first->resultWidth;
}

PImageView::~PImageView() {
  if (image) {
    // Only the first view clears the owner pointer, and it does so before the image may be
    // deleted. The next view to call SetDefaults on a surviving image then becomes the first.
    if (image->owner == this) image->owner = nullptr;
    if (!borrowed) delete image;
  }
  delete colorTwist;
}

PImageView* PImageView::FirstViewOf(const PHierarchicalImage* img) {
  return img ? static_cast<PImageView*>(img->owner) : nullptr;
}

// Takes the crop rectangle's extent per axis, or the full image's where that extent is empty, and
// divides by the resolution in pixels per millimetre: a crop from 100 to 500 at 8 gives 50 mm.
// Without an image or a positive resolution both sizes are 0.
void PImageView::ImageSizeMm(float& w, float& h) const {
  w = h = 0;
  if (!image) return;
  int32_t x0, y0, x1, y1;
  image->GetCropRect(x0, y0, x1, y1);
  const float r = image->resolution;
  if (!(r > 0)) return;
  w = float(x1 > x0 ? x1 - x0 : image->width) / r;
  h = float(y1 > y0 ? y1 - y0 : image->height) / r;
}

// Resets the region, sizes and effects; transform and revision keep their values. Without an image
// the sizes stay as they are too.
void PImageView::SetDefaults() {
  if (image) {
    ImageSizeMm(attachWidth, attachHeight);
    imageWidth = attachWidth;
    imageHeight = attachHeight;
    regionX0 = regionY0 = 0;
    regionX1 = imageWidth;
    regionY1 = imageHeight;
    resultWidth = imageWidth;
    resultHeight = imageHeight;
    resultFollows = 1;
    // An owner already present is left alone, so the earliest view stays the first.
    if (!image->owner) image->owner = this;
  }
  contrast = 1.0f;
  contrastActive = 0;
  filteringValue = 0;
  filteringActive = 0;
  delete colorTwist;
  colorTwist = nullptr;
  colorTwistActive = 0;
}

int32_t PImageView::SetWritable(uint8_t) { return 0; }

// Unlike ApplyTransform, this leaves the result size untouched even while resultFollows is set.
int32_t PImageView::SetTransform(const PerspectiveMatrix& m) {
  transform = m;
  return 0;
}

int32_t PImageView::GetTransform(PerspectiveMatrix* m) const {
  if (m) *m = transform;
  return 0;
}

// Takes the far edge of the bounding box, measured from the output origin and not from the box's
// near edge: a 50 mm wide image moved right by 10 mm gives a result width of 60.
void PImageView::ResultFollows() {
  if (!resultFollows) return;
  PerspectivePoint lo, hi;
  GetBoundingBox(lo, hi);
  resultWidth = hi.x;
  resultHeight = hi.y;
}

int32_t PImageView::ApplyTransform(const PerspectiveMatrix& m) {
  transform *= m;
  ResultFollows();
  return 0;
}

// Goes through the virtual ApplyTransform, so a subclass that overrides that one sees affine
// changes as well.
int32_t PImageView::ApplyAffine(float x, float y, float m00, float m01, float m10, float m11) {
  return ApplyTransform(PerspectiveMatrix(m00, m10, m01, m11, -x, -y, 0, 0));
}

int32_t PImageView::Translate(float dx, float dy) {
  transform.Translate(ToolkitUnitsToMillimetres(dx), ToolkitUnitsToMillimetres(dy));
  ResultFollows();
  return 0;
}

void PImageView::GetImageCorners(PerspectivePoint corners[4]) const {
  // transform leads from output to image, so finding where image corners land in the output takes
  // its inverse.
  PerspectiveMatrix inv = transform;
  inv.Inverse();
  corners[0] = Map(inv, 0, 0);
  corners[1] = Map(inv, imageWidth, 0);
  corners[2] = Map(inv, 0, imageHeight);
  corners[3] = Map(inv, imageWidth, imageHeight);
}

void PImageView::GetBoundingBox(PerspectivePoint& lo, PerspectivePoint& hi) const {
  PerspectivePoint c[4];
  GetImageCorners(c);
  // Once the view is turned, any corner can be the extreme one, so all four are compared, starting
  // from the first.
  lo = hi = c[0];
  for (int i = 1; i < 4; ++i) {
    lo.x = std::min(lo.x, c[i].x);
    lo.y = std::min(lo.y, c[i].y);
    hi.x = std::max(hi.x, c[i].x);
    hi.y = std::max(hi.y, c[i].y);
  }
}

int32_t PImageView::GetOutputBox(float& x0, float& y0, float& x1, float& y1) const {
  PerspectivePoint lo, hi;
  GetBoundingBox(lo, hi);
  x0 = ToolkitMillimetresToUnits(lo.x);
  y0 = ToolkitMillimetresToUnits(lo.y);
  x1 = ToolkitMillimetresToUnits(hi.x);
  y1 = ToolkitMillimetresToUnits(hi.y);
  return 0;
}

int32_t PImageView::GetResultSize(float& w, float& h) const {
  w = resultWidth;
  h = resultHeight;
  return 0;
}

// Undoes the crop while keeping the picture in place in the output. The old crop origin has to be
// read before ResetCropRect replaces it. If the crop started at pixel 100 and the new one starts
// at 0, the image origin lies 100 pixels further back, and the view is moved by that displacement.
int32_t PImageView::ResetRegion() {
  if (!image) return 0;
  int32_t ox0, oy0, ox1, oy1, nx0, ny0, nx1, ny1;
  image->GetCropRect(ox0, oy0, ox1, oy1);
  image->ResetCropRect();
  image->GetCropRect(nx0, ny0, nx1, ny1);
  ImageSizeMm(imageWidth, imageHeight);
  regionX0 = regionY0 = 0;
  regionX1 = imageWidth;
  regionY1 = imageHeight;
  const float r = image->resolution;
  if (r > 0) {
    PerspectiveMatrix inv = transform;
    inv.Inverse();
    // Subtracting the mapped origin from the mapped shift leaves a pure displacement, free of the
    // transform's own offset.
    const PerspectivePoint a = Map(inv, 0, 0);
    const PerspectivePoint b = Map(inv, ToolkitUnitsToMillimetres(float(nx0 - ox0) / r),
                                   ToolkitUnitsToMillimetres(float(ny0 - oy0) / r));
    Translate(b.x - a.x, b.y - a.y);
  }
  PImageView* first = FirstViewOf(image);
  // A view other than the first drops the move just made and takes over the first view's
  // transform, so the result size is worked out once more below.
  if (first && first != this) transform = first->transform;
  ResultFollows();
  return 0;
}

int32_t PImageView::SetRegionOfInterest(float x0, float y0, float x1, float y1) {
  if (x1 < x0 || y1 < y0) return kTkBadRectangle;
  if (!image) return 0;
  // The old crop goes first, so that the corners below span the whole image and a new region may
  // reach beyond the previous one.
  ResetRegion();
  PerspectivePoint c[4];
  GetImageCorners(c);
  const PerspectivePoint p0 = c[0], p3 = c[3];
  x0 = std::max(x0, p0.x);
  y0 = std::max(y0, p0.y);
  x1 = std::min(x1, p3.x);
  y1 = std::min(y1, p3.y);
  // The region is mapped into the image before Translate changes the transform it is mapped with.
  const PerspectivePoint q0 =
      Map(transform, ToolkitUnitsToMillimetres(x0), ToolkitUnitsToMillimetres(y0));
  const PerspectivePoint q1 =
      Map(transform, ToolkitUnitsToMillimetres(x1), ToolkitUnitsToMillimetres(y1));
  regionX0 = q0.x;
  regionY0 = q0.y;
  regionX1 = q1.x;
  regionY1 = q1.y;
  const double r = image->resolution;
  // Crop edges are whole pixels: 12.34 mm at 10 pixels per mm is 123.4 and becomes 123. The image
  // size is therefore read back from the crop rectangle below, not taken from the region.
  image->SetCropRect(RoundSat(q0.x * r), RoundSat(q0.y * r), RoundSat(q1.x * r),
                     RoundSat(q1.y * r));
  // Image positions now count from the crop's corner, so the image is moved to put that corner
  // where the region began in the output.
  Translate(x0 - p0.x, y0 - p0.y);
  ImageSizeMm(imageWidth, imageHeight);
  ResultFollows();
  return 0;
}

int32_t PImageView::SetContrast(float c) {
  contrast = c;
  // Values within 0.00001 of 1 count as no contrast change, though the value itself is stored. The
  // revision rises on every call, even for an equal value.
  contrastActive = (c > 1.00001f || c < 0.99999f) ? 1 : 0;
  ++revision;
  return 0;
}

int32_t PImageView::SetColorTwist(const PColorTwist* twist) {
  // Null leaves the current twist and the revision as they are; an identity twist is what removes
  // the effect.
  if (!twist) return 0;
  delete colorTwist;
  colorTwist = nullptr;
  colorTwistActive = 0;
  if (!twist->IsIdentity()) {
    colorTwist = new (std::nothrow) PColorTwist;
    if (colorTwist) {
      colorTwist->Assign(*twist);
      colorTwistActive = 1;
    }
  }
  ++revision;
  return 0;
}

int32_t PImageView::SetFilteringValue(float v) {
  filteringValue = v;
  filteringActive = (v > 0.00001f || v < -0.00001f) ? 1 : 0;
  ++revision;
  return 0;
}

int32_t PImageView::GetContrast(float& c) const {
  c = contrast;
  return 0;
}

int32_t PImageView::GetFilteringValue(float& v) const {
  v = filteringValue;
  return 0;
}

int32_t PImageView::GetColorTwist(PColorTwist& twist) const {
  if (colorTwistActive && colorTwist)
    twist.Assign(*colorTwist);
  else
    twist.Assign(PColorTwist());
  return 0;
}

void PImageView::UpdateFixedScale() {
  // Gives 4096 units per image pixel. The block readers multiply by 4 again, which makes 16384
  // units, or 14 fraction bits, per pixel: at 8 pixels per mm, 1 mm becomes 131072 = 8 x 16384.
  fixedScale = image ? image->resolution * 4096.0f : 0.0f;
}

uint8_t PImageView::UpdateRotatedFlag() {
  rotated = transform.IsRotatedOrProjective() ? 1 : 0;
  return rotated;
}

// Only the top-left sample is mapped through the transform, with the projective divisor w. The
// other samples follow from the offsets already stored in the image, which PageTarn::ReadRectangle
// prepares.
uint8_t PImageView::Read16Samples(float x, float y, float xEnd, float yEnd, uint8_t* block) {
  if (!image || !block) return 0;
  const PerspectiveMatrix& m = transform;
  const double w = double(m.px) * x + double(m.py) * y + 1.0;
  const double k = 4.0 * double(fixedScale);
  const int32_t ox = TruncSat((double(m.a) * x + double(m.c) * y + m.x0) * k / w);
  const int32_t oy = TruncSat((double(m.b) * x + double(m.d) * y + m.y0) * k / w);
  uint8_t* rows[4] = {block, block + 16, block + 32, block + 48};
  if (x >= 0 && y >= 0 && xEnd <= resultWidth && yEnd <= resultHeight)
    return image->ReadSamplesAtOffsetsRows(ox, oy, rows, 0);
  // A block that crosses the result edge is read whole, then the samples outside get the caller's
  // pixels back from this copy. A sample exactly on the far edge counts as inside.
  uint8_t kept[64];
  std::memcpy(kept, block, sizeof kept);
  const uint8_t r = image->ReadSamplesAtOffsetsRows(ox, oy, rows, 0);
  const float sx = (xEnd - x) / 4, sy = (yEnd - y) / 4;
  for (int j = 0; j < 4; ++j) {
    const float py = y + j * sy;
    for (int i = 0; i < 4; ++i) {
      const float px = x + i * sx;
      if (px < 0 || py < 0 || px > resultWidth || py > resultHeight)
        std::memcpy(block + (j * 4 + i) * 4, kept + (j * 4 + i) * 4, 4);
    }
  }
  return r;
}

int32_t PImageView::ReadBlockSpan(float xOrigin, float scale, int32_t column, int32_t count, float y,
                                  float step, uint8_t* rows[4], uint8_t& last, SpanColumns* columns) {
  if (!image || !rows || count <= 0) return -1;
  // The negated comparisons also turn away NaN. This test depends on y alone, so -1 holds for the
  // whole row of blocks, while 0 further down concerns only the first block asked for.
  if (!(y >= 0) || !(y + step <= resultHeight)) return -1;
  constexpr int32_t kMost = SpanColumns::kMost;
  // The column arrays hold 256 blocks; a caller with more has to ask again for the rest.
  if (count > kMost) count = kMost;
  const PerspectiveMatrix& m = transform;
  const double k = 4.0 * double(fixedScale);
  int32_t ox[kMost];
  int32_t oy = 0;
  int32_t n = 0;
  // Unturned and unprojected: the columns found for this row of blocks at another y serve again
  // (b and c are 0: x does not reach the rows, nor y the columns), the row found from the first.
  SpanColumns* c = columns && m.px == 0 && m.py == 0 && m.b == 0 && m.c == 0 ? columns : nullptr;
  // Every input of the columns must match exactly. The matrix's d and y0 are not compared, because
  // the row offset is computed afresh from them.
  if (c && c->valid && c->xOrigin == xOrigin && c->scale == scale && c->step == step && c->column == column &&
      c->count == count && c->k == k && c->a == m.a && c->x0 == m.x0 && c->resultWidth == resultWidth) {
    if (c->leading == 0) return 0;
    const double dy = double(m.d) * y;
    oy = TruncSat((double(m.b) * c->first + dy + m.y0) * k);
    return image->ReadSampleSpanRows(c->ox, c->leading, oy, rows, last);
  }
  if (m.px == 0 && m.py == 0) {
    // Unprojected (w is 1): every block's offsets first, in a loop without exits the compiler
    // can vectorise, then the leading blocks that qualify; the same values as one by one.
    float xs[kMost];
    int32_t oys[kMost];
    const double cy = double(m.c) * y, dy = double(m.d) * y;
    for (int32_t i = 0; i < count; ++i) xs[i] = xOrigin + float(column + 4 * i) / scale;
    for (int32_t i = 0; i < count; ++i) {
      ox[i] = TruncSat((double(m.a) * xs[i] + cy + m.x0) * k);
      oys[i] = TruncSat((double(m.b) * xs[i] + dy + m.y0) * k);
    }
    // One call to the span reader takes a single row offset, so the run ends at the first block
    // whose offset differs: 700, 700, 701 gives two blocks.
    oy = oys[0];
    for (; n < count; ++n)
      if (!(xs[n] >= 0) || !(xs[n] + step <= resultWidth) || oys[n] != oy) break;
    if (c) {
      c->valid = true;
      c->xOrigin = xOrigin, c->scale = scale, c->step = step, c->column = column, c->count = count;
      c->k = k, c->a = m.a, c->x0 = m.x0, c->resultWidth = resultWidth;
      // A run of 0 is remembered as well and answered at once next time. Only the first n columns
      // are copied, and leading keeps the reader within them.
      c->leading = n;
      c->first = xs[0];
      std::memcpy(c->ox, ox, sizeof(int32_t) * std::size_t(n));
    }
  } else {
    for (; n < count; ++n) {
      const float x = xOrigin + float(column + 4 * n) / scale;
      if (!(x >= 0) || !(x + step <= resultWidth)) break;
      const double w = double(m.px) * x + double(m.py) * y + 1.0;
      double fx = (double(m.a) * x + double(m.c) * y + m.x0) * k;
      double fy = (double(m.b) * x + double(m.d) * y + m.y0) * k;
      if (w != 1.0) {  // dividing by 1 changes nothing
        fx /= w;
        fy /= w;
      }
      // Stored before the row is checked, but a block that fails the check leaves n unchanged, so
      // its column is not passed on.
      ox[n] = TruncSat(fx);
      const int32_t oyn = TruncSat(fy);
      if (n == 0)
        oy = oyn;
      else if (oyn != oy)
        break;
    }
  }
  if (n == 0) return 0;
  return image->ReadSampleSpanRows(ox, n, oy, rows, last);
}
