#pragma once
// Acting on what a test answers (a dialog, a modal loop, a run under way) once it is there,
// whatever ran the event loop before it; what is still open after the common patience is ended
// and the test fails, so that a missed answer ends the loop instead of hanging the run.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CWindow.h"
#include "x11/Patience.h"
#include "xvt/xvt_test.h"

// After the common patience (and again after each further one), end closes what a missed answer
// left open and answers whether there was anything, which fails the test. Stops with the object.
class PatienceGuard {
public:
    PatienceGuard(std::string what, std::function<bool()> end)
    {
        QObject::connect(&timer_, &QTimer::timeout, [what = std::move(what), end = std::move(end)] {
            if (end())
                ADD_FAILURE() << what << " was not answered";
        });
        timer_.start(kPatienceSeconds * 1000);
    }

private:
    QTimer timer_;
};

// Runs action once ready() holds, checked each time the event loop runs (a zero-interval timer that
// stops before it acts), from whichever loop is running then. With end given, a PatienceGuard.
class WhenReady : public QObject {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action, std::function<bool()> end = {},
              std::string what = "the dialog")
        : ready_(std::move(ready)), action_(std::move(action))
    {
        if (end)
            guard_.emplace(std::move(what), std::move(end));
        QObject::connect(&poll_, &QTimer::timeout, this, [this] {
            if (!ready_())
                return;
            poll_.stop();
            acted_ = true;
            action_();
        });
        poll_.start(0);
    }
    bool Acted() const { return acted_; }

private:
    std::function<bool()> ready_;
    std::function<void()> action_;
    QTimer poll_;
    std::optional<PatienceGuard> guard_;
    bool acted_ = false;
};

// Acts on the window of a toolkit modal loop once that loop runs: the top of the desktop's modal
// stack, above the stack the object found, once it is a W (and the given window, when one is
// given; with keys set, once it is also the active window, as for typing into it). The loops still
// running after the common patience are ended.
template <class W = CWindow>
class WhenModal : public WhenReady {
public:
    explicit WhenModal(std::function<void(W*)> action, CWindow* window = nullptr, bool keys = false)
        : WhenModal(Depth(), std::move(action), window, keys)
    {
    }

private:
    WhenModal(std::size_t depth, std::function<void(W*)> action, CWindow* window, bool keys)
        : WhenReady([depth, window, keys] { return Running(depth, window, keys) != nullptr; },
                    [depth, window, keys, action = std::move(action)] {
                        if (W* w = Running(depth, window, keys))
                            action(w);
                    },
                    [depth] {
                        bool ended = false;
                        while (Depth() > depth) {
                            Stack()->RemoveModal(static_cast<CWindow*>(Stack()->GetModalStack().top()));
                            ended = true;
                        }
                        return ended;
                    },
                    "the modal window")
    {
    }
    static COldDesktop* Stack()
    {
        CGlobalClassLib* lib = CGlobalClassLib::Get();
        return lib ? dynamic_cast<COldDesktop*>(lib->GetDesktop()) : nullptr;
    }
    static std::size_t Depth() { return Stack() ? Stack()->GetModalStack().entries() : 0; }
    static W* Running(std::size_t depth, CWindow* window, bool keys)
    {
        if (Depth() <= depth)
            return nullptr;
        auto* top = static_cast<CWindow*>(Stack()->GetModalStack().top());
        if ((window && top != window) || (keys && !xvt_test::IsActive(top->GetOwnXVTWindow())))
            return nullptr;
        return dynamic_cast<W*>(top);
    }
};

// Acts on a Qt dialog of a given object name when Qt's Show event reaches it; such a dialog still
// open after the common patience is rejected.
class WhenShown : public QObject {
public:
    WhenShown(QString objectName, std::function<void(QDialog*)> action)
        : name_(std::move(objectName)), action_(std::move(action)),
          guard_("the dialog " + name_.toStdString(), [name = name_] {
              bool open = false;
              for (QWidget* w : QApplication::topLevelWidgets())
                  if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) {
                      open = true;
                      d->reject();
                  }
              return open;
          })
    {
        qApp->installEventFilter(this);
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
    PatienceGuard guard_;
    int count_ = 0;
};
