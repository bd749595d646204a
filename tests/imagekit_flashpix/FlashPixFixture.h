/*
 * Pairs the two ways the tests check a FlashPix file: reading it back through the toolkit and
 * listing it with a separate Python script. WriteImage puts Pattern pixels into a new file through
 * an FPXImageView, ReadLevel brings a level back and MaxDiff compares the two. Listing returns
 * text lines that Has and HasPrefix search and Dump joins for a failure message. The toolkit is
 * global state, started in SetUp and ended in TearDown around the test body.
 */
#pragma once
// The FlashPix tests' fixture: a toolkit per test, a temporary folder, the pattern images they write
// and read back, and the independent reader's listing.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// While alive, the only volume is one folder, so the search for a missing file stays in it.
class OneFolderVolume : public WinVolumeProvider {
 public:
  // Trailing slashes are dropped but a lone "/" is kept, so "/tmp/a/" is listed as "/tmp/a".
  explicit OneFolderVolume(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    WinVolumeInfo v;
    v.mountPoint = root;
    vols_.push_back(v);
    // Registered by plain pointer, so this object must stay alive until its destructor takes the
    // registration back.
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
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/fpxtestXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

// Runs the independent reader; lines of its listing.
inline std::vector<std::string> Listing(const std::string& file) {
  // Standard error joins the output, so a Python traceback shows up in the lines and in Dump.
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
  // A non-zero exit status fails the test but does not stop it; the lines read so far are still
  // returned.
  EXPECT_EQ(pclose(p), 0);
  return lines;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// A line shorter than the prefix does not match. A prefix ending in a space pins a whole number:
// "17 " does not match id 170.
inline bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

inline std::string Dump(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Smooth colour pattern in pixel type 0 (byte 0 unused).
inline std::vector<uint8_t> Pattern(int32_t w, int32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = 0;
      // The max with 1 keeps a one-pixel side from dividing by zero. At 300 x 200, byte 1 runs
      // from 0 to 299 * 255 / 299 = 255 and byte 3 from 64 to 127 + 64 = 191.
      p[1] = uint8_t(x * 255 / std::max(1, w - 1));
      p[2] = uint8_t(y * 255 / std::max(1, h - 1));
      p[3] = uint8_t((x + y) * 127 / std::max(1, w + h - 2) + 64);
    }
  return px;
}

inline int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int firstByte = 1) {
  int m = 0;
  // Bytes of a pixel below firstByte are skipped, and the comparison ends with the shorter vector.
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
    // The view is handed over still open, so a test can set its fields before Close; the caller
    // then closes and deletes it.
    if (keep) {
      *keep = v;
      return 0;
    }
    int32_t r = v->Close();
    delete v;
    return r;
  }

  // Sizes the buffer from the level's own dimensions; rectangle corners are inclusive, hence the -
  // 1.
  std::vector<uint8_t> ReadLevel(PHierarchicalImage* img, int32_t level) {
    int32_t w, h, c, r;
    EXPECT_EQ(img->GetLevelInfo(level, w, h, c, r), 0);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    img->ReadRectangle(0, 0, w - 1, h - 1, px.data(), level);
    return px;
  }

  // As a member it outlives TearDown, so the folder is removed after the toolkit has ended.
  TempDir dir;
};
