// The caller's panel on a tab of the Print dialog: a form of picture buttons, texts and a group box
// built from its control list, and the dialog's own changes handed to the caller with the choice
// the dialog shows at that moment.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <map>

#include "xvt/XvtInternal.h"
#include "xvt/xvt_printers.h"

struct XvtPrintPanel {
  XvtPrintDialogHooks hooks;
  XvtPrintChoice start;
  QPointer<QPrintDialog> dialog;
  QPointer<QWidget> tab;
  std::map<int, QPointer<QWidget>> controls;
  std::vector<QPointer<QDialog>> watched;  // the dialog's sub-dialogs whose closing is reported
  QObject* filter = nullptr;

  XvtPrintChoice Now() const;
  void Command(int id, int notification) {
    if (hooks.panel_command) hooks.panel_command(hooks.data, this, id, notification, Now());
  }
  QWidget* Control(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second.data();
  }
};

namespace xvt {
namespace {

// A button that shows the picture its caller gives, and nothing else.
class PanelPictureButton : public QAbstractButton {
 public:
  PanelPictureButton(XvtPrintPanel* panel, int id, QWidget* parent) : QAbstractButton(parent), panel_(panel), id_(id) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const XvtPrintDialogHooks& h = panel_->hooks;
    XVT_IMAGE picture = h.panel_picture ? h.panel_picture(h.data, panel_, id_) : nullptr;
    if (!picture) return;
    QPainter p(this);
    p.drawImage(QRect(0, 0, 48, 47), ToQImage(picture), QRect(0, 0, 48, 47));
  }

 private:
  XvtPrintPanel* panel_;
  int id_;
};

// Watches the print dialog for its sub-dialogs (the printer's properties) as they are shown.
class SubDialogWatch : public QObject {
 public:
  SubDialogWatch(XvtPrintPanel* panel, QObject* parent) : QObject(parent), panel_(panel) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      auto* sub = qobject_cast<QDialog*>(static_cast<QChildEvent*>(event)->child());
      bool known = false;
      for (const auto& w : panel_->watched) known = known || w == sub;
      if (sub && !known) {
        panel_->watched.emplace_back(sub);
        XvtPrintPanel* panel = panel_;
        QPointer<QPrintDialog> dialog = panel_->dialog;
        // After the dialog has dealt with the closing (a cancelled properties dialog is thrown away).
        QObject::connect(sub, &QDialog::finished, panel_->dialog, [panel, dialog] {
          QTimer::singleShot(0, dialog, [panel] { panel->Command(kXvtPrintPropertiesChanged, 0); });
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  XvtPrintPanel* panel_;
};

}  // namespace

XvtPrintPanel* AttachPrintPanel(QPrintDialog* dialog, const XvtPrintDialogHooks& hooks, const XvtPrintChoice& start) {
  if (!dialog || !hooks.panel) return nullptr;
  auto* panel = new XvtPrintPanel;
  panel->hooks = hooks;
  panel->start = start;
  panel->dialog = dialog;
  const XvtPrintPanelForm& form = *hooks.panel;
  auto* tab = new QWidget;
  tab->setWindowTitle(QString::fromUtf8(form.title.c_str()));
  tab->setMinimumSize(form.width, form.height);
  panel->tab = tab;
  for (const XvtPrintPanelControl& c : form.controls) {
    QWidget* w = nullptr;
    switch (c.kind) {
      case XvtPrintPanelControl::kGroup:
        w = new QGroupBox(QString::fromUtf8(c.text.c_str()), tab);
        break;
      case XvtPrintPanelControl::kPictureButton: {
        auto* b = new PanelPictureButton(panel, c.id, tab);
        b->setAccessibleName(QString::fromUtf8(c.text.c_str()));
        const int id = c.id;
        QObject::connect(b, &QAbstractButton::clicked, tab, [panel, id] { panel->Command(id, 0); });
        w = b;
        break;
      }
      case XvtPrintPanelControl::kText: {
        auto* l = new QLabel(QString::fromUtf8(c.text.c_str()), tab);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
    }
    w->setObjectName(QString::number(c.id));
    w->setGeometry(c.left, c.top, c.width, c.height);
    if (c.kind == XvtPrintPanelControl::kGroup) w->lower();
    w->setVisible(c.visible);
    panel->controls[c.id] = w;
  }
  dialog->setOptionTabs({tab});
  // The options part of the dialog opens with the panel in front.
  if (auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr))
    tabs->setCurrentWidget(tab);
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text().contains(QLatin1String("Options")) && b->text().contains(QLatin1String(">>"))) {
      b->click();
      break;
    }
  if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
    QObject::connect(printers, &QComboBox::currentIndexChanged, tab,
                     [panel] { panel->Command(kXvtPrintPrinterChanged, 0); });
  panel->filter = new SubDialogWatch(panel, tab);
  dialog->installEventFilter(panel->filter);
  return panel;
}

void DetachPrintPanel(XvtPrintPanel* panel) {
  if (!panel) return;
  if (panel->dialog && panel->filter) panel->dialog->removeEventFilter(panel->filter);
  delete panel;
}

}  // namespace xvt

XvtPrintChoice XvtPrintPanel::Now() const {
  XvtPrintChoice c = start;
  if (!dialog) return c;
  if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"))) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printers->currentText());
    c.printer = info.isNull() ? std::string() : info.printerName().toStdString();
    c.driver = info.isNull() ? std::string() : info.makeAndModel().toStdString();
  }
  // The paper and orientation of the printer's properties, once they have been shown and kept.
  if (auto* size = dialog->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
    const QVariant v = size->currentData();
    if (v.canConvert<QPageSize>()) {
      const QPageSize page = v.value<QPageSize>();
      const QSizeF mm = page.size(QPageSize::Millimeter);
      c.paper = XvtPaper{int16_t(page.windowsId()), int32_t(mm.width() * 10 + 0.5), int32_t(mm.height() * 10 + 0.5)};
    }
  }
  if (auto* landscape = dialog->findChild<QRadioButton*>(QStringLiteral("landscape")))
    c.landscape = landscape->isChecked();
  return c;
}

void xvt_print_panel_enable(XvtPrintPanel* panel, int id, bool on) {
  if (QWidget* w = panel ? panel->Control(id) : nullptr) w->setEnabled(on);
}

void xvt_print_panel_show(XvtPrintPanel* panel, int id, bool on) {
  if (QWidget* w = panel ? panel->Control(id) : nullptr) w->setVisible(on);
}

void xvt_print_panel_invalidate(XvtPrintPanel* panel, int id) {
  if (QWidget* w = panel ? panel->Control(id) : nullptr) w->update();
}

