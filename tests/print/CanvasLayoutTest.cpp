#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/canvas/CanvasKinds.h"
#include "print/CanvasLayout.h"
#include "print/FakePageRaster.h"
#include "print/FakePrintArea.h"
#include "print/PrintItemList.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

TEST(CanvasLayoutTest, KindsMakeTheLayouts) {
  EXPECT_NE(dynamic_cast<TCanvasLayout*>(CreatePageCanvas(13, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<TCanvasLayout*>(CreatePageCanvas(99, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<TCardLayout*>(CreatePageCanvas(16, true).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TCardLayout*>(CreatePageCanvas(16, false).get()), nullptr);
}

// Actual size and fitted: one sheet, one item centred in the printable area and cut to it.
TEST(CanvasLayoutTest, ActualSizeAndFitted) {
  struct Case {
    int16_t mode;
    double w, h;
    double box[4];   // the item's paper box before cutting
    double kept[4];  // the part of the page it keeps
  } cases[] = {
      {0, 100, 50, {50, 115, 150, 165}, {0, 0, 100, 50}},
      {0, 300, 100, {-50, 90, 250, 190}, {50, 0, 250, 100}},
      {1, 100, 50, {0, 90, 200, 190}, {0, 0, 100, 50}},
      {1, 400, 560, {0, 0, 200, 280}, {0, 0, 400, 560}},
  };
  for (const Case& c : cases) {
    TCanvasLayout canvas;
    canvas.SetPageRect(RealRect(0, 0, c.w, c.h));
    Layout layout(200, 280, c.mode);
    ASSERT_TRUE(canvas.PreparePrint(layout));
    ASSERT_EQ(canvas.Pages().size(), 1u);
    TPrintItemList& sheet = Sheet(canvas, 0);
    ASSERT_EQ(sheet.Count(), 1u);
    const TPrintPlacement& item = *sheet.Item(0);
    EXPECT_EQ(item.flag, 1);
    const std::string what = "mode " + std::to_string(c.mode) + " " + std::to_string(c.w);
    ExpectRect(item.placement.local, c.kept[0], c.kept[1], c.kept[2], c.kept[3], what);
    TPlacement whole = item.placement;
    whole.local = RealRect(0, 0, c.w, c.h);
    ExpectRect(whole.PageBox(), c.box[0], c.box[1], c.box[2], c.box[3], what);
  }
}

// 420 x 297 on 200 x 287 with 10 mm overlap: 3 x 2 sheets, neighbours sharing a 10 mm strip.
TEST(CanvasLayoutTest, PosterTilesShareTheOverlap) {
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 420, 297));
  Layout layout(200, 287, 2);
  layout.overlap = 10;
  EXPECT_TRUE(canvas.DoesNotFit(layout));
  ASSERT_TRUE(canvas.PreparePrint(layout));
  ASSERT_EQ(canvas.Pages().size(), 6u);
  EXPECT_EQ(canvas.SheetColumns(), 3);
  EXPECT_EQ(canvas.SheetRows(), 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const TPrintItemList& sheet = Sheet(canvas, size_t(r * 3 + c));
      ASSERT_EQ(sheet.Count(), 1u);
      const double left = 190.0 * c, top = 277.0 * r;
      ExpectRect(sheet.Item(0)->placement.local, left, top, std::min(left + 200, 420.0), std::min(top + 287, 297.0),
                 "tile " + std::to_string(r) + "," + std::to_string(c));
      ExpectRect(sheet.Item(0)->placement.PageBox(), 0, 0, std::min(200.0, 420 - left), std::min(287.0, 297 - top),
                 "paper " + std::to_string(r) + "," + std::to_string(c));
    }
}

// A fixed poster of 2 x 2 sheets: the canvas is fitted to the poster and each sheet shows its part.
TEST(CanvasLayoutTest, FixedPosterFitsThePieceToTheSheets) {
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 100, 140));
  canvas.SetTileGrid(2, 2);
  Layout layout(200, 280, 2);
  layout.overlap = 20;
  ASSERT_TRUE(canvas.PreparePrint(layout));
  ASSERT_EQ(canvas.Pages().size(), 4u);
  EXPECT_EQ(canvas.SheetColumns(), 2);
  // Poster 380 x 540: the piece is scaled by 3.8 (532 tall, centred 4 mm down).
  ExpectRect(Sheet(canvas, 0).Item(0)->placement.PageBox(), 0, 4, 200, 280, "first sheet");
  ExpectRect(Sheet(canvas, 3).Item(0)->placement.PageBox(), 0, 0, 200, 276, "last sheet");
  ExpectRect(Sheet(canvas, 3).Item(0)->placement.local, 180 / 3.8, 256 / 3.8, 100, 140, "last part");
}

// Poster tiles cannot overlap by the whole printable width or height.
TEST(CanvasLayoutTest, AnOverlapAsWideAsTheAreaIsRefused) {
  struct Case {
    double overlap;
    bool fixedGrid;
  } cases[] = {{200, false}, {250, false}, {280, false}, {200, true}, {300, true}};
  for (const Case& c : cases) {
    TCanvasLayout canvas;
    canvas.SetPageRect(RealRect(0, 0, 420, 297));
    if (c.fixedGrid) canvas.SetTileGrid(2, 2);
    Layout layout(200, 280, 2);
    layout.overlap = c.overlap;
    EXPECT_FALSE(canvas.PreparePrint(layout)) << c.overlap;
    EXPECT_FALSE(canvas.HasPageList()) << c.overlap;
    EXPECT_EQ(canvas.SheetColumns(), 0);
  }
}

// 90 x 50 on 200 x 280 with 5 x 5 spacing: one item, a 2 x 5 grid stepping 95 x 55, the block centred.
TEST(CanvasLayoutTest, RepeatFillsTheSheet) {
  struct Case {
    double w, h;
    uint16_t columns, rows;
    double shiftX, shiftY;
    bool useOffsets;
    double left, top;
  } cases[] = {
      {90, 50, 2, 5, 0, 0, false, 7.5, 5},
      {90, 50, 2, 5, 3, -2, true, 10.5, 3},
      {90, 50, 2, 5, 3, -2, false, 7.5, 5},  // offsets only when the canvas asks for them
      {200, 100, 1, 2, 0, 0, false, 0, 37.5},  // exactly as wide: one column
  };
  for (const Case& c : cases) {
    TCanvasLayout canvas;
    canvas.SetPageRect(RealRect(0, 0, c.w, c.h));
    canvas.SetUsePrintOffsets(c.useOffsets);
    Layout layout(200, 280, 3);
    layout.spacing[0] = layout.spacing[1] = 5;
    layout.shift[0] = c.shiftX;
    layout.shift[1] = c.shiftY;
    EXPECT_FALSE(canvas.DoesNotFit(layout));
    ASSERT_TRUE(canvas.PreparePrint(layout));
    ASSERT_EQ(canvas.Pages().size(), 1u);
    const TPrintItemList& sheet = Sheet(canvas, 0);
    ASSERT_EQ(sheet.Count(), 1u);
    EXPECT_EQ(sheet.Columns(), c.columns);
    EXPECT_EQ(sheet.Rows(), c.rows);
    EXPECT_FLOAT_EQ(sheet.ColumnStep(), float(c.w + 5));
    EXPECT_FLOAT_EQ(sheet.RowStep(), float(c.h + 5));
    const RealRect box = sheet.Item(0)->placement.PageBox();
    EXPECT_NEAR(box.left, c.left, 1e-9) << c.w;
    EXPECT_NEAR(box.top, c.top, 1e-9) << c.w;
  }
}

// A label sheet: one item per label from the sheet margins, within the device's printable area.
TEST(CanvasLayoutTest, LabelsStartAtTheSheetMargins) {
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 60, 30));
  canvas.SetLabelGrid(2, 3);
  Layout layout(200, 280, 3);
  layout.spacing[0] = 4;
  layout.spacing[1] = 2;
  layout.sheetMargin[0] = 10;
  layout.sheetMargin[1] = 15;
  layout.unprintable[0] = 5;  // top
  layout.unprintable[1] = 4;  // left
  EXPECT_FALSE(canvas.DoesNotFit(layout));
  ASSERT_TRUE(canvas.PreparePrint(layout));
  const TPrintItemList& sheet = Sheet(canvas, 0);
  ASSERT_EQ(sheet.Count(), 6u);
  EXPECT_EQ(sheet.Columns(), 1);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const RealRect box = sheet.Item(size_t(r * 3 + c))->placement.PageBox();
      EXPECT_NEAR(box.left, 6 + 64 * c, 1e-9);
      EXPECT_NEAR(box.top, 10 + 32 * r, 1e-9);
    }
  // No memory for the sixth label: the preparation fails and leaves no pages.
  Layout shortOfMemory = layout;
  shortOfMemory.sheetsLeft = 0;
  EXPECT_FALSE(canvas.PreparePrint(shortOfMemory));
  EXPECT_FALSE(canvas.HasPageList());
}

TEST(CardLayoutTest, FacesAndSheets) {
  TCardLayout card;
  card.SetPageRect(RealRect(0, 0, 200, 140));
  ExpectRect(card.Back(), 0, 0, 100, 140, "back");
  ExpectRect(card.Front(), 100, 0, 200, 140, "front");
  ExpectRect(card.Inside(), 0, 140, 200, 280, "inside");
  ExpectRect(card.PageRect(), 0, 0, 200, 280, "card");
  EXPECT_FALSE(card.AllowsSizingMode(2));
  EXPECT_TRUE(card.AllowsSizingMode(3));
  EXPECT_TRUE(card.IsTwoSided());
  EXPECT_EQ(card.SheetColumns(), 2);
  EXPECT_EQ(card.SheetRows(), 1);

  // Actual size on a 250 x 200 area with 5 mm margins each side of the fold.
  Layout layout(260, 210, 0);
  layout.paper[0] = layout.paper[1] = layout.paper[2] = layout.paper[3] = 5;
  EXPECT_FALSE(card.DoesNotFit(layout));
  ASSERT_TRUE(card.PreparePrint(layout));
  ASSERT_EQ(card.Pages().size(), 2u);
  const TPrintItemList& outer = Sheet(card, 0);
  ASSERT_EQ(outer.Count(), 2u);
  const RealRect back = outer.Item(0)->placement.PageBox(), front = outer.Item(1)->placement.PageBox();
  EXPECT_NEAR(front.left - back.right, 10, 1e-9);         // a + b across the fold
  EXPECT_NEAR(back.left - 5, 250 - front.right + 5, 1e-9);  // centred on the area
  EXPECT_NEAR(back.top, 5 + 30, 1e-9);
  const TPrintItemList& inside = Sheet(card, 1);
  ASSERT_EQ(inside.Count(), 1u);
  ExpectRect(inside.Item(0)->placement.local, 0, 140, 200, 280, "inside kept whole");

  // Without fold gaps the faces meet; a narrow area does not fit.
  card.SetFoldGaps(false);
  ASSERT_TRUE(card.PreparePrint(layout));
  EXPECT_NEAR(Sheet(card, 0).Item(1)->placement.PageBox().left - Sheet(card, 0).Item(0)->placement.PageBox().right, 0,
              1e-9);
  Layout narrow(190, 300, 1);
  EXPECT_TRUE(card.DoesNotFit(narrow));
  // The faces lie side by side: a sheet as tall as one face holds them.
  EXPECT_FALSE(card.DoesNotFit(Layout(200, 140, 0)));
  EXPECT_TRUE(card.DoesNotFit(Layout(200, 139, 0)));
  ASSERT_TRUE(card.PreparePrint(narrow));
  const RealRect fitted = Sheet(card, 0).Item(1)->placement.PageBox();
  EXPECT_NEAR(fitted.right - fitted.left, 95, 1e-4);  // both faces scaled to the width
}

TEST(DoubleSidedCanvasTest, EachFaceOnItsOwnSheet) {
  DoubleSidedCanvas canvas;
  canvas.SetPageRect(RealRect(0, 0, 100, 150));
  struct Case {
    int16_t mode;
    bool labels;
    size_t items;
  } cases[] = {{0, false, 1}, {1, false, 1}, {3, false, 1}, {3, true, 4}};
  for (const Case& c : cases) {
    canvas.SetLabelGrid(c.labels ? 2 : 0, c.labels ? 2 : 0);
    Layout layout(200, 280, c.mode);
    ASSERT_TRUE(canvas.PreparePrint(layout));
    ASSERT_EQ(canvas.Pages().size(), 2u);
    ExpectRect(Sheet(canvas, 0).Item(0)->placement.local, 0, 0, 100, 150, "first face");
    ExpectRect(Sheet(canvas, 1).Item(0)->placement.local, 100, 0, 200, 150, "second face");
    EXPECT_EQ(Sheet(canvas, 1).Count(), c.items);
  }
  Layout layout(200, 280, 0);
  layout.sheetsLeft = 1;
  EXPECT_FALSE(canvas.PreparePrint(layout));
  EXPECT_FALSE(canvas.HasPageList());
}

}  // namespace

namespace {

// A card folded once, printed on one side: the panels either side of a fold in the middle.
TEST(FoldCardLayoutTest, PanelsMeetAtTheFold) {
  // A top-fold card of 100 x 140 on 190 x 270 with 5 mm margins at top and bottom: the front,
  // turned, ends 5 mm above the middle; the back starts 5 mm below it.
  auto card = CreatePageCanvas(17, false);
  card->SetPageRect(RealRect(0, 0, 100, 140));
  Layout layout(190, 270, 0);
  layout.unprintable[0] = layout.unprintable[2] = 5;
  EXPECT_FALSE(card->DoesNotFit(layout));
  ASSERT_TRUE(card->PreparePrint(layout));
  ASSERT_EQ(card->Pages().size(), 1u);
  const TPrintItemList& sheet = Sheet(*card, 0);
  ASSERT_EQ(sheet.Count(), 2u);
  ExpectRect(sheet.Item(0)->placement.PageBox(), 45, 60, 145, 130, "front");
  EXPECT_EQ(sheet.Item(0)->placement.horizontalFlip, -1);
  EXPECT_EQ(sheet.Item(0)->placement.verticalFlip, -1);
  ExpectRect(sheet.Item(0)->placement.local, 0, 0, 100, 70, "front panel");
  ExpectRect(sheet.Item(1)->placement.PageBox(), 45, 140, 145, 210, "back");

  // No room on 190 x 140: each panel centred in its half and cut to it.
  Layout low(190, 140, 0);
  low.unprintable[0] = low.unprintable[2] = 5;
  EXPECT_TRUE(card->DoesNotFit(low));
  ASSERT_TRUE(card->PreparePrint(low));
  ExpectRect(Sheet(*card, 0).Item(0)->placement.PageBox(), 45, 0, 145, 65, "front cut");
  ExpectRect(Sheet(*card, 0).Item(1)->placement.PageBox(), 45, 75, 145, 140, "back cut");

  // Without fold gaps the panels meet at the fold line.
  card->SetFoldGaps(false);
  ASSERT_TRUE(card->PreparePrint(layout));
  EXPECT_NEAR(Sheet(*card, 0).Item(0)->placement.PageBox().bottom, 135, 1e-9);
  EXPECT_NEAR(Sheet(*card, 0).Item(1)->placement.PageBox().top, 135, 1e-9);

  // A side-fold card: the back right-aligned to the fold, the front after it, both centred down.
  auto side = CreatePageCanvas(16, false);
  side->SetPageRect(RealRect(0, 0, 160, 100));
  Layout wide(190, 270, 0);
  wide.unprintable[1] = wide.unprintable[3] = 4;
  ASSERT_TRUE(side->PreparePrint(wide));
  ExpectRect(Sheet(*side, 0).Item(0)->placement.local, 80, 0, 160, 100, "back first");
  ExpectRect(Sheet(*side, 0).Item(0)->placement.PageBox(), 11, 85, 91, 185, "back");
  ExpectRect(Sheet(*side, 0).Item(1)->placement.PageBox(), 99, 85, 179, 185, "front");
}

TEST(FoldCardLayoutTest, RepeatAndPosterModes) {
  // Spacing smaller than the fold gaps: the rows of a top-fold card are spaced by a + b.
  auto card = CreatePageCanvas(17, false);
  card->SetPageRect(RealRect(0, 0, 100, 60));
  Layout layout(190, 270, 3);
  layout.unprintable[0] = layout.unprintable[2] = 5;
  layout.spacing[0] = layout.spacing[1] = 2;
  ASSERT_TRUE(card->PreparePrint(layout));
  const TPrintItemList& sheet = Sheet(*card, 0);
  EXPECT_EQ(sheet.Columns(), 1);
  EXPECT_EQ(sheet.Rows(), 3);
  EXPECT_FLOAT_EQ(sheet.RowStep(), 80);  // piece 70 tall plus 10
  ExpectRect(sheet.Item(0)->placement.PageBox(), 45, 20, 145, 50, "front");
  ExpectRect(sheet.Item(1)->placement.PageBox(), 45, 60, 145, 90, "back");

  // A piece exactly as wide as the area gives one column of poster tiles.
  auto side = CreatePageCanvas(16, false);
  side->SetPageRect(RealRect(0, 0, 180, 400));
  side->SetFoldGaps(false);
  Layout poster(180, 270, 2);
  poster.overlap = 10;
  ASSERT_TRUE(side->PreparePrint(poster));
  EXPECT_EQ(side->SheetColumns(), 1);
  EXPECT_EQ(side->SheetRows(), 2);
  ASSERT_EQ(side->Pages().size(), 2u);
  EXPECT_EQ(Sheet(*side, 0).Count(), 2u);
  ExpectRect(Sheet(*side, 1).Item(0)->placement.PageBox(), 0, 0, 90, 140, "second tile, back");
  poster.overlap = 270;
  EXPECT_FALSE(side->PreparePrint(poster));
  EXPECT_FALSE(side->HasPageList());
}

}  // namespace

namespace {

// Brochures: each panel in its third of the paper, the folds at a third and two thirds of the
// physical paper less the device's margin at its start.
TEST(BrochureLayoutTest, PanelsGoIntoTheThirdsOfThePaper) {
  const double d1 = 279.4 / 3 - 6.35, d2 = d1 + 279.4 / 3;
  struct Case {
    int16_t mode;
    double middle[4];  // the middle panel's paper box
  } cases[] = {
      {0, {(d1 + d2) / 2 - 45, 1.6, (d1 + d2) / 2 + 45, 201.6}},
      {1, {(d1 + d2) / 2 - d1 / 2, 101.6 - 100 * d1 / 90, (d1 + d2) / 2 + d1 / 2, 101.6 + 100 * d1 / 90}},
  };
  for (const Case& c : cases) {
    auto brochure = CreatePageCanvas(22, false);
    brochure->SetPageRect(RealRect(0, 0, 270, 200));
    Layout layout(266.7f, 203.2f, c.mode);
    layout.paperSize[0] = 279.4f;
    layout.paperSize[1] = 215.9f;
    for (float& m : layout.unprintable) m = 6.35f;
    ASSERT_TRUE(brochure->PreparePrint(layout));
    ASSERT_EQ(brochure->Pages().size(), 1u);
    const TPrintItemList& sheet = Sheet(*brochure, 0);
    ASSERT_EQ(sheet.Count(), 3u);
    const std::string what = "mode " + std::to_string(c.mode);
    ExpectRect(sheet.Item(1)->placement.PageBox(), c.middle[0], c.middle[1], c.middle[2], c.middle[3], what, 1e-4);
    // The outer panels never print over the folds.
    EXPECT_GE(sheet.Item(0)->placement.PageBox().left, -1e-4);
    EXPECT_LE(sheet.Item(0)->placement.PageBox().right, d1 + 1e-4) << what;
    EXPECT_GE(sheet.Item(2)->placement.PageBox().left, d2 - 1e-4) << what;
  }

  // Both sides of a portrait brochure: two sheets; the first face's top row is turned.
  auto portrait = CreatePageCanvas(21, true);
  portrait->SetPageRect(RealRect(0, 0, 200, 270));
  Layout layout(203.2f, 266.7f, 1);
  layout.paperSize[0] = 215.9f;
  layout.paperSize[1] = 279.4f;
  ASSERT_TRUE(portrait->PreparePrint(layout));
  ASSERT_EQ(portrait->Pages().size(), 2u);
  EXPECT_EQ(Sheet(*portrait, 0).Item(0)->placement.verticalFlip, -1);
  EXPECT_EQ(Sheet(*portrait, 0).Item(1)->placement.verticalFlip, 1);
  EXPECT_EQ(Sheet(*portrait, 1).Item(0)->placement.verticalFlip, 1);
  ExpectRect(Sheet(*portrait, 1).Item(0)->placement.local, 200, 0, 400, 90, "second face, top row");
}

}  // namespace

namespace {

// The work area's guides of the plain canvas and of the card on two sides: each face keeps its
// pixels, pulled back from the edges it shares, with a shadow to its lower right, the pasteboard
// around it its own, and its caption next to it.
template <class T>
struct LayoutGuides : T {
  using T::GuidePanels;
};

TEST(CanvasLayoutTest, GuidesOfThePageAndOfTheCardFaces) {
  constexpr int32_t MIN = INT32_MIN, MAX = INT32_MAX;
  struct Want {
    IntRect panel, shadow, surround;
    CanvasCaption caption;
  };
  const auto expect = [](const std::vector<GuidePanel>& got, const std::vector<Want>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(std::string(name) + " panel " + std::to_string(i));
      EXPECT_EQ(got[i].panel, want[i].panel);
      EXPECT_EQ(got[i].shadow, want[i].shadow);
      EXPECT_EQ(got[i].surround, want[i].surround);
      EXPECT_EQ(got[i].caption, GetCanvasCaption(want[i].caption));
      const IntRect& box = got[i].captionBox;
      const CaptionImage& c = *got[i].caption;
      EXPECT_EQ(box.Width(), c.width);
      EXPECT_EQ(box.Height(), c.height);
      // Centred across its face (as near as whole pixels go), outside the face and its shadow.
      EXPECT_LE(std::abs((box.left + box.right) - (want[i].panel.left + want[i].panel.right)), 1);
      EXPECT_TRUE(box.bottom < want[i].panel.top || box.top > want[i].shadow.bottom);
    }
  };
  LayoutGuides<TCanvasLayout> plain;
  plain.SetPageRect(RealRect(0, 0, 100, 50));
  expect(plain.GuidePanels(IntRect(0, 0, 500, 500), 1),
         {{IntRect(0, 0, 100, 50), IntRect(4, 4, 104, 54), IntRect(MIN, MIN, MAX, MAX), CanvasCaption::Canvas}},
         "plain");
  // At zoom 2, scrolled by (10, 20): the view's pixels.
  expect(plain.GuidePanels(IntRect(10, 20, 500, 500), 2),
         {{IntRect(-10, -20, 190, 80), IntRect(-6, -16, 194, 84), IntRect(MIN, MIN, MAX, MAX), CanvasCaption::Canvas}},
         "plain, zoomed");

  LayoutGuides<TCardLayout> card;
  card.SetPageRect(RealRect(0, 0, 100, 50));
  expect(card.GuidePanels(IntRect(0, 0, 500, 500), 1),
         {{IntRect(0, 0, 46, 46), IntRect(4, 4, 50, 50), IntRect(MIN, MIN, 50, 50), CanvasCaption::Back},
          {IntRect(54, 0, 100, 46), IntRect(58, 4, 104, 50), IntRect(50, MIN, MAX, 50), CanvasCaption::Front},
          {IntRect(0, 54, 100, 100), IntRect(4, 58, 104, 104), IntRect(MIN, 50, MAX, MAX), CanvasCaption::Inside}},
         "card");
}

}  // namespace

namespace {

// The preview draws the prepared sheets as paper: white sheets side by side with grey shadows,
// each showing its piece from the printable area's corner.
TEST(SheetPreviewTest, SheetsShowTheirPiecesOnPaper) {
  xvt_test::EnsureApp();
  print_test::FakePage page;
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 160, 60));
  Layout layout(90, 140, 2);  // two poster sheets across
  layout.paperSize[0] = 100;
  layout.paperSize[1] = 150;
  layout.unprintable[0] = layout.unprintable[1] = layout.unprintable[2] = layout.unprintable[3] = 5;
  layout.source = &page;
  EXPECT_FALSE(canvas.DrawSheetPreview(RealTransform(), IntRect(0, 0, 10, 10), NULL_WIN, layout, 20));
  ASSERT_TRUE(canvas.PreparePrint(layout));
  ASSERT_EQ(canvas.SheetColumns(), 2);
  const WINDOW task = WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  XVT_PIXMAP pm = xvt_pmap_create(task, XVT_PIXMAP_DEFAULT, 260, 180, 0);
  ASSERT_NE(pm, NULL_PIXMAP);
  xvt_dwin_clear(pm, 0x0000FF);
  ASSERT_TRUE(canvas.DrawSheetPreview(RealTransform::Translation(10, 10), IntRect(0, 0, 260, 180), pm, layout, 20));
  XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, 260, 180, 0);
  const RCT all{0, 0, 180, 260};
  xvt_image_get_from_pmap(img, pm, &all, &all);
  auto at = [&](int x, int y) { return uint32_t(xvt_image_get_pixel(img, short(x), short(y))) & 0xFFFFFF; };
  EXPECT_EQ(at(5, 5), 0x0000FFu);                                    // background
  EXPECT_EQ(at(12, 12), 0xFFFFFFu);                                  // paper margin
  EXPECT_EQ(at(112, 100), 0x555555u);                                // shadow right of the first sheet
  EXPECT_EQ(at(10 + 5 + 20, 10 + 5 + 10), print_test::PageColour(20.5, 10.5));  // the piece, first sheet
  EXPECT_EQ(at(130 + 5 + 20, 10 + 5 + 10), print_test::PageColour(110.5, 10.5));  // second sheet, 90 mm on
  EXPECT_EQ(at(130 + 5 + 20, 10 + 5 + 80), 0xFFFFFFu);               // below the piece: paper
  xvt_image_destroy(img);
  xvt_pmap_destroy(pm);
}

}  // namespace

namespace {

// Where the captions land: every dark pixel inside one of the expected caption boxes (the face
// scaled to the view, inset by 4 pixels, a text line's height off the bottom or top edge), each
// box holding text centred across it.
struct CaptionBox {
  const char* text;
  IntRect face;  // view pixels
  bool atTop;
};

void ExpectCaptions(const PageCanvas& canvas, const IntRect& view, double scale, std::vector<CaptionBox> boxes) {
  xvt_test::EnsureApp();
  const WINDOW task = WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  const short w = 240, h = 260;
  XVT_PIXMAP pm = xvt_pmap_create(task, XVT_PIXMAP_DEFAULT, w, h, 0);
  ASSERT_NE(pm, NULL_PIXMAP);
  xvt_dwin_clear(pm, COLOR_WHITE);
  xvt_dwin_set_fore_color(pm, COLOR_BLACK);
  canvas.DrawCaptions(pm, view, scale);
  XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, w, h, 0);
  const RCT all{0, 0, h, w};
  xvt_image_get_from_pmap(img, pm, &all, &all);
  XVT_FNTID font = xvt_font_create();
  xvt_font_set_family(font, "system");
  xvt_font_set_size(font, 12);
  int leading = 0, ascent = 0, descent = 0;
  xvt_font_get_metrics(font, &leading, &ascent, &descent);
  std::vector<IntRect> expected;
  for (const CaptionBox& b : boxes) {
    const IntRect in(b.face.left + 4, b.face.top + 4, b.face.right - 4, b.face.bottom - 4);
    const int tw = xvt_font_get_text_width(font, b.text, -1);
    const int x = in.left + (in.Width() - tw) / 2;
    expected.push_back(b.atTop ? IntRect(x, in.top + 1, x + tw, in.top + 1 + ascent + descent)
                               : IntRect(x, in.bottom - 1 - ascent - descent, x + tw, in.bottom - 1));
  }
  xvt_font_destroy(font);
  std::vector<IntRect> found(boxes.size(), IntRect(w, h, -1, -1));
  int stray = 0;
  for (short y = 0; y < h; ++y)
    for (short x = 0; x < w; ++x) {
      const uint32_t c = uint32_t(xvt_image_get_pixel(img, x, y)) & 0xFFFFFF;
      if ((c & 0xFF) > 0x80) continue;  // white or light antialiasing
      bool inBox = false;
      for (size_t i = 0; i < expected.size(); ++i) {
        const IntRect& e = expected[i];
        if (x >= e.left - 1 && x <= e.right && y >= e.top && y < e.bottom) {
          inBox = true;
          found[i] = IntRect(std::min<int32_t>(found[i].left, x), std::min<int32_t>(found[i].top, y),
                             std::max<int32_t>(found[i].right, x), std::max<int32_t>(found[i].bottom, y));
        }
      }
      if (!inBox) ++stray;
    }
  EXPECT_EQ(stray, 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(boxes[i].text);
    ASSERT_LE(found[i].left, found[i].right) << "no text";
    // Centred: the ink's margins either side within the glyphs' bearings.
    const int leftGap = found[i].left - expected[i].left, rightGap = expected[i].right - 1 - found[i].right;
    EXPECT_LE(std::abs(leftGap - rightGap), 3);
    // The ink fills most of the line: a cap's height at least.
    EXPECT_GE(found[i].bottom - found[i].top, ascent / 2);
  }
  xvt_image_destroy(img);
  xvt_pmap_destroy(pm);
}

TEST(CaptionsTest, CanvasCaptionAtTheBottomCentre) {
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(20, 30, 120, 90));  // 100 x 60 mm, not at the origin
  ExpectCaptions(canvas, IntRect(10, 10, 210, 130), 2, {{"Canvas", IntRect(10, 10, 210, 130), false}});
}

TEST(CaptionsTest, CardFacesCaptionedOuterAtTheBottomInsideAtTheTop) {
  TCardLayout card;
  card.SetPageRect(RealRect(0, 0, 100, 60));  // back | front over the inside, 200 x 240 pixels
  ExpectCaptions(card, IntRect(20, 10, 220, 250), 2,
                 {{"Back", IntRect(20, 10, 120, 130), false},
                  {"Front", IntRect(120, 10, 220, 130), false},
                  {"Inside", IntRect(20, 130, 220, 250), true}});
}

}  // namespace

// The labelled folded card on paper: front and back stacked on the first sheet with the spacing
// between them, the inside alone on the second; a sheet that cannot be had leaves no page list.
TEST(CardFaceCanvasTest, FacesOnTwoSheets) {
  std::unique_ptr<PageCanvas> made = CreatePageCanvas(17, true);
  auto* card = dynamic_cast<CardFaceCanvas*>(made.get());
  ASSERT_NE(card, nullptr);
  card->SetPageRect(RealRect(0, 0, 100, 140));
  Layout layout(210, 297, 0);
  layout.paper[0] = layout.paper[1] = layout.paper[2] = layout.paper[3] = 5;
  EXPECT_FALSE(card->DoesNotFit(layout));
  ASSERT_TRUE(card->PreparePrint(layout));
  ASSERT_EQ(card->Pages().size(), 2u);
  const TPrintItemList& outer = Sheet(*card, 0);
  ASSERT_EQ(outer.Count(), 2u);
  const RealRect first = outer.Item(0)->placement.PageBox(), second = outer.Item(1)->placement.PageBox();
  EXPECT_NEAR(first.Height(), 70, 1e-9);
  EXPECT_NEAR(second.top - first.bottom, 10, 1e-9);  // the two spacings across the fold
  const TPrintItemList& inside = Sheet(*card, 1);
  ASSERT_EQ(inside.Count(), 1u);
  ExpectRect(inside.Item(0)->placement.local, 100, 0, 200, 140, "inside kept whole");

  Layout oneSheet(210, 297, 0);
  oneSheet.sheetsLeft = 1;
  EXPECT_FALSE(card->PreparePrint(oneSheet));
  EXPECT_FALSE(card->HasPageList());
}
