// links: imagekit_ole
// coverage floor: 1834
// Link property sets: the input is the "Custom Link" property set of a link storage in a file in
// a temporary folder that also holds files a link may name (beside it, below it and above it).
// The link is resolved for reading and for writing; nothing outside the folder may be reached.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TempFolder.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEStorage.h"
#include "ole/ole.h"

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::u16string Wide(const std::string& s) {
  LPOLESTR w = OleStrFromUtf8(s.c_str());
  std::u16string out(w);
  CoTaskMemFree(w);
  return out;
}

// A compound file with a storage "Data" holding a stream "Marker".
void MakeTarget(const std::string& path) {
  IStorage* root = nullptr;
  if (FAILED(StgCreateDocfile(Wide(path).c_str(), kCreate, 0, &root))) return;
  IStorage* data = nullptr;
  if (SUCCEEDED(root->CreateStorage(u"Data", kCreate, 0, 0, &data))) {
    IStream* s = nullptr;
    if (SUCCEEDED(data->CreateStream(u"Marker", kCreate, 0, 0, &s))) {
      s->Write("x", 1, nullptr);
      s->Release();
    }
    data->Release();
  }
  root->Release();
}

struct LinkFolders {
  std::string top, dir;
  LinkFolders() {
    top = MadeTempFolder("fuzz-links");
    dir = top + "/docs";
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/pics").c_str(), 0700);
    MakeTarget(dir + "/a.fpx");
    MakeTarget(dir + "/pics/a.fpx");
    MakeTarget(top + "/outside.fpx");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LinkFolders folder;
  const std::string path = folder.dir + "/w.fpx";
  IStorage* root = nullptr;
  if (FAILED(StgCreateDocfile(Wide(path).c_str(), kCreate, 0, &root))) return 0;
  IStorage* link = nullptr;
  if (SUCCEEDED(root->CreateStorage(u"L", kCreate, 0, 0, &link))) {
    link->SetClass(kOLELinkClass);
    IStream* s = nullptr;
    if (SUCCEEDED(link->CreateStream(u"\u0005Custom Link", kCreate, 0, 0, &s))) {
      s->Write(data, static_cast<ULONG>(size), nullptr);
      s->Release();
    }
    link->Release();
  }
  root->Release();
  struct stat before;
  if (stat((folder.top + "/outside.fpx").c_str(), &before) != 0) abort();
  for (DWORD mode : {DWORD(STGM_READ | STGM_SHARE_EXCLUSIVE), DWORD(STGM_READWRITE | STGM_SHARE_EXCLUSIVE)}) {
    OLEFile file(path.c_str(), nullptr);
    OLEStorage* r = nullptr;
    if (!file.OpenStorage(GUID_NULL, &r, mode)) continue;
    OLEStorage* l = nullptr;
    if (r->OpenStorage("L", &l, mode)) delete l;
    file.Release();
  }
  struct stat after;
  if (stat((folder.top + "/outside.fpx").c_str(), &after) != 0 || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_size != before.st_size)
    abort();  // a file above the linking file's folder was written
  return 0;
}
