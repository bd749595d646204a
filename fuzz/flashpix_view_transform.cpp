// coverage floor: 4374
// The view file's transform parameters: a small view file is made once; each input rewrites its
// aspect ratio, region, filtering, spatial transform, colour twist and contrast (each present or
// not, as a float, a float vector of any length or another type, with any float bits), then the
// view is opened and read through its transform.
// links: imagekit_flashpix
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEValues.h"

namespace {

// Hands out the input as bytes and floats that steer edits to a view file, giving zeros once it
// runs out, so short inputs still finish. The template file is built once and kept in memory;
// every run writes it back to the same path, edits its transform properties, then opens and reads
// it. The editing object goes out of scope before the view opens that path.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  float Float() {
    uint32_t bits = 0;
    // The first byte ends up highest: 3F 80 00 00 gives 1.0f, and NaN or infinity bits pass
    // through unchanged.
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

std::vector<char> Template(const std::string& path) {
  {
    FPXImageView v(Name(path), 96, 64, 11.811024f, 0, 0xFFFFFF00u, 0, 1, 0);
    std::vector<uint8_t> px(96 * 64 * 4);
    // The pattern wraps at 256: index 37 gives 259, stored as 3.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
    if (v.Image()) v.Image()->WriteRectangle(0, 0, 95, 63, px.data(), -1, 0);
    v.Close();
  }
  // Read back only after Close and the end of the view's scope.
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gToolkitContext) ToolkitInit();
  static const std::string path = [] {
    return MadeTempFolder("fuzz-view") + "/view.fpx";
  }();
  // Depends on the toolkit and path set up above; runs on the first call only.
  static const std::vector<char> bytes = Template(path);
  if (bytes.empty()) abort();
  {
    // Truncating and rewriting keeps one input's edits from reaching the next.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  Input in{data, size};
  {
    PFileFlashPixView f(Name(path), nullptr, 2);
    const uint32_t ids[] = {kFPXViewAspectRatio, kFPXViewRegion, kFPXViewFiltering,
                            kFPXViewSpatial,     kFPXViewColorTwist, kFPXViewContrast};
    for (uint32_t id : ids) {
      // One byte per property picks its form by remainder: 0 untouched, 1 float, 2 float vector, 3
      // integer.
      const uint8_t form = in.Byte();
      OLEProperty* p = nullptr;
      if (form % 4 == 0) continue;  // left as written
      if (form % 4 == 1) {
        if (f.NewTransformProperty(id, VT_R4, &p)) p->SetFloat(in.Float());
      } else if (form % 4 == 2) {
        // Length is 0 to 23, so empty vectors and ones of the wrong length both occur.
        const uint32_t count = in.Byte() % 24;
        OLEVector* v = OLEAllocVector(VT_R4, count);
        if (!v) continue;
        for (uint32_t i = 0; i < count; ++i) static_cast<float*>(v->pElems)[i] = in.Float();
        if (f.NewTransformProperty(id, VT_VECTOR | VT_R4, &p)) p->SetVector(v);
        OLEFreeVector(v, VT_VECTOR | VT_R4);
      } else {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | in.Byte();
        // The same four-byte pattern a float would use, stored under an integer type.
        if (f.NewTransformProperty(id, VT_UI4, &p)) p->SetUInt32(bits);
      }
    }
  }
  {
    FPXImageView view(Name(path), nullptr, nullptr);
    if (view.errorNumber == 0 && view.Image()) {
      uint8_t corner[16 * 16 * 4];
      // Corner coordinates are inclusive, so 0 to 15 fills the 16 by 16 buffer at four bytes a
      // pixel.
      view.Image()->ReadRectangle(0, 0, 15, 15, corner, 0);
      std::vector<uint8_t> box(32 * 24 * 4);
      view.Image()->ReadScaledImage(box.data(), 32, 32, 24, nullptr, 0, nullptr);
    }
    view.Close();
  }
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  return 0;
}
