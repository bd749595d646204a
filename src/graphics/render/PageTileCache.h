#pragma once
// The tiled cache of the page shown in the project window's work area: tiles are rendered from the
// project document, the canvas guides are drawn over them, and the contents of tiles whose pixmaps
// the offscreen pool takes away are kept in a disk cache of fixed blocks, least recently stored
// first to go, so that scrolling back at the same zoom reads a tile instead of rendering it.

#include <cstdint>
#include <vector>

#include "engine/geometry/Geometry.h"
#include "graphics/render/CacheFiles.h"
#include "graphics/render/TiledOffscreen.h"

struct TileDiskEntry {
    RealRect key;            // tile frame in zoomed page pixels
    int32_t slot = 0;        // byte offset of the entry's block
    int32_t stamp = 0;       // use counter at the last store; 0 = free
    int16_t incomplete = 0;  // the stored content still needs a full rendering
};

class TileDiskCache {
public:
    // Opens a "TSFO" cache file (none when it cannot be opened: every store and load then fails).
    TileDiskCache();
    explicit TileDiskCache(TempCacheFileRef file) : file_(std::move(file)) {}
    TileDiskCache(const TileDiskCache&) = delete;
    TileDiskCache& operator=(const TileDiskCache&) = delete;
    ~TileDiskCache() = default;

    // Eight entries per tile, entry i at byte i x blockBytes (as many as the file's 32-bit offsets reach).
    void Setup(int32_t tileCount, int32_t blockBytes);
    bool Store(TilePixmap* pixmap, const RealRect& key, bool incomplete);
    bool Load(TilePixmap* pixmap, const RealRect& key, int16_t* incomplete);
    void MarkIncomplete(const RealRect& r);
    void Forget(const RealRect& r);

    const std::vector<TileDiskEntry>& Entries() const { return entries_; }
    int32_t UseCounter() const { return useCounter_; }
    int32_t BlockBytes() const { return blockBytes_; }
    TempCacheFile* File() const { return static_cast<TempCacheFile*>(file_.Get()); }

private:
    TempCacheFileRef file_;
    std::vector<TileDiskEntry> entries_;
    int32_t useCounter_ = 0;
    int32_t blockBytes_ = 0;
    std::vector<uint8_t> buffer_;

    TileDiskEntry* Find(const RealRect& key);
    uint8_t* Buffer(size_t bytes);
    bool Fits(const TilePixmap* pixmap) const;
};

class PageTileCacheListener;

// What the page tile cache needs of the project document that owns the page.
class PageTileDocument {
public:
    virtual ~PageTileDocument() = default;
    // Renders the page from its point `pageTopLeft` (millimetres) at `scale` pixels per millimetre
    // into the whole pixmap.
    virtual void RenderPage(TilePixmap* pixmap, const CPoint& pageTopLeft, float scale, int16_t renderMode) = 0;
    // Bounds of the page's root object, page coordinates.
    virtual RealRect ObjectBounds() = 0;
    // The canvas guides over a tile pixmap (tile frame in zoomed page pixels, zoom in pixels per mm).
    virtual void DrawGuides(TilePixmap*, const IntRect& /*tileFrame*/, float /*zoom*/) {}
    virtual void UpdateStatusText() {}
    // The document's observers: the listener hears change messages until it is removed.
    virtual void AddListener(PageTileCacheListener*) {}
    virtual void RemoveListener(PageTileCacheListener*) {}
};

class PageTileCache;

class PageTileCacheListener {
public:
    explicit PageTileCacheListener(PageTileCache* cache) : cache_(cache) {}
    // Kind 1: a changed page rectangle (a RealRect); kind 9: everything changed.
    void Handle(int32_t kind, const void* data);

private:
    PageTileCache* cache_;
};

class PageTileCache : public TiledOffscreen {
public:
    PageTileCache(OffscreenView* view, PageTileDocument* document);
    PageTileCache(OffscreenView* view, PageTileDocument* document, TileDiskCache* diskCache);
    ~PageTileCache() override;

    int32_t RestorePixmap(TilePixmap* pixmap, const CRect& tileFrame) override;
    void SaveToCache(TilePixmap* pixmap, const CRect& tileFrame, bool incomplete) override;
    void InvalidateCache(const CRect& zoomedRect) override;
    void ForgetCache(const CRect& tileFrame) override;
    void SizeCache(int32_t tileCount) override;
    int16_t IsProgressive(const CRect& tileFrame, const CRect& pageFrame) override;
    void RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty) override;
    void RenderQuick(TilePixmap* pixmap, const CRect& tileFrame, const CRect& pageFrame, const CRect& dirty) override;

    void Refresh();
    void SetRenderMode(int16_t mode);
    int16_t RenderMode() const { return renderMode_; }
    TileDiskCache* DiskCache() const { return diskCache_; }
    PageTileCacheListener* Listener() const { return listener_; }

private:
    int16_t renderMode_ = 0;
    PageTileDocument* document_;
    TileDiskCache* diskCache_;
    PageTileCacheListener* listener_;
};
