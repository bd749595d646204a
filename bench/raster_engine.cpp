// pkg-config: libtiff-4
// Raster engine I: TIFF write and read of a 4000 x 3000 photo against libtiff on the same pixels;
// swapping 200 MB of shared objects out and back against plain write/read of the same bytes; a
// 4000 x 3000 TARN picture copied into a memory buffer through the transfer loops.
// links: engine document
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/images/TiffStream.h"
#include "engine/images/FileImageObject.h"
#include "engine/images/SharedObjects.h"
#include "foundation/BinaryStream.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "BenchScratch.h"

namespace {

// Pits the engine's file paths against a plain counterpart that handles the same amount of data,
// one benchmark function per side. The TIFF cases and the TARN source draw on one picture held in
// memory by Rows(), and both TIFF readers decode a file written by WriteLibtiff, so they face
// identical input. The swap pair needs no picture: it moves constant-filled blocks through a
// shared object table or straight through a file descriptor. Setup is kept out of the measured
// time, by doing it before the loop or with the timer paused.
constexpr int32_t kW = 4000, kH = 3000;

std::string TempName(const char* stem) { return bench_scratch::TempFile(stem); }
FicNom Ref(const std::string& p) { return FicNom(NFSName(p.c_str()), FileTypePtr()); }

// Photo-like 4-byte pixels (alpha, red, green, blue), one row.
std::vector<uint8_t> Row(int32_t y) {
  std::vector<uint8_t> r(size_t(kW) * 4);
  // The seed depends only on y, so a row has the same content whenever it is built. Unsigned
  // arithmetic wraps modulo 2^32, which the generator below relies on.
  uint32_t s = uint32_t(y) * 2654435761u;
  for (int32_t x = 0; x < kW; ++x) {
    s = s * 1664525u + 1013904223u;
    r[size_t(4 * x)] = 0;
    // The top three bits of s add noise of 0 to 7 to a slow gradient: at x = 80, y = 50 the sum is
    // 10 + 10 + noise, so 20 to 27. The next two channels take four and five bits, for noise up to
    // 15 and 31.
    r[size_t(4 * x + 1)] = uint8_t((x / 8 + y / 5 + (s >> 29)) & 0xFF);
    r[size_t(4 * x + 2)] = uint8_t((x / 16 + (s >> 28)) & 0xFF);
    r[size_t(4 * x + 3)] = uint8_t((y / 12 + (s >> 27)) & 0xFF);
  }
  return r;
}
const std::vector<std::vector<uint8_t>>& Rows() {
  // Built once, on the first call, and kept until exit: 3000 rows of 16000 bytes, 48 MB. A
  // benchmark has to trigger this before its loop, or its first iteration would pay for it.
  static std::vector<std::vector<uint8_t>> rows = [] {
    std::vector<std::vector<uint8_t>> v;
    for (int32_t y = 0; y < kH; ++y) v.push_back(Row(y));
    return v;
  }();
  return rows;
}

void WriteOurs(const std::string& path) {
  TiffStream t(Ref(path), BinaryStream::kCreate, 131072, 0);
  t.BeginWriteRGB(kW, kH, 11.811f);
  for (int32_t y = 0; y < kH; ++y) t.WriteRowRGB(y, Rows()[size_t(y)].data());
  t.FlushChecked();
}

void WriteLibtiff(const std::string& path, uint16_t compression) {
  TIFF* t = TIFFOpen(path.c_str(), "wb");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // Predictor 2 stores each sample as the difference from the same channel of the pixel to its
  // left, which gives LZW more repetition on smooth rows. The tag belongs to the codec, so it must
  // be set after the compression.
  if (compression == COMPRESSION_LZW) TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
  // Uncompressed data goes into a single strip. LZW gets strips of 16 rows, so 3000 rows make 188
  // strips, the last with 8 rows.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_NONE ? uint32_t(kH) : 16u);
  std::vector<uint8_t> rgb(size_t(kW) * 3);
  for (int32_t y = 0; y < kH; ++y) {
    const auto& r = Rows()[size_t(y)];
    // Drops the leading alpha byte: pixel x moves from offset 4x + 1 to offset 3x.
    for (int32_t x = 0; x < kW; ++x) std::memcpy(rgb.data() + 3 * x, r.data() + 4 * x + 1, 3);
    TIFFWriteScanline(t, rgb.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
}

void BM_TiffWrite_Ours(benchmark::State& st) {
  const std::string p = TempName("tiff");
  Rows();
  for (auto _ : st) WriteOurs(p);
  // Counts the 3 stored bytes per pixel, 36,000,000 per iteration, although WriteRowRGB is handed
  // 4-byte pixels. This keeps the rate comparable with the libtiff case.
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
  std::remove(p.c_str());
}
void BM_TiffWrite_Libtiff(benchmark::State& st) {
  const std::string p = TempName("tiff");
  Rows();
  for (auto _ : st) WriteLibtiff(p, COMPRESSION_NONE);
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
  std::remove(p.c_str());
}

// Reads every row as 4-byte pixels (ours) or as stored samples (libtiff).
void BM_TiffRead_Ours(benchmark::State& st) {
  const std::string p = TempName("tiff");
  WriteLibtiff(p, uint16_t(st.range(0)));
  std::vector<uint8_t> px(size_t(kW) * 4);
  for (auto _ : st) {
    // The stream is constructed inside the loop, so opening the file and reading its header are
    // timed, as TIFFOpen is on the other side.
    TiffStream t(Ref(p), BinaryStream::kRead, 0);
    t.IsTiff();
    t.ReadInfo();
    for (int32_t y = 0; y < kH; ++y) t.ReadRow(y, px.data(), true);
    benchmark::DoNotOptimize(px.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
  std::remove(p.c_str());
}
void BM_TiffRead_Libtiff(benchmark::State& st) {
  const std::string p = TempName("tiff");
  WriteLibtiff(p, uint16_t(st.range(0)));
  std::vector<uint8_t> px(size_t(kW) * 3);
  for (auto _ : st) {
    TIFF* t = TIFFOpen(p.c_str(), "r");
    // Rows are asked for in ascending order, because going back within an LZW strip would make
    // libtiff decode that strip again from its start.
    for (int32_t y = 0; y < kH; ++y) TIFFReadScanline(t, px.data(), uint32_t(y), 0);
    benchmark::DoNotOptimize(px.data());
    TIFFClose(t);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
  std::remove(p.c_str());
}

// ---- swap ----

constexpr size_t kBlock = size_t(4) << 20, kBlocks = 50;  // 200 MB

// The payload for the swap test, stored as a big-endian 32-bit length followed by the bytes; a 4
// MiB block starts with 00 40 00 00. Read needs that length first to size the vector. The stream
// calls return nonzero on failure, while Write and Read return true on success, hence the
// negations.
class Blob : public SharedObject {
 public:
  uint32_t GetTypeCode() override { return TypeCode("MSQ2"); }
  void GetInfo(int32_t& a, int32_t& b) override { a = b = 0; }
  bool Write(BinaryStream& s) override {
    s.WriteBE32(uint32_t(data.size()));
    return !s.Write(data.data(), uint32_t(data.size()));
  }
  bool Read(BinaryStream& s, uint32_t) override {
    uint32_t n = 0;
    if (s.ReadBE32(n)) return false;
    data.resize(n);
    return !s.Read(data.data(), n);
  }
  std::vector<uint8_t> data;
};
SharedObject* MakeBlob(uint32_t) { return new Blob; }
// Reports 1 GiB for whatever volume is asked about, about five times the 200 MiB swapped, so the
// result doesn't depend on how full the disk is.
uint64_t Plenty(const NFSName&) { return uint64_t(1) << 30; }

void BM_Swap200MB_OutAndIn(benchmark::State& st) {
  SetSharedObjectFactory(MakeBlob);
  TSharedObjectTable::SetFreeSpaceProbe(Plenty);
  for (auto _ : st) {
    st.PauseTiming();
    // Each iteration starts with a new table whose blocks are all in memory. Filling them happens
    // with the timer paused, so only SwapOut and the Lock/Unlock pass are measured.
    auto* table = new TSharedObjectTable;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < kBlocks; ++i) {
      auto* b = new Blob;
      b->data.assign(kBlock, uint8_t(i));
      ids.push_back(table->AddRef(table->Register(b)));
    }
    st.ResumeTiming();
    table->SwapOut();
    for (int32_t i : ids) {
      benchmark::DoNotOptimize(table->Lock(i));
      table->Unlock(i);
    }
    st.PauseTiming();
    delete table;
    st.ResumeTiming();
  }
  // Every byte is counted twice, once out and once in: 419,430,400 per iteration, the same figure
  // as the plain case uses.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBlock * kBlocks) * 2);
}

void BM_Swap200MB_PlainWriteRead(benchmark::State& st) {
  std::vector<std::vector<uint8_t>> blocks(kBlocks, std::vector<uint8_t>(kBlock, 7));
  const std::string p = TempName("plain");
  for (auto _ : st) {
    // There is no O_CREAT, so the file must already exist at this point. O_TRUNC makes each
    // iteration write into an empty file again.
    const int fd = ::open(p.c_str(), O_RDWR | O_TRUNC);
    for (auto& b : blocks) benchmark::DoNotOptimize(::write(fd, b.data(), b.size()));
    ::lseek(fd, 0, SEEK_SET);
    for (auto& b : blocks) benchmark::DoNotOptimize(::read(fd, b.data(), b.size()));
    ::close(fd);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBlock * kBlocks) * 2);
  std::remove(p.c_str());
}

// ---- TARN into a buffer ----

class BufferSink : public TImageObject {
 public:
  BufferSink() : TImageObject(kW, kH, 300.0f), pixels(size_t(kW) * kH) {}
  int32_t CanTakeAnyRect() override { return 1; }
  int16_t BeginAsDest(int32_t& err, const IntRect&) override { return (err = 0) == 0; }
  int16_t EndAsDest(int32_t& err, TProgressMonitor*) override { return (err = 0) == 0; }
  // The rectangle is in image coordinates, while the buffer's rows count from 0 at its top. With
  // top 256, left 512 and y = 3, the row lands at index 259 * 4000 + 512 = 1,036,512. Nothing is
  // clipped, so the rectangle must lie within the picture.
  int16_t PutRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    for (int32_t y = 0; y < r.Height(); ++y)
      std::memcpy(&pixels[size_t(r.top + y) * kW + size_t(r.left)], b.RowAddress(y), size_t(r.Width()) * 4);
    err = 0;
    return 1;
  }
  std::vector<uint32_t> pixels;
};

void BM_TarnCopyIntoBuffer(benchmark::State& st) {
  ToolkitInit();
  const std::string p = TempName("tarn");
  {
    // Serves rectangles straight from Rows(), the mirror image of BufferSink. The enclosing block
    // ends before the loop, so the object that wrote the file is destroyed before the path is
    // opened for reading.
    class Source : public TImageObject {
     public:
      Source() : TImageObject(kW, kH, 300.0f) {}
      int32_t OpenAsSource() override { return 0; }
      int32_t CanGiveAnyRect() override { return 1; }
      int16_t BeginAsSource(int32_t& err, const IntRect&) override { return (err = 0) == 0; }
      int16_t EndAsSource(int32_t& err) override { return (err = 0) == 0; }
      int16_t GetRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
        for (int32_t y = 0; y < r.Height(); ++y)
          std::memcpy(b.RowAddress(y), Rows()[size_t(r.top + y)].data() + 4 * r.left, size_t(r.Width()) * 4);
        err = 0;
        return 1;
      }
    } photo;
    TTarnImageObject file(NFSName(p.c_str()));
    int32_t err = 0;
    photo.CopyTo(&file, err, nullptr, nullptr, 0, nullptr, 0);
  }
  // One sink serves all iterations, which keeps allocating its 48 MB out of the timing.
  BufferSink sink;
  for (auto _ : st) {
    TTarnImageObject file(NFSName(p.c_str()));
    int32_t err = 0;
    if (!file.CopyTo(&sink, err, nullptr, nullptr, 0, nullptr, 0)) st.SkipWithError("copy failed");
    // Tiles left over from this copy could otherwise spare the next one its file reads. The call
    // is inside the timed loop, so its cost is included.
    PTile::PurgeTiles(nullptr, true);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kW * kH);
  std::remove(p.c_str());
  ToolkitTerminate();
}

}  // namespace

BENCHMARK(BM_TiffWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffWrite_Libtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
// The argument is the libtiff compression code that the benchmark passes to WriteLibtiff, giving
// one run on raw strips and one on LZW.
BENCHMARK(BM_TiffRead_Ours)->Arg(COMPRESSION_NONE)->Arg(COMPRESSION_LZW)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffRead_Libtiff)->Arg(COMPRESSION_NONE)->Arg(COMPRESSION_LZW)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three fixed iterations bound the untimed work, since each one refills 200 MiB. Wall time is used
// because waiting for the disk doesn't show up as CPU time.
BENCHMARK(BM_Swap200MB_OutAndIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Swap200MB_PlainWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TarnCopyIntoBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
