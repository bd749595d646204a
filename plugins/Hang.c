/* A module that stops answering: it loops in start without ever calling the host back. */
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 5), 4, 'H', 'a', 'n', 'g', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

static volatile unsigned long turns;

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)r, (void)data;
  *result = TQ_OK;
  if (selector == TQ_SELECT_START)
    for (;;) ++turns;
}
