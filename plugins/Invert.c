/* Invert: every colour byte becomes 255 minus itself, strip by strip through start and continue. */
#include <string.h>

#include "ModuleKit.h"

/* Start only asks for the first band; each continue inverts the band now in the buffers, reports
   progress and asks for the next. The position is kept in the record's out_rect alone, so it must
   survive from one call to the next. */
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(6),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 7), 6, 'I', 'n', 'v', 'e', 'r', 't', 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'C', 'o', 'l', 'o', 'r', ' ', 'E', 'f', 'f', 'e', 'c', 't', 's', 0, 0,
    TQ_PROP('v', 'e', 'r', 's', 4), TQ_U32(0x00040000),
    TQ_PROP('m', 'o', 'd', 'e', 2), 0x70, 0x00, 0, 0,
    TQ_PROP('w', 'x', '8', '6', 11), 'P', 'l', 'u', 'g', 'i', 'n', 'M', 'a', 'i', 'n', 0, 0);

enum { kBand = 64 };

static void invert(TqFilterRecord* r) {
  const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = (const uint8_t*)r->in_data + (long)y * r->in_row_bytes;
    uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
    /* Three planes are requested, so a row holds w * 3 colour bytes; rows are stepped by
       row_bytes, which may be larger. */
    for (int x = 0; x < w * 3; ++x) d[x] = (uint8_t)(255 - s[x]);
  }
}

TQ_EXPORT void PluginMain(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  switch (selector) {
    case TQ_SELECT_PREPARE:
      r->buffer_space = 0;
      break;
    case TQ_SELECT_START:
      tq_set_rgb_planes(r);
      r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, kBand);
      break;
    case TQ_SELECT_CONTINUE: {
      invert(r);
      if (r->update_progress) r->update_progress(r->out_rect.bottom - r->filter_rect.top,
                                                 r->filter_rect.bottom - r->filter_rect.top);
      /* This comes after the progress report, which needs the old out_rect. An image of 150 rows
         gives bands ending at 64, 128 and 150, then an empty rectangle. */
      r->in_rect = r->out_rect = tq_next_strip(r, r->out_rect.bottom, kBand);
      break;
    }
    default:
      break;
  }
}
