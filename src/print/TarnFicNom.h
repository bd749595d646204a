#pragma once
// A file reference that finds its file again when it has gone missing: a same-named file found by a
// search over the volumes becomes the reference's file, once it is accepted.
#include <cstdint>

#include "foundation/FicNom.h"
#include "foundation/Search.h"

class TarnFicNom : public FicNom {
 public:
  using FicNom::FicNom;
  TarnFicNom(const FicNom& other) : FicNom(other) {}

  // 0 when the reference now names a found file; -43 otherwise (no name, the file present, or
  // nothing found or accepted), with the reference unchanged. With an observer the search is the
  // observer's (its dialog asks); without one every candidate is put to the user first.
  int32_t Locate(SearchObserver* observer) override;
};

// Asks whether a found file (native path) should stand for the missing one; the program's answer
// is the toolkit's question box. Without an answer a candidate is not taken.
using LocateConfirm = bool (*)(const char* missingName, const char* candidatePath);
void SetLocateConfirm(LocateConfirm confirm);
bool AskToUseFoundFile(const char* missingName, const char* candidatePath);
// The search over every volume behind a locate without an observer (SearchAllVolumes).
using LocateSearch = int32_t (*)(const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                                 SearchObserver* observer);
void SetLocateSearch(LocateSearch search);
