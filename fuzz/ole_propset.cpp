// coverage floor: 2139
// Reads a property set from the input bytes (the stream of a compound file) and uses every value.
// links: imagekit_ole platform_ole
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"

namespace {

void Use(OLEProperty* p) {
  char* text = nullptr;
  if (OLEDumpValue(p->value, &text)) OLEFree(text);
  FPXStr s;
  if (p->GetStr(&s)) FPXFreeRecord(&s);
  FPXWideArray w;
  if (p->GetWideStr(&w)) FPXFreeRecord(&w);
  FPXShortArray sa;
  if (p->GetShortArray(&sa)) FPXFreeRecord(&sa);
  FPXLongArray la;
  if (p->GetLongArray(&la)) FPXFreeRecord(&la);
  FPXRealArray ra;
  if (p->GetRealArray(&ra)) FPXFreeRecord(&ra);
  FPXClsIDArray ca;
  if (p->GetClsIdArray(&ca)) FPXFreeRecord(&ca);
  FPXStrArray sta;
  if (p->GetStrArray(&sta)) FPXFreeRecord(&sta);
  FPXWideStrArray wsa;
  if (p->GetWideStrArray(&wsa)) FPXFreeRecord(&wsa);
  FPXTableBlock32 t32;
  if (p->GetTable32(&t32)) FPXFreeRecord(&t32);
  FPXTableBlock16 t16;
  if (p->GetTable16(&t16)) FPXFreeRecord(&t16);
  FPXPatternBlock pb;
  if (p->GetPatterns(&pb)) FPXFreeRecord(&pb);
  FPXSizeBlock sb;
  p->GetSizeBlock(&sb);
  FPXDescriptionBlock db;
  p->GetDescription(&db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A real file in a private folder, removed before each input so that creating it makes a new
  // file instead of replacing one through a successor beside it.
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_ole_propset_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl) + "/set.fpx";
  }();
  static const bool removedAtExit = std::atexit([] {
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
  }) == 0;
  (void)removedAtExit;
  if (size > (1 << 20)) return 0;
  ::unlink(path.c_str());
  {
    OLEFile file(path.c_str(), nullptr);
    OLEStorage* root = nullptr;
    if (!file.CreateStorage(GUID_NULL, &root)) return 0;
    OLEStream* s = nullptr;
    if (!root->CreateStream("\x05P", &s)) return 0;
    s->Write(data, static_cast<uint32_t>(size));
    delete s;
    OLEPropertySet* set = nullptr;
    if (root->OpenPropertySet("\x05P", &set, STGM_READWRITE | STGM_SHARE_EXCLUSIVE)) {
      for (uint32_t id = 0; id < 64; ++id) {
        OLEProperty* p = nullptr;
        if (set->GetProperty(id, &p)) Use(p);
      }
      FILE* null = std::fopen("/dev/null", "w");
      if (null) {
        set->DumpHeader(null);
        std::fclose(null);
      }
      set->Commit();  // writing back what was read must not fail on its own values
      set->Revert();
      delete set;
    }
  }
  return 0;
}
