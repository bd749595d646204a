/* A module that never ends on its own: it works until the host's abort test says stop (Escape). */
#include "ModuleKit.h"

#define PIPL_BYTES                                                              \
  1, 0, TQ_U32(0), TQ_U32(4),                                                   \
  TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),                  \
  TQ_PROP('n', 'a', 'm', 'e', 8), 7, 'E', 'n', 'd', 'l', 'e', 's', 's',         \
  TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0, \
  TQ_PROP('w', 'x', '8', '6', 5), 'L', 'o', 'o', 'p', 0, 0, 0, 0,               \
  0, 0

static const uint8_t pipl_size_probe[] = {PIPL_BYTES};
_Static_assert(sizeof pipl_size_probe % 4 == 0, "resource data padded to 4");

TQ_SECTION static const struct {
  uint8_t head[16];
  uint8_t pipl[sizeof pipl_size_probe];
  uint8_t end[16];
} resources = {{TQ_RESOURCE_HEAD(TQ_TYPE('P', 'i', 'P', 'L'), 1, sizeof pipl_size_probe)}, {PIPL_BYTES}, {TQ_TABLE_END}};

TQ_EXPORT void Loop(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  /* data counts the turns, for whoever wants to know that the loop ran. */
  while (!r->test_abort()) ++*data;
  *result = TQ_ERR_CANCELLED;
}
