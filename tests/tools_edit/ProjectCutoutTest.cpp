// pkg-config: GraphicsMagick++
// Cutouts of a photo in a project window: the photo's disc traced along its edge, applied as one
// undoable step, and the project saved and opened again showing the same pixels.
#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "../projectwin/ProjectWindowFixture.h"
#include "PhotoScene.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/PixelBuffer.h"
#include "engine/images/ReportSink.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/services/FileServices.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/objects/BezierPath.h"
#include "tools/edit/CutoutActions.h"
#include "tools/edit/EditingTools.h"
#include "tools/edit/ProjectCutoutEditor.h"

namespace {

constexpr double kPi = 3.14159265358979;
// The photo: 300 x 240 pixels with a disc of radius 85 at (150, 118).
constexpr int kW = 300, kH = 240;
constexpr double kCx = 150, kCy = 118, kR = 85;

class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return codes.push_back(code), 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override {
    return codes.push_back(code), 0;
  }
  std::vector<int32_t> codes;
};

void MakeDiscPhoto(const std::string& path) {
  Magick::Image img{Magick::Geometry(kW, kH), Magick::Color("white")};
  img.modifyImage();
  Magick::PixelPacket* px = img.getPixels(0, 0, kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = scene::DiscPhoto(x, y, kCx, kCy, kR);
      px[y * kW + x] = Magick::Color(Magick::Quantum(((c >> 16) & 255) * (MaxRGB / 255)),
                                     Magick::Quantum(((c >> 8) & 255) * (MaxRGB / 255)),
                                     Magick::Quantum((c & 255) * (MaxRGB / 255)));
    }
  img.syncPixels();
  img.resolutionUnits(Magick::PixelsPerInchResolution);
  img.density(Magick::Geometry(72, 72));
  img.magick("JPEG");
  img.quality(100);
  img.write(path);
}

class ProjectCutoutTest : public pwtest::ProjectWindowTest {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ProjectWindowTest::SetUp();
    TSharedObjectTable::SetGlobal(&table);
    AllocateGridScratch();
    InstallLayeredImageObjects();
    services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
    TImageFileService::SetGlobal(pictures.get());
    InstallPhotoImport(services.get(), pictures.get(), &sink);
  }
  void TearDown() override {
    editor.reset();
    photo.Reset();
    CloseAll();
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    FreeGridScratch();
    TSharedObjectTable::SetGlobal(nullptr);
    ProjectWindowTest::TearDown();
  }

  // A project with the disc photo, selected, shown large.
  TVarnekDoc* ProjectWithPhoto() {
    TVarnekDoc* doc = NewProject();
    if (!doc) return nullptr;
    MakeDiscPhoto(File("disc.jpg"));
    xvt_test::PushAnswer({0, true, File("disc.jpg")});
    Choose(doc, 175);
    EXPECT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 1) << (sink.codes.empty() ? 0 : sink.codes[0]);
    if (doc->GetModel()->GetObjectStorage()->ChildCount() != 1) return nullptr;
    doc->SelectAll();
    photo = GraphicObjectList::At(doc->GetModel()->GetObjectStorage()->Children(), 0);
    frame = photo->FrameTransform().MapRect(photo->FrameRect());
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const RealPoint c = PhotoToPage(kCx, kCy);
    area->SetZoom(CPoint(c.x, c.y), 2.0f * float(kW / (frame.right - frame.left)) / 2.0f, 1);
    xvt_test::Settle();
    editor = std::make_unique<ProjectCutoutEditor>(area, doc);
    return doc;
  }
  RealPoint PhotoToPage(double x, double y) const {
    return RealPoint(frame.left + x * (frame.right - frame.left) / kW, frame.top + y * (frame.bottom - frame.top) / kH);
  }
  // The page rendered at one pixel per photo pixel over the photo's frame.
  std::vector<uint32_t> RenderPhotoArea(TVarnekDoc* doc) const {
    std::vector<uint32_t> px(size_t(kW) * kH, 0);
    PixelBuffer b{px.data(), kW, kH, kW};
    EXPECT_TRUE(doc->GetModel()->RenderToPixels(b, float(frame.left), float(frame.top), float(kW / (frame.right - frame.left))));
    for (uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }

  Sink sink;
  TSharedObjectTable table;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
  std::unique_ptr<ProjectCutoutEditor> editor;
  GraphicObjectRef photo;
  RealRect frame;
};

TEST_F(ProjectCutoutTest, TracedDiscIsAppliedAsOneStepAndSurvivesSaveAndOpen) {
  TVarnekDoc* doc = ProjectWithPhoto();
  ASSERT_NE(doc, nullptr);
  CutoutEditor& e = editor->Editor();
  const std::vector<uint32_t> plain = RenderPhotoArea(doc);
  EXPECT_FALSE(e.HasOutline());  // the photo's own frame is no outline to edit
  e.SetMode(kCutoutTrace);
  // Seven clicks near the disc's edge with the edge-following variant, then one on the first.
  const double offsets[7] = {1.5, -2, 2, 0, -1.5, 2.5, -1};
  auto click = [&](int i) {
    const double a = 2 * kPi * i / 7 + 0.3;
    return PhotoToPage(kCx + (kR + offsets[i]) * std::cos(a), kCy + (kR + offsets[i]) * std::sin(a));
  };
  e.BeginAnchorPath(click(0));
  for (int i = 1; i < 7; ++i) ASSERT_EQ(e.ClickAnchor(click(i), true, false), 1);
  ASSERT_EQ(e.ClickAnchor(e.StartPoint(), true, false), 0);
  ASSERT_TRUE(e.HasOutline());
  EXPECT_TRUE(photo->HasCutout());  // shown at once, not yet a step
  RWCString before;
  EXPECT_EQ(std::string(doc->GetUndoName(before).data()).find("Cutout"), std::string::npos);
  e.Apply();
  RWCString name;
  doc->GetUndoName(name);
  EXPECT_NE(std::string(name.data()).find("Cutout"), std::string::npos);
  ASSERT_TRUE(photo->HasCutout());

  // The rendered photo keeps the disc and drops the ground: measured on the page at one page
  // pixel per photo pixel, the shown area differs from the disc by a few percent and no shown
  // pixel lies more than a few pixels outside it.
  const std::vector<uint32_t> shown = RenderPhotoArea(doc);
  long inDisc = 0, covered = 0, differ = 0;
  double worstOutside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool kept = shown[size_t(y) * kW + size_t(x)] != 0xFFFFFFu;
      const double d = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy);
      inDisc += d < kR;
      covered += kept;
      differ += kept != (d < kR);
      if (kept) worstOutside = std::max(worstOutside, d - kR);
    }
  std::printf("cut out: area %+.2f %%, differing %.2f %%, farthest kept pixel %.2f px outside\n",
              100.0 * (covered - inDisc) / inDisc, 100.0 * differ / inDisc, worstOutside);
  EXPECT_LT(std::fabs(double(covered - inDisc)) / inDisc, 0.03);
  EXPECT_LT(double(differ) / inDisc, 0.07);
  EXPECT_LT(worstOutside, 5.0);

  // Undo takes the cutout away; redo brings it back.
  doc->Undo();
  EXPECT_EQ(RenderPhotoArea(doc), plain);
  doc->Redo();
  EXPECT_TRUE(photo->HasCutout());
  EXPECT_EQ(RenderPhotoArea(doc), shown);

  // Saved and opened again: the same pixels.
  xvt_test::PushAnswer({0, true, File("cut.voxa")});
  Choose(doc, 32005);
  ASSERT_EQ(doc->GetFileName(), File("cut.voxa"));
  editor.reset();
  doc->SetModified(0);
  delete doc;
  auto* again = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_TRUE(projectwin::OpenProject(again, "cut.voxa", -1, File("cut.voxa")));
  xvt_test::Settle();
  ASSERT_EQ(again->GetModel()->GetObjectStorage()->ChildCount(), 1);
  EXPECT_TRUE(GraphicObjectList::At(again->GetModel()->GetObjectStorage()->Children(), 0)->HasCutout());
  const std::vector<uint32_t> reopened = RenderPhotoArea(again);
  long mismatches = 0;
  for (size_t i = 0; i < shown.size(); ++i) mismatches += shown[i] != reopened[i];
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ProjectCutoutTest, CancelLeavesThePhotoAsItWas) {
  TVarnekDoc* doc = ProjectWithPhoto();
  ASSERT_NE(doc, nullptr);
  const std::vector<uint32_t> before = RenderPhotoArea(doc);
  const int16_t hadCutout = photo->HasCutout();
  CutoutEditor& e = editor->Editor();
  e.SetMode(kCutoutTrace);
  for (int k = 0; k < 2; ++k) {
    e.BeginAnchorPath(PhotoToPage(20 + 100 * k, 20));
    e.ClickAnchor(PhotoToPage(80 + 100 * k, 20), false, false);
    e.ClickAnchor(PhotoToPage(80 + 100 * k, 80), false, false);
    e.ClickAnchor(PhotoToPage(20 + 100 * k, 80), false, false);
    e.ClickAnchor(PhotoToPage(20 + 100 * k, 20), false, false);
    e.SetMode(kCutoutTrace);
  }
  ASSERT_EQ(e.Outline()->SubpathCount(), 2);
  EXPECT_NE(RenderPhotoArea(doc), before);
  e.Cancel();
  EXPECT_EQ(photo->HasCutout(), hadCutout);
  EXPECT_EQ(RenderPhotoArea(doc), before);
  RWCString name;
  EXPECT_EQ(std::string(doc->GetUndoName(name).data()).find("Cutout"), std::string::npos);
}

}  // namespace

// Object > Delete Cutout Shape: a photo placed from a file has no cutout of its own, so the item is
// off and choosing it records no step; once a cutout is applied the item deletes it as one step.
TEST_F(ProjectCutoutTest, DeleteCutoutShapeOnlyForAPhotoWithACutout) {
  InstallEditingTools();  // the menu item's command
  TVarnekDoc* doc = ProjectWithPhoto();
  ASSERT_NE(doc, nullptr);
  const std::vector<uint32_t> plain = RenderPhotoArea(doc);
  RWCString name;
  const std::string undoBefore = doc->GetUndoName(name).data();
  doc->GetProjectWindow()->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
  EXPECT_FALSE(Enabled(doc, 213));
  xvt_test::ChooseMenuItem(Native(doc), 213);
  editor->Editor().DeleteCutoutShape();  // as the item's key would
  xvt_test::Settle();
  app_->ProcessQueuedMessages();
  EXPECT_EQ(doc->GetUndoName(name).data(), undoBefore);
  EXPECT_EQ(RenderPhotoArea(doc), plain);

  CutoutEditor& e = editor->Editor();
  e.SetMode(kCutoutTrace);
  e.BeginAnchorPath(PhotoToPage(20, 20));
  e.ClickAnchor(PhotoToPage(200, 20), false, false);
  e.ClickAnchor(PhotoToPage(200, 200), false, false);
  e.ClickAnchor(PhotoToPage(20, 200), false, false);
  e.ClickAnchor(PhotoToPage(20, 20), false, false);
  e.Apply();
  xvt_test::Settle();
  app_->ProcessQueuedMessages();
  ASSERT_NE(RenderPhotoArea(doc), plain);
  doc->GetProjectWindow()->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
  ASSERT_TRUE(Enabled(doc, 213));
  Choose(doc, 213);
  EXPECT_NE(std::string(doc->GetUndoName(name).data()).find("Delete Cutout"), std::string::npos);
  EXPECT_EQ(RenderPhotoArea(doc), plain);
}

namespace {

// Records the codes the document sends its observers.
struct CodeRecorder : ProjectObserver {
  void Notify(long code, void*) override { codes.push_back(code); }
  bool Saw(long code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
  std::vector<long> codes;
};

}  // namespace

// A cutout step belongs to the object that was current when it was made: undone and redone from the
// Edit menu while another photo is selected, it changes that object, moves it by the step's move and
// back, makes it the selection again and tells the observers the current object changed. An outline
// that follows the object's placement is kept in the object's own space. With two objects selected no
// step is made.
TEST_F(ProjectCutoutTest, CutoutStepsActOnTheObjectTheyWereMadeFor) {
  TVarnekDoc* doc = ProjectWithPhoto();
  ASSERT_NE(doc, nullptr);
  const GraphicObjectRef first = photo;
  xvt_test::PushAnswer({0, true, File("disc.jpg")});
  Choose(doc, 175);
  ASSERT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 2);
  const ListHandle& children = doc->GetModel()->GetObjectStorage()->Children();
  const GraphicObjectRef second = GraphicObjectList::At(children, GraphicObjectList::At(children, 0).Get() == first.Get() ? 1 : 0);
  const auto selectedIs = [doc](const GraphicObjectRef& o) {
    return doc->SelectionCount() == 1 && GraphicObjectList::At(doc->GetSelection()->Children(), 0).Get() == o.Get();
  };
  const auto origin = [](const GraphicObjectRef& o) { return o->FrameTransform().MapPoint(RealPoint(0, 0)); };
  while (!selectedIs(first)) doc->SelectNextObject();
  const RealPoint placed = origin(first);
  CodeRecorder observer;
  doc->AddObserver(&observer);

  ShapeRef outline(BezierPath::MakeRectangle(RealRect(frame.left + 10, frame.top + 10, frame.left + 40, frame.top + 30)));
  new SetCutoutAction(doc, outline, RealTransform::Translation(5, 3), 17026, 0);
  doc->RunQueuedCommands();
  ASSERT_TRUE(first->HasOwnCutout());
  EXPECT_FALSE(second->HasOwnCutout());
  EXPECT_NEAR(origin(first).x, placed.x + 5, 1e-9);
  EXPECT_NEAR(origin(first).y, placed.y + 3, 1e-9);
  EXPECT_TRUE(observer.Saw(3));

  struct Step {
    MENU_TAG command;
    bool cutout;
    double dx, dy;
  };
  for (const Step& step : {Step{32026, false, 0, 0}, Step{172, true, 5, 3}}) {
    SCOPED_TRACE(step.command);
    doc->SelectNextObject();
    ASSERT_TRUE(selectedIs(second));
    observer.codes.clear();
    doc->GetProjectWindow()->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
    Choose(doc, step.command);
    EXPECT_EQ(first->HasOwnCutout(), step.cutout);
    EXPECT_FALSE(second->HasOwnCutout());
    EXPECT_NEAR(origin(first).x, placed.x + step.dx, 1e-9);
    EXPECT_NEAR(origin(first).y, placed.y + step.dy, 1e-9);
    EXPECT_TRUE(selectedIs(first));
    EXPECT_TRUE(observer.Saw(3));
  }

  // An outline in the object's own space ("Text Modification", following the object's placement) is
  // kept where the object's placement puts it.
  ASSERT_FALSE(first->CutoutTransform() == RealTransform());
  const RealRect own(12, 8, 60, 40);
  new SetCutoutAction(doc, ShapeRef(BezierPath::MakeRectangle(own)), RealTransform(), 17018, 1);
  doc->RunQueuedCommands();
  RWCString modified;
  EXPECT_EQ(std::string(doc->GetUndoName(modified).data()), "Text Modification");
  EXPECT_NEAR(first->CutoutRect().left, own.left, 1e-6);
  EXPECT_NEAR(first->CutoutRect().top, own.top, 1e-6);
  EXPECT_NEAR(first->CutoutRect().right, own.right, 1e-6);
  EXPECT_NEAR(first->CutoutRect().bottom, own.bottom, 1e-6);

  // Two objects current: neither the outline nor its removal is a step.
  doc->SelectAll();
  RWCString name;
  const std::string undoBefore = doc->GetUndoName(name).data();
  new DeleteCutoutAction(doc, RealTransform(), 17054);
  new SetCutoutAction(doc, outline, RealTransform(), 17026, 0);
  doc->RunQueuedCommands();
  EXPECT_EQ(doc->GetUndoName(name).data(), undoBefore);
  EXPECT_TRUE(first->HasOwnCutout());
  EXPECT_FALSE(second->HasOwnCutout());
  doc->RemoveObserver(&observer);
}
