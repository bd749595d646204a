// links: foundation exchange
// coverage floor: 1277
// Reads a chunk file as a tree: headers, skips, nested levels, floats, strings and file-reference
// records inside bodies; then reopens the top chunk of a copy and appends a child.
#include <cstdint>

#include "FuzzFile.h"
#include "foundation/ChunkStream.h"
#include "foundation/Str255.h"

namespace {

void ReadLevel(ChunkStream& s, int depth) {
  while (ChunkInfo* c = s.ReadChunkHeader()) {
    switch (c->tag & 7) {
      case 0:
      case 1:
        if (depth < 24) ReadLevel(s, depth + 1);
        break;
      case 2: {
        float f;
        s.ReadFloat(f);
        break;
      }
      case 3: {
        MBString text;
        s.ReadString(text);
        break;
      }
      case 4:
      case 5: {
        FicNom ref;
        s.ReadFileRef(ref, (c->tag & 1) ? ChunkTag("OLDF") : ChunkTag("NEWF"));
        break;
      }
      case 6: {
        ChunkInfo* again = s.ReadChunkAt(c->start + 4);
        s.FreeChunkInfo(again);
        s.Seek(c->start + 4);
        break;
      }
      default: {
        int16_t three[3];
        Str255 p;
        s.ReadThreeShorts(three);
        s.ReadPString(p);
        break;
      }
    }
    s.FreeChunkInfo(c);
    if (s.Error()) s.SetError(0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  {
    ChunkStream s(ref, BinaryStream::kRead, size & 1 ? 0 : 4096);
    s.IsLayeredFile();
    ReadLevel(s, 0);
    s.FreeCurrentChunk();
  }
  {
    ChunkStream s(ref, BinaryStream::kUpdate, 512);
    if (s.ReopenTopChunk()) {
      s.BeginChunk(ChunkTag("FUZZ"), ChunkTag("0001"));
      s.WriteFloat(1.5f);
      s.EndFile();
    }
  }
  PurgeNameDataCache();  // names read from the input stay out of the cache
  return 0;
}
