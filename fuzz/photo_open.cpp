// links: exchange
// coverage floor: 6341
// A photo as the file services open it for insertion: any bytes under a photo name, identified by
// the handler list, test-opened, then streamed into a FlashPix working copy through the image
// cache, and drawn fitted into a preview. Each step fails with a code or succeeds; nothing else:
// no program is started (stand-ins on PATH record any start) and the working copy never grows
// past what the photo's size allows.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "engine/images/ImageObject.h"
#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

class Quiet : public ReportSink {
 public:
  int32_t Report(int32_t, int32_t) override { return 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t, int32_t) override { return 0; }
};

// Programs a file's content could have started: each stand-in leaves a mark when run.
const std::string& StartMark() {
  static const std::string mark = [] {
    const std::string made = MadeTempFolder("fuzz_photo_bin_");
    if (made == "/tmp") abort();
    const char* dir = made.c_str();
    for (const char* name : {"gs", "gsx", "pdftoppm", "rsvg-convert", "inkscape", "dcraw", "html2ps", "xdg-open"}) {
      const std::string p = std::string(dir) + "/" + name;
      if (FILE* f = std::fopen(p.c_str(), "w")) {
        std::fprintf(f, "#!/bin/dash\ntouch '%s/started'\n", dir);
        std::fclose(f);
      }
      chmod(p.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    setenv("PATH", (std::string(dir) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    return std::string(dir) + "/started";
  }();
  return mark;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static const char* const kNames[] = {"in.jpg", "in.png", "in.bmp", "in.gif", "in.tif", "in.tga", "in.pcx", "in.ras",
                                       "in.wpg", "in.wmf", "in.ico", "in.cur", "in.jpg", "in.png", "in.tif", "in.jpg"};
  static bool started = (ToolkitInit(), true);
  (void)started;
  const std::string& mark = StartMark();
  char dir[] = "/tmp/fuzz_photo_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string path = std::string(dir) + "/" + kNames[data[0] & 15];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  {
    TFileServices services(NFSName((std::string(dir) + "/cache").c_str()), 1u << 30);
    services.RegisterHandlers();
    Quiet quiet;
    const NFSName name(path.c_str());
    const FileTypePtr type = services.IdentifyFile(name);
    if (services.CanOpenImage(name, type, &quiet)) {
      std::unique_ptr<TImageObject> object(services.OpenImageObject(name, type));
      if (object && object->OpenAsSource() == 0 &&
          uint64_t(object->GetWidth()) * object->GetHeight() <= (uint64_t(1) << 22)) {
        FicNom copy;
        if (services.GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")), FicNom(name, type),
                                    nullptr, &quiet) == 0) {
          // A working copy holds at most a few bytes a pixel of its 64 x 64 tiles (a narrow photo's
          // tiles are mostly padding).
          MBString cachePath;
          copy->GetNativePath(cachePath);
          struct stat st {};
          const uint64_t paddedW = (uint64_t(object->GetWidth()) + 63) / 64 * 64;
          const uint64_t paddedH = (uint64_t(object->GetHeight()) + 63) / 64 * 64;
          if (::stat(cachePath.CStr(), &st) == 0 && uint64_t(st.st_size) > paddedW * paddedH * 8 + (1u << 20))
            abort();
          services.ReleaseEntry(copy);
        }
        std::vector<uint32_t> pixels(64 * 48 + 16, 0xA5A5A5A5u);
        PixelBuffer b{pixels.data(), 64, 48, 64};
        int32_t err = 0;
        object->DrawFittedInto(b, err, nullptr, &quiet);
        for (size_t i = 64 * 48; i < pixels.size(); ++i)
          if (pixels[i] != 0xA5A5A5A5u) abort();
      }
    }
  }
  if (access(mark.c_str(), F_OK) == 0) abort();  // the content started a program
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  return 0;
}
