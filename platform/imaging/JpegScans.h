#pragma once
// The scans of a JPEG stream counted from its markers alone, without decoding anything: each scan
// of a progressive file passes over the whole image again, so a file of more scans than a camera
// or an editor writes is refused before its decoding starts, at the cost of one read of its bytes.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace raster {

// A progressive (or multi-scan) JPEG of more scans than this is refused.
constexpr int32_t kMostJpegScans = 500;

// The stream's bytes in order: up to `most` bytes put at `to`, their count answered; 0 at the end
// (or when reading fails or is given up).
using JpegBytes = std::function<std::size_t(uint8_t* to, std::size_t most)>;

// The start-of-scan markers from the stream's start to its end-of-image marker (or its end),
// counted up to most + 1 and no further. Segments are stepped over by their lengths, so bytes inside
// them (an embedded thumbnail's markers) are not counted.
int32_t CountJpegScans(const JpegBytes& read, int32_t most = kMostJpegScans);

}  // namespace raster
