#pragma once
// Toolkit pixel types (0-9, four bytes per pixel), FlashPix channel descriptions, buffer
// descriptions, pixel conversions, the owning pixel buffer and the 2:1 reduction kernels.
#include <cstdint>

// FlashPix colour channel codes.
enum : int32_t {
  kChannelY = 0,
  kChannelC1 = 1,
  kChannelC2 = 2,
  kChannelRed = 3,
  kChannelGreen = 4,
  kChannelBlue = 5,
  kChannelAlpha = 6,
  kChannelMono = 7,
};

constexpr int32_t kPixelTypeCount = 10;

bool PixelTypeHasAlpha(int32_t type);
int32_t PixelTypeAlphaByte(int32_t type);
int32_t PixelTypeChannels(int32_t type);

// Colour-space description of a resolution's channels.
struct ColorSpaceDescription {
  uint8_t flag = 0;
  uint16_t count = 0;
  struct Channel {
    int32_t code = 0;
    int32_t value = 0;
  } channels[4];
};

void TypeToColorSpace(int32_t type, ColorSpaceDescription& description);
// The pixel type whose channel list matches exactly; 10 when none does.
int32_t ColorSpaceToType(const ColorSpaceDescription& description);

// Buffer description in the FlashPix interface's form.
struct BufferComponent {
  int32_t channel = 0;
  int32_t dataType = 0;  // 0: 8-bit unsigned
  int32_t subsampleX = 1;
  int32_t subsampleY = 1;
  int32_t columnStride = 4;
  int32_t lineStride = 0;
  uint8_t* data = nullptr;
};
struct BufferDescription {
  int32_t count = 0;
  BufferComponent components[4];
};

// Description of a pixels buffer of the given width and type (null when out of memory).
BufferDescription* BuildBufferDescription(int32_t type, uint8_t* pixels, int32_t width);

// Self-owning typed pixel buffer of the toolkit. (The engine's plain pixel record is PixelBuffer.)
class ToolkitPixelBuffer {
 public:
  ToolkitPixelBuffer(uint32_t colour, int32_t width, int32_t height, int32_t type);
  ~ToolkitPixelBuffer();
  ToolkitPixelBuffer(const ToolkitPixelBuffer&) = delete;
  ToolkitPixelBuffer& operator=(const ToolkitPixelBuffer&) = delete;

  int32_t type;
  int32_t width;
  int32_t height;
  uint8_t* pixels = nullptr;
  uint8_t ownsPixels = 0;
  uint8_t borrowedPixels = 0;
  BufferDescription* description = nullptr;
  uint8_t ownsDescription = 0;
};

// Converts count 4-byte pixels in place from one pixel type to another.
void ConvertPixels(uint8_t* pixels, int32_t count, int32_t sourceType, int32_t destinationType);

// True when bytes 1-3 of every pixel equal those of the first; the first pixel is copied out.
bool IsSingleColour(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* firstPixel);

// Clipboard-format device-independent bitmap built from pixels.
struct ThumbnailBitmap {
  int32_t size = 0;
  int32_t marker = -1;
  uint8_t* block = nullptr;  // from ToolkitNew
};
bool MakeThumbnailBitmap(uint8_t* pixels, int32_t type, int32_t width, int32_t height,
                         ThumbnailBitmap* result);

// 2:1 reductions of a block of 4-byte pixels into (sourceWidth / 2) x (sourceHeight / 2)
// destination pixels; destination row stride in pixels.
void ReduceBox2x2(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* destination, int32_t destinationStride);
void Reduce4x4(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
               uint8_t* destination, int32_t destinationStride);
void ReduceCross(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                 uint8_t* destination, int32_t destinationStride);
