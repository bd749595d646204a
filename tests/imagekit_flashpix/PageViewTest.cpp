// Pages rendered from FlashPix photos on disk keep their exact pixels: each case's page bytes are
// checked against a hash recorded from the renderer as it was before its fast paths (the JPEG
// photo's since the tile decoder's inverse DCT became the accurate one; the turned views' since a
// level's odd last column and row read as the photo, not as background).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/view/PageTarn.h"
#include "ole/ole.h"

namespace {

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

uint64_t Fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// Noisy photo of pixel type `type` (byte 0: alpha where the type has one), 64 x 64 tiles.
std::string WritePhoto(const std::string& path, int32_t type, int32_t compression) {
  const int32_t w = 700, h = 500;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      s = s * 1664525u + 1013904223u;
      const int n = int(s >> 27) - 16;
      p[0] = uint8_t(type == 2 ? (x * 3 + y) & 0xFF : 0);
      p[1] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
      p[2] = uint8_t(std::clamp(y * 255 / h - n, 0, 255));
      p[3] = uint8_t(std::clamp((x ^ y) & 0xFF, 0, 255));
    }
  FPXImageView v(Name(path), w, h, 11.811024f, type, 0xFFFFFF00u, compression, 0, 0);
  if (v.errorNumber) return "create failed";
  v.Image()->SetUseAlpha(type == 2);
  if (v.Image()->WriteRectangle(0, 0, w - 1, h - 1, px.data(), -1, 0) != 0) return "write failed";
  return v.Close() == 0 ? "" : "close failed";
}

struct ViewCase {
  const char* name;
  float zoom;            // page pixels per photo pixel; 0 fits the photo to the page
  float x, y;            // photo pixel at the page's top left
  int32_t width, height;
  uint8_t fillOutside, interpolate;
  int32_t crop;          // crop the photo to (50, 40)..(600, 450) first
  float angle;           // of the fitted view
};

const ViewCase kViews[] = {
    {"100 % inside", 1.0f, 37.25f, 21.5f, 203, 150, 1, 0, 0, 0},
    {"100 % on a tile corner", 1.0f, 64.0f, 128.0f, 128, 64, 1, 0, 0, 0},
    {"100 % past left and bottom", 1.0f, -13.0f, 400.0f, 160, 130, 1, 0, 0, 0},
    {"100 % past right and top", 1.0f, 600.5f, -7.75f, 150, 90, 1, 0, 0, 0},
    {"100 % past every edge", 1.0f, -20.0f, -10.0f, 741, 523, 1, 0, 0, 0},
    {"100 % outside not filled", 1.0f, 650.0f, 470.0f, 90, 61, 0, 0, 0, 0},
    {"100 % cropped", 1.0f, 30.0f, 20.0f, 611, 443, 1, 0, 1, 0},
    {"100 % cropped not filled", 1.0f, 30.0f, 20.0f, 611, 443, 0, 0, 1, 0},
    {"100 % interpolated", 1.0f, 37.25f, 21.5f, 203, 150, 1, 1, 0, 0},
    {"200 %", 2.0f, 100.0f, 100.0f, 130, 97, 1, 0, 0, 0},
    {"50 %", 0.5f, 0.0f, 0.0f, 350, 250, 1, 0, 0, 0},
    {"37 %", 0.37f, 11.0f, 3.0f, 200, 150, 1, 0, 0, 0},
    {"fitted", 0, 0, 0, 256, 192, 1, 0, 0, 0},
    {"fitted and turned", 0, 0, 0, 256, 192, 1, 0, 0, 0.3f},
};

struct PhotoCase {
  const char* name;
  int32_t type, compression;
};

const PhotoCase kPhotos[] = {{"jpeg", 0, 2}, {"plain", 0, 0}, {"alpha", 2, 0}};

// Recorded page hashes, photo by photo, view by view.
const uint64_t kHashes[3][14] = {
    {0xd8ea5309aa5bf53eull, 0x28b332b663d93307ull, 0xb667c85633166edfull, 0xf955aa6eeafa8addull,
     0xbe9a8a8c9f077c99ull, 0x019ccab69e40364cull, 0xd54b7309ff003274ull, 0xd54b7309ff003274ull,
     0x1a44a0d177fca68dull, 0x0fe38da67e807cb3ull, 0x144074fa679fc9deull, 0xaf3f943746ecec54ull,
     0x0914440c7718b0ddull, 0x33832c422b9e0003ull},
    {0x20fee0afc358d169ull, 0x837fb10304c47005ull, 0x2fa80805d2b226a7ull, 0xf603351526ab2090ull,
     0x7920ce2f291284b3ull, 0x696ed43ebd695439ull, 0x178c9c8c8ff70c33ull, 0x178c9c8c8ff70c33ull,
     0x476082674c8094d9ull, 0xc2b4d414c9aae116ull, 0x9f879327f99bfc62ull, 0x551e27524e484da8ull,
     0xe5ac19e79a1a050aull, 0x9554c88ec7b831b3ull},
    {0x59c6e6ed091cefe9ull, 0x824763eb0670beb3ull, 0x3f00875bbcdf0e44ull, 0x3c8d24a6ac901262ull,
     0xc3a7cfece088d5dcull, 0xa97414a00a4ecae3ull, 0x2ff07b10a185510dull, 0x2ff07b10a185510dull,
     0xd2d0be1ffe23c9f8ull, 0x0bb5c7e8ed76a76eull, 0x41281fbe94c016cdull, 0x27f84dfaba651addull,
     0x900d5d3db991008dull, 0x037f15d5714bbc48ull}
};

TEST(FlashPixPages, ViewsKeepTheirPixelsAtEveryZoom) {
  char tmpl[] = "/tmp/fpxpageXXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl;
  std::string recorded;
  for (size_t p = 0; p < std::size(kPhotos); ++p) {
    const PhotoCase& pc = kPhotos[p];
    const std::string path = dir + "/" + pc.name + ".fpx";
    ToolkitInit();
    ASSERT_EQ(WritePhoto(path, pc.type, pc.compression), "");
    ToolkitTerminate();
    recorded += "    {";
    for (size_t v = 0; v < std::size(kViews); ++v) {
      const ViewCase& c = kViews[v];
      SCOPED_TRACE(testing::Message() << pc.name << ", " << c.name);
      ToolkitInit();
      ToolkitInterpolate = c.interpolate;
      gToolkitContext->SetFillOutside(c.fillOutside);
      std::vector<uint8_t> page(size_t(c.width) * c.height * 4);
      {
        FPXImageView view(Name(path), nullptr, nullptr);
        ASSERT_EQ(view.errorNumber, 0u);
        if (c.crop) view.Image()->SetCropRect(50, 40, 600, 450);
        const float h = float(view.Image()->height);
        if (c.zoom == 0) {
          PageTarn t(&view, c.width, c.height, c.angle);
          EXPECT_EQ(t.ReadPage(page.data()), 0);
        } else {
          PageDescription d;
          d.image = view.Image();
          d.width = c.width;
          d.height = c.height;
          d.scale = c.zoom * h;  // output units are photo heights
          d.xOrigin = c.x / h;
          d.yOrigin = c.y / h;
          PageTarn t(d);
          EXPECT_EQ(t.ReadPage(page.data()), 0);
        }
        view.Close();
      }
      ToolkitTerminate();
      const uint64_t got = Fnv(page);
      EXPECT_EQ(got, kHashes[p][v]);
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%016llxull, ", static_cast<unsigned long long>(got));
      recorded += hex;
    }
    recorded += "},\n";
  }
  if (HasFailure()) std::printf("page hashes:\n%s", recorded.c_str());
  std::remove((dir + "/jpeg.fpx").c_str());
  std::remove((dir + "/plain.fpx").c_str());
  std::remove((dir + "/alpha.fpx").c_str());
  rmdir(dir.c_str());
}

// Sets the compression type of tile `tile` of the full-size level to an unknown one.
bool DamageTile(const std::string& path, uint32_t tile) {
  bool done = false;
  IStorage* stg = nullptr;
  LPOLESTR w = OleStrFromUtf8(path.c_str());
  LPOLESTR rn = OleStrFromUtf8("Resolution 0004");  // 700 x 500: five levels, 0004 the largest
  LPOLESTR hn = OleStrFromUtf8("Subimage 0000 Header");
  IStorage* res = nullptr;
  IStream* s = nullptr;
  if (StgOpenStorage(w, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg) == S_OK &&
      stg->OpenStorage(rn, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &res) == S_OK &&
      res->OpenStream(hn, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK) {
    LARGE_INTEGER pos;
    pos.QuadPart = 28 + 36 + 16 * tile + 8;  // stream header, table header, entry's type
    const uint8_t b[4] = {7, 0, 0, 0};
    done = s->Seek(pos, STREAM_SEEK_SET, nullptr) == S_OK && s->Write(b, 4, nullptr) == S_OK;
  }
  if (s) s->Release();
  if (res) {
    res->Commit(0);
    res->Release();
  }
  if (stg) {
    stg->Commit(0);
    stg->Release();
  }
  CoTaskMemFree(w);
  CoTaskMemFree(rn);
  CoTaskMemFree(hn);
  return done;
}

// Views at 100 % whose blocks cross tile borders at every offset, over a photo with a damaged
// tile (its pattern, then no further tile read once the file error is listed), keep the pixels
// recorded from the renderer before its fast paths.
TEST(FlashPixPages, ViewsAcrossTileBordersAndDamagedTilesKeepTheirPixels) {
  char tmpl[] = "/tmp/fpxpageXXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string path = std::string(tmpl) + "/damaged.fpx";
  struct Case {
    float x, y;
    int32_t width, height;
    uint32_t damaged;  // tile number, or none
    uint64_t hash;
  };
  const Case cases[] = {
      {61.0f, 125.0f, 133, 70, ~0u, 0xe6324bc0c9812548ull},
      {62.5f, 62.25f, 141, 131, ~0u, 0x5e62bf512166f04full},
      {63.0f, 1.0f, 70, 201, ~0u, 0xd8a0ef370ab4eea1ull},
      {0.0f, 0.0f, 256, 130, 1, 0xaada05ed3de755d0ull},
      {30.0f, 10.0f, 130, 70, 0, 0x7149f3ed3b7e1851ull},
      {129.0f, 65.0f, 201, 141, 13, 0xc6801c751aa770a2ull},
  };
  std::string recorded;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", tile " << c.damaged);
    ToolkitInit();
    ASSERT_EQ(WritePhoto(path, 0, 2), "");
    ToolkitTerminate();
    if (c.damaged != ~0u) { ASSERT_TRUE(DamageTile(path, c.damaged)); }
    ToolkitInit();
    gToolkitContext->SetFillOutside(1);
    std::vector<uint8_t> page(size_t(c.width) * c.height * 4);
    page.reserve(page.size() + size_t(c.height));
    {
      FPXImageView view(Name(path), nullptr, nullptr);
      ASSERT_EQ(view.errorNumber, 0u);
      const float h = float(view.Image()->height);
      PageDescription d;
      d.image = view.Image();
      d.width = c.width;
      d.height = c.height;
      d.scale = h;
      d.xOrigin = c.x / h;
      d.yOrigin = c.y / h;
      {
        // Row by row, with each row's result: a page read stops at the first failed row.
        PageTarn t(d);
        for (int32_t row = 0; row < c.height; ++row) {
          uint8_t ok = 0;
          const uint8_t* r = t.GetRow(row, ok);
          ASSERT_NE(r, nullptr);
          std::memcpy(&page[size_t(row) * c.width * 4], r, size_t(c.width) * 4);
          page.push_back(ok);
        }
      }
      view.Close();
    }
    ToolkitReleaseFileList();
    ToolkitTerminate();
    std::remove(path.c_str());
    if (c.damaged != ~0u) {
      bool pattern = false;  // the damaged tile's grey
      for (size_t i = 0; i + 4 <= size_t(c.width) * c.height * 4 && !pattern; i += 4)
        pattern = page[i] == 0x7F && page[i + 1] == 0x7F && page[i + 2] == 0x7F && page[i + 3] == 0;
      EXPECT_TRUE(pattern);
    }
    const uint64_t got = Fnv(page);
    EXPECT_EQ(got, c.hash);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%016llxull, ", static_cast<unsigned long long>(got));
    recorded += hex;
  }
  if (HasFailure()) std::printf("page hashes: %s\n", recorded.c_str());
  rmdir(tmpl);
}

}  // namespace
