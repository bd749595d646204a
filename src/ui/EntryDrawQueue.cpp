#include "ui/EntryDrawQueue.h"

EntryDrawQueue::EntryDrawQueue() : TimedAnimation(0, 0) { Suspend(); }

void EntryDrawQueue::Add(DeferredDrawEntry* entry, int32_t first, int32_t second, int32_t third)
{
    Remove(entry);
    requests_.push_back(EntryDrawRequest{entry, {first, second, third}});
    Resume();
}

void EntryDrawQueue::Remove(const DeferredDrawEntry* entry)
{
    for (auto it = requests_.begin(); it != requests_.end(); ++it)
        if (it->entry == entry) {
            requests_.erase(it);
            return;
        }
}

void EntryDrawQueue::Advance()
{
    if (requests_.empty()) {
        Suspend();
        return;
    }
    // Taken off before drawing: a drawing that adds or withdraws requests sees the queue as it is.
    const EntryDrawRequest r = requests_.front();
    requests_.pop_front();
    if (r.entry)
        r.entry->DrawDeferred(r.values[0], r.values[1], r.values[2]);
}
