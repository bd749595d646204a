// OLE data objects and drag and drop: between the program's windows (drags scripted through the
// test hooks, delivered as Qt drag events), from other programs (Qt drag events with their MIME
// data) and out to the file-drop path.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstring>

#include "XvtFixture.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_oledrag.h"

namespace {

struct Target : IDropTarget {
  ULONG refs = 1;
  std::vector<std::string> calls;
  IDataObject* seen = nullptr;
  POINTL at{};
  DWORD keys = 0;
  bool refuse = false;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // As the program's target does: move, or copy with Control; none when it refuses.
  DWORD Effect(DWORD k) const { return refuse ? DROPEFFECT_NONE : (k & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }
  HRESULT DragEnter(IDataObject* d, DWORD k, POINTL p, DWORD* e) override {
    calls.push_back("enter");
    seen = d;
    at = p;
    keys = k;
    *e = Effect(k);
    return S_OK;
  }
  HRESULT DragOver(DWORD k, POINTL p, DWORD* e) override {
    calls.push_back("over");
    at = p;
    *e = Effect(k);
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* d, DWORD k, POINTL p, DWORD* e) override {
    calls.push_back("drop");
    seen = d;
    at = p;
    *e = Effect(k);
    return S_OK;
  }
};

struct Source : IDropSource {
  ULONG refs = 1;
  int asked = 0;
  bool cancelAtOnce = false;
  std::vector<DWORD> feedback;
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    ++asked;
    if (escape || cancelAtOnce) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

IDataObject* NewDataObject() {
  IDataObject* d = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TessalyDataObject, nullptr, 5, IID_IDataObject, reinterpret_cast<void**>(&d)), S_OK);
  return d;
}

void Put(IDataObject* d, CLIPFORMAT f, const QByteArray& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, static_cast<size_t>(bytes.size()));
  std::memcpy(GlobalLock(h), bytes.constData(), static_cast<size_t>(bytes.size()));
  GlobalUnlock(h);
  FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = h;
  ASSERT_EQ(d->SetData(&fe, &m, TRUE), S_OK);
}

// The bytes of a format, or an empty array with the failure.
QByteArray Get(IDataObject* d, CLIPFORMAT f, HRESULT* result = nullptr, DWORD tymed = TYMED_HGLOBAL) {
  FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, tymed};
  STGMEDIUM m{};
  HRESULT hr = d->GetData(&fe, &m);
  if (result) *result = hr;
  if (FAILED(hr)) return {};
  QByteArray out(static_cast<const char*>(GlobalLock(m.hGlobal)), static_cast<qsizetype>(GlobalSize(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return out;
}

bool Offers(IDataObject* d, CLIPFORMAT f) {
  FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return d->QueryGetData(&fe) == S_OK;
}

CLIPFORMAT Own() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Scenograph 1.0")); }
CLIPFORMAT FileName() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileName")); }

long Native(WINDOW w) { return xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW); }

QPoint ScreenOf(WINDOW w, int x, int y) {
  PNT p = Pt(x, y);
  xvt_vobj_translate_points(w, static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
  return QPoint(p.h, p.v);
}

// A 24-bit DIB of a 3 x 2 picture.
QByteArray SmallDib() {
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  img.setPixel(0, 0, qRgb(0, 0, 255));
  QByteArray dib(40 + 2 * 12, 0);
  auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) dib[at + i] = char(v >> (8 * i)); };
  put32(0, 40);
  put32(4, 3);
  put32(8, 2);
  dib[12] = 1;
  dib[14] = 24;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      QRgb c = img.pixel(x, 1 - y);
      char* p = dib.data() + 40 + y * 12 + 3 * x;
      p[0] = char(qBlue(c));
      p[1] = char(qGreen(c));
      p[2] = char(qRed(c));
    }
  return dib;
}

}  // namespace

TEST_F(XvtTest, ClipboardFormatNamesGiveStableIds) {
  UINT own = RegisterClipboardFormatA("Scenograph 1.0");
  EXPECT_GE(own, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("Scenograph 1.0"), own);
  EXPECT_EQ(RegisterClipboardFormatA("SCENOGRAPH 1.0"), own);
  EXPECT_NE(RegisterClipboardFormatA("Object Descriptor"), own);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
}

// The "\1CompObj" stream names the storage's class, the user type and the clipboard format: a
// registered format by its name, a standard one by its number after the marker 0xFFFFFFFE, none as 0;
// the same again in UTF-16 after the marker 0x71B239F4.
TEST_F(XvtTest, FormatAndUserTypeGoIntoTheCompObjStream) {
  const CLSID cls{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  const auto le = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; };
  const std::string header = le(0xFFFE0001) + le(0x0A03) + le(0xFFFFFFFF) +
                             std::string("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
  const std::string type = le(4) + std::string("Pic", 4);
  const std::string wideType = le(4) + std::string("P\0i\0c\0\0\0", 8);
  const struct {
    CLIPFORMAT format;
    std::string ansi, wide;
  } cases[] = {
      {CLIPFORMAT(RegisterClipboardFormatA("Scenograph 1.0")), le(15) + std::string("Scenograph 1.0", 15),
       le(15) + std::string("S\0c\0e\0n\0o\0g\0r\0a\0p\0h\0 \0" "1\0.\0" "0\0\0\0", 30)},
      {CF_DIB, le(0xFFFFFFFE) + le(8), le(0xFFFFFFFE) + le(8)},
      {0, le(0), le(0)},
  };
  for (const auto& c : cases) {
    IStorage* stg = CreateStorageOnGlobal(nullptr, TRUE, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE);
    ASSERT_NE(stg, nullptr);
    ASSERT_EQ(WriteClassStg(stg, cls), S_OK);
    ASSERT_EQ(WriteFmtUserTypeStg(stg, c.format, u"Pic"), S_OK) << c.format;
    IStream* stream = nullptr;
    ASSERT_EQ(stg->OpenStream(u"\1CompObj", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    std::string bytes(512, '\0');
    ULONG n = 0;
    ASSERT_EQ(stream->Read(bytes.data(), ULONG(bytes.size()), &n), S_OK);
    bytes.resize(n);
    stream->Release();
    EXPECT_EQ(bytes, header + type + c.ansi + le(0) + le(0x71B239F4) + wideType + c.wide + le(0)) << c.format;
    stg->Release();
  }
  // A format id never registered has no name to write; no storage, nothing to write into.
  IStorage* stg = CreateStorageOnGlobal(nullptr, TRUE, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE);
  ASSERT_NE(stg, nullptr);
  EXPECT_EQ(WriteFmtUserTypeStg(stg, CLIPFORMAT(0xFFF0), u"Pic"), DV_E_FORMATETC);
  stg->Release();
  EXPECT_EQ(WriteFmtUserTypeStg(nullptr, CF_DIB, u"Pic"), E_INVALIDARG);
}

// The data object stores what it is given in global memory and serves it back.
TEST_F(XvtTest, DataObjectServesWhatItStores) {
  IDataObject* d = NewDataObject();
  ASSERT_NE(d, nullptr);
  void* other = nullptr;
  EXPECT_EQ(d->QueryInterface(IID_IDropSource, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  Put(d, Own(), QByteArray(20, '\0'));
  Put(d, CF_DIB, SmallDib());
  EXPECT_TRUE(Offers(d, Own()));
  EXPECT_TRUE(Offers(d, CF_DIB));
  EXPECT_FALSE(Offers(d, FileName()));
  EXPECT_EQ(Get(d, Own()), QByteArray(20, '\0'));
  EXPECT_EQ(Get(d, CF_DIB), SmallDib());
  struct Case {
    const char* name;
    CLIPFORMAT format;
    DWORD tymed;
    HRESULT expected;
  };
  for (Case c : {Case{"missing format", FileName(), TYMED_HGLOBAL, DV_E_FORMATETC},
                 Case{"stream medium", CF_DIB, TYMED_ISTREAM, DV_E_TYMED}}) {
    SCOPED_TRACE(c.name);
    HRESULT hr = S_OK;
    EXPECT_TRUE(Get(d, c.format, &hr, c.tymed).isEmpty());
    EXPECT_EQ(hr, c.expected);
  }
  EXPECT_EQ(d->Release(), 0u);
}

// A drag from one of the program's windows to another: the target gets the same data object,
// the point on the screen and the keys; the effect follows the target's answer.
TEST_F(XvtTest, DragsBetweenTheProgramsWindows) {
  struct Case {
    const char* name;
    bool control, cancel, refuse, sourceCancels;
    HRESULT result;
    DWORD effect;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"drop", false, false, false, false, DRAGDROP_S_DROP, DROPEFFECT_MOVE, {"enter", "over", "drop"}},
      {"drop with control", true, false, false, false, DRAGDROP_S_DROP, DROPEFFECT_COPY, {"enter", "over", "drop"}},
      {"escape", false, true, false, false, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {"enter", "over", "leave"}},
      {"target refuses", false, false, true, false, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {"enter", "over", "leave"}},
      {"source cancels", false, false, false, true, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOW from = MakeWindow(100, 80);
    WINDOW to = MakeWindow(200, 150);
    Target target;
    target.refuse = c.refuse;
    ASSERT_EQ(RegisterDragDrop(Native(to), &target), S_OK);
    EXPECT_EQ(RegisterDragDrop(Native(to), &target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(target.refs, 2u);
    Source source;
    source.cancelAtOnce = c.sourceCancels;
    IDataObject* d = NewDataObject();
    Put(d, Own(), QByteArray(20, '\0'));
    xvt_test::PushDrag({to, 30, 40, c.control, c.cancel});
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(d, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), c.result);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(target.calls, c.calls);
    EXPECT_GE(source.asked, 1);
    if (!c.calls.empty()) {
      EXPECT_EQ(target.seen, d) << "the program's own data object";
      QPoint at = ScreenOf(to, 30, 40);
      EXPECT_EQ(target.at.x, at.x());
      EXPECT_EQ(target.at.y, at.y());
      EXPECT_EQ(target.keys & MK_LBUTTON, MK_LBUTTON);
      EXPECT_EQ((target.keys & MK_CONTROL) != 0, c.control);
      ASSERT_FALSE(source.feedback.empty());
      EXPECT_EQ(source.feedback.back(), c.refuse ? DROPEFFECT_NONE : c.control ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
    }
    EXPECT_EQ(d->Release(), 0u) << "no reference left behind";
    EXPECT_EQ(RevokeDragDrop(Native(to)), S_OK);
    EXPECT_EQ(RevokeDragDrop(Native(to)), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target.refs, 1u);
    xvt_vobj_destroy(from);
    xvt_vobj_destroy(to);
  }
}

// Another program's drag: its MIME data reaches the target as a data object with CF_DIB (24 bits,
// bottom-up) for a picture and "FileName" for a file.
TEST_F(XvtTest, DragsFromOtherProgramsBecomeDataObjects) {
  WINDOW w = MakeWindow(200, 150);
  Target target;
  ASSERT_EQ(RegisterDragDrop(Native(w), &target), S_OK);
  QWidget* canvas = xvt_native_widget(w)->findChildren<QWidget*>().value(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(canvas->acceptDrops());
  QImage picture(5, 3, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  picture.setPixel(0, 0, qRgb(200, 100, 50));
  QMimeData mime;
  mime.setImageData(picture);
  // The file name is the first of this machine's files.
  mime.setUrls({QUrl("file://server/share/x.jpg"), QUrl("file://localhost/tmp/photo%20one.jpg")});
  // Another copy of the program drags its own format under the name its clipboard gives it.
  mime.setData("application/x-tessaly-format;name=Scenograph%201.0", QByteArray(20, '\1'));
  QDragEnterEvent enter(QPoint(12, 14), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(canvas, &enter);
  EXPECT_TRUE(enter.isAccepted());
  ASSERT_NE(target.seen, nullptr);
  EXPECT_EQ(target.keys, MK_LBUTTON | MK_CONTROL);
  QByteArray dib = Get(target.seen, CF_DIB);
  ASSERT_EQ(dib.size(), 40 + 3 * 16);  // rows of 15 bytes padded to 16
  auto le32 = [&](int at) { return uint32_t(uint8_t(dib[at])) | uint32_t(uint8_t(dib[at + 1])) << 8 |
                                   uint32_t(uint8_t(dib[at + 2])) << 16 | uint32_t(uint8_t(dib[at + 3])) << 24; };
  EXPECT_EQ(le32(0), 40u);
  EXPECT_EQ(le32(4), 5u);
  EXPECT_EQ(le32(8), 3u);
  EXPECT_EQ(uint8_t(dib[14]), 24);
  // The picture's top-left pixel is in the last row, blue green red.
  EXPECT_EQ(uint8_t(dib[40 + 2 * 16]), 50);
  EXPECT_EQ(uint8_t(dib[40 + 2 * 16 + 1]), 100);
  EXPECT_EQ(uint8_t(dib[40 + 2 * 16 + 2]), 200);
  EXPECT_EQ(Get(target.seen, FileName()), QByteArray("/tmp/photo one.jpg", 19));
  EXPECT_EQ(Get(target.seen, Own()), QByteArray(20, '\1'));
  QDropEvent drop(QPointF(12, 14), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "drop"}));
  xvt_vobj_destroy(w);
  EXPECT_EQ(target.refs, 1u) << "the window's reference went with it";
}

// The program's data offered to others: a "FileName" drag lands as a file drop where a window
// takes shell drops.
TEST_F(XvtTest, ADraggedFileNameArrivesAsAFileDrop) {
  static std::vector<std::string> dropped;
  dropped.clear();
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(+[](WINDOW, unsigned msg, unsigned long first, long) -> long {
    if (msg != XVT_WM_DROPFILES) return 0;
    HDROP drop = reinterpret_cast<HDROP>(first);
    char path[256];
    DragQueryFileA(drop, 0, path, sizeof path);
    dropped.push_back(path);
    DragFinish(drop);
    return 0;
  }));
  WINDOW w = MakeWindow(200, 150);
  DragAcceptFiles(Native(w), TRUE);
  IDataObject* d = NewDataObject();
  Put(d, FileName(), QByteArray("/tmp/holiday.vox", 17));
  Source source;
  xvt_test::PushDrag({w, 50, 50, false, false});
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(d, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/holiday.vox"});
  EXPECT_EQ(d->Release(), 0u);
}
