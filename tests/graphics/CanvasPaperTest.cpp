/*
 * Checks how MatchPaperChoice turns a size in millimetres into an index into the unit list and one
 * into the paper list. The call also changes the papers it is given: a match may turn one, and an
 * unmatched size is written into the custom row. So each case starts from a fresh Papers().
 */
#include <gtest/gtest.h>

#include "graphics/canvas/CanvasPaper.h"

namespace {

// The tests name papers by their index here, so the order matters. A4 and Postcard share one sheet
// size and differ in canvas; a match by sheet is expected to give A4, the earlier row.
std::vector<CanvasPaperChoice> Papers() {
  const LengthUnit& cm = LengthUnit::Centimetre;
  const LengthUnit& in = LengthUnit::Inch;
  return {
      CanvasPaperChoice("Letter", in, 8.5, 11, 8.5, 11, 100, -1, 0x107F),
      CanvasPaperChoice("A4", cm, 21, 29.7, 21, 29.7, 101, -1, 0x107F),
      CanvasPaperChoice("Postcard", cm, 21, 29.7, 10, 15, 102, 13, 0x3),
      CanvasPaperChoice("Custom", cm, 0, 0, 0, 0, 0, -1, 0x107F),
  };
}

TEST(CanvasPaperTest, MatchPaper) {
  const std::vector<CanvasUnitChoice> units = {{"Cm", LengthUnit::Centimetre}, {"Inch", LengthUnit::Inch}};
  struct Case {
    const char* name;
    double w, h;
    const LengthUnit* unit;
    // True compares against the sheet with some slack: 279.0 x 216.4 is 0.4 and 0.5 off a turned
    // Letter. False compares the canvas, where 0.001 mm too much already falls through to Custom.
    bool bySheet;
    int paper, unitIndex;
    bool landscape;
  } cases[] = {
      {"A4 upright", 210, 297, &LengthUnit::Centimetre, false, 1, 0, false},
      {"A4 turned", 297, 210, &LengthUnit::Centimetre, false, 1, 0, true},
      {"Letter in inches", 215.9, 279.4, &LengthUnit::Inch, false, 0, 1, false},
      {"canvas size, not the sheet", 100, 150, &LengthUnit::Centimetre, false, 2, 0, false},
      {"sheet within 1 mm", 209.3, 297.6, &LengthUnit::Centimetre, true, 1, 0, false},
      {"turned sheet within 1 mm", 279.0, 216.4, &LengthUnit::Centimetre, true, 0, 0, true},
      {"canvas off by 0.001 mm", 210.001, 297, &LengthUnit::Centimetre, false, 3, 0, false},
      {"unit not offered", 210, 297, &LengthUnit::Millimetre, false, 1, -1, false},
  };
  for (const Case& c : cases) {
    auto papers = Papers();
    int unit = -1, paper = -1;
    MatchPaperChoice(units, papers, c.w, c.h, *c.unit, c.bySheet, &unit, &paper);
    // Must stop the test on a mismatch, because paper is used as an index below.
    ASSERT_EQ(paper, c.paper) << c.name;
    EXPECT_EQ(unit, c.unitIndex) << c.name;
    EXPECT_EQ(papers[size_t(paper)].IsLandscape(), c.landscape) << c.name;
  }
  // Nothing matching: the custom paper takes the size in millimetres.
  auto papers = Papers();
  int unit = 0, paper = 0;
  MatchPaperChoice(units, papers, 123.5, 80, LengthUnit::Centimetre, false, &unit, &paper);
  EXPECT_EQ(paper, 3);
  EXPECT_DOUBLE_EQ(papers[3].CanvasWidth(LengthUnit::Millimetre), 123.5);
  EXPECT_DOUBLE_EQ(papers[3].CanvasHeight(LengthUnit::Millimetre), 80);
  EXPECT_TRUE(papers[3].Changed());
  // A turned match turns the canvas, not the sheet.
  papers = Papers();
  MatchPaperChoice(units, papers, 297, 210, LengthUnit::Centimetre, false, &unit, &paper);
  EXPECT_NEAR(papers[1].CanvasWidth(LengthUnit::Millimetre), 297, 1e-9);
  EXPECT_NEAR(papers[1].SheetWidth(LengthUnit::Millimetre), 210, 1e-9);
}

}  // namespace
