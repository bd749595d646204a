/* Helpers shared by the modules built with the program. */
#ifndef TESSALY_MODULE_KIT_H
#define TESSALY_MODULE_KIT_H

#include "plugins/host/TessalyPlugin.h"

#define TQ_EXPORT __attribute__((visibility("default")))

/* A resource record's header: type, numeric name, size of the data. */
#define TQ_RESOURCE_HEAD(type8, name, size) type8, TQ_U32(name), TQ_U32(size)

/* The module's resource table holding one property list (resource "PiPL" 1): the arguments are the
 * list's bytes after the two header bytes 1, 0, their count a multiple of 4. */
#ifdef __cplusplus
#define TQ_STATIC_ASSERT static_assert
#else
#define TQ_STATIC_ASSERT _Static_assert
#endif
#define TQ_PIPL_TABLE(...)                                                                             \
  static const uint8_t tq_pipl_size_probe[] = {1, 0, __VA_ARGS__, 0, 0};                               \
  TQ_STATIC_ASSERT(sizeof tq_pipl_size_probe % 4 == 0, "resource data padded to 4");                   \
  TQ_SECTION static const struct {                                                                     \
    uint8_t head[16];                                                                                  \
    uint8_t pipl[sizeof tq_pipl_size_probe];                                                           \
    uint8_t end[16];                                                                                   \
  } tq_resources = {{TQ_RESOURCE_HEAD(TQ_TYPE('P', 'i', 'P', 'L'), 1, sizeof tq_pipl_size_probe)},     \
                    {1, 0, __VA_ARGS__, 0, 0},                                                         \
                    {TQ_TABLE_END}}

/* The filter record's planes of an RGB image. */
static inline void tq_set_rgb_planes(TqFilterRecord* r) {
  r->in_lo_plane = r->out_lo_plane = 0;
  r->in_hi_plane = r->out_hi_plane = 2;
}

static inline TqRect16 tq_rect(int top, int left, int bottom, int right) {
  TqRect16 r;
  r.top = (int16_t)top, r.left = (int16_t)left, r.bottom = (int16_t)bottom, r.right = (int16_t)right;
  return r;
}

static inline int tq_min(int a, int b) { return a < b ? a : b; }

/* Strips of the filter rectangle, band rows high: the next strip from the record's current one
 * (an empty rectangle when done). */
static inline TqRect16 tq_next_strip(const TqFilterRecord* r, int top, int band) {
  if (top >= r->filter_rect.bottom) return tq_rect(0, 0, 0, 0);
  return tq_rect(top, r->filter_rect.left, tq_min(top + band, r->filter_rect.bottom), r->filter_rect.right);
}

#endif
