// links: exchange
// coverage floor: 943
// A project file as the open dialog's preview and the export paths read it without opening the
// project: the page settings for its size, the stored thumbnail for its preview, the photo list the
// Gallery's information window shows. Damaged files are
// refused; the thumbnail's stored size never decides an allocation beyond the chunk's bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFile.h"
#include "exchange/formats/ProjectFileImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile f(data, size);
  if (!f.ok()) return 0;
  TProjectFileImage project{NFSName(f.path())};
  project.OpenAsSource();
  std::vector<uint32_t> px(40 * 30 + 16, 0xA5A5A5A5u);
  PixelBuffer b{px.data(), 40, 30, 40};
  int32_t err = 0;
  project.DrawFittedInto(b, err, nullptr, nullptr);
  for (const NFSName& photo : ReadProjectPhotoList(NFSName(f.path())))
    if (photo.IsNull()) abort();
  for (size_t i = 40 * 30; i < px.size(); ++i)
    if (px[i] != 0xA5A5A5A5u) abort();
  return 0;
}
