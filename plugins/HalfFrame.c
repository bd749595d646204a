/* A module that reports progress, then sends the first ten bytes of a frame announcing a hundred,
 * and falls silent. */
#include "ChannelKit.h"
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 11), 10, 'H', 'a', 'l', 'f', ' ', 'F', 'r', 'a', 'm', 'e', 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  r->update_progress(0, 100);
  const uint32_t announced = 100;
  const uint8_t part[10] = {TQ_CALL_TEST_ABORT};
  tq_raw_write(&announced, sizeof announced);
  tq_raw_write(part, sizeof part);
  for (;;) pause();
}
