#pragma once
// The Set Up Canvas dialog (and the new-project dialog): a paper, a size in a unit, the canvas kind
// by its radio buttons and the two-sided choice, kept consistent with what the paper allows.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CentredModalDialog.h"
#include "graphics/canvas/CanvasPaper.h"
#include "graphics/canvas/PageCanvas.h"
#include "xvt/xvt_defs.h"

// A class library dialog of its caller's: the toolkit's destroy event leaves the object alone.
class TCanvasSetupDialog : public CentredModalDialog {
 public:
  // Control ids; the radio buttons' ids are the kinds they choose.
  enum : int {
    kOk = 1, kCancel = 2, kTitleField = 3, kTitleLabel = 4, kPaperList = 5, kUnitList = 7, kWidthField = 8,
    kHeightField = 9, kPortrait = 13, kLandscape = 14, kTwoFoldVertical = 16, kTwoFoldHorizontal = 17,
    kFourFold = 18, kTwoSidedBox = 20,
  };
  // Paper capability bits.
  enum : uint32_t {
    kAllows13 = 1, kAllows14 = 2, kAllows17 = 4, kAllows16 = 8, kAllows21 = 16, kAllows22 = 32, kAllows18 = 64,
    kAllowsTwoSided = 4096,
  };

  TCanvasSetupDialog(int16_t kind, bool twoSided);
  ~TCanvasSetupDialog() override;
  TCanvasSetupDialog(const TCanvasSetupDialog&) = delete;
  TCanvasSetupDialog& operator=(const TCanvasSetupDialog&) = delete;

  void AddUnit(const LengthUnit& unit, const std::string& name);
  void AddPaper(const CanvasPaperChoice& paper);
  // Width and height in millimetres.
  void MatchPaper(double width, double height, const LengthUnit& unit, bool bySheet);
  void SetDialogTitle(const std::string& t) { mDialogTitle = t; }
  void SetProjectTitle(const std::string& t) { mProjectTitle = t; }
  // The typed title, at most 31 characters.
  std::string GetDocumentTitle() const;

  // Shows the dialog until OK or Cancel: 1 or 2.
  int RunModal();
  // Makes the window, fills it and shows it centred (RunModal does this first); false when it
  // cannot be made.
  short Open() override;
  WINDOW Window() const { return GetXVTWindow(); }
  WINDOW Control(int id) const;

  // Results.
  int16_t Kind() const { return mKind; }
  bool TwoSided() const { return mTwoSided; }
  int Answer() const { return mAnswer; }
  const LengthUnit& Unit() const { return mUnits.at(size_t(mUnit)).unit; }
  const CanvasPaperChoice& Paper() const { return mPapers.at(size_t(mPaper)); }
  int32_t PaperId() const { return Paper().PaperId(); }
  double CanvasWidth(const LengthUnit& u) const { return Paper().CanvasWidth(u); }
  double CanvasHeight(const LengthUnit& u) const { return Paper().CanvasHeight(u); }
  const std::string& PaperName() const { return Paper().name; }
  std::unique_ptr<PageCanvas> CreateCanvas() const;

  // The class library's dialog events.
  void DoControl(short id, long type, long control, long v1, long v2) override;
  void DoKey(const KeyEvent& key) override;
  void DoClose() override;

  // The dialog's events.
  void OnInitDialog();
  void OnButton(int id);
  void OnRadioButton(int id);
  void OnCheckBox(int id);
  void OnEditFocus(int id, bool gaining);
  void OnListSelection(int id);
  // Tab and Shift+Tab: the focus to the next (previous) control that is shown and enabled.
  void MoveFocus(bool forward);
  // An arrow key, Home or End on a radio button: the focus and the mark to the next (previous,
  // first, last) enabled button of the group. False for other keys and places.
  bool MoveInGroup(int key);
  void UpdateControls();
  // The typed sizes of the custom paper, in the unit; sizes clamped to 0.1 .. 1000.
  void ReadSizeFields(const LengthUnit& unit);
  // Six decimals in the global locale, trailing zeros and then a trailing separator removed:
  // 12.5 -> "12.5", 12 -> "12"; digits beyond the seven significant ones a size carries are
  // rounded away first (211.666675 -> "211.6667").
  static std::string FormatNumber(double v);

 protected:
  long CreationFlags() const override { return WSF_CLOSE | WSF_INVISIBLE | WSF_MODAL; }

 private:
  // Answers the destroy event itself and hands every other event to the class library.
  static long HandleEvent(WINDOW win, EVENT* ev);
  void SetFieldText(int id, const std::string& text);
  std::string FieldText(int id) const;
  bool Allows(int16_t kind) const;

  int mAnswer = kCancel;
  int16_t mKind;
  bool mTwoSided;
  std::string mDialogTitle, mProjectTitle;
  std::vector<CanvasUnitChoice> mUnits;
  std::vector<CanvasPaperChoice> mPapers;
  int mPaper = 0, mUnit = 0;
  EVENT_HANDLER mPreviousHandler = nullptr;
  std::map<int, WINDOW> mControls;
};
