#pragma once
// Album entries drawn a little at a time from the idle loop: a view queues a request for an entry,
// and the queue carries out the oldest request on each idle tick until none is left.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "gallery/EntryDrawing.h"
#include "graphics/TimedAnimation.h"

// One queued request: the entry it is for (not owned) and the three values handed to it.
struct EntryDrawRequest {
    DeferredDrawEntry* entry;
    int32_t values[3];
};

class EntryDrawQueue : public TimedAnimation, public DeferredDrawQueue {
public:
    // Suspended while empty.
    EntryDrawQueue();
    ~EntryDrawQueue() override = default;

    // Replaces a request for the same entry by a new one at the end, and runs.
    void Add(DeferredDrawEntry* entry, int32_t first, int32_t second, int32_t third) override;
    // Withdraws the entry's request, if any (an entry that goes away must be withdrawn first).
    void Remove(const DeferredDrawEntry* entry) override;
    // One idle tick: the oldest request is drawn and dropped; without one the queue suspends.
    void Advance() override;

    size_t Count() const override { return requests_.size(); }

private:
    std::deque<EntryDrawRequest> requests_;
};
