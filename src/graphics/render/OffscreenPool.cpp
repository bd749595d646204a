/*
 * Hands pixmaps to offscreen tiles and counts their bytes against a limit. Acquire adds the cost
 * first, then either takes over an idle pixmap of equal size or makes a new one; Release undoes
 * both the count and the listing. The tile list runs from least to most recently used, so searches
 * for a pixmap to take or free start at its front. The purge client exists only while tiles are
 * listed, apart from a reset or destruction of the pool.
 */
#include "graphics/render/OffscreenPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/render/OffscreenTile.h"
#include "graphics/render/TilePixmap.h"

namespace {

// Frame extents as whole pixels, as the pixmap is made.
int32_t PixelsOf(float extent)
{
    // The negated test also turns NaN into 0.
    if (!(extent > 0))
        return 0;
    return extent >= 32767.0f ? 32767 : static_cast<int32_t>(extent);
}

bool SizeFits(const TilePixmap* pixmap, const OffscreenTile& tile)
{
    const IntRect b = pixmap->Bounds();
    return b.Width() == PixelsOf(tile.Frame().Width()) && b.Height() == PixelsOf(tile.Frame().Height());
}

}  // namespace

int32_t OffscreenPoolPurgeClient::FreeMemory(int32_t, int32_t bytes)
{
    // The answer says that something was freed, not that the requested amount was reached.
    // FreeUpTo leaves at least one tile listed, so Unregister cannot delete this client during its
    // own call.
    return pool_->FreeUpTo(static_cast<uint32_t>(bytes)) ? 1 : 0;
}

int32_t OffscreenPoolPurgeClient::CanFreeMore()
{
    // Busy tiles cannot be freed: answering yes for them would make the memory pool retry forever.
    return pool_->CanFreeSome() ? 1 : 0;
}

OffscreenPool::~OffscreenPool() { delete purgeClient_; }

OffscreenPool& OffscreenPool::Instance()
{
    // Never destroyed: tiles of views that outlive static destruction still find it.
    static auto* pool = new OffscreenPool;
    return *pool;
}

uint32_t OffscreenPool::CostOf(const OffscreenTile& tile)
{
    // A 256 x 256 frame costs 262144 bytes. Computing in double and capping at the largest signed
    // 32-bit value avoids overflow for huge frames.
    const double cost = double(tile.Frame().Width()) * double(tile.Frame().Height()) * 4.0;
    if (!(cost > 0))
        return 0;
    if (cost >= double(std::numeric_limits<int32_t>::max()))
        return static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return static_cast<uint32_t>(static_cast<int32_t>(cost));
}

void OffscreenPool::Acquire(OffscreenTile* tile)
{
    if (!tile || tile->pixmap_)
        return;
    const uint32_t cost = CostOf(*tile);
    // Counted before the limit test, so the test includes the new pixmap. The limit is soft: with
    // no matching idle tile, a new pixmap is made anyway.
    bytesInUse_ += cost;
    if (activeLimit_ < bytesInUse_) {
        // Only a pixmap of the requester's own size is taken over; caches of other tile sizes share the pool.
        for (OffscreenTile* victim : tiles_) {
            if (!victim->IsIdle() || victim == tile || !SizeFits(victim->pixmap_, *tile))
                continue;
            TilePixmap* kept = victim->pixmap_;
            // The former holder's pixels must reach its cache before the new tile draws over them.
            victim->OfferToCache();
            const uint32_t victimBytes = victim->pooledBytes_;
            victim->pixmap_ = nullptr;
            victim->pooledBytes_ = 0;
            Unregister(victim);
            tile->pixmap_ = kept;
            tile->pooledBytes_ = cost;
            Register(tile);
            // The handed-over pixmap was counted for its former holder.
            Subtract(victimBytes);
            // Unregister has removed the node this loop stands on, so the loop cannot go on.
            return;
        }
    }
    TilePixmap* made = MakeTilePixmap(PixelsOf(tile->Frame().Width()), PixelsOf(tile->Frame().Height()));
    if (!made) {
        // Takes back the bytes counted in advance, as the tile got no pixmap.
        Subtract(cost);
        return;
    }
    tile->pixmap_ = made;
    tile->pooledBytes_ = cost;
    Register(tile);
}

void OffscreenPool::Touch(OffscreenTile* tile)
{
    auto it = std::find(tiles_.begin(), tiles_.end(), tile);
    if (it == tiles_.end())
        return;
    // Splicing moves the existing list node to the most recently used end without allocating.
    tiles_.splice(tiles_.end(), tiles_, it);
}

void OffscreenPool::Release(OffscreenTile* tile)
{
    if (!tile)
        return;
    Subtract(tile->pooledBytes_);
    tile->pooledBytes_ = 0;
    delete tile->pixmap_;
    tile->pixmap_ = nullptr;
    Unregister(tile);
}

void OffscreenPool::Register(OffscreenTile* tile)
{
    tiles_.push_back(tile);
    if (!purgeClient_)
        purgeClient_ = new OffscreenPoolPurgeClient(this);
}

void OffscreenPool::Unregister(OffscreenTile* tile)
{
    tiles_.remove(tile);
    if (purgeClient_ && tiles_.empty()) {
        delete purgeClient_;
        purgeClient_ = nullptr;
    }
}

bool OffscreenPool::FreeUpTo(uint32_t bytes)
{
    const uint32_t start = bytesInUse_;
    bool freed = false;
    auto it = tiles_.begin();
    while (it != tiles_.end() && tiles_.size() > 1) {
        // Fetched before the release, which erases the current node.
        auto next = std::next(it);
        OffscreenTile* t = *it;
        if (t->IsIdle()) {
            t->ReleasePixmap();
            // A tile without a cache to offer to keeps its pixmap there; give it back here.
            if (t->pixmap_)
                Release(t);
            freed = true;
        }
        // Unsigned difference of the count before and now; releases only lower it, so it cannot
        // wrap here.
        if (start - bytesInUse_ >= bytes)
            break;
        it = next;
    }
    return freed;
}

bool OffscreenPool::CanFreeSome() const
{
    return tiles_.size() > 1 && std::any_of(tiles_.begin(), tiles_.end(), [](const OffscreenTile* t) {
               return t->IsIdle();
           });
}

void OffscreenPool::SetBudget(uint32_t bytes)
{
    budget_ = bytes;
    activeLimit_ = bytes;
    if (activeLimit_ < bytesInUse_)
        FreeUpTo(bytesInUse_ - activeLimit_);
}

// With a limit of 0, an Acquire with a non-zero cost first looks for a pixmap to take over.
void OffscreenPool::EnableLimit(int16_t flag) { activeLimit_ = flag ? budget_ : 0; }

void OffscreenPool::SetActive(int16_t active)
{
    if (!active)
        FreeAll();
    EnableLimit(active);
}

bool OffscreenPool::FreeAll()
{
    // True means bytes were in use, not that all are gone: busy tiles and one last listed tile
    // keep theirs.
    if (bytesInUse_ == 0)
        return false;
    FreeUpTo(bytesInUse_);
    return true;
}

void OffscreenPool::Reset()
{
    tiles_.clear();
    delete purgeClient_;
    purgeClient_ = nullptr;
    bytesInUse_ = activeLimit_ = budget_ = 0;
}
