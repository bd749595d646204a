// pkg-config: GraphicsMagick++
// A project file the program saved, damaged in the ways a disk, a copy or a hand cut short does
// (cut at a fraction of its length, a chunk's length zeroed or past the file, a word of a record
// set to a huge count), opened with File > Open: each gives the one message that the file is not
// a valid project, naming it, and nothing else; none opens a window of half a project.
#include <Magick++.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "../projectwin/ProjectWindowFixture.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "engine/images/SharedObjects.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/services/FileServices.h"
#include "foundation/ErrorReporter.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/PageActions.h"

namespace {

using Bytes = std::vector<char>;

// Reports reach the error box, as the program's own sink sends them.
class ReportingSink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override {
    ErrorReporter().Run(code, 0);
    return 0;
  }
  int32_t ReportFile(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t) override {
    ErrorReporter().Run(name, type, code, 0);
    return 0;
  }
};

// Where a chunk of that tag begins (its tag, then a version of four digits, then its length), from
// `from` on; npos when there is none.
size_t FindChunk(const Bytes& file, const char* tag, size_t from = 0) {
  for (size_t at = from; at + 12 <= file.size(); ++at) {
    if (std::memcmp(&file[at], tag, 4) != 0) continue;
    bool digits = true;
    for (size_t i = 4; i < 8; ++i) digits = digits && file[at + i] >= '0' && file[at + i] <= '9';
    if (digits) return at;
  }
  return std::string::npos;
}

// The chunks' tags, in the order they come (for a failure's message).
std::string Tags(const Bytes& file) {
  std::string out;
  for (size_t at = 0; at + 12 <= file.size(); ++at) {
    bool tag = true;
    for (size_t i = 0; i < 8; ++i) {
      const char c = file[at + i];
      tag = tag && (i < 4 ? (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') : c >= '0' && c <= '9');
    }
    if (tag) out += std::string(&file[at], 4) + " ";
  }
  return out;
}

void PutWord(Bytes& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + size_t(i)] = char(uint8_t(v >> (24 - 8 * i)));
}

class DamagedProjectTest : public pwtest::ProjectWindowTest {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ProjectWindowTest::SetUp();
    // The program's table of the objects projects share (their masks among them).
    TSharedObjectTable::SetGlobal(&shared);
    InstallLayeredImageObjects();
    services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
    TImageFileService::SetGlobal(pictures.get());
    InstallPhotoImport(services.get(), pictures.get(), &sink);
  }
  void TearDown() override {
    CloseAll();
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    TSharedObjectTable::SetGlobal(nullptr);
    ProjectWindowTest::TearDown();
  }

  // A project of two photos and a shape saved by the program; its bytes.
  Bytes SavedProject() {
    TVarnekDoc* doc = NewProject(1);
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    for (const char* name : {"wide.jpg", "tall.jpg"}) {
      Magick::Image img{Magick::Geometry(name[0] == 'w' ? 120 : 60, name[0] == 'w' ? 60 : 90),
                        Magick::Color(name[0] == 'w' ? "red" : "blue")};
      img.magick("JPEG");
      img.write(File(name));
    }
    xvt_test::PushAnswer({0, true, File("wide.jpg") + "\n" + File("tall.jpg")});
    Choose(doc, 175);
    EXPECT_EQ(doc->GetObjectList().size(), 2u);
    // A soft edge gives the photos masks, which the file keeps among its shared objects.
    doc->SelectAll();
    new SetFeatheringAction(doc, 35);
    app_->ProcessQueuedMessages();
    doc->SetFileName(File("saved.vox"));
    EXPECT_TRUE(doc->WriteProjectFile());
    doc->SetModified(0);
    delete doc;
    std::ifstream in(File("saved.vox"), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // The file opened with File > Open: the error and warning texts shown (but that of a photo not
  // found), and whether a project window came of it.
  std::vector<std::string> Open(const Bytes& bytes, bool* opened) {
    std::ofstream(File("damaged.vox"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({0, true, File("damaged.vox")});
    *opened = doc->DoOpen() != 0;
    app_->ProcessQueuedMessages();
    std::vector<std::string> shown;
    // A photo the project names that is not on this disk is said on its own; not the damage here.
    for (const auto& s : xvt_test::ShownDialogs())
      if ((s.kind == "error" || s.kind == "warning" || s.kind == "note") && s.text.rfind("Unable to find the file ", 0) != 0)
        shown.push_back(s.text);
    doc->SetModified(0);
    delete doc;
    return shown;
  }

  TSharedObjectTable shared;
  ReportingSink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

const char kDamaged[] = "File damaged.vox is not a valid TY Project file or cannot be read by Tessaly.";

}  // namespace

TEST_F(DamagedProjectTest, EveryDamageIsReportedAsADamagedFileNamingIt) {
  // Two projects the program wrote: photos with soft edges, and one of text (whose letters' masks
  // it keeps as mask grids).
  const Bytes photos = SavedProject();
  ASSERT_GT(photos.size(), 1000u);
  std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/fuzz/corpus/voxa_open/seed_text.vox", std::ios::binary);
  const Bytes text{std::istreambuf_iterator<char>(in), {}};
  ASSERT_NE(FindChunk(text, "MSQ2"), std::string::npos) << "the text project has no mask grid: " << Tags(text);

  struct Damage {
    std::string what;
    Bytes bytes;
  };
  std::vector<Damage> damages;
  for (const auto& [kind, saved] : {std::pair<const char*, const Bytes&>{"photos", photos}, {"text", text}}) {
    bool opened = false;
    ASSERT_TRUE(Open(saved, &opened).empty()) << kind;
    ASSERT_TRUE(opened) << "the undamaged " << kind << " project does not open";
    for (double part : {0.3, 0.5, 0.9, 0.999})
      damages.push_back({std::string(kind) + " cut at " + std::to_string(part),
                         Bytes(saved.begin(), saved.begin() + long(double(saved.size()) * part))});
    for (const char* tag : {"OBSD", "SHAP", "MSQ2"}) {
      const size_t at = FindChunk(saved, tag);
      if (at == std::string::npos) continue;
      for (uint32_t length : {0u, 4u, 0xFFFFFFF0u, 0x7FFFFFF0u}) {
        Damage d{std::string(kind) + " " + tag + " length " + std::to_string(length), saved};
        PutWord(d.bytes, at + 8, length);
        damages.push_back(std::move(d));
      }
    }
  }
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    bool opened = false;
    const std::vector<std::string> shown = Open(d.bytes, &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(shown, std::vector<std::string>{kDamaged});
  }
}

// A word of any chunk's first record set to 0x7FFFFFFF (a count, a length, a size gone wild): the
// project opens, or gives the damaged-file message alone.
TEST_F(DamagedProjectTest, AHugeWordInAnyRecordOpensOrIsADamagedFile) {
  const Bytes saved = SavedProject();
  ASSERT_GT(saved.size(), 1000u);
  int cases = 0;
  for (const char* tag : {"VERS", "INFO", "MGVT", "MSQ2", "DSET", "PRTS", "SHST", "OBSD", "SHAP", "LAYL"}) {
    for (size_t at = FindChunk(saved, tag); at != std::string::npos; at = FindChunk(saved, tag, at + 4)) {
      for (size_t word = 0; word < 6 && at + 12 + word * 4 + 4 <= saved.size(); ++word) {
        SCOPED_TRACE(std::string(tag) + " at " + std::to_string(at) + " word " + std::to_string(word));
        Bytes bytes = saved;
        PutWord(bytes, at + 12 + word * 4, 0x7FFFFFFFu);
        bool opened = false;
        const std::vector<std::string> shown = Open(bytes, &opened);
        if (!opened) EXPECT_EQ(shown, std::vector<std::string>{kDamaged});
        else EXPECT_TRUE(shown.empty()) << shown.front();
        ++cases;
      }
    }
  }
  EXPECT_GT(cases, 30);
}
