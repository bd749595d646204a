// links: platform_xvt platform_win platform_ole platform_rw resources
// coverage floor: 598
// Another program's drag data reaching a drop target: any MIME data gives a data object whose
// formats are all readable, or none offered.
#include <QByteArray>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xvt/XvtInternal.h"
#include "xvt/xvt.h"
#include "xvt/xvt_oledrag.h"

namespace {

// Accepts every drag as a copy and reads the data object on enter and again on drop, so both
// deliveries are checked.
struct Reader : IDropTarget {
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The one instance is static, so the counts are constants and Release frees nothing.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject* d, DWORD, POINTL, DWORD* e) override {
    ReadAll(d);
    *e = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* e) override {
    *e = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* d, DWORD, POINTL, DWORD* e) override {
    ReadAll(d);
    *e = DROPEFFECT_COPY;
    return S_OK;
  }
  static void ReadAll(IDataObject* d) {
    const CLIPFORMAT formats[] = {CF_DIB, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileName")),
                                  static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Scenograph 1.0")),
                                  static_cast<CLIPFORMAT>(RegisterClipboardFormatA("fuzz"))};
    for (CLIPFORMAT f : formats) {
      // The -1 asks for the whole content, and the medium must be global memory for the GlobalSize
      // and GlobalLock calls below.
      FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      STGMEDIUM m{};
      if (d->QueryGetData(&fe) != S_OK) continue;
      if (FAILED(d->GetData(&fe, &m))) abort();  // offered but not given
      size_t n = GlobalSize(m.hGlobal);
      const unsigned char* p = static_cast<const unsigned char*>(GlobalLock(m.hGlobal));
      unsigned sum = 0;
      // Touches every 97th byte and then the last, so that a sanitizer can notice a block shorter
      // than its reported size: n = 200 reads bytes 0, 97, 194 and 199.
      for (size_t i = 0; i < n; i += 97) sum += p[i];
      if (n) sum += p[n - 1];
      (void)sum;
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
  }
};

}  // namespace

// Input: a selector byte, then parts separated by 0xFF: MIME type, its bytes, a URI list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Reader reader;
  // The window is created and registered once per process; reader is static too, because later
  // calls still deliver to it.
  static WINDOW win = [] {
    xvt::EnsureApp(0, nullptr);
    RCT r{0, 0, 100, 100};
    WINDOW w = xvt_win_create(W_DOC, &r, "drop", 0, NULL_WIN, 0, EM_ALL, nullptr, 0);
    RegisterDragDrop(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW), &reader);
    return w;
  }();
  xvt::Win* w = xvt::Get(win);
  // The size test must come before the code below, which reads data[0] and computes size - 1.
  if (!w || !w->canvas || size < 1) return 0;
  QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)).split('\xFF');
  QMimeData mime;
  static const char* kinds[] = {"image/png", "image/bmp", "application/x-tessaly-format.Scenograph%201.0",
                                "application/x-tessaly-format.fuzz", "text/uri-list", nullptr};
  const char* kind = kinds[data[0] % 6];
  // A selector of 11 gives index 5, the null entry, so the type name comes from the first part;
  // for the other entries that part is ignored.
  QString type = kind ? QString::fromLatin1(kind) : QString::fromUtf8(parts.value(0));
  mime.setData(type, parts.value(1));
  // With a selector of 4 the type is already text/uri-list, so a third part replaces the bytes set
  // above.
  if (parts.size() > 2) mime.setData(QStringLiteral("text/uri-list"), parts.value(2));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns only after delivery, so mime and the events can live on the stack. The drop
  // follows whether or not the enter was accepted.
  QCoreApplication::sendEvent(w->canvas, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w->canvas, &drop);
  return 0;
}
