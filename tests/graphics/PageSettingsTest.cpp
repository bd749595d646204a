/*
 * Checks that page settings keep their lengths and resolution in the unit last used by a setter
 * and convert for queries in other units. A value therefore comes back exactly in the unit just
 * given and only nearly in the rest. The page size also reaches the canvas, in millimetres,
 * including a canvas installed later.
 */
#include <gtest/gtest.h>

#include "graphics/canvas/PageSettings.h"

namespace {

TEST(PageSettingsTest, UnitsAndFreshSettings) {
  EXPECT_EQ(LengthUnit::Centimetre.mm, 10.0);
  EXPECT_NEAR(LengthUnit::Inch.mm, 25.4, 1e-12);
  PageSettings s;
  EXPECT_NEAR(s.Resolution(LengthUnit::Inch), 72, 1e-4);
  EXPECT_NEAR(s.Resolution(LengthUnit::Millimetre), 2.8346, 1e-4);
  EXPECT_EQ(s.Width(LengthUnit::Millimetre), 0);
  EXPECT_EQ(s.Height(LengthUnit::Inch), 0);
  ASSERT_NE(s.Canvas(), nullptr);
}

TEST(PageSettingsTest, SettersConvertIntoTheLastUnit) {
  PageSettings s;
  s.SetWidth(210, LengthUnit::Millimetre);
  EXPECT_NEAR(s.Resolution(LengthUnit::Inch), 72, 1e-3);  // now held per millimetre
  // The height has not been set yet, so the page is still flat.
  EXPECT_EQ(s.Canvas()->PageRect(), RealRect(0, 0, 210, 0));
  s.SetHeight(11.69f, LengthUnit::Inch);
  EXPECT_EQ(s.Height(LengthUnit::Inch), 11.69f);  // the unit given comes back unchanged
  EXPECT_NEAR(s.Width(LengthUnit::Millimetre), 210, 1e-3);
  // 11.69 inches * 25.4 = 296.926 mm.
  EXPECT_NEAR(s.CanvasHeight(), 296.926, 1e-3);
  s.SetResolution(300, LengthUnit::Inch);
  // 300 / 2.54 = 118.11 dots per centimetre.
  EXPECT_NEAR(s.Resolution(LengthUnit::Centimetre), 118.11, 1e-2);
  s.SetResolution(0, LengthUnit::Centimetre);  // back to 72 dots an inch in every later query
  EXPECT_NEAR(s.Resolution(LengthUnit::Inch), 72, 1e-4);
  s.SetWidth(100, LengthUnit::Millimetre);
  EXPECT_NEAR(s.Resolution(LengthUnit::Inch), 72, 1e-3);
}

TEST(PageSettingsTest, ReplacingTheCanvasDeletesTheOldOne) {
  struct Probe : PageCanvas {
    bool* gone;
    explicit Probe(bool* g) : gone(g) {}
    ~Probe() override { *gone = true; }
  };
  // Declared before the settings so that they outlive them: the second canvas still writes to its
  // flag when the settings are destroyed.
  bool firstGone = false, secondGone = false;
  PageSettings s;
  s.SetWidth(50, LengthUnit::Millimetre);
  s.SetCanvas(std::make_unique<Probe>(&firstGone), 13);
  EXPECT_EQ(s.CanvasKind(), 13);
  EXPECT_EQ(s.CanvasWidth(), 50);  // the new canvas gets the page at once
  s.SetCanvas(std::make_unique<Probe>(&secondGone), 14);
  EXPECT_TRUE(firstGone);
  EXPECT_FALSE(secondGone);
}

}  // namespace
