#pragma once
// A project file as an image object without opening the project: its size and resolution from the
// stored page settings, its preview from the thumbnail stored in the file.
#include <cstdint>
#include <vector>

#include "engine/images/FileImageObject.h"

class TProjectFileImage : public TFileImageObject {
 public:
  explicit TProjectFileImage(const NFSName& file);

  // 0; 13032 for a file that is no project or has no page settings. A page without a size
  // opens as 0 by 0 pixels.
  int32_t OpenAsSource() override;
  int32_t IsResolutionFree() override { return 1; }
  uint32_t GetFileTypeCode() override { return 0x564F5832; }  // "VOX2"
  // The stored thumbnail scaled into the whole buffer; 12031 when the file has none.
  int16_t DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                         ReportSink* reporter) override;
  int16_t FillCentred(const PixelBuffer& buffer, int32_t& err, ReportSink* reporter);

  // Thumbnails larger than this are taken for damage.
  static constexpr uint32_t kMostThumbnailPixels = 1u << 20;
};

// The photo files a project file uses, in the file's order, from its "IMTH" chunk; empty when the
// file cannot be read or lists none.
std::vector<NFSName> ReadProjectPhotoList(const NFSName& file);
