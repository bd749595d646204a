#pragma once
// A file reference whose type is TARN unless it copies another reference's; the toolkit's
// hierarchical images keep their file name in one. It finds a missing file again as every file
// reference does.
#include "foundation/FicNom.h"
#include "foundation/FileType.h"

class TarnFileName : public FicNom {
 public:
  TarnFileName() : FicNom(NFSName(), TarnType()) {}
  explicit TarnFileName(const NFSName& name) : FicNom(name, TarnType()) {}
  TarnFileName(const NFSName& name, const FileTypePtr& type) : FicNom(name, type) {}
  // The other reference's name data and type.
  TarnFileName(const FicNom& other) : FicNom(other) {}

  static FileTypePtr TarnType() { return FileTypePtr::ConstructFromCode(TypeCode("TARN")); }
};
