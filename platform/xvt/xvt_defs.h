#pragma once
// Handles, records and constants of the portability toolkit.
#include <cstddef>
#include <cstdint>

// A window handle: a number that names one window, control, text edit or pixmap for its whole
// life and is never given to another object afterwards.
typedef long WINDOW;
#define NULL_WIN ((WINDOW)0)
typedef WINDOW XVT_PIXMAP;
typedef WINDOW TXEDIT;
#define NULL_PIXMAP ((XVT_PIXMAP)0)
#define NULL_TXEDIT ((TXEDIT)0)

typedef short XVT_BOOLEAN;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct xvt_image_s* XVT_IMAGE;
typedef struct xvt_palette_s* XVT_PALETTE;
typedef struct xvt_font_s* XVT_FNTID;
typedef struct xvt_pattern_s* XVT_PATTERN;
#define NULL_IMAGE ((XVT_IMAGE)0)
#define NULL_PALETTE ((XVT_PALETTE)0)
#define NULL_FNTID ((XVT_FNTID)0)

// Rectangle in pixels, top, left, bottom, right; right and bottom lie outside.
struct RCT {
  short top;
  short left;
  short bottom;
  short right;
};

struct PNT {
  short v;
  short h;
};

// 0x00RRGGBB; a non-zero high byte names a standard colour whose RGB is the low 24 bits.
typedef uint32_t COLOR;
#define COLOR_RED       0x01FF0000u
#define COLOR_GREEN     0x0200FF00u
#define COLOR_BLUE      0x030000FFu
#define COLOR_CYAN      0x0400FFFFu
#define COLOR_MAGENTA   0x05FF00FFu
#define COLOR_YELLOW    0x06FFFF00u
#define COLOR_BLACK     0x07000000u
#define COLOR_DKGRAY    0x08404040u
#define COLOR_GRAY      0x09808080u
#define COLOR_LTGRAY    0x0AC0C0C0u
#define COLOR_WHITE     0x0BFFFFFFu
#define COLOR_INVALID   0xFFFFFFFFu  // -1: not set, use the default
#define XVT_COLOR_RGB(c) ((c) & 0x00FFFFFFu)

// ---- Event records -------------------------------------------------------------------------------

typedef int EVENT_TYPE;
enum {
  E_CREATE = 0,
  E_DESTROY = 1,
  E_FOCUS = 2,
  E_SIZE = 3,
  E_UPDATE = 4,
  E_CLOSE = 5,
  E_MOUSE_DOWN = 6,
  E_MOUSE_UP = 7,
  E_MOUSE_MOVE = 8,
  E_MOUSE_DBL = 9,
  E_CHAR = 10,
  E_VSCROLL = 11,
  E_HSCROLL = 12,
  E_COMMAND = 13,
  E_FONT = 14,
  E_CONTROL = 15,
  E_TIMER = 16,
  E_QUIT = 17,
  E_HELP = 18,
  E_USER = 19,
  E_CXO = 20
};

// Event mask: bit (1 << type) lets that type through; -1 lets everything through. Masked input
// events are dropped; a masked update stays pending in the window's update region.
typedef long EVENT_MASK;
#define EM_ALL ((EVENT_MASK)-1)
#define EM_BIT(type) ((EVENT_MASK)1 << (type))

// Scroll actions of E_HSCROLL, E_VSCROLL and scroll-bar control events.
typedef int SCROLL_CONTROL;
enum {
  SC_NONE = 0,
  SC_LINE_UP = 1,
  SC_LINE_DOWN = 2,
  SC_PAGE_UP = 3,
  SC_PAGE_DOWN = 4,
  SC_THUMB = 5,       // released at a position
  SC_THUMBTRACK = 6   // dragged to a position
};

typedef long MENU_TAG;
typedef int WIN_TYPE;
typedef short CURSOR;

struct xvt_font_s;

// What a control reports in E_CONTROL:
//  buttons, check boxes, radio buttons: v1 = 0;
//  list box, list button, list edit: v1 = the selected index (-1 none), v2 = 1 on a double
//    click, 2 when a list edit's text changed;
//  scroll-bar controls: v1 = the action (SC_*), v2 = the position;
//  edit control, list edit and text edit: v1 = TXN_* notification (a list edit reports its
//    focus this way too).
struct CONTROL_INFO {
  WIN_TYPE type;
  WINDOW win;
  long v1;
  long v2;
};
enum { TXN_CHANGED = 1, TXN_FOCUS_IN = 2, TXN_FOCUS_OUT = 3 };

struct EVENT {
  EVENT_TYPE type;
  union {
    struct {
      XVT_BOOLEAN active;
    } active;  // E_FOCUS
    struct {
      short width;
      short height;
    } size;  // E_SIZE
    struct {
      RCT rct;
    } update;  // E_UPDATE
    struct {
      PNT where;
      short button;  // 0 primary, 1 secondary, 2 middle
      XVT_BOOLEAN shift;
      XVT_BOOLEAN control;
    } mouse;  // E_MOUSE_*
    struct {
      unsigned short ch;  // character or K_* key code
      XVT_BOOLEAN virtual_key;
      XVT_BOOLEAN shift;
      XVT_BOOLEAN control;
    } chr;  // E_CHAR
    struct {
      SCROLL_CONTROL what;
      short pos;
    } scroll;  // E_HSCROLL, E_VSCROLL
    struct {
      MENU_TAG tag;
      XVT_BOOLEAN shift;
      XVT_BOOLEAN control;
    } cmd;  // E_COMMAND
    struct {
      struct xvt_font_s* font_id;
    } font;  // E_FONT
    struct {
      short id;
      CONTROL_INFO ci;
    } ctl;  // E_CONTROL
    struct {
      long id;
    } timer;  // E_TIMER
    struct {
      XVT_BOOLEAN abort_ok;
    } query;  // E_QUIT
    struct {
      WINDOW obj;
      MENU_TAG tag;
    } help;  // E_HELP
    struct {
      long id;
      long data;
    } user;  // E_USER
  } v;
};

typedef long (*EVENT_HANDLER)(WINDOW win, EVENT* ev);

// E_USER ids the program sends itself.
enum { USER_CURSOR_QUERY_WINDOW = 777, USER_CURSOR_QUERY_VIEW = 778, USER_INIT_ONCE = 10000 };

// Key codes of E_CHAR (with virtual_key set for 301 and above).
enum {
  K_ENTER = 3,
  K_BS = 8,
  K_TAB = 9,
  K_LF = 10,
  K_CR = 13,
  K_ESC = 27,
  K_DEL = 127,
  K_UP = 301,
  K_DOWN = 302,
  K_RIGHT = 303,
  K_LEFT = 304,
  K_PREV = 305,
  K_NEXT = 306,
  K_LHOME = 307,
  K_LEND = 308,
  K_HOME = 309,
  K_END = 310,
  K_INS = 312,
  K_WLEFT = 313,
  K_WRIGHT = 314,
  K_BTAB = 315,
  K_HELP = 316,
  K_CLEAR = 317,
  K_KP0 = 318,  // to K_KP0 + 9
  K_COPY = 328,
  K_CUT = 329,
  K_PASTE = 330,
  K_F1 = 331,  // F1..F15 = 331..345, F16 and above 346..354
  K_F16 = 346,
  K_KP_MUL = 372,
  K_KP_SUB = 373,
  K_KP_ADD = 374,
  K_KP_DIV = 375,
  K_KP_DEC = 376,
  K_KP_EQ = 377
};

// ---- Window and control types, attribute words --------------------------------------------------

enum {
  W_DOC = 1,     // dialogs, tool windows, main windows
  W_PLAIN = 2,
  W_DBL = 3,
  W_NO_BORDER = 4,
  W_TYPE5 = 5,
  W_TASK = 8,    // the task window
  W_MODAL = 9,
  W_SCREEN = 10, // the screen window
  W_PIXMAP = 11  // pixmaps
};
enum {
  WC_NONE = 0,
  WC_PUSHBUTTON = 12,
  WC_RADIOBUTTON = 13,
  WC_CHECKBOX = 14,
  WC_HSCROLL = 15,
  WC_VSCROLL = 16,
  WC_EDIT = 17,
  WC_TEXT = 18,
  WC_LBOX = 19,
  WC_LISTBUTTON = 20,
  WC_LISTEDIT = 21,
  WC_GROUPBOX = 22,
  WC_TEXTEDIT = 23,
  WC_ICON = 24
};
// Window attribute bits of xvt_win_create.
enum {
  WSF_SIZE = 0x1,
  WSF_CLOSE = 0x2,
  WSF_HSCROLL = 0x4,
  WSF_VSCROLL = 0x8,
  WSF_INVISIBLE = 0x10,
  WSF_DISABLED = 0x20,
  WSF_PASS_TX = 0x800,
  WSF_MODAL = 0x8000
};
// Control attribute bits of xvt_ctl_create.
enum {
  CTL_FLAG_DISABLED = 0x1,
  CTL_FLAG_CHECKED = 0x4,
  CTL_FLAG_DEFAULT = 0x8,
  CTL_FLAG_INVISIBLE = 0x10
};

// Attribute numbers of xvt_vobj_get_attr / xvt_vobj_set_attr.
enum {
  ATTR_BACK_COLOR = 100,
  ATTR_TASK_MENU_BAR = 104,    // address of the task window's menu-bar id (short)
  ATTR_DISPLAY_TYPE = 105,     // 0 mono ... 5 direct colour
  ATTR_LIST_FRAME_HEIGHT = 202,
  ATTR_HSCROLL_HEIGHT = 203,
  ATTR_VSCROLL_WIDTH = 204,
  ATTR_RADIO_SIZE = 205,
  ATTR_LIST_ROW_HEIGHT = 206,
  ATTR_SCREEN_WINDOW = 300,
  ATTR_TASK_WINDOW = 301,
  ATTR_CASCADE_X = 408,
  ATTR_CASCADE_Y = 409,
  ATTR_NATIVE_WINDOW = 602,
  ATTR_KEY_NAVIGATOR = 603,
  ATTR_NATIVE_HOOK = 703,      // XVT_NATIVE_HOOK
  ATTR_FALSE_CALLBACK = 706,
  ATTR_MEMORY_FUNCS = 707,     // XVT_MEMORY_FUNCS*
  ATTR_APP_713 = 713,
  ATTR_MODULE_INSTANCE = 10001,
  ATTR_APP_10005 = 10005,
  ATTR_MODAL_MODE = 10008,
  ATTR_APP_10012 = 10012,
  ATTR_CREATE_HOOK_ON = 10018,
  ATTR_CREATE_HOOK = 10019     // XVT_CREATE_HOOK
};
enum { DISPLAY_MONO = 0, DISPLAY_DIRECT_COLOR = 5 };

// Native message hook: called with (window, message, first, second) for the native messages the
// stand-in produces (application activation, key down/up, pointer moves) and the ones the program
// sends to a window's native handle (xvt/xvt_native.h).
typedef long (*XVT_NATIVE_HOOK)(WINDOW win, unsigned int message, unsigned long first, long second);
enum {
  XVT_WM_ACTIVATEAPP = 0x1C,
  XVT_WM_KEYDOWN = 0x100,
  XVT_WM_KEYUP = 0x101,
  XVT_WM_MOUSEMOVE = 0x200,
  XVT_WM_USER = 0x400
};

// Window-creation hook (attribute 10019 while 10018 is 1): may change the creation parameters.
// Extended style bit 0x1 makes a fixed-size dialog frame.
typedef void (*XVT_CREATE_HOOK)(unsigned long* ex_style, const char** class_name,
                                const char** title, unsigned long* style, int* x, int* y,
                                int* width, int* height);

// Memory functions of attribute 707.
struct XVT_MEMORY_FUNCS {
  void* (*alloc)(size_t size);
  void (*free)(void* p);
  void* (*realloc)(void* p, size_t size);
  void* (*zalloc)(size_t size);
};

typedef XVT_BOOLEAN (*XVT_ERRMSG_HANDLER)(const char* message, void* context);

// Application configuration of xvt_app_create.
struct XVT_CONFIG {
  short menu_bar_ID;
  short about_box_ID;
  const char* base_appl_name;
  const char* appl_name;
  const char* taskwin_title;
};

// ---- Drawing tools ---------------------------------------------------------------------------------

typedef int PAT_STYLE;
enum { PAT_NONE = 0, PAT_HOLLOW = 1, PAT_SOLID = 2, PAT_RUBBER = 9 };
typedef int PEN_STYLE;
enum { P_SOLID = 0, P_DOT = 1, P_DASH = 2 };
typedef int DRAW_MODE;
enum { M_COPY = 0, M_XOR = 2 };

struct CPEN {
  short width;
  PAT_STYLE pat;
  PEN_STYLE style;
  COLOR color;
};
struct CBRUSH {
  PAT_STYLE pat;
  COLOR color;
};
// The drawing-tools record (40 bytes).
struct DRAW_CTOOLS {
  CPEN pen;
  CBRUSH brush;
  DRAW_MODE mode;
  COLOR fore_color;
  COLOR back_color;
  XVT_BOOLEAN opaque_text;
};
static_assert(sizeof(DRAW_CTOOLS) == 40, "drawing-tools record is 40 bytes");

// ---- Images, pixmaps, palettes, fonts -----------------------------------------------------------

typedef int XVT_IMAGE_FORMAT;
enum { XVT_IMAGE_NONE = 0, XVT_IMAGE_CL8 = 1, XVT_IMAGE_RGB = 2, XVT_IMAGE_MONO = 3 };
typedef int XVT_PIXMAP_FORMAT;
enum { XVT_PIXMAP_DEFAULT = 1 };
typedef int XVT_PALETTE_TYPE;
enum { XVT_PALETTE_NONE = 0, XVT_PALETTE_STOCK = 4, XVT_PALETTE_USER = 5 };

typedef unsigned long XVT_FONT_STYLE_MASK;
enum { XVT_FS_NONE = 0, XVT_FS_BOLD = 0x1, XVT_FS_ITALIC = 0x2, XVT_FS_UNDERLINE = 0x10 };

typedef int XVT_COLOR_COMPONENT;
enum { XVT_COLOR_FORE = 2, XVT_COLOR_BACK = 4, XVT_COLOR_BLEND = 32 };

// ---- Menus --------------------------------------------------------------------------------------

// One menu entry; arrays end with an all-zero record. text is allocated with xvt_mem_alloc.
struct MENU_ITEM {
  MENU_TAG tag;        // command id; -1 for a separator
  char* text;
  short mkey;          // mnemonic character, 0 when none
  unsigned char enabled;
  unsigned char checked;
  unsigned char checkable;
  unsigned char separator;
  MENU_ITEM* child;    // submenu items, or NULL
};
typedef int XVT_POPUP_ALIGNMENT;
enum { XVT_POPUP_LEFT = 0, XVT_POPUP_CENTER = 1, XVT_POPUP_RIGHT = 2, XVT_POPUP_OVER_ITEM = 3 };

// ---- Text edit ----------------------------------------------------------------------------------

typedef unsigned int T_PNUM;
typedef unsigned int T_LNUM;
typedef unsigned int T_CNUM;
#define TX_END_PAR ((T_PNUM)65535)
enum {
  TX_READONLY = 0x1,
  TX_BORDER = 0x2,
  TX_WRAP = 0x10,
  TX_AUTOVSCROLL = 0x4,
  TX_AUTOHSCROLL = 0x8,
  TX_ONEPAR = 0x80,      // one paragraph: Enter is not inserted
  TX_PASS = 0x800,
  TX_OVERWRITE = 0x2000,
  TX_NOCONTAINER = 0x8000
};

// ---- Files, printing, clipboard, dialogs --------------------------------------------------------

#define XVT_SZ_PATH 1024
#define XVT_SZ_NAME 256
#define XVT_SZ_TYPE 16

struct DIRECTORY {
  char path[XVT_SZ_PATH];
};
struct FILE_SPEC {
  DIRECTORY dir;
  char type[XVT_SZ_TYPE];  // extension without the dot
  char name[XVT_SZ_NAME];
};

typedef int FL_STATUS;
enum { FL_BAD = 0, FL_CANCEL = 1, FL_OK = 2 };

// Opaque printer set-up; made by xvt_print_create.
struct PRINT_RCD;

typedef int CB_FORMAT;
enum { CB_TEXT = 0, CB_PICT = 1, CB_APPL = 2 };

typedef int SCROLL_TYPE;
enum { HSCROLL = 0, VSCROLL = 1, HVSCROLL = 2 };

// Cursor ids.
// Cursor ids: 0 the arrow; other ids name cursor resources; negative ids change nothing.
enum { CURSOR_ARROW = 0 };
