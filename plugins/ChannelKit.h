/* Raw frames on the channel between a module's process and the program (descriptor 3 of the
 * process), written as a module that takes its process over could write them: for the test modules
 * that misuse the channel. A frame is its body's length (32 bits), then the body. */
#ifndef TESSALY_CHANNEL_KIT_H
#define TESSALY_CHANNEL_KIT_H

#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define TQ_CHANNEL 3

/* Calls as the program numbers them. */
enum { TQ_CALL_END = 2, TQ_CALL_TEST_ABORT = 5, TQ_CALL_READ = 11 };

static inline int tq_raw_write(const void* data, size_t n) {
  const uint8_t* p = (const uint8_t*)data;
  while (n > 0) {
    const ssize_t w = send(TQ_CHANNEL, p, n, MSG_NOSIGNAL);
    if (w <= 0) return -1;
    p += w, n -= (size_t)w;
  }
  return 0;
}

static inline int tq_raw_frame(const void* body, uint32_t n) {
  return tq_raw_write(&n, sizeof n) != 0 || tq_raw_write(body, n) != 0 ? -1 : 0;
}

/* Appends a value to a body under way. */
#define TQ_PUT(body, at, value)                              \
  do {                                                       \
    __typeof__(value) tq_v = (value);                        \
    memcpy((body) + (at), &tq_v, sizeof tq_v);               \
    (at) += sizeof tq_v;                                     \
  } while (0)

#endif
