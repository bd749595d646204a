// Standard dialogs as Qt dialogs, with scripted answers for tests.
#include <QApplication>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QMimeDatabase>
#include <QTreeView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPixmap>
#include <QVBoxLayout>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "xvt/XvtInternal.h"
#include "xvt/xvt_files.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_printers.h"

namespace xvt {
namespace {

std::string Format(const char* fmt, va_list ap) {
  if (!fmt) return {};
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return fmt;
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return s;
}

bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// Takes the next scripted answer (recording what would have been shown). Headless without an
// answer, the default answer is taken so that no test waits for a user.
bool Scripted(const char* kind, const std::string& text, std::vector<std::string> buttons,
              xvt_test::Answer* out, const xvt_test::Answer& dflt) {
  State& s = S();
  // A standard dialog starting takes the pointer back from a window that trapped it.
  xvt_win_release_pointer();
  const bool fatalUnderTest = s.testHooks && std::string(kind) == "fatal";
  if (s.answers.empty() && !Headless() && !fatalUnderTest) return false;
  s.shown.push_back(xvt_test::Shown{kind, text, std::move(buttons)});
  if (s.answers.empty()) {
    std::fprintf(stderr, "xvt: no scripted answer for a %s box (\"%s\"); default taken\n", kind,
                 text.c_str());
    *out = dflt;
    return true;
  }
  *out = s.answers.front();
  s.answers.pop_front();
  return true;
}

QString Title() {
  QString t = Q(S().applName.c_str());
  return t.isEmpty() ? QCoreApplication::applicationName() : t;
}

QWidget* Owner() {
  Win* t = Get(S().task);
  return t && t->frame ? static_cast<QWidget*>(t->frame) : nullptr;
}

void Box(const char* kind, QMessageBox::Icon icon, const char* fmt, va_list ap) {
  EnsureApp(0, nullptr);
  std::string text = Format(fmt, ap);
  xvt_test::Answer a;
  if (Scripted(kind, text, {}, &a, xvt_test::Answer{})) return;
  QMessageBox box(icon, Title(), Q(text.c_str()), QMessageBox::Ok, Owner());
  box.exec();
}

void FillSpec(FILE_SPEC* fs, const std::string& path) {
  std::filesystem::path p(path);
  *fs = FILE_SPEC{};
  CopyOut(p.parent_path().string(), fs->dir.path, sizeof fs->dir.path);
  CopyOut(p.filename().string(), fs->name, sizeof fs->name);
  std::string ext = p.extension().string();
  if (!ext.empty()) CopyOut(ext.substr(1), fs->type, sizeof fs->type);
}

// The dialogs' file types: the desktop's, and for files it knows no type of, the name the program
// gave their extension.
class TypeNames : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isFile() && mimes_.mimeTypeForFile(info).isDefault()) {
      const auto it = names_.constFind(info.suffix().toLower());
      if (it != names_.constEnd()) return *it;
    }
    return QFileIconProvider::type(info);
  }
  QHash<QString, QString> names_;

 private:
  QMimeDatabase mimes_;
};

TypeNames& FileTypeNames() {
  // Kept until exit: the dialogs refer to it.
  static TypeNames* names = new TypeNames;
  return *names;
}

// The names in the folder that are not valid UTF-8 (the list cannot show them), each with its
// other bytes written as \xNN; hidden names left out as the list leaves them out.
QStringList UnlistableNames(const QString& folder) {
  QStringList names;
  const QByteArray path = QFile::encodeName(folder);
  if (QFile::decodeName(path) != folder) return names;
  DIR* d = ::opendir(path.constData());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name.startsWith('.') || QString::fromUtf8(name).toUtf8() == name) continue;
    QString shown;
    for (qsizetype i = 0; i < name.size();) {
      // The longest valid sequence from here, else one byte escaped.
      qsizetype n = 0;
      for (qsizetype len = 1; len <= 4 && i + len <= name.size(); ++len) {
        const QByteArray part = name.mid(i, len);
        if (QString::fromUtf8(part).toUtf8() == part) {
          n = len;
          break;
        }
      }
      if (n > 0) {
        shown += QString::fromUtf8(name.mid(i, n));
        i += n;
      } else {
        shown += QStringLiteral("\\x") + QString::number(uint8_t(name[i]), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        ++i;
      }
    }
    names << shown;
  }
  ::closedir(d);
  names.sort();
  return names;
}

// A line under the file list names the files of the folder shown that the list leaves out, as their
// names are not valid UTF-8 text: they are there, and can be renamed to be opened here.
void SayUnlistedFiles(QFileDialog& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* note = new QLabel(&dialog);
  note->setObjectName(QStringLiteral("unlistedNote"));
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  note->hide();
  grid->addWidget(note, grid->rowCount(), 0, 1, -1);
  const auto update = [note](const QString& folder) {
    const QStringList names = UnlistableNames(folder);
    if (names.isEmpty()) {
      note->hide();
      return;
    }
    QStringList shown = names.mid(0, 3);
    if (names.size() > 3) shown << QStringLiteral("and %1 more").arg(names.size() - 3);
    note->setText(QStringLiteral("Not listed, as their names are not valid UTF-8 text: ") +
                  shown.join(QStringLiteral(", ")));
    note->show();
  };
  QObject::connect(&dialog, &QFileDialog::directoryEntered, note, update);
  update(dialog.directory().absolutePath());
}

// Return or Enter on the completion list: the list closes and the key goes to the name's field as
// though the list had not shown, so the dialog takes it as its own Return.
class ListReturnFilter : public QObject {
 public:
  ListReturnFilter(QLineEdit* name, QAbstractItemView* list) : QObject(list), name_(name), list_(list) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != list_ || event->type() != QEvent::KeyPress || !list_->isVisible()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    list_->hide();
    if (name_) {
      QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
      QCoreApplication::sendEvent(name_, &again);
    }
    return true;
  }

 private:
  QPointer<QLineEdit> name_;
  QAbstractItemView* list_;
};

// The file list's Size and Type columns take the width of their widest entry once the folder is
// read (and again as files come), so that no size or type is cut short, and the Name column the
// rest of the list's width (at least a third of it), so that both stay in view; the user can still
// drag them.
void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setIconProvider(&FileTypeNames());
  SayUnlistedFiles(dialog);
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!tree || !model) return;
  const auto fit = [tree] {
    tree->resizeColumnToContents(1);
    tree->resizeColumnToContents(2);
    const int width = tree->viewport()->width();
    tree->setColumnWidth(0, std::max(width / 3, width - tree->columnWidth(1) - tree->columnWidth(2)));
  };
  QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, fit, Qt::QueuedConnection);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, tree, fit, Qt::QueuedConnection);
  // The name's completion list comes once the folder is read, which may be after the name was
  // typed; the list then takes the Return that ends the name. Return accepts the dialog with the
  // name as it stands (or as completed from a row chosen in the list), as it does without the list,
  // and at once: keys typed next go into the dialog as it is after the Return (a folder's name
  // typed next waits for nothing).
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!name) return;
  // A row the list selected for what was typed so far (a folder named on the way to a deeper name)
  // goes once the name typed is another: the dialog takes the selected rows before the typed name,
  // and the toolkit drops them only while the field has the focus, which a completion list closing
  // takes from it for a moment.
  QObject::connect(name, &QLineEdit::textEdited, tree, [&dialog, tree](const QString& text) {
    QItemSelectionModel* selection = tree->selectionModel();
    if (!selection || text.isEmpty() || text.contains(QLatin1Char('"')) || text.startsWith(QLatin1Char('~'))) return;
    const QString typed = QDir::cleanPath(dialog.directory().absoluteFilePath(text));
    const QString suffix = dialog.defaultSuffix();
    for (const QModelIndex& row : selection->selectedRows()) {
      const QString path = QDir::cleanPath(row.data(QFileSystemModel::FilePathRole).toString());
      if (path != typed && (suffix.isEmpty() || path != typed + QLatin1Char('.') + suffix))
        selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
  });
  if (!name->completer()) return;
  QAbstractItemView* list = name->completer()->popup();
  auto* returnKey = new ListReturnFilter(name, list);
  list->installEventFilter(returnKey);
}

FL_STATUS FileDialog(const char* kind, FILE_SPEC* fs, const char* prompt, bool save) {
  EnsureApp(0, nullptr);
  if (!fs) return FL_BAD;
  xvt_test::Answer a;
  std::string path;
  if (Scripted(kind, prompt ? prompt : "", {}, &a, xvt_test::Answer{0, false, {}})) {
    if (!a.ok) return FL_CANCEL;
    path = a.text;
  } else {
    QString dir = Q(fs->dir.path);
    if (fs->name[0]) dir += QLatin1Char('/') + Q(fs->name);
    QFileDialog dialog(Owner(), Q(prompt), dir);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FL_CANCEL;
    path = U(dialog.selectedFiles().constFirst());
  }
  if (path.empty()) return FL_CANCEL;
  if (path.size() >= XVT_SZ_PATH) {
    // The file's place is kept in a field of fixed length: said, not dropped without a word.
    xvt_dm_post_error("The path of %s is %zu bytes long; this dialog takes at most %d. Choose a file in a folder "
                      "nearer the top.",
                      path.substr(path.rfind('/') + 1).c_str(), path.size(), XVT_SZ_PATH - 1);
    return FL_BAD;
  }
  FillSpec(fs, path);
  return FL_OK;
}

std::deque<XvtPrintChoice>& PrintChoices() {
  static std::deque<XvtPrintChoice> choices;
  return choices;
}

QPageSize PageSizeOf(const XvtPaper& p) {
  if (p.width > 0 && p.height > 0) {
    QPageSize size(QSizeF(p.width / 10.0, p.height / 10.0), QPageSize::Millimeter);
    // Qt matches a standard size to its own name and code.
    return size;
  }
  return QPageSize(QPageSize::id(p.windowsId));
}

XvtPaper PaperOf(const QPageSize& size) {
  const QSizeF mm = size.size(QPageSize::Millimeter);
  return XvtPaper{int16_t(size.windowsId()), int32_t(mm.width() * 10 + 0.5), int32_t(mm.height() * 10 + 0.5)};
}

// The choice set on a Qt printer, and read back from it.
void ToPrinter(const XvtPrintChoice& c, QPrinter& printer) {
  if (xvt_printers_is_pdf(c.printer.c_str()))
    printer.setOutputFormat(QPrinter::PdfFormat);
  else if (!c.printer.empty())
    printer.setPrinterName(QString::fromUtf8(c.printer.c_str()));
  if (c.printToFile && !c.outputFile.empty()) printer.setOutputFileName(QString::fromUtf8(c.outputFile.c_str()));
  if (c.paper.windowsId > 0 || (c.paper.width > 0 && c.paper.height > 0)) printer.setPageSize(PageSizeOf(c.paper));
  printer.setPageOrientation(c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setCopyCount(std::max(1, c.copies));
  printer.setCollateCopies(c.collate);
  // The PDF file the dialog proposes is named after the document, not "print.pdf".
  if (!c.documentName.empty()) printer.setDocName(QString::fromUtf8(c.documentName.c_str()));
  if (c.resolution > 0) printer.setResolution(c.resolution);
  if (c.range == XvtPrintChoice::kPages && c.offer.pages) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(c.fromPage, c.toPage);
  }
}

void FromPrinter(const QPrinter& printer, bool setup, XvtPrintChoice* c) {
  // "Print to File (PDF)" names no printer: the printer stays the one chosen before.
  c->printer = printer.outputFormat() == QPrinter::PdfFormat ? std::string() : U(printer.printerName());
  c->driver = U(QPrinterInfo::printerInfo(printer.printerName()).makeAndModel());
  c->landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  c->paper = PaperOf(printer.pageLayout().pageSize());
  c->resolution = printer.resolution();
  if (setup) return;
  c->copies = printer.copyCount();
  c->collate = printer.collateCopies();
  c->range = printer.printRange() == QPrinter::PageRange ? XvtPrintChoice::kPages
             : printer.printRange() == QPrinter::Selection ? XvtPrintChoice::kSelection
                                                           : XvtPrintChoice::kAll;
  c->fromPage = printer.fromPage();
  c->toPage = printer.toPage();
  c->outputFile = U(printer.outputFileName());
  c->printToFile = !c->outputFile.empty();
}

}  // namespace

void ResetDialogs() {
  PrintChoices().clear();
  S().answers.clear();
  S().shown.clear();
  S().popupChoices.clear();
}

}  // namespace xvt

namespace xvt_test {
void PushPrintChoice(const XvtPrintChoice& c) { xvt::PrintChoices().push_back(c); }
}  // namespace xvt_test

using namespace xvt;

extern "C" {

int xvt_dm_post_ask(const char* btn1, const char* btn2, const char* btn3, const char* fmt, ...) {
  EnsureApp(0, nullptr);
  va_list ap;
  va_start(ap, fmt);
  std::string text = Format(fmt, ap);
  va_end(ap);
  std::vector<std::string> names;
  for (const char* b : {btn1, btn2, btn3})
    if (b) names.push_back(b);
  if (names.empty()) names.push_back("OK");
  int last = static_cast<int>(names.size()) - 1;
  xvt_test::Answer a;
  if (Scripted("ask", text, names, &a, xvt_test::Answer{})) return std::clamp(a.button, 0, last);
  QMessageBox box(QMessageBox::Question, Title(), Q(text.c_str()), QMessageBox::NoButton, Owner());
  std::vector<QPushButton*> buttons;
  for (auto& n : names) buttons.push_back(box.addButton(Q(n.c_str()), QMessageBox::ActionRole));
  box.setDefaultButton(buttons[0]);
  // Esc and the close box answer the last button: the Cancel of every box that has one (OK / Cancel,
  // Save / Discard / Cancel).
  box.setEscapeButton(buttons[static_cast<size_t>(last)]);
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return last;
}

void xvt_dm_post_note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Box("note", QMessageBox::Information, fmt, ap);
  va_end(ap);
}

void xvt_dm_post_warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Box("warning", QMessageBox::Warning, fmt, ap);
  va_end(ap);
}

void xvt_dm_post_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Box("error", QMessageBox::Critical, fmt, ap);
  va_end(ap);
}

void xvt_dm_post_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Box("message", QMessageBox::NoIcon, fmt, ap);
  va_end(ap);
}

char* xvt_dm_post_string_prompt(const char* message, char* response, int size) {
  EnsureApp(0, nullptr);
  if (!response || size <= 0) return nullptr;
  xvt_test::Answer a;
  std::string result;
  if (Scripted("prompt", message ? message : "", {}, &a, xvt_test::Answer{0, false, {}})) {
    if (!a.ok) return nullptr;
    result = a.text;
  } else {
    bool ok = false;
    QString t = QInputDialog::getText(Owner(), Title(), Q(message), QLineEdit::Normal,
                                      QString::fromUtf8(response, static_cast<int>(strnlen(response, static_cast<size_t>(size)))), &ok);
    if (!ok) return nullptr;
    result = U(t);
  }
  CopyOut(result, response, size);
  return response;
}

void xvt_dm_post_fatal_exit(const char* fmt, ...) {
  EnsureApp(0, nullptr);
  va_list ap;
  va_start(ap, fmt);
  std::string text = Format(fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  xvt_test::Answer a;
  if (!Scripted("fatal", text, {}, &a, xvt_test::Answer{})) {
    QMessageBox box(QMessageBox::Critical, Title(), Q(text.c_str()), QMessageBox::Ok, Owner());
    box.exec();
  }
  std::_Exit(EXIT_FAILURE);
}

void xvt_dm_post_about_box(void) {
  EnsureApp(0, nullptr);
  std::string text = S().applName;
  xvt_test::Answer a;
  if (Scripted("about", text, {}, &a, xvt_test::Answer{})) return;
  QMessageBox::about(Owner(), Title(), Q(text.c_str()));
}

// C++ helpers of the file choosers (they return Qt types).
extern "C++" {
namespace {
QFileDialog* gChoiceDialog = nullptr;
// The last file dialog closed, until it is destroyed.
QPointer<QFileDialog> gClosedChoice;

QString FilterText(const XvtFileFilter& f) {
  QString patterns = Q(f.pattern.c_str());
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  return Q(f.description.c_str()) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The extension a name saved under the filter takes: its first pattern's ("*.tyi" gives "tyi");
// empty for a filter of every file.
QString FilterExtension(const XvtFileFilter& f) {
  const std::string first = f.pattern.substr(0, f.pattern.find(';'));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return {};
  const QString ext = Q(first.c_str() + 2);
  return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ? QString() : ext;
}

// The name with the extension in place of its own (a name without one gets it).
QString WithExtension(const QString& name, const QString& ext) {
  if (ext.isEmpty() || name.isEmpty()) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  return stem + QLatin1Char('.') + ext;
}
}  // namespace
}  // extern "C++"

void* xvt_file_choice_widget() { return gChoiceDialog; }

void xvt_file_set_type_name(const char* extension, const char* name) {
  if (!extension || !*extension || !name) return;
  FileTypeNames().names_.insert(QString::fromUtf8(extension).toLower(), QString::fromUtf8(name));
}

namespace {
// Where a file dialog given no folder starts: the user's pictures folder, else the home folder
// (never the folder the program was started from).
QString UsersFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}
}  // namespace

FL_STATUS xvt_dm_post_file_choice(XvtFileChoice* c) {
  EnsureApp(0, nullptr);
  if (!c) return FL_BAD;
  c->chosen.clear();
  xvt_test::Answer a;
  if (!S().realFileDialogs &&
      Scripted(c->save ? "save" : "open", c->title, {}, &a, xvt_test::Answer{0, false, {}})) {
    if (!a.ok) return FL_CANCEL;
    std::istringstream lines(a.text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) c->chosen.push_back(line);
    if (a.button > 0) c->filterIndex = a.button;
    return c->chosen.empty() ? FL_CANCEL : FL_OK;
  }
  // Closed, the dialog is destroyed once the event loop comes round again (its own settings are
  // written and its folder watcher stopped then): what the choice starts comes first. One still
  // waiting goes now, so that this one reads what it wrote.
  delete gClosedChoice.data();
  const auto later = [](QFileDialog* d) {
    gClosedChoice = d;
    d->deleteLater();
  };
  const std::unique_ptr<QFileDialog, decltype(later)> owned(
      new QFileDialog(Owner(), Q(c->title.c_str()), c->folder.empty() ? UsersFolder() : Q(c->folder.c_str())), later);
  QFileDialog& dialog = *owned;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(c->save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(c->save ? QFileDialog::AnyFile : c->multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QStringList filters;
  for (const XvtFileFilter& f : c->filters) filters << FilterText(f);
  QString extension;
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int i = std::max(1, std::min(c->filterIndex, int32_t(filters.size()))) - 1;
    dialog.selectNameFilter(filters[i]);
    if (c->save) extension = FilterExtension(c->filters[size_t(i)]);
  }
  if (c->save) {
    // The name proposed and the name typed take the chosen type's extension: a photo's own name
    // is never proposed for a file of another type.
    dialog.setDefaultSuffix(extension);
    const std::vector<XvtFileFilter> given = c->filters;
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, given, filters](const QString& f) {
      const qsizetype at = filters.indexOf(f);
      const QString ext = at >= 0 ? FilterExtension(given[size_t(at)]) : QString();
      dialog.setDefaultSuffix(ext);
      if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !ext.isEmpty())
        name->setText(WithExtension(name->text(), ext));
    });
  }
  if (!c->initialName.empty())
    dialog.selectFile(c->save ? WithExtension(Q(c->initialName.c_str()), extension) : Q(c->initialName.c_str()));
  PrepareFileDialog(dialog);
  void* form = c->form ? xvt_file_form_attach(&dialog, *c->form, &c->hook) : nullptr;
  gChoiceDialog = &dialog;
  const int result = dialog.exec();
  gChoiceDialog = nullptr;
  if (form) xvt_file_form_detach(form);
  if (result != QDialog::Accepted) return FL_CANCEL;
  for (const QString& f : dialog.selectedFiles()) c->chosen.push_back(U(f));
  const int chosenFilter = int(filters.indexOf(dialog.selectedNameFilter()));
  if (chosenFilter >= 0) c->filterIndex = chosenFilter + 1;
  return c->chosen.empty() ? FL_CANCEL : FL_OK;
}

FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, const char* prompt) {
  return FileDialog("open", fs, prompt, false);
}

FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, const char* prompt) {
  return FileDialog("save", fs, prompt, true);
}

FL_STATUS xvt_dm_post_dir_sel(char* path, long size, const char* prompt) {
  EnsureApp(0, nullptr);
  if (!path || size <= 0) return FL_BAD;
  xvt_test::Answer a;
  std::string chosen;
  if (Scripted("folder", prompt ? prompt : "", {}, &a, xvt_test::Answer{0, false, {}})) {
    if (!a.ok) return FL_CANCEL;
    chosen = a.text;
  } else {
    QString dir = QFileDialog::getExistingDirectory(Owner(), Q(prompt), Q(path), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return FL_CANCEL;
    chosen = U(dir);
  }
  if (chosen.empty()) return FL_CANCEL;
  if (chosen.size() >= size_t(size)) return FL_BAD;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return FL_OK;
}

XVT_BOOLEAN xvt_dm_post_page_setup(PRINT_RCD* prec) {
  EnsureApp(0, nullptr);
  if (!xvt_print_is_valid(prec)) return FALSE;
  xvt_test::Answer a;
  if (Scripted("page_setup", prec->printer, {}, &a, xvt_test::Answer{0, false, {}}))
    return a.ok ? TRUE : FALSE;
  QPrinter printer;
  if (prec->printer[0]) printer.setPrinterName(QString::fromUtf8(prec->printer));
  else printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageOrientation(prec->orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPageSetupDialog dlg(&printer, Owner());
  if (dlg.exec() != QDialog::Accepted) return FALSE;
  prec->orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
  return TRUE;
}

}  // extern "C"

int MessageBoxA(long nativeWindow, const char* text, const char* caption, UINT type) {
  (void)type;
  EnsureApp(0, nullptr);
  xvt_test::Answer a;
  if (Scripted("message box", std::string(caption ? caption : "") + ": " + (text ? text : ""), {}, &a,
               xvt_test::Answer{}))
    return IDOK;
  QWidget* owner = xvt_native_widget(xvt_native_window(nativeWindow));
  QMessageBox box(QMessageBox::Warning, Q(caption ? caption : ""), Q(text ? text : ""), QMessageBox::Ok,
                  owner ? owner->window() : Owner());
  box.exec();
  return IDOK;
}

namespace {
QDialog* gPrintDialog = nullptr;
}  // namespace

void* xvt_print_dialog_widget() { return gPrintDialog; }

XVT_BOOLEAN xvt_dm_post_print(XvtPrintChoice* choice, XVT_BOOLEAN setup, const XvtPrintDialogHooks* hooks) {
  EnsureApp(0, nullptr);
  if (!choice) return FALSE;
  const XvtPrintChoice start = *choice;
  XvtPrintChoice result = start;
  bool ok = false;
  xvt_test::Answer a;
  const bool withPanel = !setup && hooks && hooks->panel;
  XvtPrintPanel* panel = nullptr;
  if (!S().realPrintDialogs &&
      Scripted(setup ? "print_setup" : "print", start.printer, {}, &a, xvt_test::Answer{0, false, {}})) {
    if (hooks && hooks->init) hooks->init(hooks->data, start);
    if (withPanel && hooks->panel_init) hooks->panel_init(hooks->data, nullptr, start);
    ok = a.ok;
    if (ok && !PrintChoices().empty()) {
      result = PrintChoices().front();
      PrintChoices().pop_front();
    }
  } else {
    QPrinter printer(QPrinter::HighResolution);
    ToPrinter(start, printer);
    std::unique_ptr<QDialog> dlg;
    if (setup) {
      dlg = std::make_unique<QPageSetupDialog>(&printer, Owner());
    } else {
      auto print = std::make_unique<QPrintDialog>(&printer, Owner());
      print->setOption(QAbstractPrintDialog::PrintToFile, start.offer.printToFile);
      print->setOption(QAbstractPrintDialog::PrintSelection, start.offer.selection);
      print->setOption(QAbstractPrintDialog::PrintPageRange, start.offer.pages);
      print->setOption(QAbstractPrintDialog::PrintCollateCopies, start.offer.copies);
      if (start.offer.pages) print->setMinMax(start.offer.minPage, std::max(start.offer.minPage, start.offer.maxPage));
      if (withPanel) panel = AttachPrintPanel(print.get(), *hooks, start);
      dlg = std::move(print);
    }
    if (hooks && hooks->init) hooks->init(hooks->data, start);
    if (panel && hooks->panel_init) hooks->panel_init(hooks->data, panel, start);
    gPrintDialog = setup ? nullptr : dlg.get();
    ok = dlg->exec() == QDialog::Accepted;
    gPrintDialog = nullptr;
    if (ok) FromPrinter(printer, setup, &result);
  }
  if (withPanel && hooks->panel_end) hooks->panel_end(hooks->data, panel, ok);
  DetachPrintPanel(panel);
  if (hooks && hooks->close) hooks->close(hooks->data, ok);
  if (!ok) return FALSE;
  // What the dialog did not offer stays as it was.
  if (!setup) {
    if (!start.offer.copies) result.copies = start.copies, result.collate = start.collate;
    if (!start.offer.printToFile) result.printToFile = false;
    if (!result.printToFile) result.outputFile.clear();
    if ((result.range == XvtPrintChoice::kPages && !start.offer.pages) ||
        (result.range == XvtPrintChoice::kSelection && !start.offer.selection))
      result.range = XvtPrintChoice::kAll;
  }
  result.offer = start.offer;
  *choice = result;
  return TRUE;
}

// ---- The common colour dialog ----

namespace {
DWORD ToColorRef(const QColor& c)
{
  return static_cast<DWORD>(c.red()) | static_cast<DWORD>(c.green()) << 8 | static_cast<DWORD>(c.blue()) << 16;
}
QColor FromColorRef(DWORD v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
}  // namespace

BOOL ChooseColorA(CHOOSECOLORA* cc) {
  using namespace xvt;
  EnsureApp(0, nullptr);
  if (!cc) return FALSE;
  const QColor initial = (cc->Flags & CC_RGBINIT) ? FromColorRef(cc->rgbResult) : QColor(Qt::black);
  xvt_test::Answer a;
  if (Scripted("color", U(initial.name()), {}, &a, xvt_test::Answer{0, false, {}})) {
    const QColor chosen(QString::fromStdString(a.text));
    if (!a.ok || !chosen.isValid()) return FALSE;
    cc->rgbResult = ToColorRef(chosen);
    return TRUE;
  }
  QColorDialog dialog(initial, Owner());
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(cc->lpCustColors[i]));
  if (dialog.exec() != QDialog::Accepted) return FALSE;
  cc->rgbResult = ToColorRef(dialog.selectedColor());
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = ToColorRef(QColorDialog::customColor(i));
  return TRUE;
}
