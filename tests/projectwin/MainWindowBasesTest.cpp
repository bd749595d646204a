// The main window's bases through the toolkit: the cursor a view chooses on a mouse press, the
// window's own cursor question (777), and a capture handler that takes the pointer and the keys
// while the window's commands wait.
#include <Qt>

#include "ProjectWindowFixture.h"
#include "framework/core/PointerDragHandler.h"
#include "graphics/CursorQuery.h"
#include "framework/views/TCommand.h"

using namespace pwtest;

namespace {

// A view that answers the cursor question with its own cursor.
class CursorView : public CSubview {
public:
    CursorView(CSubview* enclosure, const CRect& frame, short cursor) : CSubview(enclosure, frame), cursor_(cursor) {}
    void DoUser(long userId, void* data) override
    {
        if (userId == USER_CURSOR_QUERY_VIEW && data) {
            auto* query = static_cast<CursorQuery*>(data);
            ++asked;
            lastWhere = query->where;
            if (query->view == this)
                query->cursor = cursor_;
            return;
        }
        CSubview::DoUser(userId, data);
    }
    int asked = 0;
    CPoint lastWhere;

private:
    short cursor_;
};

// Records what reaches it while it holds the window's pointer.
struct Recorder : PointerDragHandler {
    using PointerDragHandler::PointerDragHandler;
    std::vector<std::string> log;
    void HandleMouseDown(CPoint, short, short, short) override { log.push_back("down"); }
    void HandleMouseMove(CPoint, short, short, short) override { log.push_back("move"); }
    void HandleMouseUp(CPoint, short, short, short) override { log.push_back("up"); }
    void HandleMouseDouble(CPoint, short, short, short) override { log.push_back("double"); }
    void HandleKey(KeyEvent& key) override { log.push_back("key " + std::to_string(key.code)); }
};

}  // namespace

// A press over a view sets the cursor the view chose; a view answering -1 leaves it; nothing
// changes while the busy cursor shows. The window's question 777 gets the same answer.
TEST_F(ProjectWindowTest, TheViewUnderThePointerChoosesTheCursor)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* window = doc->GetProjectWindow();
    auto* cross = new CursorView(window, CRect(10, 10, 50, 50), 3);
    auto* keep = new CursorView(window, CRect(60, 10, 100, 50), -1);
    ASSERT_EQ(window->FindDeepestView(CPoint(20, 20)), cross);
    ASSERT_EQ(window->FindDeepestView(CPoint(70, 20)), keep);
    const WINDOW w = Native(doc);
    xvt_win_set_cursor(w, CURSOR_ARROW);
    CancelBusyCursor();  // as the main loop does after each round

    xvt_test::MouseDown(w, 20, 30);
    xvt_test::MouseUp(w, 20, 30);
    EXPECT_EQ(xvt_win_get_cursor(w), 3);
    EXPECT_EQ(cross->lastWhere.x, 10);  // in the view's own coordinates
    EXPECT_EQ(cross->lastWhere.y, 20);
    xvt_win_set_cursor(w, 7);
    xvt_test::MouseDown(w, 70, 20);
    xvt_test::MouseUp(w, 70, 20);
    EXPECT_EQ(keep->asked, 1);
    EXPECT_EQ(xvt_win_get_cursor(w), 7);

    BeginBusyCursor();
    const int asked = cross->asked;
    xvt_test::MouseDown(w, 20, 30);
    xvt_test::MouseUp(w, 20, 30);
    EXPECT_EQ(cross->asked, asked);
    CancelBusyCursor();

    short answer = -2;
    window->DoUser(USER_CURSOR_QUERY_WINDOW, &answer);
    EXPECT_GE(answer, -1);
    EXPECT_EQ(window->CursorAt(CPoint(20, 20), 0, 0, 0), 3);
    EXPECT_EQ(window->CursorAt(CPoint(70, 20), 0, 0, 0), -1);
}

// While a handler has captured the pointer, the mouse and keys go to it, the view under any point
// is its view and menu commands do nothing; removed, everything takes its usual way again.
TEST_F(ProjectWindowTest, ACaptureHandlerTakesPointerAndKeys)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(10, 10, 30, 30), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(shape);
    TVarnekWin* window = doc->GetProjectWindow();
    const WINDOW w = Native(doc);
    const int before = PointerDragHandler::TrackingWindows();
    {
        Recorder handler(window->GetWorkArea());
        EXPECT_TRUE(window->IsCaptured());
        EXPECT_EQ(window->GetCaptureHandler(), &handler);
        EXPECT_EQ(window->GetEventTarget(), window->GetWorkArea());
        EXPECT_EQ(PointerDragHandler::TrackingWindows(), before + 1);
        xvt_test::MouseDown(w, 200, 200);
        xvt_test::MouseMove(w, 210, 200);
        xvt_test::MouseUp(w, 210, 200);
        xvt_test::MouseDouble(w, 210, 200);
        xvt_test::Key(w, Qt::Key_A, "a");
        EXPECT_EQ(handler.log, (std::vector<std::string>{"down", "move", "up", "double", "key 97"}));
        Choose(doc, 32031);  // Select All waits
        EXPECT_EQ(doc->SelectionCount(), 0);

        EXPECT_EQ(window->SetCapture(nullptr), &handler);
        EXPECT_FALSE(window->IsCaptured());
        EXPECT_EQ(PointerDragHandler::TrackingWindows(), before);
        xvt_test::MouseDown(w, 200, 200);
        xvt_test::MouseUp(w, 200, 200);
        EXPECT_EQ(handler.log.size(), 5u);
    }
    Choose(doc, 32031);
    EXPECT_EQ(doc->SelectionCount(), 1);
}

namespace {

// A step that only records that it ran.
struct RanAction : TAction {
    explicit RanAction(TUndoDoc* doc, bool* ran) : TAction(doc, RWCString("Ran"), 0, 1), ran_(ran) {}
    short Do() override
    {
        *ran_ = true;
        return 1;
    }
    bool* ran_;
};

}  // namespace

// A right-button click on an object reaches no view (nothing is selected), yet the queued commands
// run after it; a left click selects the object.
TEST_F(ProjectWindowTest, OtherButtonsReachNoViewButRunTheQueue)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(20, 20, 80, 80), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(shape);
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const CPoint v = area->DocToViewPoint(CPoint(50, 50));
    const CRect f = area->GetGlobalFrame();
    const int x = int(f.left + v.x), y = int(f.top + v.y);
    const WINDOW w = Native(doc);
    bool ran = false;
    new RanAction(doc, &ran);
    xvt_test::MouseDown(w, x, y, 1);
    xvt_test::MouseUp(w, x, y, 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(doc->SelectionCount(), 0);
    xvt_test::MouseDown(w, x, y, 0);
    xvt_test::MouseUp(w, x, y, 0);
    EXPECT_EQ(doc->SelectionCount(), 1);
}
