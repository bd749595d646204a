#include "graphics/canvas/ToolImageCache.h"

#include <cmath>
#include <cstring>

#include "graphics/canvas/CanvasKinds.h"
#include "engine/images/Picture.h"
#include "engine/geometry/Geometry.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/canvas/TilePixmapPicture.h"

ToolImageCache::ToolImageCache(OffscreenView* view, TImagePicture* picture)
    : TiledOffscreen(view), picture_(picture), layout_(CreatePageCanvas(kCanvasPortrait, false))
{
}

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
    const double step = 16384.0 / z;  // 4 tile pixels in 1/4096 picture pixels
    auto fixed = [](double v) {
        v = std::trunc(v);
        return v < -2147483648.0 ? INT32_MIN : v > 2147483647.0 ? INT32_MAX : int32_t(v);
    };
    int32_t y0 = fixed(top * 4096.0);
    for (int by = 0; by < 64; by += 4) {
        const int32_t y1 = fixed(y0 + step);
        int32_t x0 = fixed(left * 4096.0);
        for (int bx = 0; bx < 64; bx += 4) {
            const int32_t x1 = fixed(x0 + step);
            const int32_t corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
            uint8_t samples[16 * 4] = {};
            picture_->ReadPixels16(corners, samples);
            const uint8_t* s = samples;
            const uint8_t* end = samples + sizeof samples;
            const IntRect block(bx, by, bx + 4, by + 4);
            bool more = true;
            for (int32_t i = 0; more; ++i) {
                IntRect strip;
                uint8_t* first = nullptr;
                long stride = 0;
                more = pixmap->GetStrip(i, block, &strip, &first, &stride);
                if (!first)
                    continue;
                for (int32_t y = strip.top; y < strip.bottom; ++y) {
                    uint8_t* row = first + (y - strip.top) * stride;
                    for (int32_t x = strip.left; x < strip.right && s < end; ++x, s += 4) {
                        // Sample (s0, s1, s2, s3) is the pixel s1 s2 s3 (s0 dropped): blue, green, red, 0 in memory.
                        uint8_t* p = row + 4 * (x - strip.left);
                        p[0] = s[3];
                        p[1] = s[2];
                        p[2] = s[1];
                        p[3] = 0;
                    }
                }
            }
            x0 = x1;
        }
        y0 = y1;
    }
}
