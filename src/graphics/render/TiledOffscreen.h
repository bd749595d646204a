#pragma once
// The drawing of one object shown in a view, kept as a grid of equal offscreen tiles at the view's zoom.
// Drawing copies tiles to the window; page changes mark tiles dirty for the idle loop; a scroll moves
// the grid by whole tiles and keeps the tiles that stay in view; a new zoom builds a new grid.
// Subclasses render tiles in full quality and may keep tile contents while their pixmaps are recycled.

#include <cstdint>
#include <vector>

#include "foundation/IntRect.h"
#include "graphics/render/OffscreenTile.h"

class TilePixmap;
class TToolkitImageSink;

class TiledOffscreen : public OffscreenItem {
public:
    explicit TiledOffscreen(OffscreenView* view);
    TiledOffscreen(const TiledOffscreen&) = delete;
    TiledOffscreen& operator=(const TiledOffscreen&) = delete;
    ~TiledOffscreen() override;

    virtual void Draw(const CRect& windowClip);
    virtual void Invalidate(const CRect& pageRect);
    virtual OffscreenTile* CreateTile(const CRect& frame);
    virtual void DeleteTile(OffscreenTile* tile);
    // Non-zero when the tile still needs a full rendering.
    virtual int32_t RestorePixmap(TilePixmap* pixmap, const CRect& tileFrame);
    virtual void SaveToCache(TilePixmap*, const CRect& /*tileFrame*/, bool /*incomplete*/) {}
    virtual void InvalidateCache(const CRect& /*zoomedRect*/) {}
    virtual void ForgetCache(const CRect& /*tileFrame*/) {}
    virtual void SizeCache(int32_t /*tileCount*/) {}
    virtual int16_t IsProgressive(const CRect& /*tileFrame*/, const CRect& /*pageFrame*/) { return 0; }
    virtual void RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame,
                            const CRect& dirty) = 0;
    virtual void RenderQuick(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty);

    // Tile size (at least 8 x 8) and the refresh group to use; without one the cache makes its own.
    void SetTiling(uint16_t tileWidth, uint16_t tileHeight, RefreshGroup* group);
    // What the grid shows at a point in work-area pixels; `out` stays when no tile is there.
    void GetPixel(const IntPoint& point, uint32_t* out);
    void AdjustQuota(bool more);
    void QueueTile(OffscreenTile* tile);
    void UnqueueTile(OffscreenTile* tile);
    void Blit(TilePixmap* pixmap, const IntRect& source, WINDOW window, const IntRect& destination, int16_t clean);

    float Zoom() const { return zoom_; }
    uint16_t Columns() const { return columns_; }
    uint16_t Rows() const { return rows_; }
    uint16_t TileWidth() const { return tileWidth_; }
    uint16_t TileHeight() const { return tileHeight_; }
    OffscreenTile* TileAt(int column, int row) const;
    RefreshGroup* Group() const { return group_; }
    bool OwnsGroup() const { return ownsGroup_ != 0; }

    // The display converter shared by all caches (tests).
    static TToolkitImageSink* SharedConverter();

protected:
    void BuildTiles();
    void ShiftTiles();
    void DeleteTiles();
    void DropTiles(std::vector<OffscreenTile*>& tiles);

private:
    float zoom_ = 0;
    uint16_t columns_ = 0;
    uint16_t rows_ = 0;
    uint16_t tileWidth_ = 65535;
    uint16_t tileHeight_ = 65535;
    std::vector<OffscreenTile*> tiles_;
    RefreshGroup* group_ = nullptr;
    int16_t ownsGroup_ = 0;

    CRect NewTileFrame(const CPoint& corner, int column, int row) const;
};
