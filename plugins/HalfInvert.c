/* Top Half Invert: inverts the top half of the image and leaves the rest to the host, which copies
 * the source into the result. Its description carries the usual filter-case information ("fici"). */
#include "ModuleKit.h"

#define TQ_CASE_INFO 1, 1, 0, 0 /* input handling, output handling, flag bytes: copy to destination */

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(5),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 16), 15, 'T', 'o', 'p', ' ', 'H', 'a', 'l', 'f', ' ', 'I', 'n', 'v', 'e', 'r', 't',
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'C', 'o', 'l', 'o', 'r', ' ', 'E', 'f', 'f', 'e', 'c', 't', 's', 0, 0,
    TQ_PROP('f', 'i', 'c', 'i', 28), TQ_CASE_INFO, TQ_CASE_INFO, TQ_CASE_INFO, TQ_CASE_INFO, TQ_CASE_INFO,
    TQ_CASE_INFO, TQ_CASE_INFO,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

static int half(const TqFilterRecord* r) { return r->filter_rect.top + (r->filter_rect.bottom - r->filter_rect.top) / 2; }

static TqRect16 next(const TqFilterRecord* r, int top) {
  if (top >= half(r)) return tq_rect(0, 0, 0, 0);
  return tq_rect(top, r->filter_rect.left, tq_min(top + 32, half(r)), r->filter_rect.right);
}

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector == TQ_SELECT_START) {
    tq_set_rgb_planes(r);
    r->in_rect = r->out_rect = next(r, r->filter_rect.top);
  } else if (selector == TQ_SELECT_CONTINUE) {
    const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = (const uint8_t*)r->in_data + (long)y * r->in_row_bytes;
      uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
      for (int x = 0; x < w * 3; ++x) d[x] = (uint8_t)(255 - s[x]);
    }
    r->in_rect = r->out_rect = next(r, r->out_rect.bottom);
  }
}
