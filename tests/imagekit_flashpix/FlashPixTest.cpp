#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagekit/core/ColorTwist.h"
#include "foundation/FicNom.h"
#include "foundation/Volumes.h"
#include "win/WinVolumes.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/flashpix/PResolutionFlashPix.h"
#include "imagekit/flashpix/PTileFlashPix.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"
#include "ole/ole.h"
#include "support/BytesRead.h"
#include "support/FileSizeLimit.h"

namespace {

// While alive, the only volume is one folder, so the search for a missing file stays in it.
class OneFolderVolume : public WinVolumeProvider {
 public:
  explicit OneFolderVolume(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    WinVolumeInfo v;
    v.mountPoint = root;
    vols_.push_back(v);
    WinSetVolumeProvider(this);
    ResetDriveTable();
  }
  ~OneFolderVolume() override {
    WinSetVolumeProvider(nullptr);
    ResetDriveTable();
    ResetNameDataCache();
  }
  std::vector<WinVolumeInfo> Volumes() override { return vols_; }
  bool FreeSpace(const std::string&, uint64_t*, uint64_t*) override { return false; }
  bool SetLabel(const std::string&, const std::string&) override { return false; }

 private:
  std::vector<WinVolumeInfo> vols_;
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/fpxtestXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

// Runs the independent reader; lines of its listing.
std::vector<std::string> Listing(const std::string& file) {
  std::string cmd = std::string("/usr/bin/python3 ") + TESSALY_SOURCE_DIR +
                    "/tests/imagekit_flashpix/fpxcheck.py " + file + " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  EXPECT_EQ(pclose(p), 0);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Smooth colour pattern in pixel type 0 (byte 0 unused).
std::vector<uint8_t> Pattern(int32_t w, int32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = 0;
      p[1] = uint8_t(x * 255 / std::max(1, w - 1));
      p[2] = uint8_t(y * 255 / std::max(1, h - 1));
      p[3] = uint8_t((x + y) * 127 / std::max(1, w + h - 2) + 64);
    }
  return px;
}

int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int firstByte = 1) {
  int m = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (int(i % 4) >= firstByte) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

class FlashPix : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    ASSERT_NE(gToolkitContext, nullptr);
    ToolkitInterpolate = 0;
  }
  void TearDown() override { ToolkitTerminate(); }

  // Writes a w x h image of the pattern with a compression type, through a created view.
  int32_t WriteImage(const std::string& path, int32_t w, int32_t h, int32_t compression,
                     bool viewFile = false, int32_t type = 0, FPXImageView** keep = nullptr) {
    auto* v = new FPXImageView(Name(path), w, h, 11.811024f, type, 0xFFFFFF00u, compression,
                               viewFile ? 1 : 0, 0);
    EXPECT_EQ(v->errorNumber, 0u);
    if (v->errorNumber) {
      delete v;
      return -100;
    }
    auto px = Pattern(w, h);
    EXPECT_EQ(v->Image()->WriteRectangle(0, 0, w - 1, h - 1, px.data(), -1, 0), 0);
    if (keep) {
      *keep = v;
      return 0;
    }
    int32_t r = v->Close();
    delete v;
    return r;
  }

  std::vector<uint8_t> ReadLevel(PHierarchicalImage* img, int32_t level) {
    int32_t w, h, c, r;
    EXPECT_EQ(img->GetLevelInfo(level, w, h, c, r), 0);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    img->ReadRectangle(0, 0, w - 1, h - 1, px.data(), level);
    return px;
  }

  TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// Supporting functions

TEST_F(FlashPix, LevelCountsChannelSpecsAndErrorTable) {
  EXPECT_EQ(FPXLevelCount(64, 64, 64), 1);
  EXPECT_EQ(FPXLevelCount(65, 1, 64), 2);
  EXPECT_EQ(FPXLevelCount(640, 480, 64), 5);
  EXPECT_EQ(FPXLevelCount(300, 200, 64), 4);
  // RGB with premultiplied alpha.
  ColorSpaceDescription rgba;
  TypeToColorSpace(2, rgba);
  const uint32_t space = FPXColourSpace(rgba);
  EXPECT_EQ(space, 3u);
  EXPECT_EQ(FPXChannelSpec(kChannelRed, space, false, true), 0x00038000u);
  EXPECT_EQ(FPXChannelSpec(kChannelGreen, space, false, true), 0x00038001u);
  EXPECT_EQ(FPXChannelSpec(kChannelBlue, space, false, true), 0x00038002u);
  EXPECT_EQ(FPXChannelSpec(kChannelAlpha, space, false, true), 0x00037FFEu);
  EXPECT_EQ(FPXChannelSpec(kChannelMono, 1, true, false), 0x80010000u);
  for (int32_t type = 0; type < kPixelTypeCount; ++type) {
    ColorSpaceDescription d;
    TypeToColorSpace(type, d);
    for (int i = 0; i < d.count; ++i) {
      const int32_t code = d.channels[i].code;
      EXPECT_EQ(FPXChannelCode(FPXChannelSpec(code, FPXColourSpace(d), true, true), -1), code) << type;
    }
  }
  EXPECT_EQ(FPXChannelCode(0x00080001u, -1), kChannelGreen);
  EXPECT_EQ(FPXChannelCode(0x00050001u, -1), -1);
  const std::map<int32_t, int32_t> table = {{0, 0}, {2, 4}, {3, 4}, {6, 4}, {7, 7}, {12, 2},
                                            {13, 3}, {18, 14}, {62, 14}, {1000, 14}, {5, 19}};
  for (auto [ole, tk] : table) EXPECT_EQ(FPXStatusFromOleError(ole), tk) << ole;
}

TEST_F(FlashPix, ContrastAndPixelRows) {
  std::vector<uint8_t> px(256 * 4);
  for (int i = 0; i < 256; ++i) px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = uint8_t(i);
  auto copy = px;
  ASSERT_TRUE(PTileFlashPix::ApplyContrast(1.0f, 0, px.data(), 256));
  EXPECT_EQ(px, copy);
  ASSERT_TRUE(PTileFlashPix::ApplyContrast(2.0f, 0, px.data(), 256));
  // The curve keeps grey 0.43 (110 of 256) in place and spreads the rest.
  EXPECT_NEAR(px[110 * 4 + 1], 110, 1);
  EXPECT_LT(px[50 * 4 + 1], 50);
  EXPECT_GT(px[200 * 4 + 1], 200);
  EXPECT_FALSE(PTileFlashPix::ApplyContrast(2.0f, 3, px.data(), 256));

  std::vector<uint8_t> block(4096 * 4), packed(4096 * 3);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  PixelRows32To24(block.data(), packed.data());
  std::vector<uint8_t> packedPortable(4096 * 3);
  PixelRows32To24Portable(block.data(), packedPortable.data());
  EXPECT_EQ(packed, packedPortable);
  // The portable form and the one chosen for this processor (a vector form where it has one),
  // with stale bytes past the packed rows.
  for (auto widen : {PixelRows24To32Portable, PixelRows24To32}) {
    std::vector<uint8_t> back(4096 * 4, 0xEE);
    std::memcpy(back.data(), packed.data(), packed.size());
    widen(back.data());
    for (int i = 0; i < 4096; ++i) {
      EXPECT_EQ(back[i * 4], 0);
      ASSERT_EQ(std::memcmp(&back[i * 4 + 1], &block[i * 4 + 1], 3), 0) << i;
    }
  }
  std::vector<uint8_t> d(8 * 8 * 4);
  FPXFillDamaged(d.data(), 8);
  uint32_t v;
  std::memcpy(&v, &d[0], 4);
  EXPECT_EQ(v, 0x007F7F7Fu);
  std::memcpy(&v, &d[(1 * 8 + 1) * 4], 4);  // (x - y) mod 8 = 0 on the diagonal
  EXPECT_EQ(v, 0x007F7F7Fu);
  std::memcpy(&v, &d[(0 * 8 + 5) * 4], 4);
  EXPECT_EQ(v, 0u);
}

// ---------------------------------------------------------------------------------------------
// File objects

TEST_F(FlashPix, NewImageFileHoldsSummaryContentsAndClassStream) {
  const std::string path = dir.File("new.fpx");
  {
    PFileFlashPix f(Name(path), nullptr, 1);
    ASSERT_EQ(f.GetError(), 0);
    EXPECT_EQ(f.imageInfo, nullptr);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewContentsProperty(kFPXWidth, VT_UI4, &p));
    p->SetUInt32(640);
    ASSERT_TRUE(f.NewContentsProperty(kFPXHeight, VT_UI4, &p));
    p->SetUInt32(480);
    EXPECT_EQ(f.GetImageBytes(), 921600);
  }
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "root 56616000-C154-11CE-8553-00AA00A1F95B")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #SummaryInformation ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Image Contents ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream !CompObj ")) << Dump(lines);
  EXPECT_FALSE(HasPrefix(lines, "stream #Image Info"));
  EXPECT_TRUE(Has(lines, "prop #SummaryInformation 1 1252")) << Dump(lines);
  for (int id = 14; id <= 16; ++id)
    EXPECT_TRUE(Has(lines, "prop #SummaryInformation " + std::to_string(id) + " 0")) << Dump(lines);
  std::string times[4];
  for (const auto& l : lines)
    for (int id = 10; id <= 13; ++id) {
      const std::string pre = "prop #SummaryInformation " + std::to_string(id) + " ";
      if (l.compare(0, pre.size(), pre) == 0) times[id - 10] = l.substr(pre.size());
    }
  EXPECT_FALSE(times[0].empty());
  for (int i = 1; i < 4; ++i) EXPECT_EQ(times[i], times[0]);
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777218 640")) << Dump(lines);

  // Reopened: no image-info set is fine.
  PFileFlashPix r(Name(path), nullptr, 0);
  EXPECT_EQ(r.GetError(), 0);
  EXPECT_EQ(r.GetImageBytes(), 921600);
}

TEST_F(FlashPix, MissingImageContentsIsAnError) {
  const std::string path = dir.File("nocontents.fpx");
  { PFileFlashPix f(Name(path), nullptr, 1); }
  {
    IStorage* stg = nullptr;
    LPOLESTR w = OleStrFromUtf8(path.c_str());
    ASSERT_EQ(StgOpenStorage(w, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
    LPOLESTR e = OleStrFromUtf8("\x05" "Image Contents");
    EXPECT_EQ(stg->DestroyElement(e), S_OK);
    stg->Commit(0);
    stg->Release();
    CoTaskMemFree(e);
    CoTaskMemFree(w);
  }
  PFileFlashPix f(Name(path), nullptr, 0);
  EXPECT_NE(f.GetError(), 0);
  EXPECT_NE(ToolkitGetFileList(), nullptr);
  ToolkitReleaseFileList();
  FPXImageView v(Name(path), nullptr, nullptr);
  EXPECT_EQ(v.errorNumber, 26u);
  EXPECT_EQ(v.Image(), nullptr);
  ToolkitReleaseFileList();
}

TEST_F(FlashPix, ViewFileSetsCreatedOnFirstUseAndReadOnlyCloseWritesNothing) {
  const std::string path = dir.File("view.fpx");
  {
    PFileFlashPixView f(Name(path), nullptr, 1);
    ASSERT_EQ(f.errorNumber, 0u);
    EXPECT_EQ(f.transform1, nullptr);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewTransformProperty(kFPXViewContrast, VT_R4, &p));
    p->SetFloat(2.5f);
    EXPECT_NE(f.transform1, nullptr);
    EXPECT_EQ(f.Close(), 0);
  }
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "root 56616700-C154-11CE-8553-00AA00A1F95B")) << Dump(lines);
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435461 2.5")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Global Info ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Data Object 000001 ")) << Dump(lines);
  const auto before = std::filesystem::last_write_time(path);
  const auto size = std::filesystem::file_size(path);
  sleep(1);
  PFileFlashPixView r(Name(path), nullptr, 0);
  ASSERT_EQ(r.errorNumber, 0u);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(r.GetTransformProperty(kFPXViewContrast, &p));
  EXPECT_FLOAT_EQ(p->GetFloat(), 2.5f);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  EXPECT_EQ(std::filesystem::file_size(path), size);
}

// ---------------------------------------------------------------------------------------------
// Images

struct Case {
  int32_t compression;
  int tolerance;
};

TEST_F(FlashPix, ImagesReadBackAtEveryLevel) {
  for (Case c : {Case{0, 0}, Case{2, 24}}) {
    SCOPED_TRACE(c.compression);
    const std::string path = dir.File("img" + std::to_string(c.compression) + ".fpx");
    ASSERT_EQ(WriteImage(path, 300, 200, c.compression), 0);
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    PHierarchicalImage* img = v.Image();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->levelCount, 4);
    EXPECT_EQ(img->width, 300);
    EXPECT_EQ(img->height, 200);
    auto back = ReadLevel(img, 0);
    EXPECT_LE(MaxDiff(back, Pattern(300, 200)), c.tolerance);
    int32_t w, h, cols, rows;
    ASSERT_EQ(img->GetLevelInfo(0, w, h, cols, rows), 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 5);
    ASSERT_EQ(img->GetLevelInfo(3, w, h, cols, rows), 0);
    EXPECT_EQ(w, 38);
    EXPECT_EQ(h, 25);
    // The smallest level is the pattern reduced: compare against its corners' colours.
    auto small = ReadLevel(img, 3);
    EXPECT_NEAR(small[1], 0, 8 + c.tolerance);
    // (Column 37 lies beyond the crop rectangle shifted to this level.)
    EXPECT_NEAR(small[(size_t(36)) * 4 + 1], 247, 4 + c.tolerance);
    EXPECT_EQ(gToolkitFileErrorCount, 0);
    float r = 0;
    img->GetResolution(r);
    EXPECT_NEAR(r, 11.811024f, 1e-3);
  }
}

TEST_F(FlashPix, OtherPixelTypesReadBack) {
  struct TypeCase {
    int32_t type, compression, tolerance;
  };
  for (TypeCase c : {TypeCase{2, 0, 0}, TypeCase{2, 2, 24}, TypeCase{6, 2, 16}, TypeCase{6, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.compression);
    const std::string path = dir.File("t" + std::to_string(c.type) + std::to_string(c.compression) + ".fpx");
    std::vector<uint8_t> px(130 * 70 * 4);
    for (int i = 0; i < 130 * 70; ++i) {
      const int x = i % 130, y = i / 130;
      px[i * 4] = uint8_t(x * 2);
      px[i * 4 + 1] = uint8_t(y * 3);
      px[i * 4 + 2] = uint8_t(x + y);
      px[i * 4 + 3] = c.type == 2 ? 255 : uint8_t(128 + x / 2);
      if (c.compression == 1) px[i * 4 + 3] = 77;
    }
    {
      FPXImageView v(Name(path), 130, 70, 11.811024f, c.type, 0, c.compression, 0, 0);
      ASSERT_EQ(v.errorNumber, 0u);
      v.Image()->SetUseAlpha(c.type == 2);
      ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 129, 69, px.data(), -1, 0), 0);
      ASSERT_EQ(v.Close(), 0);
    }
    FPXImageView r(Name(path), nullptr, nullptr);
    ASSERT_EQ(r.errorNumber, 0u);
    auto* l0 = static_cast<PResolutionFlashPix*>(r.Image()->Level(0));
    EXPECT_EQ(r.Image()->basePixelType, c.type);
    // The image is read in its working type, 0.
    std::vector<uint8_t> back(px.size());
    r.Image()->ReadRectangle(0, 0, 129, 69, back.data(), 0);
    ConvertPixels(px.data(), 130 * 70, c.type, 0);
    EXPECT_EQ(l0->storedType, c.type);
    EXPECT_EQ(r.FpxImage()->GetUseAlpha(0), c.type == 2 ? 1 : 0);
    EXPECT_EQ(r.FpxImage()->GetUseAlpha(-1), c.type == 2 ? 1 : 0);
    // Compare the bytes the type uses.
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const int k = int(i % 4);
      if (c.type == 6 && k != 3) continue;
      worst = std::max(worst, std::abs(int(px[i]) - int(back[i])));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST_F(FlashPix, ImageStructureToTheIndependentReader) {
  const std::string path = dir.File("jpeg.fpx");
  ASSERT_EQ(WriteImage(path, 300, 200, 2), 0);
  auto lines = Listing(path);
  const std::string dump = Dump(lines);
  EXPECT_TRUE(Has(lines, "root 56616000-C154-11CE-8553-00AA00A1F95B")) << dump;
  for (int n = 0; n < 4; ++n) {
    char res[32];
    std::snprintf(res, sizeof res, "Resolution %04d", n);
    EXPECT_TRUE(Has(lines, std::string("storage ") + res + " 56616100-C154-11CE-8553-00AA00A1F95B")) << dump;
    EXPECT_TRUE(HasPrefix(lines, std::string("stream ") + res + "/Subimage 0000 Header ")) << dump;
    EXPECT_TRUE(HasPrefix(lines, std::string("stream ") + res + "/Subimage 0000 Data ")) << dump;
  }
  // Level 0 is the highest resolution number: 300 x 200 in 20 tiles, header 36 + 20 x 16 bytes.
  EXPECT_TRUE(Has(lines, "stream Resolution 0003/Subimage 0000 Header " + std::to_string(28 + 36 + 20 * 16))) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777216 4")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777218 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777219 200")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02030000) + " 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02000001) + " 25")) << dump;
  // Level 1 and below give the decimation method of the four-by-four filter; level 0 gives 0.
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02030004) + " 0")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02020004) + " 4")) << dump;
  // JPEG tables under the selectors 4 (full resolution) to 1, and the largest selector.
  for (int s = 1; s <= 4; ++s)
    EXPECT_TRUE(HasPrefix(lines, "prop #Image Contents " + std::to_string(0x03000001 + (s << 16)) + " bytes:")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x03000002) + " 4")) << dump;
  // Thumbnail 96 x 64 as a clipboard DIB; no software name in a new file.
  EXPECT_TRUE(HasPrefix(lines, "prop #SummaryInformation 17 bytes:")) << dump;
  EXPECT_FALSE(HasPrefix(lines, "prop #SummaryInformation 18 "));
  PFileFlashPix f(Name(path), nullptr, 0);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(f.GetSummaryProperty(kSummaryThumbnail, &p));
  const OLEClipData* clip = p->GetClipData();
  ASSERT_NE(clip, nullptr);
  ASSERT_GE(clip->cbSize, 48u);
  uint32_t tw, th;
  std::memcpy(&tw, clip->pClipData + 12, 4);
  std::memcpy(&th, clip->pClipData + 16, 4);
  EXPECT_EQ(tw, 96u);
  EXPECT_EQ(th, 64u);
}

TEST_F(FlashPix, SingleColourTilesAndPartialTiles) {
  const std::string path = dir.File("single.fpx");
  {
    FPXImageView v(Name(path), 74, 64, 11.811024f, 0, 0xFFFFFF00u, 1, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> px(74 * 64 * 4);
    for (int i = 0; i < 74 * 64; ++i) {
      px[i * 4 + 1] = 0xFF;
      px[i * 4 + 2] = 0x80;
      px[i * 4 + 3] = uint8_t(i % 74 < 64 ? 0x10 : (i % 74) * 3);
    }
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 73, 63, px.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  auto* l0 = static_cast<PResolutionFlashPix*>(v.Image()->Level(0));
  ASSERT_EQ(l0->EnsureLoaded(), 0);
  auto* t0 = static_cast<PTileFlashPix*>(l0->TileAt(0));
  auto* t1 = static_cast<PTileFlashPix*>(l0->TileAt(1));
  // The first tile is one colour (bytes FF 80 10 in a three-channel level), the edge tile is not.
  EXPECT_EQ(t0->fpxCompression, 1);
  EXPECT_EQ(t0->subValue, 0);
  EXPECT_EQ(t0->fpxSubtype, 0x001080FFu);
  EXPECT_EQ(t1->fpxCompression, 0);
  EXPECT_EQ(t1->width, 10);
  // The edge tile was stored as a full 64 x 64 tile, three bytes per pixel.
  EXPECT_EQ(t1->subValue, 64 * 64 * 3);
  std::vector<uint8_t> back(74 * 64 * 4);
  ASSERT_EQ(v.Image()->ReadRectangle(0, 0, 73, 63, back.data(), 0), 0);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(back[3], 0x10);
  EXPECT_EQ(back[(64 * 74 - 1) * 4 + 3], uint8_t(73 * 3));
}

// A tile written whole in one call, one written in two halves, one written in part (the rest is
// the background) and one not written at all (all background).
TEST_F(FlashPix, TilesWrittenWholeInPartsOrNotAtAll) {
  const std::string path = dir.File("parts.fpx");
  auto pattern = [](int x, int y, int k) { return uint8_t(k == 0 ? 0 : (x * 7 + y * 13 + k * 51) & 0xFF); };
  auto block = [&](int x0, int y0, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * w + x) * 4 + k] = pattern(x0 + x, y0 + y, k);
    return px;
  };
  {
    FPXImageView v(Name(path), 128, 128, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 63, 63, block(0, 0, 64, 64).data(), -1, 0), 0);
    ASSERT_EQ(v.Image()->WriteRectangle(64, 0, 127, 31, block(64, 0, 64, 32).data(), -1, 0), 0);
    ASSERT_EQ(v.Image()->WriteRectangle(64, 32, 127, 63, block(64, 32, 64, 32).data(), -1, 0), 0);
    ASSERT_EQ(v.Image()->WriteRectangle(10, 74, 20, 84, block(10, 74, 11, 11).data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  std::vector<uint8_t> back(128 * 128 * 4);
  ASSERT_EQ(v.Image()->ReadRectangle(0, 0, 127, 127, back.data(), 0), 0);
  const uint8_t* background = &back[(127 * 128 + 127) * 4];
  EXPECT_NE(std::vector<uint8_t>(background + 1, background + 4), std::vector<uint8_t>(3, 0));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool written = y < 64 || (x >= 10 && x <= 20 && y >= 74 && y <= 84);
      for (int k = 1; k < 4; ++k)
        ASSERT_EQ(back[(size_t(y) * 128 + x) * 4 + k], written ? pattern(x, y, k) : background[k])
            << x << ", " << y << " byte " << k;
    }
}

TEST_F(FlashPix, CreatedJpegSubtypesAndTablesSelectors) {
  PFlashPixImage mono(Name(dir.File("m.fpx")), 100, 80, 11.8f, 7, 0, 2, 0);
  EXPECT_EQ(mono.GetJpegSubtype(), 0x01001100u);
  mono.discard = 1;
  PFlashPixImage rgb(Name(dir.File("c.fpx")), 200, 150, 11.8f, 0, 0, 2, 0);
  ASSERT_EQ(rgb.Ready(), 0);
  ASSERT_EQ(rgb.levelCount, 3);
  for (int i = 0; i < 3; ++i) {
    auto* l = static_cast<PResolutionFlashPix*>(rgb.Level(i));
    EXPECT_EQ(l->tablesSelector, 3 - i);
    EXPECT_EQ(l->defaultJpegSubtype, (uint32_t(3 - i) << 24) | 0x012200u);
    EXPECT_EQ(l->ResolutionNumber(), 2 - i);
  }
  rgb.discard = 1;
  EXPECT_EQ(rgb.Commit(), 0);
}

double MeanDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (i % 4 != 0) {
      sum += std::abs(int(a[i]) - int(b[i]));
      ++n;
    }
  return n ? sum / double(n) : 0;
}

// Tiles rewritten at another JPEG quality than the file was made with decode with their own
// tables, and the tiles left alone with theirs.
TEST_F(FlashPix, TilesRewrittenAtAnotherQualityKeepTheirTables) {
  const std::string path = dir.File("quality.fpx");
  const int32_t w = 256, h = 128;
  auto first = Pattern(w, h);
  {
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    v.FpxImage()->SetJpegQuality(200);  // coarse
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, w - 1, h - 1, first.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  // The left half is rewritten, in a new session at the finest quality.
  std::vector<uint8_t> second(size_t(w / 2) * h * 4);
  for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(255 - first[(i / (w * 2)) * w * 4 + i % (w * 2)]);
  {
    FPXImageView v(Name(path), nullptr, 2, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    v.FpxImage()->SetJpegQuality(0);
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, w / 2 - 1, h - 1, second.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  std::vector<uint8_t> left(second.size()), right(second.size()), firstRight(second.size());
  ASSERT_EQ(r.Image()->ReadRectangle(0, 0, w / 2 - 1, h - 1, left.data(), 0), 0);
  ASSERT_EQ(r.Image()->ReadRectangle(w / 2, 0, w - 1, h - 1, right.data(), 0), 0);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&firstRight[size_t(y) * w * 2], &first[(size_t(y) * w + w / 2) * 4], size_t(w) * 2);
  EXPECT_LT(MeanDiff(left, second), 4.0);
  EXPECT_LT(MeanDiff(right, firstRight), 8.0);
}

TEST_F(FlashPix, DiscardedImageWritesNothing) {
  const std::string path = dir.File("discard.fpx");
  FPXImageView* v = nullptr;
  ASSERT_EQ(WriteImage(path, 100, 100, 0, true, 0, &v), 0);
  v->discard = 1;
  EXPECT_EQ(v->Close(), 0);
  EXPECT_EQ(v->Close(), 0);
  delete v;
  auto lines = Listing(path);
  EXPECT_FALSE(HasPrefix(lines, "prop #SummaryInformation 17 ")) << Dump(lines);
  EXPECT_FALSE(HasPrefix(lines, "prop #Data Object 000001 268435456 ")) << Dump(lines);
}

// ---------------------------------------------------------------------------------------------
// Image views

TEST_F(FlashPix, ViewFileParametersRoundTrip) {
  const std::string path = dir.File("params.fpx");
  FPXImageView* v = nullptr;
  ASSERT_EQ(WriteImage(path, 300, 200, 2, true, 0, &v), 0);
  v->region[0] = v->region[1] = 0.25f;
  v->region[2] = v->region[3] = 0.5f;
  v->filtering = 0.5f;
  v->contrastValue = 1.5f;
  v->aspectRatio = 1.25f;
  v->spatial[3] = 0.1f;  // x0
  v->spatial[8] = 0.01f;  // px
  v->twist[0] = 1.2f;
  EXPECT_EQ(v->Close(), 0);
  delete v;

  auto lines = Listing(path);
  const std::string dump = Dump(lines);
  EXPECT_TRUE(Has(lines, "root 56616700-C154-11CE-8553-00AA00A1F95B")) << dump;
  EXPECT_TRUE(Has(lines, "storage Data Object Store 000001 56616000-C154-11CE-8553-00AA00A1F95B")) << dump;
  EXPECT_TRUE(HasPrefix(lines, "storage Data Object Store 000001/Resolution 0003 ")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 268435456 200")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 268435457 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 65792 65537")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Global Info 65793 1")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435458 0.5")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435461 1.5")) << dump;
  EXPECT_TRUE(HasPrefix(lines, "prop #SummaryInformation 17 bytes:")) << dump;

  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  ASSERT_NE(r.ViewFile(), nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.readFlags[i], 1) << i;
  const float h = r.imageHeight;
  EXPECT_NEAR(h, 200 / 11.811024f, 1e-3);
  EXPECT_FLOAT_EQ(r.regionX0, h / 4);
  EXPECT_FLOAT_EQ(r.regionY1, 3 * h / 4);
  EXPECT_FLOAT_EQ(r.aspectRatio, 1.25f);
  EXPECT_FLOAT_EQ(r.resultWidth, 1.25f * r.resultHeight);
  EXPECT_FLOAT_EQ(r.contrast, 1.5f);
  EXPECT_TRUE(r.ContrastActive());
  EXPECT_FLOAT_EQ(r.filteringValue, 0.5f);
  EXPECT_TRUE(r.ColorTwistActive());
  EXPECT_FLOAT_EQ(r.spatial[3], 0.1f);
  EXPECT_FLOAT_EQ(r.transform.a, h);
  EXPECT_FLOAT_EQ(r.transform.x0, h * 0.1f);
  EXPECT_FLOAT_EQ(r.transform.px, 0.01f);
  // Contrast and twist apply to the tiles read through the view.
  auto px = ReadLevel(r.Image(), 0);
  EXPECT_GT(MaxDiff(px, Pattern(300, 200)), 20);
}

// Transform values that are not finite read as absent: the view uses its defaults for them.
TEST_F(FlashPix, NonFiniteViewParametersReadAsAbsent) {
  const std::string path = dir.File("nan.fpx");
  FPXImageView* v = nullptr;
  ASSERT_EQ(WriteImage(path, 128, 64, 0, true, 0, &v), 0);
  const float nan = std::nanf(""), inf = INFINITY;
  v->aspectRatio = inf;
  v->filtering = nan;
  v->contrastValue = nan;
  v->twist[0] = nan;
  v->spatial[0] = inf;
  v->region[2] = nan;
  EXPECT_EQ(v->Close(), 0);
  delete v;
  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.readFlags[i], 0) << i;
  EXPECT_FALSE(r.ContrastActive());
  EXPECT_FALSE(r.ColorTwistActive());
  auto px = ReadLevel(r.Image(), 0);
  EXPECT_EQ(MaxDiff(px, Pattern(128, 64)), 0);
}

TEST_F(FlashPix, PlainImageViewHasDefaults) {
  const std::string path = dir.File("plain.fpx");
  ASSERT_EQ(WriteImage(path, 200, 300, 0), 0);
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  EXPECT_EQ(v.ViewFile(), nullptr);
  EXPECT_FLOAT_EQ(v.region[2], v.aspectRatio);
  EXPECT_FLOAT_EQ(v.region[3], 1.0f);
  EXPECT_FALSE(v.ContrastActive());
  EXPECT_FALSE(v.FilteringActive());
  EXPECT_FALSE(v.ColorTwistActive());
  auto px = ReadLevel(v.Image(), 0);
  EXPECT_EQ(MaxDiff(px, Pattern(200, 300)), 0);
}

TEST_F(FlashPix, ThumbnailOfATallViewFile) {
  const std::string path = dir.File("tall.fpx");
  ASSERT_EQ(WriteImage(path, 200, 300, 0, true), 0);
  PFileFlashPixView f(Name(path), nullptr, 0);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(f.GetSummaryProperty(kSummaryThumbnail, &p));
  const OLEClipData* clip = p->GetClipData();
  ASSERT_NE(clip, nullptr);
  uint32_t tw, th;
  std::memcpy(&tw, clip->pClipData + 12, 4);
  std::memcpy(&th, clip->pClipData + 16, 4);
  EXPECT_EQ(tw, 64u);
  EXPECT_EQ(th, 96u);
}

TEST_F(FlashPix, ForeignClassIsRefused) {
  const std::string path = dir.File("other.cfb");
  IStorage* stg = nullptr;
  LPOLESTR w = OleStrFromUtf8(path.c_str());
  ASSERT_EQ(StgCreateDocfile(w, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  stg->Release();
  CoTaskMemFree(w);
  FPXImageView v(Name(path), nullptr, nullptr);
  EXPECT_EQ(v.errorNumber, 26u);
  EXPECT_EQ(v.Image(), nullptr);
  OneFolderVolume volume(dir.File(""));
  FPXImageView missing(Name(dir.File("none.fpx")), nullptr, nullptr);
  EXPECT_EQ(missing.errorNumber, 4u);
}

TEST_F(FlashPix, ModifiedFileGetsTheSoftwareNameInPlaceOfTheOldOne) {
  const std::string path = dir.File("soft.fpx");
  ASSERT_EQ(WriteImage(path, 64, 64, 0), 0);
  {
    PFileFlashPix f(Name(path), nullptr, 2);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewSummaryProperty(kSummaryAppName, VT_LPSTR, &p));
    p->SetText("Other Program");
  }
  {
    FPXImageView v(Name(path), nullptr, 2, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    EXPECT_EQ(v.Close(), 0);
  }
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "prop #SummaryInformation 18 text:Reference Implementation")) << Dump(lines);
}

TEST_F(FlashPix, FailedCommitsAreReported) {
  for (bool viewFile : {false, true}) {
    SCOPED_TRACE(viewFile);
    const std::string path = dir.File(viewFile ? "full-view.fpx" : "full.fpx");
    FPXImageView* v = nullptr;
    ASSERT_EQ(WriteImage(path, 640, 480, 0, viewFile, 0, &v), 0);
    int32_t r;
    {
      FileSizeLimit limit(std::filesystem::file_size(path));
      r = v->Close();
    }
    EXPECT_EQ(r, 19);
    delete v;
    ToolkitReleaseFileList();
  }
}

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
// after its block was read takes its entry from it).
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
  int64_t cost[3], nextRow[3];
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t w = sizes[k].w, h = sizes[k].h;
    const std::string path = dir.File("photo" + std::to_string(w) + ".fpx");
    write(path, w, h);
    const int64_t before = BytesReadSoFar();
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> px(64 * 64 * 4);
    ASSERT_EQ(v.Image()->ReadRectangle(w - 192, 64, w - 129, 127, px.data(), 0), 0);
    cost[k] = BytesReadSoFar() - before;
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

}  // namespace

namespace {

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
