// The undoable move of a view in a window of a project document: recorded only when the view
// moved, undone and redone through the project window's Edit menu, and harmless once the view's
// window has closed while the document lives on.
#include "ProjectWindowFixture.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/views/ViewMoveAction.h"

using namespace pwtest;

namespace {

class ViewMoveTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        // A second window of the same project with one movable view.
        extra_ = new CWindow(doc_, CRect(300, 200, 500, 360), "extra");
        view_ = new CView(extra_, CRect(10, 10, 60, 40));
        view_->SetMovable(1);
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    // The Edit menu as it shows when opened.
    void Menu(MENU_TAG tag)
    {
        TVarnekWin* w = doc_->GetProjectWindow();
        w->UpdateMenus(w->GetMenuBar());
        Choose(doc_, tag);
    }
    CPoint At() const { return CPoint(view_->GetFrame().left, view_->GetFrame().top); }

    TVarnekDoc* doc_ = nullptr;
    CWindow* extra_ = nullptr;
    CView* view_ = nullptr;
};

}  // namespace

TEST_F(ViewMoveTest, AMoveIsUndoneAndRedoneAndAMoveBackToTheStartIsNotRecorded)
{
    // 17002 "Move": the name the view was built with.
    ViewMoveAction::Record(view_, CPoint(10, 10), CPoint(10, 10), 17002);
    Settle();
    EXPECT_FALSE(doc_->CanUndo());

    doc_->SetModified(0);
    ViewMoveAction::Record(view_, CPoint(10, 10), CPoint(30.5f, 10), 17002);  // a fraction in x only
    Settle();
    EXPECT_EQ(At().x, 30.5f);
    EXPECT_EQ(At().y, 10.0f);
    EXPECT_EQ(view_->GetFrame().Width(), 50.0f);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Move");

    Menu(32026);
    EXPECT_EQ(At().x, 10.0f);
    EXPECT_FALSE(doc_->IsModified());
    Menu(172);
    EXPECT_EQ(At().x, 30.5f);
    EXPECT_TRUE(doc_->IsModified());
}

// The view's window closes; the project keeps the step, and its undo and redo leave the gone view
// alone (no use of freed memory under the address sanitizer).
TEST_F(ViewMoveTest, TheStepOutlivesTheViewWithoutTouchingIt)
{
    ViewMoveAction::Record(view_, CPoint(10, 10), CPoint(40, 25), 17002);
    Settle();
    ASSERT_TRUE(doc_->CanUndo());
    ASSERT_TRUE(extra_->Close());
    Settle();
    ASSERT_NE(doc_->GetProjectWindow(), nullptr);
    Menu(32026);
    Menu(172);
    Menu(32026);
    EXPECT_TRUE(doc_->CanRedo());

    // A view gone before its action ran: nothing is recorded.
    auto* other = new CView(doc_->GetProjectWindow(), CRect(0, 0, 20, 20));
    ViewMoveAction::Record(other, CPoint(0, 0), CPoint(5, 5), 17002);
    delete other;
    Settle();
    EXPECT_TRUE(doc_->CanRedo());
}
