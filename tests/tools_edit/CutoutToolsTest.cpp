// The cutout tools on a project window, driven through the toolkit's pointer and key events: a
// disc on a grainy photo cut out with a few edge-following clicks, the anchor rules, the edit tool's
// drags, the highlighter's thickness, and the control bar's Apply and Cancel.
#include <cmath>
#include <cstdio>

#include "EditingFixture.h"
#include "PhotoScene.h"
#include "framework/base/KeyEvent.h"
#include "engine/images/PixelBuffer.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CutoutTools.h"
#include "tools/edit/ProjectCutoutEditor.h"

using namespace edittest;

namespace {

constexpr double kPi = 3.14159265358979;
// The photo: 300 x 240 pixels over 90 x 72 mm; a disc of radius 85 pixels at (150, 118).
constexpr int kW = 300, kH = 240;
constexpr double kCx = 150, kCy = 118, kR = 85;
const RealRect kFrame(30, 40, 120, 112);

class CutoutToolsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    ASSERT_NE(Cutouts(), nullptr);
  }

  ProjectCutoutEditor* Cutouts() const { return ProjectCutoutEditor::Of(Area()); }
  CutoutEditor& Editor() const { return Cutouts()->Editor(); }
  ObjectAttributeBar* Bar() const { return dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537); }

  // The disc photo on the page, selected, shown at one view pixel per photo pixel.
  GraphicObjectRef AddDiscPhoto(const std::string& path = {}) {
    const std::string name = path.empty() ? File("disc.fpx") : path;
    const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
    auto* v = new FPXImageView(ref, kW, kH, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t c = scene::DiscPhoto(x, y, kCx, kCy, kR);
        auto* b = reinterpret_cast<uint8_t*>(&px[size_t(y) * kW + size_t(x)]);
        b[0] = 0;
        b[1] = uint8_t(c >> 16);
        b[2] = uint8_t(c >> 8);
        b[3] = uint8_t(c);
      }
    v->Image()->WriteRectangle(0, 0, kW - 1, kH - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0);
    v->Close();
    delete v;
    TImagePicture* picture = services_.service->OpenImage(ref, nullptr, nullptr, nullptr, false, false);
    GraphicObjectRef o(2);
    o->SetFrame(kFrame, RealTransform());
    static_cast<LayeredImageObject*>(o.Get())->SetPicture(picture, nullptr, false);
    doc_->GetModel()->GetObjectStorage()->AddChild(o);
    doc_->GetModel()->RebuildContentChain();
    objects_.push_back(o);
    doc_->SelectAll();
    const RealPoint c = PhotoToPage(kCx, kCy);
    Area()->SetZoom(CPoint(float(c.x), float(c.y)), float(kW / kFrame.Width()), 1);
    Settle();
    return o;
  }
  static RealPoint PhotoToPage(double x, double y) {
    return RealPoint(kFrame.left + x * kFrame.Width() / kW, kFrame.top + y * kFrame.Height() / kH);
  }
  QPoint AtPhoto(double x, double y) const {
    const RealPoint p = PhotoToPage(x, y);
    return At(p.x, p.y);
  }
  // The page over the photo's frame at one pixel per photo pixel.
  std::vector<uint32_t> RenderPhoto() const {
    std::vector<uint32_t> px(size_t(kW) * kH, 0);
    PixelBuffer b{px.data(), kW, kH, kW};
    EXPECT_TRUE(doc_->GetModel()->RenderToPixels(b, float(kFrame.left), float(kFrame.top), float(kW / kFrame.Width())));
    for (uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }
  std::string UndoName() const {
    RWCString name;
    return doc_->GetUndoName(name).data();
  }
  void Key(int code) {
    KeyEvent k(unsigned(code), 0, 0);
    Area()->DoKey(k);
    Settle();
  }
};

TEST_F(CutoutToolsTest, EdgeFollowingClicksCutTheDiscOutAsOneStep) {
  AddDiscPhoto();
  const std::vector<uint32_t> plain = RenderPhoto();
  Choose(13);
  ASSERT_EQ(Palette()->CurrentKind(), 13);
  EXPECT_EQ(Editor().Mode(), kCutoutTrace);
  // Seven clicks near the edge with pointer moves between them, then a click on the first.
  const double offsets[7] = {1.5, -2, 2, 0, -1.5, 2.5, -1};
  auto onEdge = [&](int i) {
    const double a = 2 * kPi * i / 7 + 0.3;
    return AtPhoto(kCx + (kR + offsets[i]) * std::cos(a), kCy + (kR + offsets[i]) * std::sin(a));
  };
  ClickAt(onEdge(0));
  for (int i = 1; i < 7; ++i) {
    Move(onEdge(i));
    EXPECT_GT(Editor().PointCount(), 2) << "the band follows the edge to click " << i;
    ClickAt(onEdge(i));
  }
  const CPoint first = Area()->DocToViewPoint(Editor().StartPoint().ToCPoint());
  ClickAt(ViewAt(first.x, first.y));
  ASSERT_TRUE(Editor().HasOutline());
  EXPECT_EQ(Palette()->CurrentKind(), 11);  // the edit tool goes on
  EXPECT_EQ(UndoName().find("Cutout"), std::string::npos);

  Area()->DoCommand(3503, nullptr);  // Apply
  Settle();
  EXPECT_NE(UndoName().find("Cutout"), std::string::npos);
  EXPECT_FALSE(Editor().IsActive());
  EXPECT_EQ(Palette()->CurrentKind(), 0);

  const std::vector<uint32_t> shown = RenderPhoto();
  long inDisc = 0, covered = 0, differ = 0;
  double worstOutside = 0, worstInside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool kept = shown[size_t(y) * kW + size_t(x)] != 0xFFFFFFu;
      const double d = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy);
      inDisc += d < kR;
      covered += kept;
      differ += kept != (d < kR);
      if (kept) worstOutside = std::max(worstOutside, d - kR);
      if (!kept) worstInside = std::max(worstInside, kR - d);
    }
  std::printf("tool cutout: area %+.2f %%, differing %.2f %%, farthest kept %.2f px outside, farthest dropped %.2f px inside\n",
              100.0 * (covered - inDisc) / inDisc, 100.0 * differ / inDisc, worstOutside, worstInside);
  EXPECT_LT(std::fabs(double(covered - inDisc)) / inDisc, 0.03);
  EXPECT_LT(double(differ) / inDisc, 0.07);
  EXPECT_LT(worstOutside, 5.0);
  EXPECT_LT(worstInside, 5.0);

  doc_->Undo();
  EXPECT_EQ(RenderPhoto(), plain);
  doc_->Redo();
  EXPECT_EQ(RenderPhoto(), shown);
}

TEST_F(CutoutToolsTest, AnchorClicksCloseWithin3PixelsAndIgnoreUnder2) {
  AddDiscPhoto();
  Choose(12);
  ASSERT_EQ(Editor().Mode(), kCutoutTrace);
  const CPoint a = Area()->DocToViewPoint(PhotoToPage(30, 30).ToCPoint());
  ClickAt(ViewAt(a.x, a.y));
  ASSERT_TRUE(Editor().HasStart());
  ClickAt(ViewAt(a.x + 80, a.y));
  ClickAt(ViewAt(a.x + 81, a.y));  // 1 pixel from the last anchor: nothing
  EXPECT_EQ(Editor().AnchorPath()->AsBezierPath()->Count(), 1);
  ClickAt(ViewAt(a.x + 80, a.y + 60));
  ClickAt(ViewAt(a.x + 4, a.y + 1));  // 4.1 pixels from the first: an anchor
  EXPECT_EQ(Editor().AnchorPath()->AsBezierPath()->Count(), 3);
  ClickAt(ViewAt(a.x + 2, a.y + 1));  // within 3 pixels of the first: closed
  EXPECT_FALSE(Editor().HasStart());
  ASSERT_TRUE(Editor().HasOutline());
  EXPECT_EQ(Editor().Outline()->SubpathCount(), 1);
  EXPECT_EQ(Palette()->CurrentKind(), 11);

  // Control flips the variant for the cursor and the status text.
  CPoint p(10, 10);
  Choose(0);
  Choose(12);
  ASSERT_EQ(Palette()->CurrentKind(), 12);
  TTool* tool = static_cast<TTool*>(Area()->GetToolHandler());
  EXPECT_EQ(tool->CursorAt(p, 0, 0, 0), 226);
  EXPECT_EQ(tool->CursorAt(p, 0, 0, 1), 227);
  EXPECT_EQ(tool->StatusTipAt(p, 0, 0, 0), 19136);
  EXPECT_EQ(tool->StatusTipAt(p, 0, 0, 1), 19140);
}

// After a closed outline the palette moves to the edit tool by itself; the other buttons of the
// cutout group, the one chosen before included, are then still chosen with one drag.
TEST_F(CutoutToolsTest, GroupButtonsStillChooseAfterTheEditToolTookOver) {
  AddDiscPhoto();
  for (int next : {12, 14, 13}) {
    Choose(12);
    ASSERT_EQ(Palette()->CurrentKind(), 12);
    const CPoint a = Area()->DocToViewPoint(PhotoToPage(20, 20).ToCPoint());
    for (auto [dx, dy] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
    ASSERT_EQ(Palette()->CurrentKind(), 11);
    auto* frame = dynamic_cast<PictureFrameView*>(Palette()->Item(10));
    EXPECT_EQ(frame->ActiveButton(), Palette()->Item(11)) << next;
    Choose(next);
    EXPECT_EQ(Palette()->CurrentKind(), next) << next;
    EXPECT_EQ(frame->ActiveButton(), Palette()->Item(next)) << next;
    Area()->DoCommand(3516, nullptr);  // Cancel
    Settle();
  }
}

TEST_F(CutoutToolsTest, CancelAfterSeveralOutlinesLeavesThePhotoAsItWas) {
  AddDiscPhoto();
  const std::vector<uint32_t> before = RenderPhoto();
  for (int k = 0; k < 2; ++k) {
    Palette()->SelectToolByIndex(12);  // as the cutout tools do; the edit tool is current after the first
    const CPoint a = Area()->DocToViewPoint(PhotoToPage(20 + 130 * k, 20).ToCPoint());
    for (auto [dx, dy] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
  }
  ASSERT_EQ(Editor().Outline()->SubpathCount(), 2);
  EXPECT_NE(RenderPhoto(), before);
  Area()->DoCommand(3516, nullptr);  // Cancel
  Settle();
  EXPECT_FALSE(Editor().IsActive());
  EXPECT_EQ(RenderPhoto(), before);
  EXPECT_EQ(UndoName().find("Cutout"), std::string::npos);
}

TEST_F(CutoutToolsTest, EditToolDropsAnAnchorOnItsNeighbourAndInsertsOnlyOnADrag) {
  AddDiscPhoto();
  Choose(12);
  const CPoint a = Area()->DocToViewPoint(PhotoToPage(40, 40).ToCPoint());
  for (auto [dx, dy] : {std::pair{0, 0}, {120, 0}, {120, 100}, {0, 100}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
  ASSERT_EQ(Palette()->CurrentKind(), 11);
  ASSERT_EQ(Editor().Outline()->Count(), 4);
  TTool* tool = static_cast<TTool*>(Area()->GetToolHandler());
  CPoint onAnchor(a.x + 120, a.y), onLine(a.x + 60, a.y + 100), away(a.x + 60, a.y + 50);
  EXPECT_EQ(tool->CursorAt(onAnchor, 0, 0, 0), 235);
  EXPECT_EQ(tool->CursorAt(onLine, 0, 0, 0), 234);
  EXPECT_EQ(tool->CursorAt(away, 0, 0, 0), 0);
  EXPECT_EQ(tool->StatusTipAt(away, 0, 0, 0), 19152);

  ClickAt(ViewAt(onLine.x, onLine.y));  // a click on the outline inserts nothing
  EXPECT_EQ(Editor().Outline()->Count(), 4);
  DragFromTo(ViewAt(onLine.x, onLine.y), ViewAt(onLine.x, onLine.y + 30));
  EXPECT_EQ(Editor().Outline()->Count(), 5);
  // The anchor at the top right dropped onto the bottom right one: gone.
  DragFromTo(ViewAt(onAnchor.x, onAnchor.y), ViewAt(a.x + 120, a.y + 99));
  EXPECT_EQ(Editor().Outline()->Count(), 4);
  Area()->DoCommand(3503, nullptr);
  Settle();
  EXPECT_NE(UndoName().find("Cutout"), std::string::npos);
}

TEST_F(CutoutToolsTest, HighlighterThicknessIsKeptInThePreferences) {
  AddDiscPhoto();
  TEdgeHiliterTool::WriteThickness(500);
  Area()->SetZoom(CPoint(75, 76), 2.0f, 1);
  Settle();
  Choose(19);
  auto* tool = dynamic_cast<TEdgeHiliterTool*>(Area()->GetToolHandler());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(Editor().Mode(), kCutoutHighlight);
  EXPECT_DOUBLE_EQ(Bar()->GetToolSliderValue(), 5.0);
  EXPECT_FLOAT_EQ(tool->StrokeWidth(), 2.5f);
  for (auto [value, stored] : {std::pair{7.25f, 725}, {3.999f, 399}}) {
    Bar()->SetToolMode(0x1a1, 0, 1806, 10201, 10202, 1.0f, 10.0f, value, 0.25f);
    Choose(0);
    EXPECT_EQ(TEdgeHiliterTool::ReadThickness(), stored);
    Choose(19);
    EXPECT_NEAR(Bar()->GetToolSliderValue(), stored / 100.0, 1e-6);
  }
  // A ring painted over the disc's edge becomes an outline along it.
  TEdgeHiliterTool::WriteThickness(600);
  Choose(0);
  Choose(19);
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * kPi * i / 12;
    ClickAt(AtPhoto(kCx + kR * std::cos(a), kCy + kR * std::sin(a)));
  }
  ClickAt(AtPhoto(kCx + kR, kCy));
  ASSERT_TRUE(Editor().HasOutline());
  EXPECT_EQ(Palette()->CurrentKind(), 11);
  double worst = 0;
  for (const auto& poly : scene::Flatten(*Editor().Outline()))
    for (const RealPoint& p : poly) {
      const double x = (p.x - kFrame.left) * kW / kFrame.Width(), y = (p.y - kFrame.top) * kH / kFrame.Height();
      worst = std::max(worst, std::fabs(std::hypot(x - kCx, y - kCy) - kR));
    }
  std::printf("highlighter through the tool: largest distance %.2f photo pixels\n", worst);
  EXPECT_LT(worst, 4.0);
}

}  // namespace

namespace {

struct TestBrush : BrushStrokeHandler {
  using BrushStrokeHandler::BrushStrokeHandler;
  std::vector<std::pair<RealPoint, RealPoint>> strokes;
  std::vector<std::pair<float, int>> circles;
  void PaintStroke(const RealPoint& from, const RealPoint& to) override { strokes.push_back({from, to}); }
  int32_t BrushRadius() override { return 10; }
  void DrawBrush(DrawingPort* drawer, const RealPoint& c, float r, int erase) override {
    circles.push_back({r, erase});
    BrushStrokeHandler::DrawBrush(drawer, c, r, erase);
  }
};

TEST_F(CutoutToolsTest, BrushStrokesHandTheirEndsOverAndAClickPaintsNothing) {
  Area()->SetZoom(CPoint(100, 100), 2.0f, 1);
  Settle();
  auto* brush = new TestBrush(Area());
  Area()->SetToolMode(0, brush, 1);
  const QPoint a = At(60, 70), b = At(80, 75);
  ClickAt(a);
  EXPECT_TRUE(brush->strokes.empty());
  EXPECT_FALSE(brush->IsDragging());
  ASSERT_FALSE(brush->circles.empty());
  EXPECT_FLOAT_EQ(brush->circles[0].first, 5.0f);  // 10 view units at zoom 2
  brush->circles.clear();
  DragFromTo(a, b);
  ASSERT_EQ(brush->strokes.size(), 1u);
  EXPECT_NEAR(brush->strokes[0].first.x, 60, 0.5);
  EXPECT_NEAR(brush->strokes[0].second.x, 80, 0.5);
  EXPECT_NEAR(brush->strokes[0].second.y, 75, 0.5);
  // Every circle drawn was erased again.
  int drawn = 0;
  for (auto [r, erase] : brush->circles) drawn += erase ? -1 : 1;
  EXPECT_EQ(drawn, 0);
  // A press while a stroke is left over replaces it.
  Press(a);
  BrushStrokeTracker* first = brush->Tracker();
  CPoint v(float(b.x()), float(b.y()));
  brush->MouseDown(v, 0, 0, 0);
  EXPECT_NE(brush->Tracker(), first);
  Release(b);
}

}  // namespace

namespace {

// With TESSALY_CUTOUT_SHOWCASE set to a folder: a project there (cutout.voxa, with its photos)
// in which the disc was cut out with the edge-following tool and lies over a second photo, for
// `scripts/screenshot.sh cutout` to open in the program.
TEST_F(CutoutToolsTest, ShowcaseProject) {
  const char* folder = std::getenv("TESSALY_CUTOUT_SHOWCASE");
  if (!folder || !*folder) GTEST_SKIP() << "TESSALY_CUTOUT_SHOWCASE names no folder";
  const std::string dir = folder;
  // The ground: a sky photo over most of the page, below the disc photo.
  const std::string skyName = dir + "/sky.fpx";
  const FicNom skyRef(NFSName(skyName.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
  auto* v = new FPXImageView(skyRef, 320, 240, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint32_t> px(size_t(320) * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      auto* b = reinterpret_cast<uint8_t*>(&px[size_t(y) * 320 + size_t(x)]);
      const double hill = 170 + 25 * std::sin(x * 0.03);
      b[0] = 0;
      b[1] = uint8_t(y > hill ? 60 : 90 + y / 4);
      b[2] = uint8_t(y > hill ? 140 : 150 + y / 4);
      b[3] = uint8_t(y > hill ? 60 : 235);
    }
  v->Image()->WriteRectangle(0, 0, 319, 239, reinterpret_cast<uint8_t*>(px.data()), -1, 0);
  v->Close();
  delete v;
  GraphicObjectRef sky(2);
  sky->SetFrame(RealRect(10, 20, 170, 140), RealTransform());
  static_cast<LayeredImageObject*>(sky.Get())
      ->SetPicture(services_.service->OpenImage(skyRef, nullptr, nullptr, nullptr, false, false), nullptr, false);
  doc_->GetModel()->GetObjectStorage()->AddChild(sky);
  objects_.push_back(sky);
  AddDiscPhoto(dir + "/disc.fpx");
  doc_->DeselectAll();
  ClickAt(AtPhoto(kCx, kCy));
  ASSERT_EQ(doc_->SelectionCount(), 1);
  Choose(13);
  for (int i = 0; i < 8; ++i) {
    const double a = 2 * kPi * i / 8 + 0.2;
    const QPoint p = AtPhoto(kCx + (kR + 1) * std::cos(a), kCy + (kR + 1) * std::sin(a));
    Move(p);
    ClickAt(p);
  }
  const CPoint first = Area()->DocToViewPoint(Editor().StartPoint().ToCPoint());
  ClickAt(ViewAt(first.x, first.y));
  Area()->DoCommand(3503, nullptr);
  Settle();
  ASSERT_NE(UndoName().find("Cutout"), std::string::npos);
  xvt_test::PushAnswer({0, true, dir + "/cutout.voxa"});
  pwtest::ProjectWindowTest::Choose(doc_, 32005);
  EXPECT_EQ(doc_->GetFileName(), dir + "/cutout.voxa");
}

}  // namespace

namespace {

// Object > Delete Cutout Shape: outside cutout mode one undoable step; in cutout mode the cutout
// goes from the screen and Cancel brings it back.
TEST_F(CutoutToolsTest, DeleteCutoutShapeFromTheMenu) {
  AddDiscPhoto();
  const std::vector<uint32_t> plain = RenderPhoto();
  Choose(12);
  const CPoint a = Area()->DocToViewPoint(PhotoToPage(40, 40).ToCPoint());
  for (auto [dx, dy] : {std::pair{0, 0}, {120, 0}, {120, 100}, {0, 100}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
  Area()->DoCommand(3503, nullptr);
  Settle();
  const std::vector<uint32_t> cut = RenderPhoto();
  ASSERT_NE(cut, plain);
  ASSERT_TRUE(Enabled(doc_, 213));
  pwtest::ProjectWindowTest::Choose(doc_, 213);
  EXPECT_NE(UndoName().find("Delete Cutout"), std::string::npos);
  EXPECT_EQ(RenderPhoto(), plain);
  doc_->Undo();
  EXPECT_EQ(RenderPhoto(), cut);

  Palette()->SelectToolByIndex(11);
  ASSERT_TRUE(Editor().IsActive());
  doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
  pwtest::ProjectWindowTest::Choose(doc_, 213);
  EXPECT_EQ(RenderPhoto(), plain);
  EXPECT_NE(UndoName().find("Cutout"), std::string::npos);  // nothing recorded: still the Cutout step
  EXPECT_EQ(UndoName().find("Delete"), std::string::npos);
  Area()->DoCommand(3516, nullptr);
  Settle();
  EXPECT_EQ(RenderPhoto(), cut);

  // Taken off in cutout mode, then the tool's Apply: the step is a "Delete Cutout".
  Palette()->SelectToolByIndex(11);
  ASSERT_TRUE(Editor().IsActive());
  doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
  pwtest::ProjectWindowTest::Choose(doc_, 213);
  ClickAt(Centre(Bar()->Control(1545)));  // Apply
  Settle();
  EXPECT_EQ(RenderPhoto(), plain);
  EXPECT_EQ(UndoName(), "Delete Cutout");
}

}  // namespace

namespace {

// The cutout shape tools: an oval dragged over the photo becomes its cutout outline, the edit
// tool goes on, and the selection tool then keeps cutout mode for placing the photo.
TEST_F(CutoutToolsTest, CutoutShapeToolDragsAnOutline) {
  AddDiscPhoto();
  Choose(15);
  ASSERT_EQ(Palette()->CurrentKind(), 15);
  EXPECT_EQ(Editor().Mode(), kCutoutShape);
  DragFromTo(AtPhoto(60, 30), AtPhoto(240, 210));
  ASSERT_TRUE(Editor().HasOutline());
  EXPECT_EQ(Palette()->CurrentKind(), 11);
  const RealRect b = Editor().OutlineRef().GetBounds();
  EXPECT_NEAR(b.left, PhotoToPage(60, 30).x, 0.5);
  EXPECT_NEAR(b.bottom, PhotoToPage(240, 210).y, 0.5);
  Choose(0);
  EXPECT_EQ(Editor().Mode(), kCutoutPositioning);
  EXPECT_TRUE(Editor().IsActive());
  Area()->DoCommand(3503, nullptr);
  Settle();
  EXPECT_NE(UndoName().find("Cutout"), std::string::npos);
  // The line tool takes the editor out of cutout mode.
  Choose(28);
  EXPECT_EQ(Editor().Mode(), kCutoutInactive);
}

}  // namespace

namespace {

// In cutout mode the selection tool moves the picture inside the outline; Apply makes the outline
// and the move one step, which undo takes back as a whole.
TEST_F(CutoutToolsTest, PictureMovedInsideTheCutoutIsPartOfTheStep) {
  GraphicObjectRef photo = AddDiscPhoto();
  const std::vector<uint32_t> plain = RenderPhoto();
  const RealTransform placed = photo->FrameTransform();
  Choose(14);
  DragFromTo(AtPhoto(40, 30), AtPhoto(260, 210));
  ASSERT_TRUE(Editor().HasOutline());
  Choose(0);
  ASSERT_TRUE(Editor().IsActive());
  DragFromTo(AtPhoto(150, 118), AtPhoto(170, 128));
  const RealRect outline = Editor().OutlineRef().GetBounds();
  Area()->DoCommand(3503, nullptr);
  Settle();
  EXPECT_NE(UndoName().find("Cutout"), std::string::npos);
  const RealTransform moved = photo->FrameTransform();
  EXPECT_NEAR(moved.tx - placed.tx, 20 * kFrame.Width() / kW, 0.5);
  EXPECT_NEAR(moved.ty - placed.ty, 10 * kFrame.Height() / kH, 0.5);
  // The outline stays where it was drawn.
  const RealRect cut = photo->CutoutTransform().MapRect(photo->GetCutoutShape().GetBounds());
  EXPECT_NEAR(cut.left, outline.left, 1e-3);
  EXPECT_NEAR(cut.bottom, outline.bottom, 1e-3);
  const std::vector<uint32_t> after = RenderPhoto();
  doc_->Undo();
  EXPECT_NEAR(photo->FrameTransform().tx, placed.tx, 1e-6);
  EXPECT_EQ(RenderPhoto(), plain);
  doc_->Redo();
  EXPECT_EQ(RenderPhoto(), after);
}

}  // namespace

namespace {

// Backspace and Escape through the work area's keys, for the anchor and the highlighter tools.
TEST_F(CutoutToolsTest, BackspaceAndEscapeKeys) {
  AddDiscPhoto();
  Choose(12);
  const CPoint a = Area()->DocToViewPoint(PhotoToPage(40, 40).ToCPoint());
  ClickAt(ViewAt(a.x, a.y));
  ClickAt(ViewAt(a.x + 100, a.y));
  ClickAt(ViewAt(a.x + 100, a.y + 80));
  ASSERT_EQ(Editor().AnchorPath()->AsBezierPath()->Count(), 2);
  Key(8);
  EXPECT_EQ(Editor().AnchorPath()->AsBezierPath()->Count(), 1);
  Key(8);  // one segment: the path goes
  EXPECT_FALSE(Editor().HasStart());
  ClickAt(ViewAt(a.x, a.y));
  ClickAt(ViewAt(a.x + 100, a.y));
  Key(27);
  EXPECT_FALSE(Editor().HasStart());
  for (auto [dx, dy] : {std::pair{0, 0}, {100, 0}, {100, 80}, {0, 80}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
  ASSERT_EQ(Editor().Outline()->Count(), 4);
  Palette()->SelectToolByIndex(19);
  ASSERT_EQ(Palette()->CurrentKind(), 19);
  Key(8);  // no stroke: the outline's last segment
  EXPECT_EQ(Editor().Outline()->Count(), 3);
  // A double click without a stroke begins one; Backspace on its one point ends it.
  xvt_test::MouseDouble(Win(), ViewAt(a.x + 150, a.y).x(), ViewAt(a.x + 150, a.y).y());
  Settle();
  ASSERT_TRUE(Editor().StrokeStarted());
  const int points = Editor().StrokeCount();
  EXPECT_GE(points, 1);
  for (int i = 0; i < points; ++i) Key(8);
  EXPECT_FALSE(Editor().StrokeStarted());
  ClickAt(ViewAt(a.x + 150, a.y));
  ClickAt(ViewAt(a.x + 190, a.y));
  Key(27);
  EXPECT_FALSE(Editor().StrokeStarted());
  EXPECT_EQ(Editor().StrokeCount(), 0);
}

}  // namespace

namespace {

// "Remove all" from the control bar leaves the editor with nothing of the removed outline: the next
// Cancel keeps the photo whole and outside the history, and Apply without drawing cuts nothing.
TEST_F(CutoutToolsTest, RemoveAllLeavesNoOutlineForTheNextEdit) {
  AddDiscPhoto();
  const std::vector<uint32_t> plain = RenderPhoto();
  Choose(12);
  const CPoint a = Area()->DocToViewPoint(PhotoToPage(40, 40).ToCPoint());
  for (auto [dx, dy] : {std::pair{0, 0}, {120, 0}, {120, 100}, {0, 100}, {0, 0}}) ClickAt(ViewAt(a.x + dx, a.y + dy));
  ClickAt(Centre(Bar()->Control(1545)));  // Apply
  ASSERT_NE(RenderPhoto(), plain);

  Choose(12);
  ASSERT_TRUE(Editor().IsActive());
  CView* removeAll = Bar()->Control(1546);
  ASSERT_NE(removeAll, nullptr);
  ASSERT_TRUE(removeAll->IsVisible());
  xvt_test::PushButton(0);  // OK to the question
  ClickAt(Centre(removeAll));
  EXPECT_EQ(UndoName(), "Delete Cutout");
  EXPECT_EQ(RenderPhoto(), plain);
  const size_t steps = doc_->GetUndoCount();

  Choose(12);
  ASSERT_TRUE(Editor().IsActive());
  EXPECT_FALSE(Editor().HasOutline());
  ClickAt(Centre(Bar()->Control(1544)));  // Cancel
  EXPECT_EQ(RenderPhoto(), plain);
  EXPECT_EQ(doc_->GetUndoCount(), steps);
  EXPECT_EQ(UndoName(), "Delete Cutout");

  Choose(12);
  ClickAt(Centre(Bar()->Control(1545)));  // Apply without drawing
  EXPECT_EQ(RenderPhoto(), plain);
}

}  // namespace
