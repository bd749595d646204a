#pragma once
// What a JPEG's Exif segment says, read from the segments before its image data: the orientation
// of its image and where its thumbnail lies.
#include <cstddef>
#include <cstdint>
#include <string>

namespace raster {

// The first bytes of an open file from where it stands: of a JPEG every segment before its image
// data (where its orientation is), of any other file the first 64 KB. kNoMemory once the segments
// run past most bytes, kReadFailed when the file does not read.
int32_t ReadHead(int fd, std::string* bytes, uint64_t most);

// The orientation (1 to 8) an EXIF segment of a JPEG gives its image; 1 when it gives none.
int32_t JpegExifOrientation(const uint8_t* b, size_t n);
// Where the thumbnail a JPEG's Exif block carries lies in b (its JPEG stream), if anywhere.
bool JpegExifThumbnail(const uint8_t* b, size_t n, size_t* offset, size_t* length);

}  // namespace raster
