// A page composed with the mouse: three photos (scaled, rotated, given perspective), a filled
// shape, a line and a text, the turned photo selected so that its handles show. With TESSALY_SCREENSHOT_DIR
// set the window is saved as composed-page.png.
#include <QImage>
#include <cstdlib>

#include "EditingFixture.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CNativeView.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/TextObjects.h"
#include "ui/TextToolWindow.h"

using namespace edittest;

namespace {

// Builds a page of six objects through simulated mouse input, then checks the object count, two of
// the resulting transforms and the final selection. Each photo is selected by a click before its
// handles are dragged, because handle positions are read from the current positioning object. The
// shape and line are dragged out and the text is entered through its tool's window, after which
// the rotated photo is selected again for the picture.
class ComposedPageTest : public EditingTest {
protected:
    RealPoint H(int k) const { return Positioning()->HandlePoint(k); }
    QPoint HAt(int k) const { return ViewAt(H(k).x, H(k).y); }
    void Select(const GraphicObjectRef& o)
    {
        // The frame is mapped through its transform first, so the click lands at the centre of the
        // bounds even after a rotation or perspective change.
        const RealRect b = o->FrameTransform().MapRect(o->FrameRect());
        const CPoint c = Area()->DocToViewPoint(CPoint(float((b.left + b.right) / 2), float((b.top + b.bottom) / 2)));
        ClickAt(ViewAt(c.x, c.y));
    }
};

TEST_F(ComposedPageTest, PhotosShapesLineAndTextComposedWithTheMouse)
{
    ObjectAttributeBar* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    ASSERT_NE(bar, nullptr);
    GraphicObjectRef scaled = AddPhoto(RealRect(20, 20, 60, 50), 200, 60, 40);
    GraphicObjectRef turned = AddPhoto(RealRect(90, 30, 130, 60), 40, 150, 60);
    GraphicObjectRef deep = AddPhoto(RealRect(30, 90, 80, 125), 50, 80, 200);

    Select(scaled);
    DragFromTo(HAt(5), ViewAt(H(5).x + 30, H(5).y + 20));
    Choose(2);
    Select(turned);
    const RealPoint c = H(9), v = H(3) - c;
    const double a = 0.5;
    // Turns the arm from handle 9 to handle 3 by 0.5 radians, keeping its length: an arm of (10,
    // 0) ends near (8.8, 4.8).
    DragFromTo(HAt(3), ViewAt(c.x + v.x * std::cos(a) - v.y * std::sin(a), c.y + v.x * std::sin(a) + v.y * std::cos(a)));
    Choose(4);
    Select(deep);
    // Moves handle 4 sideways 30% of the way to handle 8: from x 100 towards 50 it stops at 85.
    DragFromTo(HAt(4), ViewAt(H(4).x - (H(4).x - H(8).x) * 0.3, H(4).y));

    bar->SetColor(0xE0A020);
    Choose(36);
    const CPoint s0 = Area()->DocToViewPoint(CPoint(100, 90));
    // The 60 by 45 extent is in view units, unlike the line below, whose two ends are both
    // document points.
    DragFromTo(ViewAt(s0.x, s0.y), ViewAt(s0.x + 60, s0.y + 45));
    bar->SetColor(0x8020A0);
    bar->SetLineWidth(3);
    Choose(28);
    const CPoint l0 = Area()->DocToViewPoint(CPoint(20, 140)), l1 = Area()->DocToViewPoint(CPoint(130, 150));
    DragFromTo(ViewAt(l0.x, l0.y), ViewAt(l1.x, l1.y));
    bar->SetColor(0x000000);
    Choose(26);
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    TextToolWin* w = tool->GetTextWindow();
    ASSERT_NE(w, nullptr);
    w->GetField()->SetText(CString("Tessaly"));
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    xvt_test::Click(ok->GetControl());
    Settle();

    // Three photos, the shape, the line and the text.
    EXPECT_EQ(doc_->GetObjectList().size(), 6u);
    EXPECT_GT(std::fabs(deep->FrameTransform().px), 0);
    EXPECT_GT(std::fabs(turned->FrameTransform().m01), 0.1);
    Choose(0);
    Select(turned);
    Settle();
    ASSERT_EQ(doc_->SelectionCount(), 1);
    const QImage page = WorkAreaImage(doc_);
    EXPECT_FALSE(page.isNull());
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
        xvt_test::Settle();
        xvt_test::Grab(Win()).save(QString::fromUtf8(dir) + "/composed-page.png");
    }
}

}  // namespace
