#pragma once
// What a JPEG's Exif segment says, read from the segments before its image data: the orientation
// of its image and where its thumbnail lies.
#include <cstddef>
#include <cstdint>

namespace raster {

// The orientation (1 to 8) an EXIF segment of a JPEG gives its image; 1 when it gives none.
int32_t JpegExifOrientation(const uint8_t* b, size_t n);
// Where the thumbnail a JPEG's Exif block carries lies in b (its JPEG stream), if anywhere.
bool JpegExifThumbnail(const uint8_t* b, size_t n, size_t* offset, size_t* length);

}  // namespace raster
