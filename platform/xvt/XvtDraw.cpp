// Drawing into the backing images of windows and pixmaps, update regions and scrolling.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

#include "xvt/XvtInternal.h"

namespace xvt {

QColor ToQColor(COLOR c) { return QColor::fromRgb(XVT_COLOR_RGB(c) | 0xFF000000u); }

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct MappedPixels {
  void* start;
  std::size_t size;
};

void UnmapPixels(void* info) {
  auto* m = static_cast<MappedPixels*>(info);
  ::munmap(m->start, m->size);
  delete m;
}

// An image of at least one large page gets memory aligned to large pages, which the kernel may
// back with them: a window-sized image is then first touched in a few faults, not one per 4 KB.
// A null image when no mapping was had.
QImage MappedImage(QSize device) {
  const std::size_t line = std::size_t(device.width()) * 4;
  const std::size_t bytes = line * std::size_t(device.height());
  if (bytes < kHugePage) return QImage();
  const std::size_t size = (bytes + 4095) & ~std::size_t(4095);
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return QImage();
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
  if (start > base) ::munmap(raw, start - base);
  if (const std::uintptr_t end = base + size + kHugePage; end > start + size)
    ::munmap(reinterpret_cast<void*>(start + size), end - (start + size));
  ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  auto* info = new MappedPixels{reinterpret_cast<void*>(start), size};
  QImage img(reinterpret_cast<uchar*>(start), device.width(), device.height(), qsizetype(line),
             QImage::Format_RGB32, &UnmapPixels, info);
  if (img.isNull()) UnmapPixels(info);
  return img;
}

}  // namespace

namespace {
QSize DeviceSize(QSize logical, qreal ratio) {
  return QSize(std::max(1, static_cast<int>(std::ceil(logical.width() * ratio - 1e-9))),
               std::max(1, static_cast<int>(std::ceil(logical.height() * ratio - 1e-9))));
}
}  // namespace

QImage NewBacking(QSize logical, qreal ratio) {
  const QSize device = DeviceSize(logical, ratio);
  QImage img = MappedImage(device);
  if (img.isNull()) img = QImage(device, QImage::Format_RGB32);
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::white);
  return img;
}

// A window-sized image costs its pages' first touch (several milliseconds for a large window): a
// window not yet drawn into is painted white without one.
void SetBlankBacking(Win* w, QSize logical, qreal ratio) {
  w->image = QImage();
  w->blankSize = logical;
  w->blankRatio = ratio > 0 ? ratio : 1.0;
}

bool BlankBacking(const Win* w) { return w->blankRatio > 0; }

QImage& Backing(Win* w) {
  if (BlankBacking(w)) {
    w->image = NewBacking(w->blankSize, w->blankRatio);
    w->blankRatio = 0;
  }
  return w->image;
}

qreal Ratio(const Win* w) {
  if (BlankBacking(w)) return w->blankRatio;
  return w->image.isNull() ? 1.0 : w->image.devicePixelRatio();
}

QRect Area(const Win* w) {
  qreal r = Ratio(w);
  const QSize device = BlankBacking(w) ? DeviceSize(w->blankSize, r) : w->image.size();
  if (r == 1.0) return QRect(QPoint(0, 0), device);
  return QRect(0, 0, static_cast<int>(std::floor(device.width() / r + 1e-9)),
               static_cast<int>(std::floor(device.height() / r + 1e-9)));
}

QRect ToDevice(const QRect& r, qreal ratio) {
  if (ratio == 1.0) return r;
  auto at = [ratio](int v) { return static_cast<int>(std::floor(v * ratio + 1e-9)); };
  return QRect(QPoint(at(r.left()), at(r.top())), QPoint(at(r.right() + 1) - 1, at(r.bottom() + 1) - 1));
}

int GroupTitleRise(const QWidget& box) {
  return std::max(0, box.fontMetrics().height() + 1 - 10);
}

void PlaceControl(Win* w, const QRect& r) {
  w->placed = r;
  if (!w->widget) return;
  const qreal ratio = w->widget->devicePixelRatioF();
  QRect at = r;
  // A drop-down list's rectangle includes its dropped list: the closed box is one line high.
  if (auto* combo = qobject_cast<QComboBox*>(w->widget.data())) {
    at.setHeight(std::min(at.height(), std::max(combo->sizeHint().height(), combo->minimumSizeHint().height())));
    // A rectangle of several list rows drops that many rows, below the box.
    const long row = xvt_vobj_get_attr(NULL_WIN, ATTR_LIST_ROW_HEIGHT);
    const long rows = (r.height() - xvt_vobj_get_attr(NULL_WIN, ATTR_LIST_FRAME_HEIGHT)) / std::max(1L, row);
    if (rows > 1 && combo->maxVisibleItems() != int(rows)) {
      combo->setMaxVisibleItems(int(rows));
      combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
  }
  // A check box or radio button whose text is wider here than the rectangle made for the system's
  // font takes the room it needs to the right (its window still ends it): its text is not cut.
  if (qobject_cast<QCheckBox*>(w->widget.data()) || qobject_cast<QRadioButton*>(w->widget.data()))
    at.setWidth(std::max(at.width(), w->widget->sizeHint().width()));
  // A group box's title stands above the rectangle, as far as the window leaves room (with less,
  // its frame runs lower).
  if (qobject_cast<QGroupBox*>(w->widget.data()))
    at.setTop(at.top() - std::clamp(at.top(), 0, GroupTitleRise(*w->widget)));
  if (ratio != std::floor(ratio) && at.width() > 0 && at.height() > 0) {
    auto whole = [ratio](int v) { return std::abs(v * ratio - std::round(v * ratio)) < 1e-6; };
    auto down = [&](int v) { for (int i = 0; i < 8 && !whole(v); ++i) --v; return v; };
    auto up = [&](int v) { for (int i = 0; i < 8 && !whole(v); ++i) ++v; return v; };
    int l = down(at.left()), t = down(at.top());
    at = QRect(QPoint(l, t), QPoint(up(at.right()), up(at.bottom())));
  }
  w->widget->setGeometry(at);
}

namespace {
// The logical pixels a device rectangle touches.
QRect FromDevice(const QRect& d, qreal ratio) {
  if (ratio == 1.0 || d.isEmpty()) return d;
  int l = static_cast<int>(std::floor(d.left() / ratio)), t = static_cast<int>(std::floor(d.top() / ratio));
  int r = static_cast<int>(std::ceil((d.right() + 1) / ratio)), b = static_cast<int>(std::ceil((d.bottom() + 1) / ratio));
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}
}  // namespace

void InitDrawState(Win* w) {
  DRAW_CTOOLS& t = w->tools;
  t = DRAW_CTOOLS{};
  t.pen.width = 1;
  t.pen.pat = PAT_SOLID;
  t.pen.style = P_SOLID;
  t.pen.color = COLOR_BLACK;
  t.brush.pat = PAT_SOLID;
  t.brush.color = COLOR_WHITE;
  t.mode = M_COPY;
  t.fore_color = COLOR_BLACK;
  t.back_color = COLOR_WHITE;
  t.opaque_text = FALSE;
  w->hasClip = false;
  w->pos = QPoint();
  w->font = xvt_font_s{};
}

// What was drawn is collected per window and handed to Qt once per turn of the event loop, so
// that the cost of a call does not grow with the calls made before it.
void Repaint(Win* w, const QRect& r) {
  if (!w->canvas || r.isEmpty()) return;
  w->damage = w->damage.isEmpty() ? r : w->damage.united(r);
  if (w->damageQueued) return;
  w->damageQueued = true;
  WINDOW id = w->id;
  QMetaObject::invokeMethod(
      w->canvas,
      [id] {
        Win* again = Get(id);
        if (!again) return;
        again->damageQueued = false;
        if (again->canvas && !again->damage.isEmpty()) again->canvas->update(again->damage);
        again->damage = QRect();
      },
      Qt::QueuedConnection);
}

void ResizeImage(Win* w, QSize size) {
  std::shared_ptr<Win> keep = w->shared_from_this();  // E_SIZE may destroy the window
  size = size.expandedTo(QSize(0, 0));
  qreal ratio = w->canvas ? w->canvas->devicePixelRatioF() : Ratio(w);
  if (size == w->client && Ratio(w) == ratio && Area(w).size() == size.expandedTo(QSize(1, 1))) return;
  if (w->image.isNull()) {
    SetBlankBacking(w, size, ratio);  // nothing drawn yet: the new image waits for a draw too
  } else {
    QImage img = NewBacking(size, ratio);
    QPainter p(&img);
    p.drawImage(0, 0, w->image);
    p.end();
    w->image = img;
  }
  bool changed = size != w->client;
  w->client = size;
  w->pending &= QRegion(Area(w));
  if (!changed || !w->created || w->kind == Kind::Pixmap) return;
  EVENT ev{};
  ev.type = E_SIZE;
  ev.v.size.width = static_cast<short>(size.width());
  ev.v.size.height = static_cast<short>(size.height());
  Dispatch(w, ev);
  xvt_dwin_invalidate_rect(w->id, nullptr);  // nothing when it was destroyed
}

void ScheduleUpdate(Win* w) {
  if (w->updatePosted || !QCoreApplication::instance()) return;
  w->updatePosted = true;
  WINDOW id = w->id;
  QMetaObject::invokeMethod(
      qApp,
      [id]() {
        if (Win* x = Get(id)) {
          x->updatePosted = false;
          DeliverUpdate(x);
        }
      },
      Qt::QueuedConnection);
}

void DeliverUpdate(Win* w) {
  if (!w || w->pending.isEmpty() || w->destroying) return;
  if (!(w->mask & EM_BIT(E_UPDATE))) return;  // stays pending until the mask allows it
  if (w->inUpdate) {
    ScheduleUpdate(w);
    return;
  }
  std::shared_ptr<Win> keep = w->shared_from_this();
  w->updating = w->pending & QRegion(Area(w));
  w->pending = QRegion();
  if (w->updating.isEmpty()) return;
  QRect b = w->updating.boundingRect();
  w->inUpdate = true;
  EVENT ev{};
  ev.type = E_UPDATE;
  ev.v.update.rct = ToRCT(b);
  Dispatch(w, ev);
  w->inUpdate = false;
  w->updating = QRegion();
  Repaint(w, b);
}

namespace {

QRegion ClipRegion(Win* w) {
  QRegion r(Area(w));
  if (w->hasClip) r &= QRegion(w->clip);
  if (w->inUpdate) r &= w->updating;
  return r;
}

bool Visible(PAT_STYLE p) { return p != PAT_HOLLOW && p != PAT_NONE; }

// Pixel-exact operations on the backing image; exclusive-or inverts where the colour is black.
// Areas are given in logical pixels and touch the device pixels that cover them; masks are at
// device pixels.
struct Pixels {
  Win* w;
  qreal ratio;
  QRegion clip;
  std::vector<QRect> rects;  // device pixels
  bool xorMode;
  uint32_t value;  // copy: the colour; xor: the mask

  Pixels(Win* win, COLOR c)
      : w(win), ratio(Ratio(win)), clip(ClipRegion(win)), xorMode(win->tools.mode == M_XOR) {
    Backing(win);
    for (const QRect& r : clip) rects.push_back(ToDevice(r, ratio));
    value = xorMode ? ((XVT_COLOR_RGB(c) ^ 0xFFFFFFu) & 0xFFFFFFu) : (XVT_COLOR_RGB(c) | 0xFF000000u);
  }
  bool In(int x, int y) const {
    for (const QRect& r : rects)
      if (r.contains(x, y)) return true;
    return false;
  }
  // Whether an area given in logical pixels meets the clip.
  bool Meets(const QRect& area) const {
    const QRect device = ToDevice(area, ratio);
    for (const QRect& r : rects)
      if (r.intersects(device)) return true;
    return false;
  }
  void Set(uint32_t* px) const { *px = xorMode ? (((*px) ^ value) & 0xFFFFFFu) | 0xFF000000u : value; }
  void Plot(int x, int y) {
    if (ratio == 1.0) {
      if (In(x, y)) Set(reinterpret_cast<uint32_t*>(w->image.scanLine(y)) + x);
      return;
    }
    QRect d = ToDevice(QRect(x, y, 1, 1), ratio);
    for (int dy = d.top(); dy <= d.bottom(); ++dy)
      for (int dx = d.left(); dx <= d.right(); ++dx)
        if (In(dx, dy)) Set(reinterpret_cast<uint32_t*>(w->image.scanLine(dy)) + dx);
  }
  void Fill(const QRect& area) {
    const QRect device = ToDevice(area, ratio);
    for (const QRect& c : rects) {
      QRect r = c & device;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(w->image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) Set(row + x);
      }
    }
    Repaint(w, area);
  }
  // Applies a mask image (any non-zero alpha counts) whose top-left lies at device pixel `at`.
  void Mask(const QImage& m, QPoint at = QPoint()) {
    QRect touched;
    for (const QRect& c : rects) {
      QRect r = c & m.rect().translated(at);
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* mr = reinterpret_cast<const QRgb*>(m.constScanLine(y - at.y())) - at.x();
        uint32_t* row = reinterpret_cast<uint32_t*>(w->image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
          if (qAlpha(mr[x])) Set(row + x);
      }
      touched |= r;
    }
    Repaint(w, FromDevice(touched, ratio));
  }
};

// Dash pattern of a pen: whether pixel n of a line is drawn.
bool PenOn(const CPEN& pen, int n) {
  if (pen.pat == PAT_RUBBER) return (n & 1) == 0;
  switch (pen.style) {
    case P_DOT: return (n & 1) == 0;
    case P_DASH: return (n % 6) < 4;
    default: return true;
  }
}

// A one-pixel line from a to b, b itself left out.
void Line1(Win* w, QPoint a, QPoint b, int* counter) {
  Pixels px(w, w->tools.pen.color);
  int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // A line wholly outside the clip (the other tiles' part of a long one) only counts its dashes.
  if (!px.Meets(QRect(a, b).normalized())) {
    *counter += std::max(dx, -dy);
    return;
  }
  while (!(x0 == x1 && y0 == y1)) {
    if (PenOn(w->tools.pen, (*counter)++)) px.Plot(x0, y0);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  Repaint(w, QRect(a, b).normalized().adjusted(-1, -1, 1, 1));
}

QPen QtPen(const CPEN& pen, const QColor& c) {
  QPen p(c);
  p.setWidth(std::max<int>(1, pen.width));
  p.setStyle(pen.style == P_DOT || pen.pat == PAT_RUBBER ? Qt::DotLine
             : pen.style == P_DASH                       ? Qt::DashLine
                                                         : Qt::SolidLine);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

// Draws a figure: in copy mode straight into the image, in exclusive-or mode through masks so
// that every pixel is touched once. fill and stroke draw the figure with a given painter; the
// work and the repaint stay within the figure's bounds (widened by the pen).
template <class Figure>
void DrawFigure(Win* w, bool withFill, QRect bounds, Figure figure) {
  const DRAW_CTOOLS& t = w->tools;
  bool pen = Visible(t.pen.pat);
  bool brush = withFill && Visible(t.brush.pat);
  if (!pen && !brush) return;
  const int widen = std::max<int>(1, t.pen.width) + 2;
  bounds = bounds.normalized().adjusted(-widen, -widen, widen, widen) & Area(w);
  if (bounds.isEmpty()) return;
  if (t.mode != M_XOR) {
    QPainter p(&Backing(w));
    p.setClipRegion(ClipRegion(w));
    p.setPen(pen ? QtPen(t.pen, ToQColor(t.pen.color)) : QPen(Qt::NoPen));
    p.setBrush(brush ? QBrush(ToQColor(t.brush.color)) : QBrush(Qt::NoBrush));
    figure(p);
    Repaint(w, bounds);
    return;
  }
  const qreal ratio = Ratio(w);
  const QRect device = ToDevice(bounds, ratio);
  const QPoint at = device.topLeft();
  QImage strokeMask(device.size(), QImage::Format_ARGB32);
  strokeMask.fill(Qt::transparent);
  if (pen) {
    QPainter p(&strokeMask);
    p.translate(-at);
    p.scale(ratio, ratio);
    p.setPen(QtPen(t.pen, Qt::black));
    p.setBrush(Qt::NoBrush);
    figure(p);
  }
  if (brush) {
    QImage fillMask(device.size(), QImage::Format_ARGB32);
    fillMask.fill(Qt::transparent);
    {
      QPainter p(&fillMask);
      p.translate(-at);
      p.scale(ratio, ratio);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      figure(p);
    }
    if (pen) {
      QPainter p(&fillMask);
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      p.drawImage(0, 0, strokeMask);
    }
    Pixels(w, t.brush.color).Mask(fillMask, at);
  }
  if (pen) Pixels(w, t.pen.color).Mask(strokeMask, at);
}

QRectF EllipseBox(const RCT& r) {
  return QRectF(r.left, r.top, std::max(0, r.right - r.left - 1), std::max(0, r.bottom - r.top - 1));
}

int AngleOf(const RCT& r, int x, int y) {
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  double a = std::atan2(cy - y, x - cx) * 180.0 / M_PI;
  return static_cast<int>(std::lround(a * 16));
}

// Sweep (1/16 degree, counter-clockwise) from the start point's angle to the stop point's; a
// full turn when the two meet.
int SpanOf(const RCT& r, int a0, int stopX, int stopY) {
  int span = ((AngleOf(r, stopX, stopY) - a0) % 5760 + 5760) % 5760;
  return span == 0 ? 5760 : span;
}

// Windows and pixmaps have a backing image; controls and text edits are drawn by Qt.
Win* Drawable(WINDOW win) {
  Win* w = Get(win);
  return w && (!w->image.isNull() || BlankBacking(w)) ? w : nullptr;
}

}  // namespace
}  // namespace xvt

using namespace xvt;

extern "C" {

void xvt_dwin_set_clip(WINDOW win, const RCT* rct) {
  Win* w = Get(win);
  if (!w) return;
  if (!rct) {
    w->hasClip = false;
    return;
  }
  w->hasClip = true;
  w->clip = QRect(QPoint(rct->left, rct->top), QPoint(rct->right - 1, rct->bottom - 1));
  if (rct->right <= rct->left || rct->bottom <= rct->top) w->clip = QRect();
}

XVT_BOOLEAN xvt_dwin_get_clip(WINDOW win, RCT* rct) {
  Win* w = Get(win);
  if (!w) return FALSE;
  if (!w->hasClip) {
    if (rct) xvt_vobj_get_client_rect(win, rct);
    return FALSE;
  }
  if (rct) *rct = ToRCT(w->clip);
  return TRUE;
}

void xvt_dwin_set_draw_ctools(WINDOW win, const DRAW_CTOOLS* ct) {
  Win* w = Get(win);
  if (w && ct) w->tools = *ct;
}

DRAW_CTOOLS* xvt_dwin_get_draw_ctools(WINDOW win, DRAW_CTOOLS* ct) {
  Win* w = Get(win);
  if (ct) *ct = w ? w->tools : DRAW_CTOOLS{};
  return ct;
}

void xvt_dwin_set_cpen(WINDOW win, const CPEN* pen) {
  Win* w = Get(win);
  if (w && pen) w->tools.pen = *pen;
}

void xvt_dwin_set_cbrush(WINDOW win, const CBRUSH* brush) {
  Win* w = Get(win);
  if (w && brush) w->tools.brush = *brush;
}

void xvt_dwin_set_draw_mode(WINDOW win, DRAW_MODE mode) {
  if (Win* w = Get(win)) w->tools.mode = mode;
}

void xvt_dwin_set_fore_color(WINDOW win, COLOR color) {
  if (Win* w = Get(win)) w->tools.fore_color = color;
}

void xvt_dwin_draw_set_pos(WINDOW win, PNT pnt) {
  if (Win* w = Get(win)) w->pos = QPoint(pnt.h, pnt.v);
}

void xvt_dwin_draw_line(WINDOW win, PNT pnt) {
  Win* w = Drawable(win);
  if (!w) return;
  QPoint to(pnt.h, pnt.v);
  if (Visible(w->tools.pen.pat)) {
    if (w->tools.pen.width <= 1) {
      int n = 0;
      Line1(w, w->pos, to, &n);
    } else {
      QPoint from = w->pos;
      DrawFigure(w, false, QRect(from, to), [&](QPainter& p) { p.drawLine(from, to); });
    }
  }
  w->pos = to;
}

void xvt_dwin_draw_polyline(WINDOW win, const PNT* pnts, int npnts) {
  Win* w = Drawable(win);
  if (!w || !pnts || npnts < 2 || !Visible(w->tools.pen.pat)) return;
  if (w->tools.pen.width <= 1) {
    int n = 0;
    for (int i = 1; i < npnts; ++i)
      Line1(w, QPoint(pnts[i - 1].h, pnts[i - 1].v), QPoint(pnts[i].h, pnts[i].v), &n);
  } else {
    QPolygon poly;
    for (int i = 0; i < npnts; ++i) poly << QPoint(pnts[i].h, pnts[i].v);
    DrawFigure(w, false, poly.boundingRect(), [&](QPainter& p) { p.drawPolyline(poly); });
  }
  w->pos = QPoint(pnts[npnts - 1].h, pnts[npnts - 1].v);
}

void xvt_dwin_draw_polygon(WINDOW win, const PNT* pnts, int npnts) {
  Win* w = Drawable(win);
  if (!w || !pnts || npnts < 2) return;
  QPolygon poly;
  for (int i = 0; i < npnts; ++i) poly << QPoint(pnts[i].h, pnts[i].v);
  DrawFigure(w, true, poly.boundingRect(), [&](QPainter& p) { p.drawPolygon(poly); });
}

void xvt_dwin_draw_rect(WINDOW win, const RCT* rct) {
  Win* w = Drawable(win);
  if (!w || !rct || rct->right <= rct->left || rct->bottom <= rct->top) return;
  const DRAW_CTOOLS& t = w->tools;
  QRect r = ToQRect(*rct);
  bool pen = Visible(t.pen.pat);
  int pw = pen ? std::max<int>(1, t.pen.width) : 0;
  if (Visible(t.brush.pat)) {
    QRect in = r.adjusted(pw, pw, -pw, -pw);
    if (in.isValid()) Pixels(w, t.brush.color).Fill(in);
  }
  if (!pen) return;
  if (t.pen.style == P_SOLID && t.pen.pat == PAT_SOLID) {
    Pixels px(w, t.pen.color);
    pw = std::min({pw, (r.width() + 1) / 2, (r.height() + 1) / 2});
    px.Fill(QRect(r.left(), r.top(), r.width(), pw));
    px.Fill(QRect(r.left(), r.bottom() - pw + 1, r.width(), pw));
    if (r.height() > 2 * pw) {
      px.Fill(QRect(r.left(), r.top() + pw, pw, r.height() - 2 * pw));
      px.Fill(QRect(r.right() - pw + 1, r.top() + pw, pw, r.height() - 2 * pw));
    }
    return;
  }
  // Broken outlines: one pass round the edge, each pixel once.
  int n = 0;
  QPoint tl = r.topLeft(), tr = r.topRight(), br = r.bottomRight(), bl = r.bottomLeft();
  if (r.width() == 1 || r.height() == 1) {
    Line1(w, tl, br + QPoint(r.width() == 1 ? 0 : 1, r.height() == 1 ? 0 : 1), &n);
    return;
  }
  Line1(w, tl, tr, &n);
  Line1(w, tr, br, &n);
  Line1(w, br, bl, &n);
  Line1(w, bl, tl, &n);
}

void xvt_dwin_draw_oval(WINDOW win, const RCT* rct) {
  Win* w = Drawable(win);
  if (!w || !rct) return;
  QRectF box = EllipseBox(*rct);
  DrawFigure(w, true, box.toAlignedRect(), [&](QPainter& p) { p.drawEllipse(box); });
}

void xvt_dwin_draw_arc(WINDOW win, const RCT* rct, int start_x, int start_y, int stop_x,
                       int stop_y) {
  Win* w = Drawable(win);
  if (!w || !rct) return;
  QRectF box = EllipseBox(*rct);
  int a0 = AngleOf(*rct, start_x, start_y), span = SpanOf(*rct, a0, stop_x, stop_y);
  DrawFigure(w, false, box.toAlignedRect(), [&](QPainter& p) { p.drawArc(box, a0, span); });
}

void xvt_dwin_draw_pie(WINDOW win, const RCT* rct, int start_x, int start_y, int stop_x,
                       int stop_y) {
  Win* w = Drawable(win);
  if (!w || !rct) return;
  QRectF box = EllipseBox(*rct);
  int a0 = AngleOf(*rct, start_x, start_y), span = SpanOf(*rct, a0, stop_x, stop_y);
  DrawFigure(w, true, box.toAlignedRect(), [&](QPainter& p) { p.drawPie(box, a0, span); });
}

void xvt_dwin_draw_text(WINDOW win, int x, int y, const char* s, int len) {
  Win* w = Drawable(win);
  if (!w || !s) return;
  QString text = Q(s, len);
  QFont f = ToQFont(w->font);
  QFontMetrics fm(f);
  const DRAW_CTOOLS& t = w->tools;
  QRect box(x, y - fm.ascent(), fm.horizontalAdvance(text), fm.ascent() + fm.descent());
  if (t.mode == M_XOR) {
    QRect area = box.adjusted(-2, -2, 2, 2) & Area(w);
    if (area.isEmpty()) return;
    const qreal ratio = Ratio(w);
    const QRect device = ToDevice(area, ratio);
    QImage m(device.size(), QImage::Format_ARGB32);
    m.fill(Qt::transparent);
    {
      QPainter p(&m);
      p.translate(-device.topLeft());
      p.scale(ratio, ratio);
      p.setFont(f);
      p.setPen(Qt::black);
      if (t.opaque_text) p.fillRect(box, Qt::black);
      else p.drawText(x, y, text);
    }
    Pixels(w, t.opaque_text ? t.back_color : t.fore_color).Mask(m, device.topLeft());
    return;
  }
  QPainter p(&Backing(w));
  p.setClipRegion(ClipRegion(w));
  if (t.opaque_text) p.fillRect(box, ToQColor(t.back_color));
  p.setFont(f);
  p.setPen(ToQColor(t.fore_color));
  p.drawText(x, y, text);
  Repaint(w, box);
}

// An unscaled opaque image onto a backing image of the same pixel format at one device pixel per
// pixel: the rows of each clip rectangle copied as they are (what the painter's opaque blend
// does), without a painter, which splits each draw over its thread pool. Whether it did.
static bool CopyUnscaled(Win* w, const QImage& q, const QRect& d, const QRect& s) {
  if (d.size() != s.size() || Ratio(w) != 1.0 || q.format() != QImage::Format_RGB32 ||
      Backing(w).format() != QImage::Format_RGB32)
    return false;
  // The destination area whose source lies inside the image.
  const QRect within = (q.rect() & s).translated(d.topLeft() - s.topLeft()) & d;
  const QPoint shift = s.topLeft() - d.topLeft();
  for (const QRect& clip : ClipRegion(w)) {
    const QRect r = clip & within;
    if (r.isEmpty()) continue;
    const size_t bytes = size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memcpy(w->image.scanLine(y) + size_t(r.left()) * 4,
                  q.constScanLine(y + shift.y()) + size_t(r.left() + shift.x()) * 4, bytes);
  }
  return true;
}

void xvt_dwin_draw_image(WINDOW win, XVT_IMAGE image, const RCT* dest, const RCT* source) {
  Win* w = Drawable(win);
  if (!w || !image || !dest || !source) return;
  const QImage q = ImageView(image);
  QRect d = ToQRect(*dest), s = ToQRect(*source);
  if (CopyUnscaled(w, q, d, s)) {
    Repaint(w, d);
    return;
  }
  QPainter p(&Backing(w));
  p.setClipRegion(ClipRegion(w));
  p.drawImage(d, q, s);
  Repaint(w, d);
}

void xvt_dwin_draw_pmap(WINDOW win, XVT_PIXMAP pmap, const RCT* dest, const RCT* source) {
  Win* w = Drawable(win);
  Win* pm = Get(pmap);
  if (!w || !pm || !dest || !source) return;
  QImage src = Backing(pm);  // a copy: win and pmap may be the same
  QRect d = ToQRect(*dest), s = ToQRect(*source);
  const qreal sr = Ratio(pm);  // the source rectangle is taken in the source's own pixels
  QPainter p(&Backing(w));
  p.setClipRegion(ClipRegion(w));
  p.drawImage(QRectF(d), src, QRectF(s.x() * sr, s.y() * sr, s.width() * sr, s.height() * sr));
  Repaint(w, d);
}

void xvt_dwin_clear(WINDOW win, COLOR color) {
  Win* w = Drawable(win);
  if (!w) return;
  w->cleared = color;
  Pixels px(w, color);
  px.xorMode = false;
  px.value = XVT_COLOR_RGB(color) | 0xFF000000u;
  px.Fill(Area(w));
}

void xvt_dwin_invalidate_rect(WINDOW win, const RCT* rct) {
  Win* w = Get(win);
  if (!w || w->kind == Kind::Pixmap || w->kind == Kind::Screen) return;
  if (w->kind == Kind::Control || w->kind == Kind::TextEdit) {
    if (w->widget) w->widget->update();
    return;
  }
  QRect r = rct ? ToQRect(*rct) & Area(w) : Area(w);
  if (rct && (rct->right <= rct->left || rct->bottom <= rct->top)) return;
  if (r.isEmpty()) return;
  w->pending |= r;
  ScheduleUpdate(w);
}

XVT_BOOLEAN xvt_dwin_is_update_needed(WINDOW win, const RCT* rct) {
  Win* w = Get(win);
  if (!w || !rct) return FALSE;
  if (!w->inUpdate) return TRUE;
  return w->updating.intersects(ToQRect(*rct)) ? TRUE : FALSE;
}

void xvt_dwin_update(WINDOW win) { DeliverUpdate(Get(win)); }

void xvt_dwin_flush(WINDOW win) {
  Win* w = Get(win);
  if (!w || !w->canvas) return;
  // The hand-over queued for this turn of the loop then finds nothing left to do.
  if (!w->damage.isEmpty()) w->canvas->update(w->damage);
  w->damage = QRect();
  // Qt paints and shows what is marked at its window's next update request: taken now.
  if (QWidget* top = w->canvas->window()) QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
  // On the screen, not only sent: the X server draws it before the caller takes the processors.
  AwaitServer();
}

void xvt_dwin_scroll_rect(WINDOW win, const RCT* rct, int dh, int dv) {
  Win* w = Drawable(win);
  if (!w || !rct || w->kind == Kind::Control || w->kind == Kind::TextEdit) return;
  QRect r = ToQRect(*rct) & Area(w);
  if (r.isEmpty()) return;
  QRect src = r.translated(-dh, -dv) & r;
  QRect dst = src.translated(dh, dv);
  const qreal ratio = Ratio(w);
  const double sx = dh * ratio, sy = dv * ratio;
  if (sx != std::floor(sx) || sy != std::floor(sy)) {
    // A move by part of a device pixel cannot be done exactly: the whole rectangle is redrawn.
    src = dst = QRect();
  }
  if (!src.isEmpty() && !BlankBacking(w)) {  // white moved over white changes nothing
    QRect from = ToDevice(src, ratio);
    const int mx = static_cast<int>(sx), my = static_cast<int>(sy);
    const size_t bytes = size_t(from.width()) * 4;
    for (int i = 0; i < from.height(); ++i) {
      int y = my > 0 ? from.bottom() - i : from.top() + i;  // rows in an order that reads before writing
      std::memmove(w->image.scanLine(y + my) + size_t(from.left() + mx) * 4,
                   w->image.constScanLine(y) + size_t(from.left()) * 4, bytes);
    }
  }
  // Pending updates inside the rectangle move with the pixels.
  QRegion inside = w->pending & QRegion(r);
  w->pending = (w->pending - QRegion(r)) | (inside.translated(dh, dv) & QRegion(r));
  QRegion exposed = QRegion(r) - QRegion(dst);
  w->pending |= exposed;
  Repaint(w, r);
  if (!exposed.isEmpty()) DeliverUpdate(w);
}

void xvt_dwin_set_font(WINDOW win, XVT_FNTID font) {
  Win* w = Get(win);
  if (w && font) w->font = *font;
}

XVT_FNTID xvt_dwin_get_font(WINDOW win) {
  Win* w = Get(win);
  return w ? &w->font : nullptr;
}

void xvt_dwin_get_font_metrics(WINDOW win, int* leading, int* ascent, int* descent) {
  Win* w = Get(win);
  xvt_font_s dflt;
  xvt_font_get_metrics(w ? &w->font : &dflt, leading, ascent, descent);
}

int xvt_dwin_get_text_width(WINDOW win, const char* s, int len) {
  Win* w = Get(win);
  xvt_font_s dflt;
  return xvt_font_get_text_width(w ? &w->font : &dflt, s, len);
}

}  // extern "C"
