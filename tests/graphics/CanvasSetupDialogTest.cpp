#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QImage>
#include <Qt>

#include "graphics/canvas/CanvasKinds.h"
#include "rw/RWLocale.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using D = TCanvasSetupDialog;
constexpr uint32_t kCards = D::kAllows13 | D::kAllows14 | D::kAllows16 | D::kAllows17 | D::kAllows18;

class CanvasSetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { xvt_test::EnsureApp(); }
  // The papers of a small table: A4, a brochure paper, a 4 x 6 inch photo paper without two-sided
  // printing, a label sheet that imposes kind 13, and the custom row.
  std::unique_ptr<D> Make(int16_t kind, bool twoSided) {
    auto d = std::make_unique<D>(kind, twoSided);
    d->AddUnit(LengthUnit::Centimetre, "Cm");
    d->AddUnit(LengthUnit::Inch, "Inch");
    d->AddUnit(LengthUnit::Millimetre, "Mm");
    d->AddPaper(CanvasPaperChoice("A4", LengthUnit::Millimetre, 210, 297, 200, 287, 100, -1, kCards | D::kAllowsTwoSided));
    d->AddPaper(CanvasPaperChoice("Brochure", LengthUnit::Inch, 8.5, 11, 8.5, 11, 200, -1,
                                  D::kAllows21 | D::kAllows22 | D::kAllowsTwoSided));
    d->AddPaper(CanvasPaperChoice("Photo 4 x 6", LengthUnit::Inch, 4, 6, 4, 6, 300, -1, D::kAllows13 | D::kAllows14));
    d->AddPaper(CanvasPaperChoice("Labels", LengthUnit::Millimetre, 210, 297, 63.5, 38.1, 400, 13, D::kAllows13));
    d->AddPaper(CanvasPaperChoice("Custom", LengthUnit::Millimetre, 0, 0, 0, 0, 0, -1, 0x7F | D::kAllowsTwoSided));
    return d;
  }
  static void Choose(D& d, int list, int index) {
    xvt_list_set_sel(d.Control(list), index, TRUE);
    d.OnListSelection(list);
  }
  static void Click(D& d, int id) {
    xvt_test::Click(d.Control(id));
    xvt_test::Settle();
  }
  static bool Enabled(D& d, int id) { return xvt_vobj_is_enabled(d.Control(id)); }
  static bool Checked(D& d, int id) { return xvt_ctl_is_checked(d.Control(id)); }
  static std::string Text(D& d, int id) {
    char buf[64] = {};
    xvt_vobj_get_title(d.Control(id), buf, sizeof buf);
    return buf;
  }
};

TEST_F(CanvasSetupDialogTest, NumbersShowWithoutTrailingZeros) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{12.5, "12.5"}, {12, "12"}, {0.1, "0.1"}, {1000, "1000"}, {29.7, "29.7"}, {1.0 / 3, "0.333333"}};
  for (const Case& c : cases) EXPECT_EQ(D::FormatNumber(c.v), c.text);
}

// The radio buttons choose the kind; a brochure paper makes portrait and landscape its brochures.
TEST_F(CanvasSetupDialogTest, RadioButtonsChooseTheKind) {
  auto d = Make(13, false);
  d->MatchPaper(200, 287, LengthUnit::Centimetre, false);
  ASSERT_TRUE(d->Open());
  EXPECT_EQ(d->PaperName(), "A4");
  EXPECT_TRUE(Checked(*d, D::kPortrait));
  EXPECT_FALSE(Enabled(*d, D::kWidthField));  // only the custom paper takes typed sizes
  EXPECT_EQ(Text(*d, D::kWidthField), "20");
  Click(*d, D::kTwoFoldVertical);
  EXPECT_EQ(d->Kind(), 16);
  EXPECT_TRUE(d->Paper().IsLandscape());
  EXPECT_TRUE(Checked(*d, D::kTwoFoldVertical));
  Click(*d, D::kLandscape);
  EXPECT_EQ(d->Kind(), 14);

  Choose(*d, D::kPaperList, 1);  // the brochure paper does not allow 14: its first allowed kind
  EXPECT_EQ(d->Kind(), 21);
  EXPECT_FALSE(Enabled(*d, D::kTwoFoldVertical));
  Click(*d, D::kLandscape);
  EXPECT_EQ(d->Kind(), 22);
  Click(*d, D::kPortrait);
  EXPECT_EQ(d->Kind(), 21);
  Choose(*d, D::kPaperList, 3);  // an unchanged paper with a kind of its own imposes it
  EXPECT_EQ(d->Kind(), 13);
}

// Double-sided printing and the four-fold card exclude each other; a paper without the two-sided
// bit disables the box and clears it.
TEST_F(CanvasSetupDialogTest, TwoSidedChoiceFollowsThePaperAndTheKind) {
  auto d = Make(13, false);
  d->MatchPaper(200, 287, LengthUnit::Millimetre, false);
  ASSERT_TRUE(d->Open());
  EXPECT_TRUE(Enabled(*d, D::kTwoSidedBox));
  Click(*d, D::kTwoSidedBox);
  EXPECT_TRUE(d->TwoSided());
  EXPECT_FALSE(Enabled(*d, D::kFourFold));
  Click(*d, D::kTwoSidedBox);
  EXPECT_FALSE(d->TwoSided());
  EXPECT_TRUE(Enabled(*d, D::kFourFold));
  Click(*d, D::kFourFold);
  EXPECT_EQ(d->Kind(), 18);
  EXPECT_FALSE(Enabled(*d, D::kTwoSidedBox));

  Click(*d, D::kPortrait);
  Click(*d, D::kTwoSidedBox);
  ASSERT_TRUE(d->TwoSided());
  Choose(*d, D::kPaperList, 2);  // photo paper: no two-sided printing
  EXPECT_FALSE(d->TwoSided());
  EXPECT_FALSE(Checked(*d, D::kTwoSidedBox));
  EXPECT_FALSE(Enabled(*d, D::kTwoSidedBox));
}

// Typed sizes of the custom paper: nonsense and zero are ignored, sizes are kept to 0.1 .. 1000.
TEST_F(CanvasSetupDialogTest, TypedSizesAreCheckedAndClamped) {
  auto d = Make(13, false);
  d->MatchPaper(4 * 25.4, 6 * 25.4, LengthUnit::Inch, false);
  ASSERT_TRUE(d->Open());
  EXPECT_EQ(d->PaperName(), "Photo 4 x 6");
  Choose(*d, D::kPaperList, 4);  // the custom paper starts at the previous paper's size
  EXPECT_TRUE(Enabled(*d, D::kWidthField));
  EXPECT_NEAR(d->CanvasWidth(LengthUnit::Inch), 4, 1e-9);
  EXPECT_NEAR(d->CanvasHeight(LengthUnit::Inch), 6, 1e-9);
  EXPECT_EQ(Text(*d, D::kWidthField), "4");
  struct Case {
    const char* typed;
    double width;
  } cases[] = {{"0", 4}, {"abc", 4}, {"-3", 4}, {"5000", 1000}, {"0.01", 0.1}, {"7.25", 7.25}};
  for (const Case& c : cases) {
    xvt_vobj_set_title(d->Control(D::kWidthField), c.typed);
    d->OnEditFocus(D::kWidthField, false);
    EXPECT_NEAR(d->CanvasWidth(LengthUnit::Inch), c.width, 1e-9) << c.typed;
    EXPECT_NEAR(d->CanvasHeight(LengthUnit::Inch), 6, 1e-9) << c.typed;
    EXPECT_EQ(Text(*d, D::kWidthField), D::FormatNumber(c.width)) << c.typed;
  }
  Choose(*d, D::kUnitList, 0);  // centimetres: the fields show the same size anew
  EXPECT_EQ(Text(*d, D::kHeightField), "15.24");
  xvt_vobj_set_title(d->Control(D::kHeightField), "20");
  Click(*d, D::kOk);
  EXPECT_EQ(d->Answer(), 1);
  EXPECT_EQ(d->Window(), NULL_WIN);
  EXPECT_NEAR(d->CanvasHeight(LengthUnit::Centimetre), 20, 1e-9);
  EXPECT_EQ(d->PaperId(), 0);
}

// A 297 x 210 page matches the A4 paper turned; the title is cut to 31 characters; the answer
// makes the canvas of the chosen kind.
TEST_F(CanvasSetupDialogTest, MatchTitleAndCanvas) {
  auto d = Make(16, true);
  d->SetProjectTitle("A title that is much longer than thirty-one characters");
  d->MatchPaper(287, 200, LengthUnit::Millimetre, false);
  ASSERT_TRUE(d->Open());
  EXPECT_EQ(d->PaperId(), 100);
  EXPECT_TRUE(d->Paper().IsLandscape());
  EXPECT_TRUE(Checked(*d, D::kTwoFoldVertical));
  EXPECT_TRUE(Checked(*d, D::kTwoSidedBox));
  EXPECT_EQ(d->GetDocumentTitle(), "A title that is much longer tha");
  Click(*d, D::kCancel);
  EXPECT_EQ(d->Answer(), 2);
  EXPECT_NE(d->CreateCanvas(), nullptr);
  EXPECT_EQ(CanvasClassFor(d->Kind(), d->TwoSided()), CanvasClass::DoubleSidedVerticalFold);
  EXPECT_EQ(Make(18, true)->TwoSided(), false);  // the four-fold card is never two-sided

  // Looked at once under a display: TESSALY_SCREENSHOT names the PNG to write.
  if (const char* shot = std::getenv("TESSALY_SCREENSHOT")) {
    auto e = Make(13, false);
    e->SetProjectTitle("Holiday card");
    e->MatchPaper(4 * 25.4, 6 * 25.4, LengthUnit::Inch, false);
    ASSERT_TRUE(e->Open());
    xvt_test::Settle();
    EXPECT_TRUE(xvt_test::Grab(e->Window()).save(shot));
  }
}

// Titles are cut at characters: a cut never leaves part of a character behind.
TEST_F(CanvasSetupDialogTest, TitlesAreCutAtCharacters) {
  auto d = Make(13, false);
  d->SetProjectTitle("Urlaub mit den Gro\xC3\x9F" "eltern in \xC3\x96sterreich");
  EXPECT_EQ(d->GetDocumentTitle(), "Urlaub mit den Gro\xC3\x9F" "eltern in \xC3\x96s");
  ASSERT_TRUE(d->Open());
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += "\xC3\xB6";  // "ö"
  xvt_vobj_set_title(d->Control(D::kTitleField), typed.c_str());
  Click(*d, D::kOk);
  EXPECT_EQ(d->GetDocumentTitle(), typed.substr(0, 62));
}

// A locale that writes and reads numbers with a decimal comma.
struct CommaLocale : RWLocale {
  const RWLocale& c = RWLocale::defaultLocale();
  RWCString asString(long v) const override { return c.asString(v); }
  RWCString asString(double v, int precision, bool showpoint) const override {
    std::string s = c.asString(v, precision, showpoint).data();
    for (char& ch : s)
      if (ch == '.') ch = ',';
    return RWCString(s.c_str());
  }
  RWCString asString(const struct tm* t, char f) const override { return c.asString(t, f); }
  bool stringToNum(const RWCString& text, long* v) const override { return c.stringToNum(text, v); }
  bool stringToNum(const RWCString& text, double* v) const override {
    std::string s = text.data();
    if (s.find('.') != std::string::npos) return false;
    for (char& ch : s)
      if (ch == ',') ch = '.';
    return c.stringToNum(RWCString(s.c_str()), v);
  }
};

// Sizes typed into the custom paper's field are read whole, in the user's locale; text that is no
// number leaves the size as it was and the field shows it again.
TEST_F(CanvasSetupDialogTest, TypedSizesAreReadWholeInTheUsersLocale) {
  CommaLocale comma;
  struct Case {
    const RWLocale* locale;
    const char* typed;
    double width;
    const char* shown;
  } cases[] = {
      {&comma, "7,5", 7.5, "7,5"}, {&comma, "12abc", 4, "4"}, {&comma, "7.5", 4, "4"},
      {nullptr, "7,5", 4, "4"},    {nullptr, "12abc", 4, "4"}, {nullptr, "7.5", 7.5, "7.5"},
  };
  for (const Case& c : cases) {
    const RWLocale* old = RWLocale::global(c.locale);
    auto d = Make(13, false);
    d->MatchPaper(4 * 25.4, 6 * 25.4, LengthUnit::Inch, false);
    ASSERT_TRUE(d->Open());
    Choose(*d, D::kPaperList, 4);
    Choose(*d, D::kUnitList, 1);
    WINDOW field = d->Control(D::kWidthField);
    xvt_vobj_set_title(field, "");
    for (const char* p = c.typed; *p; ++p) xvt_test::Key(field, *p >= 'a' ? *p - 'a' + 'A' : *p, std::string(1, *p));
    EXPECT_EQ(Text(*d, D::kWidthField), c.typed);
    d->OnEditFocus(D::kWidthField, false);
    EXPECT_NEAR(d->CanvasWidth(LengthUnit::Inch), c.width, 1e-9) << c.typed;
    EXPECT_EQ(Text(*d, D::kWidthField), c.shown) << c.typed;
    RWLocale::global(old);
  }
}

}  // namespace

namespace {

// Sizes kept in single precision show the digits they really carry.
TEST_F(CanvasSetupDialogTest, SinglePrecisionSizesShowTheirOwnDigits) {
  EXPECT_EQ(D::FormatNumber(double(211.666666f)), "211.6667");
  EXPECT_EQ(D::FormatNumber(double(215.9f)), "215.9");
  EXPECT_EQ(D::FormatNumber(double(8.5f)), "8.5");
  EXPECT_EQ(D::FormatNumber(double(27.94f)), "27.94");
}

// Tab and Shift+Tab move the keyboard focus through the shown and enabled controls, as Qt
// delivers the keys to the focused one.
TEST_F(CanvasSetupDialogTest, TabMovesTheFocus) {
  auto d = Make(13, false);
  d->MatchPaper(210, 297, LengthUnit::Millimetre, false);
  ASSERT_TRUE(d->Open());
  Choose(*d, D::kPaperList, 4);  // Custom: the size fields take input
  xvt_scr_set_focus_vobj(d->Control(D::kWidthField));
  ASSERT_EQ(xvt_scr_get_focus_vobj(), d->Control(D::kWidthField));
  const auto tab = [&](bool back) {
    xvt_test::Key(xvt_scr_get_focus_vobj(), back ? Qt::Key_Backtab : Qt::Key_Tab, {}, back);
    xvt_test::Settle();
  };
  tab(false);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), d->Control(D::kHeightField));
  tab(true);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), d->Control(D::kWidthField));
  // Past Cancel the focus comes round to the first shown control (the title is hidden).
  xvt_scr_set_focus_vobj(d->Control(D::kCancel));
  tab(false);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), d->Control(D::kPaperList));
  // A4's size fields are disabled: the unit list leads to the orientation.
  Choose(*d, D::kPaperList, 0);
  xvt_scr_set_focus_vobj(d->Control(D::kUnitList));
  tab(false);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), d->Control(D::kPortrait));
}

}  // namespace
