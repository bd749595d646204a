// The cloning window opened from the project's Photo menu on the selected photo: the source point
// clicked with the source tool, strokes painted with the clone brush, OK, Cancel and Reset.
#include <QImage>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../projectwin/PhotoToolFixture.h"
#include "app/InstanceChannel.h"
#include "support/Await.h"
#include "support/Keys.h"
#include "engine/images/MaskClone.h"
#include "tools/edit/CloningWindow.h"
#include "ui/CloningToolBar.h"
#include "ui/PaletteImageButton.h"
#include "xvt/xvt_test.h"

namespace {

class CloningWindowTest : public pwtest::PhotoToolTest {
protected:
    void SetUp() override
    {
        PhotoToolTest::SetUp();
        RegisterCloningWindow();
        Settle();
    }
    void TearDown() override
    {
        GetProjectToolSlots().openCloning = nullptr;
        PhotoToolTest::TearDown();
    }

    TCloningWin* Window() const { return pwtest::OpenWindow<TCloningWin>(doc_); }
    // Keys sent before the window is the active one reach its views wrongly: false, the window
    // cancelled, when it never becomes the active one.
    bool UntilActive(TCloningWin* w)
    {
        if (Await([&] { return xvt_test::IsActive(w->GetOwnXVTWindow()); }))
            return true;
        ADD_FAILURE() << "the cloning window never became the active one";
        ClickButton(w, TCloningWin::kCancel);
        return false;
    }
    // A point of the picture (document pixels) in the window.
    static QPoint At(TCloningWin* w, double x, double y)
    {
        CloningView* v = w->GetView();
        const CPoint p = v->DocToViewPoint(CPoint(x, y));
        const CRect f = v->GetGlobalFrame();
        return QPoint(int(f.left + p.x), int(f.top + p.y));
    }
    static void Click(TCloningWin* w, const QPoint& p)
    {
        xvt_test::MouseDown(w->GetOwnXVTWindow(), p.x(), p.y());
        xvt_test::MouseUp(w->GetOwnXVTWindow(), p.x(), p.y());
        xvt_test::Settle();
    }
    static void Stroke(TCloningWin* w, const QPoint& a, const QPoint& b)
    {
        WINDOW win = w->GetOwnXVTWindow();
        xvt_test::MouseDown(win, a.x(), a.y());
        for (int i = 1; i <= 8; ++i)
            xvt_test::MouseMove(win, a.x() + (b.x() - a.x()) * i / 8, a.y() + (b.y() - a.y()) * i / 8);
        xvt_test::MouseUp(win, b.x(), b.y());
        xvt_test::Settle();
    }
    // The source point clicked at src (document pixels) and a stroke from a to b; the source
    // cursor's crosshair lies 16 units right of and below its hot spot.
    // Photo > Cloning...: the source, one stroke, then the window ended with `button`.
    void CloneOnce(CPoint src, CPoint a, CPoint b, long button)
    {
        RunTool(258, [&] {
            TCloningWin* w = Window();
            ASSERT_NE(w, nullptr);
            SourceAndStroke(w, src, a, b);
            ClickButton(w, button);
        });
    }
    void SourceAndStroke(TCloningWin* w, CPoint src, CPoint a, CPoint b, int passes = 3)
    {
        const float z = w->GetView()->GetZoom();
        const QPoint s = At(w, src.x - 16 / z, src.y - 16 / z);
        Click(w, s);
        // Back and forth: the strokes of one group add their coverage (pressure 50 is 35 of 255 a dab).
        for (int i = 0; i < passes; ++i)
            Stroke(w, At(w, i % 2 ? b.x : a.x, a.y), At(w, i % 2 ? a.x : b.x, b.y));
    }
    static bool Enabled(TPictureItem* item)
    {
        auto* b = dynamic_cast<PaletteImageButton*>(item);
        return b && b->VisualState() != 2;
    }
    std::array<uint8_t, 4> Pixel(int x, int y) const
    {
        std::array<uint8_t, 4> p{};
        const int32_t level = Picture()->Level();
        Picture()->SetLevel(0);
        Picture()->ReadPixel(x << 12, y << 12, p.data());
        Picture()->SetLevel(level);
        return p;
    }
};

TEST_F(CloningWindowTest, PanelStartsWithTheSourceToolAndAClickInsideEnablesTheBrush)
{
    bool checked = false;
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        checked = true;
        CloningToolPanel* panel = w->GetPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_NE(dynamic_cast<CloneSourceTool*>(w->GetView()->GetToolHandler()), nullptr);
        EXPECT_FALSE(Enabled(panel->GetItem(CloningToolPanel::kClone)));
        // The whole photo shows, as large as the view holds with a margin of 24 across and 48 down,
        // centred.
        const CRect shown = w->GetView()->DocToViewRect(w->GetView()->GetImageRect());
        const CRect view = w->GetView()->GetSizeRect();
        const CRect image = w->GetView()->GetImageRect();
        const float fit = std::min((view.Width() - 24) / image.Width(), (view.Height() - 48) / image.Height());
        EXPECT_NEAR(w->GetView()->GetZoom(), fit, 1e-4);
        EXPECT_NEAR(shown.left + shown.right, view.left + view.right, 1.0f);
        EXPECT_NEAR(shown.top + shown.bottom, view.top + view.bottom, 1.0f);
        // Around the photo the view shows the dimmed ground of a page's surround, on all four sides.
        const QImage drawn = xvt_test::BackingImage(w->GetOwnXVTWindow());
        const CRect f = w->GetView()->GetGlobalFrame();
        const QPoint middle(int(f.left + (shown.left + shown.right) / 2), int(f.top + (shown.top + shown.bottom) / 2));
        for (const QPoint p : {QPoint(int(f.left + shown.left / 2), middle.y()),
                               QPoint(int(f.left + (shown.right + view.right) / 2), middle.y()),
                               QPoint(middle.x(), int(f.top + shown.top / 2)),
                               QPoint(middle.x(), int(f.top + (shown.bottom + view.bottom) / 2))})
            EXPECT_EQ(drawn.pixel(p) & 0xFFFFFF, 0x999999u) << p.x() << ", " << p.y();
        // A click outside the picture beeps and leaves the source tool.
        const QPoint outside = At(w, 0, 0) + QPoint(-4, 0);
        if (outside.x() > w->GetView()->GetGlobalFrame().left)
            Click(w, outside);
        EXPECT_FALSE(w->GetView()->SourceSet());
        Click(w, At(w, 40, 40));
        EXPECT_TRUE(w->GetView()->SourceSet());
        EXPECT_TRUE(Enabled(panel->GetItem(CloningToolPanel::kClone)));
        EXPECT_NE(dynamic_cast<CloneBrushTool*>(w->GetView()->GetToolHandler()), nullptr);
        ClickButton(w, TCloningWin::kCancel);
    });
    EXPECT_TRUE(checked);
}

// While the button is down the brush's circle is drawn as far out as a dab reaches: the brush size
// (30 view pixels for the brushes slider at 30), not half of it.
TEST_F(CloningWindowTest, TheBrushCircleReachesAsFarAsTheDab)
{
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetTopBar(), nullptr);
        ASSERT_EQ(int(w->GetTopBar()->GetBrushSize()), 30);
        const float z = w->GetView()->GetZoom();
        Click(w, At(w, 30 - 16 / z, 60 - 16 / z));
        ASSERT_NE(dynamic_cast<CloneBrushTool*>(w->GetView()->GetToolHandler()), nullptr);
        const WINDOW win = w->GetOwnXVTWindow();
        const QPoint p = At(w, 100, 60);
        const QImage before = xvt_test::BackingImage(win);
        xvt_test::MouseDown(win, p.x(), p.y());
        xvt_test::Settle();
        const QImage during = xvt_test::BackingImage(win);
        // Straight above the press: a ring at 30 pixels, none at 15.
        const auto changed = [&](int from, int to) {
            for (int d = from; d <= to; ++d)
                for (int dx = -1; dx <= 1; ++dx)
                    if (before.pixel(p.x() + dx, p.y() - d) != during.pixel(p.x() + dx, p.y() - d))
                        return true;
            return false;
        };
        EXPECT_TRUE(changed(29, 31)) << "no circle at the dab's reach";
        EXPECT_FALSE(changed(13, 17)) << "a circle of half the dab's reach";
        xvt_test::MouseUp(win, p.x(), p.y());
        xvt_test::Settle();
        ClickButton(w, TCloningWin::kCancel);
    });
}

TEST_F(CloningWindowTest, StrokeCopiesTheSourceAreaAndOkIsOneUndoableStep)
{
    const std::size_t before = doc_->GetUndoCount();
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        // The brushes slider at 30 gives a brush of 30 view pixels.
        SourceAndStroke(w, CPoint(30, 60), CPoint(100, 60), CPoint(120, 60));
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
            w->GetView()->StopTool();
            xvt_test::Settle();
            xvt_test::BackingImage(w->GetOwnXVTWindow()).save(QString(dir) + "/cloning-window.png");
        }
        ClickButton(w, TCloningWin::kOk);
    });
    Settle();
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::BackingImage(Native(doc_)).save(QString(dir) + "/cloning-after.png");
    ASSERT_EQ(doc_->GetUndoCount(), before + 1);
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Cloning");
    ASSERT_TRUE(Picture()->cloningOverlay.Get() != nullptr);
    // Along the stroke the photo shows the pixels 70 to the left (red across, green down).
    for (int x : {104, 110, 116}) {
        const auto d = Pixel(x, 60), s = Pixel(x - 70, 60);
        for (int c = 1; c < 4; ++c)
            EXPECT_NEAR(d[c], s[c], 4) << x << " " << c;
    }
    // Away from the stroke nothing changed.
    const auto far = Pixel(100, 100);
    std::array<uint8_t, 4> own{};
    Picture()->ReadImage1(100 << 12, 100 << 12, own.data());
    EXPECT_NEAR(far[1], own[1], 1);
    Choose(doc_, 32026);
    Settle();
    EXPECT_TRUE(Picture()->cloningOverlay.Get() == nullptr);
}

TEST_F(CloningWindowTest, CancelRestoresTheOverlayOfTheOpening)
{
    CloneOnce(CPoint(30, 60), CPoint(100, 60), CPoint(120, 60), TCloningWin::kOk);
    Settle();
    const PSmartPtr first = Picture()->cloningOverlay;
    ASSERT_TRUE(first.Get() != nullptr);
    const std::size_t steps = doc_->GetUndoCount();
    const auto kept = Pixel(110, 60);
    CloneOnce(CPoint(130, 100), CPoint(40, 30), CPoint(60, 30), TCloningWin::kCancel);
    Settle();
    EXPECT_EQ(Picture()->cloningOverlay.Get(), first.Get());
    EXPECT_EQ(doc_->GetUndoCount(), steps);
    EXPECT_EQ(Pixel(110, 60), kept);
}

TEST_F(CloningWindowTest, ResetAskedTwiceKeepsThenRemovesTheCloning)
{
    CloneOnce(CPoint(30, 60), CPoint(100, 60), CPoint(120, 60), TCloningWin::kOk);
    Settle();
    const PSmartPtr first = Picture()->cloningOverlay;
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        xvt_test::PushAnswer({1, true, ""});
        ClickButton(w, TCloningWin::kReset);
        EXPECT_FALSE(w->IsClosing());
        EXPECT_EQ(Picture()->cloningOverlay.Get(), first.Get());
        xvt_test::PushAnswer({0, true, ""});
        ClickButton(w, TCloningWin::kReset);
    });
    Settle();
    EXPECT_TRUE(Picture()->cloningOverlay.Get() == nullptr);
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Cloning Reset");
    Choose(doc_, 32026);
    Settle();
    EXPECT_EQ(Picture()->cloningOverlay.Get(), first.Get());
}

// Two cloning steps saved with the project and opened again: the same stages with the same
// values, and the photo reads the same pixels.
TEST_F(CloningWindowTest, ClonedPhotoSavedAndOpenedAgainIsTheSame)
{
    for (const auto& [src, a, b] : {std::array<CPoint, 3>{CPoint(30, 60), CPoint(100, 60), CPoint(120, 60)},
                                    std::array<CPoint, 3>{CPoint(130, 100), CPoint(40, 30), CPoint(60, 30)}})
        CloneOnce(src, a, b, TCloningWin::kOk);
    Settle();
    auto stages = [](TImagePicture* p) {
        std::vector<std::array<double, 6>> out;
        for (auto* s = p ? dynamic_cast<MaskClone*>(p->cloningOverlay.Get()) : nullptr; s;
             s = dynamic_cast<MaskClone*>(s->Next().Get()))
            out.push_back({double(s->x0), double(s->y0), double(s->scale), double(s->dx),
                           double(s->dy), double(s->factor)});
        return out;
    };
    auto pixels = [this] {
        std::vector<std::array<uint8_t, 4>> out;
        for (int y = 0; y < 120; y += 1)
            for (int x = 0; x < 160; x += 1)
                out.push_back(Pixel(x, y));
        return out;
    };
    const auto made = stages(Picture());
    ASSERT_EQ(made.size(), 2u);
    const auto cloned = pixels();
    xvt_test::PushAnswer({0, true, File("cloned.voxa")});
    Choose(doc_, 32005);
    ASSERT_EQ(doc_->GetFileName(), File("cloned.voxa"));
    photo_ = GraphicObjectRef();
    doc_->SetModified(0);
    delete doc_;
    doc_ = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(doc_, "cloned.voxa", -1, File("cloned.voxa")));
    Settle();
    doc_->SelectAll();
    Settle();
    ASSERT_NE(Picture(), nullptr);
    EXPECT_EQ(stages(Picture()), made);
    const auto reopened = pixels();
    int worst = 0, differ = 0;
    for (size_t i = 0; i < cloned.size(); ++i)
        for (int c = 1; c < 4; ++c) {
            const int d = std::abs(int(reopened[i][c]) - int(cloned[i][c]));
            worst = std::max(worst, d);
            differ += d != 0;
        }
    EXPECT_EQ(worst, 0) << differ;
    // The reopened cloning is the photo's own: Reset removes it.
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        xvt_test::PushAnswer({0, true, ""});
        ClickButton(w, TCloningWin::kReset);
    });
    Settle();
    EXPECT_TRUE(Picture()->cloningOverlay.Get() == nullptr);

    // The same file with a stage whose factor is 0 (no copy can be made from it): the project
    // opens with its photo, which comes without the cloning.
    std::string bytes;
    {
        std::ifstream in(File("cloned.voxa"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = bytes.find("MCLN0001");
    ASSERT_NE(at, std::string::npos);
    const std::size_t factor = at + 12 + 8 + 1 + std::size_t(uint8_t(bytes[at + 20])) + 8;
    bytes.replace(factor, 4, std::string(4, '\0'));
    std::ofstream(File("damaged.voxa"), std::ios::binary) << bytes;
    doc_->SetModified(0);
    delete doc_;
    doc_ = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(doc_, "damaged.voxa", -1, File("damaged.voxa")));
    Settle();
    doc_->SelectAll();
    Settle();
    ASSERT_NE(Picture(), nullptr);
    EXPECT_TRUE(Picture()->cloningOverlay.Get() == nullptr);
    std::array<uint8_t, 4> own{};
    Picture()->SetLevel(0);
    ASSERT_TRUE(Picture()->ReadImage1(110 << 12, 60 << 12, own.data()));
    EXPECT_EQ(Pixel(110, 60), own);
}

// The window's keys: Tab goes from the picture to the brush bar's three value fields in turn and
// from the last back to the picture; Back-tab goes the other way; a value typed into a field is
// the brush's.
TEST_F(CloningWindowTest, TabMovesBetweenThePictureAndTheBrushFields)
{
    bool checked = false;
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        CloningToolBar* bar = w->GetTopBar();
        ASSERT_NE(bar, nullptr);
        const std::vector<std::pair<CView*, const char*>> places = {{w, "picture"},
                                                                    {bar->GetBrushesField(), "brushes"},
                                                                    {bar->GetPressureField(), "pressure"},
                                                                    {bar->GetScaleField(), "scale"}};
        const auto focused = [&]() -> std::string {
            const WINDOW focus = xvt_scr_get_focus_vobj();
            for (const auto& [view, name] : places)
                if (view && view->GetFocusObject() == focus)
                    return name;
            return "elsewhere";
        };
        const auto press = [&](bool back = false) {
            keys::Tab(back);
            return focused();
        };
        if (!UntilActive(w))
            return;
        EXPECT_EQ(focused(), "picture");
        EXPECT_EQ(press(), "brushes");
        EXPECT_EQ(press(), "pressure");
        EXPECT_EQ(press(), "scale");
        EXPECT_EQ(press(), "picture");
        EXPECT_EQ(press(true), "scale");
        EXPECT_EQ(press(true), "pressure");
        EXPECT_EQ(press(true), "brushes");
        EXPECT_EQ(press(true), "picture");
        EXPECT_EQ(press(true), "scale");
        // A size typed into the brushes field, then Tab: the brush has that size.
        EXPECT_EQ(press(), "picture");
        EXPECT_EQ(press(), "brushes");
        for (int i = 0; i < 3; ++i)
            keys::Press(Qt::Key_Backspace);
        keys::Type("45");
        EXPECT_EQ(press(), "pressure");
        EXPECT_DOUBLE_EQ(bar->GetBrushSize(), 45);
        checked = true;
        ClickButton(w, TCloningWin::kCancel);
    });
    EXPECT_TRUE(checked);
}

// Another start of the program knocks at the running copy's request socket, as it does to hand
// over its files: the program comes forward, and the brush field being typed into keeps the keys.
TEST_F(CloningWindowTest, AFieldKeepsTheKeysWhenAnotherStartKnocks)
{
    bool checked = false;
    RunTool(258, [&] {
        TCloningWin* w = Window();
        ASSERT_NE(w, nullptr);
        CloningToolBar* bar = w->GetTopBar();
        ASSERT_NE(bar, nullptr);
        CView* brushes = bar->GetBrushesField();
        ASSERT_NE(brushes, nullptr);
        const InstanceServer& server = app_->GetRequestServer();
        if (!server.IsListening()) {
            ADD_FAILURE() << "the program does not listen for another start";
            ClickButton(w, TCloningWin::kCancel);
            return;
        }
        if (!UntilActive(w))
            return;
        EXPECT_TRUE(keys::Tab());
        EXPECT_EQ(xvt_scr_get_focus_vobj(), brushes->GetFocusObject());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        server.Path().copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::shutdown(fd, SHUT_WR);
        // The copy closes a connection that sent nothing once it has served it.
        EXPECT_TRUE(Await([fd] {
            char c;
            return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
        }));
        ::close(fd);
        // The windows' activations that the knock queued have arrived.
        xvt_test::Settle();
        EXPECT_EQ(xvt_scr_get_focus_vobj(), brushes->GetFocusObject());
        EXPECT_TRUE(xvt_test::IsActive(w->GetOwnXVTWindow()));
        // What is typed next is the brush's size.
        for (int i = 0; i < 3; ++i)
            keys::Press(Qt::Key_Backspace);
        keys::Type("45");
        EXPECT_TRUE(keys::Tab());
        EXPECT_DOUBLE_EQ(bar->GetBrushSize(), 45);
        checked = true;
        ClickButton(w, TCloningWin::kCancel);
    });
    EXPECT_TRUE(checked);
}

}  // namespace
