/* Tessaly filter modules: the C interface between the program and a filter module.
 *
 * A filter module is a shared object (built with -fPIC, named with the extension ".8bf") in the
 * plug-in folder. It describes itself in a property list ("PiPL": version 0, count, properties of
 * vendor, key, id, length and data padded to 4 bytes; numbers little-endian, four-character codes
 * as 32-bit numbers) carried in a resource table: the ELF section ".tqrsrc" of the module, or a side
 * file named after the module with ".rsrc" appended. The program reads the table without running
 * the module; its code runs only when the user applies the filter.
 *
 * The entry point named by the "wx86" (or "fx86") property is called with a selector, the filter
 * record, the module's private data word and a result the module sets (0 for success).
 * Selectors: 1 parameters, 2 prepare, 3 start, 4 continue (repeated while the module asks for
 * areas), 5 finish.
 */
#ifndef TESSALY_PLUGIN_H
#define TESSALY_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- selectors ---- */
enum {
  TQ_SELECT_PARAMETERS = 1,
  TQ_SELECT_PREPARE = 2,
  TQ_SELECT_START = 3,
  TQ_SELECT_CONTINUE = 4,
  TQ_SELECT_FINISH = 5
};

/* ---- result codes ---- */
enum {
  TQ_OK = 0,
  TQ_ERR_BAD_PARAMETERS = -30100,     /* an area outside the image or the filter bounds */
  TQ_ERR_MODE_UNSUPPORTED = -30101,   /* the module cannot filter this colour mode */
  TQ_ERR_HOST_INSUFFICIENT = -30900,  /* the host lacks a service the module needs */
  TQ_ERR_PROPERTY_UNDEFINED = -30901,
  TQ_ERR_HOST_FEATURE = -30902,
  TQ_ERR_OWN_MESSAGE = -30904,        /* the module's own text is in error_string */
  TQ_ERR_TRANSFER = -30999,           /* the host could not read or write the image */
  TQ_ERR_CANCELLED = -128,
  TQ_ERR_MEMORY = -108
};

/* ---- colour modes: bit k of a mode set stands for mode k ---- */
enum {
  TQ_MODE_BITMAP = 0,
  TQ_MODE_GRAY = 1,
  TQ_MODE_INDEXED = 2,
  TQ_MODE_RGB = 3,
  TQ_MODE_CMYK = 4
};

/* ---- filter cases ---- */
enum { TQ_CASE_FLAT = 1, TQ_CASE_FLAT_SELECTION = 2, TQ_CASE_FLOATING = 3 };

/* ---- padding of requested areas ---- */
enum { TQ_PAD_EDGE = -1, TQ_PAD_NONE = -2, TQ_PAD_ERROR = -3 };

typedef struct TqPoint16 {
  int16_t v, h;
} TqPoint16;

typedef struct TqRect16 {
  int16_t top, left, bottom, right;
} TqRect16;

typedef struct TqColour16 {
  uint16_t red, green, blue;
} TqColour16;

/* 16.16 fixed point */
typedef int32_t TqFixed;

/* The monitor: gamma, the chromaticities of red, green, blue and white, ambient (16.16 each). */
typedef struct TqMonitor {
  TqFixed gamma;
  TqFixed red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
  TqFixed ambient;
} TqMonitor;

typedef void* TqHandle;
typedef void* TqBufferId;

/* Buffer suite (version 2, 5 procedures): pixel memory from the program's pool. */
typedef struct TqBufferProcs {
  int16_t version;
  int16_t count;
  int16_t (*allocate)(int32_t bytes, TqBufferId* id);
  void* (*lock)(TqBufferId id, uint8_t move_high);
  void (*unlock)(TqBufferId id);
  void (*release)(TqBufferId id);
  int32_t (*space)(void);
} TqBufferProcs;

/* Handle suite (version 1, 7 procedures): movable blocks. */
typedef struct TqHandleProcs {
  int16_t version;
  int16_t count;
  TqHandle (*create)(int32_t bytes);
  void (*dispose)(TqHandle h);
  int32_t (*size)(TqHandle h);
  int16_t (*resize)(TqHandle h, int32_t bytes);
  void* (*lock)(TqHandle h, uint8_t move_high);
  void (*unlock)(TqHandle h);
  void (*recover_space)(int32_t bytes);
} TqHandleProcs;

/* A plane of bytes as the image services see it. */
typedef struct TqImagePlane {
  void* data;
  TqRect16 bounds;
  int32_t row_bytes;
  int32_t col_bytes;
} TqImagePlane;

/* Image services (version 1, 2 procedures): nearest-neighbour sampling over 16.16 coordinates. */
typedef struct TqImageServicesProcs {
  int16_t version;
  int16_t count;
  int16_t (*interpolate_1d)(TqImagePlane* source, TqImagePlane* destination, TqRect16* area, TqFixed* coords,
                            int16_t method);
  int16_t (*interpolate_2d)(TqImagePlane* source, TqImagePlane* destination, TqRect16* area, TqFixed* coords,
                            int16_t method);
} TqImageServicesProcs;

/* Property suite (version 1, 2 procedures). */
typedef struct TqPropertyProcs {
  int16_t version;
  int16_t count;
  int16_t (*get)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex);
  int16_t (*set)(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, TqHandle complex);
} TqPropertyProcs;

/* A pixel map handed to display_pixels: interleaved when col_bytes > 1. */
typedef struct TqPixelMap {
  int32_t version;
  TqRect16 bounds;
  int32_t image_mode;
  int32_t row_bytes;
  int32_t col_bytes;
  int32_t plane_bytes;
  void* base;
} TqPixelMap;

/* The filter record: the only channel between the program and a module. Zero-filled before each run. */
typedef struct TqFilterRecord {
  int32_t serial_number;
  uint8_t (*test_abort)(void);
  void (*update_progress)(int32_t done, int32_t total);
  TqHandle parameters;
  TqPoint16 image_size;
  int16_t planes;
  TqRect16 filter_rect;
  TqColour16 background;
  TqColour16 foreground;
  uint8_t back_colour[4];
  uint8_t fore_colour[4];
  int32_t max_space;
  int32_t buffer_space;     /* set by the module in prepare: the bytes it will allocate */
  /* areas the module asks for (set before returning from start or continue, or before advance_state) */
  TqRect16 in_rect;
  int16_t in_lo_plane, in_hi_plane;
  TqRect16 out_rect;
  int16_t out_lo_plane, out_hi_plane;
  TqRect16 mask_rect;
  /* areas the host hands over */
  void* in_data;
  int32_t in_row_bytes;
  void* out_data;
  int32_t out_row_bytes;
  void* mask_data;
  int32_t mask_row_bytes;
  uint8_t is_floating;
  uint8_t have_mask;
  uint8_t auto_mask;
  uint8_t cannot_undo;
  uint32_t host_signature;
  void (*host_proc)(int16_t selector, intptr_t* data);
  int16_t image_mode;
  TqFixed image_h_res;
  TqFixed image_v_res;
  TqPoint16 float_coord;
  TqPoint16 whole_size;
  TqMonitor monitor;
  void* platform_data;      /* points to the native handle of the program's window (32 bits) */
  TqBufferProcs* buffer_procs;
  void* resource_procs;     /* not offered */
  void (*process_event)(void* event);
  int16_t (*display_pixels)(const TqPixelMap* source, const TqRect16* rect, int32_t row, int32_t col,
                            void* device);
  TqHandleProcs* handle_procs;
  int16_t filter_case;
  int16_t (*advance_state)(void);
  uint8_t supports_absolute;
  uint8_t supports_padding;
  int16_t input_padding;
  int16_t output_padding;
  int16_t mask_padding;
  uint8_t sampling_support; /* 2: fractional */
  TqFixed input_rate;
  TqFixed mask_rate;
  void* colour_services;    /* not offered */
  int16_t in_layer_planes, in_transparency_mask, in_layer_masks, in_inverted_layer_masks, in_non_layer_planes;
  int16_t out_layer_planes, out_transparency_mask, out_layer_masks, out_inverted_layer_masks, out_non_layer_planes;
  int16_t abs_layer_planes, abs_transparency_mask, abs_layer_masks, abs_inverted_layer_masks, abs_non_layer_planes;
  int32_t in_col_bytes, in_plane_bytes;
  int32_t out_col_bytes, out_plane_bytes;
  TqImageServicesProcs* image_services_procs;
  TqPropertyProcs* property_procs;
  int16_t in_tile_height, in_tile_width;
  TqPoint16 in_tile_origin;
  int16_t abs_tile_height, abs_tile_width;
  TqPoint16 abs_tile_origin;
  int16_t out_tile_height, out_tile_width;
  TqPoint16 out_tile_origin;
  int16_t mask_tile_height, mask_tile_width;
  TqPoint16 mask_tile_origin;
  uint8_t* error_string;    /* the module's own message (length byte, then up to 255 characters) */
  int16_t (*get_property)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex);
} TqFilterRecord;

/* The entry point. */
typedef void (*TqFilterEntry)(int16_t selector, TqFilterRecord* record, intptr_t* data, int16_t* result);

/* ---- building the resource table in C ----
 * The table is a sequence of records, each: type (8 bytes, NUL-padded), numeric name (32 bits),
 * size (32 bits), data padded to 4 bytes; a record of type all zero ends it. A description
 * resource begins with the two bytes 1, 0.
 */
#define TQ_U16(v) (uint8_t)((v) & 255), (uint8_t)(((v) >> 8) & 255)
#define TQ_U32(v) (uint8_t)((v) & 255), (uint8_t)(((uint32_t)(v) >> 8) & 255), \
                  (uint8_t)(((uint32_t)(v) >> 16) & 255), (uint8_t)(((uint32_t)(v) >> 24) & 255)
/* A four-character code as a little-endian 32-bit number ('k','i','n','d' -> "dnik" in memory). */
#define TQ_CODE(a, b, c, d) (uint8_t)(d), (uint8_t)(c), (uint8_t)(b), (uint8_t)(a)
#define TQ_TYPE(a, b, c, d) a, b, c, d, 0, 0, 0, 0
#define TQ_TYPE5(a, b, c, d, e) a, b, c, d, e, 0, 0, 0
/* A property of vendor "8BIM": key, then the data length. */
#define TQ_PROP(a, b, c, d, length) TQ_CODE('8', 'B', 'I', 'M'), TQ_CODE(a, b, c, d), TQ_U32(0), TQ_U32(length)
#define TQ_TABLE_END 0, 0, 0, 0, 0, 0, 0, 0, TQ_U32(0), TQ_U32(0)
#define TQ_SECTION __attribute__((section(".tqrsrc"), used, aligned(4)))

#ifdef __cplusplus
}
#endif

#endif /* TESSALY_PLUGIN_H */
