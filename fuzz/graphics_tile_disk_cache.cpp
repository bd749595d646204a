// coverage floor: 1058
// The tile disk cache over a cache file whose bytes are the input's: a header picks the tile size and
// count, the next bytes are a script of stores, loads, marks and forgets, the rest replaces the
// file's contents before the script runs (a file changed or cut short behind the cache's back).
// links: graphics
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "OneFolder.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/render/TilePixmap.h"

namespace {

// A pixmap in plain memory (the toolkit is not needed here).
class MemoryPixmap : public TilePixmap {
public:
    MemoryPixmap(int32_t w, int32_t h) : w_(w), h_(h), bits_(size_t(w) * h) {}
    IntRect Bounds() const override { return IntRect(0, 0, w_, h_); }
    bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) override
    {
        *strip = IntRect();
        *first = nullptr;
        *stride = 0;
        const IntRect r = within.Intersect(Bounds());
        if (index != 0 || r.IsEmpty())
            return false;
        *strip = r;
        *stride = long(w_) * 4;
        *first = reinterpret_cast<uint8_t*>(bits_.data() + size_t(r.top) * w_ + r.left);
        return false;
    }
    bool CanDrawInto(WINDOW) const override { return false; }
    void DrawInto(WINDOW, const IntRect&, const IntRect&, int) override {}

private:
    int32_t w_, h_;
    std::vector<uint32_t> bits_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static OneFolder folder;
    static bool once = [] {
        setenv("XDG_CACHE_HOME", folder.root.c_str(), 1);
        return true;
    }();
    (void)once;
    if (size < 4)
        return 0;
    const int tw = 1 + data[0] % 64, th = 1 + data[1] % 64, tiles = data[2] % 8;
    const size_t script = std::min<size_t>(data[3], size - 4);
    const uint8_t* ops = data + 4;
    const uint8_t* body = ops + script;
    const size_t bodySize = size - 4 - script;

    TileDiskCache cache;
    if (!cache.File())
        return 0;
    cache.Setup(tiles, tw * th * 4);
    MBString path;
    cache.File()->Name()->GetNativePath(path);
    if (FILE* f = std::fopen(path.CStr(), "r+b")) {
        if (bodySize)
            std::fwrite(body, 1, bodySize, f);
        std::fclose(f);
        if (truncate(path.CStr(), off_t(bodySize)) != 0)
            return 0;
    }
    for (size_t i = 0; i + 1 < script; i += 2) {
        const int op = ops[i] & 3;
        const RealRect key(double(ops[i + 1] % 16) * tw, 0, double(ops[i + 1] % 16) * tw + tw, th);
        // Sizes off by one now and then: a pixmap that does not fit its block must be refused.
        const int extra = (ops[i] >> 2) & 1;
        MemoryPixmap p(tw + extra, th);
        int16_t incomplete = 0;
        switch (op) {
        case 0:
            cache.Store(&p, key, (ops[i] & 8) != 0);
            break;
        case 1:
            cache.Load(&p, key, &incomplete);
            break;
        case 2:
            cache.MarkIncomplete(key);
            break;
        default:
            cache.Forget(key);
            break;
        }
    }
    return 0;
}
