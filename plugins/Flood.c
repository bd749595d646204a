/* A module that sends abort tests without end and never reads an answer. */
#include "ChannelKit.h"
#include "ModuleKit.h"

/* Start writes one call to the channel over and over, past the record's own procedures, and
   returns only once a write fails. */
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 6), 5, 'F', 'l', 'o', 'o', 'd', 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)r, (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  /* Each frame is eight bytes: the body length 4, then the call number 5. */
  const uint32_t call = TQ_CALL_TEST_ABORT;
  while (tq_raw_frame(&call, sizeof call) == 0) {
  }
}
