/*
 * Shows part of an image source at a chosen origin and zoom, with a colour correction, through the
 * offscreen image. SetView limits the origin and then either renders the whole image or scrolls it
 * and renders just the strips laid open. Pixels are rendered fresh and then corrected in place, so
 * the image holds corrected colours and a new correction needs a new rendering. Origin and extent
 * are in image units, which the zoom turns into view pixels.
 */
#include "tools/photo/ZoomImageView.h"

#include <cmath>
#include <cstring>

#include "framework/base/BusyCursor.h"
#include "graphics/render/OffscreenImage.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/view/PageTarn.h"
#include "xvt/xvt.h"

namespace {

constexpr long kCursorQueryEvent = 778;
// The toolkit's background colour word: bytes from the lowest are 0, red, green, blue.
constexpr uint32_t kGreyBackground = 0x66666600u;

// Half away from zero, saturated to 16 bits.
int16_t RoundToShort(float v)
{
    // NaN becomes 0. The bounds are tested before the cast, since casting an out-of-range value is
    // undefined; 2.5 gives 3 and -2.5 gives -3.
    if (!(v == v))
        return 0;
    const double r = v < 0 ? std::ceil(double(v) - 0.5) : std::floor(double(v) + 0.5);
    if (r >= 32767.0)
        return 32767;
    if (r <= -32768.0)
        return -32768;
    return static_cast<int16_t>(r);
}

}  // namespace

// ---- ToolkitZoomSource

// The crop rectangle's size, else the whole image's.
static void PixelSize(PHierarchicalImage* image, int32_t* width, int32_t* height)
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    image->GetCropRect(x0, y0, x1, y1);
    if (x1 > x0 && y1 > y0) {
        *width = x1 - x0;
        *height = y1 - y0;
        return;
    }
    image->GetDimensions(*width, *height);
}

int32_t ToolkitZoomSource::PixelWidth()
{
    int32_t w = 0, h = 0;
    PixelSize(image_, &w, &h);
    return w;
}

int32_t ToolkitZoomSource::PixelHeight()
{
    int32_t w = 0, h = 0;
    PixelSize(image_, &w, &h);
    return h;
}

float ToolkitZoomSource::ResolutionFactor()
{
    float r = 1.0f;
    image_->GetResolution(r);
    return r;
}

void ToolkitZoomSource::ReadRectangle(int32_t pageWidth, int32_t pageHeight, float zoom, float originX,
                                      float originY, const IntRect& r, uint32_t* first, int32_t stride)
{
    PageDescription d;
    d.image = image_;
    d.width = pageWidth;
    d.height = pageHeight;
    d.scale = zoom;
    d.xOrigin = originX;
    d.yOrigin = originY;
    PageTarn tarn(d);
    tarn.ReadRectangle(r.left, r.top, r.right, r.bottom, reinterpret_cast<uint8_t*>(first), stride, 1);
}

// ---- PreviewPane

void PreviewPane::DoUser(long userId, void* data)
{
    if (userId == kCursorQueryEvent) {
        auto* query = static_cast<CursorQuery*>(data);
        // A query meant for another view is dropped.
        if (query && query->view == this)
            QueryCursor(*query, query->where, query->shift, query->control);
        return;
    }
    XOffscreenPicture::DoUser(userId, data);
}

// ---- ZoomImageView

bool NearlyEqualZoom(float a, float b)
{
    // A zoom of practically zero equals only another such zoom. Otherwise 0.1 percent of a
    // decides, so 1 and 1.0005 count as equal.
    const float eps = 0.00001f;
    if (std::fabs(a) <= eps)
        return std::fabs(b) <= eps;
    if (std::fabs(b) <= eps)
        return false;
    return std::fabs(a - b) <= 0.001f * std::fabs(a);
}

ZoomImageView::ZoomImageView(CSubview* enclosure, const CRect& frame, ZoomSource* source, uint8_t option,
                             const PickedColorSet& tables, const CombinMatrix& matrix)
    : PreviewPane(enclosure, frame)
{
    SetSource(source, option, tables, matrix);
}

bool ZoomImageView::SourceExtent(float* width, float* height)
{
    if (!source_)
        return false;
    const int32_t iw = source_->PixelWidth(), ih = source_->PixelHeight();
    const float r = source_->ResolutionFactor();
    // An image without pixels, or without a usable resolution, has no extent to fit or clamp to.
    if (iw <= 0 || ih <= 0 || !(r > 0) || !std::isfinite(r))
        return false;
    *width = float(iw) / r;
    *height = float(ih) / r;
    return true;
}

void ZoomImageView::SetSource(ZoomSource* source, uint8_t option, const PickedColorSet& tables,
                              const CombinMatrix& matrix)
{
    source_ = source;
    option_ = option;
    tables_ = tables;
    matrix_ = matrix;
    float sw = 0, sh = 0;
    if (!SourceExtent(&sw, &sh))
        return;
    const CRect f = GetFrame();
    const int16_t vw = Clamp16(int32_t(f.Width())), vh = Clamp16(int32_t(f.Height()));
    // The smaller ratio makes the whole image fit: 400 by 400 units in a view of 200 by 100 give
    // min(0.5, 0.25) = 0.25.
    fitZoom_ = std::min(float(vw) / sw, float(vh) / sh);
    SetView(CPoint(0, 0), fitZoom_, 0);
}

CPoint ZoomImageView::SetView(const CPoint& requested, float z, uint8_t drawNow)
{
    OffscreenImage* image = GetOffscreen();
    const int16_t ow = image ? int16_t(image->ImageWidth()) : 0;
    const int16_t oh = image ? int16_t(image->ImageHeight()) : 0;
    float x = requested.x, y = requested.y;
    float sw = 0, sh = 0;
    // A zoom that is not a positive number would make the shown extent infinite: keep the current one.
    if (!(z > 0) || !std::isfinite(z))
        z = zoom_;
    if (z > 0 && SourceExtent(&sw, &sh)) {
        const float vw = ow / z, vh = oh / z;
        // An extent smaller than the shown part is centred by a negative origin: 100 units where
        // 200 are shown give -50. Otherwise the origin is held inside: with an extent of 300 and
        // 200 shown, 150 becomes 100.
        auto clamp = [](float v, float shown, float extent) {
            if (extent < shown)
                return -(shown - extent) / 2;
            if (v < 0)
                v = 0;
            if (v + shown > extent)
                v = extent - shown;
            return v;
        };
        x = clamp(x, vw, sw);
        y = clamp(y, vh, sh);
    }
    const bool sameZoom = NearlyEqualZoom(zoom_, z);
    if (sameZoom && std::fabs(x - origin_.x) <= 0.0001f && std::fabs(y - origin_.y) <= 0.0001f) {
        ShowChange(drawNow);
        return origin_;
    }
    if (!sameZoom) {
        origin_ = CPoint(x, y);
        zoom_ = z;
        RenderCorrected(IntRect(0, 0, ow, oh));
    } else {
        // The shift is worked out before origin_ is overwritten. Moving the origin from 10 to 15
        // at zoom 2 gives dx = -10, so the picture moves 10 pixels left and opens a strip at the
        // right.
        const int16_t dx = RoundToShort((origin_.x - x) * zoom_);
        const int16_t dy = RoundToShort((origin_.y - y) * zoom_);
        origin_ = CPoint(x, y);
        zoom_ = z;
        if (std::abs(dx) > ow || std::abs(dy) > oh || !image) {
            RenderCorrected(IntRect(0, 0, ow, oh));
        } else {
            image->Scroll(dx, dy);
            // The first strip takes the full height, the second only the remaining columns, so no
            // pixel is rendered twice. For an image of 200 by 100 with dx = -10 and dy = 5 they
            // are columns 190 to 200, and rows 0 to 5 of columns 0 to 190.
            IntRect firstStrip, kept;
            if (dx >= 0) {
                firstStrip = IntRect(0, 0, dx, oh);
                kept = IntRect(dx, 0, ow, oh);
            } else {
                firstStrip = IntRect(ow + dx, 0, ow, oh);
                kept = IntRect(0, 0, ow + dx, oh);
            }
            RenderCorrected(firstStrip);
            const IntRect secondStrip = dy >= 0 ? IntRect(kept.left, 0, kept.right, dy)
                                                : IntRect(kept.left, oh + dy, kept.right, oh);
            RenderCorrected(secondStrip);
        }
    }
    ShowChange(drawNow);
    return origin_;
}

void ZoomImageView::ShowChange(uint8_t drawNow)
{
    const CRect visible = GetVisibleFrame();
    if (drawNow) {
        Draw(visible);
        return;
    }
    InvalidateWindowRect(visible);
}

void ZoomImageView::RenderCorrected(const IntRect& r)
{
    if (!source_ || r.IsEmpty())
        return;
    OffscreenImage* image = GetOffscreen();
    if (!image)
        return;
    Render(image, r);
    // The correction overwrites its own input, so it must only meet pixels that Render has just
    // produced; a second pass would correct them twice.
    ApplyCorrection(image, image, r, tables_, matrix_);
}

void ZoomImageView::Render(OffscreenImage* image, const IntRect& wanted)
{
    if (!source_ || !image)
        return;
    const IntRect r = wanted.Intersect(IntRect(0, 0, image->ImageWidth(), image->ImageHeight()));
    if (r.IsEmpty())
        return;
    // The background colour and the render option belong to objects outside this view, so both are
    // put back after reading: the colour to its old value, the option to 0.
    const uint32_t oldBackground = gToolkitContext ? gToolkitContext->GetBackgroundColor() : 0;
    source_->SetRenderOption(option_);
    ToolkitSetBackgroundColor(kGreyBackground);
    image->Lock();
    source_->ReadRectangle(image->ImageWidth(), image->ImageHeight(), zoom_, origin_.x, origin_.y, r,
                           reinterpret_cast<uint32_t*>(image->PixelAddress(r.left, r.top)), image->RowPixels());
    image->Unlock();
    // ApplyCorrection works on the swapped byte order, so the swap has to come before it.
    image->SwapPixelBytes(r.top, r.left, r.bottom, r.right);
    source_->SetRenderOption(0);
    if (gToolkitContext)
        ToolkitSetBackgroundColor(oldBackground);
}

void ZoomImageView::ApplyCorrection(OffscreenImage* target, OffscreenImage* source, const IntRect& wanted,
                                    const PickedColorSet& tables, const CombinMatrix& matrix)
{
    if (!target || !source)
        return;
    const IntRect r = wanted.Intersect(IntRect(0, 0, source->ImageWidth(), source->ImageHeight()))
                          .Intersect(IntRect(0, 0, target->ImageWidth(), target->ImageHeight()));
    source->Lock();
    // Source and target may be the same image, which is then locked and unlocked once.
    if (target != source)
        target->Lock();
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint32_t p;
            std::memcpy(&p, source->PixelAddress(x, y), 4);
            // The matrix runs first and the tables look up its result: byte 2 goes through the
            // first table, byte 1 through the second and byte 0 through the third. The tables
            // leave byte 3 alone.
            p = matrix.ApplyToPixelSwapped(p);
            uint8_t b[4];
            std::memcpy(b, &p, 4);
            if (tables.valid) {
                b[2] = tables.tables[0][b[2]];
                b[1] = tables.tables[1][b[1]];
                b[0] = tables.tables[2][b[0]];
            }
            std::memcpy(target->PixelAddress(x, y), b, 4);
        }
    if (target != source)
        target->Unlock();
    source->Unlock();
}

void ZoomImageView::SetCorrection(const PickedColorSet& tables, const CombinMatrix& matrix)
{
    if (!source_)
        return;
    BeginBusyCursor();
    OffscreenImage* image = GetOffscreen();
    // The pixels already carry the old correction, so the whole image is rendered anew before the
    // new one is applied.
    if (image) {
        const IntRect all(0, 0, image->ImageWidth(), image->ImageHeight());
        Render(image, all);
        ApplyCorrection(image, image, all, tables, matrix);
    }
    InvalidateFrame();
    // Kept for the strips that later scrolling lays open, which must match the rest.
    tables_ = tables;
    matrix_ = matrix;
}

void ZoomImageView::SetFrame(const CRect& r)
{
    XOffscreenPicture::SetFrame(r);
    const CRect size = GetSizeRect();
    // The base class has replaced the image, so all of it is rendered at the old origin. SetView
    // then limits the origin for the new size and, as the zoom is unchanged, can scroll if the
    // origin has to move.
    RenderCorrected(IntRect(0, 0, int32_t(size.Width()), int32_t(size.Height())));
    if (source_)
        SetView(origin_, zoom_, 0);
}

OffscreenImage* ZoomImageView::GetOffscreen()
{
    // Created on first use, as construction makes no image. Creation can fail, so callers test for
    // null, and the next call tries again.
    if (!offscreen_) {
        const CRect f = GetFrame();
        offscreen_ = CreateOffscreen(int(f.Width()), int(f.Height()));
    }
    return offscreen_;
}
