/* A module that never ends on its own: it works until the host's abort test says stop (Escape). */
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 8), 7, 'E', 'n', 'd', 'l', 'e', 's', 's',
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'L', 'o', 'o', 'p', 0, 0, 0, 0);

TQ_EXPORT void Loop(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  /* data counts the turns, for whoever wants to know that the loop ran. */
  while (!r->test_abort())
    if (++*data == 1 && r->update_progress) r->update_progress(0, 0);
  *result = TQ_ERR_CANCELLED;
}
