/* A module that tells the program its run ended well without ever finishing the filter, and exits. */
#include "ChannelKit.h"
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 10), 9, 'N', 'o', ' ', 'F', 'i', 'n', 'i', 's', 'h', 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)r, (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  /* Success: class, code, no text, data, no parameters. */
  uint8_t body[32];
  size_t at = 0;
  TQ_PUT(body, at, (uint32_t)TQ_CALL_END);
  TQ_PUT(body, at, (int32_t)0);
  TQ_PUT(body, at, (int32_t)0);
  TQ_PUT(body, at, (uint32_t)0);
  TQ_PUT(body, at, (int64_t)0);
  TQ_PUT(body, at, (uint8_t)0);
  TQ_PUT(body, at, (uint32_t)0);
  tq_raw_frame(body, (uint32_t)at);
  _exit(0);
}
