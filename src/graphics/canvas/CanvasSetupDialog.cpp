/*
 * Runs a modal dialog for a canvas's title, paper, unit, size, orientation and card fold. The
 * caller adds units and papers and may match a starting size before RunModal, then asks for the
 * canvas, which is built from mKind and mTwoSided. Controls report through DoControl and DoKey to
 * the On... handlers, which change those members and the chosen paper. UpdateControls then writes
 * the state back to the window, so typed sizes must be read by ReadSizeFields beforehand or they
 * are lost.
 */
#include "graphics/canvas/CanvasSetupDialog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "framework/base/KeyEvent.h"
#include "graphics/canvas/CanvasKinds.h"
#include "rw/RWLocale.h"
#include "xvt/xvt.h"

namespace {
// The first n characters of a UTF-8 text; a cut never splits a character.
std::string FirstChars(const std::string& s, size_t n) {
  // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first byte:
  // two characters of \"aéb\" are three bytes.
  size_t i = 0;
  for (size_t k = 0; i < s.size(); ++k) {
    if (k == n) break;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}
}  // namespace

namespace {
constexpr short kWidth = 400, kHeight = 262;
}  // namespace

// Kind 18 and two-sided printing exclude each other; OnListSelection and UpdateControls keep to
// the same rule.
TCanvasSetupDialog::TCanvasSetupDialog(int16_t kind, bool twoSided)
    : CentredModalDialog(CRect(0, 0, kWidth, kHeight), "Set Up Canvas..."), mKind(kind),
      mTwoSided(twoSided && kind != 18) {}

// The class library closes a window still open.
TCanvasSetupDialog::~TCanvasSetupDialog() = default;

void TCanvasSetupDialog::AddUnit(const LengthUnit& unit, const std::string& name) {
  mUnits.push_back(CanvasUnitChoice{name, unit});
}

void TCanvasSetupDialog::AddPaper(const CanvasPaperChoice& paper) { mPapers.push_back(paper); }

// Units and papers have to be added first, since only those already in the lists can be matched.
void TCanvasSetupDialog::MatchPaper(double width, double height, const LengthUnit& unit, bool bySheet) {
  MatchPaperChoice(mUnits, mPapers, width, height, unit, bySheet, &mUnit, &mPaper);
}

// The limit is 31 characters, not bytes, so the result can be longer than 31 bytes.
std::string TCanvasSetupDialog::GetDocumentTitle() const { return FirstChars(mProjectTitle, 31); }

std::unique_ptr<PageCanvas> TCanvasSetupDialog::CreateCanvas() const { return CreatePageCanvas(mKind, mTwoSided); }

std::string TCanvasSetupDialog::FormatNumber(double v) {
  // Sizes come from single-precision values: their seventh significant digit is the last true one.
  if (std::isfinite(v) && v != 0) {
    // For 215.899994 the logarithm's floor is 2, so the factor is 10^4 and rounding 2158999.94
    // gives 215.9. Zero is kept out because its logarithm is not finite.
    const double magnitude = std::pow(10.0, 6 - int(std::floor(std::log10(std::fabs(v)))));
    v = std::round(v * magnitude) / magnitude;
  }
  std::string s = RWLocale::global().asString(v, 6).data();
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && !(s.back() >= '0' && s.back() <= '9')) s.pop_back();
  // The two loops turn 210.000000 first into \"210.\" and then into \"210\". The second one drops
  // whatever is not a digit, so it copes with a locale's decimal comma as well.
  return s;
}

// Judges by the paper chosen at the moment, so mPaper must be up to date before the call. A kind
// without a case is refused.
bool TCanvasSetupDialog::Allows(int16_t kind) const {
  const uint32_t caps = Paper().Capabilities();
  switch (kind) {
    case 13: return caps & kAllows13;
    case 14: return caps & kAllows14;
    case 17: return caps & kAllows17;
    case 16: return caps & kAllows16;
    case 21: return caps & kAllows21;
    case 22: return caps & kAllows22;
    case 18: return caps & kAllows18;
    default: return false;
  }
}

// Gives NULL_WIN before the controls are made and again once the window is destroyed, which is why
// callers test the result.
WINDOW TCanvasSetupDialog::Control(int id) const {
  auto it = mControls.find(id);
  return it == mControls.end() ? NULL_WIN : it->second;
}

std::string TCanvasSetupDialog::FieldText(int id) const {
  char buf[256 * 4 + 1] = {};  // 256 characters of up to four bytes
  if (WINDOW c = Control(id)) xvt_vobj_get_title(c, buf, sizeof buf);
  return FirstChars(buf, 256);
}

void TCanvasSetupDialog::SetFieldText(int id, const std::string& text) {
  WINDOW c = Control(id);
  if (c && FieldText(id) != text) xvt_vobj_set_title(c, text.c_str());
}

short TCanvasSetupDialog::Open() {
  if (GetXVTWindow()) return 1;
  // The handlers index both lists without asking whether they are empty, so an empty one keeps the
  // dialog from opening.
  if (mPapers.empty() || mUnits.empty()) return 0;
  if (!CentredModalDialog::Open()) return 0;
  WINDOW window = GetXVTWindow();
  // Made hidden and modal, filled out of sight, then shown centred.
  xvt_vobj_set_title(window, mDialogTitle.empty() ? "Set Up Canvas..." : mDialogTitle.c_str());
  // Kept before it is replaced, because HandleEvent passes on to it every event except the
  // window's destruction.
  mPreviousHandler = xvt_win_get_handler(window);
  xvt_win_set_handler(window, &TCanvasSetupDialog::HandleEvent);
  struct Item {
    WIN_TYPE type;
    int id;
    short top, left, bottom, right;
    const char* text;
  } items[] = {
      {WC_TEXT, kTitleLabel, 12, 12, 30, 92, "Title:"},
      {WC_EDIT, kTitleField, 10, 96, 32, 388, ""},
      {WC_TEXT, 6, 44, 12, 62, 92, "Canvas Size:"},
      {WC_LISTBUTTON, kPaperList, 42, 96, 66, 388, ""},
      {WC_TEXT, 12, 78, 12, 96, 92, "Unit:"},
      {WC_LISTBUTTON, kUnitList, 76, 96, 100, 200, ""},
      {WC_TEXT, 10, 112, 12, 130, 92, "Width:"},
      {WC_EDIT, kWidthField, 110, 96, 132, 200, ""},
      {WC_TEXT, 11, 144, 12, 162, 92, "Height:"},
      {WC_EDIT, kHeightField, 142, 96, 164, 200, ""},
      {WC_GROUPBOX, 15, 74, 216, 150, 388, "Orientation"},
      {WC_RADIOBUTTON, kPortrait, 94, 228, 116, 384, "Portrait"},
      {WC_RADIOBUTTON, kLandscape, 120, 228, 142, 384, "Landscape"},
      {WC_TEXT, 19, 158, 216, 176, 388, "Cards"},
      {WC_RADIOBUTTON, kTwoFoldVertical, 176, 228, 196, 384, "Two Fold Vertical"},
      {WC_RADIOBUTTON, kTwoFoldHorizontal, 196, 228, 216, 384, "Two Fold Horizontal"},
      {WC_RADIOBUTTON, kFourFold, 216, 228, 236, 384, "Four Fold"},
      {WC_CHECKBOX, kTwoSidedBox, 176, 12, 198, 210, "Double-Sided Printing"},
      {WC_PUSHBUTTON, kOk, 226, 12, 252, 100, "OK"},
      {WC_PUSHBUTTON, kCancel, 226, 110, 252, 198, "Cancel"},
  };
  for (const Item& it : items) {
    RCT cr{it.top, it.left, it.bottom, it.right};
    // The id serves both as the key in mControls and as the control's own id, so DoControl
    // receives the same numbers the handlers look up.
    mControls[it.id] = xvt_ctl_create(it.type, &cr, it.text, window, it.id == kOk ? CTL_FLAG_DEFAULT : 0, 0, it.id);
  }
  // Needs the controls made above, and runs before the window is shown so that it appears already
  // filled.
  OnInitDialog();
  ShowCentred();
  MoveFocus(true);  // the first field takes the keys
  return 1;
}

int TCanvasSetupDialog::RunModal() {
  // Set beforehand, so a dialog that cannot open counts as cancelled.
  mAnswer = kCancel;
  if (!Open()) return mAnswer;
  xvt_win_process_modal(GetXVTWindow());
  return mAnswer;
}

long TCanvasSetupDialog::HandleEvent(WINDOW win, EVENT* ev) {
  auto* d = dynamic_cast<TCanvasSetupDialog*>(reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win)));
  if (!d) return 0;
  if (ev->type == E_DESTROY) {
    // The dialog belongs to whoever made it: only its window goes.
    d->ClearXVTWindow();
    // The handles died with the window; with the map empty, Control returns NULL_WIN instead of a
    // stale one.
    d->mControls.clear();
    return 0;
  }
  return d->mPreviousHandler ? d->mPreviousHandler(win, ev) : 0;
}

void TCanvasSetupDialog::DoClose() { OnButton(kCancel); }

void TCanvasSetupDialog::DoControl(short id, long type, long control, long v1, long v2) {
  (void)type;
  (void)v2;
  if (id == kOk || id == kCancel) OnButton(id);
  else if (id == kPortrait || id == kLandscape || id == kTwoFoldVertical || id == kTwoFoldHorizontal || id == kFourFold)
    OnRadioButton(id);
  else if (id == kTwoSidedBox) {
    // The program keeps a check box's state: a click turns it over.
    const WINDOW box = WINDOW(control);
    xvt_ctl_set_checked(box, !xvt_ctl_is_checked(box));
    OnCheckBox(id);
  }
  else if (id == kPaperList || id == kUnitList) OnListSelection(id);
  else if ((id == kWidthField || id == kHeightField) && v1 == TXN_FOCUS_OUT) OnEditFocus(id, false);
}

void TCanvasSetupDialog::DoKey(const KeyEvent& key) {
  if (key.code == K_TAB || key.code == K_BTAB)
    MoveFocus(key.code == K_TAB && !key.shift);
  else if (MoveInGroup(key.code))
    return;
  else if (key.code == K_CR || key.code == K_ENTER)
    OnButton(kOk);  // the default button
  else if (key.code == K_ESC)
    OnButton(kCancel);
}

void TCanvasSetupDialog::MoveFocus(bool forward) {
  static const int kOrder[] = {kTitleField,        kPaperList, kUnitList,     kWidthField, kHeightField,
                               kPortrait,          kLandscape, kTwoFoldVertical, kTwoFoldHorizontal,
                               kFourFold,          kTwoSidedBox, kOk,         kCancel};
  constexpr int n = int(std::size(kOrder));
  // A focus outside the list leaves at at -1; forward then starts with the title field and
  // backward with Cancel.
  const WINDOW focus = xvt_scr_get_focus_vobj();
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (Control(kOrder[i]) == focus) at = i;
  for (int step = 1; step <= n; ++step) {
    // Going back adds n - step instead of subtracting, which keeps the remainder from turning
    // negative. From the title field, index 0 of 13, one step back gives 12, Cancel.
    const int i = ((at < 0 ? (forward ? -1 : 0) : at) + (forward ? step : n - step)) % n;
    const WINDOW c = Control(kOrder[i]);
    // The radio group is one stop, on its marked button.
    const bool unmarked = kOrder[i] >= kPortrait && kOrder[i] <= kFourFold && !xvt_ctl_is_checked(c);
    if (c && xvt_vobj_is_visible(c) && xvt_vobj_is_enabled(c) && !unmarked) {
      xvt_scr_set_focus_vobj(c);
      return;
    }
  }
}

bool TCanvasSetupDialog::MoveInGroup(int key) {
  static const int kGroup[] = {kPortrait, kLandscape, kTwoFoldVertical, kTwoFoldHorizontal, kFourFold};
  constexpr int n = int(std::size(kGroup));
  const bool back = key == K_UP || key == K_LEFT || key == K_END;
  // False hands the key back to DoKey, which goes on to try it as Enter or Escape.
  if (!back && key != K_DOWN && key != K_RIGHT && key != K_HOME) return false;
  const WINDOW focus = xvt_scr_get_focus_vobj();
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (Control(kGroup[i]) == focus) at = i;
  if (at < 0) return false;
  // Home searches forward from the start, End back from the end; the arrows from the button,
  // round the group.
  const int from = key == K_HOME ? -1 : key == K_END ? n : at;
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, so n is added: up from index 0 gives
    // -1, then 4, the last button.
    const int i = ((from + (back ? -step : step)) % n + n) % n;
    const WINDOW c = Control(kGroup[i]);
    if (c && xvt_vobj_is_visible(c) && xvt_vobj_is_enabled(c)) {
      xvt_scr_set_focus_vobj(c);
      // Moving onto a button also selects it, with the same effect as a click.
      if (!xvt_ctl_is_checked(c)) OnRadioButton(kGroup[i]);
      return true;
    }
  }
  return true;
}

void TCanvasSetupDialog::OnInitDialog() {
  auto fill = [this](int id, size_t count, auto nameOf, int current) {
    WINDOW list = Control(id);
    if (!list) return;
    // Tall enough for up to 15 rows when dropped.
    RCT r;
    xvt_vobj_get_outer_rect(list, &r);
    const long rows = long(std::min<size_t>(count, 15));
    r.bottom = short(r.top + rows * xvt_vobj_get_attr(NULL_WIN, ATTR_LIST_ROW_HEIGHT) +
                     xvt_vobj_get_attr(NULL_WIN, ATTR_LIST_FRAME_HEIGHT));
    xvt_vobj_move(list, &r);
    xvt_list_clear(list);
    // Rows are added in the order of the vectors, so a row's index is also the index of its paper
    // or unit; UpdateControls relies on that.
    for (size_t i = 0; i < count; ++i) xvt_list_add(list, -1, nameOf(i).c_str());
    xvt_list_set_sel(list, current, TRUE);
  };
  fill(kPaperList, mPapers.size(), [this](size_t i) { return mPapers[i].name; }, mPaper);
  fill(kUnitList, mUnits.size(), [this](size_t i) { return mUnits[i].name; }, mUnit);
  if (WINDOW box = Control(kTwoSidedBox)) xvt_ctl_set_checked(box, mTwoSided);
  // An empty title hides the field and its label, and OnButton then leaves the title alone.
  if (!mProjectTitle.empty()) {
    SetFieldText(kTitleField, mProjectTitle);
    xvt_ctl_set_text_sel(Control(kTitleField), 0, int(mProjectTitle.size()));
  } else {
    for (int id : {kTitleField, kTitleLabel})
      if (WINDOW c = Control(id)) xvt_vobj_set_visible(c, FALSE);
  }
  UpdateControls();
}

void TCanvasSetupDialog::UpdateControls() {
  // The lists have the last word on the current paper and unit. With no valid selection the former
  // index stays, so the lookups below remain in range.
  if (WINDOW list = Control(kPaperList)) {
    const int i = xvt_list_get_sel_index(list);
    if (i >= 0 && size_t(i) < mPapers.size()) mPaper = i;
  }
  if (WINDOW list = Control(kUnitList)) {
    const int i = xvt_list_get_sel_index(list);
    if (i >= 0 && size_t(i) < mUnits.size()) mUnit = i;
  }
  const CanvasPaperChoice& paper = Paper();
  for (int id : {kWidthField, kHeightField})
    if (WINDOW c = Control(id)) xvt_vobj_set_enabled(c, paper.IsCustom());
  SetFieldText(kWidthField, FormatNumber(paper.CanvasWidth(Unit())));
  SetFieldText(kHeightField, FormatNumber(paper.CanvasHeight(Unit())));

  int marked = paper.IsLandscape() ? kLandscape : kPortrait;
  // For these three kinds the number is also the id of their radio button. The remaining kinds
  // show as portrait or landscape, according to the canvas.
  if (mKind == 17 || mKind == 16 || mKind == 18) marked = mKind;
  const int group[] = {kPortrait, kLandscape, kTwoFoldHorizontal, kTwoFoldVertical, kFourFold};
  WINDOW wins[5];
  for (int i = 0; i < 5; ++i) wins[i] = Control(group[i]);
  if (WINDOW m = Control(marked)) xvt_ctl_check_radio_button(m, wins, 5);

  const uint32_t caps = paper.Capabilities();
  // Four Fold is off while two-sided printing is on, and the two-sided box is off for kind 18, so
  // the pair cannot be chosen together.
  const std::pair<int, bool> enabled[] = {
      {kPortrait, (caps & (kAllows13 | kAllows21)) != 0},
      {kLandscape, (caps & (kAllows14 | kAllows22)) != 0},
      {kTwoFoldHorizontal, (caps & kAllows17) != 0},
      {kTwoFoldVertical, (caps & kAllows16) != 0},
      {kFourFold, (caps & kAllows18) != 0 && !mTwoSided},
      {kTwoSidedBox, mKind != 18 && (caps & kAllowsTwoSided) != 0},
  };
  for (const auto& [id, on] : enabled)
    if (WINDOW c = Control(id)) xvt_vobj_set_enabled(c, on);
  if (WINDOW box = Control(kTwoSidedBox)) xvt_ctl_set_checked(box, mTwoSided);
}

// The unit must be the one the fields were last written in, since the typed numbers carry none of
// their own.
void TCanvasSetupDialog::ReadSizeFields(const LengthUnit& unit) {
  CanvasPaperChoice& paper = mPapers.at(size_t(mPaper));
  if (!paper.IsCustom() || !GetXVTWindow()) return;
  for (int id : {kWidthField, kHeightField}) {
    const bool width = id == kWidthField;
    const std::string text = FieldText(id);
    // A field that still shows the stored length is left alone. Reading it back would replace the
    // exact value with its rounded text and mark the paper as changed.
    if (text == FormatNumber(width ? paper.CanvasWidth(unit) : paper.CanvasHeight(unit))) continue;
    double v = 0;
    // Text that is no number as a whole, or no positive one, leaves the length as it was.
    if (!RWLocale::global().stringToNum(RWCString(text.c_str()), &v) || !(v > 0)) continue;
    // The limits apply to the number in the given unit, whatever that is: 2500 becomes 1000 and
    // 0.05 becomes 0.1.
    const double clamped = std::clamp(v, 0.1, 1000.0);
    if (width) paper.SetCanvasWidth(clamped, unit);
    else paper.SetCanvasHeight(clamped, unit);
  }
}

void TCanvasSetupDialog::OnRadioButton(int id) {
  // Typed sizes go in first, because the turn swaps the stored lengths and UpdateControls then
  // overwrites the fields.
  ReadSizeFields(Unit());
  CanvasPaperChoice& paper = mPapers.at(size_t(mPaper));
  paper.SetLandscape(id == kLandscape || id == kTwoFoldVertical);
  // The button's id doubles as the kind, except that portrait and landscape become 21 and 22 when
  // the paper allows those.
  mKind = int16_t(id);
  if (id == kPortrait && (paper.Capabilities() & kAllows21)) mKind = 21;
  if (id == kLandscape && (paper.Capabilities() & kAllows22)) mKind = 22;
  UpdateControls();
}

void TCanvasSetupDialog::OnListSelection(int id) {
  if (id == kUnitList) {
    // mUnit still holds the old unit here, the one the typed numbers are in; UpdateControls picks
    // up the new one from the list and rewrites the fields in it.
    ReadSizeFields(Unit());
    UpdateControls();
    return;
  }
  if (id != kPaperList) return;
  WINDOW list = Control(kPaperList);
  const int chosen = list ? xvt_list_get_sel_index(list) : -1;
  if (chosen < 0 || size_t(chosen) >= mPapers.size()) return;
  // A copy taken before mPaper moves on, because the custom paper takes over this size further
  // down.
  const CanvasPaperChoice previous = Paper();
  mPaper = chosen;
  CanvasPaperChoice& paper = mPapers[size_t(mPaper)];
  // A paper not yet altered starts with its own default kind. An altered one keeps the current
  // kind if it allows it; failing that it takes its default, and when that is negative the first
  // allowed kind in the list below, or else 18.
  if (!paper.Changed() && paper.DefaultKind() > 0) {
    mKind = int16_t(paper.DefaultKind());
  } else if (!Allows(mKind)) {
    mKind = int16_t(paper.DefaultKind());
    if (mKind < 0) {
      mKind = 18;
      for (int16_t k : {13, 14, 17, 16, 21, 22})
        if (Allows(k)) {
          mKind = k;
          break;
        }
    }
  }
  // Kinds 14, 16 and 22 lie on a landscape canvas, in agreement with OnRadioButton.
  paper.SetLandscape(mKind == 14 || mKind == 16 || mKind == 22);
  if (mKind == 18 || !(paper.Capabilities() & kAllowsTwoSided)) mTwoSided = false;
  if (paper.IsCustom()) {
    paper.SetCanvasWidth(previous.CanvasWidth(previous.unit), previous.unit);
    paper.SetCanvasHeight(previous.CanvasHeight(previous.unit), previous.unit);
  }
  UpdateControls();
}

void TCanvasSetupDialog::OnEditFocus(int id, bool gaining) {
  if (gaining || (id != kWidthField && id != kHeightField)) return;
  // Text that is no valid number leaves the length as it was, and the update then writes the old
  // number back into the field.
  ReadSizeFields(Unit());
  UpdateControls();
}

void TCanvasSetupDialog::OnCheckBox(int id) {
  if (id != kTwoSidedBox) return;
  // The update that follows also switches Four Fold off or on to match.
  if (WINDOW box = Control(kTwoSidedBox)) mTwoSided = xvt_ctl_is_checked(box);
  UpdateControls();
}

// Closing the window, Escape and Cancel take this same path as OK, so the fields are read in each
// case and mAnswer is what tells them apart.
void TCanvasSetupDialog::OnButton(int id) {
  mAnswer = id;
  if (Control(kTitleField) && !mProjectTitle.empty()) mProjectTitle = FieldText(kTitleField);
  // Must come before Close, since the sizes are read from the live fields and nothing is read
  // without a window.
  ReadSizeFields(Unit());
  Close();
}
