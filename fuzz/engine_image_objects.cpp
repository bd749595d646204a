// links: engine
// coverage floor: 3800
// TIFF and TARN photos as the conversion into the image cache reads them: any bytes as either
// file, then the source protocol band by band (GetRows, for TARN through its page), scaled copies
// and fitted reads (ReadScaledInto) at a size the input chooses. Reads fail or succeed; no pixel
// is written outside its buffer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzFile.h"
#include "engine/images/FileImageObject.h"
#include "engine/images/PixelBuffer.h"
#include "engine/images/TiffImageObject.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

// Pixels per input at most, to keep each run short.
constexpr int64_t kMostPixels = int64_t(1) << 21;

// Reads the whole source in its own bands into a buffer of the peer's size (the peer's size is the
// source's, or a reduction of it).
void ReadBands(TImageObject& s, int32_t peerWidth, int32_t peerHeight) {
  int32_t err = 0;
  const IntRect peer(0, 0, peerWidth, peerHeight);
  if (!s.BeginAsSource(err, peer)) return;
  const bool scaled = peerWidth != int32_t(s.GetWidth()) || peerHeight != int32_t(s.GetHeight());
  std::vector<uint32_t> pixels;
  if (scaled) {
    // A scaling source gives the whole picture at the peer's size in one call.
    pixels.assign(size_t(peerWidth) * peerHeight + 64, 0xA5A5A5A5u);
    PixelBuffer b{pixels.data(), peerWidth, peerHeight, peerWidth};
    s.GetRows(s.FullRect(), b, err);
    for (size_t i = size_t(peerWidth) * peerHeight; i < pixels.size(); ++i)
      if (pixels[i] != 0xA5A5A5A5u) abort();
  } else {
    IntRect band = s.GetTransferBand();
    for (int n = 0; n < 4096 && !band.IsEmpty(); ++n) {
      const IntRect inside = band.Intersect(s.FullRect());
      if (inside.IsEmpty() || int64_t(inside.Width()) * inside.Height() > kMostPixels) break;
      pixels.assign(size_t(inside.Width()) * inside.Height() + 64, 0xA5A5A5A5u);
      PixelBuffer b{pixels.data(), inside.Width(), inside.Height(), inside.Width()};
      if (!s.GetRows(inside, b, err)) break;
      for (size_t i = size_t(inside.Width()) * inside.Height(); i < pixels.size(); ++i)
        if (pixels[i] != 0xA5A5A5A5u) abort();
      if (s.NextTransferBand(band, band) != 0) break;
    }
  }
  s.AbortSource();
}

void Fitted(TImageObject& s, int32_t w, int32_t h) {
  std::vector<uint32_t> pixels(size_t(w) * h + 64, 0xA5A5A5A5u);
  PixelBuffer b{pixels.data(), w, h, w};
  int32_t err = 0;
  s.DrawFittedInto(b, err, nullptr, nullptr);
  for (size_t i = size_t(w) * h; i < pixels.size(); ++i)
    if (pixels[i] != 0xA5A5A5A5u) abort();
}

template <class Object>
void Exercise(const NFSName& name, uint8_t choice) {
  Object s(name);
  if (s.OpenAsSource() != 0) return;
  const int64_t w = s.GetWidth(), h = s.GetHeight();
  if (w <= 0 || h <= 0 || w * h > kMostPixels) return;
  // Full size, then a reduction the input picks (1/2 .. 1/16), then a fitted thumbnail.
  ReadBands(s, int32_t(w), int32_t(h));
  const int32_t divisor = 2 + (choice & 15) % 15;
  if (s.CanGiveScaled() && w / divisor > 0 && h / divisor > 0) ReadBands(s, int32_t(w / divisor), int32_t(h / divisor));
  Fitted(s, 1 + (choice >> 4) * 8, 1 + (choice & 15) * 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (!gToolkitContext) ToolkitInit();
  const uint8_t kind = data[0], choice = data[1];
  FuzzFile file(data + 2, size - 2);
  if (!file.ok()) return 0;
  const NFSName name(file.path());
  if (kind & 1)
    Exercise<TTarnImageObject>(name, choice);
  else
    Exercise<TTiffImageObject>(name, choice);
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  return 0;
}
