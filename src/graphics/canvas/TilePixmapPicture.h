#pragma once
// A tile pixmap seen as a banded picture placed at the tile's frame (zoomed page pixels), so that the
// canvas guides can be painted over it.

#include "graphics/canvas/PageCanvas.h"
#include "graphics/render/TilePixmap.h"

class TilePixmapPicture : public BandedPicture {
public:
    TilePixmapPicture(TilePixmap& pixmap, const IntRect& frame) : pixmap_(pixmap), frame_(frame) {}

    IntRect Bounds() const override;
    bool Band(int32_t index, const IntRect& wanted, IntRect* band, uint32_t** first, int32_t* stride) override;

private:
    TilePixmap& pixmap_;
    IntRect frame_;
};
