// coverage floor: 600
// Reads any bytes as the image cache's index "cachfile.sic" (parsing only: nothing is dropped or
// deleted), then looks every entry up.
// links: foundation
#include <cstdint>

#include "OneFolder.h"
#include "foundation/ImageCache.h"

namespace {
class IndexOnly : public ImageCache {
 public:
  IndexOnly(const NFSName& folder) : ImageCache(folder, 1u << 30) {}
  bool AcceptEntry(const NFSName&, const FileTypePtr&) override { return false; }
  TImageObject* OpenImage(const NFSName&, const FileTypePtr&) override { return nullptr; }
  void Clear() {
    for (ImageCacheEntry* e : entries) delete e;
    entries.clear();
    totalSize = 0;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFolder folder;
  static IndexOnly* cache = new IndexOnly(NFSName((folder.root + "/cache").c_str()));
  const std::string path = folder.File("index.sic");
  if (!PutInput(path, data, size)) return 0;
  cache->LoadIndexFrom(NFSName(path.c_str()));
  for (uint32_t i = 0; i < cache->EntryCount(); ++i) {
    const ImageCacheEntry* e = cache->EntryAt(i);
    cache->IsFileInUse(e->cacheFile);
  }
  cache->Clear();
  return 0;
}
