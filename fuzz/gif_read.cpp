// coverage floor: 935
// Opens any bytes as a GIF file and reads its image row by row, at its width and at half of it.
// links: exchange
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "exchange/formats/GifFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  TGifFormat gif{NFSName(file.path())};
  if (gif.OpenAsSource() != 0) return 0;
  // Keep each run short: at most a few megapixels.
  if (uint64_t(gif.GetWidth()) * gif.GetHeight() > (uint64_t(1) << 22)) return 0;
  int32_t err = 0;
  for (const uint32_t count : {gif.GetWidth(), (gif.GetWidth() + 1) / 2}) {
    if (!gif.BeginAsSource(err, gif.FullRect())) return 0;
    std::vector<uint32_t> row(count);
    for (uint32_t y = 0; y < gif.GetHeight(); ++y)
      if (gif.ReadRow(row.data(), int32_t(count)) != 0) break;
    gif.EndAsSource(err);
  }
  return 0;
}
