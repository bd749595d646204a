#pragma once
// The printer and its settings: the DEVMODE block (kept in the Windows byte layout so that records
// stored in projects read and write the same bytes everywhere), the page range, the print-to-file
// flag, the copy count and the driver, device and port names; stored as the printer device record.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xvt/xvt_defs.h"

struct XvtPrintPanel;

class BinaryStream;
struct XvtPrintChoice;
class TPrinterDevice;

// What the caller's Print or Print Setup dialog offers.
struct PrintDialogOptions {
  PrintDialogOptions() = default;
  // The four offers; pages 0 to 65535.
  PrintDialogOptions(bool printToFile, bool pageRange, bool selection, bool copies)
      : allowPrintToFile(printToFile), allowPageRange(pageRange), allowSelection(selection), allowCopies(copies) {}

  bool allowPrintToFile = false;
  bool allowPageRange = false;
  bool allowSelection = false;
  // The copy count starts from the printer's settings and comes back to the program.
  bool allowCopies = false;
  uint16_t minPage = 0, maxPage = 65535;
  // Names the PDF file the dialog proposes (the project's title).
  std::string documentName;
};

// The caller's part in a Print or Print Setup dialog: told when the dialog opens (with the device
// state it starts from) and when it closes.
class PrintDialogCustomiser {
 public:
  virtual ~PrintDialogCustomiser() = default;
  virtual void Init(const TPrinterDevice& state) = 0;
  virtual void Close(bool okPressed) = 0;
};

// A panel of the caller's own inside the Print dialog, made from the dialog template it names and
// driven by the dialog: Initialise when it opens, DrawItem for each picture button to draw (the
// picture to draw through *picture; false draws nothing), Command for a button's click (control id
// in the low 16 bits, notification in the high 16 bits) and for every other change made in the
// dialog, with the printer settings the dialog shows at that moment (true when handled), and End
// when OK or Cancel closes it. The dialog handle is null while the dialog answers from a script.
class PrintDialogExtension {
 public:
  virtual ~PrintDialogExtension() = default;
  virtual int TemplateId() const = 0;
  virtual void Initialise(XvtPrintPanel* dialog, const TPrinterDevice& settings) = 0;
  virtual bool DrawItem(XvtPrintPanel* dialog, int control, XVT_IMAGE* picture) = 0;
  virtual bool Command(XvtPrintPanel* dialog, uint32_t command, const TPrinterDevice& settings) = 0;
  virtual bool End(XvtPrintPanel* dialog, bool okPressed) = 0;
};

// Byte layout of the DEVMODE fields the program reads and writes (little-endian, as kept by the
// system that made it).
namespace devmode {
constexpr uint32_t kSize = 36, kDriverExtra = 38, kFields = 40, kOrientation = 44, kPaperSize = 46,
                   kPaperLength = 48, kPaperWidth = 50, kScale = 52, kCopies = 54, kPrintQuality = 58,
                   kColor = 60, kDuplex = 62, kYResolution = 64, kTTOption = 66, kCollate = 68,
                   kICMMethod = 124, kICMIntent = 128, kMediaType = 132, kDitherType = 136;
// The smallest block that holds the fields up to the collate field.
constexpr uint32_t kMinimum = 70;
constexpr uint32_t kStandardSize = 156;
enum : uint32_t {
  DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8, DM_SCALE = 0x10,
  DM_COPIES = 0x100, DM_PRINTQUALITY = 0x400, DM_COLOR = 0x800, DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000,
  DM_TTOPTION = 0x4000, DM_COLLATE = 0x8000, DM_ICMMETHOD = 0x800000, DM_ICMINTENT = 0x1000000,
  DM_MEDIATYPE = 0x2000000, DM_DITHERTYPE = 0x4000000,
};
enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
}  // namespace devmode

// What a print job asks of the printer: its settings as the DEVMODE fields give them.
struct PrinterJobSetup {
  const char* device = "";
  bool landscape = false;
  int16_t paperCode = 0;                  // DMPAPER code, 0 when not given
  int32_t paperWidth = 0, paperLength = 0;  // tenths of a millimetre, 0 when not given
  int32_t dpi = 0;                        // device resolution asked for
};

// The page a printer lays out for a set-up, in millimetres with the orientation applied.
struct PrinterPageMetrics {
  double paperWidth = 0, paperHeight = 0;
  double left = 0, top = 0, width = 0, height = 0;  // the printable rectangle within the paper
  int32_t dpi = 0;                                  // device pixels an inch
};

// The printers of the system, behind the calls the device makes; tests put their own in place.
struct PrinterSystem {
  // Whether a printer of that device name exists.
  bool (*exists)(const char* deviceName) = nullptr;
  // The printer's own default settings as DEVMODE bytes (its default paper); false when the printer
  // cannot be asked.
  bool (*printerDefaults)(const char* deviceName, std::vector<uint8_t>& devmode) = nullptr;
  // The default printer: its DEVMODE bytes and names; false when there is none.
  bool (*defaultPrinter)(std::vector<uint8_t>& devmode, char* driver, char* device, char* port) = nullptr;
  // The printer's resolution list (x, y pairs); false when it cannot be asked.
  bool (*resolutions)(const char* deviceName, std::vector<std::pair<int32_t, int32_t>>& out) = nullptr;
  // The printer's papers: codes and sizes in tenths of a millimetre (x, y).
  bool (*papers)(const char* deviceName, std::vector<int16_t>& codes, std::vector<std::pair<int32_t, int32_t>>& sizes) = nullptr;
  // The driver's turn for landscape pages (90 or 270), negative when unknown.
  int32_t (*landscapeRotation)(const char* deviceName) = nullptr;
  // The page of a set-up; false when the printer cannot be asked.
  bool (*pageMetrics)(const PrinterJobSetup& setup, PrinterPageMetrics* out) = nullptr;
  // The name of the printer's driver (at most 255 bytes and a NUL); false when the printer cannot
  // be opened.
  bool (*driverName)(const char* deviceName, char* out) = nullptr;
  // Whether the printer takes PostScript.
  bool (*postScript)(const char* deviceName) = nullptr;
  // Whether the printer takes paper of any size (the PDF printer).
  bool (*anyPaper)(const char* deviceName) = nullptr;
  // The driver's merge of a DEVMODE into the printer's settings: the driver puts right what the
  // printer cannot do (a resolution it does not offer); false when the printer cannot be opened.
  bool (*merge)(const char* deviceName, std::vector<uint8_t>& devmode) = nullptr;
};
void SetPrinterSystem(const PrinterSystem& system);
const PrinterSystem& GetPrinterSystem();
// The printers of this machine, through the toolkit (CUPS); the PDF printer when there is none.
PrinterSystem QtPrinterSystem();
// The toolkit's printers with the PDF printer as the default, as on a machine without a printer.
PrinterSystem PdfPrinterSystem();
// Whether a driver of that make and model takes PostScript.
bool DriverTakesPostScript(const std::string& makeAndModel);

class TPrinterDevice {
 public:
  // The default printer, or an empty device when there is none.
  TPrinterDevice();
  // An empty device (no DEVMODE, empty names).
  struct Empty {};
  explicit TPrinterDevice(Empty);
  TPrinterDevice(const TPrinterDevice&) = default;
  TPrinterDevice& operator=(const TPrinterDevice&) = default;
  virtual ~TPrinterDevice() = default;

  bool IsValid() const { return !mDevmode.empty(); }
  bool EnsureValid();

  // The printer device record; the stream's error state.
  uint16_t Write(BinaryStream& stream) const;
  uint16_t Read(BinaryStream& stream);

  const char* DeviceName() const { return mDevice; }
  // Copies the 256-byte device name.
  void GetDeviceName(char* buffer) const { std::memcpy(buffer, mDevice, sizeof mDevice); }
  // The printer's own driver name; empty when the printer cannot be opened.
  std::string GetDriverName() const;
  // Whether the printer takes PostScript; false without a printer.
  bool IsPostScript() const;
  const char* DriverName() const { return mDriver; }
  const char* PortName() const { return mPort; }
  void SetNames(const char* driver, const char* device, const char* port);
  const std::vector<uint8_t>& Devmode() const { return mDevmode; }
  // Takes a DEVMODE block; refused (and the device left as it was) unless the block's own sizes
  // match its length.
  bool SetDevmode(const std::vector<uint8_t>& bytes);
  static bool DevmodeConsistent(const std::vector<uint8_t>& bytes);

  int16_t FromPage() const { return mFromPage; }
  int16_t ToPage() const { return mToPage; }
  void SetPageRange(int16_t from, int16_t to) { mFromPage = from; mToPage = to; }
  uint16_t Flags() const { return mFlags; }
  void SetFlags(uint16_t f) { mFlags = f; }
  bool IsPrintToFile() const { return mFlags & 2; }
  // The file chosen in the Print dialog for printing to a file; empty when none (not stored).
  const std::string& OutputFile() const { return mOutputFile; }

  int16_t GetCopies(int16_t* devmodeCopies) const;
  void SetCopies(int16_t n);
  // 0 without an orientation, 2 portrait, 1 landscape.
  int GetOrientation() const;
  // 0, 90 or 270 (a negative answer gives 0).
  int32_t GetLandscapeRotation() const;
  void SetQualityFields(int16_t printQuality, int16_t yResolution);
  // The lowest of the driver's resolutions below 300 x 300 (square ones only when asked).
  void GetLowestResolution(int16_t* x, int16_t* y, bool squareOnly) const;
  // Chooses the printer's paper within 2 mm of the size, upright or turned; else a paper of that
  // size on a printer that takes any size; else the default paper. True when the DEVMODE changed; the change is merged by the driver into the settings
  // held before (copies and resolution stay).
  bool SelectPaper(float widthMm, float heightMm);

  // The job's settings from the DEVMODE fields: orientation, paper and resolution (the print
  // window's resolution is kept between 72 and 300 dots an inch; 150 when the fields give none).
  PrinterJobSetup JobSetup() const;
  // The printer's page for the current settings; zeros when it cannot be asked.
  PrinterPageMetrics PageMetrics() const;
  void GetPaperSizeMm(float* width, float* height) const;
  void GetPrintableSizeMm(float* width, float* height) const;
  void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const;
  void GetDeviceDpi(int16_t* x, int16_t* y) const;

  // The Print and Print Setup dialogs: 0 on OK (the device takes the printer and settings chosen),
  // -1 on Cancel. *changed (when given) is set when anything the device holds changed.
  // The Print dialog carries the extension's panel when one is given.
  int PrintDialog(const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser,
                  PrintDialogExtension* extension = nullptr);
  int PrintSetupDialog(const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser);

  // DEVMODE field access (nothing outside the block or without the field's mask bit).
  uint32_t FieldMask() const;
  int16_t Field16(uint32_t offset) const;
  void SetField16(uint32_t offset, int16_t v);
  void SetFieldMask(uint32_t mask);

 protected:
  std::vector<uint8_t> mDevmode;
  int16_t mFromPage = 0;
  int16_t mToPage = 0;
  uint16_t mFlags = 0;
  int16_t mCopies = 1;
  char mDriver[256] = {};
  char mDevice[256] = {};
  char mPort[256] = {};
  std::string mOutputFile;

 private:
  bool TakeDefault();
  int RunDialog(const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser, bool setup,
                PrintDialogExtension* extension = nullptr);
  void TakeChoice(const XvtPrintChoice& choice, bool setup, const PrintDialogOptions& options);
  void AdoptDefaultKeeping(const std::vector<uint8_t>& stored);
  // The driver's merge of the marked fields into the settings held before.
  void MergeIntoHeld(const std::vector<uint8_t>& held);
};
