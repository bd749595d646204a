// A test held for ever inside a window's own loop (a modal dialog or a menu that the test's input
// never reached) would hold the whole pass until its time-out, naming nothing. After ten minutes
// the watch fails the test and closes the modal windows and menus in its way; when that does not
// free it within five more, the pass ends at once, naming the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class HangWatch : public testing::EmptyTestEventListener {
public:
    HangWatch() : thread_([this] { Watch(); }) {}
    ~HangWatch() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void OnTestStart(const testing::TestInfo& info) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        running_ = true;
        ++generation_;
        changed_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        ++generation_;
        changed_.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || running_; });
            if (stop_)
                return;
            const unsigned long test = generation_;
            const auto moved = [&] { return stop_ || generation_ != test; };
            if (changed_.wait_for(lock, std::chrono::minutes(10), moved))
                continue;
            std::fprintf(stderr, "%s has run for ten minutes: closing its modal windows and menus\n", name_.c_str());
            if (QCoreApplication* app = QCoreApplication::instance())
                // Carried out when the main loop next runs: by then the held test may have ended on
                // its own, and the test after it is none of the watch's business.
                QMetaObject::invokeMethod(app, [this, test] {
                    {
                        std::lock_guard<std::mutex> still(mutex_);
                        if (generation_ != test)
                            return;
                    }
                    CloseWhatHolds();
                }, Qt::QueuedConnection);
            if (changed_.wait_for(lock, std::chrono::minutes(5), moved))
                continue;
            std::fprintf(stderr, "%s still runs after fifteen minutes: the pass ends here\n", name_.c_str());
            std::fflush(stderr);
            _exit(1);
        }
    }
    static void CloseWhatHolds()
    {
        ADD_FAILURE() << "the test was held for ten minutes; its modal windows and menus were closed";
        while (QWidget* popup = QApplication::activePopupWidget())
            if (!popup->close())
                break;
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    bool running_ = false;
    bool stop_ = false;
    unsigned long generation_ = 0;
    std::thread thread_;
};

const bool installed = (testing::UnitTest::GetInstance()->listeners().Append(new HangWatch), true);

}  // namespace
