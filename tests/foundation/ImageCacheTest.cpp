// The image cache with a file handler written here: a tiny raw format converted into TARN copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/images/FileImageObject.h"
#include "foundation/BinaryStream.h"
#include "foundation/ImageCache.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

constexpr uint32_t kRawCode = TypeCode("RAWI");
constexpr uint32_t kTarnCode = TypeCode("TARN");

// "RAWI", width and height bytes, then width x height x 3 bytes.
class RawType : public FileType {
 public:
  RawType() : FileType(String("Raw test image"), String("rawi"), kRawCode) {}
  short ProbeContent(const NFSName& file) override {
    MBString p;
    file->GetNativePath(p);
    std::ifstream in(p.CStr(), std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return std::string(magic, 4) == "RAWI";
  }
};

class RawImage : public TImageObject {
 public:
  explicit RawImage(const NFSName& f) : file(f) {}
  int32_t OpenAsSource() override {
    MBString p;
    file->GetNativePath(p);
    std::ifstream in(p.CStr(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 6) return kErrBadFile;
    SetWidth(b[4]);
    SetHeight(b[5]);
    bytes = b;
    ++opened;
    return bytes.size() >= 6 + size_t(width) * height * 3 ? 0 : kErrBadFile;
  }
  int32_t CanGiveAnyRect() override { return 1; }
  int16_t BeginAsSource(int32_t& err, const IntRect&) override {
    err = 0;
    return 1;
  }
  int16_t GetRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    if (dieAtRow >= 0 && r.top >= dieAtRow) _exit(0);  // a conversion killed midway
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x) {
        const uint8_t* p = bytes.data() + 6 + (size_t(r.top + y) * width + size_t(r.left + x)) * 3;
        b.RowAddress(y)[x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    err = 0;
    return 1;
  }
  int16_t EndAsSource(int32_t& err) override {
    err = 0;
    return 1;
  }
  NFSName file;
  std::vector<uint8_t> bytes;
  static inline int opened = 0;
  static inline int dieAtRow = -1;
};

// The raw format written: colour, or grey (each pixel's three bytes their mean).
class RawWriter : public RawImage {
 public:
  RawWriter(const NFSName& f, bool g) : RawImage(f), grey(g) {}
  int32_t CanTakeAnyRect() override { return 1; }
  int16_t BeginAsDest(int32_t& err, const IntRect&) override {
    out.assign(6 + size_t(width) * height * 3, 0);
    std::memcpy(out.data(), "RAWI", 4);
    out[4] = uint8_t(width);
    out[5] = uint8_t(height);
    err = 0;
    return 1;
  }
  int16_t PutRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x) {
        const uint32_t v = b.RowAddress(y)[x];
        uint8_t c[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        if (grey) c[0] = c[1] = c[2] = uint8_t((c[0] + c[1] + c[2]) / 3);
        std::memcpy(out.data() + 6 + (size_t(r.top + y) * width + size_t(r.left + x)) * 3, c, 3);
      }
    err = 0;
    return 1;
  }
  int16_t EndAsDest(int32_t& err, TProgressMonitor*) override {
    MBString p;
    file->GetNativePath(p);
    std::ofstream o(p.CStr(), std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    err = o.good() ? 0 : kErrWrite;
    return err == 0;
  }
  void GetPixelFormat(int32_t* colour, int32_t* bits) override {
    if (colour) *colour = grey ? 0 : 1;
    if (bits) *bits = grey ? 8 : 24;
  }
  bool grey;
  std::vector<uint8_t> out;
};

constexpr uint32_t kGreyCode = TypeCode("GRYI");

class GreyType : public FileType {
 public:
  GreyType() : FileType(String("Grey test image"), String("gryi"), kGreyCode) {}
};

uint64_t gFreeKB = 1 << 30;
uint64_t Probe(const NFSName&) { return gFreeKB; }

class TestCache : public ImageCache {
 public:
  using ImageCache::ImageCache;
  bool AcceptEntry(const NFSName&, const FileTypePtr&) override { return true; }
  TImageObject* OpenImage(const NFSName& file, const FileTypePtr& type) override {
    if (!type.Get()) return nullptr;
    if (type->GetTypeCode() == kRawCode) return new RawWriter(file, false);
    if (type->GetTypeCode() == kGreyCode) return new RawWriter(file, true);
    if (type->GetTypeCode() == kTarnCode) return new TTarnImageObject(file);
    return nullptr;
  }
  void SetTotal(uint64_t t) { totalSize = t; }
};

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    char tmpl[] = "/tmp/image_cache_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    gFreeKB = 1 << 30;
    ImageCache::SetFreeSpaceProbe(Probe);
    RawImage::opened = 0;
  }
  void TearDown() override {
    ImageCache::SetFreeSpaceProbe(nullptr);
    ToolkitReleaseFileList();
    PTile::PurgeTiles(nullptr, true);
    ToolkitTerminate();
    PTile::FreeCacheTables();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  NFSName Folder(const std::string& sub = "cache") const { return NFSName((dir + "/" + sub).c_str()); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }
  FicNom Photo(const std::string& name, uint8_t seed = 1, time_t mtime = 1000000) {
    const std::string p = Path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    std::string b = "RAWI";
    b += char(20);
    b += char(10);
    for (int i = 0; i < 20 * 10 * 3; ++i) b += char(uint8_t(i * seed));
    out << b;
    out.close();
    utimbuf t{mtime, mtime};
    utime(p.c_str(), &t);
    return FicNom(NFSName(p.c_str()), FileTypePtr::ConstructFromPointer(raw));
  }
  FileTypePtr Tarn() const { return FileTypePtr::ConstructFromCode(kTarnCode); }

  std::string dir;
  RawType* raw = new RawType;
  FileTypePtr rawHold{raw};
};

TEST_F(ImageCacheTest, RegisteredHandlersIdentifyFilesInOrder) {
  TestCache cache(Folder(), 1 << 30);
  Photo("a.rawi");
  EXPECT_EQ(cache.IdentifyFile(NFSName(Path("a.rawi").c_str()))->GetTypeCode(), kUnknownTypeCode);
  cache.AddFileType(rawHold, true, false, true);
  EXPECT_EQ(cache.TypeFlags(0), 5);
  EXPECT_EQ(cache.IdentifyFile(NFSName(Path("a.rawi").c_str()))->GetTypeCode(), kRawCode);
  std::ofstream(Path("b.rawi")) << "not raw";
  EXPECT_EQ(cache.IdentifyFile(NFSName(Path("b.rawi").c_str()))->GetTypeCode(), kUnknownTypeCode);
}

TEST_F(ImageCacheTest, CopiesAreMadeOnceReusedAndRebuiltWhenThePhotoChanges) {
  const FicNom photo = Photo("photo.rawi");
  std::string first;
  {
    TestCache cache(Folder(), 1 << 30);
    FicNom copy;
    ASSERT_EQ(cache.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    MBString p;
    copy->GetNativePath(p);
    first = p.CStr();
    EXPECT_EQ(first, Path("cache/photo_1.trn"));
    EXPECT_TRUE(Exists(Path("cache/cachfile.sic")));
    // The index is the user's alone at every save, whatever the umask.
    struct stat st {};
    ASSERT_EQ(::stat(Path("cache/cachfile.sic").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(cache.IsFileInUse(photo));
    FicNom again;
    ASSERT_EQ(cache.GetWorkingCopy(again, Tarn(), photo, nullptr, nullptr), 0);
    EXPECT_TRUE(again.Equals(copy));
    EXPECT_EQ(RawImage::opened, 1);
    cache.ReleaseEntry(copy);
    cache.ReleaseEntry(copy);
    EXPECT_FALSE(cache.IsFileInUse(photo));
  }
  // A new run reads the index and reuses the copy.
  {
    TestCache cache(Folder(), 1 << 30);
    ASSERT_EQ(cache.EntryCount(), 1u);
    FicNom copy;
    ASSERT_EQ(cache.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    EXPECT_EQ(RawImage::opened, 1);
    // The photo changes while its copy is in use: a second copy, both entries kept.
    Photo("photo.rawi", 3, 2000000);
    FicNom fresh;
    ASSERT_EQ(cache.GetWorkingCopy(fresh, Tarn(), photo, nullptr, nullptr), 0);
    EXPECT_EQ(RawImage::opened, 2);
    EXPECT_FALSE(fresh.Equals(copy));
    EXPECT_EQ(cache.EntryCount(), 2u);
    cache.ReleaseEntry(copy);
    cache.ReleaseEntry(fresh);
  }
  // At the next start the stale entry goes with its file.
  TestCache cache(Folder(), 1 << 30);
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_FALSE(Exists(first));
}

// A working copy saved into a file that keeps less (here grey) is made anew from the saved file:
// the copy the cache keeps then shows what the file holds.
TEST_F(ImageCacheTest, ACopySavedIntoAPoorerFormatIsRebuiltFromTheSavedFile) {
  const FicNom photo = Photo("photo.rawi", 7);
  // The edited working copy: a colour copy of the photo, outside the cache.
  {
    TestCache work(Folder("work"), 1 << 30);
    FicNom copy;
    ASSERT_EQ(work.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    MBString p;
    copy->GetNativePath(p);
    std::filesystem::copy_file(p.CStr(), Path("edited.trn"));
    work.ReleaseEntry(copy);
  }
  FileTypePtr grey = FileTypePtr::ConstructFromPointer(new GreyType);
  TestCache cache(Folder(), 1 << 30);
  NFSName edited(Path("edited.trn").c_str());
  const NFSName saved(Path("saved.gryi").c_str());
  ASSERT_EQ(cache.AddEntry(edited, Tarn(), saved, grey, nullptr, nullptr, 0), 0);
  ASSERT_TRUE(Exists(Path("saved.gryi")));
  ASSERT_TRUE(cache.IsFileInUse(edited));
  // Read the cached copy back into a colour file: every pixel is grey, as in the saved file.
  int32_t err = 0;
  TTarnImageObject cached(edited);
  RawWriter readBack(NFSName(Path("back.rawi").c_str()), false);
  ASSERT_TRUE(cached.CopyTo(&readBack, err, nullptr, nullptr, 0, nullptr, 1));
  ASSERT_EQ(err, 0);
  ASSERT_EQ(readBack.out.size(), 6u + 20 * 10 * 3);
  int coloured = 0;
  for (size_t i = 6; i + 2 < readBack.out.size(); i += 3)
    if (readBack.out[i] != readBack.out[i + 1] || readBack.out[i + 1] != readBack.out[i + 2]) ++coloured;
  EXPECT_EQ(coloured, 0);
  // The rebuilt copy is fresh: asking for the saved file's working copy reuses it.
  FicNom again;
  ASSERT_EQ(cache.GetWorkingCopy(again, Tarn(), FicNom(saved, grey), nullptr, nullptr), 0);
  EXPECT_TRUE(again.Equals(edited));
  cache.ReleaseEntry(again);
  cache.ReleaseEntry(edited);
}

TEST_F(ImageCacheTest, LimitIsHalfTheRoomAndNeverAboveMaxsize) {
  TestCache cache(Folder(), 40u << 20);
  struct Case {
    uint64_t freeKB, total, limit;
  } cases[] = {{100 << 10, 0, 40u << 20}, {10 << 10, 20u << 20, 15u << 20}, {uint64_t(64) << 30, 0, 40u << 20}};
  for (const Case& c : cases) {
    gFreeKB = c.freeKB;
    cache.SetTotal(c.total);
    EXPECT_EQ(cache.GetCacheLimit(), c.limit) << c.freeKB;
  }
  cache.SetTotal(0);
}

TEST_F(ImageCacheTest, TrimmingEvictsIdleCopiesOldestFirstAndStops) {
  TestCache cache(Folder(), 1 << 30);
  FicNom a, b, c;
  ASSERT_EQ(cache.GetWorkingCopy(a, Tarn(), Photo("a.rawi"), nullptr, nullptr), 0);
  ASSERT_EQ(cache.GetWorkingCopy(b, Tarn(), Photo("b.rawi"), nullptr, nullptr), 0);
  ASSERT_EQ(cache.GetWorkingCopy(c, Tarn(), Photo("c.rawi"), nullptr, nullptr), 0);
  cache.ReleaseEntry(a);
  cache.ReleaseEntry(c);
  cache.SetSizeLimit(1);
  cache.Trim();  // b is in use and stays
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_TRUE(cache.IsFileInUse(b));
  cache.ReleaseEntry(b);  // over the limit: dropped at release
  EXPECT_EQ(cache.EntryCount(), 0u);
  EXPECT_FALSE(Exists(Path("cache/cachfile.sic")));
}

// Forgetting a photo drops its idle copies and leaves a copy in use, and the other photos' copies.
TEST_F(ImageCacheTest, ForgettingAPhotoDropsItsIdleCopiesOnly) {
  TestCache cache(Folder(), 1 << 30);
  const FicNom a = Photo("a.rawi"), b = Photo("b.rawi");
  FicNom copyA, copyB;
  ASSERT_EQ(cache.GetWorkingCopy(copyA, Tarn(), a, nullptr, nullptr), 0);
  ASSERT_EQ(cache.GetWorkingCopy(copyB, Tarn(), b, nullptr, nullptr), 0);
  cache.ReleaseEntry(copyB);
  cache.ForgetSource(a);  // in use: stays
  EXPECT_EQ(cache.EntryCount(), 2u);
  cache.ReleaseEntry(copyA);
  cache.ForgetSource(a);
  ASSERT_EQ(cache.EntryCount(), 1u);
  EXPECT_TRUE(cache.EntryAt(0)->sourceFile.Equals(b));
  EXPECT_FALSE(copyA->Exists());
  EXPECT_TRUE(copyB->Exists());
}

TEST_F(ImageCacheTest, NamesCountUpAndLongBaseNamesAreCut) {
  TestCache cache(Folder(), 1 << 30);
  const std::string longName(250, 'n');
  FicNom a, b;
  ASSERT_EQ(cache.GetWorkingCopy(a, Tarn(), Photo(longName + ".rawi"), nullptr, nullptr), 0);
  ASSERT_EQ(cache.GetWorkingCopy(b, FileTypePtr::ConstructFromCode(kTarnCode), Photo(longName + ".rawi", 2, 5),
                                 nullptr, nullptr),
            0);
  MBString pa, pb;
  a->GetNativePath(pa);
  b->GetNativePath(pb);
  EXPECT_EQ(std::string(pa.CStr()), Path("cache/" + std::string(249, 'n') + "_1.trn"));
  EXPECT_EQ(std::string(pb.CStr()), Path("cache/" + std::string(249, 'n') + "_2.trn"));
  cache.ReleaseEntry(a);
  cache.ReleaseEntry(b);
}

TEST_F(ImageCacheTest, IndexNamingFilesOutsideTheCacheFolderDeletesNothing) {
  // A cache kept in one folder writes its index; that index is then placed in another cache
  // folder, where every copy it names lies outside.
  const FicNom photo = Photo("p.rawi");
  {
    TestCache other(Folder("elsewhere"), 1 << 30);
    FicNom copy;
    ASSERT_EQ(other.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    other.ReleaseEntry(copy);
  }
  ASSERT_EQ(mkdir(Path("cache").c_str(), 0700), 0);
  ASSERT_EQ(std::rename(Path("elsewhere/cachfile.sic").c_str(), Path("cache/cachfile.sic").c_str()), 0);
  std::remove(Path("p.rawi").c_str());  // every entry is now stale
  TestCache cache(Folder(), 1 << 30);
  EXPECT_EQ(cache.EntryCount(), 0u);
  EXPECT_TRUE(Exists(Path("elsewhere/p_1.trn")));
}

// A conversion killed midway never leaves a copy under a copy's name; at the next start the cache
// removes its partial file and the copies its index does not know, and nothing else.
TEST_F(ImageCacheTest, AConversionKilledMidwayLeavesNothingAfterTheNextStart) {
  const FicNom photo = Photo("photo.rawi");
  const pid_t child = fork();
  if (child == 0) {
    RawImage::dieAtRow = 0;
    TestCache cache(Folder(), 1 << 30);
    FicNom copy;
    cache.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(Exists(Path("cache/photo_1.trn")));
  // A copy under a copy's name that no index names (left by an older run), and a user's file.
  std::ofstream(Path("cache/lost_7.trn")) << "a copy the index does not know";
  std::ofstream(Path("cache/notes_1.txt")) << "not a copy";
  {
    TestCache cache(Folder(), 1 << 30);
    EXPECT_EQ(cache.EntryCount(), 0u);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Path("cache"))) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"notes_1.txt"});
    // The conversion made again is complete and indexed.
    FicNom copy;
    ASSERT_EQ(cache.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    EXPECT_TRUE(Exists(Path("cache/photo_1.trn")));
    cache.ReleaseEntry(copy);
  }
  TestCache cache(Folder(), 1 << 30);
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_TRUE(Exists(Path("cache/photo_1.trn")));
}

// The default cache folder and the working copies an older version left open to others (0755,
// 0644) are the user's alone once the cache is set up.
TEST_F(ImageCacheTest, TheDefaultFolderLeftOpenByAnOlderVersionIsMadePrivate) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string was = saved ? saved : "";
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const std::string folder = Path("Tessaly/Image Cache");
  const FicNom photo = Photo("photo.rawi");
  std::string copyPath;
  {
    TestCache cache;
    FicNom copy;
    ASSERT_EQ(cache.GetWorkingCopy(copy, Tarn(), photo, nullptr, nullptr), 0);
    MBString p;
    copy->GetNativePath(p);
    copyPath = p.CStr();
    cache.ReleaseEntry(copy);
  }
  ASSERT_EQ(std::filesystem::path(copyPath).parent_path(), std::filesystem::path(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(copyPath.c_str(), 0644), 0);
  {
    TestCache cache;
    EXPECT_EQ(cache.EntryCount(), 1u);
  }
  if (saved)
    setenv("XDG_DATA_HOME", was.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  struct stat st {};
  for (const std::string& p : {folder, copyPath}) {
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 077, 0u) << p;
  }
}

// A copy the cache's disk has no room for is not begun.
TEST_F(ImageCacheTest, ACopyWithoutRoomOnTheDiskIsNotBegun) {
  class SizedCache : public TestCache {
   public:
    using TestCache::TestCache;
    uint64_t BytesOfCopy(const NFSName&, const FileTypePtr&) override { return uint64_t(8) << 30; }
  };
  SizedCache cache(Folder(), 1 << 30);
  gFreeKB = 4 << 20;
  FicNom copy;
  EXPECT_EQ(cache.GetWorkingCopy(copy, Tarn(), Photo("photo.rawi"), nullptr, nullptr), kErrDiskFull);
  EXPECT_EQ(RawImage::opened, 0);
  gFreeKB = 16 << 20;
  EXPECT_EQ(cache.GetWorkingCopy(copy, Tarn(), Photo("photo.rawi"), nullptr, nullptr), 0);
  cache.ReleaseEntry(copy);
}

}  // namespace
