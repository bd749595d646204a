#pragma once
// A file reference to a TARN file; it finds a missing file again as every file reference does.
#include "foundation/FicNom.h"

class TarnFicNom : public FicNom {
 public:
  using FicNom::FicNom;
  TarnFicNom(const FicNom& other) : FicNom(other) {}
};
