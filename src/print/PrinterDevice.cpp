/*
 * Keeps a printer choice as a DEVMODE byte buffer with driver, device and port names, page range,
 * flags and copies, and answers questions about paper, margins and resolution from it. Everything
 * that depends on the machine goes through the PrinterSystem hooks, so another set can be
 * installed with SetPrinterSystem. The settings can be stored in a stream, adapted to a wanted
 * paper size or edited in the print dialogs. Field setters write values without marking them; the
 * field mask is written separately, and readers consult it to learn which values count.
 */
#include "print/PrinterDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/BinaryStream.h"
#include "print/PrintDialogTemplates.h"
#include "xvt/xvt.h"
#include "xvt/xvt_printers.h"
#include "win/LittleEndian.h"

namespace {
// One set of hooks serves every device object. It is filled with the Qt hooks on first use unless
// SetPrinterSystem came earlier, and a later call replaces it for existing devices too.
PrinterSystem gSystem;
bool gSystemSet = false;

// The bytes are read low one first, so 34 12 gives 0x1234. There is no bounds check here: the
// caller has to make sure that both bytes lie inside the buffer.
uint16_t Get16(const std::vector<uint8_t>& b, uint32_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) { return ReadLe32(b.data() + at); }
void Put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// The target must hold 256 bytes. strncpy fills the rest of a short name with zeros but leaves a
// long one unended, hence the last line. The zero filling matters because Write stores all 256
// bytes. A null source gives an empty name.
void CopyName(char* to, const char* from) {
  std::strncpy(to, from ? from : "", 255);
  to[255] = 0;
}

// Settings carried from a stored DEVMODE into the default printer's when both mark them.
struct Carried {
  uint32_t offset, mask, width;
};
constexpr Carried kCarried[] = {
    {devmode::kOrientation, devmode::DM_ORIENTATION, 2}, {devmode::kPaperSize, devmode::DM_PAPERSIZE, 2},
    {devmode::kPaperLength, devmode::DM_PAPERLENGTH, 2}, {devmode::kPaperWidth, devmode::DM_PAPERWIDTH, 2},
    {devmode::kScale, devmode::DM_SCALE, 2},             {devmode::kCopies, devmode::DM_COPIES, 2},
    {devmode::kPrintQuality, devmode::DM_PRINTQUALITY, 2}, {devmode::kColor, devmode::DM_COLOR, 2},
    {devmode::kDuplex, devmode::DM_DUPLEX, 2},           {devmode::kYResolution, devmode::DM_YRESOLUTION, 2},
    {devmode::kTTOption, devmode::DM_TTOPTION, 2},       {devmode::kCollate, devmode::DM_COLLATE, 2},
    {devmode::kICMMethod, devmode::DM_ICMMETHOD, 4},     {devmode::kICMIntent, devmode::DM_ICMINTENT, 4},
    {devmode::kMediaType, devmode::DM_MEDIATYPE, 4},     {devmode::kDitherType, devmode::DM_DITHERTYPE, 4},
};
}  // namespace

void SetPrinterSystem(const PrinterSystem& system) {
  gSystem = system;
  gSystemSet = true;
}

const PrinterSystem& GetPrinterSystem() {
  if (!gSystemSet) SetPrinterSystem(QtPrinterSystem());
  return gSystem;
}

TPrinterDevice::TPrinterDevice() { TakeDefault(); }
TPrinterDevice::TPrinterDevice(Empty) {}

// Everything is fetched into locals first, so a missing or failing hook, or an inconsistent
// record, leaves the device unchanged. Page range and flags are not touched on success either. A
// copy count of zero or less in the record becomes 1.
bool TPrinterDevice::TakeDefault() {
  const PrinterSystem& sys = GetPrinterSystem();
  std::vector<uint8_t> dm;
  char driver[256] = {}, device[256] = {}, port[256] = {};
  if (!sys.defaultPrinter || !sys.defaultPrinter(dm, driver, device, port) || !DevmodeConsistent(dm)) return false;
  mDevmode = dm;
  SetNames(driver, device, port);
  int16_t copies = Field16(devmode::kCopies);
  mCopies = copies > 0 ? copies : 1;
  return true;
}

bool TPrinterDevice::EnsureValid() {
  if (!IsValid()) TakeDefault();
  return IsValid();
}

void TPrinterDevice::SetNames(const char* driver, const char* device, const char* port) {
  CopyName(mDriver, driver);
  CopyName(mDevice, device);
  CopyName(mPort, port);
}

// A record must state its own length exactly: with 100 driver bytes, the buffer has to be 100
// bytes longer than the public size it names. The upper limit keeps the length within the 16 bits
// that Write gives it.
bool TPrinterDevice::DevmodeConsistent(const std::vector<uint8_t>& b) {
  if (b.size() < devmode::kMinimum || b.size() > 0xFFFF) return false;
  const uint32_t size = Get16(b, devmode::kSize), extra = Get16(b, devmode::kDriverExtra);
  return size >= devmode::kMinimum && size + extra == b.size();
}

// An empty buffer is accepted and clears the settings; one that contradicts its stated sizes is
// refused and the old settings stay. The names and mCopies are not adjusted to the new bytes.
bool TPrinterDevice::SetDevmode(const std::vector<uint8_t>& bytes) {
  if (!bytes.empty() && !DevmodeConsistent(bytes)) return false;
  mDevmode = bytes;
  return true;
}

uint32_t TPrinterDevice::FieldMask() const { return IsValid() ? Get32(mDevmode, devmode::kFields) : 0; }

// Returns 0 when the record is too short to hold the field. It does not look at the field mask, so
// a caller that must know whether the value counts has to test the mask itself.
int16_t TPrinterDevice::Field16(uint32_t offset) const {
  if (mDevmode.size() < offset + 2) return 0;
  return int16_t(Get16(mDevmode, offset));
}

void TPrinterDevice::SetField16(uint32_t offset, int16_t v) {
  if (mDevmode.size() >= offset + 2) Put16(mDevmode, offset, uint16_t(v));
}

void TPrinterDevice::SetFieldMask(uint32_t mask) {
  if (!IsValid()) return;
  // The mask is stored low byte first, so 0x0102 becomes the bytes 02 01 00 00.
  for (int i = 0; i < 4; ++i) mDevmode[devmode::kFields + i] = uint8_t(mask >> (8 * i));
}

// The record is version 4, a 16-bit length, the settings bytes, page range, flags and three names
// of 256 bytes, with the numbers big-endian. An empty device ends after the zero length, which
// Read takes as the whole record. mCopies and mOutputFile are not stored.
uint16_t TPrinterDevice::Write(BinaryStream& s) const {
  s.WriteBE16(4);
  if (mDevmode.empty()) {
    s.WriteBE16(0);
    return s.Error();
  }
  s.WriteBE16(uint16_t(mDevmode.size()));
  s.Write(mDevmode.data(), uint32_t(mDevmode.size()));
  s.WriteBE16(uint16_t(mFromPage));
  s.WriteBE16(uint16_t(mToPage));
  s.WriteBE16(mFlags);
  s.Write(mDriver, 256);
  s.Write(mDevice, 256);
  s.Write(mPort, 256);
  return s.Error();
}

uint16_t TPrinterDevice::Read(BinaryStream& s) {
  uint16_t version, n;
  if (s.ReadBE16(version) || s.ReadBE16(n)) return s.Error();
  if (version != 4 || n == 0) {
    if (n) s.Seek(s.Tell() + n);
    return s.Error();
  }
  // Read whole before anything changes: a cut record leaves the device as it was.
  std::vector<uint8_t> dm(n);
  uint16_t from, to, flags;
  char names[3][256];
  if (s.Read(dm.data(), n) || s.ReadBE16(from) || s.ReadBE16(to) || s.ReadBE16(flags) || s.Read(names[0], 256) ||
      s.Read(names[1], 256) || s.Read(names[2], 256))
    return s.Error();
  for (auto& name : names) name[255] = 0;
  // The settings bytes must agree with their own stated sizes; others are not taken.
  if (!DevmodeConsistent(dm)) return s.Error();
  mDevmode = dm;
  mFromPage = int16_t(from);
  mToPage = int16_t(to);
  mFlags = flags;
  SetNames(names[0], names[1], names[2]);
  const PrinterSystem& sys = GetPrinterSystem();
  // A stored printer that this machine still has is kept with its settings as they are. Without an
  // exists hook the printer counts as gone.
  if (sys.exists && sys.exists(mDevice)) return s.Error();
  // The names are cleared before the default printer is asked for. If there is none, the stored
  // settings remain but no longer name a missing printer.
  SetNames("", "", "");
  AdoptDefaultKeeping(dm);
  return s.Error();
}

// Starts from the default printer's own record, so its private driver bytes match the new device,
// and copies over only those fields in kCarried that both masks mark. If the default printer does
// not mark duplex, for instance, the stored duplex value is dropped.
void TPrinterDevice::AdoptDefaultKeeping(const std::vector<uint8_t>& stored) {
  const PrinterSystem& sys = GetPrinterSystem();
  std::vector<uint8_t> def;
  char driver[256] = {}, device[256] = {}, port[256] = {};
  if (!sys.defaultPrinter || !sys.defaultPrinter(def, driver, device, port) || !DevmodeConsistent(def)) return;
  SetNames(driver, device, port);
  const uint32_t storedMask = Get32(stored, devmode::kFields), defMask = Get32(def, devmode::kFields);
  for (const Carried& c : kCarried) {
    if (!(storedMask & c.mask) || !(defMask & c.mask)) continue;
    // A mask can mark a field that lies beyond a short record, so both sizes are checked before
    // the copy.
    if (stored.size() < c.offset + c.width || def.size() < c.offset + c.width) continue;
    std::memcpy(&def[c.offset], &stored[c.offset], c.width);
  }
  mDevmode = def;
}

// Gives two counts: the return value is the device's own mCopies, the optional output is what the
// settings record says. The latter is 0 without valid settings and 1 when the record does not mark
// the field.
int16_t TPrinterDevice::GetCopies(int16_t* devmodeCopies) const {
  if (devmodeCopies) {
    if (!IsValid())
      *devmodeCopies = 0;
    else
      *devmodeCopies = (FieldMask() & devmode::DM_COPIES) ? Field16(devmode::kCopies) : 1;
  }
  return mCopies;
}

void TPrinterDevice::SetCopies(int16_t n) {
  SetField16(devmode::kCopies, n);
  mCopies = n;
}

// Returns 0 when the orientation is not marked, 2 for portrait and 1 for any other stored value.
// These codes differ from the DMORIENT values in the record.
int TPrinterDevice::GetOrientation() const {
  if (!(FieldMask() & devmode::DM_ORIENTATION)) return 0;
  return Field16(devmode::kOrientation) == devmode::DMORIENT_PORTRAIT ? 2 : 1;
}

int32_t TPrinterDevice::GetLandscapeRotation() const {
  const PrinterSystem& sys = GetPrinterSystem();
  const int32_t r = sys.landscapeRotation ? sys.landscapeRotation(mDevice) : 0;
  return r < 0 ? 0 : r;
}

// Reduces the settings to what a page needs, leaving out values that are not marked. The result
// points at this object's mDevice, so it must not outlive the device or be kept across a change of
// names.
PrinterJobSetup TPrinterDevice::JobSetup() const {
  PrinterJobSetup j;
  j.device = mDevice;
  const uint32_t mask = FieldMask();
  j.landscape = (mask & devmode::DM_ORIENTATION) && Field16(devmode::kOrientation) == devmode::DMORIENT_LANDSCAPE;
  if (mask & devmode::DM_PAPERSIZE) j.paperCode = Field16(devmode::kPaperSize);
  if ((mask & devmode::DM_PAPERLENGTH) && (mask & devmode::DM_PAPERWIDTH) && Field16(devmode::kPaperLength) > 0 &&
      Field16(devmode::kPaperWidth) > 0) {
    j.paperLength = Field16(devmode::kPaperLength);
    j.paperWidth = Field16(devmode::kPaperWidth);
  }
  // The vertical resolution comes first and the print quality stands in when that is absent or not
  // positive. DEVMODE also uses negative qualities for levels such as draft or high; those end up
  // at 150. A setting of 600 is cut to 300.
  int32_t dpi = (mask & devmode::DM_YRESOLUTION) ? Field16(devmode::kYResolution) : 0;
  if (dpi <= 0 && (mask & devmode::DM_PRINTQUALITY)) dpi = Field16(devmode::kPrintQuality);
  // The page is drawn in memory first: a page at more than 300 dots an inch would not fit.
  j.dpi = dpi <= 0 ? 150 : std::clamp(dpi, 72, 300);
  return j;
}

// The system is asked again on each call, so a change of settings shows at once. On failure a
// fresh default value is returned, not m, which the hook may have partly filled.
PrinterPageMetrics TPrinterDevice::PageMetrics() const {
  PrinterPageMetrics m;
  const PrinterSystem& sys = GetPrinterSystem();
  if (!IsValid() || !sys.pageMetrics || !sys.pageMetrics(JobSetup(), &m)) return PrinterPageMetrics();
  return m;
}

void TPrinterDevice::GetPaperSizeMm(float* width, float* height) const {
  const PrinterPageMetrics m = PageMetrics();
  if (width) *width = float(m.paperWidth);
  if (height) *height = float(m.paperHeight);
}

void TPrinterDevice::GetPrintableSizeMm(float* width, float* height) const {
  const PrinterPageMetrics m = PageMetrics();
  if (width) *width = float(m.width);
  if (height) *height = float(m.height);
}

void TPrinterDevice::GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const {
  const PrinterPageMetrics m = PageMetrics();
  if (top) *top = float(m.top);
  if (left) *left = float(m.left);
  // The far margins are what remains of the paper: 297 high with 287 printable and 5 at the top
  // leaves 5 at the bottom. The limit at 0 absorbs metrics that add up to slightly more than the
  // sheet.
  if (bottom) *bottom = float(std::max(0.0, m.paperHeight - m.height - m.top));
  if (right) *right = float(std::max(0.0, m.paperWidth - m.width - m.left));
}

void TPrinterDevice::GetDeviceDpi(int16_t* x, int16_t* y) const {
  const int16_t dpi = int16_t(PageMetrics().dpi);
  if (x) *x = dpi;
  if (y) *y = dpi;
}

void TPrinterDevice::SetQualityFields(int16_t printQuality, int16_t yResolution) {
  const uint32_t mask = FieldMask();
  if (mask & devmode::DM_PRINTQUALITY) SetField16(devmode::kPrintQuality, printQuality);
  if (mask & devmode::DM_YRESOLUTION) SetField16(devmode::kYResolution, yResolution);
}

// The search starts from 300 by 300 and takes a pair only if it is lower in both directions. A
// list of 600 and 150 gives 150; a list with 600 alone, or no list, gives 300 even though the
// printer did not name it.
void TPrinterDevice::GetLowestResolution(int16_t* x, int16_t* y, bool squareOnly) const {
  int32_t bx = 300, by = 300;
  std::vector<std::pair<int32_t, int32_t>> list;
  const PrinterSystem& sys = GetPrinterSystem();
  if (sys.resolutions && sys.resolutions(mDevice, list)) {
    for (auto [rx, ry] : list)
      if (rx < bx && ry < by && (!squareOnly || rx == ry)) {
        bx = rx;
        by = ry;
      }
  }
  if (x) *x = int16_t(bx);
  if (y) *y = int16_t(by);
}

// Looks for the printer's paper nearest to the wanted size, upright or turned. If none is near
// enough, it sets a custom size where the printer takes one, or else goes back to the printer's
// own default paper. The return value tells whether a matched or custom paper altered the
// settings.
bool TPrinterDevice::SelectPaper(float widthMm, float heightMm) {
  const PrinterSystem& sys = GetPrinterSystem();
  std::vector<int16_t> codes;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  if (!IsValid() || !sys.papers || !sys.papers(mDevice, codes, sizes) || codes.size() != sizes.size()) return false;
  const std::vector<uint8_t> held = mDevmode;
  // Sizes are compared in tenths of a millimetre, the unit of the DEVMODE paper fields: 210 mm
  // becomes 2100.
  const int32_t w = int32_t(std::lround(widthMm * 10)), h = int32_t(std::lround(heightMm * 10));
  int best = -1;
  bool landscape = false;
  int32_t bdx = INT32_MAX, bdy = INT32_MAX;
  // For a wanted 2970 by 2100 and a paper of 2100 by 2970, the upright differences are 870 and 870
  // and the turned ones 0 and 0. That paper is taken as landscape and the search stops.
  for (size_t i = 0; i < codes.size() && !(bdx == 0 && bdy == 0); ++i) {
    const auto [px, py] = sizes[i];
    const int32_t cand[2][2] = {{std::abs(w - px), std::abs(h - py)}, {std::abs(w - py), std::abs(h - px)}};
    for (int turned = 0; turned < 2; ++turned) {
      const int32_t dx = cand[turned][0], dy = cand[turned][1];
      // A candidate must be no worse in either direction and better in one. After differences of 5
      // and 5, a paper with 0 and 8 is not taken, and on a tie the earlier paper stays.
      if ((dx < bdx && dy <= bdy) || (dx <= bdx && dy < bdy)) {
        bdx = dx;
        bdy = dy;
        best = int(i);
        landscape = turned == 1;
        if (dx == 0 && dy == 0) break;
      }
    }
  }
  bool changed = false;
  // Both differences must be below 20, which is 2 mm. The fields are rewritten only where the code
  // or the orientation differs, so choosing the present paper again reports no change.
  if (best >= 0 && bdx < 20 && bdy < 20) {
    if (Field16(devmode::kPaperSize) != codes[size_t(best)]) {
      SetField16(devmode::kPaperSize, codes[size_t(best)]);
      SetField16(devmode::kPaperLength, int16_t(sizes[size_t(best)].second));
      SetField16(devmode::kPaperWidth, int16_t(sizes[size_t(best)].first));
      changed = true;
    }
    const int16_t orient = landscape ? devmode::DMORIENT_LANDSCAPE : devmode::DMORIENT_PORTRAIT;
    if (Field16(devmode::kOrientation) != orient) {
      SetField16(devmode::kOrientation, orient);
      changed = true;
    }
  } else if (sys.anyPaper && sys.anyPaper(mDevice) && w > 0 && h > 0 && std::max(w, h) <= 0x7FFF) {
    // A paper of the size itself, kept upright with the orientation apart.
    constexpr int16_t kUserPaper = 256;
    // A wanted 5000 by 3000 is stored as width 3000 and length 5000 with landscape. The fields are
    // written without comparing them first, so the whole buffer is held against the old one to see
    // whether anything changed.
    SetField16(devmode::kPaperSize, kUserPaper);
    SetField16(devmode::kPaperWidth, int16_t(std::min(w, h)));
    SetField16(devmode::kPaperLength, int16_t(std::max(w, h)));
    SetField16(devmode::kOrientation, w <= h ? devmode::DMORIENT_PORTRAIT : devmode::DMORIENT_LANDSCAPE);
    changed = held != mDevmode;
  } else {
    // This printer's own default paper (not that of the machine's default printer).
    std::vector<uint8_t> def;
    if (sys.printerDefaults && sys.printerDefaults(mDevice, def) && def.size() >= devmode::kMinimum) {
      for (uint32_t off : {devmode::kPaperSize, devmode::kPaperLength, devmode::kPaperWidth})
        SetField16(off, int16_t(Get16(def, off)));
    }
    SetField16(devmode::kOrientation, widthMm <= heightMm ? devmode::DMORIENT_PORTRAIT : devmode::DMORIENT_LANDSCAPE);
  }
  if (changed) {
    // The mask is narrowed to these four fields for the moment so that MergeIntoHeld copies them
    // alone; it brings back the marks that were set before.
    SetFieldMask(devmode::DM_ORIENTATION | devmode::DM_PAPERSIZE | devmode::DM_PAPERLENGTH | devmode::DM_PAPERWIDTH);
    MergeIntoHeld(held);
  }
  return changed;
}

void TPrinterDevice::MergeIntoHeld(const std::vector<uint8_t>& held) {
  // The marked fields go into the settings held before; what they do not mark stays as it was.
  std::vector<uint8_t> merged = mDevmode;
  // Copying by offset works only if both records have the same length. Otherwise the current bytes
  // are used whole.
  if (held.size() == mDevmode.size() && held.size() >= devmode::kFields + 4) {
    merged = held;
    const uint32_t mask = FieldMask();
    for (const Carried& c : kCarried)
      if ((mask & c.mask) && merged.size() >= c.offset + c.width)
        std::memcpy(&merged[c.offset], &mDevmode[c.offset], c.width);
    // Marks from both sides are joined: a record that marked duplex and now receives a paper size
    // ends up marking both.
    const uint32_t all = Get32(held, devmode::kFields) | mask;
    for (int i = 0; i < 4; ++i) merged[devmode::kFields + uint32_t(i)] = uint8_t(all >> (8 * i));
  }
  const PrinterSystem& sys = GetPrinterSystem();
  // The merge hook works on a copy, so its result is taken only when it succeeds and the record
  // still agrees with its stated sizes.
  std::vector<uint8_t> driven = merged;
  if (sys.merge && sys.merge(mDevice, driven) && DevmodeConsistent(driven)) merged = driven;
  mDevmode = merged;
}

std::string TPrinterDevice::GetDriverName() const {
  const PrinterSystem& sys = GetPrinterSystem();
  char name[256] = {};
  if (!mDevice[0] || !sys.driverName || !sys.driverName(mDevice, name)) return std::string();
  name[255] = 0;
  return name;
}

bool TPrinterDevice::IsPostScript() const {
  const PrinterSystem& sys = GetPrinterSystem();
  return mDevice[0] && sys.postScript && sys.postScript(mDevice);
}

// The printers of this machine

// CUPS names a PostScript driver in its make and model ("Generic PostScript Printer",
// "... Postscript (recommended)", "... PS").
bool DriverTakesPostScript(const std::string& model) {
  // Accepts the word "postscript" anywhere, or "ps" standing by itself. A letter or digit before
  // it rules it out, but a digit after it does not: "Printer PS3" counts, while "Maps" and "PSX"
  // do not.
  std::string lower;
  for (char ch : model) lower += char(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.find("postscript") != std::string::npos) return true;
  size_t at = 0;
  while ((at = lower.find("ps", at)) != std::string::npos) {
    const bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
    const size_t after = at + 2;
    const bool ends = after == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[after]));
    if (before && ends) return true;
    at = after;
  }
  return false;
}

namespace {
// Builds a standard record with no private driver bytes, zero except for the fields set here. The
// name takes at most 31 bytes, so the last of its 32 stays zero. The resolution fields are marked
// only for a positive value; without the marks JobSetup falls back to 150.
std::vector<uint8_t> MakeDevmode(const XvtPrinterDefaults& d) {
  std::vector<uint8_t> b(devmode::kStandardSize, 0);
  std::strncpy(reinterpret_cast<char*>(b.data()), d.name.c_str(), 31);
  Put16(b, 32, 0x0401);
  Put16(b, devmode::kSize, uint16_t(devmode::kStandardSize));
  const uint32_t fields = devmode::DM_ORIENTATION | devmode::DM_PAPERSIZE | devmode::DM_PAPERLENGTH |
                          devmode::DM_PAPERWIDTH | devmode::DM_COPIES |
                          (d.resolution > 0 ? devmode::DM_PRINTQUALITY | devmode::DM_YRESOLUTION : 0);
  for (int i = 0; i < 4; ++i) b[devmode::kFields + i] = uint8_t(fields >> (8 * i));
  Put16(b, devmode::kOrientation, uint16_t(d.landscape ? devmode::DMORIENT_LANDSCAPE : devmode::DMORIENT_PORTRAIT));
  Put16(b, devmode::kPaperSize, uint16_t(d.paper.windowsId));
  Put16(b, devmode::kPaperLength, uint16_t(d.paper.height));
  Put16(b, devmode::kPaperWidth, uint16_t(d.paper.width));
  Put16(b, devmode::kScale, 100);
  Put16(b, devmode::kCopies, uint16_t(d.copies));
  Put16(b, devmode::kPrintQuality, uint16_t(d.resolution));
  Put16(b, devmode::kYResolution, uint16_t(d.resolution));
  return b;
}
}  // namespace

XvtPrintSetup ToolkitSetup(const PrinterJobSetup& j) {
  XvtPrintSetup t;
  t.printer = j.device ? j.device : "";
  t.landscape = j.landscape;
  t.copies = 1;  // the print loop makes the copies itself
  t.paperCode = j.paperCode;
  t.paperWidth = j.paperWidth;
  t.paperHeight = j.paperLength;
  t.resolution = j.dpi;
  return t;
}

// The hooks capture nothing and keep no state, so the returned set can be copied freely. Each call
// asks the toolkit's printer functions again, and the settings records are made afresh by
// MakeDevmode.
PrinterSystem QtPrinterSystem() {
  PrinterSystem s;
  s.exists = [](const char* name) { return xvt_printers_exists(name); };
  s.printerDefaults = [](const char* name, std::vector<uint8_t>& dm) {
    XvtPrinterDefaults d;
    if (!xvt_printers_defaults_of(name, &d)) return false;
    dm = MakeDevmode(d);
    return true;
  };
  s.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
    XvtPrinterDefaults d;
    if (!xvt_printers_default(&d)) return false;
    dm = MakeDevmode(d);
    CopyName(driver, d.makeAndModel.c_str());
    CopyName(device, d.name.c_str());
    CopyName(port, "CUPS");
    return true;
  };
  // Reports success even for an empty list; GetLowestResolution then keeps its starting 300.
  s.resolutions = [](const char* name, std::vector<std::pair<int32_t, int32_t>>& out) {
    out.clear();
    for (int32_t r : xvt_printers_resolutions(name)) out.emplace_back(r, r);
    return true;
  };
  s.papers = [](const char* name, std::vector<int16_t>& codes, std::vector<std::pair<int32_t, int32_t>>& sizes) {
    codes.clear();
    sizes.clear();
    for (const XvtPaper& p : xvt_printers_papers(name)) {
      codes.push_back(p.windowsId);
      sizes.emplace_back(p.width, p.height);
    }
    // A printer without listed papers counts as a failure, which makes SelectPaper return before
    // it alters anything.
    return !codes.empty();
  };
  s.driverName = [](const char* name, char* out) {
    std::string model;
    if (!xvt_printers_make_and_model(name, &model)) return false;
    CopyName(out, model.c_str());
    return true;
  };
  s.anyPaper = [](const char* name) { return xvt_printers_is_pdf(name); };
  s.postScript = [](const char* name) {
    std::string model;
    return xvt_printers_make_and_model(name, &model) && DriverTakesPostScript(model);
  };
  s.merge = [](const char* name, std::vector<uint8_t>& dm) {
    if (!xvt_printers_exists(name)) return false;
    // A resolution the printer does not offer becomes the nearest one it does.
    const std::vector<int32_t> offered = xvt_printers_resolutions(name);
    // With nothing to choose from, the record is accepted as it is. False is kept for an unknown
    // printer and makes MergeIntoHeld use its own merged bytes.
    if (offered.empty() || dm.size() < devmode::kMinimum) return true;
    const uint32_t mask = Get32(dm, devmode::kFields);
    for (const auto& [field, bit] : {std::pair<uint32_t, uint32_t>{devmode::kPrintQuality, devmode::DM_PRINTQUALITY},
                                     {devmode::kYResolution, devmode::DM_YRESOLUTION}}) {
      // The signed reading matters: negative quality levels are not resolutions and must pass
      // unchanged.
      const int32_t dpi = int16_t(Get16(dm, field));
      if (!(mask & bit) || dpi <= 0 || std::find(offered.begin(), offered.end(), dpi) != offered.end()) continue;
      // With 300 and 600 offered, 400 becomes 300. At an equal distance, as with 450, the one
      // listed first stays because the comparison is strict.
      int32_t nearest = offered.front();
      for (int32_t r : offered)
        if (std::abs(r - dpi) < std::abs(nearest - dpi)) nearest = r;
      Put16(dm, field, uint16_t(nearest));
    }
    return true;
  };
  // CUPS turns landscape pages a quarter turn anticlockwise.
  s.landscapeRotation = [](const char*) { return int32_t(90); };
  s.pageMetrics = [](const PrinterJobSetup& j, PrinterPageMetrics* out) {
    PRINT_RCD* rec = xvt_print_create(nullptr);
    if (!rec) return false;
    XvtPageMetrics m;
    const bool ok = xvt_print_set_setup(rec, ToolkitSetup(j)) && xvt_print_page_metrics(rec, &m);
    // The print record is released before the outcome is tested, so the failing path frees it too.
    xvt_print_destroy(rec);
    if (!ok) return false;
    *out = PrinterPageMetrics{m.paperWidth, m.paperHeight, m.left, m.top, m.width, m.height, m.dpi};
    return true;
  };
  return s;
}

// Differs from the Qt set only in its default printer, which is the PDF one and is always
// available here; the remaining hooks are shared.
PrinterSystem PdfPrinterSystem() {
  PrinterSystem s = QtPrinterSystem();
  s.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
    XvtPrinterDefaults d;
    xvt_printers_pdf_defaults(&d);
    dm = MakeDevmode(d);
    CopyName(driver, d.makeAndModel.c_str());
    CopyName(device, d.name.c_str());
    CopyName(port, "CUPS");
    return true;
  };
  return s;
}

// The Print and Print Setup dialogs

namespace {
// Handed to the dialog as an untyped pointer and read back by the hooks in RunDialog. It owns
// nothing and lives on that method's stack, so it must not be used after the dialog returns.
struct DialogHookData {
  PrintDialogCustomiser* customiser;
  const TPrinterDevice* state;
  PrintDialogExtension* extension = nullptr;
  const PrintDialogOptions* options = nullptr;
};
}  // namespace

int TPrinterDevice::PrintDialog(const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* c,
                                PrintDialogExtension* extension) {
  return RunDialog(o, changed, c, false, extension);
}

int TPrinterDevice::PrintSetupDialog(const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* c) {
  return RunDialog(o, changed, c, true);
}

// Fills a choice from the present settings, runs the dialog with the optional hooks and takes the
// result back. Returns 0 when the dialog was accepted and -1 otherwise; in that case the device
// has not been touched.
int TPrinterDevice::RunDialog(const PrintDialogOptions& o, bool* changed, PrintDialogCustomiser* customiser,
                              bool setup, PrintDialogExtension* extension) {
  const TPrinterDevice before(*this);
  XvtPrintChoice c;
  c.printer = mDevice;
  c.driver = mDriver;
  const uint32_t mask = FieldMask();
  c.landscape = (mask & devmode::DM_ORIENTATION) && Field16(devmode::kOrientation) == devmode::DMORIENT_LANDSCAPE;
  if (mask & devmode::DM_PAPERSIZE) c.paper.windowsId = Field16(devmode::kPaperSize);
  if ((mask & devmode::DM_PAPERLENGTH) && (mask & devmode::DM_PAPERWIDTH)) {
    c.paper.width = Field16(devmode::kPaperWidth);
    c.paper.height = Field16(devmode::kPaperLength);
  }
  int16_t dmCopies = 0;
  GetCopies(&dmCopies);
  c.copies = std::max<int32_t>(1, dmCopies);
  c.collate = o.allowCopies && (mask & devmode::DM_COLLATE) && Field16(devmode::kCollate) == 1;
  if ((mask & devmode::DM_PRINTQUALITY) && Field16(devmode::kPrintQuality) > 0)
    c.resolution = Field16(devmode::kPrintQuality);
  // A range of 0 and 0 means all pages, and -1 and -1 the selection, as TakeChoice stores them.
  // Neither may be offered to the dialog as page numbers.
  if (mFromPage && mToPage && mFromPage != -1 && mToPage != -1) {
    c.range = XvtPrintChoice::kPages;
    c.fromPage = mFromPage;
    c.toPage = mToPage;
  }
  c.printToFile = o.allowPrintToFile && IsPrintToFile();
  if (c.printToFile) c.outputFile = mOutputFile;
  c.offer = {o.allowPrintToFile, o.allowPageRange, o.allowSelection, o.allowCopies, o.minPage, o.maxPage};
  c.documentName = o.documentName;

  DialogHookData data{customiser, this, extension, &o};
  XvtPrintDialogHooks hooks;
  hooks.data = &data;
  // The extra panel belongs to the Print dialog alone; in the setup dialog, or when its template
  // is not found, the extension is never called.
  const XvtPrintPanelForm* form = extension && !setup ? FindPrintDialogTemplate(extension->TemplateId()) : nullptr;
  if (form) {
    hooks.panel = form;
    hooks.panel_init = [](void* d, XvtPrintPanel* panel, const XvtPrintChoice&) {
      auto* h = static_cast<DialogHookData*>(d);
      h->extension->Initialise(panel, *h->state);
    };
    hooks.panel_picture = [](void* d, XvtPrintPanel* panel, int id) -> XVT_IMAGE {
      XVT_IMAGE picture = nullptr;
      return static_cast<DialogHookData*>(d)->extension->DrawItem(panel, id, &picture) ? picture : nullptr;
    };
    hooks.panel_command = [](void* d, XvtPrintPanel* panel, int id, int notification, const XvtPrintChoice& now) {
      auto* h = static_cast<DialogHookData*>(d);
      // The settings as the dialog shows them now, over those it started from.
      TPrinterDevice current(*h->state);
      current.TakeChoice(now, false, *h->options);
      // The control goes into the low 16 bits and the notification into the high ones: control
      // 5001 with notification 1 gives 0x00011389. The extension's Command has to split it the
      // same way.
      const uint32_t command = (uint32_t(id) & 0xFFFF) | (uint32_t(notification) & 0xFFFF) << 16;
      return h->extension->Command(panel, command, current);
    };
    hooks.panel_end = [](void* d, XvtPrintPanel* panel, bool ok) {
      static_cast<DialogHookData*>(d)->extension->End(panel, ok);
    };
  }
  if (customiser) {
    hooks.init = [](void* d, const XvtPrintChoice&) {
      auto* h = static_cast<DialogHookData*>(d);
      h->customiser->Init(*h->state);
    };
    hooks.close = [](void* d, bool ok) { static_cast<DialogHookData*>(d)->customiser->Close(ok); };
  }
  if (!xvt_dm_post_print(&c, setup ? TRUE : FALSE, customiser || form ? &hooks : nullptr)) return -1;
  TakeChoice(c, setup, o);
  // The flag is only ever set to true, so the caller has to start it at false. Page range, flags,
  // settings bytes and the three names are compared with the copy made at the start.
  if (changed && (mFromPage != before.mFromPage || mToPage != before.mToPage || mFlags != before.mFlags ||
                  mDevmode != before.mDevmode || std::strcmp(mDriver, before.mDriver) ||
                  std::strcmp(mDevice, before.mDevice) || std::strcmp(mPort, before.mPort)))
    *changed = true;
  return 0;
}

// Also used on a temporary copy while the dialog is open, so it must change nothing beyond this
// object. With setup true, the copy count of existing settings, the collating and the
// print-to-file state are left alone.
void TPrinterDevice::TakeChoice(const XvtPrintChoice& c, bool setup, const PrintDialogOptions& o) {
  // The setup dialog's "all pages" does not erase a range that was set before; a range or
  // selection chosen there is still taken.
  if (!setup || c.range != XvtPrintChoice::kAll) {
    if (c.range == XvtPrintChoice::kPages)
      SetPageRange(int16_t(c.fromPage), int16_t(c.toPage));
    else if (c.range == XvtPrintChoice::kSelection)
      SetPageRange(-1, -1);
    else
      SetPageRange(0, 0);
  }
  if (!setup) {
    // Bit 2 of the flags stands for printing to a file. The other bits are kept, and the file name
    // is dropped when the choice is off.
    mFlags = uint16_t(c.printToFile ? (mFlags | 2) : (mFlags & ~2u));
    mOutputFile = c.printToFile ? c.outputFile : std::string();
  }
  // The count is limited before it is narrowed to 16 bits: 0 becomes 1 and 20000 becomes 9999.
  const int16_t copies = int16_t(std::clamp<int32_t>(c.copies, 1, 9999));
  // Another printer changes the names and the name inside the record. The other settings bytes are
  // kept and then overlaid by the choices below.
  if (!c.printer.empty() && c.printer != mDevice) {
    SetNames(c.driver.c_str(), c.printer.c_str(), "CUPS");
    if (IsValid()) {
      // The record's name field: at most 31 bytes of the name, the rest of its 32 zero.
      const std::size_t field = std::min<std::size_t>(mDevmode.size(), 32);
      const std::size_t n = std::min(strnlen(mDevice, 31), field);
      std::memset(mDevmode.data(), 0, field);
      std::memcpy(mDevmode.data(), mDevice, n);
    }
  }
  // With no settings to build on, a new record is made from the choice alone, and the copies are
  // taken even from the setup dialog.
  if (!IsValid()) {
    XvtPrinterDefaults d;
    d.name = mDevice;
    d.paper = c.paper;
    d.landscape = c.landscape;
    d.copies = copies;
    d.resolution = c.resolution;
    mDevmode = MakeDevmode(d);
    mCopies = copies;
    return;
  }
  // Fields are marked only when the choice sets them or they were marked before, so that a dialog
  // closed with OK and nothing chosen leaves the settings bytes as they were.
  uint32_t mask = FieldMask();
  if (c.landscape || (mask & devmode::DM_ORIENTATION)) {
    SetField16(devmode::kOrientation, c.landscape ? devmode::DMORIENT_LANDSCAPE : devmode::DMORIENT_PORTRAIT);
    mask |= devmode::DM_ORIENTATION;
  }
  // A paper is taken if it has a code or a full size. The three fields are written and marked
  // together so that code and measures cannot come from different papers.
  if (c.paper.windowsId > 0 || (c.paper.width > 0 && c.paper.height > 0)) {
    SetField16(devmode::kPaperSize, c.paper.windowsId);
    SetField16(devmode::kPaperLength, int16_t(c.paper.height));
    SetField16(devmode::kPaperWidth, int16_t(c.paper.width));
    mask |= devmode::DM_PAPERSIZE | devmode::DM_PAPERLENGTH | devmode::DM_PAPERWIDTH;
  }
  if (c.resolution > 0) {
    SetField16(devmode::kPrintQuality, int16_t(c.resolution));
    SetField16(devmode::kYResolution, int16_t(c.resolution));
    mask |= devmode::DM_PRINTQUALITY | devmode::DM_YRESOLUTION;
  }
  if (!setup) {
    SetField16(devmode::kCopies, copies);
    mask |= devmode::DM_COPIES;
    // Collating is written when it is switched on or was marked before. Switching it off in a
    // record that never marked it adds nothing.
    if (o.allowCopies && (c.collate || (mask & devmode::DM_COLLATE))) {
      SetField16(devmode::kCollate, c.collate ? 1 : 0);
      mask |= devmode::DM_COLLATE;
    }
    mCopies = copies;
  }
  // The mask goes in last, once the values it marks are in place.
  SetFieldMask(mask);
}
