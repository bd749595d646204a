/* Invert Twice: inverts the pixels it finds in its output area, strip by strip, in two passes over
 * the image. On the second pass each strip's output holds the first pass's work, so the result is
 * the image as it was. */
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 13), 12, 'I', 'n', 'v', 'e', 'r', 't', ' ', 'T', 'w', 'i', 'c', 'e', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

/* Strips narrower than a tile: every other one starts inside a tile its neighbour wrote. */
enum { kBand = 24 };

static int pass;

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector == TQ_SELECT_START) {
    pass = 0;
    tq_set_rgb_planes(r);
    r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, kBand);
  } else if (selector == TQ_SELECT_CONTINUE) {
    const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
    for (int y = 0; y < h; ++y) {
      uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
      for (int x = 0; x < w * 3; ++x) d[x] = (uint8_t)(255 - d[x]);
    }
    r->in_rect = r->out_rect = tq_next_strip(r, r->out_rect.bottom, kBand);
    if (r->out_rect.bottom == 0 && pass++ == 0) r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, kBand);
  }
}
