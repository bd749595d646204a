// coverage floor: 832
// Reads any bytes as the shared-object chunk body (the project's "BDMQ" body and the swap file's
// chunks), with an object type that reads a counted block, then locks, swaps and reads back.
// links: engine
#include <cstdint>
#include <vector>

#include "OneFolder.h"
#include "engine/images/SharedObjects.h"
#include "foundation/BinaryStream.h"
#include "foundation/ChunkStream.h"

namespace {
class Block : public SharedObject {
 public:
  uint32_t GetTypeCode() override { return TypeCode("MSQ2"); }
  void GetInfo(int32_t& a, int32_t& b) override {
    a = int32_t(data.size());
    b = 0;
  }
  bool Write(BinaryStream& s) override {
    s.WriteBE32(uint32_t(data.size()));
    return !s.Write(data.data(), uint32_t(data.size()));
  }
  bool Read(BinaryStream& s, uint32_t) override {
    uint32_t n = 0;
    if (s.ReadBE32(n) || n > (1u << 16)) return false;
    data.resize(n);
    return !s.Read(data.data(), n);
  }
  std::vector<uint8_t> data;
};
SharedObject* Make(uint32_t tag) { return tag == TypeCode("MSQ2") ? new Block : nullptr; }
uint64_t Plenty(const NFSName&) { return uint64_t(1) << 30; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFolder folder;
  SetSharedObjectFactory(Make);
  TSharedObjectTable::SetFreeSpaceProbe(Plenty);
  const std::string path = folder.File("body.bin");
  if (!PutInput(path, data, size)) return 0;
  TSharedObjectTable table;
  {
    ChunkStream in(FicNom(NFSName(path.c_str()), FileTypePtr()), BinaryStream::kRead);
    if (in.Error() == 0) table.ReadAll(in);
  }
  for (uint32_t i = 1; i < table.Count(); ++i) table.AddRef(int32_t(i));
  table.SwapOut();
  for (uint32_t i = 1; i < table.Count(); ++i) {
    table.Lock(int32_t(i));
    table.Unlock(int32_t(i));
  }
  for (uint32_t i = 1; i < 64 && table.Count() > 1; ++i) table.Release(int32_t(table.Count() - 1));
  return 0;
}
