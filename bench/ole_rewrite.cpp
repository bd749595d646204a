// Compound files: reading and rewriting one 64 KB stream of a 200 MB file (against libgsf reading
// the same stream), opening a file of 10,000 streams, and writing a 64 MB stream 4 KB at a time
// (as a photo's tiles are written) with 512- and 4096-byte sectors.
// links: platform_ole
// pkg-config: libgsf-1
#include <benchmark/benchmark.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ole/ole.h"
#include "BenchScratch.h"

namespace {

// Used for new files, storages and streams alike. STGM_CREATE replaces an element of the same
// name, so a file left by an earlier run or iteration is overwritten; child elements have to be
// opened with exclusive sharing.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr size_t kTile = 64 * 1024;

std::string TempPath(const char* name) { return bench_scratch::Path(name); }

// Files that stay until the process ends because several benchmarks share them; Cleanup unlinks
// each one.
std::vector<std::string> gFiles;

void Cleanup() {
  for (auto& f : gFiles) unlink(f.c_str());
}

// Converts UTF-8 to the UTF-16 names the storage calls take. The converted string is copied before
// CoTaskMemFree releases it, so the caller has nothing to free.
std::u16string W(const std::string& s) {
  LPOLESTR w = OleStrFromUtf8(s.c_str());
  std::u16string out(w);
  CoTaskMemFree(w);
  return out;
}

// Fills a new stream from a 1 MB buffer of one repeated byte: 70 MB takes 70 writes, the 64 KB
// tile a single short one. A failure aborts the run, since timings over a half-built file would
// mean nothing.
void PutStream(IStorage* stg, const char16_t* name, size_t bytes, uint8_t fill) {
  IStream* s = nullptr;
  if (FAILED(stg->CreateStream(name, kCreate, 0, 0, &s))) std::abort();
  std::vector<uint8_t> chunk(1 << 20, fill);
  for (size_t done = 0; done < bytes;) {
    ULONG n = static_cast<ULONG>(std::min(chunk.size(), bytes - done));
    if (FAILED(s->Write(chunk.data(), n, nullptr))) std::abort();
    done += n;
  }
  s->Release();
}

// 200 MB: three large streams with the 64 KB tile stream written between them.
const std::string& BigFile() {
  // The lambda runs on the first call only. The benchmarks call this before their timing loops, so
  // building the file is not measured, and they all share the one result.
  static std::string path = [] {
    std::string p = TempPath("ole_bench_big.cfb");
    gFiles.push_back(p);
    // Registered while main is running, after gFiles was constructed, so Cleanup runs before the
    // vector is destroyed.
    std::atexit(Cleanup);
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(W(p).c_str(), kCreate, 0, &root))) std::abort();
    IStorage* img = nullptr;
    if (FAILED(root->CreateStorage(u"Image", kCreate, 0, 0, &img))) std::abort();
    PutStream(img, u"Data 0", 70 << 20, 1);
    PutStream(img, u"Tile", kTile, 2);
    PutStream(img, u"Data 1", 65 << 20, 3);
    PutStream(img, u"Data 2", 65 << 20, 4);
    // Children are released before the root, and the root before the path is handed out, because
    // the benchmarks reopen the file with modes that shut out another writer.
    img->Release();
    root->Release();
    return p;
  }();
  return path;
}

const std::string& ManyFile() {
  static std::string path = [] {
    std::string p = TempPath("ole_bench_many.cfb");
    gFiles.push_back(p);
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(W(p).c_str(), kCreate, 0, &root))) std::abort();
    // The names run from s0 to s9999, 100 bytes each, all directly under the root; the last one
    // added is the one the open benchmarks look up.
    for (int i = 0; i < 10000; ++i) PutStream(root, W("s" + std::to_string(i)).c_str(), 100, 5);
    root->Release();
    return p;
  }();
  return path;
}

void BM_ReadTile_Ours(benchmark::State& state) {
  std::u16string path = W(BigFile());
  std::vector<uint8_t> buf(kTile);
  for (auto _ : state) {
    IStorage* root = nullptr;
    IStorage* img = nullptr;
    IStream* s = nullptr;
    ULONG got = 0;
    // The chain stops at the first failure, so no call is made through a null pointer, and the
    // releases below test each pointer for the same reason. Opening, reading and closing all fall
    // within the timed iteration.
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)) ||
        FAILED(root->OpenStorage(u"Image", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &img)) ||
        FAILED(img->OpenStream(u"Tile", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) ||
        FAILED(s->Read(buf.data(), kTile, &got)) || got != kTile)
      state.SkipWithError("read failed");
    if (s) s->Release();
    if (img) img->Release();
    if (root) root->Release();
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTile));
}
BENCHMARK(BM_ReadTile_Ours)->Unit(benchmark::kMillisecond);

void BM_ReadTile_Gsf(benchmark::State& state) {
  const std::string& path = BigFile();
  std::vector<uint8_t> buf(kTile);
  for (auto _ : state) {
    GsfInput* in = gsf_input_stdio_new(path.c_str(), nullptr);
    GsfInfile* ole = in ? gsf_infile_msole_new(in, nullptr) : nullptr;
    // The names are followed from the root down to the null terminator: Image, then Tile inside
    // it.
    GsfInput* tile = ole ? gsf_infile_child_by_vname(ole, "Image", "Tile", nullptr) : nullptr;
    // Given a buffer, the read copies into it, so this does the same copying as the storage
    // version; a null result means failure.
    if (!tile || !gsf_input_read(tile, kTile, buf.data())) state.SkipWithError("gsf read failed");
    if (tile) g_object_unref(tile);
    if (ole) g_object_unref(ole);
    if (in) g_object_unref(in);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTile));
}
BENCHMARK(BM_ReadTile_Gsf)->Unit(benchmark::kMillisecond);

// Opens the file for writing, rewrites the whole tile stream in place and closes it.
void BM_RewriteTile_Ours(benchmark::State& state) {
  std::u16string path = W(BigFile());
  std::vector<uint8_t> buf(kTile, 9);
  for (auto _ : state) {
    IStorage* root = nullptr;
    IStorage* img = nullptr;
    IStream* s = nullptr;
    buf[0] = static_cast<uint8_t>(state.iterations());
    // A freshly opened stream starts at position 0, so writing kTile bytes covers exactly the
    // existing 65,536 and leaves the stream's size unchanged. The read benchmarks check only the
    // length, so the new content does not disturb them.
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)) ||
        FAILED(root->OpenStorage(u"Image", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &img)) ||
        FAILED(img->OpenStream(u"Tile", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s)) ||
        FAILED(s->Write(buf.data(), kTile, nullptr)))
      state.SkipWithError("rewrite failed");
    // The releases are timed too, so whatever writing is done on closing counts towards the
    // rewrite.
    if (s) s->Release();
    if (img) img->Release();
    if (root) root->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTile));
}
BENCHMARK(BM_RewriteTile_Ours)->Unit(benchmark::kMillisecond);

void BM_Open10000Streams_Ours(benchmark::State& state) {
  std::u16string path = W(ManyFile());
  uint8_t buf[100];
  for (auto _ : state) {
    IStorage* root = nullptr;
    IStream* s = nullptr;
    // With 128 bytes per directory entry, 10,000 streams make a directory of about 1.28 MB, while
    // the data read is only 100 bytes; the time is therefore nearly all opening and lookup.
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)) ||
        FAILED(root->OpenStream(u"s9999", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) ||
        FAILED(s->Read(buf, sizeof(buf), nullptr)))
      state.SkipWithError("open failed");
    if (s) s->Release();
    if (root) root->Release();
  }
}
BENCHMARK(BM_Open10000Streams_Ours)->Unit(benchmark::kMillisecond);

void BM_Open10000Streams_Gsf(benchmark::State& state) {
  const std::string& path = ManyFile();
  uint8_t buf[100];
  for (auto _ : state) {
    GsfInput* in = gsf_input_stdio_new(path.c_str(), nullptr);
    GsfInfile* ole = in ? gsf_infile_msole_new(in, nullptr) : nullptr;
    GsfInput* s = ole ? gsf_infile_child_by_name(ole, "s9999") : nullptr;
    if (!s || !gsf_input_read(s, sizeof(buf), buf)) state.SkipWithError("gsf open failed");
    if (s) g_object_unref(s);
    if (ole) g_object_unref(ole);
    if (in) g_object_unref(in);
  }
}
BENCHMARK(BM_Open10000Streams_Gsf)->Unit(benchmark::kMillisecond);

// A new file whose one stream is written 4 KB at a time up to 64 MB.
void BM_AppendPieces_Ours(benchmark::State& state) {
  const std::string path = TempPath("ole_bench_append.cfb");
  const std::u16string wpath = W(path);
  // 64 MB in 4 KB pieces is 16,384 writes per iteration, each filling eight 512-byte sectors or
  // one of 4096 bytes.
  constexpr size_t kPiece = 4096, kTotal = size_t{64} << 20;
  std::vector<uint8_t> piece(kPiece, 7);
  STGOPTIONS options{};
  // Version 1 of the structure is the one that carries the sector size; the template file name
  // belongs to version 2.
  options.usVersion = 1;
  options.ulSectorSize = static_cast<ULONG>(state.range(0));
  for (auto _ : state) {
    IStorage* root = nullptr;
    IStream* s = nullptr;
    // The plain docfile call takes no sector size, hence the extended one. kCreate empties the
    // file of the previous iteration, so each pass grows the stream from nothing.
    if (FAILED(StgCreateStorageEx(wpath.c_str(), kCreate, STGFMT_DOCFILE, 0, &options, nullptr, IID_IStorage,
                                  reinterpret_cast<void**>(&root))) ||
        FAILED(root->CreateStream(u"Data", kCreate, 0, 0, &s))) {
      state.SkipWithError("create failed");
      break;
    }
    for (size_t done = 0; done < kTotal; done += kPiece)
      if (FAILED(s->Write(piece.data(), kPiece, nullptr))) {
        state.SkipWithError("write failed");
        // Leaves only the piece loop; the stream and root are still released below.
        break;
      }
    s->Release();
    root->Release();
  }
  // This path is not in gFiles, so it is removed here, after the last iteration has closed it.
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_AppendPieces_Ours)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // libgsf must be initialised before any of its benchmarks run and shut down after the last,
  // which is why main is written out here. The shared files are unlinked later, at exit.
  gsf_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gsf_shutdown();
  return 0;
}
