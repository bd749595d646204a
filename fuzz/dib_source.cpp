// links: exchange
// coverage floor: 255
// A bitmap as the clipboard hands it over (header, colour table, rows), read band by band by the
// bitmap image source. Damaged bitmaps are refused; nothing is read outside the given bytes and no
// pixel is written outside its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "exchange/formats/DibImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bitmap in its own allocation, so that a read past its end is seen.
  std::vector<uint8_t> bytes(data, data + size);
  TDibImageSource s(bytes.data(), bytes.size());
  if (s.Open() != 0) return 0;
  if (uint64_t(s.GetWidth()) * s.GetHeight() > (uint64_t(1) << 22)) return 0;
  int32_t err = 0;
  if (!s.BeginAsSource(err, s.FullRect())) return 0;
  IntRect band = s.GetTransferBand();
  for (int n = 0; n < 100000 && !band.IsEmpty(); ++n) {
    std::vector<uint32_t> px(size_t(band.Width()) * band.Height() + 16, 0xA5A5A5A5u);
    PixelBuffer b{px.data(), band.Width(), band.Height(), band.Width()};
    s.GetRows(band, b, err);
    for (size_t i = size_t(band.Width()) * band.Height(); i < px.size(); ++i)
      if (px[i] != 0xA5A5A5A5u) abort();
    if (s.NextTransferBand(band, band) != 0) break;
  }
  s.EndAsSource(err);
  return 0;
}
