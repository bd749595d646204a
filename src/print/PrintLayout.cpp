/*
 * Keeps the layout half of a print set-up and turns it into what a page canvas and print loop ask
 * for. Write and Read store it right behind the base device's record, field for field in the same
 * order. Spacing and margins are held for the upright sheet and turned only when read through the
 * oriented getters. Soft shift is not part of the record: each call goes to the preferences under
 * the current device name. Both dialogs run through Protected, which puts the layout back when
 * they do not end with 0.
 */
#include "print/PrintLayout.h"

#include <new>

#include "print/PrintItemList.h"
#include "foundation/Preferences.h"
#include "print/ResolutionTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/BinaryStream.h"

// NaN and out-of-range values are sorted out before the cast, because converting them to int32_t
// is undefined. At scale 1e5, 12.5 gives 1250000, and anything from about 21474.84 up is stored as
// INT32_MAX.
int32_t ScaledReal(double value, double scale) {
  const double v = std::trunc(value * scale + 0.5);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// The name is compared by length first, so memcmp never runs past the shorter text. Reals are
// compared exactly, so the smallest edit counts as a change.
bool TPrintLayout::Settings::operator==(const Settings& o) const {
  const bool sameName = name.Length() == o.name.Length() && std::memcmp(name.Text(), o.name.Text(), name.Length()) == 0;
  return sameName && sizingMode == o.sizingMode && posterOverlap == o.posterOverlap && option1 == o.option1 &&
         option2 == o.option2 && resolutionMode == o.resolutionMode && option3 == o.option3 && real1 == o.real1 &&
         value16 == o.value16 && real2 == o.real2 && renderResolution == o.renderResolution &&
         hSpacing == o.hSpacing && vSpacing == o.vSpacing && margins[0] == o.margins[0] &&
         margins[1] == o.margins[1] && margins[2] == o.margins[2] && margins[3] == o.margins[3];
}

uint16_t TPrintLayout::Write(BinaryStream& s) const {
  if (TPrinterDevice::Write(s)) return s.Error();
  const Settings& v = mSettings;
  // Record version 3 promises Read two spacings and four margins at the end; a field added later
  // needs a higher number and its own version test there.
  s.WriteBE16(3);
  s.WriteBE16(1);
  s.WriteBE16(uint16_t(mMarks));
  for (int32_t i = 0; i < mMarks; ++i) s.WritePString(Str255("GenericMark"));
  s.WriteBE16(uint16_t(v.sizingMode));
  s.WritePString(v.name);
  s.WriteBE32(uint32_t(ScaledReal(v.posterOverlap, 1e5)));
  s.Write(&v.option1, 1);
  s.Write(&v.option2, 1);
  s.WriteBE16(uint16_t(v.resolutionMode));
  s.Write(&v.option3, 1);
  s.WriteBE32(uint32_t(ScaledReal(v.real1, 1e3)));
  s.WriteBE16(uint16_t(v.value16));
  s.WriteBE32(uint32_t(ScaledReal(v.real2, 1e3)));
  s.WriteBE16(uint16_t(v.renderResolution));
  for (double d : {v.hSpacing, v.vSpacing, v.margins[0], v.margins[1], v.margins[2], v.margins[3]})
    s.WriteBE32(uint32_t(ScaledReal(d, 1e5)));
  return s.Error();
}

// The base record is taken over first, so a failure further on leaves the layout settings alone
// but not the device part. A version of zero or less also ends here, with the stream's own error
// as the answer.
uint16_t TPrintLayout::Read(BinaryStream& s) {
  if (TPrinterDevice::Read(s)) return s.Error();
  uint16_t version, markVersion, marks;
  if (s.ReadBE16(version) || int16_t(version) <= 0) return s.Error();
  if (s.ReadBE16(markVersion) || s.ReadBE16(marks)) return s.Error();
  Str255 mark;
  // The mark names are read only to bring the stream to the sizing mode behind them.
  for (uint32_t i = 0; i < marks; ++i)
    if (s.ReadPString(mark)) return s.Error();
  // Read into a copy: a cut record leaves the settings as they were.
  Settings v = mSettings;
  uint16_t sizing, resMode, value16, render;
  uint32_t overlap, real1, real2;
  if (s.ReadBE16(sizing) || s.ReadPString(v.name) || s.ReadBE32(overlap) || s.Read(&v.option1, 1) ||
      s.Read(&v.option2, 1) || s.ReadBE16(resMode) || s.Read(&v.option3, 1) || s.ReadBE32(real1) ||
      s.ReadBE16(value16) || s.ReadBE32(real2) || s.ReadBE16(render))
    return s.Error();
  v.sizingMode = int16_t(sizing);
  // The cast to signed must come before the division: a stored 0xFFFFFFFF then gives -0.00001
  // instead of 42949.67295.
  v.posterOverlap = int32_t(overlap) / 1e5;
  v.resolutionMode = int16_t(resMode);
  v.real1 = int32_t(real1) / 1e3;
  v.value16 = int16_t(value16);
  v.real2 = int32_t(real2) / 1e3;
  v.renderResolution = int16_t(render);
  uint32_t w[6];
  // Records of version 1 end before the spacings; since v began as a copy, the current spacings
  // and margins stay in force.
  if (version >= 2) {
    if (s.ReadBE32(w[0]) || s.ReadBE32(w[1])) return s.Error();
    v.hSpacing = int32_t(w[0]) / 1e5;
    v.vSpacing = int32_t(w[1]) / 1e5;
  }
  if (version >= 3) {
    for (int i = 0; i < 4; ++i)
      if (s.ReadBE32(w[2 + i])) return s.Error();
    for (int i = 0; i < 4; ++i) v.margins[i] = int32_t(w[2 + i]) / 1e5;
  }
  mSettings = v;
  mMarks = 0;  // the mark list is read and left empty
  return s.Error();
}

// A negative value is ignored and the old overlap stays; negative zero passes, as it equals 0.
void TPrintLayout::SetPosterOverlap(double v) {
  if (!std::signbit(v) || v == 0) mSettings.posterOverlap = v;
}

// The two are tested separately, so a negative one does not keep the other from being set.
void TPrintLayout::SetSpacing(double h, double v) {
  if (!std::signbit(h) || h == 0) mSettings.hSpacing = h;
  if (!std::signbit(v) || v == 0) mSettings.vSpacing = v;
}

// Orientation 2 is upright. With horizontal 5 and vertical 8, any other orientation gives 8 across
// and 5 down. Either pointer may be null.
int TPrintLayout::GetOrientedSpacing(double* across, double* down) const {
  const int o = GetOrientation();
  const bool portrait = o == 2;
  if (across) *across = portrait ? mSettings.hSpacing : mSettings.vSpacing;
  if (down) *down = portrait ? mSettings.vSpacing : mSettings.hSpacing;
  return o;
}

void TPrintLayout::SetSheetMargins(double l, double t, double r, double b) {
  mSettings.margins[0] = l;
  mSettings.margins[1] = t;
  mSettings.margins[2] = r;
  mSettings.margins[3] = b;
}

// Turned pages shift the four margins round by one place. Upright left, top, right, bottom of 1,
// 2, 3, 4 become 4, 1, 2, 3 at a rotation of 90, and 2, 3, 4, 1 at any other.
void TPrintLayout::GetOrientedSheetMargins(double* l, double* t, double* r, double* b) const {
  const double* m = mSettings.margins;
  double out[4];
  if (GetOrientation() == 2) {
    out[0] = m[0], out[1] = m[1], out[2] = m[2], out[3] = m[3];
  } else if (GetLandscapeRotation() == 90) {
    out[0] = m[3], out[1] = m[0], out[2] = m[1], out[3] = m[2];
  } else {
    out[0] = m[1], out[1] = m[2], out[2] = m[3], out[3] = m[0];
  }
  if (l) *l = out[0];
  if (t) *t = out[1];
  if (r) *r = out[2];
  if (b) *b = out[3];
}

double TPrintLayout::GetOrientedMarginLeft() const {
  double l;
  GetOrientedSheetMargins(&l, nullptr, nullptr, nullptr);
  return l;
}

double TPrintLayout::GetOrientedMarginTop() const {
  double t;
  GetOrientedSheetMargins(nullptr, &t, nullptr, nullptr);
  return t;
}

// In resolution mode 1 the device decides and the stored value is passed over; only the horizontal
// figure is used.
int16_t TPrintLayout::GetEffectiveRenderResolution() const {
  if (mSettings.resolutionMode != 1) return mSettings.renderResolution;
  int16_t x, y;
  GetLowestResolution(&x, &y, true);
  return x;
}

void TPrintLayout::GetPaperMargins(float* left, float* top, float* right, float* bottom) const {
  double l = 0, t = 0, r = 0, b = 0;
  GetOrientedSheetMargins(&l, &t, &r, &b);
  if (left) *left = float(l);
  if (top) *top = float(t);
  if (right) *right = float(r);
  if (bottom) *bottom = float(b);
}

// Null when memory runs out. The sheet borrows the page source set at this moment; a later
// SetPageSource does not reach it.
std::unique_ptr<PrintSheet> TPrintLayout::NewSheet() const {
  return std::unique_ptr<PrintSheet>(new (std::nothrow) TPrintItemList(mPageSource));
}

// The table's answer is stored in every case, but in resolution mode 1 the returned value is still
// the device's lowest.
int16_t TPrintLayout::ChooseRenderResolution() {
  int16_t x = 0, y = 0;
  GetDeviceDpi(&x, &y);
  SetRenderResolution(RenderResolutionFor(x, y, GetDriverName().c_str()));
  return GetEffectiveRenderResolution();
}

// "\\office\Laser" gives "Laser"; a null name, or one ending in a backslash, gives "Default".
std::string TPrintLayout::SoftShiftKey(const char* deviceName) {
  const std::string name = deviceName ? deviceName : "";
  const size_t slash = name.find_last_of('\\');
  const std::string key = slash == std::string::npos ? name : name.substr(slash + 1);
  return key.empty() ? "Default" : key;
}

namespace {

// The printer's soft-shift key, with the keys above it held while it is used.
struct SoftShiftNode {
  PrefKeyRef print, specific, printer, node;
  // Each level is opened only if the one above was had, so a failure anywhere leaves node empty,
  // which the callers test.
  explicit SoftShiftNode(const char* deviceName) {
    GetPrefSection(print, "Print", kPrefUser);
    if (print) print->GetChild(specific, String("Printer Specific"));
    if (specific) specific->GetChild(printer, String(TPrintLayout::SoftShiftKey(deviceName).c_str()));
    if (printer) printer->GetChild(node, String("Soft Shift"));
  }
};

// Offsets are stored in units of 1/100000 mm: 250000 reads as 2.5. Without a key the offset is 0.
double ReadOffset(const char* deviceName, const char* value) {
  SoftShiftNode key(deviceName);
  int32_t v = 0;
  if (key.node) key.node->ReadLong(String(value), v, 0);
  return v / 100000.0;
}

// Clamping comes before rounding so that the result fits 32 bits; infinities and NaN are stored as
// 0.
void WriteOffset(const char* deviceName, const char* value, double mm) {
  SoftShiftNode key(deviceName);
  const double scaled = std::isfinite(mm) ? std::clamp(mm * 100000.0, -2147483647.0, 2147483647.0) : 0.0;
  if (key.node) key.node->WriteLong(String(value), int32_t(std::lround(scaled)));
}

}  // namespace

// The setters write the unturned axes, so only a call with byOrientation false is sure to read
// back what SetSoftShiftX stored.
double TPrintLayout::GetSoftShiftX(bool byOrientation) const {
  return ReadOffset(DeviceName(), byOrientation && GetOrientation() != 2 ? "Offset Y" : "Offset X");
}

double TPrintLayout::GetSoftShiftY(bool byOrientation) const {
  return ReadOffset(DeviceName(), byOrientation && GetOrientation() != 2 ? "Offset X" : "Offset Y");
}

void TPrintLayout::SetSoftShiftX(double mm) { WriteOffset(DeviceName(), "Offset X", mm); }
void TPrintLayout::SetSoftShiftY(double mm) { WriteOffset(DeviceName(), "Offset Y", mm); }

int TPrintLayout::PrintSetupDialog(const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* c) {
  return Protected(true, o, changed, c);
}

int TPrintLayout::PrintDialog(const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* c,
                              PrintDialogExtension* extension) {
  return Protected(false, o, changed, c, extension);
}

// The copies are taken before the dialog opens, since a customiser may alter the layout while it
// is up. On 0 the changes stay, and changed is raised if the base left it false although the
// layout differs.
int TPrintLayout::Protected(bool setup, const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* c,
                            PrintDialogExtension* extension) {
  const Settings kept = mSettings;
  const int32_t keptMarks = mMarks;
  const int result =
      setup ? TPrinterDevice::PrintSetupDialog(o, changed, c) : TPrinterDevice::PrintDialog(o, changed, c, extension);
  if (result != 0) {
    mSettings = kept;
    mMarks = keptMarks;
  } else if (changed && !*changed && (!(mSettings == kept) || mMarks != keptMarks)) {
    *changed = true;
  }
  return result;
}
