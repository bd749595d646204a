#pragma once
// Where image operations hand their error codes: the application's error reporter implements it.
#include <cstdint>

#include "foundation/FileType.h"
#include "foundation/NFSName.h"

class ReportSink {
 public:
  enum Kind : int32_t { kReportOnly = 0, kOfferRetry = 3 };
  virtual ~ReportSink() = default;
  // Shows the code's message; with kOfferRetry the answer 1 asks for a retry, else 0.
  virtual int32_t Report(int32_t code, int32_t kind) = 0;
  // The same, naming a file and its type in the message.
  virtual int32_t ReportFile(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t kind) = 0;
  // Forgets the last code shown.
  virtual void ClearCode() {}
};
