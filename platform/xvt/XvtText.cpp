// The multi-paragraph text edit: paragraphs are the document's blocks, lines are their wrapped
// lines (at the margin width, or the edit's width), characters are counted per line.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "xvt/XvtInternal.h"

namespace xvt {

// Lets a QTextEdit serve as a text edit addressed by paragraph, line and character. Calls find the
// TxState through TxOf, and positions go through PosOf and TripleOf, which rest on the wrapping
// that LinesOf works out. A key first reaches TxFilter, which offers it to the edit's handler; the
// handler may pass it to xvt_tx_process_event, which sends it to the widget as a new key event
// with internal set, so that the filter lets it by. Edits made under a ProgramEdit guard stay
// silent, while other text changes are queued as one TXN_CHANGED.
struct TxState {
  QTextEdit* edit = nullptr;
  unsigned long attrs = 0;
  // Wrap width in pixels, never negative; 0 means that the edit wraps at its own width.
  int margin = 0;
  // Most characters the text may hold, paragraph breaks not counted; the largest int stands for no
  // limit.
  int limit = 0x7FFFFFFF;
  int tabstop = 4;
  // Suspend calls since the last resume; only the first of them switches the widget's painting
  // off.
  int suspended = 0;
  bool realEmpty = false;  // the single empty block is a paragraph of its own
  bool internal = false;   // a key sent by xvt_tx_process_event
  int processed = 0;       // xvt_tx_process_event calls (to know what the handler did)
  int programEdits = 0;    // inside a call that changes the text for the program: no report
  // Set while a TXN_CHANGED waits in the event queue, so that further changes join it instead of
  // queueing their own.
  bool changeQueued = false;
  // Backs the pointer xvt_tx_get_line returns, so its text lasts until the next such call on this
  // edit.
  std::string line;
};

// Defined here rather than in the header because Win owns its TxState through a unique_ptr, whose
// deletion needs the complete type.
Win::Win() = default;
Win::~Win() = default;

namespace {

// A wrapped line as an offset from the start of its paragraph and a length, both in QString units,
// not document positions.
struct Line {
  int start;
  int length;
};

// The program's own change of the text (add, remove, clear): the owner is not told of it.
class ProgramEdit {
 public:
  // The document signals its changes while the edit is being made, so the guard must live across
  // the whole edit. A count rather than a flag lets guards nest.
  explicit ProgramEdit(TxState* t) : t_(t) { ++t_->programEdits; }
  ~ProgramEdit() { --t_->programEdits; }
  ProgramEdit(const ProgramEdit&) = delete;
  ProgramEdit& operator=(const ProgramEdit&) = delete;

 private:
  TxState* t_;
};

// A change the user made (typed, pasted, cut) reaches the owner as TXN_CHANGED once the event
// that made it is over, once for a burst of changes.
void ReportUserChange(WINDOW id, int removed, int added) {
  Win* w = Get(id);
  if (!w || !w->tx || w->tx->programEdits > 0 || (removed == 0 && added == 0) || w->tx->changeQueued) return;
  w->tx->changeQueued = true;
  // The call is queued on the edit itself, so it is dropped if the widget is deleted first. It
  // carries the id, not the Win pointer, which could be stale by then.
  QMetaObject::invokeMethod(
      w->tx->edit,
      [id] {
        Win* again = Get(id);
        if (!again || !again->tx) return;
        // Cleared before the owner is told, so that a change made while it handles the notice can
        // queue a new one.
        again->tx->changeQueued = false;
        SendControl(again, TXN_CHANGED, 0);
      },
      Qt::QueuedConnection);
}

// Returns null for a stale id, another kind of window, or an edit whose widget is already gone.
// out is written only on success, so callers must test the result before they use it.
TxState* TxOf(TXEDIT tx, Win** out = nullptr) {
  Win* w = Get(tx);
  if (!w || w->kind != Kind::TextEdit || !w->tx || !w->tx->edit) return nullptr;
  if (out) *out = w;
  return w->tx.get();
}

// A one-paragraph edit is a one-line field: it never wraps, whatever its margin.
bool Wraps(const TxState* t) { return (t->attrs & TX_WRAP) && !(t->attrs & TX_ONEPAR); }

// A margin at least as wide as the edit would put the line ends out of sight (there is no
// sideways bar): such an edit wraps at its own width.
bool WrapsAtMargin(const TxState* t) { return t->margin > 0 && t->margin < t->edit->width(); }

// Width in pixels at which LinesOf breaks lines, with 0 for no wrapping. With a margin of 300 in
// an edit 200 wide, the viewport counts instead: 196 wide with a document margin of 2 gives 192.
int WrapWidth(Win* w) {
  TxState* t = w->tx.get();
  if (!Wraps(t)) return 0;
  if (WrapsAtMargin(t)) return t->margin;
  return std::max(1, t->edit->viewport()->width() - 2 * static_cast<int>(t->edit->document()->documentMargin()));
}

// Breaks the paragraph in a layout of its own, apart from the one the widget paints with. The
// lines cover the text without gaps: if only "hello " fits, "hello world" gives {0, 6} and {6, 5}.
// The result always holds at least one line, even for an empty paragraph, and TripleOf relies on
// that when it indexes it.
std::vector<Line> LinesOf(Win* w, const QTextBlock& b) {
  QString text = b.text();
  int width = WrapWidth(w);
  if (width <= 0 || text.isEmpty()) return {Line{0, static_cast<int>(text.size())}};
  QTextLayout layout(text, ToQFont(w->font));
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  std::vector<Line> lines;
  layout.beginLayout();
  for (;;) {
    QTextLine l = layout.createLine();
    // An invalid line means the text is used up; the width must be set on each line before its
    // length is read, as that is what breaks it.
    if (!l.isValid()) break;
    l.setLineWidth(width);
    lines.push_back(Line{l.textStart(), l.textLength()});
  }
  layout.endLayout();
  if (lines.empty()) lines.push_back(Line{0, 0});
  return lines;
}

// A QTextDocument keeps one block even when it is empty, so the block count alone cannot tell no
// paragraphs from one empty paragraph; realEmpty decides between them.
int NumPars(TxState* t) {
  QTextDocument* d = t->edit->document();
  if (d->blockCount() == 1 && d->firstBlock().text().isEmpty() && !t->realEmpty) return 0;
  return d->blockCount();
}

// Paragraph breaks are left out: "ab" and "cde" count as 5. The whole text is walked on each call.
int CharCount(TxState* t) {
  int n = 0;
  for (QTextBlock b = t->edit->document()->firstBlock(); b.isValid(); b = b.next())
    n += static_cast<int>(b.text().size());
  return n;
}

// Document position of (paragraph, line, character), clamped to the text.
int PosOf(Win* w, T_PNUM p, T_LNUM l, T_CNUM c) {
  TxState* t = w->tx.get();
  QTextDocument* d = t->edit->document();
  if (NumPars(t) == 0) return 0;
  // A paragraph past the end means the end of the text, so a caller can pass a huge number to
  // reach it.
  if (p >= static_cast<T_PNUM>(d->blockCount())) {
    QTextBlock last = d->lastBlock();
    return last.position() + static_cast<int>(last.text().size());
  }
  QTextBlock b = d->findBlockByNumber(static_cast<int>(p));
  std::vector<Line> lines = LinesOf(w, b);
  if (l >= lines.size()) return b.position() + static_cast<int>(b.text().size());
  int ch = std::min<int>(static_cast<int>(c), lines[l].length);
  return b.position() + lines[l].start + ch;
}

void TripleOf(Win* w, int pos, T_PNUM* p, T_LNUM* l, T_CNUM* c) {
  TxState* t = w->tx.get();
  QTextBlock b = t->edit->document()->findBlock(pos);
  if (!b.isValid() || NumPars(t) == 0) {
    if (p) *p = 0;
    if (l) *l = 0;
    if (c) *c = 0;
    return;
  }
  int off = pos - b.position();
  std::vector<Line> lines = LinesOf(w, b);
  size_t i = 0;
  while (i + 1 < lines.size() && off >= lines[i + 1].start) ++i;
  if (p) *p = static_cast<T_PNUM>(b.blockNumber());
  if (l) *l = static_cast<T_LNUM>(i);
  if (c) *c = static_cast<T_CNUM>(off - lines[i].start);
}

// A one-line field's line stands in the middle of its height, as in the system's edit controls;
// the margins above and below it take what the line leaves. The document reports the change as
// an edit: it is the program's, not the user's.
void CentreLine(TxState* t) {
  QTextEdit* e = t->edit;
  QTextFrame* root = e->document()->rootFrame();
  QTextFrameFormat f = root->frameFormat();
  const qreal margin = e->document()->documentMargin();
  const int line = QFontMetrics(e->font()).lineSpacing();
  // For a height of 24, a frame of 1, a margin of 1 and a line of 15, spare is 5 and the top
  // margin becomes 1 + 2 = 3. A field with no room to spare keeps the plain margin.
  const qreal spare = e->height() - 2 * e->frameWidth() - 2 * margin - line;
  const qreal top = margin + std::max<qreal>(0, std::floor(spare / 2));
  // Nothing to move, so the document is spared a format change and the layout that follows it.
  if (f.topMargin() == top) return;
  f.setTopMargin(top);
  ProgramEdit quiet(t);
  root->setFrameFormat(f);
}

// Carries attrs, margin and font over to the widget, and is run again whenever one of them
// changes. The order counts: the frame and document margin are settled first, because the centring
// of a one-line field is computed from them.
void ApplyAttrs(Win* w) {
  TxState* t = w->tx.get();
  QTextEdit* e = t->edit;
  e->setReadOnly(t->attrs & TX_READONLY);
  e->setOverwriteMode(t->attrs & TX_OVERWRITE);
  e->document()->setDocumentMargin(2);
  if (t->attrs & TX_BORDER) {
    e->setFrameShape(QFrame::StyledPanel);
  } else if ((t->attrs & TX_ONEPAR) && !(t->attrs & TX_READONLY)) {
    // A one-line entry field of a dialog shows its box, as the system's edit controls do; a thin
    // one, so that the text keeps the field's height.
    e->setFrameShape(QFrame::Box);
    e->setFrameShadow(QFrame::Plain);
    e->setLineWidth(1);
    QPalette palette = e->palette();
    // A plain frame is drawn in the WindowText colour, so this greys the box and leaves the text,
    // which uses another role, alone.
    palette.setColor(QPalette::WindowText, QColor(122, 122, 122));
    e->setPalette(palette);
    e->document()->setDocumentMargin(1);
  } else {
    e->setFrameShape(QFrame::NoFrame);
  }
  // A one-line field too low for its line with the border and the margins around it gives up the
  // margins first, then the border, so that the line it edits stays in sight.
  if (t->attrs & TX_ONEPAR) {
    const int line = QFontMetrics(e->font()).lineSpacing();
    const qreal margin = e->document()->documentMargin();
    // With a line of 15, a border of 1 and a margin of 1 the field needs 19. At a height of 18 the
    // margin goes and 17 fits; at 16 the border goes as well.
    if (e->height() < line + 2 * e->frameWidth() + 2 * margin)
      e->document()->setDocumentMargin(0);
    if (e->height() < line + 2 * e->frameWidth()) {
      e->setFrameShape(QFrame::NoFrame);
      e->document()->setDocumentMargin(0);
    }
  }
  if (Wraps(t)) {
    if (WrapsAtMargin(t)) {
      e->setLineWrapMode(QTextEdit::FixedPixelWidth);
      e->setLineWrapColumnOrWidth(t->margin);
    } else {
      e->setLineWrapMode(QTextEdit::WidgetWidth);
    }
  } else {
    e->setLineWrapMode(QTextEdit::NoWrap);
  }
  if (t->attrs & TX_ONEPAR) CentreLine(t);
  e->setVerticalScrollBarPolicy((t->attrs & TX_AUTOVSCROLL) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
  // Sideways the text follows the caret (TX_AUTOHSCROLL) without a bar: in a field one line high
  // a bar would take the line's place.
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Tab stops are measured in spaces of the current font: 4 stops with a space 5 pixels wide make 20
// pixels. A new font therefore needs this call again.
void ApplyTabs(Win* w) {
  TxState* t = w->tx.get();
  QFontMetrics fm(ToQFont(w->font));
  t->edit->setTabStopDistance(std::max(1, t->tabstop) * fm.horizontalAdvance(QLatin1Char(' ')));
}

// Keys and pointer events of the edit reach its handler first.
class TxFilter : public QObject {
 public:
  // Holds the window's id and looks the window up for each event, since handlers can destroy it.
  // One filter watches both the edit, for keys and focus, and its viewport, for the mouse.
  // Returning true keeps an event from the widget.
  explicit TxFilter(WINDOW id) : QObject(nullptr), id_(id) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    Win* w = Get(id_);
    if (!w || !w->tx) return false;
    TxState* t = w->tx.get();
    switch (e->type()) {
      case QEvent::Resize:
        // The viewport's resizes come here too; only the edit's own height matters for the
        // centring.
        if (watched == t->edit && (t->attrs & TX_ONEPAR)) CentreLine(t);
        return false;
      case QEvent::KeyPress: {
        // This key was sent by xvt_tx_process_event, so the handler has already seen it and the
        // limit has been checked.
        if (t->internal) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        EVENT ev{};
        bool ok = false;
        KeyToEvent(k->key(), k->text(), k->modifiers(), ev, &ok);
        if (!ok) return false;
        if (!w->eh) return !Allowed(t, ev);
        // If the handler calls xvt_tx_process_event, the count moves on and the original key is
        // swallowed below; otherwise the character would be typed twice.
        int before = t->processed;
        long r = Dispatch(w, ev);
        // The handler may have destroyed the edit, so t cannot be trusted after Dispatch; with the
        // window gone the key is swallowed.
        Win* again = Get(id_);
        if (!again || !again->tx) return true;
        // Insert is the handler's alone (it switches overwriting): the edit has no use for it, and
        // passed on it would reach the window's handler a second time and switch back.
        if (k->key() == Qt::Key_Insert) return true;
        return r != 0 || again->tx->processed != before || !Allowed(again->tx.get(), ev);
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::MouseButtonDblClick: {
        if (!w->eh) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        EVENT ev{};
        ev.type = e->type() == QEvent::MouseButtonPress     ? E_MOUSE_DOWN
                  : e->type() == QEvent::MouseButtonRelease ? E_MOUSE_UP
                  : e->type() == QEvent::MouseMove          ? E_MOUSE_MOVE
                                                            : E_MOUSE_DBL;
        // Positions are taken from the screen and made relative to the edit, frame included,
        // whichever widget got the event: a press at (310, 205) on an edit at (300, 200) gives
        // (10, 5).
        QPoint p = m->globalPosition().toPoint() - t->edit->mapToGlobal(QPoint(0, 0));
        ev.v.mouse.where.h = static_cast<short>(p.x());
        ev.v.mouse.where.v = static_cast<short>(p.y());
        Qt::MouseButton b = m->button();
        // A move event names no button of its own, so the held ones are read; a move with none
        // held is reported with the left button's number, 0.
        if (ev.type == E_MOUSE_MOVE)
          b = (m->buttons() & Qt::RightButton) ? Qt::RightButton : Qt::LeftButton;
        ev.v.mouse.button = b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0;
        ev.v.mouse.shift = (m->modifiers() & Qt::ShiftModifier) ? TRUE : FALSE;
        ev.v.mouse.control = (m->modifiers() & Qt::ControlModifier) ? TRUE : FALSE;
        return Dispatch(w, ev) != 0;
      }
      case QEvent::FocusIn:
        S().focus = id_;
        SendControl(w, TXN_FOCUS_IN, 0);
        return false;
      case QEvent::FocusOut:
        SendControl(w, TXN_FOCUS_OUT, 0);
        return false;
      default:
        return false;
    }
  }

 private:
  // Whether a key may reach the editor: the limit and one-paragraph edits.
  static bool Allowed(TxState* t, const EVENT& ev) {
    unsigned ch = ev.v.chr.ch;
    if (ev.v.chr.virtual_key) return true;
    if ((ch == K_CR || ch == K_LF || ch == K_ENTER) && (t->attrs & TX_ONEPAR)) return false;
    if (ch >= 32 && ch != K_DEL && !ev.v.chr.control) {
      // Overwriting swaps one character for another, so a full text still accepts it, except at
      // the end of a paragraph where the character would be added. A selection also makes room,
      // since typing replaces it.
      bool replaces = t->edit->overwriteMode() && !t->edit->textCursor().atBlockEnd();
      if (!replaces && !t->edit->textCursor().hasSelection() && CharCount(t) >= t->limit)
        return false;
    }
    return true;
  }
  WINDOW id_;
};

}  // namespace

// Once the pointer is cleared TxOf returns null for this window, so later xvt_tx calls do nothing
// even while its state still exists.
void DestroyTx(Win* w) {
  if (w->tx) w->tx->edit = nullptr;  // the widget goes with DestroyWidgets
}

}  // namespace xvt

using namespace xvt;

extern "C" {

TXEDIT xvt_tx_create(WINDOW parent, const RCT* rct, unsigned long attrs, XVT_FNTID font,
                     int margin, int limit) {
  EnsureApp(0, nullptr);
  Win* p = Get(parent);
  QWidget* pw = p ? ParentWidget(p) : nullptr;
  if (!p || !pw || !rct || p->kind == Kind::Control || p->kind == Kind::TextEdit) {
    Error("xvt_tx_create: bad parent");
    return NULL_TXEDIT;
  }
  auto sp = std::make_shared<Win>();
  sp->id = NewWindowId();
  sp->kind = Kind::TextEdit;
  sp->type = WC_TEXTEDIT;
  sp->flags = static_cast<long>(attrs);
  sp->parent = p->id;
  if (font) sp->font = *font;
  sp->tx = std::make_unique<TxState>();
  TxState* t = sp->tx.get();
  t->attrs = attrs;
  t->margin = std::max(0, margin);
  t->limit = limit > 0 ? limit : 0x7FFFFFFF;
  auto* e = new QTextEdit(pw);
  // Pasted text loses its formatting, and the Tab key reaches the text instead of moving the
  // focus.
  e->setAcceptRichText(false);
  e->setTabChangesFocus(false);
  e->setFont(ToQFont(sp->font));
  t->edit = e;
  Win* w = AddWin(sp);
  p->children.push_back(w->id);
  w->widget = e;
  // The property leads from the widget back to its window; the focus queries read it when they
  // climb from the focused widget.
  e->setProperty("xvt_id", QVariant::fromValue<qlonglong>(w->id));
  auto* filter = new TxFilter(w->id);
  // Owned by the edit, the filter is deleted along with it.
  filter->setParent(e);
  e->installEventFilter(filter);
  e->viewport()->installEventFilter(filter);
  // Must come before ApplyAttrs, which compares the margin with the edit's width and fits a
  // one-line field to its height.
  PlaceControl(w, ToQRect(*rct));
  WINDOW id = w->id;
  QObject::connect(e->document(), &QTextDocument::contentsChange, e,
                   [id](int, int removed, int added) { ReportUserChange(id, removed, added); });
  ApplyAttrs(w);
  ApplyTabs(w);
  e->show();
  return w->id;
}

void xvt_tx_destroy(TXEDIT tx) {
  Win* w = Get(tx);
  if (w && w->kind == Kind::TextEdit) xvt_vobj_destroy(tx);
}

void xvt_tx_set_attr(TXEDIT tx, unsigned long attrs) {
  Win* w;
  if (TxState* t = TxOf(tx, &w)) {
    t->attrs = attrs;
    ApplyAttrs(w);
  }
}

unsigned long xvt_tx_get_attr(TXEDIT tx) {
  TxState* t = TxOf(tx);
  return t ? t->attrs : 0;
}

void xvt_tx_set_margin(TXEDIT tx, int margin) {
  Win* w;
  if (TxState* t = TxOf(tx, &w)) {
    t->margin = std::max(0, margin);
    ApplyAttrs(w);
  }
}

// Only later additions are held to the new limit; text already longer stays as it is. Zero or less
// removes the limit, and xvt_tx_get_limit then returns 0x7FFFFFFF.
void xvt_tx_set_limit(TXEDIT tx, int limit) {
  if (TxState* t = TxOf(tx)) t->limit = limit > 0 ? limit : 0x7FFFFFFF;
}

int xvt_tx_get_limit(TXEDIT tx) {
  TxState* t = TxOf(tx);
  return t ? t->limit : 0;
}

void xvt_tx_set_tabstop(TXEDIT tx, int tabstop) {
  Win* w;
  if (TxState* t = TxOf(tx, &w)) {
    t->tabstop = std::max(1, tabstop);
    ApplyTabs(w);
  }
}

void xvt_tx_set_font(TXEDIT tx, XVT_FNTID font) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t || !font) return;
  w->font = *font;
  t->edit->setFont(ToQFont(w->font));
  // The line height decides a one-line field's margins and border, and the width of a space its
  // tab stops, so both are worked out again.
  ApplyAttrs(w);
  ApplyTabs(w);
}

// Inserts text as a new paragraph before par, or at the end when par is past the last one. Text
// over the limit is cut, still with TRUE: at a limit of 10 with 7 characters present, "abcdef"
// goes in as "abc". FALSE means a bad handle or no room at all; an empty paragraph needs no room.
XVT_BOOLEAN xvt_tx_add_par(TXEDIT tx, T_PNUM par, const char* text) {
  TxState* t = TxOf(tx);
  if (!t) return FALSE;
  ProgramEdit quiet(t);
  QString s = Q(text);
  // Inserting a line feed would start another block, and one call must add one paragraph: "a\r\nb"
  // becomes "a b".
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  s.remove(QLatin1Char('\r'));
  int room = t->limit - CharCount(t);
  if (room <= 0 && !s.isEmpty()) return FALSE;
  if (s.size() > room) s.truncate(room);
  QTextDocument* d = t->edit->document();
  int n = NumPars(t);
  QTextCursor c(d);
  if (n == 0) {
    c.insertText(s);
    // The document's one block now counts as a paragraph, even if the text put into it was empty.
    t->realEmpty = true;
  } else if (par >= static_cast<T_PNUM>(n)) {
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.insertText(s);
  } else {
    c.setPosition(d->findBlockByNumber(static_cast<int>(par)).position());
    c.insertText(s);
    // The break goes after the new text, pushing the old paragraph into the next block.
    c.insertBlock();
  }
  return TRUE;
}

XVT_BOOLEAN xvt_tx_rem_par(TXEDIT tx, T_PNUM par) {
  TxState* t = TxOf(tx);
  if (!t || par >= static_cast<T_PNUM>(NumPars(t))) return FALSE;
  ProgramEdit quiet(t);
  QTextDocument* d = t->edit->document();
  QTextBlock b = d->findBlockByNumber(static_cast<int>(par));
  QTextCursor c(d);
  // The last block of a document cannot be removed and has no neighbour to join, so the text is
  // cleared and the count drops to 0.
  if (d->blockCount() == 1) {
    d->clear();
    t->realEmpty = false;
    return TRUE;
  }
  // A paragraph goes together with one break: the one after it, or for the last paragraph the one
  // before it. Otherwise an empty paragraph would stay behind.
  if (b.next().isValid()) {
    c.setPosition(b.position());
    c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
  } else {
    c.setPosition(b.previous().position() + static_cast<int>(b.previous().text().size()));
    c.setPosition(b.position() + static_cast<int>(b.text().size()), QTextCursor::KeepAnchor);
  }
  c.removeSelectedText();
  return TRUE;
}

XVT_BOOLEAN xvt_tx_clear(TXEDIT tx) {
  TxState* t = TxOf(tx);
  if (!t) return FALSE;
  ProgramEdit quiet(t);
  t->edit->document()->clear();
  t->realEmpty = false;
  return TRUE;
}

void xvt_tx_reset(TXEDIT tx) {
  TxState* t = TxOf(tx);
  if (!t) return;
  ProgramEdit quiet(t);
  t->edit->clear();
  t->edit->document()->clearUndoRedoStacks();
  t->realEmpty = false;
}

T_PNUM xvt_tx_get_num_pars(TXEDIT tx) {
  TxState* t = TxOf(tx);
  return t ? static_cast<T_PNUM>(NumPars(t)) : 0;
}

T_LNUM xvt_tx_get_num_par_lines(TXEDIT tx, T_PNUM par) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t || par >= static_cast<T_PNUM>(NumPars(t))) return 0;
  return static_cast<T_LNUM>(LinesOf(w, t->edit->document()->findBlockByNumber(static_cast<int>(par))).size());
}

// Wraps each paragraph afresh, so the cost grows with the whole text; an empty paragraph counts as
// one line.
T_LNUM xvt_tx_get_num_lines(TXEDIT tx) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t || NumPars(t) == 0) return 0;
  T_LNUM n = 0;
  for (QTextBlock b = t->edit->document()->firstBlock(); b.isValid(); b = b.next())
    n += static_cast<T_LNUM>(LinesOf(w, b).size());
  return n;
}

T_CNUM xvt_tx_get_num_chars(TXEDIT tx, T_PNUM par, T_LNUM line) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t || par >= static_cast<T_PNUM>(NumPars(t))) return 0;
  std::vector<Line> lines = LinesOf(w, t->edit->document()->findBlockByNumber(static_cast<int>(par)));
  return line < lines.size() ? static_cast<T_CNUM>(lines[line].length) : 0;
}

// Returns null only for a bad handle; a paragraph or line out of range gives an empty string.
const char* xvt_tx_get_line(TXEDIT tx, T_PNUM par, T_LNUM line) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t) return nullptr;
  t->line.clear();
  if (par < static_cast<T_PNUM>(NumPars(t))) {
    QTextBlock b = t->edit->document()->findBlockByNumber(static_cast<int>(par));
    std::vector<Line> lines = LinesOf(w, b);
    if (line < lines.size()) t->line = U(b.text().mid(lines[line].start, lines[line].length));
  }
  return t->line.c_str();
}

void xvt_tx_get_sel(TXEDIT tx, T_PNUM* p1, T_LNUM* l1, T_CNUM* c1, T_PNUM* p2, T_LNUM* l2,
                    T_CNUM* c2) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t) {
    for (auto* x : {p1, p2}) if (x) *x = 0;
    for (auto* x : {l1, l2}) if (x) *x = 0;
    for (auto* x : {c1, c2}) if (x) *x = 0;
    return;
  }
  // Start and end are in text order whichever way the user selected; without a selection both
  // triples give the caret.
  QTextCursor c = t->edit->textCursor();
  TripleOf(w, c.selectionStart(), p1, l1, c1);
  TripleOf(w, c.selectionEnd(), p2, l2, c2);
}

void xvt_tx_set_sel(TXEDIT tx, T_PNUM p1, T_LNUM l1, T_CNUM c1, T_PNUM p2, T_LNUM l2, T_CNUM c2) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t) return;
  QTextCursor c(t->edit->document());
  // The first triple becomes the anchor and the second the caret, so they may run backwards; equal
  // ones just place the caret.
  c.setPosition(PosOf(w, p1, l1, c1));
  c.setPosition(PosOf(w, p2, l2, c2), QTextCursor::KeepAnchor);
  t->edit->setTextCursor(c);
}

// Turns an E_CHAR event into a key press for the widget, or does the clipboard action directly.
// TRUE means the key was passed on or the clipboard code recognised, not that the text changed:
// cut and paste in a read-only edit return TRUE too.
XVT_BOOLEAN xvt_tx_process_event(TXEDIT tx, EVENT* ev) {
  Win* w;
  TxState* t = TxOf(tx, &w);
  if (!t || !ev || ev->type != E_CHAR) return FALSE;
  // A key the edit left unused (a read-only edit) travels on to its window, whose handler may hand
  // it back here: it is not sent again.
  if (t->internal) return FALSE;
  // Counted before the key is looked at, so the filter also swallows a key that is refused below.
  ++t->processed;
  unsigned ch = ev->v.chr.ch;
  Qt::KeyboardModifiers mods;
  if (ev->v.chr.shift) mods |= Qt::ShiftModifier;
  if (ev->v.chr.control) mods |= Qt::ControlModifier;
  int key = 0;
  QString text;
  if (ev->v.chr.virtual_key) {
    switch (ch) {
      case K_UP: key = Qt::Key_Up; break;
      case K_DOWN: key = Qt::Key_Down; break;
      case K_LEFT: key = Qt::Key_Left; break;
      case K_RIGHT: key = Qt::Key_Right; break;
      case K_WLEFT: key = Qt::Key_Left; mods |= Qt::ControlModifier; break;
      case K_WRIGHT: key = Qt::Key_Right; mods |= Qt::ControlModifier; break;
      case K_PREV: key = Qt::Key_PageUp; break;
      case K_NEXT: key = Qt::Key_PageDown; break;
      case K_LHOME: key = Qt::Key_Home; break;
      case K_LEND: key = Qt::Key_End; break;
      case K_HOME: key = Qt::Key_Home; mods |= Qt::ControlModifier; break;
      case K_END: key = Qt::Key_End; mods |= Qt::ControlModifier; break;
      case K_CLEAR: key = Qt::Key_Delete; break;
      case K_COPY: t->edit->copy(); return TRUE;
      case K_CUT: if (!(t->attrs & TX_READONLY)) t->edit->cut(); return TRUE;
      case K_PASTE: if (!(t->attrs & TX_READONLY)) t->edit->paste(); return TRUE;
      default: return FALSE;
    }
  } else {
    switch (ch) {
      case K_BS: key = Qt::Key_Backspace; break;
      case K_DEL: key = Qt::Key_Delete; break;
      case K_CR:
      case K_LF:
      case K_ENTER:
        if (t->attrs & TX_ONEPAR) return FALSE;
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
        break;
      case K_TAB: key = Qt::Key_Tab; text = QStringLiteral("\t"); break;
      case K_ESC: return FALSE;
      default:
        if (ch < 32) return FALSE;
        // The check for codes below 128 keeps isalpha within the range it is defined for. A
        // control letter gets a key but no text, so it acts as a shortcut: 'c' gives Key_A + 2,
        // which is Key_C.
        if (ev->v.chr.control && ch < 128 && std::isalpha(static_cast<int>(ch))) {
          key = Qt::Key_A + (std::toupper(static_cast<int>(ch)) - 'A');
        } else {
          key = ch < 128 && std::isalpha(static_cast<int>(ch)) ? Qt::Key_A + (std::toupper(static_cast<int>(ch)) - 'A')
                                                              : static_cast<int>(ch);
          text = QString(QChar(static_cast<char16_t>(ch)));
          bool replaces = t->edit->overwriteMode() && !t->edit->textCursor().atBlockEnd();
          // The same rule as in TxFilter's Allowed, repeated because the filter lets the key sent
          // below pass unchecked.
          if (!replaces && !t->edit->textCursor().hasSelection() && CharCount(t) >= t->limit) {
            QApplication::beep();
            return FALSE;
          }
        }
        break;
    }
  }
  // The attributes decide the mode, whatever the widget was last set to.
  t->edit->setOverwriteMode(t->attrs & TX_OVERWRITE);
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  t->internal = true;
  QCoreApplication::sendEvent(t->edit, &press);
  // sendEvent returns after the key is fully handled, and that may have destroyed the edit; hence
  // the new lookup instead of t.
  if (Win* again = Get(tx); again && again->tx) again->tx->internal = false;
  return TRUE;
}

void xvt_tx_suspend(TXEDIT tx) {
  TxState* t = TxOf(tx);
  if (!t) return;
  if (t->suspended++ == 0) t->edit->setUpdatesEnabled(false);
}

// One call ends the suspension however many suspends came before, and repaints what changed
// meanwhile.
void xvt_tx_resume(TXEDIT tx) {
  TxState* t = TxOf(tx);
  if (!t) return;
  t->suspended = 0;
  t->edit->setUpdatesEnabled(true);
  t->edit->viewport()->update();
}

}  // extern "C"
