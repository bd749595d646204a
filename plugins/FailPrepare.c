/* A module that refuses in prepare with its own message. */
#include "ModuleKit.h"

/* Prepare is the only selector that fails; it hands over static text, which still exists after
   Main has returned. */
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 13), 12, 'F', 'a', 'i', 'l', ' ', 'P', 'r', 'e', 'p', 'a', 'r', 'e', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

static uint8_t message[] = "\x1b" "the test module said no.   ";

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector == TQ_SELECT_PREPARE) {
    /* The first byte is the text's length: 24 ends it at the full stop, without the three trailing
       spaces. */
    message[0] = 24;
    r->error_string = message;
    *result = TQ_ERR_OWN_MESSAGE;
  }
}
