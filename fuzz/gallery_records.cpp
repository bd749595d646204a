// links: gallery foundation
// coverage floor: 1310
// Reads the Gallery's typed records (text, flag, integer, file type, file name, path name and
// unknown kinds skipped by their size) from a file in either byte order.
#include <cstdint>
#include <memory>

#include "FuzzFile.h"
#include "gallery/GalleryRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzFile file(data + 1, size - 1);
    if (!file.ok())
        return 0;
    SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(file.path())));
    if (!s.Get() || s->Open(FileDataStream::kReadOnly, nullptr, 0))
        return 0;
    SetSwapped(*s, data[0] & 1);
    for (int i = 0; i < 64; ++i) {
        int32_t tag = 0;
        if (ReadLong(*s, tag))
            break;
        std::unique_ptr<TStreamRecord> r;
        switch (((data[0] >> 1) + i) & 7) {
        case 0: r = std::make_unique<TStringRecord>(); break;
        case 1: r = std::make_unique<TFlagRecord>(); break;
        case 2: r = std::make_unique<TLongRecord>(); break;
        case 3: r = std::make_unique<TFileTypeRecord>(); break;
        case 4: r = std::make_unique<TFileNameRecord>(); break;
        case 5: r = std::make_unique<TPathNameRecord>(); break;
        default:
            if (SkipRecord(*s))
                i = 64;
            continue;
        }
        r->Read(*s);
    }
    s->Close();
    PurgeNameDataCache();
    return 0;
}
