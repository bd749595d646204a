#pragma once
// A file reference to a TARN file; it finds a missing file again as every file reference does.
#include "foundation/FicNom.h"
#include "foundation/FileType.h"

class TarnFicNom : public FicNom {
 public:
  // A reference made here names a TARN file.
  TarnFicNom() : FicNom(NFSName(), TarnType()) {}
  explicit TarnFicNom(const NFSName& name) : FicNom(name, TarnType()) {}
  TarnFicNom(const NFSName& name, const FileTypePtr& type) : FicNom(name, type) {}
  TarnFicNom(const FicNom& other) : FicNom(other) {}

  static FileTypePtr TarnType() { return FileTypePtr::ConstructFromCode(TypeCode("TARN")); }
};
