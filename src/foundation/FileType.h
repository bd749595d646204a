#pragma once
// File types: shared FileType objects named by four-character codes, the registry that lists
// every existing one (newest first), the factory of the known codes, and the FileTypePtr handle.
#include <cstdint>

#include "foundation/FourCharCode.h"
#include "foundation/List.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"

class NFSName;
class FileTypePtr;

// Four characters as a number, the first in the most significant byte.
constexpr uint32_t TypeCode(const char (&c)[5]) { return FourCharCode(c); }
constexpr uint32_t kUnknownTypeCode = 0xFFFFFFFFu;

class FileType : public TRefObject {
 public:
  // registeredCode: the code the registry finds the type by, when it is not the type's own code.
  FileType(const String& name, const String& extension, uint32_t code, uint32_t registeredCode = 0);
  ~FileType() override;
  FileType(const FileType&) = delete;
  FileType& operator=(const FileType&) = delete;

  // 1 when the file's own name carries the extension and the content probe accepts it; the out
  // type (when given) receives this type on success and the unknown type otherwise.
  virtual short Identify(const NFSName& file, FileTypePtr* outType);
  // 1 when the text after the last dot equals the extension, case ignored.
  virtual short MatchesExtension(const MBString& fileName);
  // Completes a name with "." and the extension (see the rules in the source).
  virtual void ApplyExtension(MBString& fileName);
  virtual short ProbeContent(const NFSName& file);
  // Applies the type to a file; does nothing on this system.
  virtual void ApplyToFile(const NFSName& file);
  virtual MBString GetExtension() const;
  virtual uint32_t GetTypeCode() const;
  // The code of the format actually written: "JPEG" for the e-mail and sharing kinds.
  virtual uint32_t GetSaveCode() const;
  virtual String GetName() const;
  // The code the type was requested by: "JPG2" for the JPEG variant read from stored references,
  // whose own code is "JPEG"; the registry keeps the two apart.
  uint32_t GetRegisteredCode() const { return mRegisteredCode; }

 private:
  String mName;
  String mExtension;
  uint32_t mCode;
  uint32_t mRegisteredCode;
};

// The type of code "????": identifies every file.
class AllFilesType : public FileType {
 public:
  using FileType::FileType;
  short Identify(const NFSName& file, FileTypePtr* outType) override;
};

class FileTypePtr : public SmartPtr<FileType> {
 public:
  FileTypePtr() = default;
  explicit FileTypePtr(FileType* type) : SmartPtr<FileType>(type) {}

  // The registered type for the code, else a new one from the factory with the code's name.
  static FileTypePtr ConstructFromCode(uint32_t code);
  // The registered type for the code, else a new one from the factory (name and extension are
  // used only for codes the factory does not know).
  static FileTypePtr Construct(const String& name, const String& extension, uint32_t code);
  static FileTypePtr ConstructUnknown() { return ConstructFromCode(kUnknownTypeCode); }
  static FileTypePtr ConstructFromPointer(FileType* type) { return FileTypePtr(type); }

  // Compare the held types' codes; both handles must hold a type.
  short operator==(const FileTypePtr& other) const;
  short operator!=(const FileTypePtr& other) const { return !(*this == other); }
};

class FileTypeRegistry {
 public:
  // The newest registered type of the code; none for code 0.
  static FileType* Find(uint32_t code);
  // The factory: a new type (no reference taken) or none without memory.
  static FileType* CreateType(uint32_t code, const String& name, const String& extension);
  static uint32_t Count();
  // The registry's list (holds no references).
  static ListHandle& List();
};

// The string-table id of a type code's display name (14000, "Unknown type", for others).
long FileTypeNameId(uint32_t code);
// The display name of a type code from the string table.
String FileTypeName(uint32_t code);
// The same name loaded into result; answers result.
String& FileTypeDisplayName(String& result, uint32_t code);
// Gives the file dialogs the display name of each known type's extension, shown as the type of
// files the desktop knows no type of (the program's own formats).
void NameFileTypesInDialogs();
