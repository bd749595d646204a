// coverage floor: 1532
// Reads any bytes as a list of picture chunks ("TARN", any version) through the image-file service.
// links: engine
#include <cstdint>
#include <cstdio>
#include <vector>

#include "OneFolder.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "foundation/ChunkStream.h"
#include "imagekit/core/PTile.h"

// Writes the input to a project file, reads one outer chunk header, then lets the image-file
// service read up to 64 pictures from what follows. The service and folder outlive a call, so each
// run has to hand back its pictures and purge the tiles before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFolder folder;
  static TImageFileService* service = new TImageFileService(nullptr, nullptr, nullptr, nullptr);
  const std::string path = folder.File("project.vox");
  if (!PutInput(path, data, size)) return 0;
  TImagePicture caller(nullptr, nullptr, FicNom(), true);
  {
    // The service is shared by all runs, so ids from an earlier input must not carry over.
    service->ResetSaveIds();
    ChunkStream in(FicNom(NFSName(path.c_str()), FileTypePtr()), BinaryStream::kRead);
    if (in.Error() == 0) {
      ChunkInfo* top = in.ReadChunkHeader();
      std::vector<TImagePicture*> read;
      TImagePicture* p = &caller;
      for (int n = 0; n < 64 && service->ReadChunk(in, p, nullptr, nullptr, nullptr); ++n) {
        if (p != &caller) read.push_back(p);
        int32_t x0, y0, x1, y1, h, w;
        p->GetCropRect(x0, y0, x1, y1);
        p->GetSize(h, w);
        // Each read starts from the caller's picture; a different pointer afterwards is a picture
        // to close later.
        p = &caller;
      }
      if (top) in.FreeChunkInfo(top);
      for (TImagePicture* q : read) service->ClosePicture(q);
    }
  }
  while (service->First()) service->ClosePicture(service->First());
  PTile::PurgeTiles(nullptr, true);
  return 0;
}
