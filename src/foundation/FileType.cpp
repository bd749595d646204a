/*
 * Keeps file types as shared objects that are found by their four-character code. A FileType
 * enters the registry in its constructor and leaves it in its destructor. The construct functions
 * of FileTypePtr look in the registry first and turn to the factory only when nothing is found, so
 * a code already in use is answered by the existing object. The table of known codes supplies the
 * extensions and the string-table ids of the names. Recognising a file joins a test of its
 * extension with a content probe that derived types can replace.
 */
#include "foundation/FileType.h"

#include <cstring>
#include <new>

#include "foundation/NFSName.h"
#include "xvt/xvt_files.h"

namespace {

// The five characters are four of code and the terminator, the form TypeCode takes, so a shorter
// code is filled up with a blank as in "BMP ".
struct KnownType {
  char code[5];
  const char* extension;
  long nameId;
};

// The factory's codes, in code order.
const KnownType kKnownTypes[] = {
    {"8BAM", "8ba", 14000}, {"8BCM", "8bc", 14000}, {"8BEM", "8be", 14000}, {"8BFM", "8bf", 14000},
    {"8BIF", "8bi", 14000}, {"8BPI", "8bp", 14000}, {"8BSM", "8bs", 14000}, {"8BXM", "8bx", 14000},
    {"8BYM", "8by", 14000}, {"????", "*", 14004},   {"APPL", "exe", 14008}, {"BMP ", "bmp", 14026},
    {"CMPf", "cmp", 14058}, {"CURf", "cur", 14080}, {"DCXf", "dcx", 14056}, {"DLLf", "dll", 14088},
    {"EPSf", "eps", 14062}, {"FAXf", "fax", 14076}, {"FPix", "fpx", 14028}, {"GIFf", "gif", 14034},
    {"ICOf", "ico", 14078}, {"ILBM", "iff", 14042}, {"IMGf", "img", 14068}, {"JIFf", "rle", 14082},
    {"JPEG", "jpg", 14036}, {"JPG2", "jpeg", 14086}, {"MACf", "mac", 14064}, {"MLPI", "jpg", 14050},
    {"MLVI", "jpg", 14048}, {"MSPf", "msp", 14070}, {"PCDH", "pch", 14000}, {"PCDI", "pcd", 14044},
    {"PCDO", "pco", 14000}, {"PCXf", "pcx", 14054}, {"PICT", "pct", 14038}, {"PNGf", "png", 14052},
    {"PSDf", "psd", 14074}, {"RASf", "ras", 14066}, {"RLEf", "rle", 14084}, {"TARC", "trc", 14032},
    {"TARN", "trn", 14030}, {"TEMP", "tmp", 14006}, {"TEXT", "txt", 14010}, {"TIFF", "tif", 14040},
    {"TPIC", "tga", 14046}, {"TYAL", "lbm", 14022}, {"TYBF", "tyb", 14020}, {"TYCR", "cnv", 14016},
    {"TYIC", "sic", 14024}, {"TYSP", "sep", 14014}, {"TYVM", "tvm", 14018}, {"VOX2", "tyi", 14012},
    {"WMFf", "wmf", 14060}, {"WPGf", "wpg", 14072},
};

const KnownType* Known(uint32_t code) {
  for (const auto& k : kKnownTypes)
    if (TypeCode(k.code) == code) return &k;
  return nullptr;
}

// Last dot of a name, counting characters; -1 when none.
int32_t LastDot(const MBString& name) { return name.FindLast('.', 0xFFFFFFFFu, 0); }

}  // namespace

// The list is never deleted, so a type destroyed late during exit can still take itself out.
ListHandle& FileTypeRegistry::List() {
  // Made on first use, kept until exit.
  static ListHandle* list = new ListHandle(new RefList);
  return *list;
}

FileType* FileTypeRegistry::Find(uint32_t code) {
  // Many types may carry code 0 at once, file type groups among them, so none of them stands for
  // the code and Construct makes a new one each time.
  if (code == 0) return nullptr;
  ListHandle& l = List();
  for (uint32_t i = 0, n = l.Count(); i < n; ++i) {
    auto* t = static_cast<FileType*>(l.At(i));
    if (t && t->GetRegisteredCode() == code) return t;
  }
  return nullptr;
}

uint32_t FileTypeRegistry::Count() { return List().Count(); }

FileType* FileTypeRegistry::CreateType(uint32_t code, const String& name, const String& extension) {
  if (code == TypeCode("????"))
    return new (std::nothrow) AllFilesType(FileTypeName(code), String("*"), code);
  if (const KnownType* k = Known(code)) {
    // "JPG2" yields a type whose own code is "JPEG" but which is registered as "JPG2". A search
    // for "JPEG" passes it by, yet operator== finds it equal to the "JPEG" type, because that
    // compares own codes.
    const uint32_t own = code == TypeCode("JPG2") ? TypeCode("JPEG") : code;
    return new (std::nothrow) FileType(FileTypeName(code), String(k->extension), own, code);
  }
  return new (std::nothrow) FileType(name, extension, code);
}

long FileTypeNameId(uint32_t code) {
  if (code == TypeCode("????")) return 14004;
  const KnownType* k = Known(code);
  return k ? k->nameId : 14000;
}

String FileTypeName(uint32_t code) {
  String s;
  return FileTypeDisplayName(s, code);
}

String& FileTypeDisplayName(String& result, uint32_t code) {
  LoadResString(result, FileTypeNameId(code));
  return result;
}

// ---------------------------------------------------------------------------------------------

FileType::FileType(const String& name, const String& extension, uint32_t code, uint32_t registeredCode)
    : mName(name), mExtension(extension), mCode(code), mRegisteredCode(registeredCode ? registeredCode : code) {
  // Find walks from the front, so a newer type hides an older one of the same code.
  FileTypeRegistry::List().Prepend(this);
}

FileType::~FileType() { FileTypeRegistry::List().Remove(this); }

short FileType::Identify(const NFSName& file, FileTypePtr* outType) {
  short ok = 0;
  if (!file.IsNull()) {
    MBString own;
    file->NativeName(own);
    // The name is tested first, so the content of a file with another extension is not probed.
    ok = MatchesExtension(own) && ProbeContent(file) ? 1 : 0;
  }
  if (outType) *outType = ok ? FileTypePtr(this) : FileTypePtr::ConstructUnknown();
  return ok;
}

short FileType::MatchesExtension(const MBString& fileName) {
  const int32_t dot = LastDot(fileName);
  if (dot < 0) return 0;
  const uint32_t n = fileName.CharCount();
  // A name that ends in its dot has no extension. For "photo.jpg" the dot is at 5 of 9 characters,
  // so the last 9 - 5 - 1 = 3 are compared. A name such as ".jpg" does match, with its dot at 0.
  if (uint32_t(dot) + 1 >= n) return 0;
  return fileName.Right(n - uint32_t(dot) - 1).Compare(mExtension, 2) == 0 ? 1 : 0;
}

// With the extension "jpg", "photo" and "photo." both become "photo.jpg", "photo.JPG" stays as it
// is, and "photo.tif" becomes "photo.tif.jpg" because a different ending counts as part of the
// name. A dot at the very start does not count as a separator, so ".jpg" becomes ".jpg.jpg".
void FileType::ApplyExtension(MBString& fileName) {
  const int32_t dot = LastDot(fileName);
  const uint32_t n = fileName.CharCount();
  MBString suffix = String(".") + mExtension;
  if (dot <= 0) {
    fileName += suffix;
  } else if (uint32_t(dot) == n - 1) {
    fileName = fileName.Left(uint32_t(dot));
    fileName += suffix;
  } else if (fileName.Right(n - uint32_t(dot) - 1).Compare(mExtension, 2) != 0) {
    fileName += suffix;
  }
}

// Accepts every file, so the extension alone decides unless a derived type overrides this.
short FileType::ProbeContent(const NFSName&) { return 1; }

void FileType::ApplyToFile(const NFSName&) {}

MBString FileType::GetExtension() const { return mExtension; }

uint32_t FileType::GetTypeCode() const { return mCode; }

uint32_t FileType::GetSaveCode() const {
  switch (mCode) {
    case TypeCode("MLPI"):
    case TypeCode("MLSE"):
    case TypeCode("MLVI"):
    case TypeCode("WSHR"):
      return TypeCode("JPEG");
    default:
      return mCode;
  }
}

String FileType::GetName() const { return mName; }

// Neither the name nor the content is looked at, so a null reference is accepted too.
short AllFilesType::Identify(const NFSName&, FileTypePtr* outType) {
  if (outType) *outType = FileTypePtr(this);
  return 1;
}

// ---------------------------------------------------------------------------------------------

FileTypePtr FileTypePtr::ConstructFromCode(uint32_t code) {
  if (FileType* t = FileTypeRegistry::Find(code)) return FileTypePtr(t);
  return FileTypePtr(FileTypeRegistry::CreateType(code, FileTypeName(code), String()));
}

// When the code is already registered, the existing type keeps its own name and extension and the
// ones given here are ignored.
FileTypePtr FileTypePtr::Construct(const String& name, const String& extension, uint32_t code) {
  if (FileType* t = FileTypeRegistry::Find(code)) return FileTypePtr(t);
  return FileTypePtr(FileTypeRegistry::CreateType(code, name, extension));
}

short FileTypePtr::operator==(const FileTypePtr& other) const {
  return Get()->GetTypeCode() == other.Get()->GetTypeCode() ? 1 : 0;
}

void NameFileTypesInDialogs() {
  // In code order, so that of the codes sharing an extension the first names it.
  for (const auto& k : kKnownTypes) {
    // The entry for all files has a pattern here instead of an extension, so there is nothing to
    // name.
    if (std::strcmp(k.extension, "*") == 0) continue;
    String name;
    LoadResString(name, k.nameId);
    xvt_file_set_type_name(k.extension, name.CStr());
  }
}
