#include "exchange/services/FileServices.h"

#include <memory>

#include "engine/images/FileImageObject.h"
#include "engine/images/ReportSink.h"
#include "engine/images/TiffImageObject.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/formats/LeadImageObject.h"
#include "exchange/formats/ProjectFileImage.h"
#include "foundation/Preferences.h"
#include "imaging/RasterLibrary.h"

namespace {

struct Handler {
  const char code[5];
  bool open, save, exportOnly;
};

constexpr Handler kHandlers[] = {
    {"FPix", true, true, false},  {"TARN", true, true, false},  {"JPEG", true, true, false},
    {"GIFf", true, false, false}, {"BMP ", true, true, false},  {"TIFF", true, true, false},
    {"PSDf", true, true, false},  {"PCDI", true, false, false}, {"PICT", true, true, false},
    {"MLSE", false, false, true}, {"WSHR", false, false, true}, {"MLVI", false, true, true},
    {"MLPI", false, true, true},  {"PCXf", true, true, false},  {"PNGf", true, true, false},
    {"TPIC", true, true, false},  {"RASf", true, true, false},  {"EPSf", true, true, false},
    {"WMFf", true, true, false},  {"FAXf", true, true, false},  {"ICOf", true, false, false},
    {"CURf", true, false, false}, {"WPGf", true, false, false}, {"DCXf", true, false, false},
};

std::string Native(const NFSName& n) {
  if (n.IsNull()) return {};
  MBString p;
  n->GetNativePath(p);
  return p.CStr();
}

bool LibraryReads(const NFSName& file) {
  raster::FileInfo info;
  const std::string p = Native(file);
  return raster::GetFileInfo(p.c_str(), &info) == raster::kSuccess && raster::CanRead(info.format);
}

}  // namespace

TFileServices::TFileServices() : ImageCache(), usesPreferences(true) {
  InstallFlashPixWriter();
  ReadFolders();
}

TFileServices::TFileServices(const NFSName& cacheFolder, uint32_t limit) : ImageCache(cacheFolder, limit) {
  InstallFlashPixWriter();
}

TFileServices::~TFileServices() {
  if (usesPreferences) WriteFolders();
}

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

void TFileServices::WriteFolders() {
  PrefKeyRef key;
  GetPrefSection(key, "OpenDialog", kPrefUser);
  if (!key) return;
  if (!saveFolder.IsNull()) key->WriteString(String("SaveDirectory"), String(Native(saveFolder).c_str()));
  if (!loadFolder.IsNull()) key->WriteString(String("LoadDirectory"), String(Native(loadFolder).c_str()));
}

void TFileServices::RegisterHandlers() {
  for (const Handler& h : kHandlers)
    AddFileType(FileTypePtr::ConstructFromCode(TypeCode(h.code)), h.open, h.save, h.exportOnly);
}

TImageObject* TFileServices::OpenImageObject(const NFSName& file, const FileTypePtr& type) {
  const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  switch (code) {
    case TypeCode("BMP "): case TypeCode("CMPf"): case TypeCode("CURf"): case TypeCode("DCXf"):
    case TypeCode("EPSf"): case TypeCode("FAXf"): case TypeCode("ICOf"): case TypeCode("JPEG"):
    case TypeCode("JPG2"): case TypeCode("PCDI"): case TypeCode("PCXf"): case TypeCode("PICT"):
    case TypeCode("PNGf"): case TypeCode("PSDf"): case TypeCode("RASf"): case TypeCode("TPIC"):
    case TypeCode("WMFf"): case TypeCode("WPGf"):
    // GIF files are read by the library until the program's own GIF codec takes them.
    case TypeCode("GIFf"):
      return new (std::nothrow) TLeadImageObject(file, code);
    case TypeCode("TIFF"):
      // Files the library cannot read go to the program's own TIFF reader.
      if (file.IsNull() || !file->Exists() || LibraryReads(file))
        return new (std::nothrow) TLeadImageObject(file, code);
      return new (std::nothrow) TTiffImageObject(file);
    case TypeCode("FPix"):
      return new (std::nothrow) TFlashPixImageObject(file);
    case TypeCode("TARN"):
      return new (std::nothrow) TTarnImageObject(file);
    case TypeCode("MLPI"):
      return new (std::nothrow) TLeadImageObject(file, TypeCode("JPEG"), 300.0f, 50, true);
    case TypeCode("MLVI"):
      return new (std::nothrow) TLeadImageObject(file, TypeCode("JPEG"), 72.0f, 127, true);
    case TypeCode("WSHR"):
      return new (std::nothrow) TLeadImageObject(file, TypeCode("JPEG"), 270.0f, 50, true);
    case TypeCode("MLSE"):
      return new (std::nothrow) TLeadImageObject(file, TypeCode("JPEG"), 400u, 400u, 50, true);
    case TypeCode("VOX2"):
      return new (std::nothrow) TProjectFileImage(file);
    case TypeCode("ILBM"): case TypeCode("TARC"):
      return nullptr;
    default:
      if (!file.IsNull() && file->Exists() && LibraryReads(file)) return new (std::nothrow) TLeadImageObject(file, 0);
      return nullptr;
  }
}

bool TFileServices::CanOpenImage(const NFSName& file, const FileTypePtr& type, ReportSink* reporter) {
  if (file.IsNull() || !type.Get()) return false;
  auto unknown = [&] {
    if (reporter) reporter->ReportFile(file, type, 13030, ReportSink::kReportOnly);
    return false;
  };
  if (type->GetTypeCode() == kUnknownTypeCode) return unknown();
  std::unique_ptr<TImageObject> object(OpenImageObject(file, type));
  if (!object) return unknown();
  const int32_t err = object->OpenAsSource();
  if (err != 0) object->ReportError(err, reporter, ReportSink::kReportOnly);
  return err == 0;
}

bool TFileServices::CheckConvertedFile(const NFSName& file, const FileTypePtr& type) {
  if (!type.Get() || type->GetSaveCode() != TypeCode("FPix")) return true;
  TFlashPixImageObject fpx(file);
  return fpx.OpenAsSource() == 0;
}

void TFileServices::OfferOpenTypes(TFileDialog& dialog, const FileTypePtr& type) {
  const uint32_t given = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  for (uint32_t i = 0; i < TypeCount(); ++i)
    if ((TypeFlags(i) & 1) && TypeAt(i)->GetTypeCode() != given) dialog.AddType(TypeAt(i));
  if (given != kUnknownTypeCode) dialog.PrependType(type);
  dialog.EnableGroupEntry();
  dialog.EnableAllFilesEntry();
  if (!loadFolder.IsNull()) dialog.SetInitialFolder(loadFolder);
}

int32_t TFileServices::AskFileToOpen(const std::string& title, FileTypePtr& type, NFSName& file) {
  TPreviewOpenDialog dialog(this);
  OfferOpenTypes(dialog, type);
  if (!dialog.Open(title, false)) return 12040;
  file = dialog.GetFileName();
  type = dialog.GetChosenType();
  const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  if (code == kUnknownTypeCode || code == TypeCode("????")) return 13032;
  file->GetParent(loadFolder);
  return 0;
}

int32_t TFileServices::AskFilesToOpen(const std::string& title, FileTypePtr& type, int16_t& typeChosen,
                                      std::vector<std::string>& names) {
  TPreviewOpenDialog dialog(this);
  OfferOpenTypes(dialog, type);
  if (!dialog.Open(title, true)) return 12040;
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
