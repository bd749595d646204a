#pragma once
// Byte helpers for the Gallery's little-endian record files: integers and tags as the machine
// writes them, and a stream over a temporary file.
#include <string>
#include <vector>

#include "foundation/DataStream.h"
#include "foundation/StreamFixture.h"
#include "gallery/GalleryRecords.h"
#include "gallery/ThumbnailFile.h"

// A 32-bit integer in little-endian order, or in big-endian order (the other machine's).
inline std::vector<unsigned char> L(int32_t v, bool big = false)
{
    const uint32_t u = uint32_t(v);
    if (big)
        return B({int(u >> 24), int((u >> 16) & 255), int((u >> 8) & 255), int(u & 255)});
    return B({int(u & 255), int((u >> 8) & 255), int((u >> 16) & 255), int(u >> 24)});
}

// A tag as the integer of its four characters.
inline std::vector<unsigned char> T(const char (&tag)[5], bool big = false) { return L(int32_t(FourCharCode(tag)), big); }

inline std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A counted text as the stream stores a single-byte one.
inline std::vector<unsigned char> Text(const char* s)
{
    if (!*s)
        return B({0});
    return Cat(S(s), B({0}));
}

// A shared stream over a file, opened for reading and writing.
inline SmartPtr<DataStream> OpenStream(const std::string& path, int16_t mode = FileDataStream::kUpdateOrCreate)
{
    DataStream* s = DataStream::FindOrCreate(NFSName(path.c_str()));
    SmartPtr<DataStream> held(s);
    if (s->IsOpen())
        s->Close();
    s->SetDefaultByteOrder(0);
    s->Open(mode, nullptr, 0);
    return held;
}

// Renders every photo as a solid colour of 4 x 3 pixels.
struct SolidThumbnails : TThumbnailMaker {
    uint32_t colour = 0x336699;
    int calls = 0;
    bool RenderThumbnail(const NFSName&, const FileTypePtr&, uint32_t* pixels, int16_t& w, int16_t& h) override
    {
        ++calls;
        w = 4;
        h = 3;
        for (int i = 0; i < 12; ++i)
            pixels[i] = colour;
        return true;
    }
};
