/* Blur: a 5 x 5 box blur over the image's tiles, each asked with two pixels of edge padding around
 * it; all the work happens in start through the host's advance-state procedure. */
#include "ModuleKit.h"

/* Start cuts the filter rectangle into tiles; for each it sets the output tile and a larger input
   area, calls advance_state, and lets blur_tile work from in_data to out_data. The record carries
   everything between these steps, so the rectangles must stay as set until blur_tile has run.
   Empty rectangles close the work. */
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(5),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 9), 8, 'B', 'o', 'x', ' ', 'B', 'l', 'u', 'r', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 5), 4, 'B', 'l', 'u', 'r', 0, 0, 0,
    TQ_PROP('m', 'o', 'd', 'e', 2), 0x10, 0x00, 0, 0,
    TQ_PROP('w', 'x', '8', '6', 9), 'B', 'l', 'u', 'r', 'E', 'n', 't', 'r', 0, 0, 0, 0);

enum { kRadius = 2 };

static void blur_tile(TqFilterRecord* r) {
  const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
  const int n = (2 * kRadius + 1) * (2 * kRadius + 1);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy <= 2 * kRadius; ++dy) {
          /* The input area starts kRadius rows above and kRadius columns left of the tile, so the
             window centred on output pixel (x, y) begins at input pixel (x, y) and no index is
             negative. */
          const uint8_t* s = (const uint8_t*)r->in_data + (long)(y + dy) * r->in_row_bytes;
          for (int dx = 0; dx <= 2 * kRadius; ++dx) sum += s[(x + dx) * 3 + c];
        }
        /* Adding n / 2 rounds to the nearest value: with n = 25 a sum of 62 gives 2 and 63 gives
           3. */
        d[x * 3 + c] = (uint8_t)((sum + n / 2) / n);
      }
  }
}

TQ_EXPORT void BlurEntr(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  const int tw = r->in_tile_width > 0 ? r->in_tile_width : 64, th = r->in_tile_height > 0 ? r->in_tile_height : 64;
  const TqRect16 f = r->filter_rect;
  tq_set_rgb_planes(r);
  r->input_padding = TQ_PAD_EDGE;
  /* Both divisions round up, so partial tiles count: 100 x 70 pixels in 64 x 64 tiles make 4. */
  const int total = ((f.bottom - f.top + th - 1) / th) * ((f.right - f.left + tw - 1) / tw);
  int done = 0;
  for (int top = f.top; top < f.bottom; top += th)
    for (int left = f.left; left < f.right; left += tw) {
      r->out_rect = tq_rect(top, left, tq_min(top + th, f.bottom), tq_min(left + tw, f.right));
      r->in_rect = tq_rect(r->out_rect.top - kRadius, r->out_rect.left - kRadius, r->out_rect.bottom + kRadius,
                           r->out_rect.right + kRadius);
      if ((*result = r->advance_state()) != 0) return;
      blur_tile(r);
      if (r->update_progress) r->update_progress(++done, total);
    }
  r->in_rect = r->out_rect = tq_rect(0, 0, 0, 0);
}
