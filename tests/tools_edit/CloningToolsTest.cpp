// The palette's Cloning tool opens the cloning window on the selected photo, titled with the
// project's name; in it the source point tool takes clicks inside the picture, edges included,
// and beeps outside it.
#include <QTimer>
#include <functional>
#include <memory>

#include "EditingFixture.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/WindowButtons.h"
#include "tools/edit/CloningWindow.h"
#include "tools/edit/ObjectTools.h"

namespace {

class CloningToolsTest : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        photo_ = AddPhoto(RealRect(30, 30, 120, 100));
        doc_->SelectAll();
        Settle();
    }
    void TearDown() override
    {
        photo_ = GraphicObjectRef();
        EditingTest::TearDown();
    }

    TCloningWin* Window() const { return pwtest::OpenWindow<TCloningWin>(doc_); }
    // Chooses the palette's Cloning tool; `drive` runs inside the window's modal loop.
    void RunCloning(std::function<void(TCloningWin*)> drive)
    {
        RunPaletteWindow<TCloningWin>(CloningWindowTool::kKind, TCloningWin::kCancel, std::move(drive));
    }
    // A click at a point of the picture view (view coordinates).
    static void ClickView(TCloningWin* w, float x, float y)
    {
        const CRect f = w->GetView()->GetGlobalFrame();
        const int wx = int(f.left + x), wy = int(f.top + y);
        xvt_test::MouseDown(w->GetOwnXVTWindow(), wx, wy);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), wx, wy);
        xvt_test::Settle();
    }

    GraphicObjectRef photo_;
};

TEST_F(CloningToolsTest, PaletteToolOpensTheTitledWindowThenLeavesTheSelectionTool)
{
    std::string title;
    RunCloning([&](TCloningWin* w) {
        char buf[256] = {};
        xvt_vobj_get_title(w->GetOwnXVTWindow(), buf, sizeof buf);
        title = buf;
        EXPECT_EQ(w->GetPicture(), PictureOfGroup(doc_->GetSelection()));
    });
    // The project's name follows the layout's title ("Untitled - 1" for a new project).
    ASSERT_FALSE(doc_->GetTitle().empty());
    EXPECT_EQ(title, "Cloning : " + doc_->GetTitle());
    // One-shot: with the window closed the Selection tool is current, as its button shows.
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(CloningToolsTest, SourcePointTakesThePictureWithItsEdgesAndBeepsOutside)
{
    RunCloning([&](TCloningWin* w) {
        CloningView* view = w->GetView();
        // The picture smaller than the view, with grey around it.
        const CRect pic = view->GetImageRect();
        view->ZoomToRect(CRect(-pic.Width() / 2, -pic.Height() / 2, pic.Width() * 1.5f, pic.Height() * 1.5f));
        xvt_test::Settle();
        auto* tool = dynamic_cast<SourcePointTool*>(view->GetToolHandler());
        ASSERT_NE(tool, nullptr);
        const CRect r = view->DocToViewRect(view->GetImageRect());
        ASSERT_GT(r.left, 2);
        const float midY = view->GetFrame().Height() / 2;
        for (CPoint p : {CPoint(r.left - 2, midY), CPoint(r.left + 3, midY)})
            EXPECT_EQ(tool->CursorAt(p, 0, 0, 0), 246);

        // Outside: a beep, no source, the tool stays.
        const int beeps = xvt_test::BeepCount();
        ClickView(w, r.left - 2, midY);
        EXPECT_EQ(xvt_test::BeepCount(), beeps + 1);
        EXPECT_FALSE(view->SourceSet());
        EXPECT_EQ(view->GetToolHandler(), tool);

        // Exactly on the right and bottom edges: the source is set and the brush takes over.
        CPoint corner(r.right, r.bottom);
        tool->MouseDown(corner, 0, 1, 1);
        EXPECT_TRUE(view->SourceSet());
        EXPECT_EQ(xvt_test::BeepCount(), beeps + 1);
        EXPECT_NE(dynamic_cast<CloneBrushTool*>(view->GetToolHandler()), nullptr);
    });
}

}  // namespace
