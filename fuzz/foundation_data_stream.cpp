// links: foundation exchange
// coverage floor: 1138
// Reads the data-stream forms: strings, file names (colon path and volume identifier), file
// types, in either byte order.
#include <cstdint>

#include "FuzzFile.h"
#include "foundation/DataStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(file.path())));
  if (!s.Get() || s->Open(FileDataStream::kReadOnly, nullptr, 0)) return 0;
  const int order = data[0] & 1;
  s->SetDefaultByteOrder(data[0] >> 1 & 1);
  for (int i = 0; i < 64 && !s->Error(); ++i) {
    switch (((data[0] >> 2) + i) & 3) {
      case 0: {
        String text;
        s->ReadString(text, order);
        break;
      }
      case 1: {
        NFSName name;
        s->ReadFileName(name);
        break;
      }
      case 2: {
        FileTypePtr type;
        s->ReadFileType(type, order);
        break;
      }
      default: {
        int32_t v;
        s->ReadInt32(v, order);
        break;
      }
    }
  }
  PurgeNameDataCache();  // names read from the input stay out of the cache
  return 0;
}
