#pragma once
// Telling a raster file's format from its first bytes, and reading a file for decoding.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/JpegExif.h"
#include "imaging/RasterLibrary.h"
#include "win/SideFiles.h"

namespace raster {

// Files larger than this are not loaded into memory for decoding.
constexpr uint64_t kMostFileBytes = uint64_t(1) << 31;
// A thumbnail stamp larger than this is no thumbnail: it is not decoded.
constexpr uint64_t kMostStampPixels = uint64_t(1) << 22;

bool EndsWith(const std::string& s, const char* tail);
// The format by the file's first bytes; formats without a signature by the name's extension.
int32_t Sniff(const std::string& path, const uint8_t* b, size_t n);
// The pixels the file's header declares, for the formats whose header says it plainly; 0 when not
// known here. A header past the limit is refused before the library sees the file.
uint64_t DeclaredPixels(int32_t format, const uint8_t* b, size_t n);
// How many of the file's first bytes its image takes, for the formats whose structure says where
// it ends (a PNG through its end chunk, a TIFF through the last directory, value and strip or tile
// it names); the file's size for the others and for any file whose structure does not hold. Bytes
// after the image (padding, a file of zeros past a small picture) are never read for decoding.
uint64_t ContentBytes(int32_t format, int fd, uint64_t fileSize);
// The file's bytes that its image takes (ContentBytes), or a result code.
int32_t ReadFileBytes(const char* path, std::string* bytes);

// A regular file opened with its first bytes (ReadHead), their format and a JPEG's orientation.
struct HeadedFile {
  int fd = -1;
  std::string head;
  int32_t format = kFormatNone;
  int32_t orientation = 1;

  HeadedFile() = default;
  HeadedFile(const HeadedFile&) = delete;
  HeadedFile& operator=(const HeadedFile&) = delete;
  ~HeadedFile() {
    if (fd >= 0) ::close(fd);
  }
  int32_t Open(const char* path) {
    if (!path || !*path) return kNotFound;
    // Only a regular file: a FIFO or a device would block or never end.
    fd = outsidefile::OpenRegular(path);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kNotFound : kReadFailed;
    const int32_t r = ReadHead(fd, &head, kMostFileBytes);
    if (r != kSuccess) return r;
    const auto* b = reinterpret_cast<const uint8_t*>(head.data());
    format = Sniff(path, b, head.size());
    if (format == kFormatJpeg) orientation = JpegExifOrientation(b, head.size());
    return kSuccess;
  }
  // The file from its start as a stream that takes the descriptor over; null on failure.
  std::FILE* Stream() {
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f) fd = -1;
    return f;
  }
};

}  // namespace raster
