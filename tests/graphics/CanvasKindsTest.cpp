#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "graphics/canvas/CanvasKinds.h"
#include "graphics/canvas/PageSettings.h"
#include "BandedPictureFixture.h"

namespace {

// Every caption renders as a clear 20 x 6 image.
const uint8_t kCaptionBits[3 * 6] = {};
const bool kCaptions = (SetCaptionRenderer([](uint32_t) { return CaptionImage{20, 6, 3, kCaptionBits}; }), true);

struct Printer : PrintAreaSource {
  float W, H, t, l, b, r;
  Printer(float w, float h, float margin) : W(w), H(h), t(margin), l(margin), b(margin), r(margin) {}
  void GetPrintableSizeMm(float* w, float* h) const override { *w = W, *h = H; }
  void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const override {
    *top = t, *left = l, *bottom = b, *right = r;
  }
  void GetPaperMargins(float* left, float* top, float* right, float* bottom) const override {
    *left = *top = *right = *bottom = 0;
  }
};

template <class T>
std::unique_ptr<T> Make(double w, double h) {
  auto c = std::make_unique<T>();
  c->SetPageRect(RealRect(0, 0, w, h));
  return c;
}

// What a test can see of the guide geometry.
template <class T>
struct Guides : T {
  using T::GuidePanels;
};

constexpr int32_t MIN = INT32_MIN, MAX = INT32_MAX;

TEST(CanvasKindsTest, KindAndSidesPickTheClass) {
  struct Case {
    int16_t kind;
    bool twoSided;
    CanvasClass c;
  } cases[] = {
      {13, false, CanvasClass::Plain},
      {14, true, CanvasClass::DoubleSided},
      {99, false, CanvasClass::Plain},
      {99, true, CanvasClass::DoubleSided},
      {16, false, CanvasClass::VerticalFold},
      {16, true, CanvasClass::DoubleSidedVerticalFold},
      {17, false, CanvasClass::HorizontalFold},
      {17, true, CanvasClass::DoubleSidedHorizontalFold},
      {18, false, CanvasClass::FourFold},
      {18, true, CanvasClass::FourFold},
      {21, false, CanvasClass::PortraitBrochure},
      {21, true, CanvasClass::DoubleSidedPortraitBrochure},
      {22, false, CanvasClass::LandscapeBrochure},
      {22, true, CanvasClass::DoubleSidedLandscapeBrochure},
  };
  for (const Case& c : cases) EXPECT_EQ(CanvasClassFor(c.kind, c.twoSided), c.c) << c.kind << " " << c.twoSided;

  EXPECT_NE(dynamic_cast<DoubleSidedCanvas*>(CreatePageCanvas(99, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<VerticalFoldCard*>(CreatePageCanvas(16, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<HorizontalFoldCard*>(CreatePageCanvas(17, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<LandscapeBrochure*>(CreatePageCanvas(22, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<DoubleSidedLandscapeBrochure*>(CreatePageCanvas(22, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<DoubleSidedPortraitBrochure*>(CreatePageCanvas(21, true).get()), nullptr);

  // A class made elsewhere comes from its registered maker, for both variants of kind 18.
  struct Quarter : PageCanvas {};
  SetCanvasClassMaker(CanvasClass::FourFold, [] { return std::make_unique<Quarter>(); });
  EXPECT_NE(dynamic_cast<Quarter*>(CreatePageCanvas(18, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<Quarter*>(CreatePageCanvas(18, false).get()), nullptr);
  SetCanvasClassMaker(CanvasClass::FourFold, nullptr);

  // A new project's plain canvas comes through the same factory.
  struct Plain : PageCanvas {};
  PageSettings::SetPlainCanvasMaker([]() -> std::unique_ptr<PageCanvas> { return std::make_unique<Plain>(); });
  PageSettings settings;
  EXPECT_NE(dynamic_cast<Plain*>(settings.Canvas()), nullptr);
  PageSettings::SetPlainCanvasMaker(nullptr);
}

TEST(CanvasKindsTest, SmallOperationsPerClass) {
  struct Case {
    const char* name;
    std::unique_ptr<PageCanvas> canvas;
    bool twoSided;
    uint16_t rows, columns;
    bool modes[4];
  };
  Case cases[] = {
      {"double-sided landscape face", Make<DoubleSidedCanvas>(150, 100), true, 2, 1, {1, 1, 0, 1}},
      {"double-sided portrait face", Make<DoubleSidedCanvas>(100, 150), true, 1, 2, {1, 1, 0, 1}},
      {"vertical fold", Make<VerticalFoldCard>(200, 100), false, 0, 0, {1, 1, 1, 1}},
      {"horizontal fold", Make<HorizontalFoldCard>(100, 200), false, 0, 0, {1, 1, 1, 1}},
      {"landscape brochure", Make<LandscapeBrochure>(279, 216), false, 0, 0, {1, 1, 0, 0}},
      {"two-sided landscape brochure", Make<DoubleSidedLandscapeBrochure>(279, 216), true, 2, 1, {1, 1, 0, 0}},
      {"two-sided portrait brochure", Make<DoubleSidedPortraitBrochure>(216, 279), true, 1, 2, {1, 1, 0, 0}},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.canvas->IsTwoSided(), c.twoSided) << c.name;
    EXPECT_EQ(c.canvas->SheetRows(), c.rows) << c.name;
    EXPECT_EQ(c.canvas->SheetColumns(), c.columns) << c.name;
    for (int m = 0; m < 4; ++m) EXPECT_EQ(c.canvas->AllowsSizingMode(m), c.modes[m]) << c.name << " mode " << m;
  }
  // The one-side kinds answer the page list's counts once there is one.
  auto fold = Make<VerticalFoldCard>(200, 100);
  fold->ResetPageList();
  fold->SetSheetGrid(3, 2);
  EXPECT_EQ(fold->SheetRows(), 3);
  EXPECT_EQ(fold->SheetColumns(), 2);
}

TEST(CanvasKindsTest, PanelsFollowThePageSize) {
  struct Case {
    const char* name;
    std::unique_ptr<TwoPanelCanvas> canvas;
    RealRect page, first, second;
  };
  Case cases[] = {
      {"two-sided 150 x 100: stacked", Make<DoubleSidedCanvas>(150, 100), RealRect(0, 0, 150, 200),
       RealRect(0, 0, 150, 100), RealRect(0, 100, 150, 200)},
      {"two-sided 100 x 150: side by side", Make<DoubleSidedCanvas>(100, 150), RealRect(0, 0, 200, 150),
       RealRect(0, 0, 100, 150), RealRect(100, 0, 200, 150)},
      {"two-sided square: side by side", Make<DoubleSidedCanvas>(120, 120), RealRect(0, 0, 240, 120),
       RealRect(0, 0, 120, 120), RealRect(120, 0, 240, 120)},
      {"top fold", Make<HorizontalFoldCard>(100, 140), RealRect(0, 0, 100, 140), RealRect(0, 0, 100, 70),
       RealRect(0, 70, 100, 140)},
      {"side fold", Make<VerticalFoldCard>(200, 90), RealRect(0, 0, 200, 90), RealRect(0, 0, 100, 90),
       RealRect(100, 0, 200, 90)},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.canvas->PageRect(), c.page) << c.name;
    EXPECT_EQ(c.canvas->FirstPanel(), c.first) << c.name;
    EXPECT_EQ(c.canvas->SecondPanel(), c.second) << c.name;
  }
  EXPECT_TRUE(Make<DoubleSidedCanvas>(150, 100)->FacesStacked());
  EXPECT_FALSE(Make<DoubleSidedCanvas>(120, 120)->FacesStacked());

  auto two = Make<DoubleSidedLandscapeBrochure>(300, 100);
  EXPECT_EQ(two->PageRect(), RealRect(0, 0, 300, 200));
  ASSERT_EQ(two->Panels().size(), 6u);
  EXPECT_EQ(two->Panels()[1], RealRect(100, 0, 200, 100));
  EXPECT_EQ(two->Panels()[5], RealRect(200, 100, 300, 200));
  auto tall = Make<DoubleSidedPortraitBrochure>(90, 300);
  EXPECT_EQ(tall->PageRect(), RealRect(0, 0, 180, 300));
  EXPECT_EQ(tall->Panels()[2], RealRect(0, 200, 90, 300));
  EXPECT_EQ(tall->Panels()[3], RealRect(90, 0, 180, 100));
}

TEST(CanvasKindsTest, FoldCardOnTheSheet) {
  // A top-fold card of 100 x 140 on a printable area of 190 x 270 with 5 mm margins.
  auto card = Make<HorizontalFoldCard>(100, 140);
  const Printer roomy(190, 270, 5), short_(190, 140, 5);
  RealRect R, a1, a2;
  double a, b, w, h;
  card->FoldGapsFor(roomy, &R, &a, &b);
  EXPECT_EQ(R, RealRect(0, 0, 190, 270));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 5);
  card->PieceSize(a, b, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 150);
  card->FoldAreas(R, a, b, &a1, &a2);
  EXPECT_EQ(a1, RealRect(0, 0, 190, 130));  // ends 5 mm above the middle
  EXPECT_EQ(a2, RealRect(0, 140, 190, 270));
  EXPECT_EQ(card->SecondPanelMove(a, b), (RealPoint{0, 10}));
  EXPECT_FALSE(card->DoesNotFit(roomy));
  EXPECT_TRUE(card->DoesNotFit(short_));  // 140 < 140 + 10
  card->SetLabelGrid(2, 3);
  EXPECT_TRUE(card->DoesNotFit(short_));  // no label-grid exception for fold cards

  // Without fold gaps the panels meet at the fold line.
  card->SetFoldGaps(false);
  card->FoldGapsFor(roomy, &R, &a, &b);
  EXPECT_EQ(a + b, 0);
  card->FoldAreas(R, a, b, &a1, &a2);
  EXPECT_EQ(a1.bottom, 135);
  EXPECT_EQ(a2.top, 135);
  EXPECT_FALSE(card->DoesNotFit(short_));

  // The side fold mirrors it: the gaps are the left and right margins.
  auto side = Make<VerticalFoldCard>(180, 100);
  side->FoldGapsFor(roomy, &R, &a, &b);
  side->PieceSize(a, b, &w, &h);
  EXPECT_EQ(w, 190);
  EXPECT_EQ(side->FirstPanelMove(a, b), (RealPoint{100, 0}));
  EXPECT_EQ(side->SecondPanelMove(a, b), (RealPoint{-90, 0}));
  side->FoldAreas(R, a, b, &a1, &a2);
  EXPECT_EQ(a1.right, 90);
  EXPECT_EQ(a2.left, 100);
  EXPECT_FALSE(side->DoesNotFit(roomy));
  EXPECT_TRUE(side->DoesNotFit(Printer(189, 270, 5)));
}

TEST(CanvasKindsTest, RepeatSpacingAcrossTheFold) {
  struct Case {
    bool stacked;
    double sx, sy, a, b, gapX, gapY;
  } cases[] = {
      {true, 3, 4, 5, 5, 3, 10},    // spacing below the gaps: the gaps
      {true, 3, 25, 5, 5, 3, 15},   // above them: spacing less the gaps
      {false, 4, 3, 6, 2, 8, 3},
      {false, 20, 3, 6, 2, 12, 3},
      {true, 3, 10, 5, 5, 3, 0},    // equal: spacing less the gaps
  };
  for (const Case& c : cases) {
    auto h = Make<HorizontalFoldCard>(100, 100);
    auto v = Make<VerticalFoldCard>(100, 100);
    FoldCard& card = c.stacked ? static_cast<FoldCard&>(*h) : *v;
    double gx, gy;
    card.RepeatSpacing(c.sx, c.sy, c.a, c.b, &gx, &gy);
    EXPECT_EQ(gx, c.gapX) << c.sx << "," << c.sy;
    EXPECT_EQ(gy, c.gapY) << c.sx << "," << c.sy;
  }
}

TEST(CanvasKindsTest, PosterTilesRefuseAnOverlapAsWideAsTheArea) {
  struct Case {
    double piece, area, overlap;
    bool ok;
    int32_t count;
  } cases[] = {
      {190, 190, 10, true, 1},   // exactly as wide: one column
      {100, 190, 10, true, 1},
      {250, 190, 10, true, 2},
      {371, 190, 10, true, 3},   // 181 / 180 rounds up
      {250, 190, 190, false, 0},
      {250, 190, 300, false, 0},
      {250, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(PosterTileCount(c.piece, c.area, c.overlap, &n), c.ok) << c.piece << " " << c.overlap;
    EXPECT_EQ(n, c.count) << c.piece << " " << c.overlap;
  }
}

TEST(CanvasKindsTest, BrochureFoldsAndFit) {
  // Letter paper with a 6.35 mm unprintable left margin: folds at 65.6 and 137.6 mm.
  RealRect areas[3];
  BrochureCanvas::ThirdAreas(RealRect(3, 0, 200, 270), 215.9, 6.35, true, areas);
  EXPECT_NEAR(areas[0].right, 65.617, 0.001);
  EXPECT_EQ(areas[0].left, 3);
  EXPECT_NEAR(areas[1].left, 65.617, 0.001);
  EXPECT_NEAR(areas[1].right, 137.583, 0.001);
  EXPECT_NEAR(areas[2].left, 137.583, 0.001);
  EXPECT_EQ(areas[2].right, 200);
  BrochureCanvas::ThirdAreas(RealRect(0, 0, 200, 270), 279.4, 4, false, areas);
  EXPECT_NEAR(areas[0].bottom, 89.133, 0.001);
  EXPECT_EQ(areas[0].right, 200);

  const Printer p(270, 190, 0);
  struct Case {
    const char* name;
    std::unique_ptr<PageCanvas> canvas;
    bool tooBig;
  };
  Case cases[] = {
      {"one side fits", Make<LandscapeBrochure>(270, 190), false},
      {"one side too tall", Make<LandscapeBrochure>(270, 191), true},
      {"two-sided landscape: face width counts", Make<DoubleSidedLandscapeBrochure>(271, 100), true},
      {"two-sided landscape: face height counts, not the page's", Make<DoubleSidedLandscapeBrochure>(250, 180),
       false},
      {"two-sided landscape: face too tall", Make<DoubleSidedLandscapeBrochure>(250, 200), true},
      {"two-sided portrait: face fits", Make<DoubleSidedPortraitBrochure>(200, 190), false},
      {"two-sided portrait: face too tall", Make<DoubleSidedPortraitBrochure>(200, 195), true},
  };
  for (Case& c : cases) {
    c.canvas->SetLabelGrid(2, 2);
    EXPECT_EQ(c.canvas->DoesNotFit(p), c.tooBig) << c.name;
  }
  // The plain two-sided canvas: its face against the area, and never with a label grid.
  auto two = Make<DoubleSidedCanvas>(200, 180);
  EXPECT_FALSE(two->DoesNotFit(p));
  auto big = Make<DoubleSidedCanvas>(280, 180);
  EXPECT_TRUE(big->DoesNotFit(p));
  big->SetLabelGrid(2, 3);
  EXPECT_FALSE(big->DoesNotFit(p));
}

struct GuideCase {
  const char* name;
  IntRect panel, shadow, surround, caption;
};

void ExpectGuides(const std::vector<GuidePanel>& got, std::initializer_list<GuideCase> want) {
  ASSERT_EQ(got.size(), want.size());
  size_t i = 0;
  for (const GuideCase& w : want) {
    EXPECT_EQ(got[i].panel, w.panel) << w.name;
    EXPECT_EQ(got[i].shadow, w.shadow) << w.name;
    EXPECT_EQ(got[i].surround, w.surround) << w.name;
    EXPECT_EQ(got[i].captionBox, w.caption) << w.name;
    ++i;
  }
}

TEST(CanvasKindsTest, GuideGeometry) {
  const IntRect origin(0, 0, 1000, 1000);
  {
    // Panels 6 pixels wide are pulled back by 3; a caption wider than its panel stays aligned.
    Guides<VerticalFoldCard> narrow;
    narrow.SetPageRect(RealRect(0, 0, 12, 10));
    ExpectGuides(narrow.GuidePanels(origin, 1),
                 {{"narrow front", IntRect(0, 0, 3, 10), IntRect(3, 4, 6, 14), IntRect(MIN, MIN, 6, MAX),
                   IntRect(-17, -7, 3, -1)},
                  {"narrow back", IntRect(9, 0, 12, 10), IntRect(13, 4, 16, 14), IntRect(6, MIN, MAX, MAX),
                   IntRect(9, -7, 29, -1)}});
  }
  {
    // 100 pixels wide: pulled back by 4, captions centred. Zoom 2 and a scrolled view.
    Guides<VerticalFoldCard> wide;
    wide.SetPageRect(RealRect(0, 0, 100, 10));
    ExpectGuides(wide.GuidePanels(IntRect(10, 5, 500, 500), 2),
                 {{"wide front", IntRect(-10, -5, 86, 15), IntRect(-6, -1, 90, 19), IntRect(MIN, MIN, 90, MAX),
                   IntRect(28, -12, 48, -6)},
                  {"wide back", IntRect(94, -5, 190, 15), IntRect(98, -1, 194, 19), IntRect(90, MIN, MAX, MAX),
                   IntRect(132, -12, 152, -6)}});
  }
  {
    Guides<HorizontalFoldCard> top;
    top.SetPageRect(RealRect(0, 0, 100, 20));
    ExpectGuides(top.GuidePanels(origin, 1),
                 {{"top front", IntRect(0, 0, 100, 6), IntRect(4, 4, 104, 10), IntRect(MIN, MIN, MAX, 10),
                   IntRect(40, -7, 60, -1)},
                  {"top back", IntRect(0, 14, 100, 20), IntRect(4, 18, 104, 24), IntRect(MIN, 10, MAX, MAX),
                   IntRect(40, 25, 60, 31)}});
  }
  {
    Guides<LandscapeBrochure> b;
    b.SetPageRect(RealRect(0, 0, 300, 100));
    ExpectGuides(b.GuidePanels(origin, 1),
                 {{"inside", IntRect(0, 0, 96, 100), IntRect(4, 4, 100, 104), IntRect(MIN, MIN, 100, MAX),
                   IntRect(38, -7, 58, -1)},
                  {"back", IntRect(104, 0, 196, 100), IntRect(108, 4, 200, 104), IntRect(100, MIN, 200, MAX),
                   IntRect(140, -7, 160, -1)},
                  {"front", IntRect(204, 0, 300, 100), IntRect(208, 4, 304, 104), IntRect(200, MIN, MAX, MAX),
                   IntRect(242, -7, 262, -1)}});
  }
  {
    Guides<DoubleSidedPortraitBrochure> b;
    b.SetPageRect(RealRect(0, 0, 90, 300));
    const auto g = b.GuidePanels(origin, 1);
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[0].panel, IntRect(0, 0, 86, 96));
    EXPECT_EQ(g[0].surround, IntRect(MIN, MIN, 90, 100));
    EXPECT_EQ(g[0].captionBox, IntRect(-21, 45, -1, 51));
    EXPECT_EQ(g[5].panel, IntRect(94, 204, 180, 300));
    EXPECT_EQ(g[5].shadow, IntRect(98, 208, 184, 304));
    EXPECT_EQ(g[5].surround, IntRect(90, 200, MAX, MAX));
    EXPECT_EQ(g[5].captionBox, IntRect(185, 249, 205, 255));
  }
}

TEST(CanvasKindsTest, GuidesDrawnOverThePicture) {
  const uint32_t grey = 0x808080;
  Picture pic(IntRect(-30, -10, 30, 20), grey);
  auto card = Make<VerticalFoldCard>(12, 10);
  card->DrawGuides(pic, IntRect(0, 0, 60, 30), 1);
  EXPECT_EQ(pic.At(1, 5), grey);        // inside the front panel
  EXPECT_EQ(pic.At(10, 5), grey);       // inside the back panel
  EXPECT_EQ(pic.At(4, 5), 0x4E4E4Eu);   // the front's shadow in the gap
  EXPECT_EQ(pic.At(4, 1), 0x8A8A8Au);   // the gap above the shadow
  EXPECT_EQ(pic.At(7, 5), 0x8A8A8Au);   // the back's side of the gap
  EXPECT_EQ(pic.At(20, 15), 0x8A8A8Au);  // pasteboard
  EXPECT_EQ(pic.At(-10, -5), 0x7F7F7Fu);  // the front's caption, clear bits inverted
}

}  // namespace

// The folded card with face labels: made for kind 17 with the two-sided option; its faces, its
// fit test at the boundary and with fold gaps off, and its guides on a tiny view.
TEST(CanvasKindsTest, CardFaceCanvasFacesFitAndGuides) {
  EXPECT_NE(dynamic_cast<CardFaceCanvas*>(CreatePageCanvas(17, true).get()), nullptr);
  auto card = Make<CardFaceCanvas>(100, 140);
  EXPECT_EQ(card->Front(), RealRect(0, 0, 100, 70));
  EXPECT_EQ(card->Back(), RealRect(0, 70, 100, 140));
  EXPECT_EQ(card->Inside(), RealRect(100, 0, 200, 140));
  EXPECT_EQ(card->PageRect(), RealRect(0, 0, 200, 140));
  EXPECT_TRUE(card->IsTwoSided());

  // As wide as front and back together, as tall as their heights and both 5 mm spacings: it fits.
  EXPECT_FALSE(card->DoesNotFit(Printer(200, 150, 5)));
  EXPECT_TRUE(card->DoesNotFit(Printer(199.5f, 150, 5)));
  EXPECT_TRUE(card->DoesNotFit(Printer(200, 149.5f, 5)));
  card->SetFoldGaps(false);  // the spacings no longer count
  EXPECT_FALSE(card->DoesNotFit(Printer(200, 140, 5)));

  // At 0.06 pixels a millimetre each face is 6 pixels wide: front and back are pulled in by 3,
  // the inside's shadow stays 4 off.
  Guides<CardFaceCanvas> g;
  g.SetPageRect(RealRect(0, 0, 100, 140));
  const std::vector<GuidePanel> p = g.GuidePanels(IntRect(0, 0, 12, 9), 0.06);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].panel, IntRect(0, 0, 3, 2));  // front 6 x 4, in by 3 and 2
  EXPECT_EQ(p[0].shadow, IntRect(3, 2, 6, 4));
  EXPECT_EQ(p[0].surround, IntRect(MIN, MIN, 6, 4));
  EXPECT_EQ(p[1].panel, IntRect(0, 6, 3, 8));  // back from 4 to 8, down by 2
  EXPECT_EQ(p[1].shadow, IntRect(3, 10, 6, 12));
  EXPECT_EQ(p[1].surround, IntRect(MIN, 4, 6, MAX));
  EXPECT_EQ(p[2].panel, IntRect(9, 0, 12, 8));  // inside from 6, in by 3
  EXPECT_EQ(p[2].shadow, IntRect(13, 4, 16, 12));
  EXPECT_EQ(p[2].surround, IntRect(6, MIN, MAX, MAX));
  // Labels wider than a face: right-aligned above the front, below the back's shadow, left-aligned
  // above the inside.
  EXPECT_EQ(p[0].captionBox, IntRect(3 - 20, -7, 3, -1));
  EXPECT_EQ(p[1].captionBox, IntRect(3 - 20, 13, 3, 19));
  EXPECT_EQ(p[2].captionBox, IntRect(9, -7, 29, -1));
}
