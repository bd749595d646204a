/* A module whose process starts another that leaves for a session of its own, keeping the
 * channel to the program open, and starts one more there that stays; then it exits. The id of the
 * one that stays is written to the file its parameters name (a string ending in zero), or without
 * parameters to the file that ESCAPE_NOTE names. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "ChannelKit.h"
#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 7), 6, 'E', 's', 'c', 'a', 'p', 'e', 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  /* Run from a program's menu, where it has no parameters, the environment names the file. */
  const char* note = r->parameters ? (const char*)r->handle_procs->lock(r->parameters, 0) : getenv("ESCAPE_NOTE");
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const pid_t stays = fork();
    if (stays == 0) {
      for (;;) pause();
    }
    FILE* f = note ? fopen(note, "w") : NULL;
    if (f) {
      fprintf(f, "%ld\n", (long)stays);
      fclose(f);
    }
    _exit(0);
  }
  waitpid(child, NULL, 0);
  _exit(5);
}
