/* Swap Red and Blue, through the buffer and handle suites: the parameters handle counts the runs,
 * each strip passes through a buffer of the host's pool. */
#include <string.h>

#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(5),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 18), 17, 'S', 'w', 'a', 'p', ' ', 'R', 'e', 'd', ' ', 'a', 'n', 'd', ' ', 'B', 'l', 'u', 'e', 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'C', 'o', 'l', 'o', 'r', ' ', 'E', 'f', 'f', 'e', 'c', 't', 's', 0, 0,
    TQ_PROP('m', 'o', 'd', 'e', 2), 0x10, 0x00, 0, 0,
    TQ_PROP('f', 'x', '8', '6', 9), 'S', 'w', 'a', 'p', 'M', 'a', 'i', 'n', 0, 0, 0, 0);

enum { kBand = 32 };

/* The buffer taken from the host's pool at start and kept across the continue calls until finish.
   Zero stands for no buffer, which is what finish checks before releasing. */
static TqBufferId scratch;

/* Three bytes per pixel with no padding: a filter area 100 pixels wide gives 300. */
static int32_t row_bytes(const TqFilterRecord* r) { return (r->filter_rect.right - r->filter_rect.left) * 3; }

TQ_EXPORT void SwapMain(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  switch (selector) {
    case TQ_SELECT_PARAMETERS:
      /* The run count lives in a handle that the host keeps between runs. */
      if (!r->parameters) {
        r->parameters = r->handle_procs->create(4);
        if (!r->parameters) {
          *result = TQ_ERR_MEMORY;
          return;
        }
        int32_t* count = (int32_t*)r->handle_procs->lock(r->parameters, 0);
        *count = 0;
        r->handle_procs->unlock(r->parameters);
      }
      break;
    case TQ_SELECT_PREPARE:
      /* Announces the same amount that start allocates: at 100 pixels wide, 300 * 32 = 9600 bytes. */
      r->buffer_space = row_bytes(r) * kBand;
      break;
    case TQ_SELECT_START: {
      if (r->parameters) {
        int32_t* count = (int32_t*)r->handle_procs->lock(r->parameters, 0);
        ++*count;
        r->handle_procs->unlock(r->parameters);
      }
      /* A failed allocation hands the host's own error code back as the result and leaves before a
         strip is requested. */
      if ((*result = r->buffer_procs->allocate(row_bytes(r) * kBand, &scratch)) != 0) return;
      tq_set_rgb_planes(r);
      r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, kBand);
      break;
    }
    case TQ_SELECT_CONTINUE: {
      uint8_t* tmp = (uint8_t*)r->buffer_procs->lock(scratch, 0);
      /* The strip's size comes from out_rect as start or the previous continue set it. The buffer
         has room for kBand rows of the filter's width, so no strip may be larger. */
      const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
      for (int y = 0; y < h; ++y) {
        /* The host's rows are in_row_bytes and out_row_bytes apart, while rows in the buffer are
           packed at w * 3. */
        const uint8_t* s = (const uint8_t*)r->in_data + (long)y * r->in_row_bytes;
        uint8_t* t = tmp + (long)y * w * 3;
        for (int x = 0; x < w; ++x) t[3 * x] = s[3 * x + 2], t[3 * x + 1] = s[3 * x + 1], t[3 * x + 2] = s[3 * x];
        memcpy((uint8_t*)r->out_data + (long)y * r->out_row_bytes, t, (size_t)w * 3);
      }
      r->buffer_procs->unlock(scratch);
      r->in_rect = r->out_rect = tq_next_strip(r, r->out_rect.bottom, kBand);
      break;
    }
    case TQ_SELECT_FINISH:
      if (scratch) r->buffer_procs->release(scratch);
      /* Clearing the id keeps a second finish from releasing the same buffer again. */
      scratch = 0;
      break;
    default:
      break;
  }
}
