// Pictures and the image-file service on real FlashPix and TARN files, and the picture chunk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "MemoryGridTable.h"
#include "engine/images/MaskClone.h"
#include "engine/images/FileImageObject.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/Search.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"
#include "imagekit/tarn/PTarnImage.h"

namespace {

// Runs the image-file service against photos made on the spot in a temporary folder, whose pixels
// encode their own coordinates so that a sample shows where it was read. Project tests write
// pictures as chunks and read them back, resetting the service's save ids before each pass.
// Failures go to a recording reporter, whose codes and file names are compared exactly. Later
// tests snapshot photos, hold file locks, plant links and answer the locate questions through
// global hooks that have to be set back. Pictures are closed through the service before the
// fixture deletes it, apart from those a test keeps on its stack.
constexpr uint32_t kFPix = TypeCode("FPix");

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
    // array.
    char tmpl[] = "/tmp/picture_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The service reports to a member of the fixture, which outlives it because TearDown deletes
    // the service.
    service = new TImageFileService(nullptr, nullptr, nullptr, &reporter);
  }
  void TearDown() override {
    // The service goes first, then the toolkit's tile cache tables, and the folder last, after the
    // users of its files.
    delete service;
    PTile::FreeCacheTables();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // The type defaults to FlashPix; project files are named with type 0.
  FicNom Ref(const std::string& name, uint32_t type = kFPix) const {
    return FicNom(NFSName((dir + "/" + name).c_str()), FileTypePtr::ConstructFromCode(type));
  }
  // A w x h FlashPix file: pixel (x, y) = (0, x, y, x ^ y) in toolkit byte order.
  // With viewFile the image is kept inside a view file.
  void MakeFpx(const std::string& name, int32_t w, int32_t h, bool viewFile = false) {
    auto* v = new FPXImageView(Ref(name), w, h, 11.811024f, 0, 0xFFFFFF00u, 0, viewFile ? 1 : 0, 0);
    ASSERT_EQ(v->errorNumber, 0u);
    std::vector<uint8_t> px(size_t(w * h) * 4);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = px.data() + size_t(y * w + x) * 4;
        p[0] = 0;
        // The byte wraps at 256, so in a 300-pixel-wide photo column 256 looks like column 0. The
        // tests sample small coordinates, where the value is the column itself.
        p[1] = uint8_t(x);
        p[2] = uint8_t(y);
        p[3] = uint8_t(x ^ y);
      }
    // The corners are inclusive, hence w - 1 and h - 1 for the whole image.
    ASSERT_EQ(v->Image()->WriteRectangle(0, 0, w - 1, h - 1, px.data(), -1, 0), 0);
    v->Close();
    delete v;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
  RecordingReporter reporter;
  TImageFileService* service = nullptr;
};

TEST_F(PictureTest, PicturesOfOneFileShareItsImageUntilTheLastCloses) {
  MakeFpx("a.fpx", 100, 50);
  TImagePicture* p1 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p1, nullptr);
  TImagePicture* p2 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p1->Image(), p2->Image());
  EXPECT_EQ(TImagePicture::PictureCount(p1->Image()), 2);
  int32_t h = 0, w = 0;
  // Height comes first in GetSize, then width.
  p1->GetSize(h, w);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  // MakeFpx gives a resolution of 11.811024, and 11.811024 x 25.4 is 300.
  EXPECT_EQ(p1->GetResolutionDpi(), 300);
  TImagePicture* p3 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p3, nullptr);
  const auto listed = [&] {
    std::vector<TImagePicture*> out;
    for (TImagePicture* p = service->First(); p; p = p->next) out.push_back(p);
    return out;
  };
  // A newly opened picture goes to the front of the list.
  EXPECT_EQ(listed(), (std::vector<TImagePicture*>{p3, p2, p1}));
  // Closed from the middle, the end and the front of the service's list.
  service->ClosePicture(p2);
  EXPECT_EQ(listed(), (std::vector<TImagePicture*>{p3, p1}));
  service->ClosePicture(p1);
  EXPECT_EQ(listed(), std::vector<TImagePicture*>{p3});
  EXPECT_EQ(TImagePicture::PictureCount(p3->Image()), 1);
  uint8_t px[4];
  // Positions are 20.12 fixed point: 7 << 12 is column 7. MakeFpx stored x in byte 1 and y in byte
  // 2.
  ASSERT_TRUE(p3->ReadPixel(7 << 12, 3 << 12, px));
  EXPECT_EQ(px[1], 7);
  EXPECT_EQ(px[2], 3);
  service->ClosePicture(p3);
  EXPECT_EQ(service->First(), nullptr);
  EXPECT_TRUE(reporter.codes.empty());
}

TEST_F(PictureTest, ServiceStartsTheToolkitWithAWhiteBackgroundAndSettingsChangeIt) {
  ASSERT_NE(gToolkitContext, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(gToolkitContext->background, gToolkitContext->background + 4),
            (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF}));
  TBackgroundSettings settings;
  EXPECT_EQ(settings.values[3], 32768);
  const uint16_t v[7] = {0x1234, 0x56, 0x78, 1, 2, 3, 4};
  settings.Set(v);
  EXPECT_EQ(settings.values[6], 4);
  // Of the seven 16-bit values the first three reach the background, by their low bytes: 0x1234
  // becomes 0x34. The leading byte stays 0.
  EXPECT_EQ(std::vector<uint8_t>(gToolkitContext->background, gToolkitContext->background + 4),
            (std::vector<uint8_t>{0, 0x34, 0x56, 0x78}));
}

TEST_F(PictureTest, MissingFileGivesAPlaceholderAndOneReport) {
  // The last argument asks for a placeholder when the file cannot be opened; with false the same
  // call returns null, as the end of this test shows.
  TImagePicture* p = service->OpenImage(Ref("gone.fpx"), nullptr, nullptr, nullptr, false, true);
  ASSERT_NE(p, nullptr);
  // Started at -1, so the 0 below must have been written by GetSize.
  int32_t h = -1, w = -1;
  p->GetSize(h, w);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrFileNotFound});
  EXPECT_EQ(reporter.fileReports, 1);
  service->ClosePicture(p);
  EXPECT_EQ(service->OpenImage(Ref("gone.fpx"), nullptr, nullptr, nullptr, false, false), nullptr);
}

TEST_F(PictureTest, OtherFormatsNeedTheFileServices) {
  MemImage s(8, 8);
  s.anyRect = 1;
  {
    // The block ends this object's life before the service looks at the file.
    TTarnImageObject t(NFSName(Path("a.trn").c_str()));
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&t, err, nullptr, nullptr, 0, nullptr, 0));
  }
  EXPECT_EQ(service->NeedsConversion(FileTypePtr::ConstructFromCode(TypeCode("TARN")), NFSName(Path("a.trn").c_str())), 1);
  TImagePicture* p = service->OpenImage(Ref("a.trn", TypeCode("TARN")), nullptr, nullptr, nullptr, false, true);
  ASSERT_NE(p, nullptr);
  // The fixture built the service with null for its first three arguments, so a file needing
  // conversion ends as a placeholder and this code.
  EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrWrongType});
  service->ClosePicture(p);
}

TEST_F(PictureTest, LevelsCropAndSamplesThroughCurvesAndMatrix) {
  MakeFpx("a.fpx", 100, 50);
  TImagePicture* p = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p, nullptr);
  struct Step {
    // d is the step between samples in 20.12 units. 8192 is two pixels and gives level 1, 16384 is
    // four and gives level 2, 65536 is sixteen and gives level 4; steps of a pixel or less stay at
    // level 0.
    int32_t d, level;
  } steps[] = {{4096, 0}, {8192, 1}, {16384, 2}, {65536, 4}, {2048, 0}};
  for (const Step& s : steps) {
    p->ChooseLevel(s.d, 0, 0, s.d);
    EXPECT_EQ(p->Level(), s.level) << s.d;
  }
  // Ordered, then clamped to the image in 20.12 units.
  p->SetCropRect(500000, 0, -5, 50 << 12, true);
  int32_t c[4];
  p->GetCropRect20_12(c);
  // The x edges 500000 and -5 swap places, then -5 rises to 0 and 500000 drops to 100 x 4096 =
  // 409600.
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[2], 409600);
  // A fractional right edge is whole pixels by the same shift as every other edge.
  p->SetCropRect(4096, 4096, 409600 + 2048, 100000, false);
  int32_t x0, y0, x1, y1;
  p->GetCropRect(x0, y0, x1, y1);
  // 411648 >> 12 is 100, the half pixel dropped, and 100000 >> 12 is 24 because 24 x 4096 = 98304.
  EXPECT_EQ(x1, 100);
  EXPECT_EQ(y1, 24);

  p->ChooseLevel(16384, 0, 0, 16384);  // level 2: samples come from level 0
  p->curves.valid = 1;
  for (int c2 = 0; c2 < 3; ++c2)
    for (int i = 0; i < 256; ++i) p->curves.tables[c2][i] = uint8_t(i);
  // With the other entries left as identity, this one change shows in red alone and just where red
  // is 20.
  p->curves.tables[0][20] = 180;
  // Top-left, top-right, bottom-left and bottom-right of a 4 x 4 pixel block, so the 16 samples
  // lie one pixel apart and the first falls exactly on (20, 3).
  const int32_t corners[8] = {20 << 12, 3 << 12, 24 << 12, 3 << 12, 20 << 12, 7 << 12, 24 << 12, 7 << 12};
  uint8_t px[64];
  ASSERT_TRUE(p->ReadPixels16(corners, px));
  EXPECT_EQ(px[1], 180);  // red 20 mapped
  EXPECT_EQ(px[2], 3);
  EXPECT_EQ(px[0], 0);
  service->ClosePicture(p);
}

TEST_F(PictureTest, SharpnessGivesASharedPictureAViewOfItsOwn) {
  MakeFpx("a.fpx", 64, 64);
  TImagePicture* p1 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  TImagePicture* p2 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_TRUE(p1 && p2);
  // The filter value belongs to the image. Changing it on an image two pictures share would alter
  // both, so p1 moves to an image of its own and p2 keeps 0.
  ASSERT_EQ(p1->SetFilteringValue(1.5f), 0);
  EXPECT_NE(p1->Image(), p2->Image());
  EXPECT_EQ(p1->GetFilteringValue(), 1.5f);
  EXPECT_EQ(p2->GetFilteringValue(), 0.0f);
  service->ClosePicture(p1);
  service->ClosePicture(p2);
}

class ChunkTest : public PictureTest {
 protected:
  std::vector<uint8_t> Bytes(const std::string& name) {
    FILE* f = std::fopen(Path(name).c_str(), "rb");
    std::vector<uint8_t> b;
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
  }
  static size_t Count(const std::vector<uint8_t>& b, const char* tag) {
    size_t n = 0;
    // The tag length is added to i rather than subtracted from the size, so a buffer shorter than
    // the tag gives 0 instead of an unsigned wrap.
    for (size_t i = 0; i + std::strlen(tag) <= b.size(); ++i) n += std::memcmp(b.data() + i, tag, std::strlen(tag)) == 0;
    return n;
  }
  void WriteProject(const std::string& name, std::vector<TImagePicture*> pics) {
    // Without the reset a photo named in an earlier project would count as already written, and
    // the new file would hold its identity without the reference.
    service->ResetSaveIds();
    ChunkStream out(Ref(name, 0), BinaryStream::kCreate);
    out.BeginChunk(TypeCode("LIST"), TypeCode("0001"));
    // A failed ASSERT leaves just this helper; the calling test goes on.
    for (TImagePicture* p : pics) ASSERT_TRUE(service->WriteChunk(out, p));
    // The LIST chunk is still open here; EndFile finishes it, and the stream's error is checked
    // after that.
    out.EndFile();
    ASSERT_EQ(out.Error(), 0);
  }
  // Reads the pictures of a project in file order. With a null caller the service supplies each
  // picture and the test must close it; otherwise the chunk is read into the caller's own picture.
  std::vector<TImagePicture*> ReadProject(const std::string& name, TImagePicture* caller = nullptr) {
    service->ResetSaveIds();
    ChunkStream in(Ref(name, 0), BinaryStream::kRead);
    // Steps into the LIST chunk, so that ReadChunk meets the picture chunks inside it.
    ChunkInfo* top = in.ReadChunkHeader();
    std::vector<TImagePicture*> pics;
    TImagePicture* p = caller;
    while (service->ReadChunk(in, p, nullptr, nullptr, nullptr)) {
      pics.push_back(p);
      // ReadChunk left the finished picture in p. Passing that on would read the next chunk into
      // the same picture.
      p = caller;
    }
    in.FreeChunkInfo(top);
    return pics;
  }
};

TEST_F(ChunkTest, TwoPicturesOfOnePhotoWriteTheReferenceOnceAndShareOnReading) {
  MakeFpx("a.fpx", 100, 50);
  TImagePicture* p1 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  TImagePicture* p2 = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_TRUE(p1 && p2);
  p1->matrix.active = 1;
  // Indexes 0, 5 and 10 get 1024 and the others -i, so a shifted or swapped coefficient would
  // show.
  for (int i = 0; i < 12; ++i) p1->matrix.coefficients[i] = (i % 5 == 0) ? 1024 : -i;
  p2->curves = PickedColorSet::Identity();
  p2->curves.tables[2][7] = 9;
  p2->SetCropRect(4096, 2 * 4096, 90 * 4096, 40 * 4096, false);
  WriteProject("p.vox", {p1, p2});
  EXPECT_EQ(Count(Bytes("p.vox"), "a.fpx"), 1u);  // the reference once, then the identity alone
  WriteProject("q.vox", {p2, p1});                // each write names the file again
  EXPECT_EQ(Count(Bytes("q.vox"), "a.fpx"), 1u);
  service->ClosePicture(p1);
  service->ClosePicture(p2);

  auto pics = ReadProject("p.vox");
  ASSERT_EQ(pics.size(), 2u);
  // The second chunk carries no file reference, so the reader has to find the first picture's
  // image by its identity.
  EXPECT_EQ(pics[0]->Image(), pics[1]->Image());
  EXPECT_TRUE(pics[0]->matrix.active);
  EXPECT_EQ(pics[0]->matrix.coefficients[1], -1);
  EXPECT_EQ(pics[1]->curves.tables[2][7], 9);
  int32_t x0, y0, x1, y1;
  pics[1]->GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(std::vector<int32_t>({x0, y0, x1, y1}), std::vector<int32_t>({1, 2, 90, 40}));
  for (auto* p : pics) service->ClosePicture(p);
}

// A photo with two clone records: the chunk holds them as its chain and reads them back as the
// photo's cloning overlay. A chain that cannot be read costs the photo only its cloning; the
// project file is named as damaged.
TEST_F(ChunkTest, CloneRecordsAreThePicturesChainAndABadChainCostsOnlyTheCloning) {
  MemoryGridTable grids;
  MakeFpx("a.fpx", 64, 64);
  TImagePicture* p = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p, nullptr);
  // Both records cover the same cell. The one with offset 20 is pushed last and so becomes the top
  // of the chain.
  for (int32_t dx : {10, 20}) {
    auto* g = new TCellGrid(2, 2);
    g->MarkFull(0, 0);
    PushMaskClone(*p, new MaskClone(g, 0, 0, 4.0f, dx << 12, 0, 256));
  }
  p->NotifyClip(1);
  WriteProject("p.vox", {p});
  // The grids as the project file's grid table gives them back.
  for (size_t i = 0; i < grids.entries.size(); ++i) {
    // Numbers the grids from 1 and takes a reference to each before the picture is closed, so the
    // records can find them by number when the project is read.
    grids.entries[i].stored = int32_t(i + 1);
    grids.AddRef(int32_t(i + 1));
  }
  service->ClosePicture(p);
  auto pics = ReadProject("p.vox");
  ASSERT_EQ(pics.size(), 1u);
  // The overlay is held by a more general type; the cast gives null if something other than a mask
  // clone came back.
  auto* top = dynamic_cast<MaskClone*>(pics[0]->cloningOverlay.Get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->RecordCount(), 2);
  EXPECT_EQ(top->dx, 20 << 12);
  EXPECT_EQ(top->MaskEntry(), 2);
  uint8_t px[4] = {};
  ASSERT_TRUE(pics[0]->ReadPixel(3 << 12, 2 << 12, px));
  EXPECT_EQ(px[1], 3 + 20) << "copied through the top record only: the lower one covers the same place";
  for (auto* q : pics) service->ClosePicture(q);
  EXPECT_TRUE(reporter.codes.empty());

  // The second record's unit made 0.
  auto bytes = Bytes("p.vox");
  size_t at = 0;
  // Each search starts one byte past the previous hit, so the second pass lands on the second
  // record. When that pass finds nothing, at becomes the file size and the next check stops the
  // test.
  for (int n = 0; n < 2; ++n) at = size_t(std::search(bytes.begin() + ptrdiff_t(at) + 1, bytes.end(), "MCLN", "MCLN" + 4) - bytes.begin());
  ASSERT_LT(at, bytes.size());
  // The unit 4.0 is stored as text: a length byte of 1, then the digit. Replacing the digit keeps
  // the length, so the rest of the chunk still lines up.
  ASSERT_EQ(bytes[at + 20], 1);  // "4"
  bytes[at + 21] = '0';
  std::FILE* f = std::fopen(Path("p.vox").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  pics = ReadProject("p.vox");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0]->cloningOverlay.Get(), nullptr);
  ASSERT_TRUE(pics[0]->ReadPixel(3 << 12, 2 << 12, px));
  // The photo's own column value; with the cloning in place the same spot gave 23.
  EXPECT_EQ(px[1], 3);
  EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrBadFile});
  ASSERT_EQ(reporter.files.size(), 1u);
  // The project file is named here, not the photo, since the damage is in the chunk.
  EXPECT_EQ(reporter.files[0], Path("p.vox"));
  for (auto* q : pics) service->ClosePicture(q);
}

TEST_F(ChunkTest, InMemoryPictureFillsTheCallersPictureAndInvalidCurvesTakeOneByte) {
  auto* image = new PTarnImage(0);
  // This picture and target below live on the stack, so neither is closed through the service.
  TImagePicture own(image, nullptr, FicNom(), true);
  own.SetUseAlpha(true);
  WriteProject("m.vox", {&own});
  const auto b = Bytes("m.vox");
  // After the two chunk headers: the in-memory flag, then at once the curves' valid byte.
  EXPECT_EQ(b[24], 1);  // in memory
  // Curves that are not valid take this one byte, with no tables after it.
  EXPECT_EQ(b[25], 0);  // curves not valid
  TImagePicture target(nullptr, nullptr, FicNom(), true);
  auto pics = ReadProject("m.vox", &target);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0], &target);
  EXPECT_TRUE(target.UsesAlpha());
}

TEST_F(ChunkTest, OlderVersionsReadWithTheirDefaults) {
  MakeFpx("a.fpx", 30, 20);
  // A "0003" chunk: no in-memory flag, an "OLDF" reference, the use-alpha byte, no crop, no
  // filtering value and no clip. The reference is made by the stream's own writer.
  {
    ChunkStream out(Ref("old.vox", 0), BinaryStream::kCreate);
    out.BeginChunk(TypeCode("LIST"), TypeCode("0001"));
    out.BeginChunk(TypeCode("TARN"), TypeCode("0003"));
    // The picture's save id, which SaveId returns for its image at the end of the test.
    out.WriteBE32(77);
    out.WriteFileRef(Ref("a.fpx"), TypeCode("OLDF"));
    const uint8_t zero = 0, one = 1;
    out.Write(&zero, 1);  // curves
    out.Write(&zero, 1);  // matrix
    out.Write(&one, 1);   // alpha
    out.EndChunk();
    out.EndFile();
    ASSERT_EQ(out.Error(), 0);
  }
  // The old reference holds the file's own name: it is found from the current folder.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The current folder belongs to the whole process, so it is put back straight after the read,
  // before the checks that could leave the test. The project itself is opened by its full path.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  auto pics = ReadProject("old.vox");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(pics.size(), 1u);
  int32_t x0, y0, x1, y1;
  pics[0]->GetCropRect(x0, y0, x1, y1);
  // With no crop in the chunk, the crop is the whole 30 x 20 image.
  EXPECT_EQ(std::vector<int32_t>({x0, y0, x1, y1}), std::vector<int32_t>({0, 0, 30, 20}));
  EXPECT_TRUE(pics[0]->UsesAlpha());
  EXPECT_EQ(pics[0]->GetFilteringValue(), 0.0f);
  EXPECT_EQ(TImagePicture::SaveId(pics[0]->Image()), 77);
  service->ClosePicture(pics[0]);
}

// Opening photos only reads them.
class OpenTest : public ChunkTest {
 protected:
  // The time catches a rewrite that leaves the bytes equal, and the bytes catch a change that
  // leaves the time.
  struct Snapshot {
    std::vector<uint8_t> bytes;
    int64_t mtimeNs = 0;
    bool operator==(const Snapshot&) const = default;
  };
  // Sets the file's times into the past, so that any later write shows.
  void Age(const std::string& name) {
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
  Snapshot Take(const std::string& name) {
    struct stat st {};
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(stat(Path(name).c_str(), &st), 0);
    return Snapshot{Bytes(name), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
};

TEST_F(OpenTest, ViewingAndReadingAProjectLeaveThePhotosUntouched) {
  MakeFpx("plain.fpx", 300, 200);
  MakeFpx("view.fpx", 300, 200, true);
  {
    TImagePicture* a = service->OpenImage(Ref("plain.fpx"), nullptr, nullptr, nullptr, false, false);
    TImagePicture* b = service->OpenImage(Ref("view.fpx"), nullptr, nullptr, nullptr, false, false);
    ASSERT_TRUE(a && b);
    WriteProject("p.vox", {a, b});
    service->ClosePicture(a);
    service->ClosePicture(b);
  }
  for (const char* name : {"plain.fpx", "view.fpx"}) {
    // Done after the project was written, so the snapshot starts from a time that a new write
    // would not reproduce.
    Age(name);
    const Snapshot before = Take(name);
    TImagePicture* p = service->OpenImage(Ref(name), nullptr, nullptr, nullptr, false, false);
    ASSERT_NE(p, nullptr) << name;
    uint8_t px[4];
    ASSERT_TRUE(p->ReadPixel(7 << 12, 3 << 12, px));
    // Shows that the photo was really decoded, so the unchanged file is not just the result of a
    // failed open.
    EXPECT_EQ(px[1], 7);
    service->ClosePicture(p);
    EXPECT_TRUE(Take(name) == before) << name << " changed by a view";
  }
  Age("plain.fpx");
  Age("view.fpx");
  // A new baseline for the second half, where the photos are opened by way of the project.
  const Snapshot plain = Take("plain.fpx"), view = Take("view.fpx");
  auto pics = ReadProject("p.vox");
  ASSERT_EQ(pics.size(), 2u);
  for (auto* p : pics) {
    int32_t h = 0, w = 0;
    p->GetSize(h, w);
    EXPECT_EQ(w, 300);
    service->ClosePicture(p);
  }
  EXPECT_TRUE(Take("plain.fpx") == plain) << "changed by reading the project";
  EXPECT_TRUE(Take("view.fpx") == view) << "changed by reading the project";
  EXPECT_TRUE(reporter.codes.empty());
}

}  // namespace

namespace {

// A lock on the file through an open of its own, as another program holds it.
class HeldLock {
 public:
  // An flock lock belongs to the open file, not to the process, so this separate open conflicts
  // with the service's own locks just as another program's would. LOCK_NB makes a refused lock
  // fail at once instead of waiting, and locked then stays false.
  HeldLock(const std::string& path, int op) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked = fd >= 0 && flock(fd, op | LOCK_NB) == 0;
  }
  ~HeldLock() {
    // Closing the descriptor releases the lock, so the enclosing block sets how long it is held.
    if (fd >= 0) close(fd);
  }
  int fd;
  bool locked = false;
};

TEST_F(OpenTest, ReadersShareAndAPhotoThatCannotBeOpenedIsReportedAndKept) {
  MakeFpx("a.fpx", 300, 200);
  {
    TImagePicture* p = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
    ASSERT_NE(p, nullptr);
    WriteProject("p.vox", {p});
    service->ClosePicture(p);
  }
  {
    HeldLock reader(Path("a.fpx"), LOCK_SH);
    ASSERT_TRUE(reader.locked);
    auto pics = ReadProject("p.vox");
    ASSERT_EQ(pics.size(), 1u);
    int32_t h = 0, w = 0;
    pics[0]->GetSize(h, w);
    EXPECT_EQ(w, 300) << "a second reader is refused";
    // This program's readers share with each other too.
    HeldLock another(Path("a.fpx"), LOCK_SH);
    // Granted while the picture is still open, so the service does not hold the photo exclusively.
    EXPECT_TRUE(another.locked);
    service->ClosePicture(pics[0]);
    EXPECT_TRUE(reporter.codes.empty());
  }
  {
    HeldLock writer(Path("a.fpx"), LOCK_EX);
    // An exclusive lock is refused while a shared one exists, so this also shows that closing the
    // picture let go of the file.
    ASSERT_TRUE(writer.locked);
    auto pics = ReadProject("p.vox");
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrCannotAccess});
    EXPECT_EQ(reporter.files, std::vector<std::string>{Path("a.fpx")});
    // The project keeps naming the photo.
    MBString kept;
    pics[0]->GetFileName()->GetNativePath(kept);
    EXPECT_EQ(std::string(kept.CStr()), Path("a.fpx"));
    // Written while the photo is still locked, so the reference has to come from the kept name and
    // not from an open image.
    WriteProject("q.vox", {pics[0]});
    EXPECT_EQ(Count(Bytes("q.vox"), "a.fpx"), 1u);
    service->ClosePicture(pics[0]);
  }
  reporter.codes.clear();
  auto pics = ReadProject("q.vox");
  ASSERT_EQ(pics.size(), 1u);
  int32_t h = 0, w = 0;
  pics[0]->GetSize(h, w);
  // With the lock gone, the project written by the unopened picture leads to the full photo again.
  EXPECT_EQ(w, 300);
  service->ClosePicture(pics[0]);
  EXPECT_TRUE(reporter.codes.empty());
}

TEST_F(OpenTest, ADamagedPhotoIsReportedByName) {
  MakeFpx("a.fpx", 300, 200);
  std::vector<uint8_t> b = Bytes("a.fpx");
  b.resize(1024);  // the header survives, the rest is lost
  FILE* f = std::fopen(Path("a.fpx").c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  TImagePicture* p = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, true);
  ASSERT_NE(p, nullptr);
  // The file exists and can be read, so the code differs from that of a missing or locked photo.
  EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrBadFile});
  EXPECT_EQ(reporter.files, std::vector<std::string>{Path("a.fpx")});
  service->ClosePicture(p);
}

// The image of a view file replaced by a link to the image of another file (path relative to the
// view file's folder).
void LinkImageTo(const std::string& viewFile, const std::u16string& target) {
  char store[48];
  // The name of the storage that holds the image in a view file; the link must take over this same
  // name.
  FPXNameDataObjectStore(store, 1);
  OLEFile f(viewFile.c_str(), nullptr);
  OLEStorage* root = nullptr;
  ASSERT_TRUE(f.OpenStorage(GUID_NULL, &root, STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
  // The old image storage has to go before one of the same name can be created.
  ASSERT_TRUE(root->DestroyElement(store));
  OLEStorage* link = nullptr;
  ASSERT_TRUE(root->CreateStorage(kOLELinkClass, store, &link));
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(link->CreatePropertySet(kOLELinkFormat, kOLELinkSetName, &set));
  OLEProperty* p = nullptr;
  // Copies each char into a char16_t. The target is a view file too, so its image lies under the
  // same storage name.
  const std::u16string inner(store, store + std::strlen(store));
  ASSERT_TRUE(set->NewProperty(kLinkFullPath, VT_LPWSTR, &p));
  p->SetWideText(target.c_str());
  ASSERT_TRUE(set->NewProperty(kLinkStoragePath, VT_LPWSTR, &p));
  p->SetWideText(inner.c_str());
  ASSERT_TRUE(set->Commit());
  delete set;
  delete link;
  // The root is committed last, after the property set is committed and both children are
  // released.
  ASSERT_TRUE(root->Commit());
}

TEST_F(OpenTest, ALinkedImageIsReadOnlyAndOnlyFromBesideOrBelowItsRealFolder) {
  ASSERT_EQ(mkdir(Path("proj").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("proj/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("victim").c_str(), 0755), 0);
  // A relative link target is resolved from the link's own folder, so this leads from proj to the
  // victim folder beside it.
  ASSERT_EQ(symlink("../victim", Path("proj/vlink").c_str()), 0);
  // The three sizes differ, so the width read later tells which image was opened: 300 for the
  // allowed target, 120 for the outside one, 40 for a view file's original image.
  MakeFpx("proj/sub/photo.fpx", 300, 200, true);
  MakeFpx("victim/photo.fpx", 120, 90, true);
  MakeFpx("proj/good.fpx", 40, 30, true);
  MakeFpx("proj/bad.fpx", 40, 30, true);
  LinkImageTo(Path("proj/good.fpx"), u"sub/photo.fpx");
  LinkImageTo(Path("proj/bad.fpx"), u"vlink/photo.fpx");

  // Followed for reading: the target shares with another reader and is not written.
  Age("proj/sub/photo.fpx");
  const Snapshot target = Take("proj/sub/photo.fpx");
  {
    // Held during the open, so a target opened for exclusive use would be refused.
    HeldLock reader(Path("proj/sub/photo.fpx"), LOCK_SH);
    ASSERT_TRUE(reader.locked);
    TImagePicture* p = service->OpenImage(Ref("proj/good.fpx"), nullptr, nullptr, nullptr, false, false);
    ASSERT_NE(p, nullptr);
    int32_t h = 0, w = 0;
    p->GetSize(h, w);
    EXPECT_EQ(w, 300);
    service->ClosePicture(p);
  }
  EXPECT_TRUE(Take("proj/sub/photo.fpx") == target);
  EXPECT_TRUE(reporter.codes.empty());

  // "vlink/photo.fpx" reads as below the folder but leads out of it: not followed.
  TImagePicture* p = service->OpenImage(Ref("proj/bad.fpx"), nullptr, nullptr, nullptr, false, true);
  ASSERT_NE(p, nullptr);
  int32_t h = 0, w = 0;
  p->GetSize(h, w);
  EXPECT_NE(w, 120) << "the other folder's photo is shown";
  // The report names the view file that was asked for, not the target of its link.
  EXPECT_EQ(reporter.files, std::vector<std::string>{Path("proj/bad.fpx")});
  service->ClosePicture(p);
}

// The user's answers to the questions of a locate, and the questions put.
std::vector<short> gLocateAnswers;
std::vector<std::string> gLocateQuestions;
std::string gSearchRoot;
// Hands out the prepared answers in order and records each question. 0 agrees and 1 declines; with
// no answers left it declines, so an unexpected question cannot accept a file.
short LocateAnswer(const String& message, const String&, const String&) {
  gLocateQuestions.push_back(message.CStr());
  if (gLocateAnswers.empty()) return 1;
  const short a = gLocateAnswers.front();
  gLocateAnswers.erase(gLocateAnswers.begin());
  return a;
}
// The volumes, for these tests: the test's folder.
int32_t SearchTestFolder(const MBString& pattern, const FileTypePtr& type, NFSName& out, SearchObserver* observer) {
  // Keeps the search inside the test's folder, so its result does not depend on what else the
  // machine holds.
  return NFSName(gSearchRoot.c_str())->FindFirst(pattern, type, 1, out, nullptr, observer);
}

// A project whose photo was moved does not open somebody else's photo of the same name.
TEST_F(OpenTest, AMovedPhotoIsReplacedOnlyByAFileTheUserAccepts) {
  ASSERT_EQ(mkdir(Path("proj").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("other").c_str(), 0755), 0);
  MakeFpx("proj/IMG_0001.fpx", 40, 30);
  {
    TImagePicture* p = service->OpenImage(Ref("proj/IMG_0001.fpx"), nullptr, nullptr, nullptr, false, false);
    ASSERT_NE(p, nullptr);
    WriteProject("p.vox", {p});
    service->ClosePicture(p);
  }
  ASSERT_EQ(unlink(Path("proj/IMG_0001.fpx").c_str()), 0);
  // Same name but another size: width 300 means this file was taken, 0 that the photo stayed
  // missing.
  MakeFpx("other/IMG_0001.fpx", 300, 200);
  gSearchRoot = dir;
  SetLocateSearch(&SearchTestFolder);
  SetLocatePrompt(&LocateAnswer);
  struct Case {
    // No answers: the search is declined after one question. {0, 1} searches but refuses the file
    // found. {0, 0} accepts it, giving width 300.
    std::vector<short> answers;  // search?, then use?
    size_t questions;
    int32_t width;
  } cases[] = {{{}, 1, 0}, {{0, 1}, 2, 0}, {{0, 0}, 2, 300}};
  for (const Case& c : cases) {
    gLocateAnswers = c.answers;
    gLocateQuestions.clear();
    reporter.codes.clear();
    // Reading does not change the project file, so each case starts again from the missing path.
    auto pics = ReadProject("p.vox");
    ASSERT_EQ(pics.size(), 1u);
    int32_t h = 0, w = 0;
    pics[0]->GetSize(h, w);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(gLocateQuestions.size(), c.questions);
    MBString named;
    pics[0]->GetFileName()->GetNativePath(named);
    // The picture takes the new path when the file was accepted and otherwise keeps the old one,
    // so saving again would not lose the reference.
    EXPECT_EQ(std::string(named.CStr()), Path(c.width ? "other/IMG_0001.fpx" : "proj/IMG_0001.fpx"));
    EXPECT_EQ(reporter.codes, c.width ? std::vector<int32_t>{} : std::vector<int32_t>{kErrFileNotFound});
    service->ClosePicture(pics[0]);
  }
  // Both hooks are global and would otherwise stay in force for later tests.
  SetLocateSearch(nullptr);
  SetLocatePrompt(nullptr);
}

}  // namespace
