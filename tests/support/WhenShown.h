#pragma once
// Acts on a dialog of a modal loop once that dialog is shown, whatever ran the event loop before it;
// a dialog still open after the common patience is rejected and the test fails, so that a missed
// answer ends the loop instead of hanging the run.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "x11/Patience.h"

class WhenShown : public QObject {
public:
    WhenShown(QString objectName, std::function<void(QDialog*)> action)
        : name_(std::move(objectName)), action_(std::move(action))
    {
        qApp->installEventFilter(this);
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name_ && d->isVisible()) {
                    ADD_FAILURE() << "the dialog " << name_.toStdString() << " was not answered";
                    d->reject();
                }
        });
        guard_.start(kPatienceSeconds * 1000);
    }
    ~WhenShown() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* d = qobject_cast<QDialog*>(watched); d && d->objectName() == name_) {
                ++count_;
                // Acted on from the dialog's own loop, once the show has ended.
                QTimer::singleShot(0, this, [this, p = QPointer<QDialog>(d)] {
                    if (p && p->isVisible())
                        action_(p);
                });
            }
        return false;
    }

private:
    QString name_;
    std::function<void(QDialog*)> action_;
    QTimer guard_;
    int count_ = 0;
};
