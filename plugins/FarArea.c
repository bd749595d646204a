/* A module that asks the program to read image pixels into an area whose offset lies near the end
 * of the 64-bit range: the offset and the area's span together wrap past it. */
#include <stdint.h>

#include "ChannelKit.h"
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 9), 8, 'F', 'a', 'r', ' ', 'A', 'r', 'e', 'a', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)r, (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  uint8_t body[64];
  size_t at = 0;
  TQ_PUT(body, at, (uint32_t)TQ_CALL_READ);
  TQ_PUT(body, at, (uint32_t)0);  /* the image */
  TQ_PUT(body, at, tq_rect(0, 0, 2, 1));
  TQ_PUT(body, at, (int16_t)0);
  TQ_PUT(body, at, (int16_t)2);
  TQ_PUT(body, at, 1.0f);
  TQ_PUT(body, at, (int16_t)TQ_PAD_NONE);
  TQ_PUT(body, at, (uint32_t)0);  /* slot */
  TQ_PUT(body, at, (int64_t)(INT64_MAX - 100));
  TQ_PUT(body, at, (int32_t)3);
  TQ_PUT(body, at, (int32_t)1000);
  TQ_PUT(body, at, (int32_t)1);
  tq_raw_frame(body, (uint32_t)at);
  uint8_t answer[8];
  while (recv(TQ_CHANNEL, answer, sizeof answer, 0) > 0) {
  }
}
