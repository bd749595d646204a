#pragma once
// The common open and save dialogs as the file dialogs of the program use them: a list of filters
// (a description and patterns each), the chosen filter, a start folder, single or multiple
// selection, and a form of the program's own controls beside the system's, with a hook.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xvt/xvt.h"

struct XvtFileFilter {
  std::string description;
  std::string pattern;  // "*.jpg" or several joined by ';': "*.jpg;*.png"
};

// A control of a file dialog's own form, placed beside the system's controls: position and size in
// dialog units of the form's font (a quarter of the average character width, an eighth of the
// character height).
struct XvtDialogControl {
  enum Kind { kPlaceholder, kOwnerDraw, kCheckBox, kLabel, kDropList };
  int32_t id = 0;
  Kind kind = kLabel;
  std::string text;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The form: its size in dialog units, its font and its controls. The placeholder control stands
// for the system's own controls; every other control goes beside them where the form puts it.
struct XvtDialogTemplate {
  int32_t width = 0, height = 0;
  std::string font;
  int32_t fontSize = 8;
  std::vector<XvtDialogControl> controls;
};

// What the hook of a dialog with a form is told.
enum XvtFileHookMessage {
  XVT_FD_INIT = 1,     // the dialog is built, before it shows
  XVT_FD_DRAWITEM,     // an owner-drawn control is to be drawn: item says where
  XVT_FD_SELCHANGE,    // the selection in the file list changed (xvt_file_choice_path gives it)
  XVT_FD_COMMAND       // a control of the form was used: code XVT_FD_CLICKED or XVT_FD_LIST_SELCHANGE
};
constexpr int32_t XVT_FD_CLICKED = 0;
constexpr int32_t XVT_FD_LIST_SELCHANGE = 1;

// An owner-drawn control being drawn: its whole rectangle (from 0,0) and the surface it draws on.
struct XvtDrawItem {
  int32_t control = 0;
  RCT rect{};
  void* surface = nullptr;
};

struct XvtFileHookEvent {
  int32_t message = 0;
  int32_t control = 0;
  int32_t code = 0;
  XvtDrawItem* item = nullptr;
};
// Answers nonzero when it handled the message.
using XvtFileHook = std::function<long(const XvtFileHookEvent& event)>;

struct XvtFileChoice {
  std::string title;
  std::vector<XvtFileFilter> filters;
  int32_t filterIndex = 1;  // 1-based, in and out
  std::string folder;       // empty: where the dialog chooses
  std::string initialName;  // save dialogs
  bool save = false;
  bool multiple = false;
  const XvtDialogTemplate* form = nullptr;  // null: the system's controls only
  XvtFileHook hook;                         // told of the form's events
  std::vector<std::string> chosen;  // out: full paths in the order chosen
};

// FL_OK with the choice filled, FL_CANCEL when the user cancelled. Tests answer it with a scripted
// answer whose text holds the paths one a line (and whose button, when above 0, is the filter).
extern "C" {
FL_STATUS xvt_dm_post_file_choice(XvtFileChoice* choice);

// The dialog of the last xvt_dm_post_file_choice while it runs (tests drive it), else null.
void* xvt_file_choice_widget();

// The type the file dialogs show for files of this extension (without its dot; case ignored) when
// the desktop knows no type for them: the program's own formats.
void xvt_file_set_type_name(const char* extension, const char* name);

// The controls of the running dialog's form, by id (nothing happens without a running dialog or
// such a control).
// The path selected in the file list (a file or a folder): its length, copied with a terminator
// when it fits size; -1 when nothing is selected.
int32_t xvt_file_choice_path(char* buffer, int32_t size);
void xvt_file_choice_set_text(int32_t control, const char* text);
int xvt_file_choice_checked(int32_t control);
void xvt_file_choice_set_checked(int32_t control, int on);
void xvt_file_choice_list_clear(int32_t control);
void xvt_file_choice_list_add(int32_t control, const char* text);
void xvt_file_choice_list_select(int32_t control, int32_t index);
int32_t xvt_file_choice_list_selected(int32_t control);  // -1: none
// The control's client rectangle in pixels, from 0,0; false without the control.
XVT_BOOLEAN xvt_file_choice_client_rect(int32_t control, RCT* rect);
// An owner-drawn control is drawn again (its hook told) before the dialog next paints; erase
// clears it to the dialog's background first.
void xvt_file_choice_invalidate(int32_t control, int erase);
// An owner-drawn control drawn again at once.
void xvt_file_choice_update(int32_t control);
// Whether the running dialog is still on the screen: 0 once it has been closed (its choice made
// or cancelled), or without a running dialog.
int xvt_file_choice_shown(void);

// Drawing on an owner-drawn control's surface while its hook is told to draw: 0x00RRGGBB colours;
// the bits are top-down rows of width pixels, drawn unscaled with their top left at x, y.
void xvt_draw_item_fill(XvtDrawItem* item, const RCT* rect, uint32_t rgb);
void xvt_draw_item_frame(XvtDrawItem* item, const RCT* rect, uint32_t rgb);
void xvt_draw_item_bits(XvtDrawItem* item, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint32_t* pixels);
}
