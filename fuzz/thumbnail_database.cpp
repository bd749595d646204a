// links: gallery foundation
// coverage floor: 2262
// Opens a thumbnail database from a file and runs lookups, new thumbnails, releases, allocations
// and frees on it, chosen by the first bytes of the input.
#include <cstdint>
#include <memory>

#include "foundation/FourCharCode.h"
#include "FuzzFile.h"
#include "gallery/ThumbnailFile.h"

// The first four bytes are operations and the rest is the database file. The low two bits of an
// operation pick the case, and the byte also supplies the argument: 14 has low bits 2, so it
// releases entry 14 % Count().
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    FuzzFile file(data + 4, size - 4);
    if (!file.ok())
        return 0;
    {
        const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
        TThumbnailFile db(NFSName(file.path()), nullptr);
        db.MakeIndex();
        db.LoadIndex();
        TThumbnailIndex* index = db.GetIndex();
        for (int i = 0; i < 4; ++i) {
            const uint8_t op = data[i];
            switch (op & 3) {
            case 0:
                // An empty index is skipped because the modulo below would divide by zero.
                if (index && index->Count() > 0) {
                    TThumbnailIndexEntry* e = index->At(op % index->Count());
                    std::unique_ptr<TThumbnailImage> image;
                    int32_t position = e->GetPosition();
                    db.GetThumbnail(e->GetFileName(), jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &position,
                                    false, true);
                }
                break;
            case 1: {
                auto image = std::make_unique<TThumbnailImage>();
                // The width runs from 1 to 8, and the pixel vector holds width * 2 values to match
                // the height of 2: op 29 gives width 8 and 16 pixels.
                image->width = int16_t(1 + (op >> 2 & 7));
                image->height = 2;
                image->pixels.assign(size_t(image->width) * 2, 0x123456);
                int32_t position = 0;
                db.GetThumbnail(NFSName("/fuzz/photo.jpg"), jpeg, 80, 80, &image, nullptr, nullptr, nullptr,
                                &position, true, true);
                break;
            }
            case 2:
                if (index && index->Count() > 0)
                    db.ReleaseThumbnail(index->At(op % index->Count())->GetPosition());
                break;
            default: {
                // Requests run from 16 to 268 bytes in steps of 4; op 11 asks for 24.
                const uint32_t at = db.Allocate(16u + (op >> 2) * 4u);
                if (at >= 32 && db.GetStream()) {
                    DataStream& s = *db.GetStream();
                    WriteLong(s, int32_t(FourCharCode("DATA")));
                    // This must repeat the size passed to Allocate, so that the length written
                    // agrees with the block being freed.
                    WriteLong(s, int32_t(16 + (op >> 2) * 4));
                    db.FreeSpace(at);
                }
            }
            }
        }
    }
    // The block above has ended, so db is already destroyed when the cache is purged.
    PurgeNameDataCache();
    return 0;
}
