// pkg-config: GraphicsMagick++
// Another project's objects into an open project through File > Insert: fitted into the middle half
// of the visible page with their proportions, selected, one undoable "Image Insertion" step whose
// undo and redo take and bring the very same objects; a damaged project file adds nothing.
#include <Magick++.h>

#include <fstream>
#include <memory>
#include <vector>

#include "../projectwin/ProjectWindowFixture.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "exchange/actions/InsertProjectFileAction.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/services/FileServices.h"
#include "graphics/objects/LayeredImageObject.h"

namespace {

class NoSink : public ReportSink {
 public:
  int32_t Report(int32_t, int32_t) override { return 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t, int32_t) override { return 0; }
};

class ProjectInsertTest : public pwtest::ProjectWindowTest {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ProjectWindowTest::SetUp();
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
    ProjectWindowTest::TearDown();
  }
  void Photo(const std::string& path, int w, int h, const char* colour) {
    Magick::Image img{Magick::Geometry(unsigned(w), unsigned(h)), Magick::Color(colour)};
    img.resolutionUnits(Magick::PixelsPerInchResolution);
    img.density(Magick::Geometry(72, 72));
    img.magick("JPEG");
    img.write(path);
  }
  static std::vector<GraphicObjectRef> Objects(TVarnekDoc* doc) { return doc->GetObjectList(); }
  // The objects' outlines on the page.
  static RealRect Extent(const std::vector<GraphicObjectRef>& objects) {
    RealRect r = objects.at(0)->CutoutTransform().MapRect(objects[0]->CutoutRect());
    for (const GraphicObjectRef& o : objects) r = r.Union(o->CutoutTransform().MapRect(o->CutoutRect()));
    return r;
  }

  NoSink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

}  // namespace

TEST_F(ProjectInsertTest, AProjectsObjectsComeInFittedSelectedAndAsOneStep) {
  // The source: two photos side by side, saved as a project file.
  TVarnekDoc* source = NewProject(1);
  ASSERT_NE(source, nullptr);
  Photo(File("wide.jpg"), 300, 150, "red");
  Photo(File("tall.jpg"), 100, 200, "blue");
  xvt_test::PushAnswer({0, true, File("wide.jpg") + "\n" + File("tall.jpg")});
  Choose(source, 175);
  ASSERT_EQ(Objects(source).size(), 2u);
  const RealRect extent = Extent(Objects(source));
  const double ratio = (extent.right - extent.left) / (extent.bottom - extent.top);
  source->SetFileName(File("two.vox"));
  ASSERT_TRUE(source->WriteProjectFile());

  TVarnekDoc* doc = NewProject(2);
  ASSERT_NE(doc, nullptr);
  const CRect v = doc->GetProjectWindow()->GetWorkArea()->GetVisibleDocRect();
  xvt_test::PushAnswer({0, true, File("two.vox")});
  Choose(doc, 175);
  const std::vector<GraphicObjectRef> in = Objects(doc);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(doc->SelectionCount(), 2);
  EXPECT_TRUE(in[0]->Selected() && in[1]->Selected());
  EXPECT_EQ(pwtest::MenuText(Title(doc, 32026)), "Undo Image Insertion");
  // Inside the middle half of the visible area, touching it on one axis, proportions kept.
  const RealRect got = Extent(in);
  const double w = v.right - v.left, h = v.bottom - v.top;
  EXPECT_GE(got.left, v.left + w / 4 - 0.01);
  EXPECT_LE(got.right, v.right - w / 4 + 0.01);
  EXPECT_GE(got.top, v.top + h / 4 - 0.01);
  EXPECT_LE(got.bottom, v.bottom - h / 4 + 0.01);
  EXPECT_TRUE(std::fabs((got.right - got.left) - w / 2) < 0.01 || std::fabs((got.bottom - got.top) - h / 2) < 0.01);
  EXPECT_NEAR((got.right - got.left) / (got.bottom - got.top), ratio, 0.01);

  Choose(doc, 32026);
  EXPECT_TRUE(Objects(doc).empty());
  EXPECT_EQ(doc->SelectionCount(), 0);
  doc->GetProjectWindow()->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
  Choose(doc, 172);
  EXPECT_TRUE(Objects(doc) == in);
  EXPECT_EQ(doc->SelectionCount(), 2);
}

TEST_F(ProjectInsertTest, ADamagedProjectFileAddsNothingAndNoStep) {
  TVarnekDoc* doc = NewProject(1);
  ASSERT_NE(doc, nullptr);
  {
    std::ofstream out(File("bad.vox"), std::ios::binary);
    out << "VOXA" << std::string(40, '\x7f');
  }
  xvt_test::PushAnswer({0, true, File("bad.vox")});
  Choose(doc, 175);
  EXPECT_TRUE(Objects(doc).empty());
  EXPECT_FALSE(doc->CanUndo());
  // A file that is gone by the time the step runs is the same.
  new InsertProjectFileAction(doc, File("gone.vox"), RealRect(0, 0, 100, 100));
  app_->ProcessQueuedMessages();
  EXPECT_TRUE(Objects(doc).empty());
  EXPECT_FALSE(doc->CanUndo());
}
