/* A module described only in the old form: a "PiMI" resource and a filter kind resource of the same
 * numeric name. It inverts the green plane only. */
#include "ModuleKit.h"

TQ_SECTION static const struct {
  uint8_t pimi_head[16];
  uint8_t pimi[28];
  uint8_t kind_head[16];
  uint8_t kind[16];
  uint8_t end[16];
} resources = {
    {TQ_RESOURCE_HEAD(TQ_TYPE('P', 'i', 'M', 'I'), 1, 28)},
    /* header bytes, the module name (the category), then version 4, minor 0, priority 0, sizes 16
     * and 0, supported modes RGB (bit 3), any host */
    {0, 0, 'O', 'l', 'd', ' ', 'S', 't', 'y', 'l', 'e', 0, TQ_U16(4), TQ_U16(0), TQ_U16(0), TQ_U16(16), TQ_U16(0),
     TQ_U16(0x0008), ' ', ' ', ' ', ' '},
    {TQ_RESOURCE_HEAD(TQ_TYPE5('_', '8', 'B', 'F', 'M'), 1, 16)},
    {0, 0, 'G', 'r', 'e', 'e', 'n', ' ', 'I', 'n', 'v', 'e', 'r', 't', 0, 0},
    {TQ_TABLE_END}};

TQ_EXPORT void ENTRYPOINT1(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector == TQ_SELECT_START) {
    r->in_lo_plane = r->in_hi_plane = r->out_lo_plane = r->out_hi_plane = 1;
    r->in_rect = r->out_rect = r->filter_rect;
  } else if (selector == TQ_SELECT_CONTINUE) {
    const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = (const uint8_t*)r->in_data + (long)y * r->in_row_bytes;
      uint8_t* d = (uint8_t*)r->out_data + (long)y * r->out_row_bytes;
      for (int x = 0; x < w; ++x) d[x] = (uint8_t)(255 - s[x]);
    }
    r->in_rect = r->out_rect = tq_rect(0, 0, 0, 0);
  }
}
