// pkg-config: GraphicsMagick++
// Pictures of other programs saved and inserted as photos (FlashPix straight into the chosen file,
// other types through "paste.tmp" in the image cache's folder), the OLE helpers' descriptors and
// sizes, the drop source's answers, the TARN file image's estimate and the folder chooser.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/images/ReportSink.h"
#include "exchange/actions/PasteAsPhoto.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/formats/ExportFormats.h"
#include "exchange/services/FileServices.h"
#include "exchange/transfer/DragManager.h"
#include "exchange/transfer/OleTransfer.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "projectwin/ProjectClipboard.h"
#include "win/WinMemory.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// F_OK asks only whether the path exists, not whether it can be read or written.
bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Both reporting routes add to one list, so a test sees the number and the order of the codes.
class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override {
    codes.push_back(code);
    return 0;
  }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<int32_t> codes;
};

// The save dialog answered by the test: the file and the type chosen.
class ChosenSave : public TFileServices {
 public:
  using TFileServices::TFileServices;
  // The type arrives as the proposal and leaves as the choice, so its code is recorded before it
  // is overwritten; a type without an object is recorded as 0. An empty path plays the cancelled
  // dialog: 12040 is returned and the file and type stay as they came.
  int32_t AskFileToSave(const std::string& title, FileTypePtr& type, NFSName& file, const std::string&, int32_t options,
                        int16_t listTypes, const NFSName&, int32_t) override {
    asked = title;
    offered = type.Get() ? type->GetTypeCode() : 0;
    askedOptions = options;
    askedList = listTypes;
    if (path.empty()) return 12040;
    file = NFSName(path.c_str());
    type = FileTypePtr::ConstructFromCode(code);
    return 0;
  }
  std::string path;
  // FlashPix unless a test sets another code, so a test that sets only the path takes the direct
  // route.
  uint32_t code = TypeCode("FPix");
  std::string asked;
  uint32_t offered = 0;
  int32_t askedOptions = 0;
  int16_t askedList = 0;
};

// Gives each test a folder of its own with the cache inside it, and an empty sink, so no file or
// code of one test reaches the next.
class PasteAsPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The initialiser of a static local runs once in the process, so GraphicsMagick is started by
    // the first test only.
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ToolkitInit();
    xvt_test::EnsureApp();
    xvt_test::ClearShownDialogs();
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/tessaly-paste-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    services = std::make_unique<ChosenSave>(NFSName((dir + "/cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    // A 30 x 20 picture in two colours, as a bitmap without its file header.
    std::vector<uint32_t> px(30 * 20);
    // i % 30 is the column: columns 0 to 14 are red and 15 to 29 blue, in each of the 20 rows.
    for (int i = 0; i < 600; ++i) px[size_t(i)] = (i % 30) < 15 ? 0xFF0000u : 0x0000FFu;
    // The first 14 bytes are the BMP file header; what is left begins with the size field of the
    // info header.
    bitmap = MakeBmp(px.data(), 30, 20).substr(14);
    // Takes the place of the real insertion: it keeps what it was given and answers success, and
    // fails the test if the paste asks for the page to be fitted.
    insert = [this](TVarnekDoc*, const std::vector<std::string>& names, uint32_t type, bool fitPage) {
      inserted = names;
      insertedType = type;
      EXPECT_FALSE(fitPage);
      return true;
    };
  }
  void TearDown() override {
    // The services go while the toolkit is still up, the reverse of SetUp; the cache tables are
    // freed last, after the toolkit has ended.
    services.reset();
    ToolkitReleaseFileList();
    PTile::PurgeTiles(nullptr, true);
    ToolkitTerminate();
    PTile::FreeCacheTables();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  bool Paste(const std::string& bytes) {
    // The document pointer is only a non-null token. The insert callback ignores it, and it must
    // not be dereferenced, since a fixture lies behind it and no document.
    return PasteAsPhoto(reinterpret_cast<TVarnekDoc*>(this), services.get(), &sink, bytes, insert);
  }

  std::string dir;
  std::unique_ptr<ChosenSave> services;
  std::string bitmap;
  InsertFiles insert;
  std::vector<std::string> inserted;
  uint32_t insertedType = 0;
  Sink sink;
};

TEST_F(PasteAsPhotoTest, DecliningToSavePastesNothing) {
  // Buttons are numbered from 0 in the order shown, so 1 is Cancel here and 0 would be Save.
  xvt_test::PushButton(1);
  // A usable path is set all the same, so a paste that went on despite Cancel would leave a file
  // to be found.
  services->path = dir + "/never.fpx";
  EXPECT_FALSE(Paste(bitmap));
  EXPECT_TRUE(inserted.empty());
  EXPECT_FALSE(Exists(dir + "/never.fpx"));
  ASSERT_FALSE(xvt_test::ShownDialogs().empty());
  EXPECT_EQ(xvt_test::ShownDialogs().back().text, "You must first save the object you are pasting.");
  EXPECT_EQ(xvt_test::ShownDialogs().back().buttons, (std::vector<std::string>{"Save", "Cancel"}));
  // Cancelling the save dialog too.
  xvt_test::PushButton(0);
  // Save is pressed this time, and the empty path makes the file dialog itself answer 12040.
  services->path.clear();
  EXPECT_FALSE(Paste(bitmap));
  EXPECT_TRUE(inserted.empty());
}

TEST_F(PasteAsPhotoTest, FlashPixIsWrittenStraightIntoTheChosenFile) {
  xvt_test::PushButton(0);
  services->path = dir + "/pasted.fpx";
  ASSERT_TRUE(Paste(bitmap));
  EXPECT_EQ(services->asked, "Insert");
  EXPECT_EQ(services->offered, TypeCode("FPix"));
  EXPECT_EQ(services->askedOptions, 3);
  EXPECT_EQ(services->askedList, 1);
  EXPECT_EQ(inserted, (std::vector<std::string>{dir + "/pasted.fpx"}));
  EXPECT_EQ(insertedType, TypeCode("FPix"));
  EXPECT_FALSE(Exists(dir + "/cache/paste.tmp"));
  // Opening the result as an image shows that it holds a readable 30 x 20 picture, not merely that
  // a file exists.
  std::unique_ptr<TImageObject> back(services->OpenImageObject(NFSName((dir + "/pasted.fpx").c_str()),
                                                                FileTypePtr::ConstructFromCode(TypeCode("FPix"))));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->OpenAsSource(), 0);
  EXPECT_EQ(back->GetWidth(), 30u);
  EXPECT_EQ(back->GetHeight(), 20u);
}

TEST_F(PasteAsPhotoTest, OtherTypesGoThroughTheTemporaryFlashPixFile) {
  for (const auto& [name, code] :
       {std::pair<const char*, uint32_t>{"pasted.gif", TypeCode("GIFf")}, {"pasted.jpg", TypeCode("JPEG")}}) {
    SCOPED_TRACE(name);
    // Each round puts the question again and needs an answer of its own.
    xvt_test::PushButton(0);
    services->path = dir + "/" + name;
    services->code = code;
    ASSERT_TRUE(Paste(bitmap));
    EXPECT_EQ(inserted, (std::vector<std::string>{services->path}));
    EXPECT_EQ(insertedType, services->code);
    Magick::Image read(services->path);
    EXPECT_EQ(read.columns(), 30u);
    EXPECT_EQ(read.rows(), 20u);
    // The left half red, the right half blue.
    const Magick::ColorRGB left = read.pixelColor(2, 10), right = read.pixelColor(27, 10);
    // Columns 2 and 27 lie far from the colour edge between 14 and 15, and the limits leave room
    // for the losses of JPEG.
    EXPECT_GT(left.red(), 0.9);
    EXPECT_LT(left.blue(), 0.1);
    EXPECT_GT(right.blue(), 0.9);
    EXPECT_LT(right.red(), 0.1);
  }
  // The temporary file became the cache's working copy of the last one.
  EXPECT_GE(services->EntryCount(), 1u);
}

TEST_F(PasteAsPhotoTest, ADamagedBitmapIsRefusedBeforeAnyQuestion) {
  services->path = dir + "/x.fpx";
  std::string damaged = bitmap;
  // Byte 0 is the lowest byte of the little-endian header size, so a size of 40 would become 2.
  damaged[0] = 2;  // a header size no bitmap has
  EXPECT_FALSE(Paste(damaged));
  EXPECT_FALSE(Paste(std::string()));
  EXPECT_TRUE(xvt_test::ShownDialogs().empty());
  // One code for the damaged bitmap and one for the empty string: both are refused the same way.
  EXPECT_EQ(sink.codes, (std::vector<int32_t>{13032, 13032}));
}

TEST_F(PasteAsPhotoTest, ManyChosenFilesComeBackAllAndPreviewProgressKeepsItsProportion) {
  // Forty names: far more than 512 characters of them.
  std::string answer;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    // The names hold spaces and are separated by line feeds, so a split at spaces would break
    // them; the line feed after the last one must not give a 41st, empty name.
    names.push_back(dir + "/a photo with a long name " + std::to_string(i) + ".jpg");
    answer += names.back() + "\n";
  }
  ASSERT_GT(answer.size(), 512u);
  xvt_test::PushAnswer({0, true, answer});
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> got;
  ASSERT_EQ(services->AskFilesToOpen("Insert", type, chosen, got), 0);
  EXPECT_EQ(got, names);

  TPreviewOpenDialog dialog(services.get());
  // The amount done comes first, then the total. Both are divided by 4, 200000 to 50000 and 100000
  // to 25000, so the bar still stands at one half; a total of 60000 further down is kept as it is.
  dialog.StartProgress(100000, 200000);
  EXPECT_TRUE(dialog.ProgressShown());
  EXPECT_EQ(dialog.ProgressTotal(), 50000u);
  EXPECT_EQ(dialog.ProgressDone(), 25000u);
  dialog.StartProgress(7, 60000);
  EXPECT_EQ(dialog.ProgressTotal(), 60000u);
  dialog.EndProgress();
  EXPECT_FALSE(dialog.ProgressShown());
}

TEST(OleHelpers, ObjectDescriptorAndHimetricSizes) {
  const CLSID id{0xCCB59A60, 0x413C, 0x11CF, {0x9B, 0x16, 0x00, 0x00, 0x92, 0x90, 0x5A, 0x43}};
  // The text has 14 characters and a closing zero, which makes 15 UTF-16 units or 30 bytes. With
  // no source text given, the user type text is used for both.
  HGLOBAL h = MakeObjectDescriptor(id, 1, HimetricSize{2646, 1323}, POINTL{0, 0}, 1, u"Tessaly 1.1 ab", nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GlobalSize(h), 112u);  // 52 + 2 x 15 + 2 x 15: the user type text written twice
  const auto* b = static_cast<const uint8_t*>(GlobalLock(h));
  // b is captured by reference, so the same lambda reads the second descriptor once b points to
  // it. The top byte is widened to unsigned before the shift, as a byte such as 0xCC would
  // otherwise be shifted into the sign bit of an int.
  auto le32 = [&b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
  EXPECT_EQ(le32(0), 112u);
  EXPECT_EQ(le32(4), 0xCCB59A60u);
  // The class id starts at offset 4 and its last eight bytes come after 4 + 2 + 2 others, at
  // offset 12.
  EXPECT_EQ(b[12], 0x9B);
  EXPECT_EQ(le32(20), 1u);
  EXPECT_EQ(le32(24), 2646u);
  EXPECT_EQ(le32(28), 1323u);
  EXPECT_EQ(le32(40), 1u);
  EXPECT_EQ(le32(44), 52u);
  // The second text starts where the first ends: 52 + 30 = 82.
  EXPECT_EQ(le32(48), 82u);
  EXPECT_EQ(b[52], 'T');
  // The closing zero is the 15th unit, at 52 + 2 x 14 = 80; that of the second text is at 82 + 28
  // = 110.
  EXPECT_EQ(b[80], 0);
  EXPECT_EQ(std::memcmp(b + 52, b + 82, 30), 0);  // the two texts are equal
  EXPECT_EQ(b[110], 0);
  GlobalUnlock(h);
  GlobalFree(h);
  // A source text of its own follows the user type text.
  h = MakeObjectDescriptor(id, 1, HimetricSize{1, 1}, POINTL{0, 0}, 1, u"Tessaly 1.1", u"card");
  ASSERT_NE(h, nullptr);
  // 11 characters and a zero take 24 bytes, 4 and a zero take 10: 86 in all, with the second text
  // at 52 + 24 = 76.
  ASSERT_EQ(GlobalSize(h), 52u + 2 * 12 + 2 * 5);
  b = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_EQ(le32(44), 52u);
  EXPECT_EQ(le32(48), 76u);
  EXPECT_EQ(b[76], 'c');
  GlobalUnlock(h);
  GlobalFree(h);

  EXPECT_EQ(PixelsToHimetricAt(96, 96, 96, 96).cx, 2540);
  // 100 x 2540 / 96 is 2645.83, so the result is rounded and not cut off.
  EXPECT_EQ(PixelsToHimetricAt(100, 48, 96, 96).cx, 2646);
  EXPECT_EQ(PixelsToHimetricAt(100, 48, 96, 96).cy, 1270);
  // Each direction uses its own density: 300 pixels at 150 to the inch are two inches, 5080.
  EXPECT_EQ(PixelsToHimetricAt(300, 300, 300, 150).cy, 5080);
  // Without a device, at the screen's own density: a screen inch is 2540.
  HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_GT(ppi, 0);
  EXPECT_EQ(PixelsToHimetric(nullptr, ppi, 2 * ppi).cx, 2540);
  EXPECT_EQ(PixelsToHimetric(nullptr, ppi, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY)).cy, 2540);
  // MulDiv rounds halves away from zero, -3.5 to -4, and answers -1 for a zero divisor.
  EXPECT_EQ(MulDiv(-7, 1, 2), -4);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(OleHelpers, DropSourceCancelsOnEscapeOrWhenTheHandOffEnded) {
  DragManager manager;
  std::vector<HRESULT> during;
  // The runner stands in for the system's drag loop, so the source is questioned while the
  // hand-off is under way.
  manager.SetOleDragRunner([&](KeyedObject*, uint32_t, CView*) {
    TDragDropSource source(&manager);
    // In order: Escape with the button held, the button still held, the button released, and the
    // cursor feedback.
    during = {source.QueryContinueDrag(TRUE, MK_LBUTTON), source.QueryContinueDrag(FALSE, MK_LBUTTON),
              source.QueryContinueDrag(FALSE, 0), source.GiveFeedback(DROPEFFECT_MOVE)};
    return DragManager::kOleCancelled;
  });
  manager.RunSystemDrag();
  EXPECT_EQ(during, (std::vector<HRESULT>{DRAGDROP_S_CANCEL, S_OK, DRAGDROP_S_DROP, DRAGDROP_S_USEDEFAULTCURSORS}));
  // The program ended the hand-off: the next call cancels, whatever the button.
  TDragDropSource after(&manager);
  // The same arguments meant a drop while the hand-off was running.
  EXPECT_EQ(after.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(after.QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
}

TEST(TarnFileImage, EstimateAndTheResolutionWindowOnlyForSaving) {
  TTarnFileImage tarn(NFSName("/tmp/never-written.tarn"), 3000, 2000, 300.0f);
  // Four bytes a pixel and 1000 more, 24001000 here, worked out from the constructor's numbers
  // since no such file exists. The 64-bit factor comes first so that the whole product is 64 bits
  // wide.
  EXPECT_EQ(tarn.GetFileSizeEstimate(), uint64_t(4) * 3000 * 2000 + 1000);
  xvt_test::EnsureApp();
  // No window for other kinds (none could be made without a task window either).
  tarn.ChooseSaveOptions(1);
  tarn.ChooseSaveOptions(3);
  EXPECT_FALSE(tarn.IsCancelled());
}

TEST(FolderChooser, ChosenFolderReplacesTheNameAndCancelKeepsIt) {
  xvt_test::EnsureApp();
  char pattern[] = "/tmp/tessaly-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string chosen = std::string(pattern) + "/Plug-ins";
  ::mkdir(chosen.c_str(), 0700);
  NFSName folder(pattern);

  // The second field tells whether the dialog was accepted; false plays Cancel.
  xvt_test::PushAnswer({0, false, {}});
  EXPECT_EQ(ChooseFolder(folder), 0);
  MBString path;
  folder->GetNativePath(path);
  EXPECT_EQ(std::string(path.CStr()), pattern);

  // A path that is no folder (a file) is refused.
  const std::string file = std::string(pattern) + "/file";
  std::system(("touch '" + file + "'").c_str());
  xvt_test::PushAnswer({0, true, file});
  EXPECT_EQ(ChooseFolder(folder), 0);

  // Cleared so that the last dialog shown belongs to the choice that follows.
  xvt_test::ClearShownDialogs();
  xvt_test::PushAnswer({0, true, chosen});
  EXPECT_EQ(ChooseFolder(folder), 1);
  folder->GetNativePath(path);
  EXPECT_EQ(std::string(path.CStr()), chosen);
  ASSERT_FALSE(xvt_test::ShownDialogs().empty());
  EXPECT_EQ(xvt_test::ShownDialogs().back().kind, "folder");
  EXPECT_EQ(xvt_test::ShownDialogs().back().text, "Select a Plug-ins folder ...");

  std::string out;
  xvt_test::PushAnswer({0, true, chosen});
  EXPECT_TRUE(ChooseFolderPath(pattern, &out));
  EXPECT_EQ(out, chosen);
  std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

}  // namespace
