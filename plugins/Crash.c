/* A module that crashes: it inverts the first strip, which the host writes into the result, then
 * writes through a null pointer. */
#include "ModuleKit.h"

/* Start asks for a strip of 16 rows, the first continue inverts it and asks for the next, and a
   second continue fails before it touches its strip. The calls are counted in *data, which has to
   begin at zero and last from call to call. */
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 6), 5, 'C', 'r', 'a', 's', 'h', 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

/* The pointer itself is volatile, so the compiler can't assume it is still null and drop or
   replace the write. */
static int volatile* volatile nowhere;

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  *result = TQ_OK;
  if (selector == TQ_SELECT_START) {
    tq_set_rgb_planes(r);
    r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, 16);
  } else if (selector == TQ_SELECT_CONTINUE) {
    if (++*data > 1) *nowhere = 1;
    const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = (const uint8_t*)r->in_data + (long)y * r->in_row_bytes;
      uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
      for (int x = 0; x < w * 3; ++x) d[x] = (uint8_t)(255 - s[x]);
    }
    r->in_rect = r->out_rect = tq_next_strip(r, r->out_rect.bottom, 16);
  }
}
