// OLE data objects and drag and drop over Qt's MIME data and drags.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ole/ComObject.h"
#include "xvt/XvtInternal.h"
#include "xvt/xvt_oledrag.h"
#include "win/LittleEndian.h"

const IID IID_IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_TessalyDataObject = {0x2631A130, 0x41C8, 0x11CF, {0x9B, 0x17, 0x00, 0x00, 0x92, 0x90, 0x5A, 0x43}};

namespace xvt {
namespace {

// ---- formats ----

std::vector<std::string>& FormatNames() {
  // A format's number is 0xC000 plus its position here, so entries must not be removed or
  // reordered once a number has been handed out.
  static std::vector<std::string> names;
  return names;
}

constexpr CLIPFORMAT kFirstRegistered = 0xC000;

// Gives an empty string for a number below 0xC000 or one not handed out yet; callers take that as
// an unknown name.
std::string NameOf(CLIPFORMAT f) {
  auto& n = FormatNames();
  return f >= kFirstRegistered && size_t(f - kFirstRegistered) < n.size() ? n[f - kFirstRegistered] : std::string();
}

// A registered format travels as a private MIME type that keeps its name.
QString MimeOf(CLIPFORMAT f) {
  std::string name = NameOf(f);
  if (name.empty()) return {};
  return PrivateFormatMime(name);
}

CLIPFORMAT FileNameFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileName")); }

// Writes the low byte first on any machine. The array must already reach at + 4 bytes, as nothing
// here makes it grow.
void Put32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray& b, int at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
uint32_t Get32(const QByteArray& b, int at) { return ReadLe32(reinterpret_cast<const uint8_t*>(b.constData()) + at); }

// A device-independent bitmap: 40-byte header, 24 bits, rows bottom-up padded to 4 bytes.
QByteArray DibOf(const QImage& in) {
  QImage img = OverWhite(in).convertToFormat(QImage::Format_RGB888);
  const int w = img.width(), h = img.height();
  // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16, and 4
  // pixels take exactly 12.
  const int row = (w * 3 + 3) & ~3;
  // The zero fill matters: it supplies the padding bytes and the header fields that are not set
  // below, such as no compression and no colour table.
  QByteArray out(40 + qsizetype(row) * h, 0);
  Put32(out, 0, 40);
  Put32(out, 4, static_cast<uint32_t>(w));
  Put32(out, 8, static_cast<uint32_t>(h));
  Put16(out, 12, 1);
  Put16(out, 14, 24);
  Put32(out, 20, static_cast<uint32_t>(row * h));
  Put32(out, 24, 2835);
  Put32(out, 28, 2835);
  for (int y = 0; y < h; ++y) {
    // Rows are stored from the bottom: with h = 3, output rows 0, 1, 2 come from image rows 2, 1,
    // 0.
    const uchar* src = img.constScanLine(h - 1 - y);
    char* dst = out.data() + 40 + qsizetype(row) * y;
    for (int x = 0; x < w; ++x) {
      // Qt's RGB888 has red first and a DIB has blue first, so the outer two bytes change places.
      dst[3 * x] = static_cast<char>(src[3 * x + 2]);
      dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
      dst[3 * x + 2] = static_cast<char>(src[3 * x]);
    }
  }
  return out;
}

// The bitmap file a DIB makes (file header before it), for other programs; empty when the
// header is not a plain one.
QByteArray BmpFileOf(const QByteArray& dib) {
  if (dib.size() < 40) return {};
  uint32_t header = Get32(dib, 0);
  uint32_t bits = static_cast<uint8_t>(dib[14]) | (static_cast<uint8_t>(dib[15]) << 8);
  uint32_t colours = Get32(dib, 32);
  if (header < 40 || header > static_cast<uint32_t>(dib.size())) return {};
  // A zero count at these depths means a full table: 8 bits give 256 entries of 4 bytes each.
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  if (colours > 256) return {};
  // Where the pixels start, counted from the start of the file. A 40-byte header at 24 bits
  // without a table gives 14 + 40 = 54; at 8 bits with a full table it is 14 + 40 + 1024 = 1078.
  uint32_t offset = 14 + header + 4 * colours;
  QByteArray file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<uint32_t>(14 + dib.size()));
  Put32(file, 10, offset);
  return file + dib;
}

// ---- the data object ----

class MimeBridge;

// Formats held as the bytes of their global memory; a picture from another program becomes
// CF_DIB when asked for.
class DataObject final : public IDataObject {
 public:
  // Keyed by clipboard format number. An entry for CF_DIB takes precedence over the picture.
  std::map<CLIPFORMAT, QByteArray> formats;
  // Stays null unless FromMime found an image; Find turns it into a DIB on the first request and
  // keeps the bytes in formats.
  QImage picture;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return ole_detail::AnswerQuery<IDataObject>(this, iid, out, {IID_IUnknown, IID_IDataObject});
  }
  // The count starts at 0, so whoever creates an object must call AddRef before anything that
  // might release it.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // Each call allocates a new block and copies the bytes into it. With pUnkForRelease null, the
  // receiver owns the block and frees it through ReleaseStgMedium.
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m) return E_INVALIDARG;
    if (HRESULT hr = Check(f); FAILED(hr)) return hr;
    const QByteArray* bytes = Find(f->cfFormat);
    if (!bytes) return DV_E_FORMATETC;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, static_cast<size_t>(bytes->size()));
    if (!h) return E_OUTOFMEMORY;
    // An empty format has nothing to copy, so the lock and the copy are skipped.
    if (!bytes->isEmpty()) std::memcpy(GlobalLock(h), bytes->constData(), static_cast<size_t>(bytes->size()));
    GlobalUnlock(h);
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = h;
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    if (!f) return E_INVALIDARG;
    if (HRESULT hr = Check(f); FAILED(hr)) return hr;
    return Find(f->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return MakeHResult(0x00040130);  // DATA_S_SAMEFORMATETC
  }
  // Stores what it is given (global memory only); with release set the medium becomes ours.
  HRESULT SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override {
    if (!f || !m) return E_INVALIDARG;
    // Both must be exactly TYMED_HGLOBAL here, whereas Check accepts a request that lists global
    // memory among several media.
    if (f->tymed != TYMED_HGLOBAL || m->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    const size_t n = GlobalSize(m->hGlobal);
    const char* p = static_cast<const char*>(GlobalLock(m->hGlobal));
    if (!p && n) return E_INVALIDARG;
    formats[f->cfFormat] = QByteArray(p, static_cast<qsizetype>(n));
    GlobalUnlock(m->hGlobal);
    // Reached only after the bytes are stored, so on a failure the medium still belongs to the
    // caller.
    if (release) ReleaseStgMedium(m);
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  ULONG refs_ = 0;
  // Tests tymed as a set of bits, since a caller may offer to take several kinds of medium at
  // once. Only the whole content is served: lindex must be -1.
  static HRESULT Check(const FORMATETC* f) {
    if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (f->lindex != -1) return DV_E_LINDEX;
    return S_OK;
  }
  // The result points into the map and stays valid until that entry is overwritten or the object
  // goes. Asking about CF_DIB through QueryGetData also does the conversion, so a following
  // GetData finds it ready.
  const QByteArray* Find(CLIPFORMAT f) {
    auto it = formats.find(f);
    if (it != formats.end()) return &it->second;
    if (f == CF_DIB && !picture.isNull()) return &(formats[CF_DIB] = DibOf(picture));
    return nullptr;
  }
};

// MIME data that stands for a data object of this program: a drop in one of its windows gets
// the object itself back, as an in-process drop does.
class MimeBridge final : public QMimeData {
 public:
  // Holds its own reference, so the object lives at least as long as the MIME data, whoever
  // deletes that.
  explicit MimeBridge(IDataObject* o) : object(o) { object->AddRef(); }
  ~MimeBridge() override { object->Release(); }
  IDataObject* object;
};

// The bytes of a format a data object gives in global memory, or none.
bool Fetch(IDataObject* o, CLIPFORMAT f, QByteArray* out) {
  FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (o->QueryGetData(&fe) != S_OK || FAILED(o->GetData(&fe, &m)) || m.tymed != TYMED_HGLOBAL) return false;
  const size_t n = GlobalSize(m.hGlobal);
  const char* p = static_cast<const char*>(GlobalLock(m.hGlobal));
  *out = p ? QByteArray(p, static_cast<qsizetype>(n)) : QByteArray();
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  // An empty block counts as success with no bytes; a block that has a size but cannot be locked
  // is a failure.
  return p || n == 0;
}

// The MIME data of a data object: its registered formats, CF_DIB as an image, "FileName" as a URI.
QMimeData* ToMime(IDataObject* o) {
  auto* m = new MimeBridge(o);
  QByteArray bytes;
  // The size is read again on each turn because FileNameFormat may add a name to the list inside
  // the loop.
  for (size_t i = 0; i < FormatNames().size(); ++i) {
    CLIPFORMAT f = static_cast<CLIPFORMAT>(kFirstRegistered + i);
    if (!Fetch(o, f, &bytes)) continue;
    m->setData(MimeOf(f), bytes);
    if (f == FileNameFormat()) {
      // The format's bytes may include a terminator and more after it, so the path ends at the
      // first zero, or at the end of the bytes when there is none.
      QByteArray path = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
      if (!path.isEmpty()) m->setUrls({QUrl::fromLocalFile(QString::fromUtf8(path))});
    }
  }
  if (Fetch(o, CF_DIB, &bytes)) {
    QByteArray file = BmpFileOf(bytes);
    QImage picture;
    if (!file.isEmpty() && picture.loadFromData(file, "BMP")) m->setImageData(picture);
  }
  return m;
}

// The data object of MIME data: this program's own object, or one made from another program's data.
IDataObject* FromMime(const QMimeData* m) {
  // Recognises MIME data made by ToMime and hands back the same object. On every path the caller
  // receives one reference and must release it.
  if (auto* own = dynamic_cast<const MimeBridge*>(m)) {
    own->object->AddRef();
    return own->object;
  }
  auto* o = new DataObject;
  o->AddRef();
  if (!m) return o;
  for (const QString& f : m->formats()) {
    std::string name;
    if (PrivateFormatName(f, &name))
      if (UINT id = RegisterClipboardFormatA(name.c_str())) o->formats[static_cast<CLIPFORMAT>(id)] = m->data(f);
  }
  std::vector<std::string> files = DroppedFiles(m);
  // Leaves a "FileName" that already came as a private format alone. Otherwise only the first file
  // is given, with its terminating zero: a 5-byte path makes 6 bytes.
  if (!files.empty()) o->formats.try_emplace(FileNameFormat(), QByteArray(files[0].c_str(), qsizetype(files[0].size() + 1)));
  if (m->hasImage()) o->picture = qvariant_cast<QImage>(m->imageData());
  return o;
}

// The temporary reference keeps the object alive during the query. If the interface is refused,
// the final Release deletes it; otherwise the caller's reference remains.
HRESULT MakeDataObject(REFIID iid, void** out) {
  auto* o = new DataObject;
  o->AddRef();
  HRESULT hr = o->QueryInterface(iid, out);
  o->Release();
  return hr;
}

// The outside data-object server's class is made here.
const bool kRegistered = (OleRegisterClassMaker(CLSID_TessalyDataObject, &MakeDataObject), true);

// ---- effects, keys and points ----

DWORD EffectsOf(Qt::DropActions a) {
  // Used both for the set of actions a source allows and for the single action that was chosen.
  return ((a & Qt::CopyAction) ? DROPEFFECT_COPY : 0) | ((a & Qt::MoveAction) ? DROPEFFECT_MOVE : 0) |
         ((a & Qt::LinkAction) ? DROPEFFECT_LINK : 0);
}

Qt::DropActions ActionsOf(DWORD e) {
  Qt::DropActions a;
  if (e & DROPEFFECT_COPY) a |= Qt::CopyAction;
  if (e & DROPEFFECT_MOVE) a |= Qt::MoveAction;
  if (e & DROPEFFECT_LINK) a |= Qt::LinkAction;
  return a;
}

// The one action of an effect the target chose: move before copy before link.
Qt::DropAction ActionOf(DWORD e) {
  return (e & DROPEFFECT_MOVE) ? Qt::MoveAction : (e & DROPEFFECT_COPY) ? Qt::CopyAction
         : (e & DROPEFFECT_LINK) ? Qt::LinkAction : Qt::IgnoreAction;
}

DWORD KeyState(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  return ((b & Qt::LeftButton) ? MK_LBUTTON : 0) | ((b & Qt::RightButton) ? MK_RBUTTON : 0) |
         ((b & Qt::MiddleButton) ? MK_MBUTTON : 0) | ((m & Qt::ShiftModifier) ? MK_SHIFT : 0) |
         ((m & Qt::ControlModifier) ? MK_CONTROL : 0) | ((m & Qt::AltModifier) ? MK_ALT : 0);
}

// Drag events carry widget positions, while OLE targets expect screen positions, so the window's
// client origin is added.
POINTL ScreenPoint(Win* w, QPointF local) {
  QPoint g = ClientOrigin(w) + local.toPoint();
  return POINTL{g.x(), g.y()};
}

// Applies a target's answer to a Qt drag event.
void Answer(QDropEvent* e, HRESULT hr, DWORD effect) {
  // The target's answer is cut to what the source allows before one action is picked. An answer of
  // copy and move from a copy-only source gives copy; an answer of move alone gives no action and
  // the event is ignored.
  Qt::DropAction a = SUCCEEDED(hr) ? ActionOf(effect & EffectsOf(e->possibleActions())) : Qt::IgnoreAction;
  if (a == Qt::IgnoreAction) {
    e->ignore();
    return;
  }
  e->setDropAction(a);
  e->accept();
}

void DropData(Win* w) {
  if (IDataObject* d = w->dragData) {
    // Cleared before the release, so code that runs during Release does not find the old pointer.
    w->dragData = nullptr;
    d->Release();
  }
}

// A scripted drag (tests): Qt's drag events sent to the window under the point.
HRESULT ScriptedDrag(const xvt_test::Drag& d, IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  Win* w = Get(d.win);
  const DWORD keys = MK_LBUTTON | (d.control ? MK_CONTROL : 0);
  const Qt::KeyboardModifiers mods = d.control ? Qt::ControlModifier : Qt::NoModifier;
  // The source is asked first with the button still held, and may end the drag before any window
  // hears of it.
  if (source->QueryContinueDrag(FALSE, keys) == DRAGDROP_S_CANCEL) return DRAGDROP_S_CANCEL;
  // Starts at the innermost child under the point, or the canvas when there is none, and climbs to
  // the first widget that accepts drops. The climb stops at the top-level window.
  QWidget* at = w && w->canvas ? w->canvas->childAt(d.x, d.y) : nullptr;
  if (!at && w) at = w->canvas;
  while (at && !at->isWindow() && !at->acceptDrops()) at = at->parentWidget();
  if (at && !at->acceptDrops()) at = nullptr;
  std::unique_ptr<QMimeData> mime(ToMime(data));
  const Qt::DropActions allowed = ActionsOf(okEffects);
  // The script gives a point relative to the window's client area; it goes through screen
  // coordinates to become a point in the widget found.
  QPointF pos = at ? QPointF(at->mapFromGlobal(ClientOrigin(w) + QPoint(d.x, d.y))) : QPointF();
  DWORD shown = DROPEFFECT_NONE;
  if (at) {
    QDragEnterEvent enter(pos.toPoint(), allowed, mime.get(), Qt::LeftButton, mods);
    QCoreApplication::sendEvent(at, &enter);
    if (enter.isAccepted()) {
      QDragMoveEvent move(pos.toPoint(), allowed, mime.get(), Qt::LeftButton, mods);
      QCoreApplication::sendEvent(at, &move);
      if (move.isAccepted()) shown = EffectsOf(move.dropAction());
    } else {
      // A widget that refuses the enter event gets neither a leave nor a drop afterwards.
      at = nullptr;
    }
  }
  source->GiveFeedback(shown);
  // Asking without MK_LBUTTON stands for the release of the button, and only DRAGDROP_S_DROP lets
  // the drop go ahead. A scripted cancel skips this question and asks with the escape flag set
  // below.
  const bool cancel = d.cancel || source->QueryContinueDrag(FALSE, keys & ~MK_LBUTTON) != DRAGDROP_S_DROP;
  // With no effect shown the drag ends as a cancel even if the source agreed to drop; a non-zero
  // effect also means that a widget is still set.
  if (cancel || !shown) {
    if (at) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(at, &leave);
    }
    if (d.cancel) source->QueryContinueDrag(TRUE, keys);
    return DRAGDROP_S_CANCEL;
  }
  QDropEvent drop(pos, allowed, mime.get(), Qt::NoButton, mods);
  QCoreApplication::sendEvent(at, &drop);
  if (!drop.isAccepted()) return DRAGDROP_S_CANCEL;
  *effect = EffectsOf(drop.dropAction()) & okEffects;
  return DRAGDROP_S_DROP;
}

}  // namespace

// ---- targets ----

void OleDragEnter(Win* w, QDragEnterEvent* e) {
  // The target's code may close the window or revoke itself during the call. This reference keeps
  // the window, and the AddRef below keeps the target, until the call is over.
  std::shared_ptr<Win> keep = w->shared_from_this();
  // Releases data left by an earlier enter that was not followed by a leave or a drop.
  DropData(w);
  w->dragData = FromMime(e->mimeData());
  IDropTarget* t = w->dropTarget;
  t->AddRef();
  // Goes in as the effects the source allows and comes back as the target's choice.
  DWORD effect = EffectsOf(e->possibleActions());
  HRESULT hr = t->DragEnter(w->dragData, KeyState(e->buttons(), e->modifiers()), ScreenPoint(w, e->position()), &effect);
  t->Release();
  // The drag stays with the window whatever the first answer: the target may accept it further on.
  Answer(e, hr, effect);
  e->accept();
}

void OleDragMove(Win* w, QDragMoveEvent* e) {
  IDropTarget* t = w->dropTarget;
  t->AddRef();
  DWORD effect = EffectsOf(e->possibleActions());
  HRESULT hr = t->DragOver(KeyState(e->buttons(), e->modifiers()), ScreenPoint(w, e->position()), &effect);
  t->Release();
  Answer(e, hr, effect);
}

void OleDragLeave(Win* w) {
  IDropTarget* t = w->dropTarget;
  t->AddRef();
  t->DragLeave();
  t->Release();
  // The object is released only after the target has been told, so it is still alive during
  // DragLeave.
  DropData(w);
}

void OleDrop(Win* w, QDropEvent* e) {
  std::shared_ptr<Win> keep = w->shared_from_this();
  // Uses the object given at the enter, or makes one when there is none. Either way this method
  // now holds one reference, which it releases after the drop.
  IDataObject* data = w->dragData ? w->dragData : FromMime(e->mimeData());
  // Cleared before Drop is called, so that OleWindowGone, if it runs during the call, does not
  // release the same reference again.
  w->dragData = nullptr;
  IDropTarget* t = w->dropTarget;
  t->AddRef();
  DWORD effect = EffectsOf(e->possibleActions());
  HRESULT hr = t->Drop(data, KeyState(e->buttons(), e->modifiers()), ScreenPoint(w, e->position()), &effect);
  t->Release();
  data->Release();
  Answer(e, hr, effect);
}

// Drops both references the window holds. The target pointer is cleared before its release, so a
// nested call finds nothing left to do.
void OleWindowGone(Win* w) {
  DropData(w);
  if (IDropTarget* t = w->dropTarget) {
    w->dropTarget = nullptr;
    t->Release();
  }
}

}  // namespace xvt

using namespace xvt;

// Names match without regard to case, and the first spelling is the one kept. A new name gets the
// next number, the first being 0xC000; 0 means failure.
UINT RegisterClipboardFormatA(const char* name) {
  if (!name || !*name) return 0;
  auto& names = FormatNames();
  QString wanted = QString::fromUtf8(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (QString::fromStdString(names[i]).compare(wanted, Qt::CaseInsensitive) == 0) return kFirstRegistered + static_cast<UINT>(i);
  // With at most 0x3FFF names the last number is 0xFFFE, which still fits a 16-bit CLIPFORMAT.
  if (names.size() >= 0x3FFF) return 0;
  names.push_back(name);
  return kFirstRegistered + static_cast<UINT>(names.size() - 1);
}

namespace {

void Append32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A length-prefixed string of 8-bit characters (the length counts the terminator; 0 for none).
void AppendAnsi(std::string& out, const std::string& text) {
  if (text.empty()) {
    Append32(out, 0);
    return;
  }
  Append32(out, static_cast<uint32_t>(text.size() + 1));
  out += text;
  out.push_back('\0');
}

// The length counts characters, not bytes, and includes the terminator: "AB" is written as 3
// followed by 6 bytes, low byte first.
void AppendUnicode(std::string& out, const std::u16string& text) {
  if (text.empty()) {
    Append32(out, 0);
    return;
  }
  Append32(out, static_cast<uint32_t>(text.size() + 1));
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
}

}  // namespace

HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, LPCOLESTR userType) {
  // The whole content is built in memory before the stream is created, so a missing class or an
  // unknown format leaves the storage as it was.
  if (!storage) return E_INVALIDARG;
  CLSID clsid{};
  if (HRESULT hr = ReadClassStg(storage, &clsid); FAILED(hr)) return hr;
  const std::u16string user = userType ? std::u16string(userType) : std::u16string();
  const std::string formatName = format >= kFirstRegistered ? NameOf(format) : std::string();
  if (format >= kFirstRegistered && formatName.empty()) return DV_E_FORMATETC;
  std::string userAnsi;
  // Each UTF-16 unit outside ASCII becomes one question mark, so both copies of the name have the
  // same length.
  for (char16_t c : user) userAnsi.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  std::string out;
  Append32(out, 0xFFFE0001);  // byte order mark and format version
  Append32(out, 0x00000A03);  // the writer's system
  Append32(out, 0xFFFFFFFF);
  Append32(out, clsid.Data1);
  out.push_back(static_cast<char>(clsid.Data2 & 0xFF));
  out.push_back(static_cast<char>(clsid.Data2 >> 8));
  out.push_back(static_cast<char>(clsid.Data3 & 0xFF));
  out.push_back(static_cast<char>(clsid.Data3 >> 8));
  out.append(reinterpret_cast<const char*>(clsid.Data4), 8);
  AppendAnsi(out, userAnsi);
  // The format takes one of three shapes: a registered one goes by name, as its number holds only
  // for this run; a predefined one is a marker and its number; no format is a single 0. The
  // Unicode part repeats the choice.
  if (!formatName.empty()) {
    AppendAnsi(out, formatName);
  } else if (format) {
    Append32(out, 0xFFFFFFFE);
    Append32(out, format);
  } else {
    Append32(out, 0);
  }
  AppendAnsi(out, std::string());  // no program name
  Append32(out, 0x71B239F4);  // the Unicode copies follow
  AppendUnicode(out, user);
  if (!formatName.empty()) {
    AppendUnicode(out, std::u16string(formatName.begin(), formatName.end()));
  } else if (format) {
    Append32(out, 0xFFFFFFFE);
    Append32(out, format);
  } else {
    Append32(out, 0);
  }
  AppendUnicode(out, std::u16string());
  IStream* stream = nullptr;
  HRESULT hr = storage->CreateStream(u"\1CompObj", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(hr)) return hr;
  ULONG written = 0;
  hr = stream->Write(out.data(), static_cast<ULONG>(out.size()), &written);
  stream->Release();
  // A write can succeed and still be short, so the count is compared as well.
  if (SUCCEEDED(hr) && written != out.size()) hr = STG_E_MEDIUMFULL;
  return FAILED(hr) ? hr : S_OK;
}

void ReleaseStgMedium(STGMEDIUM* m) {
  if (!m) return;
  // When an owner is given, releasing it is all that is done, and the medium's own handle or
  // pointer is not freed here.
  if (m->pUnkForRelease) {
    m->pUnkForRelease->Release();
  } else {
    switch (m->tymed) {
      case TYMED_HGLOBAL: GlobalFree(m->hGlobal); break;
      case TYMED_ISTREAM: if (m->pstm) m->pstm->Release(); break;
      case TYMED_ISTORAGE: if (m->pstg) m->pstg->Release(); break;
      default: break;
    }
  }
  // Resetting the medium makes a second call harmless, because TYMED_NULL falls to the default
  // case.
  m->tymed = TYMED_NULL;
  m->hGlobal = nullptr;
  m->pUnkForRelease = nullptr;
}

HRESULT RegisterDragDrop(long nativeWindow, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  Win* w = Get(xvt_native_window(nativeWindow));
  if (!w || !w->canvas) return DRAGDROP_E_INVALIDHWND;
  // A window holds one target at a time; the old one must be revoked before another is registered.
  if (w->dropTarget) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  w->dropTarget = target;
  w->canvas->setAcceptDrops(true);
  return S_OK;
}

HRESULT RevokeDragDrop(long nativeWindow) {
  Win* w = Get(xvt_native_window(nativeWindow));
  if (!w) return DRAGDROP_E_INVALIDHWND;
  if (!w->dropTarget) return DRAGDROP_E_NOTREGISTERED;
  // The reference taken by RegisterDragDrop is given back here, along with the data of a drag
  // still in progress.
  OleWindowGone(w);
  // The window goes on accepting drops if DragAcceptFiles had turned them on.
  if (w->canvas) w->canvas->setAcceptDrops(w->acceptFiles);
  return S_OK;
}

// Locks are counted per object, but only one reference is held for them all. Two locks and two
// unlocks make one AddRef, at the first lock, and one Release, at the last unlock. An unlock
// without a lock succeeds and does nothing.
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases) {
  if (!object) return E_INVALIDARG;
  static std::map<IUnknown*, int> locks;
  if (lock) {
    if (locks[object]++ == 0) object->AddRef();
    return S_OK;
  }
  auto it = locks.find(object);
  if (it == locks.end()) return S_OK;
  if (--it->second == 0) {
    // Erased before the release, so no entry is left for an object that Release may destroy.
    locks.erase(it);
    (void)lastUnlockReleases;  // the lock's own reference goes either way
    object->Release();
  }
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  EnsureApp(0, nullptr);
  xvt_win_release_pointer();  // the drag takes the pointer
  State& s = S();
  if (!s.drags.empty()) {
    xvt_test::Drag d = s.drags.front();
    // Taken off the queue before it runs, so a drag started from within this one uses the next
    // script.
    s.drags.pop_front();
    return ScriptedDrag(d, data, source, okEffects, effect);
  }
  // A drag needs a source object: the widget under the pointer, else the one with the focus, else
  // the application itself.
  QObject* from = QApplication::widgetAt(QCursor::pos());
  if (!from) from = QApplication::focusWidget();
  if (!from) from = qApp;
  QDrag* drag = new QDrag(from);
  drag->setMimeData(ToMime(data));
  bool cancelled = false;
  // The source decides on each turn whether the drag goes on; Qt itself ends it at the release.
  QTimer ask;
  // The lambda refers to locals of this method, which is sound because exec does not return until
  // the drag ends and the timer is stopped right after.
  QObject::connect(&ask, &QTimer::timeout, [&] {
    DWORD keys = KeyState(QGuiApplication::mouseButtons(), QGuiApplication::queryKeyboardModifiers());
    if (source->QueryContinueDrag(FALSE, keys) == DRAGDROP_S_CANCEL && !cancelled) {
      // Set before the cancel, so later ticks do not cancel again, and kept so that the result is
      // a cancel whatever exec returns.
      cancelled = true;
      QDrag::cancel();
    }
  });
  ask.start(30);
  QObject::connect(drag, &QDrag::actionChanged, [source](Qt::DropAction a) { source->GiveFeedback(EffectsOf(a)); });
  const Qt::DropActions allowed = ActionsOf(okEffects);
  // Move is proposed whenever the source allows it, and copy otherwise.
  Qt::DropAction done = drag->exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
  ask.stop();
  drag->deleteLater();
  if (cancelled || done == Qt::IgnoreAction) return DRAGDROP_S_CANCEL;
  *effect = EffectsOf(done) & okEffects;
  return DRAGDROP_S_DROP;
}

// ---- the screen's device context ----

struct ScreenDeviceContext {};

// Only the whole screen has a device context. All callers share one static object, which is why
// ReleaseDC has nothing to free.
HDC GetDC(void* window) {
  static ScreenDeviceContext screen;
  return window ? nullptr : &screen;
}

int ReleaseDC(void*, HDC dc) { return dc ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  // Answered before the screen is looked up, so it works even when there is no primary screen.
  if (index == TECHNOLOGY) return DT_RASDISPLAY;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  // Adding 0.5 rounds to the nearest whole number: 95.6 becomes 96.1 and is cut to 96.
  if (index == LOGPIXELSX) return int(screen->logicalDotsPerInchX() + 0.5);
  if (index == LOGPIXELSY) return int(screen->logicalDotsPerInchY() + 0.5);
  return 0;
}
