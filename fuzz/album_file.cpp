// links: gallery foundation
// coverage floor: 1619
// Reads an album file (either byte order, unknown children kept), writes what was read and reads
// that again: the second read must succeed and give the same bytes when written once more.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFile.h"
#include "gallery/AlbumTree.h"

namespace {

std::vector<unsigned char> WriteAlbum(TAlbum& album, const char* path)
{
    std::vector<unsigned char> out;
    SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(path)));
    if (!s.Get() || s->Open(FileDataStream::kCreateTruncate, nullptr, 0))
        return out;
    if (album.Write(*s, nullptr) == 0) {
        const int32_t n = s->Size();
        out.resize(size_t(n));
        s->Seek(0, 0);
        uint32_t got = uint32_t(n);
        s->ReadBytes(out.data(), got);
    }
    s->Close();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    FuzzFile copy(nullptr, 0), again(nullptr, 0);
    if (!file.ok() || !copy.ok() || !again.ok())
        return 0;
    {
        SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(file.path())));
        if (!s.Get() || s->Open(FileDataStream::kReadOnly, nullptr, 0))
            return 0;
        TAlbum album;
        const int read = ReadAlbumFile(album, *s);
        s->Close();
        if (read == 0) {
            const std::vector<unsigned char> first = WriteAlbum(album, copy.path());
            SmartPtr<DataStream> c(DataStream::FindOrCreate(NFSName(copy.path())));
            TAlbum back;
            if (!first.empty() && c.Get() && c->Open(FileDataStream::kReadOnly, nullptr, 0) == 0) {
                if (ReadAlbumFile(back, *c) != 0)
                    std::abort();
                c->Close();
                if (WriteAlbum(back, again.path()) != first)
                    std::abort();
            }
        }
    }
    PurgeNameDataCache();
    return 0;
}
