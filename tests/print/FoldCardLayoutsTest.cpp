#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/canvas/CanvasKinds.h"
#include "print/FakePrintArea.h"
#include "print/PrintItemList.h"
#include "ui/FoldCardLayouts.h"

namespace {

void SetMargins(Layout& layout, float m) {
  for (float& v : layout.unprintable) v = m;
}

// The paper box of each item on a sheet (after cutting).
std::vector<RealRect> Boxes(PageCanvas& canvas, size_t sheet) {
  std::vector<RealRect> out;
  const TPrintItemList& list = Sheet(canvas, sheet);
  for (size_t i = 0; i < list.Count(); ++i) out.push_back(list.Item(i)->placement.PageBox());
  return out;
}

void ExpectBoxes(const std::vector<RealRect>& got, const std::vector<std::array<double, 4>>& want,
                 const std::string& what, double tolerance = 1e-9) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    ExpectRect(got[i], want[i][0], want[i][1], want[i][2], want[i][3], what + " item " + std::to_string(i),
               tolerance);
}

TEST(FoldCardLayoutsTest, KindsMakeTheCards) {
  EXPECT_NE(dynamic_cast<TQuarterFoldCardLayout*>(CreatePageCanvas(18, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<TQuarterFoldCardLayout*>(CreatePageCanvas(18, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<TThirdsFoldCardLayout*>(CreatePageCanvas(21, false).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TThirdsFoldCardLayout*>(CreatePageCanvas(21, true).get()), nullptr);
}

TEST(FoldCardLayoutsTest, FacesOfA200By300Page) {
  TQuarterFoldCardLayout quarter;
  quarter.SetPageRect(RealRect(0, 0, 200, 300));
  ExpectRect(quarter.Front(), 0, 0, 100, 150, "quarter front");
  ExpectRect(quarter.Back(), 100, 0, 200, 150, "quarter back");
  ExpectRect(quarter.Inside(), 0, 150, 200, 300, "quarter inside");
  ExpectRect(quarter.PageRect(), 0, 0, 200, 300, "quarter page");

  TThirdsFoldCardLayout thirds;
  thirds.SetPageRect(RealRect(0, 0, 200, 300));
  ExpectRect(thirds.Front(), 0, 0, 200, 100, "thirds front");
  ExpectRect(thirds.Back(), 0, 100, 200, 200, "thirds back");
  ExpectRect(thirds.Inside(), 0, 200, 200, 300, "thirds inside");
  ExpectRect(thirds.PageRect(), 0, 0, 200, 300, "thirds page");

  for (int mode = 0; mode < 5; ++mode) {
    EXPECT_TRUE(quarter.AllowsSizingMode(mode)) << mode;
    EXPECT_EQ(thirds.AllowsSizingMode(mode), mode != 2 && mode != 3) << mode;
  }
}

// The quarter card needs the margins across and down it; the thirds card only the page.
TEST(FoldCardLayoutsTest, FittingTheSheet) {
  struct Case {
    float w, h, margin;
    bool quarterDoesNotFit, thirdsDoesNotFit;
  } cases[] = {
      {200, 300, 0, false, false}, {200, 300, 5, true, false}, {210, 310, 5, false, false},
      {209, 310, 5, true, false},  {210, 309, 5, true, false}, {199, 300, 0, true, true},
      {200, 299, 0, true, true},
  };
  for (const Case& c : cases) {
    Layout layout(c.w, c.h, 0);
    SetMargins(layout, c.margin);
    TQuarterFoldCardLayout quarter;
    quarter.SetPageRect(RealRect(0, 0, 200, 300));
    TThirdsFoldCardLayout thirds;
    thirds.SetPageRect(RealRect(0, 0, 200, 300));
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + " margin " + std::to_string(c.margin);
    EXPECT_EQ(quarter.DoesNotFit(layout), c.quarterDoesNotFit) << what;
    EXPECT_EQ(thirds.DoesNotFit(layout), c.thirdsDoesNotFit) << what;
  }
}

// Actual size and fitted: one sheet; front and back turned above the middle, the inside below.
TEST(FoldCardLayoutsTest, QuarterCardActualSizeAndFitted) {
  struct Case {
    const char* what;
    int16_t mode;
    float w, h, margin;
    double pageW, pageH;
    std::vector<std::array<double, 4>> boxes;  // front, back, inside
  } cases[] = {
      // Room: the faces meet the folds, 10 mm apart across and down.
      {"room", 0, 210, 290, 5, 100, 140, {{50, 70, 100, 140}, {110, 70, 160, 140}, {55, 150, 155, 220}}},
      // No room: each face centred in its region and cut to it.
      {"no room", 0, 200, 280, 0, 300, 400, {{0, 0, 100, 140}, {100, 0, 200, 140}, {0, 140, 200, 280}}},
      {"fitted", 1, 200, 280, 0, 400, 500,
       {{0, 7.5, 100, 132.5}, {100, 7.5, 200, 132.5}, {0, 147.5, 200, 272.5}}},
  };
  for (const Case& c : cases) {
    TQuarterFoldCardLayout card;
    card.SetPageRect(RealRect(0, 0, c.pageW, c.pageH));
    Layout layout(c.w, c.h, c.mode);
    SetMargins(layout, c.margin);
    ASSERT_TRUE(card.PreparePrint(layout)) << c.what;
    ASSERT_EQ(card.Pages().size(), 1u) << c.what;
    ExpectBoxes(Boxes(card, 0), c.boxes, c.what, 1e-6);
    const TPrintItemList& sheet = Sheet(card, 0);
    for (size_t i = 0; i < 3; ++i) {
      const int32_t sign = i < 2 ? -1 : 1;
      EXPECT_EQ(sheet.Item(i)->placement.horizontalFlip, sign) << c.what << " item " << i;
      EXPECT_EQ(sheet.Item(i)->placement.verticalFlip, sign) << c.what << " item " << i;
    }
  }
  // Without room the turned front keeps the middle of itself.
  TQuarterFoldCardLayout card;
  card.SetPageRect(RealRect(0, 0, 300, 400));
  Layout layout(200, 280, 0);
  ASSERT_TRUE(card.PreparePrint(layout));
  ExpectRect(Sheet(card, 0).Item(0)->placement.local, 25, 30, 125, 170, "front kept");
}

TEST(FoldCardLayoutsTest, QuarterCardPosterTiles) {
  // 300 x 200 on 200 x 280 with 10 mm overlap: two sheets; the front lies wholly on the first.
  TQuarterFoldCardLayout card;
  card.SetPageRect(RealRect(0, 0, 300, 200));
  Layout layout(200, 280, 2);
  layout.overlap = 10;
  ASSERT_TRUE(card.PreparePrint(layout));
  ASSERT_EQ(card.Pages().size(), 2u);
  EXPECT_EQ(card.SheetColumns(), 2);
  EXPECT_EQ(card.SheetRows(), 1);
  ExpectBoxes(Boxes(card, 0), {{0, 0, 150, 100}, {150, 0, 200, 100}, {0, 100, 200, 200}}, "first tile");
  ExpectBoxes(Boxes(card, 1), {{0, 0, 110, 100}, {0, 100, 110, 200}}, "second tile");

  // A page that has room is one tile.
  TQuarterFoldCardLayout small;
  small.SetPageRect(RealRect(0, 0, 100, 140));
  ASSERT_TRUE(small.PreparePrint(layout));
  EXPECT_EQ(small.Pages().size(), 1u);
  EXPECT_EQ(small.SheetColumns(), 1);
  EXPECT_EQ(small.SheetRows(), 1);
  EXPECT_EQ(Sheet(small, 0).Count(), 3u);
}

// An overlap as wide or as tall as the printable area cannot move the tiles on: refused, and no
// page list is left.
TEST(FoldCardLayoutsTest, QuarterCardRefusesAnOverlapAsWideAsTheArea) {
  struct Case {
    float w, h;
    double overlap;
  } cases[] = {{200, 280, 200}, {200, 280, 250}, {300, 280, 285}, {300, 280, 280}};
  for (const Case& c : cases) {
    TQuarterFoldCardLayout card;
    card.SetPageRect(RealRect(0, 0, 420, 600));
    Layout layout(c.w, c.h, 2);
    layout.overlap = c.overlap;
    EXPECT_FALSE(card.PreparePrint(layout)) << c.overlap;
    EXPECT_FALSE(card.HasPageList()) << c.overlap;
    EXPECT_EQ(card.SheetColumns(), 0) << c.overlap;
  }
}

TEST(FoldCardLayoutsTest, QuarterCardRepeated) {
  struct Case {
    const char* what;
    float margin;
    double spacing;
    uint16_t columns, rows;
    std::vector<std::array<double, 4>> boxes;
  } cases[] = {
      {"two by two", 0, 0, 2, 2, {{0, 0, 50, 70}, {50, 0, 100, 70}, {0, 70, 100, 140}}},
      // More than half the width: one column.
      {"spaced", 0, 10, 1, 1, {{50, 70, 100, 140}, {100, 70, 150, 140}, {50, 140, 150, 210}}},
      // The fold gaps (10) are wider than the spacing (4) and take its place.
      {"fold gaps", 5, 4, 1, 1, {{45, 65, 95, 135}, {105, 65, 155, 135}, {50, 145, 150, 215}}},
  };
  for (const Case& c : cases) {
    TQuarterFoldCardLayout card;
    card.SetPageRect(RealRect(0, 0, 100, 140));
    Layout layout(200, 280, 3);
    SetMargins(layout, c.margin);
    layout.spacing[0] = layout.spacing[1] = c.spacing;
    ASSERT_TRUE(card.PreparePrint(layout)) << c.what;
    ASSERT_EQ(card.Pages().size(), 1u) << c.what;
    const TPrintItemList& sheet = Sheet(card, 0);
    EXPECT_EQ(sheet.Columns(), c.columns) << c.what;
    EXPECT_EQ(sheet.Rows(), c.rows) << c.what;
    ExpectBoxes(Boxes(card, 0), c.boxes, c.what);
  }
}

TEST(FoldCardLayoutsTest, QuarterCardOtherModesPlaceNothing) {
  TQuarterFoldCardLayout card;
  card.SetPageRect(RealRect(0, 0, 100, 140));
  Layout layout(200, 280, 4);
  EXPECT_TRUE(card.PreparePrint(layout));
  EXPECT_TRUE(card.Pages().empty());
}

TEST(FoldCardLayoutsTest, ThirdsCardInTheThirdsOfThePaper) {
  // 210 x 297 paper, 5 mm unprintable all round: folds at 94 and 193 of the printable area.
  struct Case {
    int16_t mode;
    std::vector<std::array<double, 4>> boxes;
  } cases[] = {
      {0, {{25, 2, 175, 92}, {25, 98.5, 175, 188.5}, {25, 195, 175, 285}}},
      {1,
       {{21.6666667, 0, 178.3333333, 94}, {21.6666667, 96.5, 178.3333333, 190.5},
        {21.6666667, 193, 178.3333333, 287}}},
  };
  for (const Case& c : cases) {
    TThirdsFoldCardLayout card;
    card.SetPageRect(RealRect(0, 0, 150, 270));
    Layout layout(200, 287, c.mode);
    SetMargins(layout, 5);
    layout.paperSize[0] = 210;
    layout.paperSize[1] = 297;
    ASSERT_TRUE(card.PreparePrint(layout)) << c.mode;
    ASSERT_EQ(card.Pages().size(), 1u);
    ExpectBoxes(Boxes(card, 0), c.boxes, "mode " + std::to_string(c.mode), 1e-3);
    EXPECT_EQ(Sheet(card, 0).Item(0)->placement.horizontalFlip, -1);
    EXPECT_EQ(Sheet(card, 0).Item(1)->placement.horizontalFlip, 1);
  }
}

// A sheet that cannot be made leaves no page list.
TEST(FoldCardLayoutsTest, NoSheetNoPageList) {
  for (int16_t mode : {0, 1, 2, 3}) {
    TQuarterFoldCardLayout quarter;
    quarter.SetPageRect(RealRect(0, 0, 100, 140));
    Layout layout(200, 280, mode);
    layout.sheetsLeft = 0;
    EXPECT_FALSE(quarter.PreparePrint(layout)) << mode;
    EXPECT_FALSE(quarter.HasPageList()) << mode;
  }
  TThirdsFoldCardLayout thirds;
  thirds.SetPageRect(RealRect(0, 0, 100, 140));
  Layout layout(200, 280, 0);
  layout.sheetsLeft = 0;
  EXPECT_FALSE(thirds.PreparePrint(layout));
  EXPECT_FALSE(thirds.HasPageList());
}

}  // namespace

namespace {

// Every caption renders as a clear 20 x 6 image.
const uint8_t kCaptionBits[3 * 6] = {};
const bool kCaptions = (SetCaptionRenderer([](uint32_t) { return CaptionImage{20, 6, 3, kCaptionBits}; }), true);

template <class T>
struct Guides : T {
  using T::GuidePanels;
};

constexpr int32_t MIN = INT32_MIN, MAX = INT32_MAX;

// The zones each face shades and where its label lies, in picture pixels.
TEST(FoldCardLayoutsTest, FaceZonesAndLabels) {
  ASSERT_TRUE(kCaptions);
  struct Want {
    IntRect surround, caption;
  };
  auto expect = [](const std::vector<GuidePanel>& got, const std::vector<Want>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].surround, want[i].surround) << what << " face " << i;
      EXPECT_EQ(got[i].captionBox, want[i].caption) << what << " face " << i;
    }
  };
  const IntRect origin(0, 0, 1000, 1000);
  Guides<TQuarterFoldCardLayout> quarter;
  quarter.SetPageRect(RealRect(0, 0, 200, 100));
  // Front and back labels above their faces, the inside's below it, each centred across its face.
  expect(quarter.GuidePanels(origin, 1),
         {{IntRect(MIN, MIN, 100, 50), IntRect(38, -7, 58, -1)},
          {IntRect(100, MIN, MAX, 50), IntRect(142, -7, 162, -1)},
          {IntRect(MIN, 50, MAX, MAX), IntRect(90, 101, 110, 107)}},
         "quarter");
  Guides<TThirdsFoldCardLayout> thirds;
  thirds.SetPageRect(RealRect(0, 0, 100, 300));
  // Labels left of the faces, centred down them.
  expect(thirds.GuidePanels(origin, 1),
         {{IntRect(MIN, MIN, MAX, 100), IntRect(-21, 45, -1, 51)},
          {IntRect(MIN, 100, MAX, 200), IntRect(-21, 147, -1, 153)},
          {IntRect(MIN, 200, MAX, MAX), IntRect(-21, 249, -1, 255)}},
         "thirds");
}

}  // namespace
