// links: platform_xvt
// coverage floor: 179
// Font descriptors stored in projects: any text is taken or refused, and what is taken writes a
// descriptor that reads back to the same font.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xvt/xvt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  XVT_FNTID f = xvt_font_create();
  if (xvt_font_set_descriptor(f, text.c_str())) {
    char buf[4096];
    long n = xvt_font_get_descriptor(f, buf, sizeof buf);
    if (n < static_cast<long>(sizeof buf)) {
      XVT_FNTID g = xvt_font_create();
      if (!xvt_font_set_descriptor(g, buf)) abort();
      if (xvt_font_get_size(g) != xvt_font_get_size(f) || xvt_font_get_style(g) != xvt_font_get_style(f))
        abort();
      char a[1024], b[1024];
      xvt_font_get_family(f, a, sizeof a);
      xvt_font_get_family(g, b, sizeof b);
      if (std::string(a) != b) abort();
      xvt_font_destroy(g);
    }
  }
  xvt_font_destroy(f);
  return 0;
}
