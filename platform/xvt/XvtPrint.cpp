// Print jobs: a print window whose image is put on each page of a QPrinter (a printer queue or a
// PDF file).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "xvt/XvtInternal.h"
#include "xvt/xvt_printers.h"

namespace xvt {
namespace {

struct Job {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;  // declared after the printer: ends before it
  QString pdf;                        // the file written, empty for a printer queue
  int pages = 0;                      // pages put out
  bool pageOpen = false;
  bool ok = true;
};

std::map<WINDOW, std::unique_ptr<Job>>& Jobs() {
  static std::map<WINDOW, std::unique_ptr<Job>> jobs;
  return jobs;
}

std::string& PdfSetting() {
  static std::string path;
  return path;
}

std::string& LastPdf() {
  static std::string path;
  return path;
}

// A file name made from the job title: no folder separators, no leading dots, no control characters.
QString BaseName(const char* title) {
  QString t = Q(title).trimmed();
  for (QChar& c : t)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  while (t.startsWith(QLatin1Char('.'))) t.remove(0, 1);
  t = t.left(100);
  return t.isEmpty() ? QStringLiteral("Tessaly print") : t;
}

// The set file, else the first free "<title>.pdf", "<title> 2.pdf", ... in the documents folder.
QString PdfPath(const char* title) {
  if (!PdfSetting().empty()) return Q(PdfSetting().c_str());
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  QString base = BaseName(title);
  for (int n = 1; n < 10000; ++n) {
    QString name = n == 1 ? base + QStringLiteral(".pdf") : QStringLiteral("%1 %2.pdf").arg(base).arg(n);
    QString path = QDir(dir).filePath(name);
    if (!QFileInfo::exists(path)) return path;
  }
  return {};
}

// Points the printer at the record's queue, or at a PDF file: the one the record names, else one
// named for the title when the record names no printer, the printer is unknown (the PDF printer)
// or the display is headless; applies the paper,
// orientation and copies. False when no PDF name can be made.
bool SetUp(QPrinter& printer, const PRINT_RCD* prec, const char* title, QString* pdf) {
  QString queue = Q(prec->printer, static_cast<int>(sizeof prec->printer));
  bool toPdf = queue.isEmpty() || Offscreen() || QPrinterInfo::printerInfo(queue).isNull();
  if (!toPdf) {
    printer.setPrinterName(queue);
    toPdf = printer.outputFormat() == QPrinter::PdfFormat;
  }
  const QString chosen = Q(prec->outputFile, static_cast<int>(strnlen(prec->outputFile, sizeof prec->outputFile)));
  if (!chosen.isEmpty()) toPdf = true;
  if (toPdf) {
    if (pdf) {
      // The file the user chose in the Print dialog, else one named for the job.
      *pdf = chosen.isEmpty() ? PdfPath(title) : chosen;
      if (pdf->isEmpty()) return false;
      printer.setOutputFileName(*pdf);
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
  }
  if (prec->paperWidth > 0 && prec->paperHeight > 0)
    printer.setPageSize(QPageSize(QSizeF(prec->paperWidth / 10.0, prec->paperHeight / 10.0), QPageSize::Millimeter,
                                  QString(), QPageSize::FuzzyMatch));
  printer.setPageOrientation(prec->orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (prec->copies > 1) printer.setCopyCount(prec->copies);
  return true;
}

int WindowDpi(const PRINT_RCD* prec) { return prec->resolution > 0 ? prec->resolution : 96; }

Job* JobOf(WINDOW win) {
  auto it = Jobs().find(win);
  return it == Jobs().end() ? nullptr : it->second.get();
}

}  // namespace
}  // namespace xvt

using namespace xvt;

extern "C" {

WINDOW xvt_print_open(PRINT_RCD* prec, const char* title) {
  EnsureApp(0, nullptr);
  if (!xvt_print_is_valid(prec)) return NULL_WIN;
  auto job = std::make_unique<Job>();
  job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& printer = *job->printer;
  if (!SetUp(printer, prec, title, &job->pdf)) return NULL_WIN;
  if (title && *title) printer.setDocName(Q(title));
  printer.setCreator(QStringLiteral("Tessaly"));

  QSize page = printer.pageLayout().paintRectPixels(WindowDpi(prec)).size();
  page = page.boundedTo(QSize(32767, 32767));
  if (page.width() <= 0 || page.height() <= 0) return NULL_WIN;
  job->painter = std::make_unique<QPainter>();
  if (!job->painter->begin(&printer)) {
    Error("print: the output cannot be opened");
    return NULL_WIN;
  }
  job->painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

  auto w = std::make_shared<Win>();
  w->id = NewWindowId();
  w->kind = Kind::Pixmap;
  w->type = W_PIXMAP;
  w->parent = NULL_WIN;
  w->image = QImage(page, QImage::Format_RGB32);
  if (w->image.isNull()) {
    job->painter->end();
    if (!job->pdf.isEmpty()) QFile::remove(job->pdf);
    return NULL_WIN;
  }
  w->image.fill(Qt::white);
  w->client = page;
  InitDrawState(w.get());
  WINDOW id = AddWin(w)->id;
  LastPdf() = U(job->pdf);
  Jobs()[id] = std::move(job);
  return id;
}

XVT_BOOLEAN xvt_print_open_page(WINDOW print_win) {
  Job* job = JobOf(print_win);
  Win* w = Get(print_win);
  if (!job || !w) return FALSE;
  w->image.fill(Qt::white);
  InitDrawState(w);
  job->pageOpen = true;
  return TRUE;
}

XVT_BOOLEAN xvt_print_close_page(WINDOW print_win) {
  Job* job = JobOf(print_win);
  Win* w = Get(print_win);
  if (!job || !job->pageOpen) return FALSE;
  job->pageOpen = false;
  if (!w || (job->pages > 0 && !job->printer->newPage())) {
    job->ok = false;
    return FALSE;
  }
  QSize device = job->printer->pageLayout().paintRectPixels(job->printer->resolution()).size();
  job->painter->drawImage(QRect(QPoint(0, 0), device), w->image);
  ++job->pages;
  return TRUE;
}

XVT_BOOLEAN xvt_print_close(WINDOW print_win) {
  Job* open = JobOf(print_win);
  if (!open) return FALSE;
  if (open->pageOpen) xvt_print_close_page(print_win);  // a page left open is put out
  auto it = Jobs().find(print_win);
  std::unique_ptr<Job> job = std::move(it->second);
  Jobs().erase(it);
  bool ok = job->ok;
  if (job->pages == 0) {
    job->printer->abort();
    ok = false;
  }
  if (job->painter->isActive() && !job->painter->end()) ok = false;
  if (job->pages == 0 && !job->pdf.isEmpty()) QFile::remove(job->pdf);
  if (Win* w = Get(print_win)) DestroyWin(w, false);
  return ok ? TRUE : FALSE;
}

XVT_BOOLEAN xvt_print_to_file(WINDOW print_win) {
  const Job* job = JobOf(print_win);
  return job && !job->pdf.isEmpty() ? TRUE : FALSE;
}

void xvt_print_set_pdf_file(const char* path) { PdfSetting() = path ? path : ""; }

}  // extern "C"

bool xvt_print_set_setup(PRINT_RCD* rec, const XvtPrintSetup& setup) {
  if (!xvt_print_is_valid(rec)) return false;
  CopyOut(setup.printer, rec->printer, sizeof rec->printer);
  rec->orientation = setup.landscape ? 2 : 1;
  rec->copies = setup.copies > 0 ? setup.copies : 1;
  rec->paperWidth = setup.paperWidth > 0 ? setup.paperWidth : 0;
  rec->paperHeight = setup.paperHeight > 0 ? setup.paperHeight : 0;
  if ((rec->paperWidth == 0 || rec->paperHeight == 0) && setup.paperCode > 0) {
    const QPageSize size(QPageSize::id(int(setup.paperCode)));
    if (size.isValid() && size.id() != QPageSize::Custom) {
      const QSizeF mm = size.size(QPageSize::Millimeter);
      rec->paperWidth = int(mm.width() * 10 + 0.5);
      rec->paperHeight = int(mm.height() * 10 + 0.5);
    }
  }
  rec->resolution = std::clamp(setup.resolution, 0, 1200);
  if (setup.outputFile.size() >= sizeof rec->outputFile) return false;
  CopyOut(setup.outputFile, rec->outputFile, sizeof rec->outputFile);
  return true;
}

bool xvt_print_page_metrics(const PRINT_RCD* rec, XvtPageMetrics* out) {
  if (!xvt_print_is_valid(rec) || !out) return false;
  EnsureApp(0, nullptr);
  QPrinter printer(QPrinter::HighResolution);
  if (!SetUp(printer, rec, nullptr, nullptr)) return false;
  const QPageLayout layout = printer.pageLayout();
  const QRectF full = layout.fullRect(QPageLayout::Millimeter), paint = layout.paintRect(QPageLayout::Millimeter);
  out->paperWidth = full.width();
  out->paperHeight = full.height();
  out->left = paint.left();
  out->top = paint.top();
  out->width = paint.width();
  out->height = paint.height();
  out->dpi = WindowDpi(rec);
  return true;
}

void xvt_print_abort(WINDOW print_win) {
  auto it = Jobs().find(print_win);
  if (it == Jobs().end()) return;
  std::unique_ptr<Job> job = std::move(it->second);
  Jobs().erase(it);
  job->printer->abort();
  if (job->painter->isActive()) job->painter->end();
  if (!job->pdf.isEmpty()) QFile::remove(job->pdf);
  if (Win* w = Get(print_win)) DestroyWin(w, false);
}

void xvt_print_pump_events(void) {
  if (!QCoreApplication::instance()) return;
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    d->processEvents(QEventLoop::AllEvents);
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  ProcessDeferredDeletes();
}

extern "C" {

void xvt_print_get_pdf_file(char* buf, long size) { CopyOut(LastPdf(), buf, size); }

}  // extern "C"
