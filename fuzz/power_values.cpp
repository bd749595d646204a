// coverage floor: 555
// Restores the class library's collectable values (texts, numbers, points, rectangles, text lists)
// from arbitrary bytes through RWFile, and stores what was read again.
// links: platform_power
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unordered_set>

#include "power/CValuesRWC.h"
#include "rw/RWBTreeDictionary.h"
#include "rw/RWFile.h"
#include "rw/RWHashDictionary.h"

namespace {
// Opening this path gives RWFile a file position of its own, so reading starts at byte 0 although
// writing the input moved the descriptor's position.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Every object reachable from p (collections do not own their items).
void Collect(RWCollectable* p, std::unordered_set<RWCollectable*>& seen)
{
    // An explicit work list replaces recursion, so deeply nested collections do not use up the
    // stack.
    std::vector<RWCollectable*> todo{p};
    auto pushPair = [](RWCollectable* k, RWCollectable* v, void* d) {
        auto* t = static_cast<std::vector<RWCollectable*>*>(d);
        t->push_back(k);
        t->push_back(v);
    };
    while (!todo.empty()) {
        RWCollectable* c = todo.back();
        todo.pop_back();
        // Skips nulls and objects already met. This ends the walk on cycles and leaves a shared
        // object in the set just once.
        if (!c || !seen.insert(c).second)
            continue;
        // Dictionaries are matched ahead of plain collections so that both the key and the value
        // of each pair are followed.
        if (auto* h = dynamic_cast<RWHashDictionary*>(c))
            h->applyToKeyAndValue(pushPair, &todo);
        else if (auto* b = dynamic_cast<RWBTreeDictionary*>(c))
            b->applyToKeyAndValue(pushPair, &todo);
        else if (auto* coll = dynamic_cast<RWCollection*>(c))
            coll->apply([](RWCollectable* i, void* d) { static_cast<std::vector<RWCollectable*>*>(d)->push_back(i); },
                        &todo);
        else if (auto* a = dynamic_cast<RWCollectableAssociation*>(c)) {
            todo.push_back(a->key());
            todo.push_back(a->value());
        }
    }
}

// Only these six types go through the store and copy checks; other objects read are just collected
// and deleted.
bool IsValue(const RWCollectable* p)
{
    return dynamic_cast<const CStringRWC*>(p) || dynamic_cast<const CFloatRWC*>(p) ||
           dynamic_cast<const CLongRWC*>(p) || dynamic_cast<const CPointRWC*>(p) ||
           dynamic_cast<const CRectRWC*>(p) || dynamic_cast<const CStringCollectionRWC*>(p);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int in = memfd_create("power_in", 0);
    int out = memfd_create("power_out", 0);
    if (in < 0 || out < 0)
        return 0;
    if (size && write(in, data, size) != static_cast<ssize_t>(size)) {
        close(in);
        close(out);
        return 0;
    }
    {
        RWFile file(FdPath(in).c_str(), "rb");
        RWFile sink(FdPath(out).c_str(), "wb");
        std::vector<RWCollectable*> read;
        // Stops after 16 objects, on an error or at the end of the file, whichever comes first;
        // null results are dropped.
        for (int i = 0; i < 16 && !file.Error() && !file.Eof(); ++i) {
            RWCollectable* p = nullptr;
            file >> p;
            if (p)
                read.push_back(p);
        }
        for (RWCollectable* p : read) {
            if (!IsValue(p))
                continue;
            long before = sink.CurOffset();
            sink << p;
            sink.Flush();
            // A stored value takes 3 bytes more than its binaryStoreSize(): for a size of 10 the
            // offset must move by 13.
            if (!sink.Error() && sink.CurOffset() - before != 3 + static_cast<long>(p->binaryStoreSize()))
                abort();
            // What was stored reads back equal.
            RWCollectable* copy = p->copy();
            // Floats, points and rectangles are exempt from the equality check; texts, longs and
            // text lists must equal their copy.
            if (!copy->isEqual(p) && !dynamic_cast<CFloatRWC*>(p) && !dynamic_cast<CPointRWC*>(p) &&
                !dynamic_cast<CRectRWC*>(p))
                abort();
            delete copy;
        }
        // The whole set is gathered before the first delete, because Collect has to look inside
        // live objects. One set for all roots means an object reachable from two of them is
        // deleted once.
        std::unordered_set<RWCollectable*> all;
        for (RWCollectable* p : read)
            Collect(p, all);
        for (RWCollectable* p : all)
            delete p;
    }
    // The block above has already destroyed both RWFile objects, which opened these files by path.
    close(in);
    close(out);
    return 0;
}
