/*
 * Keeps a grid of tiles over a scrolling, zoomable view and draws those that meet the clip. Each
 * draw first brings the grid up to date: at an unchanged zoom it is shifted by whole tiles so that
 * existing tiles are reused, otherwise it is built anew. Invalidation maps a page rectangle
 * through the zoom to the tiles it touches, and pixel reads go to the tile under the point. Tiles
 * call back to have their pixmaps rendered, to join or leave the refresh group and to be copied to
 * a window, through a display converter shared by all instances when needed.
 */
#include "graphics/render/TiledOffscreen.h"

#include <cmath>
#include <new>

#include "engine/geometry/Geometry.h"
#include "graphics/render/TilePixmap.h"

namespace {

TToolkitImageSink* gConverter = nullptr;

constexpr uint32_t kWhite = 0x0BFFFFFF;
// More tiles than any screen needs (a view of 32767 x 32767 pixels in 8 x 8 tiles is 16.8 million).
constexpr int64_t kMaxTiles = int64_t(1) << 25;

// Saturates instead of wrapping, because converting an out-of-range double to an integer is
// undefined: 40000 gives 32767, and NaN, the one value unequal to itself, gives 0.
int16_t To16(double v)
{
    if (!(v == v))
        return 0;
    if (v <= -32768.0)
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return static_cast<int16_t>(v);
}

// Limits an index to 0..count - 1, so 70 of 50 becomes 49. An empty grid also gives 0, which is no
// valid index there; TileAt turns it into null.
int Clamped(int16_t v, uint16_t count)
{
    if (v < 0)
        return 0;
    if (count == 0)
        return 0;
    return v >= count ? count - 1 : v;
}

}  // namespace

TiledOffscreen::TiledOffscreen(OffscreenView* view) : OffscreenItem(view) {}

TiledOffscreen::~TiledOffscreen()
{
    // Tiles go first, while group_ still exists, because a tile's destructor unqueues itself. The
    // shared converter goes too; Blit makes another when it finds none.
    DeleteTiles();
    SizeCache(0);
    delete gConverter;
    gConverter = nullptr;
    if (ownsGroup_)
        delete group_;
}

TToolkitImageSink* TiledOffscreen::SharedConverter() { return gConverter; }

void TiledOffscreen::SetTiling(uint16_t tileWidth, uint16_t tileHeight, RefreshGroup* group)
{
    // The minimum of 8 keeps the later divisions by the tile size away from zero and bounds the
    // number of tiles.
    tileWidth_ = tileWidth < 8 ? 8 : tileWidth;
    tileHeight_ = tileHeight < 8 ? 8 : tileHeight;
    if (ownsGroup_)
        delete group_;
    // Cleared before the allocation below, so that if it throws the destructor does not delete the
    // old group again. A group passed in stays the caller's.
    group_ = nullptr;
    ownsGroup_ = 0;
    if (group) {
        group_ = group;
    } else {
        group_ = new RefreshGroup;
        ownsGroup_ = 1;
    }
}

OffscreenTile* TiledOffscreen::TileAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return nullptr;
    // Tiles lie row by row. A slot can be null inside the grid too, when its tile could not be
    // allocated.
    return tiles_[size_t(columns_) * row + column];
}

CRect TiledOffscreen::NewTileFrame(const CPoint& corner, int column, int row) const
{
    const double l = corner.x + double(column) * tileWidth_, t = corner.y + double(row) * tileHeight_;
    return CRect(l, t, l + tileWidth_, t + tileHeight_);
}

void TiledOffscreen::Draw(const CRect& windowClip)
{
    if (!view_)
        return;
    const CRect global = view_->AreaGlobalFrame();
    CRect v = global.Intersection(windowClip);
    if (v.IsPoint())
        return;
    // Tiles hold pixels for one zoom, so they can be shifted only while it is unchanged.
    if (view_->AreaZoom() == zoom_ && !tiles_.empty() && zoom_ != 0)
        ShiftTiles();
    else
        BuildTiles();
    if (tiles_.empty())
        return;
    const CPoint o = WindowOrigin();
    // The right and bottom edges are exclusive, hence the - 1 below: with 64-pixel tiles from 0, a
    // clip of 130 to 256 covers columns 2 to 3, not column 4, which starts at 256.
    const int c0 = Clamped(To16(std::floor((v.left - o.x) / tileWidth_)), columns_);
    const int c1 = Clamped(To16(std::floor((v.right - 1 - o.x) / tileWidth_)), columns_);
    const int r0 = Clamped(To16(std::floor((v.top - o.y) / tileHeight_)), rows_);
    const int r1 = Clamped(To16(std::floor((v.bottom - 1 - o.y) / tileHeight_)), rows_);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (OffscreenTile* t = TileAt(c, r))
                t->Draw(v);
            view_->StepRedrawProgress();
        }
}

void TiledOffscreen::BuildTiles()
{
    if (!tiles_.empty())
        DeleteTiles();
    const CRect area = view_->AreaFrame();
    const float W = area.Width(), H = area.Height();
    // One tile more than fits, so the grid always overhangs the area. A width of 300 with 64-pixel
    // tiles gives 4 + 1 = 5 columns, 320 pixels, and a left edge of floor(-20 / 2) = -10.
    const int cols = uint16_t(To16(std::trunc(W / tileWidth_))) + 1;
    const int rows = uint16_t(To16(std::trunc(H / tileHeight_))) + 1;
    if (int64_t(cols) * rows > kMaxTiles)
        return;
    SizeCache(cols * rows);
    zoom_ = view_->AreaZoom();
    const double gridW = double(cols) * tileWidth_, gridH = double(rows) * tileHeight_;
    const double left = std::floor((W - gridW) / 2), top = std::floor((H - gridH) / 2);
    const CPoint origin = view_->AreaOrigin();
    frame_ = CRect(left - origin.x, top - origin.y, left + gridW - origin.x, top + gridH - origin.y);
    try {
        tiles_.assign(size_t(cols) * rows, nullptr);
    } catch (const std::bad_alloc&) {
        tiles_.clear();
        return;
    }
    columns_ = uint16_t(cols);
    rows_ = uint16_t(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            tiles_[size_t(cols) * r + c] = CreateTile(NewTileFrame(frame_.TopLeft(), c, r));
            view_->StepRedrawProgress();
        }
}

void TiledOffscreen::ShiftTiles()
{
    const CPoint origin = view_->AreaOrigin();
    const CRect area = view_->AreaFrame();
    const double W = std::trunc(area.Width()), H = std::trunc(area.Height());
    const double Tx = -origin.x, Ty = -origin.y;
    const CPoint F = frame_.TopLeft();
    // The tile range the view now needs, counted in the old grid. With the grid at -10, a width of
    // 300 and 64-pixel tiles, scrolling to Tx = 70 gives columns floor(80 / 64) = 1 to floor(380 /
    // 64) = 5.
    const int c0 = To16(std::floor((Tx - F.x) / tileWidth_));
    const int r0 = To16(std::floor((Ty - F.y) / tileHeight_));
    const int c1 = To16(std::floor((Tx + W - F.x) / tileWidth_));
    const int r1 = To16(std::floor((Ty + H - F.y) / tileHeight_));
    if (c0 == 0 && c1 == columns_ - 1 && r0 == 0 && r1 == rows_ - 1)
        return;
    // The new corner lies on a tile boundary of the old grid, so tiles that move to another slot
    // keep their frames and need no SetFrame.
    const CPoint N(F.x + double(tileWidth_) * c0, F.y + double(tileHeight_) * r0);
    const int newCols = c1 - c0 + 1, newRows = r1 - r0 + 1;
    if (newCols <= 0 || newRows <= 0 || int64_t(newCols) * newRows > kMaxTiles)
        return;
    auto inside = [&](int c, int r) { return c >= 0 && r >= 0 && c < columns_ && r < rows_; };
    if (newCols == columns_ && newRows == rows_) {
        // The walk must reach a slot before the slot it takes from is overwritten. With c0 = 1 it
        // ascends: slot 0 takes tile 1, and so on, and slot 4 gets a new tile. With c0 = -1 it
        // descends, and slot 0 gets the new one.
        const bool colsDown = c0 < 1, rowsDown = r0 < 1;
        for (int ri = 0; ri < rows_; ++ri) {
            const int r = rowsDown ? rows_ - 1 - ri : ri;
            for (int ci = 0; ci < columns_; ++ci) {
                const int c = colsDown ? columns_ - 1 - ci : ci;
                const size_t t = size_t(columns_) * r + c;
                // Still filled only if no earlier step took this tile, so it has left the view.
                if (tiles_[t]) {
                    DeleteTile(tiles_[t]);
                    tiles_[t] = nullptr;
                }
                const int sc = c + c0, sr = r + r0;
                if (!inside(sc, sr)) {
                    tiles_[t] = CreateTile(NewTileFrame(N, c, r));
                } else {
                    const size_t s = size_t(columns_) * sr + sc;
                    tiles_[t] = tiles_[s];
                    tiles_[s] = nullptr;
                }
            }
        }
        frame_ = CRect(N.x, N.y, N.x + double(columns_) * tileWidth_, N.y + double(rows_) * tileHeight_);
        return;
    }
    // A changed tile count needs another layout, collected apart so that a failed allocation
    // leaves the old grid whole.
    std::vector<OffscreenTile*> fresh;
    try {
        fresh.assign(size_t(newCols) * newRows, nullptr);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int r = 0; r < newRows; ++r)
        for (int c = 0; c < newCols; ++c) {
            const int sc = c0 + c, sr = r0 + r;
            OffscreenTile*& slot = fresh[size_t(newCols) * r + c];
            if (!inside(sc, sr)) {
                slot = CreateTile(NewTileFrame(N, c, r));
            } else {
                const size_t s = size_t(columns_) * sr + sc;
                slot = tiles_[s];
                tiles_[s] = nullptr;
            }
        }
    // Reused tiles were nulled in the old grid, so only those out of range are deleted here.
    DropTiles(tiles_);
    columns_ = uint16_t(newCols);
    rows_ = uint16_t(newRows);
    tiles_.swap(fresh);
    frame_ = CRect(N.x, N.y, N.x + double(columns_) * tileWidth_, N.y + double(rows_) * tileHeight_);
}

void TiledOffscreen::Invalidate(const CRect& pageRect)
{
    const double z = zoom_;
    // Rounded outward so partly covered pixels count: at zoom 1.5, page 1 to 3 becomes 1.5 to 4.5
    // and then 1 to 5.
    const CRect v(std::floor(pageRect.left * z), std::floor(pageRect.top * z), std::ceil(pageRect.right * z),
                  std::ceil(pageRect.bottom * z));
    InvalidateCache(v);
    if (tiles_.empty())
        return;
    const int c0 = Clamped(To16(std::trunc((v.left - frame_.left) / tileWidth_)), columns_);
    const int c1 = Clamped(To16(std::trunc((v.right - 1 - frame_.left) / tileWidth_)), columns_);
    const int r0 = Clamped(To16(std::trunc((v.top - frame_.top) / tileHeight_)), rows_);
    const int r1 = Clamped(To16(std::trunc((v.bottom - 1 - frame_.top) / tileHeight_)), rows_);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (OffscreenTile* t = TileAt(c, r))
                t->Invalidate(pageRect);
}

OffscreenTile* TiledOffscreen::CreateTile(const CRect& frame)
{
    auto* tile = new (std::nothrow) OffscreenTile(view_, this);
    if (tile)
        tile->SetFrame(frame);
    return tile;
}

void TiledOffscreen::DeleteTile(OffscreenTile* tile)
{
    if (!tile)
        return;
    // The pixmap is released while the tile is still whole, before its destructor runs.
    tile->ReleasePixmap();
    delete tile;
}

void TiledOffscreen::DeleteTiles()
{
    // Cleared first: a tile's destructor unqueues it and may reach back into the grid.
    std::vector<OffscreenTile*> tiles;
    tiles.swap(tiles_);
    columns_ = rows_ = 0;
    for (OffscreenTile* t : tiles)
        delete t;
}

// Leaves columns_ and rows_ alone; the caller must set them to match the grid that follows.
void TiledOffscreen::DropTiles(std::vector<OffscreenTile*>& tiles)
{
    for (OffscreenTile*& t : tiles) {
        DeleteTile(t);
        t = nullptr;
    }
    tiles.clear();
}

int32_t TiledOffscreen::RestorePixmap(TilePixmap* pixmap, const CRect& tileFrame)
{
    const float z = zoom_;
    // Back from view pixels to page units: at zoom 2 a frame of 64 to 128 is page 32 to 64. A zero
    // zoom would divide by zero, so the frame then passes unchanged.
    const CRect p = z != 0 ? CRect(tileFrame.left / z, tileFrame.top / z, tileFrame.right / z, tileFrame.bottom / z)
                           : tileFrame;
    RenderQuick(pixmap, tileFrame, p, p);
    return 1;
}

void TiledOffscreen::RenderQuick(TilePixmap* pixmap, const CRect&, const CRect&, const CRect&)
{
    if (pixmap)
        pixmap->Fill(pixmap->Bounds(), kWhite);
}

void TiledOffscreen::AdjustQuota(bool more)
{
    if (!group_)
        return;
    uint32_t q = group_->GetQuota();
    if (more) {
        // The limits keep the unsigned quota from wrapping, and lowering never brings it to 0: 6
        // becomes 1, while 5 and below stay.
        if (q < 4294967290u)
            q += 5;
    } else if (q > 5) {
        q -= 5;
    }
    group_->SetQuota(q);
}

void TiledOffscreen::QueueTile(OffscreenTile* tile)
{
    if (group_)
        group_->Add(tile);
}

void TiledOffscreen::UnqueueTile(OffscreenTile* tile)
{
    if (group_)
        group_->Remove(tile);
}

void TiledOffscreen::Blit(TilePixmap* pixmap, const IntRect& source, WINDOW window, const IntRect& destination,
                          int16_t clean)
{
    if (!pixmap)
        return;
    if (clean && !pixmap->CanDrawInto(window)) {
        // The converter suits one kind of display, so it is replaced when the window's palette
        // differs.
        if (!gConverter || !gConverter->MatchesWindowPalette(window)) {
            delete gConverter;
            gConverter = MakeDisplayConverterSink(IntRect(0, 0, tileWidth_, tileHeight_), 0, window);
        }
        if (gConverter) {
            bool more = true;
            for (int32_t i = 0; more; ++i) {
                IntRect strip;
                uint8_t* first = nullptr;
                long stride = 0;
                more = pixmap->GetStrip(i, source, &strip, &first, &stride);
                if (first)
                    gConverter->WritePixelRows(reinterpret_cast<const uint32_t*>(first), stride, strip, 1);
            }
            gConverter->DrawInWindow(source, window, destination, 0);
            return;
        }
        // Without a converter for this display the pixmap draws as it is.
    }
    pixmap->DrawInto(window, source, destination, clean);
}

void TiledOffscreen::GetPixel(const IntPoint& point, uint32_t* out)
{
    const CPoint q(Clamp16(point.x), Clamp16(point.y));
    const CPoint d = q - ViewOrigin();
    // Floor, not truncation, sends a point just left of the grid to column -1, where TileAt gives
    // null and out stays untouched. An offset of 130 with 64-pixel tiles is column 2, local x 2.
    const int column = To16(std::floor(double(d.x) / tileWidth_));
    const int row = To16(std::floor(double(d.y) / tileHeight_));
    const IntPoint local =
        IntPoint::FromRealPoint(RealPoint{d.x - double(tileWidth_) * column, d.y - double(tileHeight_) * row});
    if (OffscreenTile* t = TileAt(column, row))
        t->GetPixel(local, out);
}
