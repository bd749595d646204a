#pragma once
// Album entries drawn a little at a time: the entry's side and the queue's side, as the Gallery
// document sees them. The queue itself runs from the idle loop and is made by the window layer.
#include <cstddef>
#include <cstdint>

// What the queue asks of an album entry.
class DeferredDrawEntry {
public:
    virtual ~DeferredDrawEntry() = default;
    // Draws the entry with the values its request kept.
    virtual void DrawDeferred(int32_t first, int32_t second, int32_t third) = 0;
};

// The requests waiting to be drawn, oldest first.
class DeferredDrawQueue {
public:
    virtual ~DeferredDrawQueue() = default;
    // Replaces a request for the same entry by a new one at the end.
    virtual void Add(DeferredDrawEntry* entry, int32_t first, int32_t second, int32_t third) = 0;
    // Withdraws the entry's request, if any (an entry that goes away must be withdrawn first).
    virtual void Remove(const DeferredDrawEntry* entry) = 0;
    virtual size_t Count() const = 0;
};
