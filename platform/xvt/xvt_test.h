#pragma once
// Hooks for tests of code that uses the toolkit: scripted dialog answers, the dialog texts shown,
// backing images and synthetic input. Everything runs headless (QT_QPA_PLATFORM=offscreen).
#include <functional>
#include <string>
#include <vector>

#include "xvt/xvt_defs.h"

class QImage;
struct XvtPrintChoice;

namespace xvt_test {

// Makes the QApplication (once) without running xvt_app_create; the screen window exists.
void EnsureApp();
// Destroys every window and resets the toolkit's process-wide state (timers, answers, attributes).
void Reset();

// One scripted answer for the next standard dialog: the button index for xvt_dm_post_ask (0, 1,
// 2) and for message boxes (ignored), the text for xvt_dm_post_string_prompt (cancel = false),
// the path for file dialogs (cancel = false), acceptance for page setup.
struct Answer {
  int button = 0;
  bool ok = true;
  std::string text;
};
void PushAnswer(const Answer& a);
// What the next Print or Print Setup dialog gives back when its scripted answer is OK (without
// one, the dialog gives back what it started from).
void PushPrintChoice(const XvtPrintChoice& c);
void PushButton(int button);
size_t PendingAnswers();
// File dialogs of xvt_dm_post_file_choice run for real (a test drives them) instead of taking answers.
void SetRealFileDialogs(bool on);
// The Print dialog of xvt_dm_post_print runs for real (a test drives it) instead of taking answers.
void SetRealPrintDialogs(bool on);

// A dialog that took a scripted answer, with the text it would have shown.
struct Shown {
  std::string kind;  // "ask", "note", "warning", "error", "message", "prompt", "open", "save", "folder",
                     // "page_setup", "print", "print_setup", "about", "fatal"
  std::string text;
  std::vector<std::string> buttons;
};
const std::vector<Shown>& ShownDialogs();
void ClearShownDialogs();
// Beeps since the last Reset.
int BeepCount();

// The window's backing image (what the screen shows), or of a pixmap; made when not yet.
const QImage& BackingImage(WINDOW win);
// Whether the window's backing image has been made (a window is white without one).
bool HasBackingImage(WINDOW win);
// A grab of the window as it appears on screen, with its native controls.
QImage Grab(WINDOW win);

// Synthetic input through Qt's event system, in the window's client coordinates.
void MouseDown(WINDOW win, int x, int y, int button = 0, bool shift = false, bool control = false);
void MouseUp(WINDOW win, int x, int y, int button = 0, bool shift = false, bool control = false);
void MouseMove(WINDOW win, int x, int y, bool shift = false, bool control = false);
void MouseDouble(WINDOW win, int x, int y, int button = 0);
// A key: a Qt key code (Qt::Key) and its text.
void Key(WINDOW win, int qt_key, const std::string& text = {}, bool shift = false,
         bool control = false, bool alt = false);
// A key of the numeric keypad as it comes without text (a Qt key code: Qt::Key_0 ... Qt::Key_9,
// Qt::Key_Minus ...): the toolkit reports it as a virtual key.
void KeypadKey(WINDOW win, int qt_key);
// Clicks a native control (a button, check box or radio button).
void Click(WINDOW ctl);
// Clicks a window's close box: its frame's, or its subwindow's in the task window's document area.
void CloseBox(WINDOW win);
// Chooses an item of a window's menu bar by command id (as a user would).
bool ChooseMenuItem(WINDOW win, MENU_TAG tag);
// Whether a window's menu bar has an item with that id; its title, enabled and checked state.
bool MenuItemState(WINDOW win, MENU_TAG tag, std::string* title, bool* enabled, bool* checked);
// Answer for the next xvt_menu_popup: the tag to choose (0 = dismiss).
void PushPopupChoice(MENU_TAG tag);

// The next DoDragDrop runs without a user: the pointer goes to (x, y) in win's client area with
// the left button down (and Control when set), then the button is released there, or Escape is
// pressed when cancel is set. Drag events reach the window as Qt delivers them.
struct Drag {
  WINDOW win = NULL_WIN;
  int x = 0;
  int y = 0;
  bool control = false;
  bool cancel = false;
};
void PushDrag(const Drag& d);

// Runs the event loop for about ms milliseconds: only for a test that measures the passing of time
// or shows that something does not happen; a test waiting for an effect uses Settle or PumpUntil.
void Pump(int ms);
// Runs the event loop until what was queued before the call has been handled, and what that
// queued in turn: input a test sent, its posted events, queued calls and zero timers. Waits on
// those events, not on time (at most ms milliseconds, for a loop that never comes round).
bool Settle(int ms = 180000);
// Runs the event loop until done() holds, at most ms milliseconds; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, int ms);
// Whether the window's own widget (a text edit's editor, a control, a window's canvas) has the
// keys: its window is the active one and the widget is its focus.
bool HasFocus(WINDOW win);
// Whether the window (or the window a control or text edit lies in) is the active one.
bool IsActive(WINDOW win);
// Which window is the active one and which widget has the keys, for a test's failure message.
std::string FocusState();

}  // namespace xvt_test
