/*
 * Ties the image cache to the code that reads and writes the image formats, and runs the open and
 * save dialogs on top. One switch turns a file and a type code into an image object; test-opening,
 * size estimates, thumbnails and the cache's OpenImage override start from it. A separate handler
 * table fills the dialogs, so the switch can open a type that the table does not list, as with
 * VOX2. The dialogs share two remembered folders, which are read from the preferences at
 * construction, updated as files are chosen and written back at destruction. Saving a temporary
 * image runs the save dialog, then a move or a conversion, then the cleanup.
 */
#include "exchange/services/FileServices.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "framework/base/BusyCursor.h"
#include "engine/images/FileImageObject.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "engine/images/TiffImageObject.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/formats/ExportFormats.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/formats/GifFormat.h"
#include "exchange/formats/LeadImageObject.h"
#include "exchange/formats/ProjectFileImage.h"
#include "foundation/Preferences.h"
#include "imaging/RasterLibrary.h"
#include "power/CString.h"
#include "xvt/xvt.h"

namespace {

// save: the type is offered by Save As. GIF is offered so that its writer and options window are
// reached (no caller gives GIF as its own type); the raster library has no WMF or PSD writer.
struct Handler {
  // Four characters and the terminating zero. Short codes are padded with a space, as in "BMP ",
  // because the switch in OpenImageObject compares the padded form.
  const char code[5];
  bool open, save, exportOnly;
};

// The row order is the order of registration and so of identification; moving a row can change
// which type a file is taken for. MLSE and WSHR have neither open nor save set, so the dialogs do
// not list them from this table.
constexpr Handler kHandlers[] = {
    {"FPix", true, true, false},  {"TARN", true, true, false},  {"JPEG", true, true, false},
    {"GIFf", true, true, false}, {"BMP ", true, true, false},  {"TIFF", true, true, false},
    {"PSDf", true, false, false},  {"PCDI", true, false, false}, {"PICT", true, true, false},
    {"MLSE", false, false, true}, {"WSHR", false, false, true}, {"MLVI", false, true, true},
    {"MLPI", false, true, true},  {"PCXf", true, true, false},  {"PNGf", true, true, false},
    {"TPIC", true, true, false},  {"RASf", true, true, false},  {"EPSf", true, true, false},
    {"WMFf", true, false, false}, {"FAXf", true, true, false},  {"ICOf", true, false, false},
    {"CURf", true, false, false}, {"WPGf", true, false, false}, {"DCXf", true, false, false},
};

// Gives an empty string for a null name, so callers can build messages and paths without testing
// first.
std::string Native(const NFSName& n) {
  if (n.IsNull()) return {};
  MBString p;
  n->GetNativePath(p);
  return p.CStr();
}

// Both tests are needed: the library may recognise a format, and so return its information,
// without being able to read it. Callers check first that the file exists.
bool LibraryReads(const NFSName& file) {
  raster::FileInfo info;
  const std::string p = Native(file);
  return raster::GetFileInfo(p.c_str(), &info) == raster::kSuccess && raster::CanRead(info.format);
}

}  // namespace

// The flag set here makes the destructor write the folders back. The other constructor leaves it
// false, so a cache in a given folder neither reads nor changes the user's preferences.
TFileServices::TFileServices() : ImageCache(), usesPreferences(true) {
  InstallFlashPixWriter();
  NameFileTypesInDialogs();
  ReadFolders();
}

TFileServices::TFileServices(const NFSName& cacheFolder, uint32_t limit) : ImageCache(cacheFolder, limit) {
  InstallFlashPixWriter();
  NameFileTypesInDialogs();
}

TFileServices::~TFileServices() {
  if (usesPreferences) WriteFolders();
}

// A missing or empty value leaves the folder null, and the dialogs then get no initial folder from
// it.
void TFileServices::ReadFolders() {
  PrefKeyRef key;
  GetPrefSection(key, "OpenDialog", kPrefUser);
  if (!key) return;
  String save, load;
  key->ReadString(String("SaveDirectory"), save, String(""));
  key->ReadString(String("LoadDirectory"), load, String(""));
  if (!save.IsEmpty()) saveFolder = MakeFileName(save, 1);
  if (!load.IsEmpty()) loadFolder = MakeFileName(load, 1);
}

// A null folder is skipped rather than written as empty, so the value stored earlier stays.
void TFileServices::WriteFolders() {
  PrefKeyRef key;
  GetPrefSection(key, "OpenDialog", kPrefUser);
  if (!key) return;
  if (!saveFolder.IsNull()) key->WriteString(String("SaveDirectory"), String(Native(saveFolder).c_str()));
  if (!loadFolder.IsNull()) key->WriteString(String("LoadDirectory"), String(Native(loadFolder).c_str()));
}

// Registers the table with the cache. The dialogs test the resulting flags as bits: 1 for open, 2
// for save and 4 for export only.
void TFileServices::RegisterHandlers() {
  for (const Handler& h : kHandlers)
    AddFileType(FileTypePtr::ConstructFromCode(TypeCode(h.code)), h.open, h.save, h.exportOnly);
}

// The caller owns the result. It is null for a type without an image class, for content that is
// not recognised and when memory runs out, so it must be tested before use. Creating the object
// does not prove that the file is readable; callers learn that from OpenAsSource.
TImageObject* TFileServices::OpenImageObject(const NFSName& file, const FileTypePtr& type) {
  const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  switch (code) {
    case TypeCode("BMP "): case TypeCode("CMPf"): case TypeCode("CURf"): case TypeCode("DCXf"):
    case TypeCode("EPSf"): case TypeCode("FAXf"): case TypeCode("ICOf"): case TypeCode("JPEG"):
    case TypeCode("JPG2"): case TypeCode("PCDI"): case TypeCode("PCXf"): case TypeCode("PICT"):
    case TypeCode("PNGf"): case TypeCode("PSDf"): case TypeCode("RASf"): case TypeCode("TPIC"):
    case TypeCode("WMFf"): case TypeCode("WPGf"):
      return new (std::nothrow) TLeadExportFormat(file, code);
    // GIF is read and written by the program's own codec, never by the library.
    case TypeCode("GIFf"):
      return new (std::nothrow) GifImageObject(file);
    // A null name or a file that does not exist yet, such as the target of a save, goes to the
    // library class; only an existing file is probed to choose the reader.
    case TypeCode("TIFF"):
      // Files the library cannot read go to the program's own TIFF reader.
      if (file.IsNull() || !file->Exists() || LibraryReads(file))
        return new (std::nothrow) TLeadExportFormat(file, code);
      return new (std::nothrow) TTiffExportFormat(file);
    case TypeCode("FPix"):
      return new (std::nothrow) TExportFormat(file);
    case TypeCode("TARN"):
      return new (std::nothrow) TTarnFileImage(file);
    // The four export types all write JPEG and differ only in the size and quality arguments
    // passed here.
    case TypeCode("MLPI"):
      return new (std::nothrow) TLeadExportFormat(file, TypeCode("JPEG"), 300.0f, 50, true);
    case TypeCode("MLVI"):
      return new (std::nothrow) TLeadExportFormat(file, TypeCode("JPEG"), 72.0f, 127, true);
    case TypeCode("WSHR"):
      return new (std::nothrow) TLeadExportFormat(file, TypeCode("JPEG"), 270.0f, 50, true);
    case TypeCode("MLSE"):
      return new (std::nothrow) TLeadExportFormat(file, TypeCode("JPEG"), 400u, 400u, 50, true);
    case TypeCode("VOX2"):
      return new (std::nothrow) TProjectFileImage(file);
    // These two types are refused outright, without the look at the content that the default case
    // takes.
    case TypeCode("ILBM"): case TypeCode("TARC"):
      return nullptr;
    default:
      // For any other type the content decides. GIF is tested before the library so that GIF files
      // reach the program's own codec; the library class then gets code 0 instead of a type.
      if (!file.IsNull() && file->Exists() && TGifFormat::IsGifFile(file)) return new (std::nothrow) GifImageObject(file);
      if (!file.IsNull() && file->Exists() && LibraryReads(file)) return new (std::nothrow) TLeadExportFormat(file, 0);
      return nullptr;
  }
}

// Fails for a null file or type without reporting anything. The reporter may be null when the type
// is unknown.
bool TFileServices::CanOpenImage(const NFSName& file, const FileTypePtr& type, ReportSink* reporter) {
  if (file.IsNull() || !type.Get()) return false;
  auto unknown = [&] {
    if (reporter) reporter->ReportFile(file, type, 13030, ReportSink::kReportOnly);
    return false;
  };
  // An unknown type is refused here although OpenImageObject could identify the file by its
  // content, so the caller has to identify the type beforehand.
  if (type->GetTypeCode() == kUnknownTypeCode) return unknown();
  std::unique_ptr<TImageObject> object(OpenImageObject(file, type));
  if (!object) return unknown();
  const int32_t err = object->OpenAsSource();
  if (err != 0) object->ReportError(err, reporter, ReportSink::kReportOnly);
  return err == 0;
}

// Returns 0 when the file cannot be opened, so 0 means that no estimate is possible, not that the
// copy is empty.
uint64_t TFileServices::BytesOfCopy(const NFSName& file, const FileTypePtr& type) {
  // Only the header is read here: no conversion.
  std::unique_ptr<TImageObject> object(TFileServices::OpenImageObject(file, type));
  // The smaller levels add a quarter, a sixteenth and so on, about 4/3 in all, and 1 MB is added
  // on top. For 3000 x 2000 pixels that is 32,000,000 + 1,048,576 = 33,048,576 bytes. The 64-bit
  // cast comes first so that the product does not overflow.
  if (!object || object->OpenAsSource() != 0) return 0;
  // A working copy holds four bytes a pixel, with its smaller levels and tile headers.
  return uint64_t(object->GetWidth()) * object->GetHeight() * 4 * 4 / 3 + (1u << 20);
}

// Types that are not saved as FlashPix, and a null type, pass without the file being opened.
bool TFileServices::CheckConvertedFile(const NFSName& file, const FileTypePtr& type) {
  if (!type.Get() || type->GetSaveCode() != TypeCode("FPix")) return true;
  TFlashPixImageObject fpx(file);
  return fpx.OpenAsSource() == 0;
}

// The buffer must hold width x height pixels, though only the fitted part is written. The filled
// sizes are set only on success, while a failed drawing may already have changed the buffer.
bool TFileServices::RenderThumbnail(const NFSName& file, const FileTypePtr& type, uint32_t* pixels, int32_t width,
                                   int32_t height, TProgressMonitor* progress, int32_t* filledWidth,
                                   int32_t* filledHeight) {
  if (file.IsNull() || !pixels || width <= 0 || height <= 0) return false;
  std::unique_ptr<TImageObject> object(OpenImageObject(file, type));
  if (!object || object->OpenAsSource() != 0) return false;
  int32_t w = std::min(width, height), h = w;
  // An image without a size of its own (a project whose page has none) fills a square.
  if (object->GetWidth() != 0 && object->GetHeight() != 0) {
    // Starting from the smaller of box and image is what prevents enlargement. The inner limit
    // keeps a huge unsigned size from turning negative in the cast.
    w = std::min<int32_t>(width, int32_t(std::min<uint32_t>(object->GetWidth(), 0x7FFFFFFF)));
    h = std::min<int32_t>(height, int32_t(std::min<uint32_t>(object->GetHeight(), 0x7FFFFFFF)));
    // Compares w/W with h/H by cross-multiplying, then shrinks the side that has room to spare. A
    // 4000 x 3000 image in a 160 x 160 box gives 480,000 against 640,000, so the width stays 160
    // and the height becomes 160 * 3000 / 4000 = 120. The lower limit of 1 keeps very long, thin
    // images from vanishing.
    if (uint64_t(w) * object->GetHeight() > uint64_t(h) * object->GetWidth())
      w = std::max<int32_t>(1, int32_t(uint64_t(h) * object->GetWidth() / object->GetHeight()));
    else
      h = std::max<int32_t>(1, int32_t(uint64_t(w) * object->GetHeight() / object->GetWidth()));
  }
  // White first, so that parts the image does not cover are not left with old buffer contents.
  std::fill(pixels, pixels + size_t(w) * size_t(h), 0xFFFFFFu);
  // The row length is w, not the caller's width, so the rows lie packed from the start of the
  // buffer.
  PixelBuffer b{pixels, w, h, w};
  int32_t err = 0;
  const bool drawn = object->DrawFittedInto(b, err, progress, nullptr) && err == 0;
  if (!drawn) return false;
  if (filledWidth) *filledWidth = w;
  if (filledHeight) *filledHeight = h;
  return true;
}

void TFileServices::OfferOpenTypes(TFileDialog& dialog, const FileTypePtr& type) {
  const uint32_t given = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  // The given type is left out of the loop because it is put in front afterwards; otherwise it
  // would appear twice.
  for (uint32_t i = 0; i < TypeCount(); ++i)
    if ((TypeFlags(i) & 1) && TypeAt(i)->GetTypeCode() != given) dialog.AddType(TypeAt(i));
  if (given != kUnknownTypeCode) dialog.PrependType(type);
  dialog.EnableGroupEntry();
  dialog.EnableAllFilesEntry();
  if (!loadFolder.IsNull()) dialog.SetInitialFolder(loadFolder);
}

// Cancelling leaves type and file as they were. With 13032 both have already been overwritten, but
// the load folder is not changed.
int32_t TFileServices::AskFileToOpen(const std::string& title, FileTypePtr& type, NFSName& file) {
  TPreviewOpenDialog dialog(this);
  OfferOpenTypes(dialog, type);
  if (!dialog.Open(title, kPreviewOpenTemplate, false)) return 12040;
  file = dialog.GetFileName();
  type = dialog.GetChosenType();
  const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  if (code == kUnknownTypeCode || code == TypeCode("????")) return 13032;
  file->GetParent(loadFolder);
  return 0;
}

// Cancelling changes none of the outputs. The load folder is taken from the first name only.
int32_t TFileServices::AskFilesToOpen(const std::string& title, FileTypePtr& type, int16_t& typeChosen,
                                      std::vector<std::string>& names) {
  TPreviewOpenDialog dialog(this);
  OfferOpenTypes(dialog, type);
  if (!dialog.Open(title, kPreviewOpenTemplate, true)) return 12040;
  names = dialog.GetFileNames();
  typeChosen = 0;
  // A type chosen in the dialog holds for every file; "Auto" leaves each to be identified.
  const FileTypePtr chosen = dialog.GetChosenType();
  if (names.size() == 1 && dialog.HasChosenType()) {
    type = chosen;
    typeChosen = 1;
  }
  if (!names.empty()) NFSName(names.front().c_str())->GetParent(loadFolder);
  return 0;
}

namespace {

// Shared by the whole process; while it is null, the free space is asked of the temporary folder
// itself.
TFileServices::FreeSpaceProbe gTempSpaceProbe = nullptr;

std::string OwnName(const NFSName& file) {
  if (file.IsNull()) return {};
  MBString name;
  file->Name(name);
  return name.CStr();
}

// Replaces only the first "%s", and returns the text unchanged when it has none.
std::string Fill(long stringId, const std::string& value) {
  std::string text = CString(stringId).str();
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Tells whether a plain move between the two places can work. Any doubt, such as a null name or a
// failed stat, counts as different volumes: SaveCopyAs then converts instead of moving, and
// CheckTempDiskSpace does not ask.
bool SameVolume(const NFSName& a, const NFSName& b) {
  if (a.IsNull() || b.IsNull()) return false;
  NFSName ra, rb;
  a->GetRoot(ra);
  b->GetRoot(rb);
  if (ra.IsNull() || rb.IsNull() || !ra.Equals(rb)) return false;
  // Different file systems under one root are different volumes.
  struct stat sa {}, sb {};
  NFSName pa, pb;
  a->GetParent(pa);
  b->GetParent(pb);
  // The parent folders are examined because the target file itself may not exist yet.
  const std::string na = Native(pa.IsNull() ? a : pa), nb = Native(pb.IsNull() ? b : pb);
  if (::stat(na.c_str(), &sa) != 0 || ::stat(nb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev;
}

}  // namespace

void TFileServices::SetTempSpaceProbe(FreeSpaceProbe probe) { gTempSpaceProbe = probe; }

std::string TFileServices::DefaultSaveName(const NFSName& file) {
  if (file.IsNull()) return {};
  MBString base;
  file->GetBaseName(base);
  return base.CStr();
}

// A file on another volume takes nothing from the temporary folder's disk, so it passes without a
// question.
int32_t TFileServices::CheckTempDiskSpace(const NFSName& file, uint64_t size) {
  NFSName temp = GetTempDirectory();
  if (temp.IsNull() || file.IsNull() || !SameVolume(file, temp)) return 0;
  const uint64_t freeKB = gTempSpaceProbe ? gTempSpaceProbe(temp) : temp->FreeSpaceKB();
  // Keeps 20,000 KB in reserve. Writing 52,428,800 bytes (51,200 KB) needs 71,200 KB free to pass
  // without asking. The first comparison keeps the unsigned subtraction from wrapping when less
  // than the reserve is free.
  if (freeKB >= 20000 && freeKB - 20000 >= size / 1024) return 0;
  std::string text = CString(21024).str();
  NFSName root;
  temp->GetRoot(root);
  const std::string volume = Native(root.IsNull() ? temp : root);
  const std::size_t at = text.find("^0");
  if (at != std::string::npos) text.replace(at, 2, volume);
  const std::string go = CString(20070).str(), cancel = CString(1188).str();
  const int answer = AskWithoutBusyCursor(go.c_str(), cancel.c_str(), nullptr, text.c_str());
  return answer == 0 ? 0 : 12040;
}

void TFileServices::OfferSaveTypes(TFileDialog& dialog, const FileTypePtr& type, int32_t options,
                                   int16_t listTypes) {
  const uint32_t given = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  dialog.PrependType(type);
  if (listTypes) {
    for (uint32_t i = 0; i < TypeCount(); ++i) {
      const uint16_t flags = TypeFlags(i);
      // Export-only types need the option as well as the save flag: with options 0 the MLVI and
      // MLPI rows are hidden, with 2 they are listed.
      if (!(flags & 2) || ((flags & 4) && !(options & 2))) continue;
      if (TypeAt(i)->GetTypeCode() == given) continue;
      dialog.AddType(TypeAt(i));
    }
  }
  dialog.SetDefaultType(type);
}

int32_t TFileServices::AskFileToSave(const std::string& title, FileTypePtr& type, NFSName& file,
                                     const std::string& initialName, int32_t options, int16_t listTypes,
                                     const NFSName& currentFile, int32_t templateId) {
  (void)templateId;  // the toolkit's save dialog takes no template
  // Kept because type is overwritten by each pass, while every new dialog has to start from the
  // type the caller suggested.
  const FileTypePtr given = type;
  for (;;) {
    TPreviewOpenDialog dialog(this);
    OfferSaveTypes(dialog, given, options, listTypes);
    if (!saveFolder.IsNull()) dialog.SetInitialFolder(saveFolder);
    std::string name = initialName;
    if (!currentFile.IsNull()) {
      name = DefaultSaveName(currentFile);
      NFSName folder;
      currentFile->GetParent(folder);
      // The current file's folder takes precedence over the remembered one, but only if the file
      // is there and can be written; otherwise the dialog stays with the save folder.
      if (currentFile->Exists() && currentFile->IsWritable() && !folder.IsNull() && folder->Exists())
        dialog.SetInitialFolder(folder);
    }
    if (!dialog.Save(title, name)) return 12040;

    type = dialog.GetChosenType();
    const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
    // A choice that names no format falls back to the caller's type instead of failing, unlike in
    // AskFileToOpen.
    if (code == kUnknownTypeCode || code == TypeCode("????")) type = given;
    file = dialog.GetFileName();
    if (file.IsNull()) return 12040;
    // Remembered before the checks below, so the folder is kept even when the name is refused.
    file->GetParent(saveFolder);

    bool again = false;
    const uint32_t saveCode = type.Get() ? type->GetSaveCode() : 0;
    // Only these two save formats are compared with the files that the image file service holds; a
    // match refuses the name and asks again.
    if (saveCode == TypeCode("TARN") || saveCode == TypeCode("FPix")) {
      TImageFileService* pictures = TImageFileService::Global();
      if (pictures && pictures->FindSameFile(file)) {
        // The text goes through a "%s" of its own so that a percent sign in the file name is not
        // read as a format.
        xvt_dm_post_message("%s", Fill(18934, OwnName(file)).c_str());
        type = given;
        again = true;
      }
    }
    if (IsFileInUse(file)) {
      xvt_dm_post_message("%s", Fill(20082, OwnName(file)).c_str());
      again = true;
    }
    if (!again) return 0;
  }
}

int32_t TFileServices::SaveCopyAs(const std::string& title, const std::string& initialName,
                                  const FileTypePtr& suggestedType, NFSName& source, const FileTypePtr& sourceType,
                                  NFSName& destination, FileTypePtr& destinationType, int32_t options,
                                  TProgressMonitor* progress, ReportSink* reporter) {
  // Works on copies, so that the caller's destination and type change only after success.
  NFSName chosen = destination;
  FileTypePtr chosenType = suggestedType;
  int32_t err = AskFileToSave(title, chosenType, chosen, initialName, options, 1, NFSName(), 0);
  if (err == 0) {
    // The bytes can be moved as they are only when no conversion is needed and both places are on
    // one volume; everything else goes through the cache.
    const bool sameType = chosenType.Get() && sourceType.Get() &&
                          chosenType->GetTypeCode() == sourceType->GetTypeCode();
    if (sameType && SameVolume(source, chosen)) {
      // The move sets an existing file aside and puts it back when it fails.
      if (!source->MoveTo(chosen)) err = kErrWrite;
    } else {
      err = AddEntry(source, sourceType, chosen, chosenType, progress, reporter, options);
    }
  }
  // Cancelling the dialog also gives an error code, so the temporary source is deleted then too.
  if (err != 0 && !source.IsNull() && source->Exists()) source->Delete();
  // The cache entry for the source is dropped after success as well as failure, because the
  // temporary file is finished with either way.
  if (!source.IsNull()) RemoveEntry(source);
  if (err == 0) {
    destination = chosen;
    destinationType = chosenType;
  }
  return err;
}
