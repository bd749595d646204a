// coverage floor: 1165
// Restores collectables from arbitrary bytes through RWFile, stores what was read again, and reads
// the bytes as number texts.
// links: platform_rw
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "rw/RWBTreeDictionary.h"
#include "rw/RWCollectableInt.h"
#include "rw/RWFile.h"
#include "rw/RWHashDictionary.h"
#include "rw/RWLocale.h"
#include "rw/RWOrdered.h"

namespace {

// Every object reachable from p (the collections do not own their items).
void CollectReachable(RWCollectable* p, std::unordered_set<RWCollectable*>& seen) {
  // An explicit stack stands in for recursion, so deeply nested input cannot exhaust the call
  // stack.
  std::vector<RWCollectable*> todo{p};
  while (!todo.empty()) {
    RWCollectable* c = todo.back();
    todo.pop_back();
    // Null links are dropped, and an object already in seen is not expanded again, which ends
    // cycles and keeps a shared object in the set once.
    if (!c || !seen.insert(c).second) continue;
    auto pushPair = [](RWCollectable* k, RWCollectable* v, void* d) {
      auto* t = static_cast<std::vector<RWCollectable*>*>(d);
      t->push_back(k);
      t->push_back(v);
    };
    // The dictionaries are tried before the general collection case, so that both their keys and
    // their values are followed.
    if (auto* h = dynamic_cast<RWHashDictionary*>(c)) {
      h->applyToKeyAndValue(pushPair, &todo);
    } else if (auto* b = dynamic_cast<RWBTreeDictionary*>(c)) {
      b->applyToKeyAndValue(pushPair, &todo);
    } else if (auto* coll = dynamic_cast<RWCollection*>(c)) {
      coll->apply([](RWCollectable* i, void* d) { static_cast<std::vector<RWCollectable*>*>(d)->push_back(i); },
                  &todo);
    } else if (auto* a = dynamic_cast<RWCollectableAssociation*>(c)) {
      todo.push_back(a->key());
      todo.push_back(a->value());
    }
  }
}

// Opening this path gives a file its own offset, so reading starts at byte 0 although the write
// through in has moved that descriptor's offset to the end.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int in = memfd_create("rw_in", 0);
  int out = memfd_create("rw_out", 0);
  if (in < 0 || out < 0) return 0;
  if (size && write(in, data, size) != static_cast<ssize_t>(size)) return 0;
  {
    RWFile file(DescriptorPath(in).c_str(), "rb");
    RWFile sink(DescriptorPath(out).c_str(), "wb");
    std::vector<RWCollectable*> roots;
    for (int i = 0; i < 16 && !file.Error() && !file.Eof(); ++i) {
      RWCollectable* p = nullptr;
      file >> p;
      if (p) roots.push_back(p);
    }
    // One set serves every root, since two roots may reach the same object and it must be deleted
    // once.
    std::unordered_set<RWCollectable*> all;
    for (RWCollectable* r : roots) {
      // Measured for each root: with a binaryStoreSize of 4 the offset must advance by 7.
      long before = sink.CurOffset();
      sink << r;
      sink.Flush();
      // A stored object is its tag, its class id and exactly the bytes its size names.
      if (!sink.Error() && sink.CurOffset() - before != 3 + static_cast<long>(r->binaryStoreSize())) abort();
      CollectReachable(r, all);
    }
    // Deletion waits until every root is stored, because a later root may still point to objects
    // of an earlier one.
    for (RWCollectable* p : all) delete p;
  }
  close(in);
  close(out);

  // The copy supplies the terminating zero that data lacks; the conversions see only the text
  // before the first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  long l;
  double d;
  RWLocale::defaultLocale().stringToNum(RWCString(text.c_str()), &l);
  RWLocale::defaultLocale().stringToNum(RWCString(text.c_str()), &d);
  return 0;
}
