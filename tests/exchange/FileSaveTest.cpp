// pkg-config: GraphicsMagick++ libtiff-4
// Saving through the file services: the types offered, the destinations refused while in use, a
// temporary image saved under a chosen name, and the question when the temporary disk runs short.
#include <gtest/gtest.h>

#include "exchange/FileServicesFixture.h"

using namespace fileservicestest;

namespace {

// The save side: the types offered, the destinations refused while in use, saving a temporary
// image under a chosen name, and the question when the temporary disk runs short.
class SaveServices : public CountingServices {
 public:
  using CountingServices::CountingServices;
  std::vector<uint32_t> SaveTypes(uint32_t given, int32_t options) {
    TFileDialog dialog;
    OfferSaveTypes(dialog, FileTypePtr::ConstructFromCode(given), options, 1);
    std::vector<uint32_t> codes;
    for (const FileTypePtr& t : dialog.Types()) codes.push_back(t->GetTypeCode());
    return codes;
  }
};

uint32_t Code(const char* c) { return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]); }

uint64_t gFreeKB = 0;
uint64_t FakeFree(const NFSName&) { return gFreeKB; }

class FileSaveTest : public FileServicesTest {
 protected:
  void SetUp() override {
    xvt_test::EnsureApp();
    xvt_test::ClearShownDialogs();
    FileServicesTest::SetUp();
    save = std::make_unique<SaveServices>(NFSName((dir + "/cache2").c_str()), 1u << 30);
    save->RegisterHandlers();
  }
  void TearDown() override {
    save.reset();
    TFileServices::SetTempSpaceProbe(nullptr);
    FileServicesTest::TearDown();
    xvt_test::Reset();
  }
  static void Answer(const std::string& path, bool ok = true) {
    xvt_test::Answer a;
    a.ok = ok;
    a.text = path;
    xvt_test::PushAnswer(a);
  }
  static int Count(const std::string& kind) {
    int n = 0;
    for (const auto& s : xvt_test::ShownDialogs()) n += s.kind == kind;
    return n;
  }
  static bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
  std::unique_ptr<SaveServices> save;
};

TEST_F(FileSaveTest, SaveDialogOffersExportOnlyTypesOnlyWhenAsked) {
  const auto plain = save->SaveTypes(TypeCode("JPEG"), 0);
  const auto exports = save->SaveTypes(TypeCode("JPEG"), 2);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), TypeCode("JPEG"));
  EXPECT_EQ(std::count(plain.begin(), plain.end(), TypeCode("JPEG")), 1);
  for (const char* code : {"MLSE", "WSHR", "MLVI", "MLPI", "PCDI"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 0) << code;
  // GIF files are written by the program's own codec, fax files by the raster library; WMF, PSD
  // and the other read-only types are not offered.
  for (const char* code : {"GIFf", "FAXf"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 1) << code;
  for (const char* code : {"WMFf", "PSDf", "ICOf", "CURf", "WPGf", "DCXf"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 0) << code;
  EXPECT_EQ(exports.size(), plain.size() + 2);
  for (const char* code : {"MLVI", "MLPI"})
    EXPECT_EQ(std::count(exports.begin(), exports.end(), Code(code)), 1) << code;
  for (const char* code : {"MLSE", "WSHR"})
    EXPECT_EQ(std::count(exports.begin(), exports.end(), Code(code)), 0) << code;
}

TEST_F(FileSaveTest, DestinationInUseAsksAgain) {
  // A FlashPix file open as a picture of the document.
  MakePhoto(Path("photo.png"), 64, 48, "PNG", 72);
  std::unique_ptr<TImageObject> png(save->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  TFlashPixImageObject fpx(Name("open.fpx"));
  int32_t err = 0;
  ASSERT_TRUE(png->CopyTo(&fpx, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  TImageFileService pictures(save.get(), nullptr, nullptr, nullptr);
  TImageFileService::SetGlobal(&pictures);
  TImagePicture* picture = pictures.OpenImage(FicNom(Name("open.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPix"))),
                                              nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(picture, nullptr);

  FileTypePtr type = FileTypePtr::ConstructFromCode(TypeCode("FPix"));
  NFSName chosen;
  Answer(Path("open.fpx"));
  xvt_test::PushButton(0);  // the message
  Answer(Path("other.fpx"));
  EXPECT_EQ(save->AskFileToSave("Save", type, chosen, "", 0, 1, NFSName(), 0), 0);
  MBString p;
  chosen->GetNativePath(p);
  EXPECT_EQ(std::string(p.CStr()), Path("other.fpx"));
  ASSERT_EQ(Count("message"), 1);
  const std::string shown = xvt_test::ShownDialogs()[1].text;
  EXPECT_NE(shown.find("Image open.fpx is currently being used in your document"), std::string::npos) << shown;
  EXPECT_EQ(type->GetTypeCode(), TypeCode("FPix"));
  pictures.ClosePicture(picture);
  TImageFileService::SetGlobal(nullptr);

  // A file the image cache holds in use: its own message, then Cancel.
  MakePhoto(Path("held.jpg"), 32, 32, "JPEG");
  FicNom copy;
  ASSERT_EQ(save->GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")),
                                 FicNom(Name("held.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))), nullptr,
                                 nullptr), 0);
  xvt_test::ClearShownDialogs();
  type = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  Answer(Path("held.jpg"));
  xvt_test::PushButton(0);
  Answer("", false);
  EXPECT_EQ(save->AskFileToSave("Save", type, chosen, "", 0, 1, NFSName(), 0), 12040);
  ASSERT_EQ(Count("message"), 1);
  EXPECT_NE(xvt_test::ShownDialogs()[1].text.find("The file held.jpg is already opened"), std::string::npos);
  save->ReleaseEntry(copy);
}

TEST_F(FileSaveTest, AnOpenedFileIsOfTheTypeItsNameSaysWhateverFilterWasShown) {
  MakePhoto(Path("photo.jpg"), 40, 30, "JPEG");
  std::ofstream(Path("notes.xyz")) << "x";
  // The filter list: the group entry, then FlashPix, TARN, JPEG, GIF, BMP, TIFF ...
  const struct {
    const char* file;
    int filter;
    uint32_t type;
    int32_t result;
  } table[] = {
      {"photo.jpg", 7, TypeCode("JPEG"), 0},                 // the TIFF entry shown
      {"photo.jpg", 1, TypeCode("JPEG"), 0},                 // the group entry
      {"photo.jpg", 2, TypeCode("JPEG"), 0},                 // the FlashPix entry
      {"notes.xyz", 4, kUnknownTypeCode, 13032},             // a name no type knows
  };
  for (const auto& row : table) {
    xvt_test::PushAnswer({row.filter, true, Path(row.file)});
    FileTypePtr type = FileTypePtr::ConstructUnknown();
    NFSName file;
    EXPECT_EQ(save->AskFileToOpen("Open", type, file), row.result) << row.file << " " << row.filter;
    ASSERT_TRUE(type.Get());
    EXPECT_EQ(type->GetTypeCode(), row.type) << row.file << " " << row.filter;
  }
}

TEST_F(FileSaveTest, SaveCopyAsMovesConvertsOrDropsTheTemporaryFile) {
  const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  const FileTypePtr png = FileTypePtr::ConstructFromCode(TypeCode("PNGf"));
  // Same type, same volume: the temporary file is moved.
  MakePhoto(Path("temp1.jpg"), 40, 30, "JPEG");
  NFSName source = Name("temp1.jpg"), dest;
  FileTypePtr destType;
  Answer(Path("kept.jpg"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", jpeg, source, jpeg, dest, destType, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(Exists(Path("kept.jpg")));
  EXPECT_FALSE(Exists(Path("temp1.jpg")));
  EXPECT_EQ(destType->GetTypeCode(), TypeCode("JPEG"));
  EXPECT_EQ(save->EntryCount(), 0u);

  // Another type: converted through the cache; GraphicsMagick reads the PNG with its size.
  MakePhoto(Path("temp2.jpg"), 40, 30, "JPEG");
  source = Name("temp2.jpg");
  Answer(Path("copy.png"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", png, source, jpeg, dest, destType, 0, nullptr, nullptr), 0);
  EXPECT_FALSE(Exists(Path("temp2.jpg")));
  Magick::Image back(Path("copy.png"));
  EXPECT_EQ(back.magick(), "PNG");
  EXPECT_EQ(back.columns(), 40u);
  EXPECT_EQ(back.rows(), 30u);
  EXPECT_EQ(destType->GetTypeCode(), TypeCode("PNGf"));

  // Cancelled: 12040 and the temporary file is gone.
  MakePhoto(Path("temp3.jpg"), 40, 30, "JPEG");
  source = Name("temp3.jpg");
  dest = NFSName();
  Answer("", false);
  EXPECT_EQ(save->SaveCopyAs("Save", "", png, source, jpeg, dest, destType, 0, nullptr, nullptr), 12040);
  EXPECT_FALSE(Exists(Path("temp3.jpg")));
  EXPECT_TRUE(dest.IsNull());

  // Onto an existing file, with a file of the temporary's name in the way in the destination
  // folder: the move fails (13020), the old file stays as it was and the temporary goes.
  ASSERT_TRUE(std::filesystem::create_directories(Path("work")));
  MakePhoto(Path("work/temp4.jpg"), 40, 30, "JPEG");
  MakePhoto(Path("old.jpg"), 20, 10, "JPEG");
  std::ofstream(Path("temp4.jpg")) << "in the way";
  source = Name("work/temp4.jpg");
  Answer(Path("old.jpg"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", jpeg, source, jpeg, dest, destType, 0, nullptr, nullptr), 13020);
  ASSERT_TRUE(Exists(Path("old.jpg")));
  Magick::Image kept(Path("old.jpg"));
  EXPECT_EQ(kept.columns(), 20u);
  EXPECT_FALSE(Exists(Path("work/temp4.jpg")));
}

TEST_F(FileSaveTest, TemporaryDiskQuestionOnlyWhenShort) {
  TFileServices::SetTempSpaceProbe(&FakeFree);
  MBString tempPath;
  GetTempDirectory()->GetNativePath(tempPath);
  const NFSName onTemp = NFSName((std::string(tempPath.CStr()) + "/x.fpx").c_str());
  const struct {
    uint64_t freeKB, size;
    bool asks;
    int button;
    int32_t result;
  } table[] = {
      {20000, 0, false, 0, 0},
      {19999, 0, true, 0, 0},
      {19999, 0, true, 1, 12040},
      {30000, 10000 * 1024, false, 0, 0},
      {30000, 10001 * 1024, true, 1, 12040},
  };
  for (const auto& row : table) {
    xvt_test::ClearShownDialogs();
    gFreeKB = row.freeKB;
    if (row.asks) xvt_test::PushButton(row.button);
    EXPECT_EQ(TFileServices::CheckTempDiskSpace(onTemp, row.size), row.result) << row.freeKB;
    EXPECT_EQ(Count("ask"), row.asks ? 1 : 0) << row.freeKB;
    if (row.asks) {
      EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("running low on disk space"), std::string::npos);
      EXPECT_EQ(xvt_test::ShownDialogs()[0].buttons.front(), "Continue");
    }
  }
  EXPECT_EQ(TFileServices::DefaultSaveName(Name("holiday.photo.jpg")), "holiday.photo");
  EXPECT_EQ(TFileServices::DefaultSaveName(Name(".hidden")), "hidden");
  EXPECT_EQ(TFileServices::DefaultSaveName(NFSName()), "");
}

}  // namespace
