// Pictures of other programs reach a project window on a real X server: one put on the clipboard by
// xclip is pasted with Ctrl+V, one dragged by a second program (this test program started again as
// a drag source) is dropped; both arrive at the project's paste and drop slots as the same bitmap,
// the dropped one with the page point it was dropped at.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "exchange/transfer/DragManager.h"
#include "tools_edit/EditingFixture.h"
#include "xvt/xvt_native.h"
#include "x11/Ping.h"
#include "x11/XInput.h"
#include "x11/XWindows.h"

namespace {

constexpr int kWidth = 30, kHeight = 20;

// Red left half, blue right half; scale times the size of the picture the tests here read.
QImage Picture(int scale = 1)
{
    QImage image(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// The scale a drag source was started with (TESSALY_DRAG_SOURCE_SCALE), else 1.
int SourceScale()
{
    const char* scale = std::getenv("TESSALY_DRAG_SOURCE_SCALE");
    const int n = scale ? std::atoi(scale) : 1;
    return n > 0 && n <= 20 ? n : 1;
}

// The second program: a window at (x, y) that drags the picture when pressed.
class DragSourceWindow : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setImageData(Picture(SourceScale()));
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        QApplication::quit();
    }
};

// Holds once a drag from another program (its window's id) has settled after a move: that program
// has read the move (its answer to a ping), this program has handled what it sent for it (a mark set
// after that answer) and that program has read this program's reply (a ping after a round trip that
// sent the reply). A move before then is lost: the toolkit's drag source sends no position while it
// waits for the reply to the last one, and none later for the moves it read meanwhile.
struct DragSettled {
    std::string source;
    int stage = 0, mark = -1;
    bool operator()()
    {
        if (stage == 0) {
            if (!PingAnswered(source))
                return false;
            mark = PlaceMark();
            stage = 1;
        }
        if (stage == 1) {
            if (!MarkSeen(mark))
                return false;
            SyncWithServer();
            stage = 2;
        }
        return PingAnswered(source);
    }
};

// The second program, this test program started again as the drag source (outside this part's
// shard, which would hold no test of the filter's one), and ended with the test whatever came of
// it, the pointer's button let go: a source left in its drag would keep the pointer, and a button
// left pressed on the X server would eat the next test's click.
class DragSourceProgram {
public:
    DragSourceProgram()
    {
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("GTEST_TOTAL_SHARDS=", 0) != 0 && v.rfind("GTEST_SHARD_INDEX=", 0) != 0)
                env.push_back(v);
        }
        env.push_back("TESSALY_DRAG_SOURCE=1");
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=ForeignDragSource.Serve";
        char* argv[] = {self, filter.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, self, &quiet, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
    }
    ~DragSourceProgram()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Its grab went with it; a button still down is let go.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
            const bool down = r && (r->mask & XCB_BUTTON_MASK_1);
            std::free(r);
            if (down)
                XdotoolNoWait("mouseup 1");
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

class ForeignPictureX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        InstallDragManager();
        EditingTest::SetUp();
        RCT r{40, 300, 440, 700};
        xvt_vobj_move(Native(doc_), &r);
        EXPECT_TRUE(WaitShown(xvt_native_widget(Native(doc_))) && WaitPlaced(xvt_native_widget(Native(doc_))));
        pasted().clear();
        dropped().clear();
        savedPaste_ = GetProjectToolSlots().pastePicture;
        savedDrop_ = GetProjectToolSlots().dropPicture;
        GetProjectToolSlots().dropPicture = [](TVarnekDoc*, const std::string& bitmap, const RealPoint& at) {
            pasted().push_back(bitmap);
            dropped().push_back(at);
            return true;
        };
        savedInsert_ = GetProjectToolSlots().insertImages;
        GetProjectToolSlots().pastePicture = [](TVarnekDoc*, const std::string& bitmap) {
            pasted().push_back(bitmap);
            return true;
        };
        // Paste of a picture is offered when photos can be inserted.
        GetProjectToolSlots().insertImages = [](TVarnekDoc*, const std::vector<std::string>&, uint32_t, bool) {
            return false;
        };
    }
    void TearDown() override
    {
        GetProjectToolSlots().pastePicture = savedPaste_;
        GetProjectToolSlots().dropPicture = savedDrop_;
        GetProjectToolSlots().insertImages = savedInsert_;
        EditingTest::TearDown();
        RemoveDragManager();
    }

    static std::vector<std::string>& pasted()
    {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<RealPoint>& dropped()
    {
        static std::vector<RealPoint> list;
        return list;
    }
    // The bitmap that arrived: its size and the colours of its left and right halves.
    static void ExpectThePicture(const std::string& dib)
    {
        ASSERT_GE(dib.size(), 40u);
        int32_t w = 0, h = 0;
        uint16_t bits = 0;
        std::memcpy(&w, dib.data() + 4, 4);
        std::memcpy(&h, dib.data() + 8, 4);
        std::memcpy(&bits, dib.data() + 14, 2);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(std::abs(h), kHeight);
        ASSERT_TRUE(bits == 24 || bits == 32) << bits;
        const std::size_t header = std::size_t(uint8_t(dib[0]) | uint8_t(dib[1]) << 8);
        const std::size_t px = bits / 8, row = (std::size_t(kWidth) * px + 3) & ~std::size_t(3);
        ASSERT_GE(dib.size(), header + row * kHeight);
        const uint8_t* first = reinterpret_cast<const uint8_t*>(dib.data()) + header;
        // Blue, green, red.
        EXPECT_EQ(first[2], 255);
        EXPECT_EQ(first[0], 0);
        EXPECT_EQ(first[(kWidth - 1) * px], 255);
        EXPECT_EQ(first[(kWidth - 1) * px + 2], 0);
    }

    std::function<bool(TVarnekDoc*, const std::string&)> savedPaste_;
    std::function<bool(TVarnekDoc*, const std::string&, const RealPoint&)> savedDrop_;
    std::function<bool(TVarnekDoc*, const std::vector<std::string>&, uint32_t, bool)> savedInsert_;
};

TEST_F(ForeignPictureX11Test, PictureCopiedByXclipIsPastedWithControlV)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed";
    const std::string png = "/tmp/tessaly-x11-picture-" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(Picture().save(QString::fromStdString(png), "PNG"));
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + png + "'").c_str()), 0);
    // xclip serves the clipboard until it loses it: at the test's end nobody owns it (an owner that
    // no longer answers would hold up the programs of later tests that look at the clipboard).
    struct ClearClipboard {
        ~ClearClipboard()
        {
            QGuiApplication::clipboard()->setText(QStringLiteral("ended"));
            QGuiApplication::clipboard()->clear();
            QCoreApplication::processEvents();
        }
    } clearAtEnd;
    ASSERT_TRUE(WaitShown(xvt_native_widget(Native(doc_))));
    const CRect g = Area()->GetGlobalFrame();
    PNT p{int16_t(g.top + 20), int16_t(g.left + 20)};
    xvt_vobj_translate_points(Native(doc_), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
    // A click on the page, then Ctrl+V once the click is handled.
    EXPECT_TRUE(StepInput({{"mousemove " + std::to_string(p.h) + " " + std::to_string(p.v) + " click 1", {}},
                           {"key ctrl+v", {}}},
                          [this] {
                              app_->ProcessQueuedMessages();
                              return !pasted().empty();
                          }));
    std::remove(png.c_str());
    ASSERT_EQ(pasted().size(), 1u);
    ExpectThePicture(pasted()[0]);
}

TEST_F(ForeignPictureX11Test, PictureDraggedFromAnotherProgramIsDropped)
{
    const DragSourceProgram other;
    ASSERT_GT(other.pid(), 0) << "the drag source did not start";
    // The second program's window is on the screen.
    std::string source;
    ASSERT_TRUE(WaitFor([&] { return !(source = xwindows::Search("^drag source$", true, other.pid())).empty(); }))
        << "the drag source never showed";
    const CRect g = Area()->GetGlobalFrame();
    PNT p{int16_t(g.top + 60), int16_t(g.left + 80)};
    xvt_vobj_translate_points(Native(doc_), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
    const std::string to = std::to_string(p.h) + " " + std::to_string(p.v);
    const std::string mid = std::to_string(p.h) + " " + std::to_string((p.v + 120) / 2);
    // The drag's moves over this program's window as it handles them, and the screen point of the
    // last one.
    struct Overs : QObject {
        int n = 0;
        QPoint at{-1, -1};
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove)
                return false;
            ++n;
            const QPoint local = static_cast<QDropEvent*>(e)->position().toPoint();
            if (auto* w = qobject_cast<QWidget*>(o))
                at = w->mapToGlobal(local);
            else if (auto* window = qobject_cast<QWindow*>(o))
                at = window->mapToGlobal(local);
            return false;
        }
    } overs;
    qApp->installEventFilter(&overs);
    // Each step once the other program has handled the one before (its answer to a ping); each
    // move during the drag once the drag has settled after the move before; the release once this
    // program has had the drag over its window at the last move's point.
    const std::string sourceWindow = source.substr(0, source.find('\n'));
    const auto sourceTook = [sourceWindow] { return PingAnswered(sourceWindow); };
    const QPoint last(p.h + 3, p.v + 3);
    StepInput({{"mousemove --window " + sourceWindow + " 30 30", {}},
               {"mousedown 1", sourceTook},
               {"mousemove_relative 20 20", DragSettled{sourceWindow}},
               {"mousemove " + mid, DragSettled{sourceWindow}},
               {"mousemove " + to, DragSettled{sourceWindow}},
               {"mousemove " + std::to_string(last.x()) + " " + std::to_string(last.y()),
                [&, settled = DragSettled{sourceWindow}]() mutable { return overs.n > 0 && settled(); }},
               {"mouseup 1", [&, settled = DragSettled{sourceWindow}]() mutable { return overs.at == last && settled(); }}},
              [this] {
                  app_->ProcessQueuedMessages();
                  return !pasted().empty();
              });
    qApp->removeEventFilter(&overs);
    ASSERT_EQ(pasted().size(), 1u);
    ExpectThePicture(pasted()[0]);
    // It lands where it was dropped: the page point under the pointer at the release.
    ASSERT_EQ(dropped().size(), 1u);
    const CPoint under = Area()->ViewToDocPoint(CPoint(83, 63));
    EXPECT_NEAR(dropped()[0].x, under.x, 1.5);
    EXPECT_NEAR(dropped()[0].y, under.y, 1.5);
}

// Runs only as the second program of the tests that drag a picture from another program.
TEST(ForeignDragSource, Serve)
{
    if (!std::getenv("TESSALY_DRAG_SOURCE"))
        GTEST_SKIP() << "only as the drag source of another test";
    xvt_test::EnsureApp();
    DragSourceWindow window;
    window.setWindowTitle("drag source");
    window.setGeometry(100, 100, 60, 60);
    window.show();
    QTimer::singleShot(120000, [] { QApplication::quit(); });
    QApplication::exec();
}

}  // namespace
