// Fonts: Windows face names drawn with installed families, metrics, the family list.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "xvt/XvtInternal.h"

namespace xvt {
namespace {

// A face name passes through these kinds on its way to a font: MapFamily folds the names it knows
// onto one of them, GenericFamily finds an installed family for that kind, and ToQFont builds the
// QFont on the result. The kind is also the cache key in GenericFamily.
enum class Generic { Sans, Serif, Mono };

QString Installed(std::initializer_list<const char*> prefs, const char* generic,
                  QFont::StyleHint hint) {
  // The order of prefs is the order of preference: with only Arimo and DejaVu Sans installed, the
  // sans list gives Arimo.
  for (const char* p : prefs)
    if (QFontDatabase::hasFamily(QString::fromLatin1(p))) return QString::fromLatin1(p);
  // Ask fontconfig (through Qt's font matching) for the generic family.
  QFont f(QString::fromLatin1(generic));
  // The hint steers the matching when the generic name is not itself a family. QFontInfo then
  // reports the family that was matched, not the one asked for.
  f.setStyleHint(hint);
  return QFontInfo(f).family();
}

QString GenericFamily(Generic g) {
  // Each kind is resolved once per process, so a family installed later does not change the
  // answer.
  static std::map<Generic, QString> cache;
  auto it = cache.find(g);
  if (it != cache.end()) return it->second;
  QString r;
  switch (g) {
    case Generic::Sans:
      r = Installed({"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"}, "sans-serif",
                    QFont::SansSerif);
      break;
    case Generic::Serif:
      r = Installed({"Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif"}, "serif",
                    QFont::Serif);
      break;
    case Generic::Mono:
      r = Installed({"Liberation Mono", "Cousine", "Nimbus Mono PS", "DejaVu Sans Mono"},
                    "monospace", QFont::Monospace);
      break;
  }
  cache[g] = r;
  return r;
}

}  // namespace

// A face name as the family table keys it: lower case, without trailing blanks.
static std::string Lower(const std::string& face) {
  std::string key;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char c : face) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

// The table is consulted before the font database, so "Arial" gives the sans substitute even where
// a real Arial is installed. Other names are kept if installed and otherwise fall back to sans.
// "Courier New " with a trailing blank still finds its entry.
QString MapFamily(const std::string& face) {
  static const std::map<std::string, Generic> table = {
      {"", Generic::Sans},           {"system", Generic::Sans},
      {"ms sans serif", Generic::Sans}, {"ms shell dlg", Generic::Sans},
      {"ms shell dlg 2", Generic::Sans}, {"arial", Generic::Sans},
      {"helvetica", Generic::Sans},  {"geneva", Generic::Sans},
      {"tahoma", Generic::Sans},     {"verdana", Generic::Sans},
      {"swiss", Generic::Sans},      {"sans", Generic::Sans},
      {"sans-serif", Generic::Sans}, {"small fonts", Generic::Sans},
      {"ms serif", Generic::Serif},  {"times new roman", Generic::Serif},
      {"times", Generic::Serif},     {"roman", Generic::Serif},
      {"new york", Generic::Serif},  {"serif", Generic::Serif},
      {"georgia", Generic::Serif},   {"courier new", Generic::Mono},
      {"courier", Generic::Mono},    {"fixedsys", Generic::Mono},
      {"terminal", Generic::Mono},   {"monaco", Generic::Mono},
      {"monospace", Generic::Mono},  {"lucida console", Generic::Mono},
  };
  const std::string key = Lower(face);
  auto it = table.find(key);
  if (it != table.end()) return GenericFamily(it->second);
  QString q = QString::fromStdString(face);
  if (QFontDatabase::hasFamily(q)) return q;
  return GenericFamily(Generic::Sans);
}

QFont ToQFont(const xvt_font_s& f) {
  QFont q(MapFamily(f.family));
  // An exact pixel height outranks the point size. Points are converted at 96 dots per inch: 8
  // points give 10.67, so 11 pixels, and 10 points give 13. A size of zero or less counts as one
  // point.
  long px = f.pixelHeight != 0 ? std::labs(f.pixelHeight)
                               : std::lround(std::max<long>(1, f.size) * 96.0 / 72.0);
  // "MS Sans Serif" is a bitmap face of fixed sizes, and the dialogs' texts are measured in it: a
  // height between its 8- and 10-point sizes is drawn at the 8-point one (11 pixels), which is
  // narrower than the outline face drawn in its place.
  if ((px == 11 || px == 12) && Lower(f.family) == "ms sans serif") {
    // 9 points come to 12 pixels and are drawn at 11 here; 10 points come to 13 and stay
    // unnarrowed.
    px = 11;
    q.setStretch(93);
  }
  // "System" is a bitmap face of one size, 16 pixels high, and the windows' texts are measured in
  // it: drawn in the outline face at that height they come out up to a fifth wider, so they keep
  // the height and are narrowed.
  if (px == 16 && Lower(f.family) == "system")
    q.setStretch(84);
  // Qt takes only pixel sizes above zero. Setting pixels rather than points keeps the height
  // independent of the screen's resolution.
  q.setPixelSize(static_cast<int>(std::clamp<long>(px, 1, 2000)));
  q.setBold(f.style & XVT_FS_BOLD);
  q.setItalic(f.style & XVT_FS_ITALIC);
  q.setUnderline(f.style & XVT_FS_UNDERLINE);
  q.setStyleStrategy(QFont::PreferDefault);
  return q;
}

std::string DescriptorOf(const xvt_font_s& f) {
  std::string d = "01\\" + f.family + "\\" + std::to_string(f.style) + "\\" +
                  std::to_string(f.size) + "\\";
  // The fifth field is written only for an exact height, which the point size cannot carry.
  if (f.pixelHeight != 0) {
    int weight = (f.style & XVT_FS_BOLD) ? 700 : 400;
    d += "NT_01/" + std::to_string(-std::labs(f.pixelHeight)) + "/0/0/0/" +
         std::to_string(weight) + "/" + ((f.style & XVT_FS_ITALIC) ? "1" : "0") + "/" +
         ((f.style & XVT_FS_UNDERLINE) ? "1" : "0") + "/0/0/1/2/1/34/" + f.family;
  }
  return d;
}

}  // namespace xvt

using namespace xvt;

extern "C" {

// The caller owns the font and releases it with xvt_font_destroy.
XVT_FNTID xvt_font_create(void) { return new xvt_font_s; }

void xvt_font_destroy(XVT_FNTID font) { delete font; }

void xvt_font_set_family(XVT_FNTID font, const char* family) {
  if (!font) return;
  // A null name is stored as the empty one, which MapFamily resolves to sans. As in the other
  // setters, the change clears mapped until the font is measured again.
  font->family = family ? family : "";
  font->mapped = false;
}

char* xvt_font_get_family(XVT_FNTID font, char* buf, long size) {
  CopyOut(font ? font->family : std::string(), buf, size);
  return buf;
}

void xvt_font_set_size(XVT_FNTID font, long points) {
  if (!font) return;
  font->size = points;
  // A pixel height left from a descriptor would outrank the new point size in ToQFont.
  font->pixelHeight = 0;
  font->mapped = false;
}

long xvt_font_get_size(XVT_FNTID font) { return font ? font->size : 0; }

void xvt_font_set_style(XVT_FNTID font, XVT_FONT_STYLE_MASK style) {
  if (!font) return;
  font->style = style;
  font->mapped = false;
}

XVT_FONT_STYLE_MASK xvt_font_get_style(XVT_FNTID font) { return font ? font->style : 0; }

void xvt_font_get_metrics(XVT_FNTID font, int* leading, int* ascent, int* descent) {
  // Qt needs its application object before fonts can be measured, so this comes first. A null font
  // is measured as a default-constructed one.
  EnsureApp(0, nullptr);
  xvt_font_s dflt;
  QFontMetrics fm(ToQFont(font ? *font : dflt));
  if (font) font->mapped = true;
  // Some fonts report a negative leading; callers get zero instead.
  if (leading) *leading = std::max(0, fm.leading());
  if (ascent) *ascent = fm.ascent();
  if (descent) *descent = fm.descent();
}

int xvt_font_get_text_width(XVT_FNTID font, const char* s, int len) {
  EnsureApp(0, nullptr);
  // A null string has no width and leaves the mapped flag as it was.
  if (!s) return 0;
  xvt_font_s dflt;
  QFontMetrics fm(ToQFont(font ? *font : dflt));
  if (font) font->mapped = true;
  return fm.horizontalAdvance(Q(s, len));
}

XVT_BOOLEAN xvt_font_is_mapped(XVT_FNTID font) { return font && font->mapped ? TRUE : FALSE; }

void xvt_font_unmap(XVT_FNTID font) {
  // Only the flag changes: the QFont is built anew for each measurement, so there is nothing to
  // release.
  if (font) font->mapped = false;
}

// All required fields are checked before the first assignment, so a FALSE result leaves the font
// unchanged.
XVT_BOOLEAN xvt_font_set_descriptor(XVT_FNTID font, const char* desc) {
  if (!font || !desc) return FALSE;
  std::string d = desc;
  std::vector<std::string> parts;
  size_t start = 0;
  // Running one step past the last character also stores the piece after the final backslash,
  // which is empty when the descriptor ends in one.
  for (size_t i = 0; i <= d.size(); ++i) {
    if (i == d.size() || d[i] == '\\') {
      parts.push_back(d.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 4 || parts[0] != "01") return FALSE;
  char* end = nullptr;
  auto number = [&](const std::string& t, long lo, long hi, long* out) {
    // At most nine characters keeps the value within a 32-bit long. Text after the digits, as in
    // "10x", is refused below.
    if (t.empty() || t.size() > 9) return false;
    long v = std::strtol(t.c_str(), &end, 10);
    if (*end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
  };
  long style = 0, size = 0;
  if (!number(parts[2], 0, 0xFFFF, &style) || !number(parts[3], 0, 32767, &size)) return FALSE;
  font->family = parts[1];
  font->style = static_cast<XVT_FONT_STYLE_MASK>(style);
  font->size = size;
  // Cleared first, so that a descriptor without a usable fifth field falls back to its point size.
  font->pixelHeight = 0;
  font->mapped = false;
  if (parts.size() >= 5 && parts[4].rfind("NT_01/", 0) == 0) {
    long h = std::strtol(parts[4].c_str() + 6, &end, 10);
    // A missing, zero or out-of-range height is ignored without failing the call. For
    // "NT_01/-13/0" strtol stops at the slash and 13 is stored.
    if (end != parts[4].c_str() + 6 && h != 0 && h > -2000 && h < 2000)
      font->pixelHeight = h < 0 ? -h : h;
  }
  return TRUE;
}

long xvt_font_get_descriptor(XVT_FNTID font, char* buf, long size) {
  if (!font) return 0;
  std::string d = DescriptorOf(*font);
  CopyOut(d, buf, size);
  // This is the full length without the terminator, whatever the size of buf.
  return static_cast<long>(d.size());
}

char* xvt_font_map_family(const char* face, char* buf, long size) {
  EnsureApp(0, nullptr);
  CopyOut(U(MapFamily(face ? face : "")), buf, size);
  return buf;
}

int xvt_fmap_get_families(PRINT_RCD*, char** family_array, int max) {
  EnsureApp(0, nullptr);
  if (!family_array || max <= 0) return 0;
  QStringList fams = QFontDatabase::families();
  int n = 0;
  for (const QString& f : fams) {
    if (n >= max) break;
    if (QFontDatabase::isPrivateFamily(f)) continue;
    std::string s = U(f);
    // Each name is a separate xvt_mem_alloc block that passes to the caller. If one allocation
    // fails, the names already stored are still returned and counted.
    char* p = static_cast<char*>(xvt_mem_alloc(s.size() + 1));
    if (!p) break;
    std::memcpy(p, s.c_str(), s.size() + 1);
    family_array[n++] = p;
  }
  return n;
}

XVT_BOOLEAN xvt_fmap_get_family_sizes(PRINT_RCD*, const char* family, long* sizes,
                                      XVT_BOOLEAN* scalable, int max, int* nsizes) {
  EnsureApp(0, nullptr);
  if (nsizes) *nsizes = 0;
  if (!family) return FALSE;
  QString f = QString::fromUtf8(family);
  // The name is looked up as given, without the substitutions of MapFamily.
  if (!QFontDatabase::hasFamily(f)) {
    if (scalable) *scalable = FALSE;
    return FALSE;
  }
  // A bitmap face that Qt only stretches is not drawn well at any size.
  bool sc = QFontDatabase::isSmoothlyScalable(f);
  if (scalable) *scalable = sc ? TRUE : FALSE;
  // Sizes are listed only for a family that does not scale smoothly; for a scalable one the count
  // stays zero and the result is still TRUE.
  if (!sc && sizes) {
    QList<int> ps = QFontDatabase::pointSizes(f);
    int n = 0;
    for (int p : ps) {
      if (n >= max) break;
      sizes[n++] = p;
    }
    if (nsizes) *nsizes = n;
  }
  return TRUE;
}

}  // extern "C"
