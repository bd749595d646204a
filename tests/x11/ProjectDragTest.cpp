// Page objects dragged with the X server's pointer (xdotool) from one project window into another
// through the application's drag manager, and out of the program's area through the system's drag
// and drop into another window.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/OleDropRecorder.h"
#include "exchange/transfer/DragManager.h"
#include "projectwin/ProjectClipboard.h"
#include "tools_edit/EditingFixture.h"
#include "xvt/xvt_oledrag.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"

namespace {

class ProjectDragX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        InstallDragManager();
        EditingTest::SetUp();
        other_ = NewProject(1);
        ASSERT_NE(other_, nullptr);
        AddPhoto(RealRect(20, 20, 60, 50));
        doc_->SelectAll();
        RCT a{40, 20, 400, 420}, b{40, 460, 400, 860};
        xvt_vobj_move(Native(doc_), &a);
        xvt_vobj_move(Native(other_), &b);
        for (WINDOW w : {Native(doc_), Native(other_)})
            EXPECT_TRUE(WaitShown(xvt_native_widget(w)) && WaitPlaced(xvt_native_widget(w)));
        Area()->ZoomToFit();
        OtherArea()->ZoomToFit();
        // Both pages drawn at their new zoom and on the screen.
        FinishPageTiles();
        SyncWithServer();
    }
    void TearDown() override
    {
        EditingTest::TearDown();
        RemoveDragManager();
    }

    static int Count(TVarnekDoc* d) { return d->GetModel()->GetObjectStorage()->ChildCount(); }
    ProjectWorkArea* OtherArea() const { return other_->GetProjectWindow()->GetWorkArea(); }
    // A page point of a project's work area on the screen.
    static QPoint OnScreen(ProjectWorkArea* area, double x, double y)
    {
        const CPoint o = DragManager::ScreenOrigin(area);
        const CPoint v = area->DocToViewPoint(CPoint(float(x), float(y)));
        return QPoint(int(o.x + v.x), int(o.y + v.y));
    }
    static std::string At(const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }
    // Press at a, the pointer through the points, release at the last, each step once this program
    // has handled the one before; then the events until done() holds (at most a minute).
    template <class Done>
    static bool DragThrough(const QPoint& a, const std::vector<QPoint>& through, Done done)
    {
        std::vector<InputStep> steps{{"mousemove " + At(a + QPoint(1, 1)) + " mousemove --sync " + At(a) + " mousedown 1", {}}};
        for (const QPoint& p : through)
            steps.push_back({"mousemove --sync " + At(p), {}});
        steps.push_back({"mouseup 1", {}});
        return StepInput(steps, done);
    }

    TVarnekDoc* other_ = nullptr;
};

TEST_F(ProjectDragX11Test, ObjectsDraggedIntoAnotherProjectMoveThere)
{
    const QPoint press = OnScreen(Area(), 40, 35);
    const QPoint drop = OnScreen(OtherArea(), 100, 100);
    const QPoint mid((press.x() + drop.x()) / 2, (press.y() + drop.y()) / 2);
    // With TESSALY_SCREENSHOT_DIR set, the screen is kept while the outline shows over the
    // receiving window.
    const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR");
    bool shot = false;
    EXPECT_TRUE(DragThrough(press, {press + QPoint(12, 4), mid, drop, drop + QPoint(2, 2)}, [&] {
        if (dir && !shot && TheDragManager()->Target() == OtherArea()) {
            SyncWithServer();
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString(dir) + "/drag-between-projects.png");
            shot = true;
        }
        return Count(other_) == 1;
    }));
    EXPECT_EQ(Count(other_), 1);
    EXPECT_EQ(Count(doc_), 0);
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Move");
    EXPECT_EQ(TheDragManager()->GetSource(), nullptr);
}

TEST_F(ProjectDragX11Test, LeavingTheProgramsAreaCarriesTheObjectsToAnotherWindow)
{
    // The program's area is the task window: here a hidden window around the two projects that
    // ends before the receiving window.
    RCT taskRect{30, 10, 420, 880};
    CWindow* task = new CWindow(doc_, CRect(10, 30, 880, 420), "Task");
    CGlobalClassLib* lib = CGlobalClassLib::Get();
    CWindow* oldTask = lib->GetTaskWin();
    xvt_vobj_move(task->GetXVTWindow(), &taskRect);
    task->Hide();
    lib->SetTaskWin(task);
    RCT r{100, 950, 400, 1200};
    WINDOW outside = xvt_win_create(W_DOC, &r, "outside", 0, NULL_WIN, 0, EM_ALL,
                                    [](WINDOW, EVENT*) -> long { return 0; }, 0);
    ASSERT_NE(outside, NULL_WIN);
    OleTarget ole;
    ASSERT_EQ(RegisterDragDrop(xvt_vobj_get_attr(outside, ATTR_NATIVE_WINDOW), &ole), S_OK);
    ASSERT_TRUE(WaitShown(xvt_native_widget(outside)));

    const QPoint press = OnScreen(Area(), 40, 35);
    const QPoint over = OnScreen(OtherArea(), 100, 100);
    PNT o{100, 100};
    xvt_vobj_translate_points(outside, static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &o, 1);
    const QPoint target(o.h, o.v);
    EXPECT_TRUE(DragThrough(press, {press + QPoint(12, 4), over, QPoint(over.x() + 60, over.y()), target,
                                    target + QPoint(3, 3), target + QPoint(6, 2), target + QPoint(4, 6)},
                            [&] { return ole.drops > 0 && !TheDragManager()->GetSource(); }));
    EXPECT_EQ(ole.drops, 1);
    uint32_t process = 0;
    uint64_t serial = 0;
    EXPECT_TRUE(ReadClipboardMarker(ole.marker.data(), ole.marker.size(), &process, &serial));
    EXPECT_EQ(process, uint32_t(::getpid()));
    // Nothing was dropped inside the program.
    EXPECT_EQ(Count(other_), 0);
    EXPECT_EQ(Count(doc_), 1);
    EXPECT_FALSE(TheDragManager()->IsHandOffRunning());

    lib->SetTaskWin(oldTask);
    RevokeDragDrop(xvt_vobj_get_attr(outside, ATTR_NATIVE_WINDOW));
    xvt_vobj_destroy(outside);
    task->Close();
}

}  // namespace
