#pragma once
// The portability toolkit's C interface: windows, events, drawing, images, fonts, controls,
// menus, text edits, standard dialogs, timers, clipboard, strings, memory, files and resources.
// Implemented over Qt 6 Widgets.
#include <cstddef>
#include <cstdint>

#include "xvt/xvt_defs.h"

extern "C" {

// ---- Application and event pump ----------------------------------------------------------------

// Creates the task window, sends it E_CREATE and runs the application until xvt_app_destroy.
void xvt_app_create(int argc, char** argv, unsigned long flags, EVENT_HANDLER task_eh,
                    XVT_CONFIG* config);
// Ends the application: the task window gets E_DESTROY and xvt_app_create returns.
void xvt_app_destroy(void);
// Dispatches every waiting event, then returns; safe from inside handlers. When nothing was
// waiting (outside handlers) it sleeps until an event arrives, at most 10 ms, so that a loop that
// polls does not spin: work loops that only keep the windows drawn use xvt_app_wait_events_for(0).
void xvt_app_process_pending_events(void);
// Sleeps until input, a timer or a posted event arrives, then dispatches every waiting event.
void xvt_app_wait_events(void);
// The same, but sleeps at most ms milliseconds (0: not at all; negative: no limit). Events that
// are waiting already are dispatched without sleeping.
void xvt_app_wait_events_for(long ms);
// Number of file arguments of the command line; *print set when the print switch ("/p") was given.
int xvt_app_get_files_count(XVT_BOOLEAN* print);
// The next file argument not yet processed (arguments starting with '-' come as they are, in
// name); FALSE when none is left.
XVT_BOOLEAN xvt_app_get_file(FILE_SPEC* fs);
// Marks the argument handed out last as processed.
void xvt_app_set_file_processed(void);
// Installs (or, with NULL, removes) the handler asked before the toolkit reports one of its own
// errors; a handler answering FALSE leaves the report to the toolkit (written to stderr).
void xvt_errmsg_set_handler(XVT_ERRMSG_HANDLER handler, void* context);

// ---- Attributes and window objects --------------------------------------------------------------

long xvt_vobj_get_attr(WINDOW win, long attr);
void xvt_vobj_set_attr(WINDOW win, long attr, long value);

// Top-level or child window; sends E_CREATE before it returns. NULL_WIN on failure.
WINDOW xvt_win_create(WIN_TYPE type, const RCT* rct, const char* title, int menu_bar_id,
                      WINDOW parent, long flags, EVENT_MASK mask, EVENT_HANDLER eh, long app_data);
// Destroys a window, control, text edit or pixmap: its handler receives E_DESTROY, then its
// children are destroyed the same way. Safe inside the window's own handler: the record is freed once the handler returns.
void xvt_vobj_destroy(WINDOW win);
XVT_BOOLEAN xvt_vobj_is_valid(WINDOW win);
WIN_TYPE xvt_vobj_get_type(WINDOW win);
long xvt_vobj_get_flags(WINDOW win);
WINDOW xvt_vobj_get_parent(WINDOW win);
RCT* xvt_vobj_get_client_rect(WINDOW win, RCT* rct);
RCT* xvt_vobj_get_outer_rect(WINDOW win, RCT* rct);
// Converts points from one window's client coordinates to another's (screen window included).
void xvt_vobj_translate_points(WINDOW from, WINDOW to, PNT* pnts, int npnts);
// Moves and sizes to a rectangle of the parent's client coordinates (E_SIZE follows).
void xvt_vobj_move(WINDOW win, const RCT* rct);
void xvt_vobj_set_visible(WINDOW win, XVT_BOOLEAN visible);
XVT_BOOLEAN xvt_vobj_is_visible(WINDOW win);
void xvt_vobj_set_enabled(WINDOW win, XVT_BOOLEAN enabled);
XVT_BOOLEAN xvt_vobj_is_enabled(WINDOW win);
void xvt_vobj_raise(WINDOW win);
long xvt_vobj_get_data(WINDOW win);
void xvt_vobj_set_data(WINDOW win, long app_data);
void xvt_vobj_set_palet(WINDOW win, XVT_PALETTE palet);
XVT_PALETTE xvt_vobj_get_palet(WINDOW win);
// Title of a window or control (the caption, a button's text, an edit control's text).
void xvt_vobj_set_title(WINDOW win, const char* title);
char* xvt_vobj_get_title(WINDOW win, char* buf, long size);

EVENT_HANDLER xvt_win_get_handler(WINDOW win);
void xvt_win_set_handler(WINDOW win, EVENT_HANDLER eh);
EVENT_MASK xvt_win_get_event_mask(WINDOW win);
void xvt_win_set_event_mask(WINDOW win, EVENT_MASK mask);
void xvt_win_set_doc_title(WINDOW win, const char* title);
// All pointer events go to win (also outside it) until released.
void xvt_win_trap_pointer(WINDOW win);
void xvt_win_release_pointer(void);
// Runs a window modally (a nested event loop) until it is destroyed.
void xvt_win_process_modal(WINDOW win);
CURSOR xvt_win_get_cursor(WINDOW win);
void xvt_win_set_cursor(WINDOW win, CURSOR cursor);
// Posts an E_USER event (id, data) to a window; it arrives from the event loop.
void xvt_win_post_event(WINDOW win, EVENT* ev);
// Sends an event to the window's handler now and answers the handler's result.
long xvt_win_dispatch_event(WINDOW win, EVENT* ev);

// ---- Drawing into windows and pixmaps ----------------------------------------------------------

void xvt_dwin_set_clip(WINDOW win, const RCT* rct);  // NULL removes the clip
XVT_BOOLEAN xvt_dwin_get_clip(WINDOW win, RCT* rct); // FALSE (and the client rect) when none
void xvt_dwin_set_draw_ctools(WINDOW win, const DRAW_CTOOLS* ct);
DRAW_CTOOLS* xvt_dwin_get_draw_ctools(WINDOW win, DRAW_CTOOLS* ct);
void xvt_dwin_set_cpen(WINDOW win, const CPEN* pen);
void xvt_dwin_set_cbrush(WINDOW win, const CBRUSH* brush);
void xvt_dwin_set_draw_mode(WINDOW win, DRAW_MODE mode);
void xvt_dwin_set_fore_color(WINDOW win, COLOR color);
void xvt_dwin_draw_set_pos(WINDOW win, PNT pnt);
void xvt_dwin_draw_line(WINDOW win, PNT pnt);
void xvt_dwin_draw_rect(WINDOW win, const RCT* rct);
void xvt_dwin_draw_oval(WINDOW win, const RCT* rct);
void xvt_dwin_draw_arc(WINDOW win, const RCT* rct, int start_x, int start_y, int stop_x, int stop_y);
void xvt_dwin_draw_pie(WINDOW win, const RCT* rct, int start_x, int start_y, int stop_x, int stop_y);
void xvt_dwin_draw_polyline(WINDOW win, const PNT* pnts, int npnts);
void xvt_dwin_draw_polygon(WINDOW win, const PNT* pnts, int npnts);
// Text at x and baseline y; len -1 draws the whole text.
void xvt_dwin_draw_text(WINDOW win, int x, int y, const char* s, int len);
// Draws the source rectangle of an image into the destination rectangle (scaled when they differ).
void xvt_dwin_draw_image(WINDOW win, XVT_IMAGE image, const RCT* dest, const RCT* source);
// Copies a rectangle of a pixmap into a window or pixmap.
void xvt_dwin_draw_pmap(WINDOW win, XVT_PIXMAP pmap, const RCT* dest, const RCT* source);
void xvt_dwin_clear(WINDOW win, COLOR color);
void xvt_dwin_invalidate_rect(WINDOW win, const RCT* rct);  // NULL = whole window
XVT_BOOLEAN xvt_dwin_is_update_needed(WINDOW win, const RCT* rct);
void xvt_dwin_update(WINDOW win);
// What was drawn into the window is put on the screen now, not at the next turn of the event loop;
// the X server has drawn it when this returns.
void xvt_dwin_flush(WINDOW win);
void xvt_dwin_scroll_rect(WINDOW win, const RCT* rct, int dh, int dv);
void xvt_dwin_set_font(WINDOW win, XVT_FNTID font);
XVT_FNTID xvt_dwin_get_font(WINDOW win);  // the window's own font record; do not destroy
void xvt_dwin_get_font_metrics(WINDOW win, int* leading, int* ascent, int* descent);
int xvt_dwin_get_text_width(WINDOW win, const char* s, int len);

// ---- Pixmaps, images, palettes -----------------------------------------------------------------

XVT_PIXMAP xvt_pmap_create(WINDOW win, XVT_PIXMAP_FORMAT format, short width, short height,
                           long reserved);
void xvt_pmap_destroy(XVT_PIXMAP pmap);

XVT_IMAGE xvt_image_create(XVT_IMAGE_FORMAT format, short width, short height, long reserved);
void xvt_image_destroy(XVT_IMAGE image);
XVT_IMAGE_FORMAT xvt_image_get_format(XVT_IMAGE image);
void xvt_image_get_dimensions(XVT_IMAGE image, short* width, short* height);
short xvt_image_get_ncolors(XVT_IMAGE image);
void xvt_image_set_ncolors(XVT_IMAGE image, short ncolors);
// Colour table entries 0x00RRGGBB; get copies up to ncolors entries.
short xvt_image_get_clut(XVT_IMAGE image, COLOR* colors, short ncolors);
void xvt_image_set_clut(XVT_IMAGE image, const COLOR* colors, short ncolors);
unsigned char* xvt_image_get_scanline(XVT_IMAGE image, short row);
long xvt_image_get_row_bytes(XVT_IMAGE image);
COLOR xvt_image_get_pixel(XVT_IMAGE image, short x, short y);
void xvt_image_set_pixel(XVT_IMAGE image, short x, short y, COLOR color);
// Copies a rectangle of a pixmap (or window backing image) into an image.
void xvt_image_get_from_pmap(XVT_IMAGE dest, XVT_PIXMAP src, const RCT* dest_rct,
                             const RCT* src_rct);
void xvt_image_transfer(XVT_IMAGE dest, XVT_IMAGE src, const RCT* dest_rct, const RCT* src_rct);
// Reads a BMP file into an image; NULL when it cannot.
XVT_IMAGE xvt_image_read_bmp(const char* path);

XVT_PALETTE xvt_palet_create(XVT_PALETTE_TYPE type, WINDOW win);
void xvt_palet_destroy(XVT_PALETTE palet);
void xvt_palet_set_tolerance(XVT_PALETTE palet, int tolerance);
// Adds colours not yet present (within the tolerance); answers how many were added.
int xvt_palet_add_colors(XVT_PALETTE palet, const COLOR* colors, int ncolors);
int xvt_palet_get_colors(XVT_PALETTE palet, COLOR* colors, int max);
int xvt_palet_get_size(XVT_PALETTE palet);     // capacity
int xvt_palet_get_ncolors(XVT_PALETTE palet);  // entries held

// ---- Fonts -------------------------------------------------------------------------------------

XVT_FNTID xvt_font_create(void);
void xvt_font_destroy(XVT_FNTID font);
void xvt_font_set_family(XVT_FNTID font, const char* family);  // "" = the default family
char* xvt_font_get_family(XVT_FNTID font, char* buf, long size);
void xvt_font_set_size(XVT_FNTID font, long points);
long xvt_font_get_size(XVT_FNTID font);
void xvt_font_set_style(XVT_FNTID font, XVT_FONT_STYLE_MASK style);
XVT_FONT_STYLE_MASK xvt_font_get_style(XVT_FNTID font);
void xvt_font_get_metrics(XVT_FNTID font, int* leading, int* ascent, int* descent);
int xvt_font_get_text_width(XVT_FNTID font, const char* s, int len);
XVT_BOOLEAN xvt_font_is_mapped(XVT_FNTID font);
void xvt_font_unmap(XVT_FNTID font);
// Descriptor text "01\family\style\size\" (optionally followed by "NT_01/..." values).
XVT_BOOLEAN xvt_font_set_descriptor(XVT_FNTID font, const char* desc);
long xvt_font_get_descriptor(XVT_FNTID font, char* buf, long size);
// The installed family that a face name is drawn with.
char* xvt_font_map_family(const char* face, char* buf, long size);

// Installed family names, each allocated with xvt_mem_alloc; answers the count (at most max).
int xvt_fmap_get_families(PRINT_RCD* prec, char** family_array, int max);
// Whether a family is scalable; its sizes in points (up to max) when not.
XVT_BOOLEAN xvt_fmap_get_family_sizes(PRINT_RCD* prec, const char* family, long* sizes,
                                      XVT_BOOLEAN* scalable, int max, int* nsizes);

// ---- Resources and memory ----------------------------------------------------------------------

// The string-table text of id, cut to size - 1 bytes (at a character boundary); "" when none.
char* xvt_res_get_str(long id, char* buf, long size);
XVT_IMAGE xvt_res_get_image(long id);
// The menu tree of a menu resource (NULL when there is none); free with xvt_res_free_menu_tree.
MENU_ITEM* xvt_res_get_menu(long id);
void xvt_res_free_menu_tree(MENU_ITEM* tree);

void* xvt_mem_alloc(size_t size);
void* xvt_mem_zalloc(size_t size);
void xvt_mem_free(void* p);

// ---- Menus -------------------------------------------------------------------------------------

// Installs a copy of a menu tree as the window's menu bar.
void xvt_menu_set_tree(WINDOW win, const MENU_ITEM* tree);
// A copy of the window's menu tree (free with xvt_res_free_menu_tree), NULL when it has none.
MENU_ITEM* xvt_menu_get_tree(WINDOW win);
void xvt_menu_set_item_title(WINDOW win, MENU_TAG tag, const char* title);
void xvt_menu_set_item_enabled(WINDOW win, MENU_TAG tag, XVT_BOOLEAN enabled);
void xvt_menu_set_item_checked(WINDOW win, MENU_TAG tag, XVT_BOOLEAN checked);
// Pops up an item array at a point of win; the chosen item arrives at win as E_COMMAND.
void xvt_menu_popup(const MENU_ITEM* items, WINDOW win, PNT pos, XVT_POPUP_ALIGNMENT align,
                    MENU_TAG item);
void xvt_menu_set_font_sel(WINDOW win, XVT_FNTID font);

// ---- Controls and scroll bars ------------------------------------------------------------------

// A native control of type WC_* in parent, with its id; NULL_WIN on failure.
WINDOW xvt_ctl_create(WIN_TYPE type, const RCT* rct, const char* title, WINDOW parent,
                      long flags, long app_data, int id);
int xvt_ctl_get_id(WINDOW ctl);
void xvt_ctl_set_checked(WINDOW ctl, XVT_BOOLEAN checked);
XVT_BOOLEAN xvt_ctl_is_checked(WINDOW ctl);
void xvt_ctl_check_radio_button(WINDOW ctl, const WINDOW* group, int count);
void xvt_ctl_set_color_component(WINDOW ctl, XVT_COLOR_COMPONENT component, COLOR color);
void xvt_ctl_set_text_sel(WINDOW ctl, int first, int last);
// The width in pixels a check box or radio button (WC_CHECKBOX, WC_RADIOBUTTON) takes to show its
// mark and that title whole; 0 for other types.
int xvt_ctl_get_fit_width(WIN_TYPE type, const char* title);

// List boxes, list buttons and list edits.
XVT_BOOLEAN xvt_list_add(WINDOW ctl, int index, const char* text);  // -1 = at the end
XVT_BOOLEAN xvt_list_rem(WINDOW ctl, int index);
void xvt_list_clear(WINDOW ctl);
int xvt_list_count_all(WINDOW ctl);
char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, long size);
int xvt_list_get_sel_index(WINDOW ctl);  // -1 when nothing is selected
void xvt_list_set_sel(WINDOW ctl, int index, XVT_BOOLEAN select);

// Scroll bars: the window's own (HSCROLL, VSCROLL) or a scroll-bar control (HVSCROLL).
void xvt_sbar_set_range(WINDOW win, SCROLL_TYPE type, int min, int max);
void xvt_sbar_get_range(WINDOW win, SCROLL_TYPE type, int* min, int* max);
void xvt_sbar_set_pos(WINDOW win, SCROLL_TYPE type, int pos);
int xvt_sbar_get_pos(WINDOW win, SCROLL_TYPE type);
void xvt_sbar_set_proportion(WINDOW win, SCROLL_TYPE type, int proportion);
int xvt_sbar_get_proportion(WINDOW win, SCROLL_TYPE type);

// ---- Native text edit --------------------------------------------------------------------------

TXEDIT xvt_tx_create(WINDOW parent, const RCT* rct, unsigned long attrs, XVT_FNTID font,
                     int margin, int limit);
void xvt_tx_destroy(TXEDIT tx);
void xvt_tx_set_attr(TXEDIT tx, unsigned long attrs);
unsigned long xvt_tx_get_attr(TXEDIT tx);
void xvt_tx_set_margin(TXEDIT tx, int margin);
void xvt_tx_set_limit(TXEDIT tx, int limit);
int xvt_tx_get_limit(TXEDIT tx);
void xvt_tx_set_tabstop(TXEDIT tx, int tabstop);
void xvt_tx_set_font(TXEDIT tx, XVT_FNTID font);
// Adds a paragraph before index par (TX_END_PAR = at the end).
XVT_BOOLEAN xvt_tx_add_par(TXEDIT tx, T_PNUM par, const char* text);
XVT_BOOLEAN xvt_tx_rem_par(TXEDIT tx, T_PNUM par);
XVT_BOOLEAN xvt_tx_clear(TXEDIT tx);
void xvt_tx_reset(TXEDIT tx);
T_PNUM xvt_tx_get_num_pars(TXEDIT tx);
T_LNUM xvt_tx_get_num_par_lines(TXEDIT tx, T_PNUM par);
T_LNUM xvt_tx_get_num_lines(TXEDIT tx);
T_CNUM xvt_tx_get_num_chars(TXEDIT tx, T_PNUM par, T_LNUM line);
// The text of a line (UTF-8), valid until the next call on this edit.
const char* xvt_tx_get_line(TXEDIT tx, T_PNUM par, T_LNUM line);
void xvt_tx_get_sel(TXEDIT tx, T_PNUM* p1, T_LNUM* l1, T_CNUM* c1, T_PNUM* p2, T_LNUM* l2,
                    T_CNUM* c2);
void xvt_tx_set_sel(TXEDIT tx, T_PNUM p1, T_LNUM l1, T_CNUM c1, T_PNUM p2, T_LNUM l2, T_CNUM c2);
// Applies a character event (typing, editing keys, overwrite when TX_OVERWRITE is set).
XVT_BOOLEAN xvt_tx_process_event(TXEDIT tx, EVENT* ev);
void xvt_tx_suspend(TXEDIT tx);
void xvt_tx_resume(TXEDIT tx);

// ---- Strings (UTF-8) ---------------------------------------------------------------------------

char* xvt_str_find_first_char(const char* s, int ch);
char* xvt_str_get_next_char(const char* s);
int xvt_str_get_byte_count(const char* s);
int xvt_str_get_char_count(const char* s);
int xvt_str_get_n_char_size(const char* s, int n);
// A character code as UTF-8 into mb (at least 4 bytes with the terminating zero); answers bytes.
int xvt_str_convert_wc_to_mb(char* mb, unsigned int wc);
XVT_BOOLEAN xvt_str_is_lower(const char* mbchar);
// Case conversion of the first max_chars characters of src into dst (dst_size bytes).
char* xvt_str_convert_to_upper(const char* src, char* dst, int max_chars);
char* xvt_str_convert_to_lower(const char* src, char* dst, int max_chars);
int xvt_str_compare_n_char(const char* a, const char* b, int n);
int xvt_str_compare(const char* a, const char* b);
unsigned int xvt_str_convert_wchar_to_upper(unsigned int wc);

// ---- Screen, focus, cursors --------------------------------------------------------------------

WINDOW xvt_scr_get_focus_topwin(void);
WINDOW xvt_scr_get_focus_vobj(void);
void xvt_scr_set_focus_vobj(WINDOW win);
void xvt_scr_set_busy_cursor(void);
void xvt_scr_beep(void);
// Pointer position in screen-window coordinates.
void xvt_scr_get_pointer(PNT* pnt);
// Shift and Control held down now.
void xvt_scr_get_key_state(XVT_BOOLEAN* shift, XVT_BOOLEAN* control);

// ---- Standard dialogs --------------------------------------------------------------------------

// Answers 0, 1, 2 for the first, second, third button; Esc and closing the box answer the last button.
int xvt_dm_post_ask(const char* btn1, const char* btn2, const char* btn3, const char* fmt, ...);
void xvt_dm_post_note(const char* fmt, ...);
void xvt_dm_post_warning(const char* fmt, ...);
void xvt_dm_post_error(const char* fmt, ...);
void xvt_dm_post_message(const char* fmt, ...);
// Text entry; answers response (at most size - 1 bytes) or NULL when cancelled.
char* xvt_dm_post_string_prompt(const char* message, char* response, int size);
// Shows the message and ends the program.
[[noreturn]] void xvt_dm_post_fatal_exit(const char* fmt, ...);
void xvt_dm_post_about_box(void);
FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, const char* prompt);
// The folder browser titled prompt, starting at path (size bytes, in and out): FL_OK with the chosen
// folder's path, FL_CANCEL, or FL_BAD when the path does not fit.
FL_STATUS xvt_dm_post_dir_sel(char* path, long size, const char* prompt);
FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, const char* prompt);
XVT_BOOLEAN xvt_dm_post_page_setup(PRINT_RCD* prec);

// ---- Files -------------------------------------------------------------------------------------

void xvt_fsys_get_default_dir(DIRECTORY* dir);
XVT_BOOLEAN xvt_fsys_set_dir(const DIRECTORY* dir);
XVT_BOOLEAN xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buf, long size);
XVT_BOOLEAN xvt_fsys_convert_str_to_dir(const char* path, DIRECTORY* dir);

// ---- Printing ----------------------------------------------------------------------------------

// A print record for the default printer (NULL when none can be made); *size = its byte size.
PRINT_RCD* xvt_print_create(long* size);
void xvt_print_destroy(PRINT_RCD* prec);
XVT_BOOLEAN xvt_print_is_valid(const PRINT_RCD* prec);

// ---- Print jobs and the print window -----------------------------------------------------------

// Starts a job on the record's printer (a PDF file when the record names no printer, the printer is
// unknown or the display is headless) and makes its print window: a drawable of the page's
// printable size at 96 dots an inch whose drawing goes into an image. NULL_WIN when the record is
// not valid or the output cannot be opened.
WINDOW xvt_print_open(PRINT_RCD* prec, const char* title);
// Starts the next page: the print window is cleared to white.
XVT_BOOLEAN xvt_print_open_page(WINDOW print_win);
// Puts the print window's image on the current page.
XVT_BOOLEAN xvt_print_close_page(WINDOW print_win);
// Ends the job and destroys the print window; TRUE when every page reached the printer or file.
XVT_BOOLEAN xvt_print_close(WINDOW print_win);
// TRUE when the job's pages go to a PDF file, not to a printer queue.
XVT_BOOLEAN xvt_print_to_file(WINDOW print_win);
// The PDF file of jobs without a printer; NULL (the start) = a new file in the documents folder
// (the temporary folder when there is none).
void xvt_print_set_pdf_file(const char* path);
// The PDF file the last job wrote (empty when it went to a printer), at most size - 1 bytes.
void xvt_print_get_pdf_file(char* buf, long size);

// ---- Clipboard, timers, patterns, rectangles ---------------------------------------------------

XVT_BOOLEAN xvt_cb_has_format(CB_FORMAT format, const char* name);
// Puts data on the clipboard: CB_TEXT (UTF-8), CB_APPL (the program's own format name).
XVT_BOOLEAN xvt_cb_put_data(CB_FORMAT format, const char* name, const void* data, long size);
// Between these two, xvt_cb_put_data collects its formats and the end puts them on the clipboard
// together (one copy offered in several formats).
void xvt_cb_put_begin(void);
XVT_BOOLEAN xvt_cb_put_end(void);
// Clipboard data of a format, allocated with xvt_mem_alloc (NULL when absent).
void* xvt_cb_get_data(CB_FORMAT format, const char* name, long* size);

// Timer events (E_TIMER with the id) every interval milliseconds; -1 when refused.
long xvt_timer_create(WINDOW win, long interval);
void xvt_timer_destroy(long id);
// Milliseconds from a monotonic clock.
unsigned long xvt_timer_get_ticks(void);

// A compiled validator pattern (NULL when the pattern is malformed).
XVT_PATTERN xvt_pattern_create(const char* pattern);
void xvt_pattern_destroy(XVT_PATTERN pattern);
XVT_BOOLEAN xvt_pattern_match(XVT_PATTERN pattern, const char* text);

RCT* xvt_rect_set(RCT* rct, short left, short top, short right, short bottom);
XVT_BOOLEAN xvt_rect_is_empty(const RCT* rct);
XVT_BOOLEAN xvt_rect_has_point(const RCT* rct, PNT pnt);
XVT_BOOLEAN xvt_rect_intersect(RCT* result, const RCT* a, const RCT* b);

}  // extern "C"
