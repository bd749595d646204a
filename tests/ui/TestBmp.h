#pragma once
// Writes small BMP files for the tests that read pictures from disk.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_bmp {

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP of w x h pixels, all of one colour (blue, green, red).
inline void WriteBmp(const std::string& path, int w, int h, uint8_t blue = 0x00, uint8_t green = 0x00,
                     uint8_t red = 0xFF)
{
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
    std::vector<uint8_t> b{'B', 'M'};
    Put32(b, 54 + row * h);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.insert(b.end(), {blue, green, red});
        b.resize(b.size() + (row - w * 3), 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

}  // namespace test_bmp
