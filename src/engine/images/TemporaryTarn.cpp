// The copy detour through a temporary TARN file, for two sequential sides.
#include <algorithm>

#include "engine/images/FileImageObject.h"
#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "foundation/PrivateTemp.h"

int16_t CopyThroughTemporaryTarn(TImageObject* S, TImageObject* D, int32_t& err, TProgressMonitor* progress,
                                 ReportSink* reporter) {
  NFSName name;
  if (!MakePrivateTempFile("TemporaryTARN.trn", name)) {
    err = kErrWrite;
    return 0;
  }
  int16_t ok = 0;
  {
    TTarnImageObject temp(name, S->GetWidth(), S->GetHeight(), S->GetResolution());
    // Both sides were begun by the copy: the two passes run their loops directly, so each side
    // sees the one Begin and End it expects. Only the temporary file is begun and ended here.
    if (progress) {
      const uint64_t work = S->GetSourceWork() + temp.GetDestWork() + temp.GetSourceWork() + D->GetDestWork();
      progress->Begin(uint32_t(std::min<uint64_t>(work, UINT32_MAX)));
    }
    err = 0;
    if (!temp.BeginAsDest(err, S->FullRect())) {
      temp.ReportError(err, reporter, ReportSink::kReportOnly);
    } else {
      TransferLoop first = ChooseTransferLoop(S, &temp);
      if (first(S, &temp, err, progress, reporter)) {
        ok = temp.EndAsDest(err, progress);
        if (!ok) temp.ReportError(err, reporter, ReportSink::kReportOnly);
      } else {
        temp.AbortDest();
      }
    }
    if (ok) {
      ok = 0;
      err = 0;
      if (!temp.BeginAsSource(err, D->FullRect())) {
        temp.ReportError(err, reporter, ReportSink::kReportOnly);
      } else {
        TransferLoop second = ChooseTransferLoop(&temp, D);
        const int16_t moved = second(&temp, D, err, progress, reporter);
        if (moved) {
          int32_t endErr = 0;
          temp.EndAsSource(endErr);
          err = kErrNoMoreBands;
          ok = 1;
        } else {
          temp.AbortSource();
        }
      }
    }
  }
  if (name->Exists()) name->Delete();
  return ok;
}
