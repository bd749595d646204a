// The source's own interface: mode, resolution and feeder of the device, then Scan or Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "twain/TwainLibrary.h"

namespace twain {

// Works on the caller's settings in place: the lists fill the boxes, and the choice is written
// back only after Scan. Cancel, a null settings or a missing QApplication returns false with
// *settings as it came. exec() runs its own event loop, so the caller waits here until the dialog
// closes.
bool RunScanDialog(const char* source, ScanSettings* settings)
{
    if (!settings || !qApp)
        return false;
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("ScanSettingsDialog");
    dialog.setWindowTitle(QString::fromUtf8(source ? source : ""));
    dialog.setModal(true);
    auto* form = new QFormLayout;
    auto* mode = new QComboBox(&dialog);
    mode->setObjectName("mode");
    for (const std::string& m : settings->modes)
        mode->addItem(QString::fromStdString(m));
    // A mode that is not in the list leaves the first entry selected, and that entry is then what
    // Scan returns.
    mode->setCurrentText(QString::fromStdString(settings->mode));
    mode->setEnabled(settings->modes.size() > 1);
    form->addRow("Mode:", mode);
    auto* dpi = new QComboBox(&dialog);
    dpi->setObjectName("resolution");
    // Each entry carries the bare number as its data, so the choice is read back without parsing
    // the "dpi" text.
    for (int32_t r : settings->resolutions)
        dpi->addItem(QString("%1 dpi").arg(r), r);
    // findData gives -1 for a resolution that is not offered; the box then stays on its first
    // entry.
    if (const int at = dpi->findData(settings->dpi); at >= 0)
        dpi->setCurrentIndex(at);
    dpi->setEnabled(settings->resolutions.size() > 1);
    form->addRow("Resolution:", dpi);
    QCheckBox* feeder = nullptr;
    if (settings->feeder) {
        feeder = new QCheckBox("Scan every page of the document feeder", &dialog);
        feeder->setObjectName("feeder");
        feeder->setChecked(settings->useFeeder);
        form->addRow(feeder);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* scan = buttons->addButton("Scan", QDialogButtonBox::AcceptRole);
    scan->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    scan->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings->mode = mode->currentText().toStdString();
    // With no resolutions the index is -1, and settings->dpi keeps the value it came with instead
    // of turning into 0.
    if (dpi->currentIndex() >= 0)
        settings->dpi = dpi->currentData().toInt();
    // The box exists just for a device with a feeder, so the null test makes the answer false for
    // the others.
    settings->useFeeder = feeder && feeder->isChecked();
    return true;
}

}  // namespace twain
