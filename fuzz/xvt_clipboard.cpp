// links: platform_xvt platform_win platform_ole platform_rw resources
// coverage floor: 480
// Clipboard data another program offers: whatever types and bytes it holds, every format the
// toolkit reads comes out whole (its size, a zero after it) or not at all, a format said to be
// there as text or the program's own is delivered, and a picture converted from another form
// reads back.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xvt/XvtInternal.h"
#include "xvt/xvt.h"

namespace {

// Data as the platform hands it over from another program: each type's bytes as offered, and a
// picture decoded from the first image type when asked for one.
class Foreign : public QMimeData {
 public:
  QStringList types;
  QList<QByteArray> bytes;

  QStringList formats() const override {
    QStringList f = types;
    for (const QString& t : types)
      if (t.startsWith(QLatin1String("image/"))) {
        f << QStringLiteral("application/x-qt-image");
        break;
      }
    return f;
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type == QLatin1String("application/x-qt-image")) {
      for (qsizetype i = 0; i < types.size(); ++i)
        if (types[i].startsWith(QLatin1String("image/"))) return QImage::fromData(bytes[i]);
      return {};
    }
    const qsizetype i = types.indexOf(type);
    return i < 0 ? QVariant() : QVariant(bytes[i]);
  }
};

void Check(CB_FORMAT format, const char* name) {
  const bool has = xvt_cb_has_format(format, name);
  long size = -1;
  void* data = xvt_cb_get_data(format, name, &size);
  if (!data) {
    if (size != 0) abort();
    // Text and the program's own formats are plain bytes: said to be there, they are given.
    if (has && format != CB_PICT) abort();
    return;
  }
  if (size < 0 || static_cast<const char*>(data)[size] != 0) abort();
  if (format == CB_PICT) {
    // Another program's BMP bytes are handed over as they are; a picture converted from another
    // form is one the toolkit reads back.
    XVT_IMAGE img = xvt::ReadBmpBytes(QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!img && !QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/bmp"))) abort();
    if (img) xvt_image_destroy(img);
  }
  xvt_mem_free(static_cast<char*>(data));
}

}  // namespace

// Input: parts separated by 0xFF. The first part is a byte giving the number of MIME types
// offered (0-3), then the format name asked for. Each type is a part that starts with a byte
// picking a known type and holds its bytes; for another type it holds the type's name and its
// bytes follow in the next part.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (xvt::EnsureApp(0, nullptr), true);
  (void)ready;
  if (size < 1) return 0;
  QList<QByteArray> parts =
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\xFF');
  const QByteArray name = parts[0].mid(1);
  static const char* known[] = {"text/plain", "text/plain;charset=utf-8", "image/bmp", "image/png",
                                "image/jpeg", "application/x-tessaly-format;name=Scenograph%201.0",
                                "text/uri-list", nullptr};
  auto* mime = new Foreign;
  qsizetype at = 1;
  for (int i = 0; i < (data[0] & 3) && at < parts.size(); ++i) {
    const QByteArray part = parts[at++];
    const char* kind = known[(part.isEmpty() ? 0 : uint8_t(part[0])) % 8];
    if (kind) {
      mime->types << QString::fromLatin1(kind);
      mime->bytes << part.mid(1);
    } else {
      mime->types << QString::fromUtf8(part.mid(1));
      mime->bytes << parts.value(at++);
    }
  }
  QGuiApplication::clipboard()->setMimeData(mime);
  Check(CB_TEXT, nullptr);
  Check(CB_PICT, nullptr);
  Check(CB_APPL, name.constData());
  Check(CB_APPL, "Scenograph 1.0");
  return 0;
}
