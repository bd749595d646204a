#pragma once
// Shared state of the toolkit implementation (not for callers).
#include <QIODevice>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
class QPrintDialog;
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"
#include "xvt/xvt_files.h"
#include "xvt/xvt_printers.h"

struct IDropTarget;
struct IDataObject;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QScrollBar;
class QTimer;
class QEventLoop;
class QTextEdit;

struct xvt_font_s {
  std::string family;  // as given (a Windows face name is kept)
  long size = 10;      // points
  XVT_FONT_STYLE_MASK style = 0;
  long pixelHeight = 0;  // 96-dpi pixel height, 0 = from the point size
  bool mapped = false;
};

struct xvt_image_s {
  XVT_IMAGE_FORMAT format = XVT_IMAGE_RGB;
  int width = 0;
  int height = 0;
  long stride = 0;
  std::vector<unsigned char> bits;
  std::vector<COLOR> clut;  // 256 entries for format 1, 2 for format 3
  int ncolors = 0;
};

struct xvt_palette_s {
  XVT_PALETTE_TYPE type = XVT_PALETTE_USER;
  int size = 256;
  int tolerance = 0;
  std::vector<COLOR> colors;
};

// The print record: the queue and the set-up chosen for it.
struct PRINT_RCD {
  uint32_t magic;
  char printer[256];  // queue name; empty = print to a PDF file
  int orientation;    // 1 portrait, 2 landscape
  int copies;
  int paperWidth;     // tenths of a millimetre, portrait; 0: the printer's default paper
  int paperHeight;
  int resolution;     // dots an inch of the print window; 0: 96
  char outputFile[1024];  // the PDF file the user chose; empty: the printer, else a file named for the job
};

// The program's form beside a file dialog's controls (XvtFileForm.cpp), told to the hook while the
// dialog runs; detached when it ends.
class QFileDialog;
void* xvt_file_form_attach(QFileDialog* dialog, const XvtDialogTemplate& form, const XvtFileHook* hook);
void xvt_file_form_detach(void* form);

namespace xvt {

enum class Kind { Screen, Task, Window, Child, Control, TextEdit, Pixmap };

class Canvas;
class Frame;
struct TxState;

struct Win : std::enable_shared_from_this<Win> {
  Win();
  ~Win();
  WINDOW id = 0;
  Kind kind = Kind::Window;
  WIN_TYPE type = W_DOC;
  long flags = 0;
  EVENT_HANDLER eh = nullptr;
  long data = 0;
  EVENT_MASK mask = EM_ALL;
  WINDOW parent = NULL_WIN;
  std::vector<WINDOW> children;
  bool dead = false;
  bool destroying = false;
  std::map<long, long> attrs;
  bool created = false;  // E_CREATE sent

  QPointer<Frame> frame;    // top-level windows
  QPointer<QMdiSubWindow> sub;  // a document's frame in the task window's document area
  QPointer<QMdiArea> docArea;   // the task window's document area, made with its first document
  QPointer<Canvas> canvas;  // client area of windows
  QPointer<QWidget> widget; // controls and text edits
  QSize client;             // client size as last reported by E_SIZE

  // Backing image of windows and pixmaps; drawing state. A window's image is made by the first
  // draw into it (Backing): until then the window is white, and blankSize and blankRatio give the
  // image it will have (blankRatio 0: none waiting).
  QImage image;
  QSize blankSize;
  qreal blankRatio = 0;
  DRAW_CTOOLS tools{};
  bool hasClip = false;
  QRect clip;
  QPoint pos;
  xvt_font_s font;

  // Update region waiting for E_UPDATE, and the one of the E_UPDATE being handled.
  QRegion pending;
  QRect damage;              // drawn since the last hand-over to Qt
  bool damageQueued = false;  // a hand-over is queued for this turn of the loop
  bool updatePosted = false;
  bool inUpdate = false;
  QRegion updating;

  CURSOR cursor = -1;
  XVT_PALETTE palet = nullptr;
  MENU_ITEM* menu = nullptr;  // own copy
  QMenuBar* menuBar = nullptr;
  // The frame has been shown; before that, menu trees after the first wait for the show (the bar is
  // built once from the last of them).
  bool frameShown = false;
  bool menuPending = false;
  QScrollBar* hbar = nullptr;
  QScrollBar* vbar = nullptr;
  int ctlId = 0;
  std::map<int, COLOR> colors;
  COLOR cleared = COLOR_INVALID;  // what the window was last cleared with: its ground
  std::unique_ptr<TxState> tx;
  QEventLoop* modalLoop = nullptr;
  bool fixedFrame = false;
  // A disabled window that owns other windows: its own contents take no input, its owned windows do.
  bool inputDisabled = false;
  // The widget that had the key focus when the window was disabled, and where the toolkit moved the
  // focus then: enabling gives the focus back unless something else took it meanwhile.
  QPointer<QWidget> focusHeld, focusMovedTo;
  // The widget that had the key focus when the window was hidden, and where the toolkit moved the
  // focus then: shown again, the window takes it back unless something else took it meanwhile.
  QPointer<QWidget> focusHidden, focusHiddenMovedTo;
  std::string title;
  IDropTarget* dropTarget = nullptr;  // RegisterDragDrop's (one reference)
  IDataObject* dragData = nullptr;    // the data of the drag over the window (one reference)
  bool acceptFiles = false;           // DragAcceptFiles
  QRect placed;  // a control's rectangle as the program gave it (the widget may lie on device pixels)
};

struct State {
  std::map<WINDOW, std::shared_ptr<Win>> wins;
  WINDOW nextId = 0x1000;
  WINDOW screen = NULL_WIN;
  WINDOW task = NULL_WIN;
  WINDOW trap = NULL_WIN;
  bool realFileDialogs = false;  // tests run the real file dialog (offscreen)
  bool realPrintDialogs = false;  // tests run the real Print dialog (offscreen)
  bool testHooks = false;  // xvt_test is in use: a fatal box never waits for a user
  WINDOW focus = NULL_WIN;
  // The canvas of a main window (one with a menu bar) that last had the keyboard focus.
  WINDOW documentFocus = NULL_WIN;
  // A window's held focus that lay in a window still disabled when it was enabled (an outer window
  // enabled before an inner one): given back once that one is enabled too.
  QPointer<QWidget> focusHeldLater, focusMovedToLater;
  // Where the program last put the keys while another of its windows was the active one (the
  // holder): they go there once the holder has gone.
  WINDOW focusAfterHolder = NULL_WIN;
  QPointer<QWidget> focusHolder;
  // The widget given the keys so, until a widget takes them.
  QPointer<QWidget> focusGiven;
  // The toolkit's own dialogs on the screen (a file, print or message dialog), each with the window
  // that was the active one when it showed: the keys go back there when it goes.
  std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> dialogReturns;
  std::map<long, long> attrs;
  short taskMenuBar = 0;
  XVT_CONFIG config{};
  std::string applName, baseApplName, taskTitle;
  bool appRunning = false;
  bool appDone = false;
  QEventLoop* appLoop = nullptr;
  // While the program's start-up runs and has not yet given the task window its menus: the
  // window is painted when it does.
  bool paintAtTaskMenus = false;
  // While the task window waits for its first paint during the program's start-up, the loop
  // painting it; the program's events of that time, handed on once start-up has run.
  QEventLoop* earlyPaintLoop = nullptr;
  std::vector<std::pair<WINDOW, EVENT>> heldEvents;
  XVT_ERRMSG_HANDLER errHandler = nullptr;
  void* errContext = nullptr;
  XVT_MEMORY_FUNCS mem{};
  bool memSet = false;
  std::deque<xvt_test::Answer> answers;
  std::vector<xvt_test::Shown> shown;
  int beeps = 0;
  std::deque<MENU_TAG> popupChoices;
  std::deque<xvt_test::Drag> drags;  // scripted drags for DoDragDrop
  int qtDepth = 0;  // nesting of Qt event delivery
  bool busy = false;
  // Command line.
  std::vector<std::string> files;
  size_t nextFile = 0;
  long lastFile = -1;
  std::vector<bool> processed;
  bool printFlag = false;
};

State& S();

// Live window record or nullptr (destroyed and unknown handles give nullptr).
Win* Get(WINDOW w);
std::shared_ptr<Win> Hold(WINDOW w);
WINDOW NewWindowId();
Win* AddWin(std::shared_ptr<Win> w);

// Sends an event to a window's handler, honouring its mask; answers the handler's result.
long Dispatch(Win* w, EVENT& ev);
// The window that receives events for a control (its parent window).
Win* ControlOwner(Win* ctl);
void SendControl(Win* ctl, long v1, long v2);
// Destroys a record, its children and widgets; E_DESTROY only when send is set.
void DestroyWin(Win* w, bool send);
// Wires a scroll bar so that its actions call report(action, position).
// Focus changes of an edit widget reach the owner as E_CONTROL (TXN_FOCUS_IN, TXN_FOCUS_OUT).
void ReportFocus(QWidget* widget, WINDOW id);
void WireScrollBar(QScrollBar* bar, WINDOW owner, int kind);  // kind: HSCROLL, VSCROLL, HVSCROLL
void ProcessDeferredDeletes();
void EnsureApp(int argc, char** argv);

// Errors of the toolkit's own (invalid handles and the like).
void Error(const char* what);
// Headless (the offscreen platform): no pointer grabs, no raising.
bool Offscreen();

// Drawing helpers.
void InitDrawState(Win* w);
// Window backing images are kept at the screen's device pixels (the ratio is the image's device
// pixel ratio); callers draw in logical pixels. Pixmaps and print pages keep ratio 1.
QImage NewBacking(QSize logical, qreal ratio);
// A window's image waits for its first draw: white until then (Backing makes it).
void SetBlankBacking(Win* w, QSize logical, qreal ratio);
bool BlankBacking(const Win* w);
// The window's image, made now if it was waiting.
QImage& Backing(Win* w);
qreal Ratio(const Win* w);
QRect Area(const Win* w);  // the image in logical pixels
// The device pixels covering a logical rectangle: neighbouring rectangles tile without gaps.
QRect ToDevice(const QRect& r, qreal ratio);
void ResizeImage(Win* w, QSize size);
// Places a native control or text edit at r (logical). At a fractional ratio the widget is
// widened to start and end its first and last pixel columns and rows on whole device pixels, or
// Qt's clipping drops its frame lines there; the program keeps seeing r.
void PlaceControl(Win* w, const QRect& r);
// How far a group box stands above its rectangle: its title takes the room above its frame, which
// runs 10 pixels below the rectangle's top (where the layouts put the frame of the group it holds),
// or lower where the box cannot rise that far.
int GroupTitleRise(const QWidget& box);
// After a menu or another window closed: the keyboard goes back to `back` (a window of the
// program's own that opened a toolkit dialog), else to a window of its own the program last gave
// it to, else to the main window's canvas that last had it, unless another window or control holds
// it now. Runs once the event has passed.
void ReturnFocusSoon(QWidget* back = nullptr);
// A key pressed in a control of a window with a menu bar: when the control does not use it itself,
// an accelerator or Alt and a mnemonic letter reach the window's menus. True when taken.
bool MenuKeyFromControl(QWidget* receiver, QKeyEvent* e);
// The native control that is the widget or holds it (an editable list's field); null for others.
Win* ControlOfWidget(QWidget* widget);
// A Tab or Shift+Tab that Qt's focus chain left where it was goes to the control's window as a key,
// so that the program moves the focus in its own order.
void TabToControlWindow(WINDOW control, QKeyEvent* e);
// An arrow, Home or End pressed on a radio button goes to the button's window as a key (Home and
// End as the first and last): the program moves inside the group. True when taken.
bool ArrowKeyFromRadioButton(QWidget* receiver, QKeyEvent* e);
// A control that takes the keys shows the mark of the focus.
void MarkControlFocus(QWidget* widget, Qt::FocusReason reason);
void ScheduleUpdate(Win* w);
void DeliverUpdate(Win* w);
void Repaint(Win* w, const QRect& r);
QRect ToQRect(const RCT& r);
RCT ToRCT(const QRect& r);
QColor ToQColor(COLOR c);
void ShowBusy(bool on);

// Fonts.
QFont ToQFont(const xvt_font_s& f);
QString MapFamily(const std::string& face);
std::string DescriptorOf(const xvt_font_s& f);

// Images.
QImage ToQImage(XVT_IMAGE img);
// The image's pixels without a copy, for reading while the image lives.
QImage ImageView(XVT_IMAGE img);
// The caller's panel on a tab of the Print dialog (XvtPrintPanel.cpp); null without a form. The
// panel outlives the dialog's widgets until DetachPrintPanel.
XvtPrintPanel* AttachPrintPanel(QPrintDialog* dialog, const XvtPrintDialogHooks& hooks, const XvtPrintChoice& start);
void DetachPrintPanel(XvtPrintPanel* panel);
XVT_IMAGE FromQImage(const QImage& q);
// File bytes of the named format ("png", "bmp") decoded by Qt's own reader for it; a null image when
// they are not that. A reader left to guess loads and asks every image-format plug-in first.
QImage DecodeNamed(const QByteArray& bytes, const char* format);
// Decodes BMP file bytes (sizes checked before decoding); nullptr when it cannot.
XVT_IMAGE ReadBmpBytes(const QByteArray& bytes);
// The same from a device, from where it stands.
XVT_IMAGE ReadBmp(QIODevice& in);
// An opaque copy of a picture of another program: its transparent parts laid over white, as the
// raster reader lays a file's.
QImage OverWhite(const QImage& picture);
// A picture of this size can be a toolkit image (at most 32767 pixels a side, 1 GB).
bool ImageSizeFits(QSize size);

// Widgets.
QWidget* ParentWidget(Win* parent);
QPoint ClientOrigin(Win* w);  // global position of the client area's origin
// Sizes and places a top-level window's frame so that its client area lies at `client`, given in
// the parent's client coordinates (a document moves its subwindow).
void PlaceFrame(Win* w, const QRect& client);
void DestroyWidgets(Win* w);
void InstallMenu(Win* w);
// The task window's first paint, during the program's start-up: its frame, the menus the program
// gave it and an empty client area.
void PaintDuringStartUp(Win* t);
// Waits until the X server has handled what was sent to it (nothing without an X connection).
void AwaitServer();
// Builds the bar from a menu tree that waited for the frame's first show.
void InstallPendingMenu(Win* w);
// Has the program bring the window's menus up to date (XVT_WM_INITMENU); meanwhile the bar is
// updated in place, so that a menu about to open stays the one shown.
void SetUpMenus(WINDOW win);
void DestroyTx(Win* w);
void KeyToEvent(int qtKey, const QString& text, Qt::KeyboardModifiers mods, EVENT& ev, bool* ok);
void CallNativeHook(WINDOW w, unsigned msg, unsigned long first, long second);
void ResetDialogs();
void ResetTimers();
void TimersOfWindowDestroyed(WINDOW w);

// Local files named by dragged or pasted data (its URIs), or none.
std::vector<std::string> DroppedFiles(const QMimeData* m);

// The MIME type a registered format travels as, on the clipboard and in drags alike.
QString PrivateFormatMime(const std::string& name);
// The registered format a MIME type of PrivateFormatMime names (or the form earlier versions
// dragged): true with its name.
bool PrivateFormatName(const QString& mime, std::string* name);

// Text, UTF-8.
QString Q(const char* s, int len = -1);
std::string U(const QString& s);
void CopyOut(const std::string& s, char* buf, long size);

}  // namespace xvt

// A shell file drop: the local paths and the point in the receiving window's client area.
struct XvtDrop {
  std::vector<std::string> files;
  POINT point;
};

namespace xvt {

class Canvas : public QWidget {
 public:
  explicit Canvas(WINDOW id, QWidget* parent);
  WINDOW id;

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
};

class Frame : public QWidget {
 public:
  Frame(WINDOW id, QWidget* parent, Qt::WindowFlags f);
  WINDOW id;
  void Layout();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void changeEvent(QEvent*) override;
};

// Drags over a window that has a drop target; the target's answers set the drop action.
void OleDragEnter(Win* w, QDragEnterEvent* e);
void OleDragMove(Win* w, QDragMoveEvent* e);
void OleDragLeave(Win* w);
void OleDrop(Win* w, QDropEvent* e);
// Releases the drop target and drag data of a window that goes.
void OleWindowGone(Win* w);

// Mouse events arriving at a canvas: redirected to the trapping window when one is set.
void MouseEvent(Canvas* c, QMouseEvent* e, EVENT_TYPE type);

}  // namespace xvt
