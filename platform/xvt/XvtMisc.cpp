// Memory, UTF-8 strings, files, resources, printing records, clipboard, timers, patterns and
// rectangles.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Resources.h"
#include "xvt/XvtInternal.h"

// Implements the toolkit's C services that need no drawing. The string calls walk UTF-8 through
// one decoder, so counts and limits are in characters while results are pointers or bytes. Menus,
// clipboard data and other blocks handed to the program come from xvt_mem_alloc or xvt_mem_zalloc
// and go back through xvt_mem_free; print records use the C heap instead. Clipboard formats are
// put one at a time, or gathered between a begin and an end call and published together. Timers
// live in one table by id, and a tick looks its window up again before it sends E_TIMER.
struct xvt_pattern_s {
  QRegularExpression re;
};

namespace xvt {
namespace {

constexpr uint32_t kPrintMagic = 0x58505254;  // "XPRT"

// One UTF-8 character at s: its code and byte length (an invalid byte is a character of its own).
unsigned Decode(const unsigned char* s, int* len) {
  unsigned c = s[0];
  // The top bits of the first byte give the length; 0 marks a byte that cannot start a character,
  // such as a stray continuation byte.
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0) {
    *len = 1;
    return c;
  }
  if (n == 1) {
    *len = 1;
    return c;
  }
  // The mask keeps the payload bits of the first byte. For C3 A9, n is 2 and the mask 0x1F, which
  // leaves 3; then 3 << 6 | 0x29 gives 0xE9.
  unsigned v = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    // The terminating zero fails this test too, so a character cut short at the end of the string
    // is not read past it.
    if ((s[i] & 0xC0) != 0x80) {
      *len = 1;
      return c;
    }
    v = (v << 6) | (s[i] & 0x3F);
  }
  *len = n;
  return v;
}

// Writes one to four bytes without a terminator and returns how many: 0xE9 becomes C3 A9. The
// caller provides the room.
int Encode(unsigned c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Four bytes can decode to as much as 0x1FFFFF, beyond Unicode; such a code passes through
// unchanged instead of going to QChar.
unsigned Upper(unsigned c) { return c > 0x10FFFF ? c : QChar::toUpper(char32_t(c)); }
unsigned Lower(unsigned c) { return c > 0x10FFFF ? c : QChar::toLower(char32_t(c)); }

// A negative max_chars converts the whole string, and a null src gives an empty one. A change of
// case can lengthen a character (U+0250 takes two bytes, its capital U+2C6F three), so dst may
// need more room than src and should not be the same buffer.
char* Convert(const char* src, char* dst, int max_chars, unsigned (*f)(unsigned)) {
  if (!dst) return dst;
  char* o = dst;
  if (src) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    for (int i = 0; *p && (max_chars < 0 || i < max_chars); ++i) {
      int n;
      unsigned c = Decode(p, &n);
      if (n == 1 && c >= 0x80) *o++ = static_cast<char>(c);  // invalid byte kept as it is
      else o += Encode(f(c), o);
      p += n;
    }
  }
  *o = 0;
  return dst;
}

struct Timer {
  QTimer* qt;
  WINDOW win;
};
// Made on first use and not deleted at exit, so the table stays usable while static objects are
// being destroyed.
std::map<long, Timer>& Timers() {
  static auto* t = new std::map<long, Timer>;
  return *t;
}
long gNextTimer = 1;

const QString kPrivateFormat = QStringLiteral("application/x-tessaly-format;name=");
const QString kEarlierDragFormat = QStringLiteral("application/x-tessaly-format.");

QString MimeOf(CB_FORMAT format, const char* name) {
  switch (format) {
    case CB_TEXT: return QStringLiteral("text/plain");
    case CB_PICT: return QStringLiteral("image/bmp");
    default: return PrivateFormatMime(name ? name : "");
  }
}

}  // namespace

QString PrivateFormatMime(const std::string& name) {
  // Percent-encoding leaves plain ASCII, so the Latin-1 step loses nothing: "My Data" travels as
  // My%20Data.
  return kPrivateFormat + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name)));
}

bool PrivateFormatName(const QString& mime, std::string* name) {
  for (const QString& prefix : {kPrivateFormat, kEarlierDragFormat})
    if (mime.startsWith(prefix)) {
      *name = QByteArray::fromPercentEncoding(mime.mid(prefix.size()).toLatin1()).toStdString();
      // A prefix with no name after it is refused, though *name has been overwritten by then.
      return !name->empty();
    }
  return false;
}

void ResetTimers() {
  for (auto& [id, t] : Timers()) {
    t.qt->stop();
    // Deletion waits for the event loop because the call may come from inside this timer's own
    // tick.
    t.qt->deleteLater();
  }
  Timers().clear();
}

void TimersOfWindowDestroyed(WINDOW w) {
  auto& m = Timers();
  for (auto it = m.begin(); it != m.end();) {
    if (it->second.win == w) {
      it->second.qt->stop();
      it->second.qt->deleteLater();
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace xvt

using namespace xvt;

extern "C" {

// ---- memory ----

void* xvt_mem_alloc(size_t size) {
  State& s = S();
  // A request for 0 bytes asks malloc for 1, so that a null result means failure. The program's
  // own allocator gets the 0 as it is.
  return s.memSet ? s.mem.alloc(size) : std::malloc(size ? size : 1);
}

void* xvt_mem_zalloc(size_t size) {
  State& s = S();
  return s.memSet ? s.mem.zalloc(size) : std::calloc(1, size ? size : 1);
}

void xvt_mem_free(void* p) {
  if (!p) return;
  State& s = S();
  // The block must come from the allocator in force now: memSet must not change while blocks are
  // out.
  if (s.memSet) s.mem.free(p);
  else std::free(p);
}

// ---- strings ----

char* xvt_str_find_first_char(const char* s, int ch) {
  if (!s) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    int n;
    unsigned c = Decode(p, &n);
    if (c == static_cast<unsigned>(ch)) return const_cast<char*>(reinterpret_cast<const char*>(p));
    p += n;
  }
  // Searching for 0 finds the terminator, as strchr does.
  return ch == 0 ? const_cast<char*>(reinterpret_cast<const char*>(p)) : nullptr;
}

char* xvt_str_get_next_char(const char* s) {
  if (!s) return nullptr;
  // At the end the pointer stays put, so a loop cannot step over the terminator.
  if (!*s) return const_cast<char*>(s);
  int n;
  Decode(reinterpret_cast<const unsigned char*>(s), &n);
  return const_cast<char*>(s + n);
}

int xvt_str_get_byte_count(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int xvt_str_get_char_count(const char* s) {
  if (!s) return 0;
  int count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    int n;
    Decode(p, &n);
    p += n;
    ++count;
  }
  return count;
}

int xvt_str_get_n_char_size(const char* s, int n) {
  if (!s) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  int bytes = 0;
  // Stops at the end of the string, so an n beyond its length gives the full byte count. For "é1"
  // and n = 1 the result is 2.
  for (int i = 0; i < n && p[bytes]; ++i) {
    int k;
    Decode(p + bytes, &k);
    bytes += k;
  }
  return bytes;
}

int xvt_str_convert_wc_to_mb(char* mb, unsigned int wc) {
  if (!mb) return 0;
  // Surrogates and codes past the Unicode range become the replacement character U+FFFD. With the
  // terminator, mb needs up to 5 bytes.
  if (wc > 0x10FFFF || (wc >= 0xD800 && wc <= 0xDFFF)) wc = 0xFFFD;
  int n = Encode(wc, mb);
  mb[n] = 0;
  return n;
}

XVT_BOOLEAN xvt_str_is_lower(const char* mbchar) {
  if (!mbchar || !*mbchar) return FALSE;
  int n;
  unsigned c = Decode(reinterpret_cast<const unsigned char*>(mbchar), &n);
  return c <= 0x10FFFF && QChar::isLower(char32_t(c)) ? TRUE : FALSE;
}

char* xvt_str_convert_to_upper(const char* src, char* dst, int max_chars) {
  return Convert(src, dst, max_chars, Upper);
}

char* xvt_str_convert_to_lower(const char* src, char* dst, int max_chars) {
  return Convert(src, dst, max_chars, Lower);
}

int xvt_str_compare_n_char(const char* a, const char* b, int n) {
  // A null string sorts before any other, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // The character limit is turned into byte lengths first, so a character is not split. "ab"
  // against "abc" is 0 for n = 2; for n = 3 the two common bytes agree and the shorter one sorts
  // first, giving -1.
  int bytesA = xvt_str_get_n_char_size(a, n), bytesB = xvt_str_get_n_char_size(b, n);
  int r = std::memcmp(a, b, static_cast<size_t>(std::min(bytesA, bytesB)));
  if (r != 0) return r < 0 ? -1 : 1;
  return bytesA == bytesB ? 0 : (bytesA < bytesB ? -1 : 1);
}

int xvt_str_compare(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r = std::strcmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

unsigned int xvt_str_convert_wchar_to_upper(unsigned int wc) { return Upper(wc); }

// ---- files ----

void xvt_fsys_get_default_dir(DIRECTORY* dir) {
  if (!dir) return;
  dir->path[0] = 0;
  if (!getcwd(dir->path, sizeof dir->path)) dir->path[0] = 0;
}

XVT_BOOLEAN xvt_fsys_set_dir(const DIRECTORY* dir) {
  if (!dir || !dir->path[0]) return FALSE;
  return chdir(dir->path) == 0 ? TRUE : FALSE;
}

XVT_BOOLEAN xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buf, long size) {
  if (!dir || !buf || size <= 0) return FALSE;
  size_t n = strnlen(dir->path, sizeof dir->path);
  // A path that does not fit with its terminator is refused, not cut, and buf stays untouched.
  if (n >= static_cast<size_t>(size)) return FALSE;
  std::memcpy(buf, dir->path, n);
  buf[n] = 0;
  return TRUE;
}

XVT_BOOLEAN xvt_fsys_convert_str_to_dir(const char* path, DIRECTORY* dir) {
  if (!path || !dir) return FALSE;
  size_t n = std::strlen(path);
  if (n >= sizeof dir->path) return FALSE;
  std::memcpy(dir->path, path, n + 1);
  return TRUE;
}

// ---- resources ----

char* xvt_res_get_str(long id, char* buf, long size) {
  const std::string* s = resources::String(id);
  CopyOut(s ? *s : std::string(), buf, size);
  return buf;
}

XVT_IMAGE xvt_res_get_image(long id) {
  EnsureApp(0, nullptr);
  for (const char* ext : {"png", "bmp"}) {
    std::string_view data = resources::File(std::to_string(resources::PictureFileId(id)) + "." + ext);
    if (data.empty()) continue;
    // The array borrows the resource's bytes without copying them. A PNG that does not decode lets
    // the loop go on to the BMP.
    const QImage q = DecodeNamed(QByteArray::fromRawData(data.data(), qsizetype(data.size())), ext);
    if (!q.isNull()) return FromQImage(q);
  }
  return nullptr;
}

static bool FillMenu(const std::vector<resources::MenuEntry>& entries, MENU_ITEM** out) {
  // The extra zeroed entry marks the end of the list for xvt_res_free_menu_tree. *out is set
  // before the entries are filled, so after a failure the caller can free what was built.
  auto* items = static_cast<MENU_ITEM*>(xvt_mem_zalloc((entries.size() + 1) * sizeof(MENU_ITEM)));
  if (!items) return false;
  std::memset(items, 0, (entries.size() + 1) * sizeof(MENU_ITEM));
  *out = items;
  for (size_t i = 0; i < entries.size(); ++i) {
    const resources::MenuEntry& e = entries[i];
    MENU_ITEM& m = items[i];
    if (e.kind == resources::MenuEntry::kSeparator) {
      m.tag = -1;
      m.separator = 1;
      continue;
    }
    m.tag = e.tag;
    m.enabled = 1;
    // The title without its '&'; the mnemonic letter goes to mkey.
    std::string t;
    // "&File" gives the text "File" and the mnemonic F, "A && B" gives "A & B", and a lone '&' at
    // the end stays. The first mnemonic found wins.
    for (size_t k = 0; k < e.title.size(); ++k) {
      if (e.title[k] == '&' && k + 1 < e.title.size()) {
        ++k;
        if (e.title[k] != '&' && !m.mkey) m.mkey = static_cast<unsigned char>(e.title[k]);
      }
      t += e.title[k];
    }
    m.text = static_cast<char*>(xvt_mem_alloc(t.size() + 1));
    if (!m.text) return false;
    std::memcpy(m.text, t.c_str(), t.size() + 1);
    if (e.kind == resources::MenuEntry::kSubmenu && !FillMenu(e.entries, &m.child)) return false;
  }
  return true;
}

MENU_ITEM* xvt_res_get_menu(long id) {
  const std::vector<resources::MenuEntry>* menu = resources::Menu(id);
  if (!menu) return nullptr;
  MENU_ITEM* tree = nullptr;
  if (!FillMenu(*menu, &tree)) {
    xvt_res_free_menu_tree(tree);
    return nullptr;
  }
  return tree;
}

void xvt_res_free_menu_tree(MENU_ITEM* tree) {
  if (!tree) return;
  // An entry ends the list only when these four fields are all zero; a separator has no text but
  // is told apart by its tag of -1 and its flag.
  for (MENU_ITEM* m = tree; m->tag || m->text || m->child || m->separator; ++m) {
    xvt_mem_free(m->text);
    xvt_res_free_menu_tree(m->child);
  }
  xvt_mem_free(tree);
}

// ---- printing records ----

PRINT_RCD* xvt_print_create(long* size) {
  EnsureApp(0, nullptr);
  // The zeroed fields are meaningful: paper size 0 stands for the printer's default paper,
  // resolution 0 for 96, an empty outputFile for no chosen file.
  auto* p = static_cast<PRINT_RCD*>(std::calloc(1, sizeof(PRINT_RCD)));
  if (!p) return nullptr;
  p->magic = kPrintMagic;
  CopyOut(U(QPrinterInfo::defaultPrinterName()), p->printer, sizeof p->printer);
  p->orientation = 1;
  p->copies = 1;
  if (size) *size = sizeof(PRINT_RCD);
  return p;
}

void xvt_print_destroy(PRINT_RCD* prec) {
  // A record without the magic number is left alone, not freed.
  if (prec && prec->magic == kPrintMagic) {
    prec->magic = 0;
    std::free(prec);
  }
}

XVT_BOOLEAN xvt_print_is_valid(const PRINT_RCD* prec) {
  return prec && prec->magic == kPrintMagic ? TRUE : FALSE;
}

// ---- clipboard ----

XVT_BOOLEAN xvt_cb_has_format(CB_FORMAT format, const char* name) {
  EnsureApp(0, nullptr);
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m) return FALSE;
  if (format == CB_TEXT) return m->hasText() ? TRUE : FALSE;
  // An image another program offers in a different format counts as well; xvt_cb_get_data converts
  // it to BMP.
  if (format == CB_PICT) return m->hasImage() || m->hasFormat(MimeOf(format, name)) ? TRUE : FALSE;
  return m->hasFormat(MimeOf(format, name)) ? TRUE : FALSE;
}

namespace {
// The formats collected between xvt_cb_put_begin and xvt_cb_put_end.
QMimeData* gPendingClipboard = nullptr;
}  // namespace

void xvt_cb_put_begin(void) {
  EnsureApp(0, nullptr);
  // A set begun earlier and not ended is thrown away.
  delete gPendingClipboard;
  gPendingClipboard = new QMimeData;
}

XVT_BOOLEAN xvt_cb_put_end(void) {
  if (!gPendingClipboard) return FALSE;
  QMimeData* m = gPendingClipboard;
  gPendingClipboard = nullptr;
  // Ending an empty set leaves the clipboard as it was.
  if (m->formats().isEmpty()) {
    delete m;
    return FALSE;
  }
  // The clipboard takes ownership of the data, which is why the pending pointer was cleared first.
  QGuiApplication::clipboard()->setMimeData(m);
  return TRUE;
}

XVT_BOOLEAN xvt_cb_put_data(CB_FORMAT format, const char* name, const void* data, long size) {
  EnsureApp(0, nullptr);
  if (!data || size < 0) return FALSE;
  // Outside a begin and end pair the data gets a set of its own, which replaces the clipboard's
  // contents at once.
  auto* m = gPendingClipboard ? gPendingClipboard : new QMimeData;
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  if (format == CB_TEXT) {
    m->setText(QString::fromUtf8(bytes));
  } else {
    m->setData(MimeOf(format, name), bytes);
    // A picture is offered to other programs as PNG too.
    QImage picture;
    if (format == CB_PICT && picture.loadFromData(bytes, "BMP")) {
      QByteArray png;
      QBuffer out(&png);
      out.open(QIODevice::WriteOnly);
      if (picture.save(&out, "PNG")) m->setData(QStringLiteral("image/png"), png);
    }
  }
  if (m != gPendingClipboard) QGuiApplication::clipboard()->setMimeData(m);
  return TRUE;
}

void* xvt_cb_get_data(CB_FORMAT format, const char* name, long* size) {
  EnsureApp(0, nullptr);
  // Set first, so that each failure below reports a size of 0.
  if (size) *size = 0;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m) return nullptr;
  QByteArray bytes;
  if (format == CB_TEXT) {
    if (!m->hasText()) return nullptr;
    bytes = m->text().toUtf8();
  } else if (m->hasFormat(MimeOf(format, name))) {
    bytes = m->data(MimeOf(format, name));
  } else if (format == CB_PICT && m->hasImage()) {
    // A picture from another program (PNG, JPEG ...) is handed over in the toolkit's form, its
    // transparency laid over white (taken from the PNG where one is offered: it keeps the alpha).
    QImage picture;
    if (m->hasFormat(QStringLiteral("image/png")))
      picture.loadFromData(m->data(QStringLiteral("image/png")), "PNG");
    if (picture.isNull()) picture = qvariant_cast<QImage>(m->imageData());
    if (picture.isNull() || !ImageSizeFits(picture.size())) return nullptr;
    picture = OverWhite(picture);
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&out, "BMP")) return nullptr;
  } else {
    return nullptr;
  }
  // The extra byte holds a terminating zero that *size leaves out, so text can be used as a C
  // string. The caller owns the block.
  void* p = xvt_mem_alloc(static_cast<size_t>(bytes.size()) + 1);
  if (!p) return nullptr;
  std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
  static_cast<char*>(p)[bytes.size()] = 0;
  if (size) *size = static_cast<long>(bytes.size());
  return p;
}

// ---- timers ----

long xvt_timer_create(WINDOW win, long interval) {
  EnsureApp(0, nullptr);
  // QTimer takes an int, hence the upper bound. Ids start at 1, so -1 cannot be mistaken for one.
  if (!Get(win) || interval <= 0 || interval > 0x7FFFFFFF) return -1;
  long id = gNextTimer++;
  auto* t = new QTimer(qApp);
  t->setTimerType(Qt::PreciseTimer);
  t->setInterval(static_cast<int>(interval));
  // The tick captures the ids, not the window record, and looks both up again: a tick for a window
  // or timer that has gone does nothing.
  QObject::connect(t, &QTimer::timeout, [id, win]() {
    Win* w = Get(win);
    if (!w || !Timers().count(id)) return;
    EVENT ev{};
    ev.type = E_TIMER;
    ev.v.timer.id = id;
    Dispatch(w, ev);
  });
  Timers()[id] = Timer{t, win};
  t->start();
  return id;
}

void xvt_timer_destroy(long id) {
  auto& m = Timers();
  auto it = m.find(id);
  if (it == m.end()) return;
  it->second.qt->stop();
  it->second.qt->deleteLater();
  m.erase(it);
}

unsigned long xvt_timer_get_ticks(void) {
  using namespace std::chrono;
  // The steady clock has an arbitrary start but does not jump when the system time is set, so use
  // differences between two readings.
  return static_cast<unsigned long>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- patterns ----

XVT_PATTERN xvt_pattern_create(const char* pattern) {
  if (!pattern) return nullptr;
  // Anchoring makes the pattern cover the whole text: "ab" matches "ab" but not "abc".
  QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)));
  if (!re.isValid()) return nullptr;
  return new xvt_pattern_s{re};
}

void xvt_pattern_destroy(XVT_PATTERN pattern) { delete pattern; }

XVT_BOOLEAN xvt_pattern_match(XVT_PATTERN pattern, const char* text) {
  if (!pattern || !text) return FALSE;
  return pattern->re.match(QString::fromUtf8(text)).hasMatch() ? TRUE : FALSE;
}

// ---- rectangles ----

RCT* xvt_rect_set(RCT* rct, short left, short top, short right, short bottom) {
  if (!rct) return rct;
  rct->left = left;
  rct->top = top;
  rct->right = right;
  rct->bottom = bottom;
  return rct;
}

XVT_BOOLEAN xvt_rect_is_empty(const RCT* rct) {
  return !rct || rct->right <= rct->left || rct->bottom <= rct->top ? TRUE : FALSE;
}

XVT_BOOLEAN xvt_rect_has_point(const RCT* rct, PNT pnt) {
  // Left and top belong to the rectangle, right and bottom do not: with left 0 and right 10, h = 9
  // is inside and h = 10 outside.
  return rct && pnt.h >= rct->left && pnt.h < rct->right && pnt.v >= rct->top &&
                 pnt.v < rct->bottom
             ? TRUE
             : FALSE;
}

XVT_BOOLEAN xvt_rect_intersect(RCT* result, const RCT* a, const RCT* b) {
  if (!a || !b) return FALSE;
  // Worked out in a local, so result may be the same rectangle as a or b.
  RCT r;
  r.left = std::max(a->left, b->left);
  r.top = std::max(a->top, b->top);
  r.right = std::min(a->right, b->right);
  r.bottom = std::min(a->bottom, b->bottom);
  // Rectangles that merely touch do not intersect: 0 to 10 and 10 to 20 give left 10 and right 10,
  // so the result is zeroed and the answer is FALSE.
  bool ok = r.right > r.left && r.bottom > r.top;
  if (result) *result = ok ? r : RCT{};
  return ok ? TRUE : FALSE;
}

}  // extern "C"
