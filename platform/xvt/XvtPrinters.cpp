#include <dlfcn.h>

#include <QDir>
#include <QLibraryInfo>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
// The papers the PDF printer lists; it takes any other size as well.
constexpr QPageSize::PageSizeId kPdfPapers[] = {
    QPageSize::A2,     QPageSize::A3,        QPageSize::A4,        QPageSize::A5,
    QPageSize::A6,     QPageSize::Letter,    QPageSize::Legal,     QPageSize::Tabloid,
    QPageSize::Ledger, QPageSize::Executive, QPageSize::Envelope10, QPageSize::EnvelopeDL,
};
}  // namespace

const char* const kXvtPdfPrinter = "PDF file";

namespace {
// The thread that loads the printer support ahead, joined at exit.
struct LoadAhead {
  std::atomic<bool> started{false};
  std::thread thread;
  ~LoadAhead() {
    if (thread.joinable()) thread.join();
  }
};
}  // namespace

void xvt_printers_load_ahead() {
  static LoadAhead ahead;
  if (ahead.started.exchange(true)) return;
  // The toolkit loads its printer plugin (and the printing system's libraries it needs) when first
  // asked; loaded here first, that finds them loaded. Handles are kept: the toolkit keeps them too.
  const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/printsupport"));
  std::vector<std::string> files;
  for (const QString& name : folder.entryList({QStringLiteral("*.so")}, QDir::Files))
    files.push_back(folder.absoluteFilePath(name).toStdString());
  if (files.empty()) return;
  try {
    ahead.thread = std::thread([files] {
      for (const std::string& f : files) ::dlopen(f.c_str(), RTLD_LAZY | RTLD_LOCAL);
    });
  } catch (...) {
  }
}

bool xvt_printers_is_pdf(const char* name) { return name && std::strcmp(name, kXvtPdfPrinter) == 0; }

void xvt_printers_pdf_defaults(XvtPrinterDefaults* out) {
  // The paper a PDF file gets by default here.
  QPrinter pdf;
  pdf.setOutputFormat(QPrinter::PdfFormat);
  out->name = kXvtPdfPrinter;
  out->makeAndModel = kXvtPdfPrinter;
  out->paper = Paper(pdf.pageLayout().pageSize());
  out->landscape = false;
  out->copies = 1;
  out->resolution = 0;
}

bool xvt_printers_exists(const char* name) {
  if (xvt_printers_is_pdf(name)) return true;
  return name && *name && !QPrinterInfo::printerInfo(QString::fromUtf8(name)).isNull();
}

namespace {
void FillDefaults(const QPrinterInfo& info, XvtPrinterDefaults* out) {
  out->name = info.printerName().toStdString();
  out->makeAndModel = info.makeAndModel().toStdString();
  out->paper = Paper(info.defaultPageSize());
  out->landscape = false;
  out->copies = 1;
  const QList<int> res = info.supportedResolutions();
  out->resolution = res.isEmpty() ? 0 : res.first();
}
}  // namespace

bool xvt_printers_default(XvtPrinterDefaults* out) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    xvt_printers_pdf_defaults(out);
    return true;
  }
  FillDefaults(info, out);
  return true;
}

bool xvt_printers_defaults_of(const char* name, XvtPrinterDefaults* out) {
  if (xvt_printers_is_pdf(name)) {
    xvt_printers_pdf_defaults(out);
    return true;
  }
  if (!name || !*name) return false;
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(name));
  if (info.isNull()) return false;
  FillDefaults(info, out);
  return true;
}

bool xvt_printers_make_and_model(const char* name, std::string* out) {
  if (!name || !*name) return false;
  if (xvt_printers_is_pdf(name)) {
    *out = kXvtPdfPrinter;
    return true;
  }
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
  if (xvt_printers_is_pdf(name)) {
    for (QPageSize::PageSizeId id : kPdfPapers) out.push_back(Paper(QPageSize(id)));
    return out;
  }
  for (const QPageSize& s : QPrinterInfo::printerInfo(QString::fromUtf8(name)).supportedPageSizes()) out.push_back(Paper(s));
  return out;
}
