// links: foundation exchange
// coverage floor: 1345
// Reads "NEWF" and "OLDF" file-reference records and "TARt" thumbnail lists.
#include <cstdint>

#include "FuzzFile.h"
#include "foundation/ChunkStream.h"
#include "foundation/FileThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  ChunkStream s(ref, BinaryStream::kRead, data[0] & 1 ? 0 : 2048);
  switch (data[0] >> 1 & 3) {
    case 0: {
      FicNom out;
      while (!s.ReadFileRef(out, ChunkTag("NEWF"))) {
      }
      break;
    }
    case 1: {
      FicNom out;
      while (!s.ReadFileRef(out, ChunkTag("OLDF"))) {
      }
      break;
    }
    default: {
      FileThumbnailList list;
      list.Read(s, (data[0] & 8) != 0);
      list.Count();
      break;
    }
  }
  PurgeNameDataCache();  // names read from the input stay out of the cache
  return 0;
}
