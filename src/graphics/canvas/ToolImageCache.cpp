/*
 * Renders 64 x 64 tiles of a picture and paints a canvas's guides over the finished pixels.
 * RenderFull derives the zoom from the tile and page widths, and RenderBlock64 samples the picture
 * into a local block, lets the shown photo render over it when one is set, and copies the result
 * into the pixmap's strips. RenderQuick takes the same path where the tile touches the layout's
 * page, and elsewhere uses the base class's quick rendering before the guides.
 */
#include "graphics/canvas/ToolImageCache.h"

#include <cmath>
#include <cstring>
#include <algorithm>

#include "graphics/canvas/CanvasKinds.h"
#include "engine/images/Picture.h"
#include "engine/images/PixelBuffer.h"
#include "graphics/objects/ShownPhoto.h"
#include "engine/geometry/Geometry.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/canvas/TilePixmapPicture.h"

ToolImageCache::ToolImageCache(OffscreenView* view, TImagePicture* picture)
    : TiledOffscreen(view), picture_(picture), layout_(CreatePageCanvas(kCanvasPortrait, false))
{
}

// Defined here because the header only declares PageCanvas, and deleting layout_ needs the full
// type.
ToolImageCache::~ToolImageCache() = default;

void ToolImageCache::SetExtent(float width, float height)
{
    if (layout_)
        layout_->SetPageRect(RealRect(0, 0, width, height));
}

void ToolImageCache::DrawGuides(TilePixmap* pixmap, const IntRect& tile, double zoom)
{
    if (!pixmap || !layout_)
        return;
    // The picture's pixel (0, 0) is the tile's corner.
    TilePixmapPicture picture(*pixmap, IntRect());
    layout_->DrawGuides(picture, tile, zoom);
}

void ToolImageCache::RenderQuick(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty)
{
    if (layout_ && RealRect::FromCRect(pageFrame).Intersects(layout_->PageRect())) {
        RenderFull(pixmap, tileFrame, pageFrame, dirty);
        return;
    }
    TiledOffscreen::RenderQuick(pixmap, tileFrame, pageFrame, dirty);
    DrawGuides(pixmap, IntRect::FromRealRect(RealRect::FromCRect(tileFrame)), view_ ? view_->AreaZoom() : 1.0);
}

void ToolImageCache::RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect&)
{
    if (!pixmap)
        return;
    // A pixmap 64 pixels wide that shows 32 page units has zoom 2. The dirty rectangle is ignored,
    // so the whole tile is drawn.
    double z = double(pixmap->Width()) / double(pageFrame.Width());
    RenderBlock64(pixmap, pageFrame.left, pageFrame.top, z);
    DrawGuides(pixmap, IntRect::FromRealRect(RealRect::FromCRect(tileFrame)), view_ ? view_->AreaZoom() : 1.0);
}

void ToolImageCache::RenderBlock64(TilePixmap* pixmap, double left, double top, double z)
{
    // A zoom that is not a positive finite number has no block steps.
    if (!pixmap || !picture_ || !(z > 0) || !std::isfinite(16384.0 / z))
        return;
    picture_->SetAutoLevel();
    // At zoom 2 the step is 8192, so four tile pixels cover two picture pixels.
    const double step = 16384.0 / z;  // 4 tile pixels in 1/4096 picture pixels
    // Values beyond the int32_t range are pinned to its ends, as casting them directly would be
    // undefined.
    auto fixed = [](double v) {
        v = std::trunc(v);
        return v < -2147483648.0 ? INT32_MIN : v > 2147483647.0 ? INT32_MAX : int32_t(v);
    };
    // The picture's pixels (red bits 16-23, green 8-15, blue 0-7), 4 x 4 at a time.
    uint32_t block[64 * 64];
    int32_t y0 = fixed(top * 4096.0);
    for (int by = 0; by < 64; by += 4) {
        // Each block starts at the very value where the one before ended, so neighbours share an
        // edge without gap or overlap.
        const int32_t y1 = fixed(y0 + step);
        int32_t x0 = fixed(left * 4096.0);
        for (int bx = 0; bx < 64; bx += 4) {
            const int32_t x1 = fixed(x0 + step);
            const int32_t corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
            uint8_t samples[16 * 4] = {};
            picture_->ReadPixels16(corners, samples);
            // Sample (s0, s1, s2, s3) is the pixel s1 s2 s3 (s0 dropped).
            for (int i = 0; i < 16; ++i) {
                const uint8_t* p = samples + 4 * i;
                // Sample 6 lands in row 1, column 2 of its 4 x 4 block.
                block[(by + i / 4) * 64 + bx + i % 4] = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            }
            x0 = x1;
        }
        y0 = y1;
    }
    if (shown_ && shown_->IsSet()) {
        // The photo as the page shows it, its corrections over the picture; the cloning as it is now.
        TImagePicture* copy = shown_->Picture();
        // Copied again for each tile, so that changes made to picture_ since the last one reach
        // the photo's rendering.
        copy->cloningOverlay = picture_->cloningOverlay;
        copy->curves = picture_->curves;
        copy->matrix = picture_->matrix;
        uint32_t shown[64 * 64];
        const PixelBuffer target{shown, 64, 64, 64};
        // RenderOver reads block through the callback while it fills its target, so the target is
        // a separate buffer; when it fails, block keeps the plain picture.
        if (shown_->RenderOver(target, left, top, z, [&block](int32_t i, int32_t j) { return block[j * 64 + i]; }))
            std::copy(shown, shown + 64 * 64, block);
    }
    const IntRect all(0, 0, 64, 64);
    bool more = true;
    for (int32_t i = 0; more; ++i) {
        IntRect strip;
        uint8_t* first = nullptr;
        long stride = 0;
        more = pixmap->GetStrip(i, all, &strip, &first, &stride);
        if (!first)
            continue;
        for (int32_t y = strip.top; y < strip.bottom; ++y) {
            // Strip coordinates index block directly, while the memory offset counts from the
            // strip's own corner.
            uint8_t* row = first + (y - strip.top) * stride;
            for (int32_t x = strip.left; x < strip.right; ++x) {
                // Blue, green, red, 0 in memory.
                const uint32_t v = block[y * 64 + x];
                uint8_t* p = row + 4 * (x - strip.left);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
                p[3] = 0;
            }
        }
    }
}
