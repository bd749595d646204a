// Native controls, scroll bars and menus.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <cstring>

#include "xvt/XvtInternal.h"

namespace xvt {
namespace {

// Routes a scroll action by the kind of bar: HVSCROLL means the bar is a control of its own and
// reports as a control event, the other kinds belong to a window and become E_HSCROLL or
// E_VSCROLL. The owner is looked up by id at the time of the action, and nothing is sent if it is
// gone.
void SendScroll(WINDOW owner, int kind, int what, int pos) {
  Win* w = Get(owner);
  if (!w) return;
  if (kind == HVSCROLL) {
    SendControl(w, what, pos);
    return;
  }
  EVENT ev{};
  ev.type = kind == HSCROLL ? E_HSCROLL : E_VSCROLL;
  ev.v.scroll.what = what;
  ev.v.scroll.pos = static_cast<short>(pos);
  Dispatch(w, ev);
}

// Finds the bar that the xvt_sbar calls mean. With HVSCROLL, win must itself be a scroll bar
// control; otherwise the window's own horizontal or vertical bar is returned, which may be null.
QScrollBar* BarOf(WINDOW win, SCROLL_TYPE type) {
  Win* w = Get(win);
  if (!w) return nullptr;
  if (type == HVSCROLL)
    return (w->kind == Kind::Control && (w->type == WC_HSCROLL || w->type == WC_VSCROLL))
               ? qobject_cast<QScrollBar*>(w->widget.data())
               : nullptr;
  return type == HSCROLL ? w->hbar : w->vbar;
}

// The program's range includes the thumb's length, while Qt's maximum is the last position the
// thumb can take. A range of 0 to 100 with proportion 20 becomes 0 to 80 with page step 20. A
// proportion larger than the range leaves one position, and a proportion of 0 still pages by 1.
// The program's own values stay in properties because they cannot be read back from Qt's range.
void ApplyRange(QScrollBar* b) {
  int mn = b->property("xvt_min").toInt(), mx = b->property("xvt_max").toInt();
  int prop = b->property("xvt_prop").toInt();
  b->setRange(mn, std::max(mn, mx - prop));
  b->setPageStep(std::max(1, prop));
}

// Inserts '&' before the mnemonic character unless the title has one already.
QString MenuTitle(const MENU_ITEM& m) {
  QString t = Q(m.text);
  if (m.mkey && !t.contains(QLatin1Char('&'))) {
    // An exact match is preferred over one that ignores case: "Save As" with key 'A' becomes "Save
    // &As", not "S&ave As". A key that does not occur in the title leaves it unmarked.
    int i = t.indexOf(QChar(m.mkey), 0, Qt::CaseSensitive);
    if (i < 0) i = t.indexOf(QChar(m.mkey), 0, Qt::CaseInsensitive);
    if (i >= 0) t.insert(i, QLatin1Char('&'));
  }
  return t;
}

// Item arrays have no count; they end at an entry whose tag, text, child and separator are all
// zero. A separator with nothing else set is therefore not an end.
bool IsEnd(const MENU_ITEM& m) { return !m.tag && !m.text && !m.child && !m.separator; }

// Makes a deep copy of an item array with its texts and submenus, so the result shares no text or
// child array with the source. The extra entry stays zero and is the end mark IsEnd looks for. A
// null source gives null.
MENU_ITEM* CopyTree(const MENU_ITEM* src) {
  if (!src) return nullptr;
  size_t n = 0;
  while (!IsEnd(src[n])) ++n;
  auto* out = static_cast<MENU_ITEM*>(xvt_mem_zalloc((n + 1) * sizeof(MENU_ITEM)));
  if (!out) return nullptr;
  std::memset(out, 0, (n + 1) * sizeof(MENU_ITEM));
  for (size_t i = 0; i < n; ++i) {
    out[i] = src[i];
    // The struct copy above also took the source's pointers. Clearing them first means a failed
    // allocation leaves null rather than text owned by the source.
    out[i].text = nullptr;
    out[i].child = nullptr;
    if (src[i].text) {
      size_t len = std::strlen(src[i].text);
      out[i].text = static_cast<char*>(xvt_mem_alloc(len + 1));
      if (out[i].text) std::memcpy(out[i].text, src[i].text, len + 1);
    }
    out[i].child = CopyTree(src[i].child);
  }
  return out;
}

// Sends a chosen menu item as E_COMMAND, with Shift and Control as they are held at this moment
// rather than when the menu opened.
void SendCommand(WINDOW win, MENU_TAG tag) {
  Win* w = Get(win);
  if (!w) return;
  Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  EVENT ev{};
  ev.type = E_COMMAND;
  ev.v.cmd.tag = tag;
  ev.v.cmd.shift = (m & Qt::ShiftModifier) ? TRUE : FALSE;
  ev.v.cmd.control = (m & Qt::ControlModifier) ? TRUE : FALSE;
  Dispatch(w, ev);
}

// Fills a menu bar or menu; connect: actions send E_COMMAND to win when triggered.
void Build(QWidget* into, const MENU_ITEM* items, WINDOW win, bool connect) {
  for (const MENU_ITEM* m = items; m && !IsEnd(*m); ++m) {
    // A separator is marked either by its flag or by the tag -1; ShapePrefix uses the same test,
    // and the two must agree.
    if (m->separator || m->tag == -1) {
      if (auto* bar = qobject_cast<QMenuBar*>(into)) bar->addSeparator();
      else static_cast<QMenu*>(into)->addSeparator();
      continue;
    }
    QAction* a;
    if (m->child) {
      auto* sub = new QMenu(MenuTitle(*m), into);
      // Just the menus directly on the bar are hooked; deeper submenus are brought up to date
      // together with the bar menu that holds them.
      if (qobject_cast<QMenuBar*>(into)) {
        // The program brings the bar's items up to date before one of its menus shows.
        QObject::connect(sub, &QMenu::aboutToShow, [win] { SetUpMenus(win); });
        QObject::connect(sub, &QMenu::aboutToHide, [] { ReturnFocusSoon(); });
      }
      // The submenu is filled by the same code; the action added to the parent is the one Qt keeps
      // for the submenu.
      Build(sub, m->child, win, connect);
      a = sub->menuAction();
    } else {
      a = new QAction(MenuTitle(*m), into);
      // Qt ignores setChecked on an action that is not checkable, so a checked item is made
      // checkable even without its own flag.
      a->setCheckable(m->checkable || m->checked);
      a->setChecked(m->checked);
      if (connect) {
        // The handler keeps the tag and not the item, because the item tree can be replaced while
        // the action lives on.
        MENU_TAG tag = m->tag;
        QObject::connect(a, &QAction::triggered, [win, tag]() { SendCommand(win, tag); });
      }
    }
    // The tag stored here is how FindAction finds the action again and how ShapePrefix recognises
    // it. Submenus carry theirs too.
    a->setData(QVariant::fromValue<qlonglong>(m->tag));
    a->setEnabled(m->enabled);
    into->addAction(a);
  }
}

// How many of the first items the actions stand for one to one (the same separators, submenus and
// tags): -1 when the actions are not the first items' (or are more than the items).
qsizetype ShapePrefix(const QList<QAction*>& actions, const MENU_ITEM* items) {
  // Two actions that match the first two of three items give 2, and the third item can then be
  // appended. Four actions for three items give -1.
  qsizetype i = 0;
  for (const MENU_ITEM* m = items; m && !IsEnd(*m) && i < actions.size(); ++m, ++i) {
    QAction* a = actions[i];
    const bool separator = m->separator || m->tag == -1;
    if (separator != a->isSeparator()) return -1;
    if (separator) continue;
    // A changed tag, or a plain item that became a submenu or the reverse, cannot be updated in
    // place. Texts and states are not compared, since Sync can change those.
    if ((m->child != nullptr) != (a->menu() != nullptr) || a->data().toLongLong() != m->tag) return -1;
  }
  return i == actions.size() ? i : -1;
}

// The program is bringing a window's menus up to date for a menu that opens or a key.
bool gSettingUp = false;

// Brings a menu bar or menu in line with the items: texts and states in place where the shape is
// the same (a menu that is opening stays the one shown), items added after the last ones built and
// added, its contents built anew where the shape differs otherwise.
void Sync(QWidget* into, const MENU_ITEM* items, WINDOW win) {
  const QList<QAction*> actions = into->actions();
  const qsizetype kept = ShapePrefix(actions, items);
  if (kept < 0) {
    // Clearing the menu removes the actions but leaves the submenus, which are children of this
    // widget. They are deleted later rather than at once because this can run while one of them is
    // announcing that it is about to show.
    for (QAction* a : actions)
      if (QMenu* sub = a->menu(); sub && sub->parent() == into) sub->deleteLater();
    if (auto* bar = qobject_cast<QMenuBar*>(into)) bar->clear();
    else static_cast<QMenu*>(into)->clear();
    Build(into, items, win, true);
    return;
  }
  const MENU_ITEM* m = items;
  for (qsizetype i = 0; i < kept; ++m, ++i) {
    QAction* a = actions[i];
    if (a->isSeparator()) continue;
    const QString title = MenuTitle(*m);
    // An unchanged title is not set again; the states below are set regardless.
    if (a->text() != title) a->setText(title);
    a->setEnabled(m->enabled);
    if (QMenu* sub = a->menu()) {
      Sync(sub, m->child, win);
    } else {
      a->setCheckable(m->checkable || m->checked);
      a->setChecked(m->checked);
    }
  }
  // m now stands on the first item that has no action yet, so just the tail is built.
  if (m && !IsEnd(*m)) Build(into, m, win, true);
}

// Searches depth first; a submenu's own tag is compared before its contents. Separators are passed
// over because they carry no tag.
QAction* FindAction(const QList<QAction*>& actions, MENU_TAG tag) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    if (a->data().isValid() && a->data().toLongLong() == tag) return a;
    if (QMenu* m = a->menu())
      if (QAction* f = FindAction(m->actions(), tag)) return f;
  }
  return nullptr;
}

// The counterpart of FindAction for the item tree. The result points into the tree and is valid
// until the tree is replaced.
MENU_ITEM* FindItem(MENU_ITEM* items, MENU_TAG tag) {
  for (MENU_ITEM* m = items; m && !IsEnd(*m); ++m) {
    if (m->tag == tag && !m->separator) return m;
    if (MENU_ITEM* f = FindItem(m->child, tag)) return f;
  }
  return nullptr;
}

// Gives the live action for a tag, or null when there is no bar or no such item. Callers change
// the item tree as well, so a null result loses nothing.
QAction* ActionOf(WINDOW win, MENU_TAG tag) {
  Win* w = Get(win);
  // A tree waiting for the show has no actions yet: the bar is built from its items.
  if (!w || !w->menuBar || w->menuPending) return nullptr;
  return FindAction(w->menuBar->actions(), tag);
}

// Focus changes of edit controls arrive as E_CONTROL with TXN_FOCUS_IN and TXN_FOCUS_OUT.
class FocusReporter : public QObject {
 public:
  FocusReporter(WINDOW id, QObject* parent) : QObject(parent), id_(id) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      // The shared focus is updated before the event goes out, so a handler that reads it sees
      // this control. Losing focus leaves it unchanged.
      S().focus = id_;
      SendControl(Get(id_), TXN_FOCUS_IN, 0);
    } else if (e->type() == QEvent::FocusOut) {
      SendControl(Get(id_), TXN_FOCUS_OUT, 0);
    }
    // Returning false lets the widget go on to handle the event itself; the filter just watches.
    return false;
  }

 private:
  WINDOW id_;
};

// A group box whose title covers, with its window's ground, what the window drew under it (as a
// native group box's title does): a frame that the layout runs along the title goes behind it.
class GroupBox : public QGroupBox {
 public:
  GroupBox(const QString& text, QWidget* parent, WINDOW window) : QGroupBox(text, parent), window_(window) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    const Win* w = Get(window_);
    // Without a recorded ground colour or a title there is nothing to cover.
    if (w && w->cleared != COLOR_INVALID && !title().isEmpty()) {
      QStyleOptionGroupBox option;
      initStyleOption(&option);
      const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
      // The temporary painter ends with this statement. It must be finished before the base class
      // opens its own painter on the same widget, and filling first puts the title on top.
      QPainter(this).fillRect(label, ToQColor(w->cleared));
    }
    QGroupBox::paintEvent(e);
  }

 private:
  WINDOW window_;
};

}  // namespace

// Asks the program to update its menus through the native hook. While the flag is set, InstallMenu
// applies a new tree at once instead of postponing it. The former value is restored, not just
// cleared, so a nested call does not end the outer one early.
void SetUpMenus(WINDOW win) {
  const bool was = gSettingUp;
  gSettingUp = true;
  CallNativeHook(win, XVT_WM_INITMENU, 0, 0);
  gSettingUp = was;
}

// The reporter is a child of the widget it watches, so Qt deletes both together.
void ReportFocus(QWidget* widget, WINDOW id) { widget->installEventFilter(new FocusReporter(id, widget)); }

// Gives a bar its starting values (0 to 100, proportion 0) and turns user actions into scroll
// events. Setting a position from the program triggers no slider action, so xvt_sbar_set_pos is
// not echoed back.
void WireScrollBar(QScrollBar* bar, WINDOW owner, int kind) {
  bar->setProperty("xvt_min", 0);
  bar->setProperty("xvt_max", 100);
  bar->setProperty("xvt_prop", 0);
  ApplyRange(bar);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [bar, owner, kind](int action) {
    int what = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: what = SC_LINE_UP; break;
      case QAbstractSlider::SliderSingleStepAdd: what = SC_LINE_DOWN; break;
      case QAbstractSlider::SliderPageStepSub: what = SC_PAGE_UP; break;
      case QAbstractSlider::SliderPageStepAdd: what = SC_PAGE_DOWN; break;
      case QAbstractSlider::SliderMove: what = SC_THUMBTRACK; break;
      // Other slider actions, such as jumping to either end, send no event.
      default: return;
    }
    // During this signal Qt has already moved sliderPosition, while value() still holds the old
    // position.
    SendScroll(owner, kind, what, bar->sliderPosition());
  });
  // Letting go of the thumb sends a final SC_THUMB after the SC_THUMBTRACK events of the drag.
  QObject::connect(bar, &QAbstractSlider::sliderReleased, [bar, owner, kind]() {
    SendScroll(owner, kind, SC_THUMB, bar->sliderPosition());
  });
}

void InstallMenu(Win* w) {
  if (!w->frame) return;
  // A window being built may set its menus many times before it shows: the bar is built from the
  // first tree (its height places the client area) and brought in line with the last when the
  // frame shows.
  if (w->menuBar && !w->frameShown && !gSettingUp) {
    // w->menu already holds the new tree, so remembering that the bar lags behind it is enough.
    w->menuPending = true;
    return;
  }
  w->menuPending = false;
  // Taken before the bar is created or changed, since its height affects the space left for the
  // client area.
  QSize client = w->client;
  // -1 stands for no bar, which makes a new bar count as a change of height below.
  const int before = w->menuBar ? w->menuBar->sizeHint().height() : -1;
  if (!w->menuBar) {
    w->menuBar = new QMenuBar(w->frame);
    // Keeps the bar inside the frame instead of handing it to the desktop's global menu.
    w->menuBar->setNativeMenuBar(false);
  }
  Sync(w->menuBar, w->menu, w->id);
  w->menuBar->show();
  // The frame is placed again to give the client area back its size. While menus are being set up
  // this is done just for a changed height, so that opening a menu does not move the window.
  if (!gSettingUp || w->menuBar->sizeHint().height() != before)
    PlaceFrame(w, QRect(ClientOrigin(w) - ClientOrigin(Get(w->parent)), client));
}

// Applies a postponed tree. frameShown must already be set when this is called outside a menu
// update, or InstallMenu postpones it again.
void InstallPendingMenu(Win* w) {
  if (w->menuPending) InstallMenu(w);
}

}  // namespace xvt

using namespace xvt;

extern "C" {

// ---- controls ----

WINDOW xvt_ctl_create(WIN_TYPE type, const RCT* rct, const char* title, WINDOW parent,
                      long flags, long app_data, int id) {
  // Qt needs its application object before the first widget is made.
  EnsureApp(0, nullptr);
  Win* p = Get(parent);
  QWidget* pw = p ? ParentWidget(p) : nullptr;
  // A control cannot be the parent of another control, and a rectangle is required. The check
  // comes before anything is created.
  if (!p || !pw || !rct || p->kind == Kind::Control) {
    Error("xvt_ctl_create: bad parent");
    return NULL_WIN;
  }
  auto sp = std::make_shared<Win>();
  sp->id = NewWindowId();
  sp->kind = Kind::Control;
  sp->type = type;
  sp->flags = flags;
  sp->data = app_data;
  sp->ctlId = id;
  sp->parent = p->id;
  sp->title = title ? title : "";
  // The signal handlers below keep this id and look the window up when a signal arrives, rather
  // than holding a pointer to it.
  WINDOW me = sp->id;
  QString text = Q(title);
  QWidget* widget = nullptr;
  switch (type) {
    case WC_PUSHBUTTON: {
      auto* b = new QPushButton(text, pw);
      b->setDefault(flags & CTL_FLAG_DEFAULT);
      // Without this, a button in a dialog could become the default merely by receiving focus.
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, [me]() { SendControl(Get(me), 0, 0); });
      widget = b;
      break;
    }
    case WC_RADIOBUTTON:
    case WC_CHECKBOX: {
      QAbstractButton* b = type == WC_CHECKBOX ? static_cast<QAbstractButton*>(new QCheckBox(text, pw))
                                               : new QRadioButton(text, pw);
      // Qt would otherwise treat radio buttons with the same parent as one group. Groups are set
      // by the program through xvt_ctl_check_radio_button.
      b->setAutoExclusive(false);
      b->setChecked(flags & CTL_FLAG_CHECKED);
      // The program decides the checked state (xvt_ctl_set_checked, xvt_ctl_check_radio_button).
      QObject::connect(b, &QAbstractButton::clicked, [me, b]() {
        // Qt has already flipped the state when clicked arrives, so this flips it back before the
        // program hears of it. setChecked does not emit clicked, so the handler does not call
        // itself.
        b->setChecked(!b->isChecked());
        SendControl(Get(me), 0, 0);
      });
      widget = b;
      break;
    }
    case WC_HSCROLL:
    case WC_VSCROLL: {
      auto* b = new QScrollBar(type == WC_HSCROLL ? Qt::Horizontal : Qt::Vertical, pw);
      // The bar is its own owner here, so its scroll events arrive as control events of this id.
      WireScrollBar(b, me, HVSCROLL);
      widget = b;
      break;
    }
    case WC_EDIT: {
      auto* e = new QLineEdit(text, pw);
      // textEdited reports typing but not setText, so xvt_vobj_set_title causes no TXN_CHANGED.
      QObject::connect(e, &QLineEdit::textEdited, [me]() { SendControl(Get(me), TXN_CHANGED, 0); });
      ReportFocus(e, me);
      widget = e;
      break;
    }
    case WC_TEXT: {
      auto* l = new QLabel(text, pw);
      // A label otherwise guesses the format, and a text that looks like markup would be shown as
      // rich text.
      l->setTextFormat(Qt::PlainText);
      widget = l;
      break;
    }
    case WC_LBOX: {
      auto* l = new QListWidget(pw);
      // A list reports the row with 0 for a changed selection and with 1 for a double click. The
      // row is -1 when nothing is current.
      QObject::connect(l, &QListWidget::currentRowChanged,
                       [me](int row) { SendControl(Get(me), row, 0); });
      QObject::connect(l, &QListWidget::itemDoubleClicked, [me, l](QListWidgetItem* it) {
        SendControl(Get(me), l->row(it), 1);
      });
      widget = l;
      break;
    }
    case WC_LISTBUTTON:
    case WC_LISTEDIT: {
      auto* c = new QComboBox(pw);
      c->setEditable(type == WC_LISTEDIT);
      if (type == WC_LISTEDIT) {
        c->setEditText(text);
        // Typing is told apart from choosing an entry by the last argument: 2 here, 0 for
        // activated. The line edit exists once the box is editable, so setEditable has to come
        // first.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited,
                         [me, c]() { SendControl(Get(me), c->currentIndex(), 2); });
        ReportFocus(c->lineEdit(), me);
      }
      QObject::connect(c, &QComboBox::activated, [me](int i) { SendControl(Get(me), i, 0); });
      widget = c;
      break;
    }
    case WC_GROUPBOX: {
      auto* g = new GroupBox(text, pw, parent);
      // The box covers the controls it frames; mouse events pass through it to what lies there.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      // The frame runs 10 pixels below the rectangle's top, and the title stands above it, clear of
      // the frame and of the frame of the radio group the box holds there.
      g->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(dark); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 3px; }")
                           .arg(10 + GroupTitleRise(*g)));
      widget = g;
      break;
    }
    case WC_ICON: {
      auto* l = new QLabel(pw);
      // For an icon the control id is also the image resource id. A missing image leaves the label
      // empty.
      if (XVT_IMAGE img = xvt_res_get_image(id)) {
        l->setPixmap(QPixmap::fromImage(ToQImage(img)));
        xvt_image_destroy(img);
      }
      widget = l;
      break;
    }
    default:
      Error("xvt_ctl_create: unknown control type");
      // Leaves before AddWin, so a type that is not known is not registered and adds no child to
      // the parent.
      return NULL_WIN;
  }
  // Registration comes after the widget is built; the handlers connected above can find the id
  // from here on.
  Win* w = AddWin(sp);
  p->children.push_back(w->id);
  w->widget = widget;
  widget->setProperty("xvt_id", QVariant::fromValue<qlonglong>(w->id));
  PlaceControl(w, ToQRect(*rct));
  if (flags & CTL_FLAG_DISABLED) widget->setEnabled(false);
  // Puts the group box beneath its siblings, so that it does not paint over controls inside its
  // frame.
  if (type == WC_GROUPBOX) widget->lower();
  // Showing is the last step, when position and state are already set.
  if (!(flags & CTL_FLAG_INVISIBLE)) widget->show();
  return w->id;
}

int xvt_ctl_get_id(WINDOW ctl) {
  Win* w = Get(ctl);
  return w ? w->ctlId : 0;
}

// Measures a throwaway widget, so the width includes the indicator and spacing of the current
// style. Other control types give 0.
int xvt_ctl_get_fit_width(WIN_TYPE type, const char* title) {
  if (type != WC_CHECKBOX && type != WC_RADIOBUTTON) return 0;
  EnsureApp(0, nullptr);
  if (type == WC_CHECKBOX) return QCheckBox(Q(title)).sizeHint().width();
  return QRadioButton(Q(title)).sizeHint().width();
}

// Sets the state without an event to the program, since the buttons report clicked and not
// toggled. Windows that are not buttons are ignored.
void xvt_ctl_set_checked(WINDOW ctl, XVT_BOOLEAN checked) {
  Win* w = Get(ctl);
  if (auto* b = w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr)
    b->setChecked(checked != 0);
}

XVT_BOOLEAN xvt_ctl_is_checked(WINDOW ctl) {
  Win* w = Get(ctl);
  auto* b = w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr;
  return b && b->isChecked() ? TRUE : FALSE;
}

void xvt_ctl_check_radio_button(WINDOW ctl, const WINDOW* group, int count) {
  // Tab stops once in a group, on its checked button; the arrows move inside it.
  auto tabStop = [](WINDOW id, bool on) {
    if (Win* w = Get(id); w && qobject_cast<QRadioButton*>(w->widget.data()))
      w->widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
  };
  // A null group is accepted. The loop clears the others first, then ctl is checked, whether or
  // not it is listed in the group.
  for (int i = 0; group && i < count; ++i)
    if (group[i] != ctl) {
      xvt_ctl_set_checked(group[i], FALSE);
      tabStop(group[i], false);
    }
  xvt_ctl_set_checked(ctl, TRUE);
  tabStop(ctl, true);
}

void xvt_ctl_set_color_component(WINDOW ctl, XVT_COLOR_COMPONENT component, COLOR color) {
  Win* w = Get(ctl);
  if (!w || !w->widget || color == COLOR_INVALID) return;
  // The colour is recorded for components without a palette role as well; those leave at the
  // default case below with the widget unchanged.
  w->colors[component] = color;
  QPalette pal = w->widget->palette();
  QColor c = ToQColor(color);
  switch (component) {
    case XVT_COLOR_FORE:
      pal.setColor(QPalette::WindowText, c);
      pal.setColor(QPalette::Text, c);
      pal.setColor(QPalette::ButtonText, c);
      break;
    case XVT_COLOR_BACK:
      pal.setColor(QPalette::Window, c);
      pal.setColor(QPalette::Base, c);
      break;
    case XVT_COLOR_BLEND:
      pal.setColor(QPalette::Button, c);
      break;
    default:
      return;
  }
  w->widget->setPalette(pal);
  // Widgets such as labels do not fill their background by themselves, so a back colour would not
  // show without this.
  w->widget->setAutoFillBackground(true);
}

void xvt_ctl_set_text_sel(WINDOW ctl, int first, int last) {
  Win* w = Get(ctl);
  if (!w || !w->widget) return;
  QLineEdit* e = qobject_cast<QLineEdit*>(w->widget.data());
  // For a combo box the selection applies to its text field, which is null unless the box is
  // editable.
  if (!e)
    if (auto* c = qobject_cast<QComboBox*>(w->widget.data())) e = c->lineEdit();
  if (!e) return;
  int len = static_cast<int>(e->text().size());
  first = std::clamp(first, 0, len);
  // The lower bound is first, so the length cannot be negative. In a text of 5 characters, 3 to 99
  // becomes 3 to 5 and selects two; 3 to 1 selects none.
  last = std::clamp(last, first, len);
  e->setSelection(first, last - first);
}

void xvt_vobj_set_title(WINDOW win, const char* title) {
  Win* w = Get(win);
  if (!w) return;
  // Kept for every kind of window, because xvt_vobj_get_title answers from it where the widget
  // holds no text the user can change.
  w->title = title ? title : "";
  QString t = Q(title);
  if (w->frame) {
    w->frame->setWindowTitle(t);
    return;
  }
  QWidget* x = w->widget;
  if (auto* b = qobject_cast<QAbstractButton*>(x)) b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(x)) l->setText(t);
  else if (auto* e = qobject_cast<QLineEdit*>(x)) e->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(x)) g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(x); c && c->isEditable()) c->setEditText(t);
}

char* xvt_vobj_get_title(WINDOW win, char* buf, long size) {
  Win* w = Get(win);
  std::string s;
  if (w) {
    QWidget* x = w->widget;
    // Edit fields and combo boxes are read live, as the user may have typed since the title was
    // set. An unknown window yields an empty text.
    if (auto* e = qobject_cast<QLineEdit*>(x)) s = U(e->text());
    else if (auto* c = qobject_cast<QComboBox*>(x)) s = U(c->currentText());
    else s = w->title;
  }
  CopyOut(s, buf, size);
  return buf;
}

// ---- lists ----

namespace {
// Null for a control that is not a list box. The xvt_list calls try this first and ComboOf second,
// and do nothing for other controls.
QListWidget* ListOf(WINDOW ctl) {
  Win* w = Get(ctl);
  return w ? qobject_cast<QListWidget*>(w->widget.data()) : nullptr;
}
QComboBox* ComboOf(WINDOW ctl) {
  Win* w = Get(ctl);
  return w ? qobject_cast<QComboBox*>(w->widget.data()) : nullptr;
}
}  // namespace

XVT_BOOLEAN xvt_list_add(WINDOW ctl, int index, const char* text) {
  QString t = Q(text);
  if (auto* l = ListOf(ctl)) {
    // Adding an item can change the current row, which would reach the program as if the user had
    // chosen it.
    QSignalBlocker block(l);
    // An index outside the list appends: with three items, both -1 and 7 insert at 3.
    l->insertItem(index < 0 || index > l->count() ? l->count() : index, t);
    return TRUE;
  }
  if (auto* c = ComboOf(ctl)) {
    QSignalBlocker block(c);
    // Qt makes the first item of an empty box current and overwrites the text field, so what the
    // user typed is saved and put back.
    QString edit = c->currentText();
    c->insertItem(index < 0 || index > c->count() ? c->count() : index, t);
    if (c->isEditable()) c->setEditText(edit);
    return TRUE;
  }
  return FALSE;
}

XVT_BOOLEAN xvt_list_rem(WINDOW ctl, int index) {
  if (auto* l = ListOf(ctl)) {
    if (index < 0 || index >= l->count()) return FALSE;
    QSignalBlocker block(l);
    // takeItem hands the item over to the caller, who has to delete it.
    delete l->takeItem(index);
    return TRUE;
  }
  if (auto* c = ComboOf(ctl)) {
    if (index < 0 || index >= c->count()) return FALSE;
    QSignalBlocker block(c);
    c->removeItem(index);
    return TRUE;
  }
  return FALSE;
}

void xvt_list_clear(WINDOW ctl) {
  if (auto* l = ListOf(ctl)) {
    QSignalBlocker block(l);
    l->clear();
  } else if (auto* c = ComboOf(ctl)) {
    QSignalBlocker block(c);
    // Clearing the box also empties its text field; for an editable box the typed text is kept.
    QString edit = c->currentText();
    c->clear();
    if (c->isEditable()) c->setEditText(edit);
  }
}

int xvt_list_count_all(WINDOW ctl) {
  if (auto* l = ListOf(ctl)) return l->count();
  if (auto* c = ComboOf(ctl)) return c->count();
  return 0;
}

char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, long size) {
  std::string s;
  if (auto* l = ListOf(ctl)) {
    // An index out of range leaves the text empty, and the caller's buffer still gets that result.
    if (index >= 0 && index < l->count()) s = U(l->item(index)->text());
  } else if (auto* c = ComboOf(ctl)) {
    if (index >= 0 && index < c->count()) s = U(c->itemText(index));
  }
  CopyOut(s, buf, size);
  return buf;
}

int xvt_list_get_sel_index(WINDOW ctl) {
  if (auto* l = ListOf(ctl)) {
    QListWidgetItem* it = l->currentItem();
    // An item can be current without being selected, for instance after xvt_list_set_sel with
    // select off, so both are checked.
    return it && it->isSelected() ? l->row(it) : -1;
  }
  if (auto* c = ComboOf(ctl)) return c->currentIndex();
  return -1;
}

void xvt_list_set_sel(WINDOW ctl, int index, XVT_BOOLEAN select) {
  if (auto* l = ListOf(ctl)) {
    QSignalBlocker block(l);
    // An index outside the list clears the current row, whatever select says.
    if (index < 0 || index >= l->count()) {
      l->setCurrentRow(-1);
      return;
    }
    if (select) l->setCurrentRow(index);
    else l->item(index)->setSelected(false);
  } else if (auto* c = ComboOf(ctl)) {
    QSignalBlocker block(c);
    // A combo box has one choice, so deselecting clears it regardless of the index given. The same
    // happens for an index past the end.
    c->setCurrentIndex(select && index < c->count() ? index : -1);
  }
}

// ---- scroll bars ----

void xvt_sbar_set_range(WINDOW win, SCROLL_TYPE type, int min, int max) {
  QScrollBar* b = BarOf(win, type);
  if (!b) return;
  // A reversed range shrinks to the single position min.
  if (max < min) max = min;
  // The properties have to be stored before ApplyRange, which reads them.
  b->setProperty("xvt_min", min);
  b->setProperty("xvt_max", max);
  QSignalBlocker block(b);
  ApplyRange(b);
}

void xvt_sbar_get_range(WINDOW win, SCROLL_TYPE type, int* min, int* max) {
  QScrollBar* b = BarOf(win, type);
  // Reports the range the program set, not Qt's maximum, which is shortened by the proportion.
  // Without a bar both ends are 0.
  if (min) *min = b ? b->property("xvt_min").toInt() : 0;
  if (max) *max = b ? b->property("xvt_max").toInt() : 0;
}

void xvt_sbar_set_pos(WINDOW win, SCROLL_TYPE type, int pos) {
  QScrollBar* b = BarOf(win, type);
  if (!b) return;
  QSignalBlocker block(b);
  // Qt limits the value to its own range: with 0 to 100 and proportion 20, position 95 becomes 80.
  b->setValue(pos);
}

int xvt_sbar_get_pos(WINDOW win, SCROLL_TYPE type) {
  QScrollBar* b = BarOf(win, type);
  return b ? b->value() : 0;
}

void xvt_sbar_set_proportion(WINDOW win, SCROLL_TYPE type, int proportion) {
  QScrollBar* b = BarOf(win, type);
  if (!b) return;
  // A negative proportion counts as 0. The range depends on the proportion, so it is computed
  // again afterwards.
  b->setProperty("xvt_prop", std::max(0, proportion));
  QSignalBlocker block(b);
  ApplyRange(b);
}

int xvt_sbar_get_proportion(WINDOW win, SCROLL_TYPE type) {
  QScrollBar* b = BarOf(win, type);
  return b ? b->property("xvt_prop").toInt() : 0;
}

// ---- menus ----

void xvt_menu_set_tree(WINDOW win, const MENU_ITEM* tree) {
  Win* w = Get(win);
  if (!w || !w->frame) return;
  // The copy is made before the old tree is released, so the new tree may share memory with the
  // old one. The window owns the copy, and the caller keeps its own.
  MENU_ITEM* copy = CopyTree(tree);
  if (w->menu) xvt_res_free_menu_tree(w->menu);
  w->menu = copy;
  InstallMenu(w);
  // Happens once: the first menu tree of the task window clears the request before painting
  // starts.
  if (S().paintAtTaskMenus && win == S().task) {
    S().paintAtTaskMenus = false;
    PaintDuringStartUp(w);
  }
}

MENU_ITEM* xvt_menu_get_tree(WINDOW win) {
  Win* w = Get(win);
  // The caller receives a copy of its own. Changes to it reach the window when it is passed to
  // xvt_menu_set_tree.
  return w ? CopyTree(w->menu) : nullptr;
}

void xvt_menu_set_item_title(WINDOW win, MENU_TAG tag, const char* title) {
  Win* w = Get(win);
  if (!w) return;
  if (MENU_ITEM* m = FindItem(w->menu, tag)) {
    xvt_mem_free(m->text);
    // A null title becomes an empty text, not a null pointer.
    size_t n = title ? std::strlen(title) : 0;
    m->text = static_cast<char*>(xvt_mem_alloc(n + 1));
    if (m->text) {
      if (n) std::memcpy(m->text, title, n);
      m->text[n] = 0;
    }
    // The item keeps the plain title and the action gets it with the mnemonic marked. If the bar
    // is still pending, the item alone is enough.
    if (QAction* a = ActionOf(win, tag)) a->setText(MenuTitle(*m));
  }
}

void xvt_menu_set_item_enabled(WINDOW win, MENU_TAG tag, XVT_BOOLEAN enabled) {
  Win* w = Get(win);
  if (!w) return;
  // Item and action are changed together; otherwise the next Sync would bring back the old state.
  if (MENU_ITEM* m = FindItem(w->menu, tag)) m->enabled = enabled != 0;
  if (QAction* a = ActionOf(win, tag)) a->setEnabled(enabled != 0);
}

void xvt_menu_set_item_checked(WINDOW win, MENU_TAG tag, XVT_BOOLEAN checked) {
  Win* w = Get(win);
  if (!w) return;
  if (MENU_ITEM* m = FindItem(w->menu, tag)) m->checked = checked != 0;
  if (QAction* a = ActionOf(win, tag)) {
    // The action must be checkable before it can be checked. Unchecking leaves it checkable.
    if (checked) a->setCheckable(true);
    a->setChecked(checked != 0);
  }
}

void xvt_menu_popup(const MENU_ITEM* items, WINDOW win, PNT pos, XVT_POPUP_ALIGNMENT align,
                    MENU_TAG item) {
  Win* w = Get(win);
  if (!w || !items) return;
  State& s = S();
  // Queued choices answer the popup without showing a menu, one per call. A tag of 0 stands for a
  // menu closed without a choice.
  if (!s.popupChoices.empty()) {
    MENU_TAG tag = s.popupChoices.front();
    s.popupChoices.pop_front();
    if (tag != 0) SendCommand(win, tag);
    return;
  }
  xvt_win_release_pointer();  // the menu takes the pointer
  QMenu menu;
  // Built without connections because exec returns the chosen action and the command is sent
  // below; connecting too would send it twice.
  Build(&menu, items, win, false);
  // The position is relative to the client area and the menu needs screen coordinates. For a menu
  // 120 wide at x 300, centring starts it at 240 and right alignment at 180.
  QPoint at = ClientOrigin(w) + QPoint(pos.h, pos.v);
  QAction* over = nullptr;
  if (align == XVT_POPUP_OVER_ITEM) over = FindAction(menu.actions(), item);
  else if (align == XVT_POPUP_CENTER) at -= QPoint(menu.sizeHint().width() / 2, 0);
  else if (align == XVT_POPUP_RIGHT) at -= QPoint(menu.sizeHint().width(), 0);
  QAction* chosen = menu.exec(at, over);
  // exec returns null when the menu is dismissed. SendCommand looks the window up again, since it
  // may have gone while the menu was open.
  if (chosen && chosen->data().isValid()) SendCommand(win, chosen->data().toLongLong());
}

void xvt_menu_set_font_sel(WINDOW, XVT_FNTID) {
  // The toolkit has no font menu of its own on Linux: nothing shows a selection.
}

}  // extern "C"
