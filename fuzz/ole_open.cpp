// coverage floor: 1245
// Opens a compound file from the input bytes and walks every storage and stream.
// links: platform_ole
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ole/ole.h"

namespace {

// Walks depth first, one storage per call. An element is either a storage, opened and walked one
// level deeper, or a stream, read to its end. The root is depth 0, so levels 0 to 32 are listed
// and anything below is left, which bounds the recursion on nested or looping directories.
void Walk(IStorage* stg, int depth) {
  if (depth > 32) return;
  IEnumSTATSTG* en = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &en))) return;
  STATSTG st;
  std::vector<uint8_t> buf(8192);
  while (en->Next(1, &st, nullptr) == S_OK) {
    if (st.type == STGTY_STORAGE) {
      IStorage* sub = nullptr;
      if (SUCCEEDED(stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                     nullptr, 0, &sub))) {
        Walk(sub, depth + 1);
        sub->Release();
      }
    } else {
      IStream* s = nullptr;
      if (SUCCEEDED(stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                    &s))) {
        ULONG got = 0;
        while (SUCCEEDED(s->Read(buf.data(), static_cast<ULONG>(buf.size()), &got)) && got) {
        }
        // STATFLAG_DEFAULT makes Stat allocate the name, so it must be freed here.
        STATSTG ss;
        if (SUCCEEDED(s->Stat(&ss, STATFLAG_DEFAULT))) CoTaskMemFree(ss.pwcsName);
        s->Release();
      }
    }
    // The enumerator hands over this name, which both branches need for opening, so it is freed
    // only after them.
    CoTaskMemFree(st.pwcsName);
  }
  en->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One memory file serves every input; truncating it first keeps a shorter input from ending in
  // the previous one's tail.
  static int fd = memfd_create("ole_open", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  LPOLESTR wpath = OleStrFromUtf8(path);
  IStorage* root = nullptr;
  if (SUCCEEDED(StgOpenStorage(wpath, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &root))) {
    Walk(root, 0);
    root->Release();
  }
  // The same bytes opened for writing: changing a stream must not crash either.
  if (SUCCEEDED(StgOpenStorage(wpath, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE |
                                                   STGM_TRANSACTED, nullptr, 0, &root))) {
    IStream* s = nullptr;
    if (SUCCEEDED(root->CreateStream(u"fz", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                     0, 0, &s))) {
      // 5000 bytes lie above the format's 4096-byte mini stream cutoff.
      std::vector<uint8_t> bytes(5000, 0xAB);
      s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
      s->Release();
    }
    // Walks the same open root, so the uncommitted stream is visited too.
    Walk(root, 0);
    root->Release();  // not committed: nothing reaches the input
  }
  CoTaskMemFree(wpath);
  return 0;
}
