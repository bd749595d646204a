/* A module that starts a process of its own, which stays, and returns as a module that did its
 * work. The new process's id is written to the file its parameters name (a string ending in zero). */
#include <stdio.h>

#include "ChannelKit.h"
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 6), 5, 'S', 'p', 'a', 'w', 'n', 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  const pid_t child = fork();
  if (child == 0) {
    close(TQ_CHANNEL);
    for (;;) pause();
  }
  const char* note = r->parameters ? (const char*)r->handle_procs->lock(r->parameters, 0) : NULL;
  FILE* f = note ? fopen(note, "w") : NULL;
  if (f) {
    fprintf(f, "%ld\n", (long)child);
    fclose(f);
  }
}
