#include <QPageSize>
#include <QPrinterInfo>

#include "xvt/xvt_printers.h"

namespace {
XvtPaper Paper(const QPageSize& size) {
  const QSizeF mm = size.size(QPageSize::Millimeter);
  XvtPaper p;
  p.windowsId = int16_t(size.windowsId());
  p.width = int32_t(mm.width() * 10 + 0.5);
  p.height = int32_t(mm.height() * 10 + 0.5);
  return p;
}
}  // namespace

bool xvt_printers_exists(const char* name) {
  return name && *name && !QPrinterInfo::printerInfo(QString::fromUtf8(name)).isNull();
}

bool xvt_printers_default(XvtPrinterDefaults* out) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return false;
  out->name = info.printerName().toStdString();
  out->makeAndModel = info.makeAndModel().toStdString();
  out->paper = Paper(info.defaultPageSize());
  out->landscape = false;
  out->copies = 1;
  const QList<int> res = info.supportedResolutions();
  out->resolution = res.isEmpty() ? 0 : res.first();
  return true;
}

bool xvt_printers_make_and_model(const char* name, std::string* out) {
  if (!name || !*name) return false;
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(name));
  if (info.isNull()) return false;
  *out = info.makeAndModel().toStdString();
  return true;
}

std::vector<int32_t> xvt_printers_resolutions(const char* name) {
  std::vector<int32_t> out;
  for (int r : QPrinterInfo::printerInfo(QString::fromUtf8(name)).supportedResolutions()) out.push_back(r);
  return out;
}

std::vector<XvtPaper> xvt_printers_papers(const char* name) {
  std::vector<XvtPaper> out;
  for (const QPageSize& s : QPrinterInfo::printerInfo(QString::fromUtf8(name)).supportedPageSizes()) out.push_back(Paper(s));
  return out;
}
