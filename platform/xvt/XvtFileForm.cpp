// The program's own form beside the controls of the file dialog: its controls built from the
// form's description in dialog units of its font, their events told to the hook, owner-drawn
// controls drawn by the hook on a surface that the dialog's paints show.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>

#include "xvt/XvtInternal.h"
#include "xvt/xvt_files.h"

using xvt::MapFamily;
using xvt::Q;

namespace {

class OwnerDrawControl;

struct RunningForm {
  QFileDialog* dialog = nullptr;
  const XvtFileHook* hook = nullptr;
  std::map<int32_t, QPointer<QWidget>> controls;
  std::map<int32_t, QPointer<QWidget>> drawn;  // the owner-drawn ones
  QString path;
  bool pathSet = false;
};
RunningForm* gForm = nullptr;

long Tell(const XvtFileHookEvent& e) {
  return gForm && gForm->hook && *gForm->hook ? (*gForm->hook)(e) : 0;
}

// A control of the form was used: its id and what was done.
void TellCommand(int32_t control, int32_t code) {
  XvtFileHookEvent e;
  e.message = XVT_FD_COMMAND;
  e.control = control;
  e.code = code;
  Tell(e);
}

// An owner-drawn control keeps what its hook drew; a paint shows it.
class OwnerDrawControl : public QWidget {
 public:
  OwnerDrawControl(QWidget* parent, int32_t id) : QWidget(parent), id_(id) {}

  void Invalidate(bool erase) {
    if (erase) Erase();
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      if (pending_) Draw();
    });
  }
  void Draw() {
    pending_ = false;
    if (width() <= 0 || height() <= 0) return;
    Fit();
    XvtDrawItem item;
    item.control = id_;
    item.rect = RCT{0, 0, short(surface_.height()), short(surface_.width())};
    item.surface = &surface_;
    XvtFileHookEvent e;
    e.message = XVT_FD_DRAWITEM;
    e.control = id_;
    e.item = &item;
    Tell(e);
    repaint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, surface_);
  }
  void resizeEvent(QResizeEvent*) override { Invalidate(true); }

 private:
  void Fit() {
    if (surface_.size() == size()) return;
    surface_ = QImage(size(), QImage::Format_RGB32);
    Erase();
  }
  void Erase() {
    Fit();
    if (!surface_.isNull()) surface_.fill(palette().color(QPalette::Window));
  }

  int32_t id_;
  bool pending_ = false;
  QImage surface_;
};

template <class W>
W* Control(int32_t id) {
  if (!gForm) return nullptr;
  const auto it = gForm->controls.find(id);
  return it == gForm->controls.end() ? nullptr : qobject_cast<W*>(it->second.data());
}

OwnerDrawControl* Drawn(int32_t id) {
  if (!gForm) return nullptr;
  const auto it = gForm->drawn.find(id);
  return it == gForm->drawn.end() ? nullptr : static_cast<OwnerDrawControl*>(it->second.data());
}

QImage* Surface(XvtDrawItem* item) { return item ? static_cast<QImage*>(item->surface) : nullptr; }

QRect ToRect(const RCT* r) { return QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)); }

QColor Rgb(uint32_t rgb) { return QColor(int((rgb >> 16) & 255), int((rgb >> 8) & 255), int(rgb & 255)); }

void SelectionChanged(const QString& path) {
  if (!gForm) return;
  gForm->path = path;
  gForm->pathSet = !path.isEmpty();
  XvtFileHookEvent e;
  e.message = XVT_FD_SELCHANGE;
  Tell(e);
}

}  // namespace

// Builds the form on the dialog; the hook is told XVT_FD_INIT once the controls stand.
void* xvt_file_form_attach(QFileDialog* dialog, const XvtDialogTemplate& form, const XvtFileHook* hook) {
  auto* running = new RunningForm;
  running->dialog = dialog;
  running->hook = hook;
  gForm = running;

  // Dialog units of the form's font, as the system measures them.
  QFont font(MapFamily(form.font));
  font.setPointSize(form.fontSize > 0 ? form.fontSize : 8);
  const QFontMetrics fm(font);
  const int average = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  const int tall = fm.height();
  const auto px = [average](int32_t dlu) { return int(dlu * average / 4); };
  const auto py = [tall](int32_t dlu) { return int(dlu * tall / 8); };

  // The form's controls right of the system's: their left edge from the placeholder's right.
  int32_t left = 0;
  for (const XvtDialogControl& c : form.controls)
    if (c.kind == XvtDialogControl::kPlaceholder) left = c.x + c.width;
  auto* pane = new QWidget(dialog);
  pane->setObjectName(QStringLiteral("fileForm"));
  pane->setFont(font);
  const int paneWidth = px(form.width - left);
  pane->setFixedSize(paneWidth, py(form.height));
  for (const XvtDialogControl& c : form.controls) {
    QWidget* w = nullptr;
    const QString text = Q(c.text.c_str());
    switch (c.kind) {
      case XvtDialogControl::kPlaceholder: continue;
      case XvtDialogControl::kOwnerDraw:
        w = new OwnerDrawControl(pane, c.id);
        running->drawn[c.id] = w;
        break;
      case XvtDialogControl::kCheckBox: {
        auto* box = new QCheckBox(text, pane);
        const int32_t id = c.id;
        QObject::connect(box, &QCheckBox::clicked, box, [id] { TellCommand(id, XVT_FD_CLICKED); });
        w = box;
        break;
      }
      case XvtDialogControl::kLabel: w = new QLabel(text, pane); break;
      case XvtDialogControl::kDropList: {
        auto* list = new QComboBox(pane);
        const int32_t id = c.id;
        QObject::connect(list, &QComboBox::activated, list, [id](int) { TellCommand(id, XVT_FD_LIST_SELCHANGE); });
        w = list;
        break;
      }
    }
    w->setObjectName(QStringLiteral("control%1").arg(c.id));
    const int x = px(c.x - left);
    // Texts and lists take the room their font needs up to the form's edge; a drop-down list's
    // height is its opened extent, its closed height its own.
    int width = c.width > 0 ? px(c.width) : w->sizeHint().width();
    int height = py(c.height);
    if (c.kind == XvtDialogControl::kCheckBox || c.kind == XvtDialogControl::kLabel)
      width = std::max(width, w->sizeHint().width());
    // A text filled in later (a value) may use the room up to the form's edge.
    if (c.kind == XvtDialogControl::kLabel && c.text.empty()) width = std::max(width, paneWidth - x - px(4));
    if (c.kind == XvtDialogControl::kCheckBox || c.kind == XvtDialogControl::kLabel)
      height = std::max(height, tall);
    if (c.kind == XvtDialogControl::kDropList) height = w->sizeHint().height();
    width = std::max(1, std::min(width, paneWidth - x));
    w->setGeometry(x, py(c.y), width, height);
    running->controls[c.id] = w;
  }
  // Texts wider in this font than in the form's own push the controls right of them, a column at a
  // time, so that nothing overlaps; those controls keep within the form.
  const int gap = px(2);
  std::map<int32_t, int> columnShift;
  for (const XvtDialogControl& b : form.controls) {
    QWidget* wb = running->controls.count(b.id) ? running->controls[b.id].data() : nullptr;
    if (!wb) continue;
    for (const XvtDialogControl& a : form.controls) {
      QWidget* wa = running->controls.count(a.id) ? running->controls[a.id].data() : nullptr;
      // Rows as the form gives them (a drop-down list's height is its opened extent).
      const int32_t aBottom = a.kind == XvtDialogControl::kDropList ? a.y + 12 : a.y + std::max(a.height, 8);
      const int32_t bBottom = b.kind == XvtDialogControl::kDropList ? b.y + 12 : b.y + std::max(b.height, 8);
      if (!wa || a.x >= b.x || aBottom <= b.y || bBottom <= a.y) continue;
      const int need = wa->geometry().right() + 1 + gap - wb->x();
      if (need > 0) columnShift[b.x] = std::max(columnShift[b.x], need);
    }
  }
  for (const XvtDialogControl& c : form.controls) {
    QWidget* w = running->controls.count(c.id) ? running->controls[c.id].data() : nullptr;
    const auto shift = columnShift.find(c.x);
    if (!w || shift == columnShift.end()) continue;
    const int x = w->x() + shift->second;
    w->setGeometry(x, w->y(), std::max(1, std::min(w->width(), paneWidth - x)), w->height());
  }
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);

  // The file list's selection, and a name typed that names a file or folder.
  QObject::connect(dialog, &QFileDialog::currentChanged, pane, [](const QString& path) { SelectionChanged(path); });
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QObject::connect(name, &QLineEdit::textChanged, pane, [dialog](const QString& text) {
      const QString path = QDir(dialog->directory()).absoluteFilePath(text);
      if (!text.isEmpty() && QFileInfo(path).isFile()) SelectionChanged(path);
    });
    // After the name, the keyboard reaches the form's controls in their order.
    QWidget* previous = name;
    for (const XvtDialogControl& c : form.controls) {
      QWidget* w = running->controls.count(c.id) ? running->controls[c.id].data() : nullptr;
      if (w && (c.kind == XvtDialogControl::kCheckBox || c.kind == XvtDialogControl::kDropList)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
      }
    }
  }

  XvtFileHookEvent e;
  e.message = XVT_FD_INIT;
  Tell(e);
  return running;
}

void xvt_file_form_detach(void* form) {
  auto* running = static_cast<RunningForm*>(form);
  if (gForm == running) gForm = nullptr;
  delete running;
}

extern "C" {

int32_t xvt_file_choice_path(char* buffer, int32_t size) {
  if (!gForm || !gForm->pathSet) return -1;
  const QByteArray bytes = gForm->path.toUtf8();
  if (buffer && size > bytes.size()) std::memcpy(buffer, bytes.constData(), size_t(bytes.size()) + 1);
  return int32_t(bytes.size());
}

void xvt_file_choice_set_text(int32_t control, const char* text) {
  if (auto* label = Control<QLabel>(control)) {
    const QString full = Q(text ? text : "");
    // A text longer than its place ends with an ellipsis; the whole text is its tip.
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
    label->setToolTip(label->text() == full ? QString() : full);
  }
}

int xvt_file_choice_checked(int32_t control) {
  auto* box = Control<QCheckBox>(control);
  return box && box->isChecked() ? 1 : 0;
}

void xvt_file_choice_set_checked(int32_t control, int on) {
  if (auto* box = Control<QCheckBox>(control)) box->setChecked(on != 0);
}

void xvt_file_choice_list_clear(int32_t control) {
  if (auto* list = Control<QComboBox>(control)) list->clear();
}

void xvt_file_choice_list_add(int32_t control, const char* text) {
  if (auto* list = Control<QComboBox>(control)) list->addItem(Q(text ? text : ""));
}

void xvt_file_choice_list_select(int32_t control, int32_t index) {
  if (auto* list = Control<QComboBox>(control)) list->setCurrentIndex(index);
}

int32_t xvt_file_choice_list_selected(int32_t control) {
  auto* list = Control<QComboBox>(control);
  return list ? list->currentIndex() : -1;
}

XVT_BOOLEAN xvt_file_choice_client_rect(int32_t control, RCT* rect) {
  QWidget* w = Control<QWidget>(control);
  if (!w || !rect) return FALSE;
  *rect = RCT{0, 0, short(w->height()), short(w->width())};
  return TRUE;
}

void xvt_file_choice_invalidate(int32_t control, int erase) {
  if (OwnerDrawControl* w = Drawn(control)) w->Invalidate(erase != 0);
}

void xvt_file_choice_update(int32_t control) {
  if (OwnerDrawControl* w = Drawn(control)) w->Draw();
}

int xvt_file_choice_shown(void) { return gForm && gForm->dialog && gForm->dialog->isVisible() ? 1 : 0; }

void xvt_draw_item_fill(XvtDrawItem* item, const RCT* rect, uint32_t rgb) {
  QImage* s = Surface(item);
  if (!s || !rect) return;
  QPainter p(s);
  p.fillRect(ToRect(rect), Rgb(rgb));
}

void xvt_draw_item_frame(XvtDrawItem* item, const RCT* rect, uint32_t rgb) {
  QImage* s = Surface(item);
  if (!s || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
  const QRect r = ToRect(rect);
  QPainter p(s);
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), Rgb(rgb));
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Rgb(rgb));
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), Rgb(rgb));
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), Rgb(rgb));
}

void xvt_draw_item_bits(XvtDrawItem* item, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint32_t* pixels) {
  QImage* s = Surface(item);
  if (!s || !pixels || width <= 0 || height <= 0) return;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= s->height()) continue;
    auto* line = reinterpret_cast<QRgb*>(s->scanLine(ty));
    for (int32_t col = 0; col < width; ++col) {
      const int32_t tx = x + col;
      if (tx >= 0 && tx < s->width()) line[tx] = 0xFF000000u | (pixels[size_t(row) * size_t(width) + size_t(col)] & 0xFFFFFFu);
    }
  }
}

}  // extern "C"
