/* Edge Probe: each output tile takes two pixels of its input area, which reaches five pixels past
 * the tile on every side: the one five up and to the left and the one five down and to the right.
 * Tile by tile the areas ask for the edge repeated, white or black beyond the image, and all three
 * planes or the green one alone, so that the result shows what the host gave past the edges. */
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 11), 10, 'E', 'd', 'g', 'e', ' ', 'P', 'r', 'o', 'b', 'e', 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

enum { kReach = 5 };

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  const int tw = r->in_tile_width > 0 ? r->in_tile_width : 64, th = r->in_tile_height > 0 ? r->in_tile_height : 64;
  static const int16_t paddings[4] = {TQ_PAD_EDGE, 255, 0, TQ_PAD_EDGE};
  const TqRect16 f = r->filter_rect;
  int n = 0;
  for (int top = f.top; top < f.bottom; top += th)
    for (int left = f.left; left < f.right; left += tw, ++n) {
      const int green = n % 2;
      r->out_lo_plane = 0, r->out_hi_plane = 2;
      r->in_lo_plane = r->in_hi_plane = 1;
      if (!green) r->in_lo_plane = 0, r->in_hi_plane = 2;
      r->input_padding = paddings[n % 4];
      r->out_rect = tq_rect(top, left, tq_min(top + th, f.bottom), tq_min(left + tw, f.right));
      r->in_rect = tq_rect(r->out_rect.top - kReach, r->out_rect.left - kReach, r->out_rect.bottom + kReach,
                           r->out_rect.right + kReach);
      if ((*result = r->advance_state()) != 0) return;
      const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const int p = green ? 0 : c;
            const uint8_t* in = (const uint8_t*)r->in_data;
            const uint8_t a = in[(long)y * r->in_row_bytes + x * r->in_col_bytes + p];
            const uint8_t b = in[(long)(y + 2 * kReach) * r->in_row_bytes + (x + 2 * kReach) * r->in_col_bytes + p];
            ((uint8_t*)r->out_data)[(long)y * r->out_row_bytes + x * 3 + c] = (uint8_t)(a + 3 * b);
          }
    }
  r->in_rect = r->out_rect = tq_rect(0, 0, 0, 0);
}
