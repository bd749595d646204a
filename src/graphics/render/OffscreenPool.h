#pragma once
// The one owner of the byte budget of all offscreen tile pixmaps. Tiles holding a pooled pixmap are
// kept in least-recently-used order; over the limit, a tile in need takes the pixmap of the least
// recently used idle tile of its size instead of a new one. Under memory pressure the pool gives idle
// pixmaps back through its purge client.

#include <cstdint>
#include <list>

#include "foundation/PurgeClient.h"

class OffscreenTile;
class OffscreenPool;

class OffscreenPoolPurgeClient : public PurgeClient {
public:
    explicit OffscreenPoolPurgeClient(OffscreenPool* pool) : pool_(pool) {}
    int32_t FreeMemory(int32_t attempt, int32_t bytes) override;
    int32_t CanFreeMore() override;

private:
    OffscreenPool* pool_;
};

class OffscreenPool {
public:
    OffscreenPool() = default;
    OffscreenPool(const OffscreenPool&) = delete;
    OffscreenPool& operator=(const OffscreenPool&) = delete;
    ~OffscreenPool();

    // The process-wide pool.
    static OffscreenPool& Instance();

    // Bytes a tile's pixmap costs: frame width x height x 4, truncated.
    static uint32_t CostOf(const OffscreenTile& tile);

    void Acquire(OffscreenTile* tile);
    void Touch(OffscreenTile* tile);
    void Release(OffscreenTile* tile);
    void Register(OffscreenTile* tile);
    void Unregister(OffscreenTile* tile);

    // Frees idle pixmaps from the least recently used on, until `bytes` are freed, always keeping the
    // last listed tile. True when anything was freed.
    bool FreeUpTo(uint32_t bytes);
    bool HoldsSeveral() const { return tiles_.size() > 1; }
    // Some pixmap could still be freed: several tiles are listed and one of them is idle.
    bool CanFreeSome() const;
    void SetBudget(uint32_t bytes);
    void EnableLimit(int16_t flag);
    bool FreeAll();
    // Suspends the pool while a photo tool runs (its pixmaps are given back and no tile keeps a new
    // one beyond the idle ones), or, with a non-zero flag, resumes it under the budget.
    void SetActive(int16_t active);

    uint32_t BytesInUse() const { return bytesInUse_; }
    uint32_t ActiveLimit() const { return activeLimit_; }
    uint32_t Budget() const { return budget_; }
    const std::list<OffscreenTile*>& Tiles() const { return tiles_; }
    bool HasPurgeClient() const { return purgeClient_ != nullptr; }

    // Tests: forgets every listed tile (their pixmaps stay with them) and zeroes the counts.
    void Reset();

private:
    std::list<OffscreenTile*> tiles_;
    uint32_t activeLimit_ = 0;
    uint32_t bytesInUse_ = 0;
    uint32_t budget_ = 0;
    OffscreenPoolPurgeClient* purgeClient_ = nullptr;

    void Subtract(uint32_t bytes) { bytesInUse_ = bytes < bytesInUse_ ? bytesInUse_ - bytes : 0; }
};
