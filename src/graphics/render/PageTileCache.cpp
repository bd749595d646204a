/*
 * Adds a disk store to the tiled page cache and lets a document render its tiles. When a tile
 * gives up its pixmap, SaveToCache writes the pixels to a fixed-size block in a temporary file,
 * and RestorePixmap reads them back when the tile gets a pixmap again. Document changes arrive
 * through the listener and invalidate page areas. SizeCache must set up the blocks before anything
 * can be stored.
 */
#include "graphics/render/PageTileCache.h"

#include <limits>
#include <new>

#include "graphics/render/TilePixmap.h"

// ---- TileDiskCache

TileDiskCache::TileDiskCache() : file_(OpenTempCacheFile(String("TSFO"))) {}

// Drops all earlier entries and gives each new one its own block. With blocks of 262144 bytes, 20
// tiles get 160 entries and entry 3 starts at byte 786432; at most 8191 such blocks are allowed.
// When memory is short there are no entries, and storing simply fails.
void TileDiskCache::Setup(int32_t tileCount, int32_t blockBytes)
{
    entries_.clear();
    useCounter_ = 0;
    blockBytes_ = blockBytes > 0 ? blockBytes : 0;
    if (tileCount <= 0 || blockBytes_ == 0)
        return;
    // Slots are 32-bit file offsets: no block may start or end beyond them.
    const int64_t reachable = std::numeric_limits<int32_t>::max() / int64_t(blockBytes_);
    const int64_t count = std::min<int64_t>(int64_t(tileCount) * 8, reachable);
    try {
        entries_.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        entries_.clear();
        return;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].slot = static_cast<int32_t>(int64_t(i) * blockBytes_);
}

TileDiskEntry* TileDiskCache::Find(const RealRect& key)
{
    // A stamp of 0 marks a free entry, whose old key must not match.
    for (TileDiskEntry& e : entries_)
        if (e.stamp != 0 && e.key.ApproxEqual(key, 1e-12))
            return &e;
    return nullptr;
}

uint8_t* TileDiskCache::Buffer(size_t bytes)
{
    // The buffer is reused while the size stays the same, so it may hold an earlier tile's bytes.
    if (buffer_.size() != bytes) {
        try {
            buffer_.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            buffer_.clear();
            return nullptr;
        }
    }
    return buffer_.data();
}

bool TileDiskCache::Fits(const TilePixmap* pixmap) const
{
    // A pixmap larger than a block would overwrite the next entry's block.
    const IntRect b = pixmap->Bounds();
    return !b.IsEmpty() && b.Area() * 4 <= int64_t(blockBytes_);
}

bool TileDiskCache::Store(TilePixmap* pixmap, const RealRect& key, bool incomplete)
{
    TileDiskEntry* entry = Find(key);
    const bool found = entry != nullptr;
    if (!found) {
        // Takes the first free entry, else the one stored longest ago: stamps 5, 2, 9 pick the
        // second, and so do 5, 0, 9, where the search stops at once.
        for (TileDiskEntry& e : entries_) {
            if (e.stamp == 0) {
                entry = &e;
                break;
            }
            if (!entry || e.stamp < entry->stamp)
                entry = &e;
        }
    }
    if (!entry)
        return false;
    bool ok = pixmap && File() && Fits(pixmap) && File()->SeekTo(entry->slot) == 0;
    if (ok) {
        // The rows one after another, in one write.
        const IntRect b = pixmap->Bounds();
        const size_t bytes = size_t(b.Area()) * 4;
        uint8_t* block = Buffer(bytes);
        uint32_t length = static_cast<uint32_t>(bytes);
        ok = block && pixmap->ReadRect(b, block) && File()->WriteData(block, length) == 0 && length == bytes;
    }
    // The write may have stopped halfway, so the block no longer counts as holding anything, even
    // if it held another tile before.
    if (!ok) {
        entry->stamp = 0;
        return false;
    }
    if (!found)
        entry->key = key;
    // Raised before use, so the first stamp is 1 and not the 0 of a free entry.
    useCounter_ += 1;
    entry->stamp = useCounter_;
    entry->incomplete = incomplete ? 1 : 0;
    return true;
}

// Reading uses the entry up: it is freed before the checks, so a failed read also drops it. The
// flag starts at 1 and changes only after a whole block has reached the pixmap.
bool TileDiskCache::Load(TilePixmap* pixmap, const RealRect& key, int16_t* incomplete)
{
    *incomplete = 1;
    TileDiskEntry* entry = Find(key);
    if (!entry)
        return false;
    // The content stays in the pixmap and is stored again when that pixmap is taken away.
    entry->stamp = 0;
    if (!pixmap || !File() || !Fits(pixmap) || File()->SeekTo(entry->slot) != 0)
        return false;
    // The block in one read; nothing reaches the pixmap unless it was read whole.
    const IntRect b = pixmap->Bounds();
    const size_t bytes = size_t(b.Area()) * 4;
    uint8_t* block = Buffer(bytes);
    uint32_t length = static_cast<uint32_t>(bytes);
    if (!block || File()->ReadData(block, length) != 0 || length != bytes || !pixmap->WriteRect(b, block))
        return false;
    *incomplete = entry->incomplete;
    return true;
}

void TileDiskCache::MarkIncomplete(const RealRect& r)
{
    // Free entries may be flagged too; this does no harm, as Store sets the flag anew.
    for (TileDiskEntry& e : entries_)
        if (e.key.Intersects(r))
            e.incomplete = 1;
}

void TileDiskCache::Forget(const RealRect& r)
{
    for (TileDiskEntry& e : entries_)
        if (e.key.Intersects(r))
            e.stamp = 0;
}

// ---- PageTileCacheListener

void PageTileCacheListener::Handle(int32_t kind, const void* data)
{
    // For kind 1 the data must point to a RealRect in page units; without data the message is
    // ignored.
    if (kind == 1 && data)
        cache_->Invalidate(static_cast<const RealRect*>(data)->ToCRect());
    else if (kind == 9)
        cache_->Refresh();
}

// ---- PageTileCache

PageTileCache::PageTileCache(OffscreenView* view, PageTileDocument* document)
    : PageTileCache(view, document, new TileDiskCache)
{
}

// Takes ownership of the disk cache, which may be null: tiles then use only the base class's
// handling.
PageTileCache::PageTileCache(OffscreenView* view, PageTileDocument* document, TileDiskCache* diskCache)
    : TiledOffscreen(view), document_(document), diskCache_(diskCache), listener_(new PageTileCacheListener(this))
{
    if (document_)
        document_->AddListener(listener_);
}

PageTileCache::~PageTileCache()
{
    // The document must let go of the listener before it is deleted.
    if (document_)
        document_->RemoveListener(listener_);
    delete diskCache_;
    delete listener_;
}

int32_t PageTileCache::RestorePixmap(TilePixmap* pixmap, const CRect& tileFrame)
{
    // An answer of 0 lets the tile count as current; any other makes OffscreenTile::AcquirePixmap
    // invalidate it whole.
    int16_t incomplete = 1;
    if (diskCache_ && diskCache_->Load(pixmap, RealRect::FromCRect(tileFrame), &incomplete))
        return incomplete;
    return TiledOffscreen::RestorePixmap(pixmap, tileFrame);
}

void PageTileCache::SaveToCache(TilePixmap* pixmap, const CRect& tileFrame, bool incomplete)
{
    if (diskCache_)
        diskCache_->Store(pixmap, RealRect::FromCRect(tileFrame), incomplete);
    TiledOffscreen::SaveToCache(pixmap, tileFrame, incomplete);
}

void PageTileCache::InvalidateCache(const CRect& zoomedRect)
{
    // Outdated blocks are kept, so a tile can show its old pixels while it waits for rendering.
    // ForgetCache discards them instead.
    if (diskCache_)
        diskCache_->MarkIncomplete(RealRect::FromCRect(zoomedRect));
    TiledOffscreen::InvalidateCache(zoomedRect);
}

void PageTileCache::ForgetCache(const CRect& tileFrame)
{
    if (diskCache_)
        diskCache_->Forget(RealRect::FromCRect(tileFrame));
    TiledOffscreen::ForgetCache(tileFrame);
}

void PageTileCache::SizeCache(int32_t tileCount)
{
    // -1 stands for the whole grid: 4 columns and 5 rows give 20 tiles. The block size is that of
    // one full tile at 4 bytes a pixel.
    if (tileCount == -1)
        tileCount = int32_t(Columns()) * Rows();
    if (diskCache_)
        diskCache_->Setup(tileCount, int32_t(TileWidth()) * TileHeight() * 4);
    TiledOffscreen::SizeCache(tileCount);
}

int16_t PageTileCache::IsProgressive(const CRect&, const CRect& pageFrame)
{
    // Decides how a tile is treated. A non-zero render mode makes every tile progressive;
    // otherwise only those touching the objects' bounds are. With objects from 0 to 100, a tile
    // covering 200 to 300 is drawn quickly and not kept on disk.
    if (renderMode_ != 0)
        return 1;
    if (!document_)
        return 0;
    return RealRect::FromCRect(pageFrame).Intersects(document_->ObjectBounds()) ? 1 : 0;
}

void PageTileCache::RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect&)
{
    if (!pixmap || !document_)
        return;
    // Pixels per page unit: a 256-pixel pixmap over 128 units gives 2. A page frame without width
    // skips the page but still gets its guides. The dirty area is not used, so the tile is
    // rendered whole.
    const float w = pageFrame.Width();
    const float scale = w > 0 ? float(pixmap->Width()) / w : 0.0f;
    if (scale > 0)
        document_->RenderPage(pixmap, pageFrame.TopLeft(), scale, renderMode_);
    document_->DrawGuides(pixmap, IntRect::FromRealRect(RealRect::FromCRect(tileFrame)), view_ ? view_->AreaZoom() : 1);
}

void PageTileCache::RenderQuick(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty)
{
    // The base class draws first, so that the guides end up on top.
    TiledOffscreen::RenderQuick(pixmap, tileFrame, pageFrame, dirty);
    if (pixmap && document_)
        document_->DrawGuides(pixmap, IntRect::FromRealRect(RealRect::FromCRect(tileFrame)),
                              view_ ? view_->AreaZoom() : 1);
}

void PageTileCache::Refresh()
{
    Invalidate(PageFrame());
    if (document_)
        document_->UpdateStatusText();
}

void PageTileCache::SetRenderMode(int16_t mode)
{
    if (mode == renderMode_)
        return;
    // Stored before invalidating, so that rendering started from there already sees the new mode.
    renderMode_ = mode;
    Invalidate(PageFrame());
}
