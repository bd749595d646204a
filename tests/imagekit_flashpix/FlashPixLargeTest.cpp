#include "FlashPixFixture.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Damaged files

// Rewrites bytes of the level-0 subimage header of a file at a header offset.
void PatchHeader(const std::string& path, const char* resolution, uint32_t at, uint32_t value) {
  IStorage* stg = nullptr;
  LPOLESTR w = OleStrFromUtf8(path.c_str());
  ASSERT_EQ(StgOpenStorage(w, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
  LPOLESTR rn = OleStrFromUtf8(resolution);
  LPOLESTR hn = OleStrFromUtf8("Subimage 0000 Header");
  IStorage* res = nullptr;
  ASSERT_EQ(stg->OpenStorage(rn, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &res), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(res->OpenStream(hn, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  LARGE_INTEGER pos;
  pos.QuadPart = 28 + at;
  ASSERT_EQ(s->Seek(pos, STREAM_SEEK_SET, nullptr), S_OK);
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  ASSERT_EQ(s->Write(b, 4, nullptr), S_OK);
  s->Release();
  res->Commit(0);
  res->Release();
  stg->Commit(0);
  stg->Release();
  CoTaskMemFree(w);
  CoTaskMemFree(rn);
  CoTaskMemFree(hn);
}

TEST_F(FlashPix, DamagedTilesShowThePatternAndRecordAnError) {
  struct Damage {
    uint32_t at, value;
    const char* what;
  };
  // Tile 0's entry: offset, size, compression type.
  const Damage cases[] = {{36, 0x7FFFFF00u, "offset past the end"},
                          {40, 0x7FFFFFFFu, "size larger than a tile"},
                          {44, 7, "unknown compression"}};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    const std::string path = dir.File("damaged.fpx");
    std::filesystem::remove(path);
    ASSERT_EQ(WriteImage(path, 128, 64, 2), 0);
    PatchHeader(path, "Resolution 0001", d.at, d.value);
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    // Tile 0 is damaged; once a file error is listed no further tile is read.
    std::vector<uint8_t> px(128 * 64 * 4);
    EXPECT_EQ(v.Image()->ReadRectangle(0, 0, 63, 63, px.data(), 0), 2);
    EXPECT_LT(v.Image()->ReadRectangle(64, 0, 127, 63, px.data(), 0), 0);
    uint32_t p0, p5;
    std::memcpy(&p0, &px[0], 4);
    std::memcpy(&p5, &px[5 * 4], 4);
    EXPECT_EQ(p0, 0x007F7F7Fu);
    EXPECT_EQ(p5, 0u);
    ToolkitFileError* e = ToolkitGetFileList();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, -1);
    ToolkitReleaseFileList();
  }
}

// A photo opened for reading reads its tile table a block of entries at a time: showing one tile
// of a level reads the entries near that tile's, not the level's whole table nor a whole row of
// it. A photo eight times as wide and high (a table 64 times as large: 64 KB) costs about the same
// bytes to open and show a tile; in one 64 times as wide (rows of 8 KB of entries) a tile of the
// next row costs a few kilobytes more. Only the tile objects the reads reach are made (one made
// after its block was read takes its entry from it). (The Huffman tables its levels made for their
// later tiles are in the properties read at the open; their bytes are left out of the comparison.)
TEST_F(FlashPix, AViewReadsTheTileTableEntriesItShows) {
  auto write = [&](const std::string& path, int32_t w, int32_t h) {
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> rows(size_t(w) * 256 * 4);
    for (size_t i = 0; i < rows.size(); i += 4) rows[i + 1] = 40, rows[i + 2] = 90, rows[i + 3] = 160;
    for (int32_t y = 0; y < h; y += 256)
      ASSERT_EQ(v.Image()->WriteRectangle(0, y, w - 1, y + 255, rows.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  };
  const struct {
    int32_t w, h;
  } sizes[] = {{512, 512}, {4096, 4096}, {32768, 256}};
  // Bytes of the JPEG tables stored past the levels' own selectors.
  auto extraTables = [](const std::string& path, int32_t levels) {
    PFileFlashPix f(Name(path), nullptr, 0);
    OLEProperty* p = nullptr;
    int64_t bytes = 0;
    if (f.GetContentsProperty(0x03000002, &p))
      for (uint32_t s = uint32_t(levels) + 1, last = p->GetUInt32(); s <= last; ++s)
        if (f.GetContentsProperty(0x03000001 + (s << 16), &p) && p->GetBlob()) bytes += p->GetBlob()->cbSize;
    return bytes;
  };
  int64_t cost[3], nextRow[3];
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t w = sizes[k].w, h = sizes[k].h;
    const std::string path = dir.File("photo" + std::to_string(w) + ".fpx");
    write(path, w, h);
    int32_t levels = 0;
    for (int32_t side = std::max(w, h); side > 64; side = (side + 1) / 2) ++levels;
    const int64_t tables = extraTables(path, levels + 1);
    const int64_t before = BytesReadSoFar();
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> px(64 * 64 * 4);
    ASSERT_EQ(v.Image()->ReadRectangle(w - 192, 64, w - 129, 127, px.data(), 0), 0);
    cost[k] = BytesReadSoFar() - before - tables;
    EXPECT_NEAR(px[1], 40, 2);
    EXPECT_NEAR(px[px.size() - 1], 160, 2);
    const int64_t shown = BytesReadSoFar();
    ASSERT_EQ(v.Image()->ReadRectangle(w - 192, 128, w - 129, 191, px.data(), 0), 0);
    nextRow[k] = BytesReadSoFar() - shown;
    // Other entries read when a view reaches them.
    ASSERT_EQ(v.Image()->ReadRectangle(0, h - 64, 63, h - 1, px.data(), 0), 0);
    EXPECT_NEAR(px[2], 90, 2);
    ASSERT_EQ(v.Image()->ReadRectangle(0, 64, 63, 127, px.data(), 0), 0);
    EXPECT_NEAR(px[px.size() - 1], 160, 2);
    PResolutionLevel* full = v.Image()->Level(0);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->TileCount(), (w / 64) * (h / 64));
    int32_t made = 0;
    for (int32_t i = 0; i < full->TileCount(); ++i) made += full->tiles[i] != nullptr;
    EXPECT_EQ(made, 4) << "of " << full->TileCount();
    EXPECT_LT(nextRow[k], 4096) << w << " x " << h;
  }
  EXPECT_LT(cost[1] - cost[0], 16384) << cost[0] << " " << cost[1];
}

// Writing a photo whose tiles are more than the tile memory an image being written keeps: the
// cache holds that memory and the rows being filled, not the photo, and every tile and level of
// the file reads back.
TEST_F(FlashPix, WritingALargePhotoKeepsAFewRowsOfTiles) {
  const int32_t w = 4608, h = 4608, side = 64;
  const std::string path = dir.File("large.fpx");
  auto pixel = [](int32_t x, int32_t y) { return uint32_t((x / 64 + y / 64) % 251) << 8 | uint32_t(x % 256) << 16; };
  int32_t most = 0;
  {
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint32_t> band(size_t(w) * side);
    for (int32_t y0 = 0; y0 < h; y0 += side) {
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < w; ++x) band[size_t(y) * w + x] = pixel(x, y0 + y);
      ASSERT_EQ(v.Image()->WriteRectangle(0, y0, w - 1, y0 + side - 1, reinterpret_cast<uint8_t*>(band.data()), -1, 0),
                0);
      most = std::max(most, PTile::CachedTileCount());
    }
    ASSERT_EQ(v.Close(), 0);
  }
  const int32_t tileBytes = side * side * 4, columns = w / side;
  EXPECT_LE(int64_t(most) * tileBytes, PTile::kWriteCacheBytes + int64_t(2) * columns * tileBytes) << most;
  PTile::PurgeTiles(nullptr, true);
  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  std::vector<uint32_t> px(64 * 64);
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {w - 64, 0}, {2048, 2304}, {w - 64, h - 64}}) {
    ASSERT_EQ(r.Image()->ReadRectangle(x, y, x + 63, y + 63, reinterpret_cast<uint8_t*>(px.data()), 0), 0);
    EXPECT_EQ(px[0], pixel(x, y)) << x << "," << y;
    EXPECT_EQ(px[64 * 64 - 1], pixel(x + 63, y + 63)) << x << "," << y;
  }
  // The smallest level was built from the whole photo: a flat block of it has the photo's colour.
  const int32_t levels = r.Image()->levelCount;
  ASSERT_GT(levels, 5);
  uint32_t small = 0;
  ASSERT_EQ(r.Image()->ReadRectangle(0, 0, 0, 0, reinterpret_cast<uint8_t*>(&small), levels - 1), 0);
  EXPECT_NE(small, 0xFFFFFF00u);
}

TEST_F(FlashPix, LyingHeadersAreRefused) {
  const std::string path = dir.File("lying.fpx");
  ASSERT_EQ(WriteImage(path, 128, 64, 0), 0);
  // Tile size not the image's, and a grid far larger than the tile table.
  PatchHeader(path, "Resolution 0001", 16, 4096);
  PatchHeader(path, "Resolution 0000", 4, 0x7FFF0000u);
  {
    PFileFlashPix f(Name(path), nullptr, 2);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewContentsProperty(kFPXResolutionCount, VT_UI4, &p));
    p->SetUInt32(1000);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  EXPECT_EQ(v.Image()->levelCount, 2);
  std::vector<uint8_t> px(128 * 64 * 4);
  EXPECT_LT(v.Image()->ReadRectangle(0, 0, 127, 63, px.data(), 0), 0);
  int32_t w, h, c, r;
  EXPECT_EQ(v.Image()->GetLevelInfo(1, w, h, c, r), -1);
  ToolkitReleaseFileList();
}

// Version of the compound file at path (3: 512-byte sectors, 4: 4096-byte ones).
int FileVersion(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[32] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  return h[26] | h[27] << 8;
}

}  // namespace

// Photos above kFPXLargeSectorPixels go in files of 4096-byte sectors (version 4), smaller ones
// (in image files and view files) in files of 512-byte sectors; a large photo reads back, takes
// a change in place, and the independent reader lists it.
TEST_F(FlashPix, LargePhotosAreWrittenWithLargeSectors) {
  const int32_t w = 8200, h = 7850;  // 64.4 million pixels
  ASSERT_GT(int64_t(w) * h, kFPXLargeSectorPixels);
  const std::string small = dir.File("small.fpx"), smallView = dir.File("small-view.fpx");
  ASSERT_EQ(WriteImage(small, 300, 200, 2), 0);
  ASSERT_EQ(WriteImage(smallView, 300, 200, 2, true), 0);
  EXPECT_EQ(FileVersion(small), 3);
  EXPECT_EQ(FileVersion(smallView), 3);

  const std::string path = dir.File("large.fpx");
  {
    // Flat content: every tile is stored as its colour.
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 1, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> rows(size_t(w) * 512 * 4);
    for (size_t i = 0; i < rows.size(); i += 4) rows[i + 1] = 40, rows[i + 2] = 90, rows[i + 3] = 160;
    for (int32_t y = 0; y < h; y += 512)
      ASSERT_EQ(v.Image()->WriteRectangle(0, y, w - 1, std::min(h, y + 512) - 1, rows.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  EXPECT_EQ(FileVersion(path), 4);
  const int32_t x0 = 4096, y0 = 3904;
  std::vector<uint8_t> patch(64 * 64 * 4);
  for (size_t i = 0; i < patch.size(); i += 4) patch[i + 1] = 200, patch[i + 2] = 10, patch[i + 3] = 30;
  {
    FPXImageView v(Name(path), nullptr, 2, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    ASSERT_EQ(v.Image()->WriteRectangle(x0, y0, x0 + 63, y0 + 63, patch.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  EXPECT_EQ(FileVersion(path), 4);
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  std::vector<uint8_t> px(128 * 64 * 4);
  ASSERT_EQ(v.Image()->ReadRectangle(x0, y0, x0 + 127, y0 + 63, px.data(), 0), 0);
  EXPECT_EQ(px[1], 200);
  EXPECT_EQ(px[3], 30);
  EXPECT_EQ(px[px.size() - 3], 40);
  EXPECT_EQ(px[px.size() - 1], 160);
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777218 " + std::to_string(w))) << Dump(lines);
}

// A photo written band by band in three open-write-close rounds grows its file at each commit
// (about 8 MB; at this size the last commit runs out of free sectors while it moves the changed
// FAT sectors, and the list of FAT sectors grows); every band reads back.
TEST_F(FlashPix, PhotoWrittenInRoundsGrowsItsFile) {
  const int32_t w = 1800, h = 1150, band = (h + 2) / 3;
  const std::string path = dir.File("rounds.fpx");
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t seed = 12345;
  for (size_t i = 0; i < px.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    px[i] = i % 4 == 0 ? 0 : uint8_t(seed >> 24);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<FPXImageView> v(round == 0 ? new FPXImageView(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0)
                                               : new FPXImageView(Name(path), nullptr, 2, nullptr));
    ASSERT_EQ(v->errorNumber, 0u);
    const int32_t y0 = round * band, y1 = std::min(h, y0 + band) - 1;
    ASSERT_EQ(v->Image()->WriteRectangle(0, y0, w - 1, y1, px.data() + size_t(y0) * w * 4, -1, 0), 0);
    ASSERT_EQ(v->Close(), 0);
  }
  EXPECT_GT(std::filesystem::file_size(path), 8u << 20);
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  EXPECT_EQ(MaxDiff(ReadLevel(v.Image(), 0), px), 0);
}
