#pragma once
// The tiled cache of the photo tools' image view: tiles sampled straight from the picture at the
// tile's zoom, with a plain canvas's guides over them so that the picture's surround is shaded like a
// page's.

#include <memory>

#include "graphics/render/TiledOffscreen.h"

class PageCanvas;
class ShownPhoto;
class TImagePicture;

class ToolImageCache : public TiledOffscreen {
public:
    ToolImageCache(OffscreenView* view, TImagePicture* picture);
    ~ToolImageCache() override;

    // The picture's extent in its pixels: the layout's page rectangle.
    void SetExtent(float width, float height);
    // The layout's guides over a tile (tile in zoomed page pixels).
    void DrawGuides(TilePixmap* pixmap, const IntRect& tile, double zoom);

    int16_t IsProgressive(const CRect&, const CRect&) override { return 0; }
    void RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty) override;
    void RenderQuick(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty) override;
    // Exactly 64 x 64 pixels from page point (left, top) at zoom z, in 4 x 4 blocks.
    virtual void RenderBlock64(TilePixmap* pixmap, double left, double top, double z);

    TImagePicture* Picture() const { return picture_; }
    // The photo the picture belongs to, rendered as the page shows it over the picture's pixels
    // (not owned; none: the picture alone).
    void SetShownPhoto(ShownPhoto* shown) { shown_ = shown; }
    PageCanvas* Layout() const { return layout_.get(); }

private:
    TImagePicture* picture_;
    ShownPhoto* shown_ = nullptr;
    std::unique_ptr<PageCanvas> layout_;
};
