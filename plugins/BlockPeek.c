/* Block Peek: before it asks for any area, the module looks into the shared pixel blocks its
 * process already holds (the memory files open in the process) and paints the whole image with
 * what it found: red the number of blocks, green 255 when every byte of them is zero, else 0. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ModuleKit.h"

TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 11), 10, 'B', 'l', 'o', 'c', 'k', ' ', 'P', 'e', 'e', 'k', 0,
    TQ_PROP('c', 'a', 't', 'g', 14), 13, 'T', 'e', 's', 's', 'a', 'l', 'y', ' ', 'T', 'e', 's', 't', 's', 0, 0,
    TQ_PROP('w', 'x', '8', '6', 5), 'M', 'a', 'i', 'n', 0, 0, 0, 0);

static int blocks = 0, clear = 1;

static void peek(void) {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char path[300], target[256];
    snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (!strstr(target, "memfd:tessaly-pixels")) continue;
    const int fd = atoi(e->d_name);
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) continue;
    const uint8_t* p = (const uint8_t*)mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) continue;
    ++blocks;
    for (off_t i = 0; i < st.st_size; ++i)
      if (p[i]) {
        clear = 0;
        break;
      }
    munmap((void*)p, (size_t)st.st_size);
  }
  closedir(d);
}

TQ_EXPORT void Main(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  if (selector != TQ_SELECT_START) return;
  peek();
  tq_set_rgb_planes(r);
  for (int top = r->filter_rect.top; top < r->filter_rect.bottom; top += 64) {
    r->in_rect = tq_rect(0, 0, 0, 0);
    r->out_rect = tq_next_strip(r, top, 64);
    if ((*result = r->advance_state()) != 0) return;
    const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* o = (uint8_t*)r->out_data + (long)y * r->out_row_bytes + x * 3;
        o[0] = (uint8_t)(blocks < 255 ? blocks : 255), o[1] = clear ? 255 : 0, o[2] = 0;
      }
  }
  r->in_rect = r->out_rect = tq_rect(0, 0, 0, 0);
}
