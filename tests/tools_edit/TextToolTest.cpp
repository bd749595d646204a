// The Text tool on a project window: the text window opens on activation, OK places the typed
// text as one "Text Creation" step in the chosen size and style, a double click edits it again
// with the same text, and a text emptied in the window deletes only the object it edited.
#include <QImage>

#include <cstdlib>
#include <vector>

#include "EditingFixture.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/TextObjects.h"
#include "ui/TextToolWindow.h"

using namespace edittest;

namespace {

class TextToolTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        Area()->SetZoom(CPoint(50, 50), 2.0f, 1);
        Settle();
        if (auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
            bar->SetColor(0x000000);
    }
    TextToolWin* Window() const
    {
        auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
        return tool ? tool->GetTextWindow() : nullptr;
    }
    // Types the text, picks the size, switches bold as asked, and presses OK.
    void TypeAndAccept(TextToolWin* w, const std::string& text, const char* size, bool bold)
    {
        w->GetField()->SetText(CString(text));
        NListButton* sizes = w->GetSizeList();
        for (std::size_t i = 0; i < sizes->GetItems().size(); ++i)
            if (std::string(sizes->GetItems()[i].c_str()) == size)
                sizes->SelectIndex(long(i));
        if (bold != (w->GetButton(TextToolWin::kBold)->IsOn() != 0))
            w->GetButton(TextToolWin::kBold)->Switch(bold ? 1 : 0);
        auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
        ASSERT_NE(ok, nullptr);
        xvt_test::Click(ok->GetControl());
        Settle();
    }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return name.data();
    }
    int Dark(const RealRect& pageRect)
    {
        const QImage image = WorkAreaImage(doc_);
        const CRect f = Area()->GetGlobalFrame();
        const CPoint a = Area()->DocToViewPoint(CPoint(float(pageRect.left), float(pageRect.top)));
        const CPoint b = Area()->DocToViewPoint(CPoint(float(pageRect.right), float(pageRect.bottom)));
        int n = 0;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x)
                if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 100)
                    ++n;
        (void)f;
        return n;
    }
};

TEST_F(TextToolTest, OkPlacesTheTypedTextAndEditingAgainShowsIt)
{
    Choose(26);
    auto* tool = dynamic_cast<TTextTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    // One-shot: the Selection button looks chosen.
    EXPECT_TRUE(Palette()->Item(0)->IsOn());
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    TypeAndAccept(w, "Hello", "48", true);
    EXPECT_EQ(UndoName(), "Text Creation");
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    const GraphicObjectRef text = doc_->GetObjectList()[0];
    FontDescription* block = TextOf(text);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->LineCount(), 1);
    EXPECT_STREQ(block->Line(0).CStr(), "Hello");
    EXPECT_EQ(block->size, 48);
    EXPECT_EQ(block->switches[0], 1);
    // Centred on the visible page, and drawn: dark pixels inside its frame.
    const RealRect frame = text->FrameTransform().MapRect(text->FrameRect());
    const CRect visible = Area()->GetVisibleDocRect();
    EXPECT_NEAR((frame.left + frame.right) / 2, (visible.left + visible.right) / 2, 1.0);
    EXPECT_GT(Dark(frame), 20);
    // Bigger text is bigger on the page.
    const double width48 = frame.Width();

    // A double click with the Selection tool edits it again: the window shows the same text.
    Choose(0);
    const CPoint c = Area()->DocToViewPoint(CPoint(float((frame.left + frame.right) / 2), float((frame.top + frame.bottom) / 2)));
    xvt_test::MouseDouble(Win(), ViewAt(c.x, c.y).x(), ViewAt(c.x, c.y).y());
    Settle();
    TextToolWin* again = Window();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->GetField()->GetText().c_str()), "Hello");
    EXPECT_EQ(std::string(again->GetSizeList()->GetItems()[std::size_t(again->GetSizeList()->GetSelectedIndex())].c_str()), "48");
    TypeAndAccept(again, "Hello there", "24", false);
    EXPECT_EQ(UndoName(), "Text Modification");
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    EXPECT_STREQ(TextOf(text)->Line(0).CStr(), "Hello there");
    EXPECT_EQ(TextOf(text)->size, 24);
    const RealRect smaller = text->FrameTransform().MapRect(text->FrameRect());
    EXPECT_LT(smaller.Width(), width48);
    doc_->Undo();
    Settle();
    EXPECT_STREQ(TextOf(text)->Line(0).CStr(), "Hello");
}

// The window as the user sees it: the style and alignment buttons side by side without covering
// one another, OK and Cancel whole inside the window.
TEST_F(TextToolTest, TheWindowsButtonsNeitherOverlapNorLeaveTheWindow)
{
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    Settle();
    RCT client{};
    xvt_vobj_get_client_rect(w->GetOwnXVTWindow(), &client);
    const CRect inside(0, 0, client.right - client.left, client.bottom - client.top);
    if (const char* shots = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::Grab(w->GetOwnXVTWindow()).save(QString(shots) + "/text-window.png");
    std::vector<CRect> buttons;
    for (long c : {TextToolWin::kBold, TextToolWin::kItalic, TextToolWin::kUnderline, TextToolWin::kAlignLeft,
                   TextToolWin::kAlignCentre, TextToolWin::kAlignRight}) {
        ASSERT_NE(w->GetButton(c), nullptr) << c;
        buttons.push_back(w->GetButton(c)->GetGlobalFrame());
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].Intersection(inside), buttons[i]) << i;
        for (std::size_t j = i + 1; j < buttons.size(); ++j) {
            EXPECT_TRUE(buttons[i].Intersection(buttons[j]).IsEmpty()) << i << " and " << j;
        }
    }
    for (long c : {TextToolWin::kOk, TextToolWin::kCancel}) {
        auto* view = dynamic_cast<CView*>(w->GetPushButton(c));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetGlobalFrame().Intersection(inside), view->GetGlobalFrame()) << c;
    }
    w->DoCancel(1);
    Settle();
}

TEST_F(TextToolTest, EmptyTextCreatesNothingAndEmptiedTextDeletesOnlyItsObject)
{
    Choose(26);
    ASSERT_NE(Window(), nullptr);
    TypeAndAccept(Window(), "", "24", false);
    EXPECT_TRUE(doc_->GetObjectList().empty());
    EXPECT_FALSE(doc_->CanUndo());

    GraphicObjectRef photo = AddPhoto(RealRect(5, 5, 25, 20));
    Choose(26);
    TypeAndAccept(Window(), "Gone", "24", false);
    ASSERT_EQ(doc_->GetObjectList().size(), 2u);
    const GraphicObjectRef text = doc_->GetObjectList()[1];
    // Edit it, then select the photo too while the window is open, then empty the text.
    Choose(0);
    const RealRect frame = text->FrameTransform().MapRect(text->FrameRect());
    const CPoint c = Area()->DocToViewPoint(CPoint(float((frame.left + frame.right) / 2), float((frame.top + frame.bottom) / 2)));
    xvt_test::MouseDouble(Win(), ViewAt(c.x, c.y).x(), ViewAt(c.x, c.y).y());
    Settle();
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    doc_->SelectAll();
    ASSERT_EQ(doc_->SelectionCount(), 2);
    TypeAndAccept(w, "", "24", false);
    EXPECT_EQ(UndoName(), "Delete");
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    EXPECT_EQ(doc_->GetObjectList()[0], photo);
}

}  // namespace

namespace {

class TextToolModesTest : public TextToolTest {};

TEST_F(TextToolModesTest, FitOrZoomAfterTheTextToolDoesNotOpenItsWindowAgain)
{
    Choose(26);
    ASSERT_NE(Window(), nullptr);
    TypeAndAccept(Window(), "Once", "24", false);
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    for (int kind : {9, 7, 9, 5, 9}) {
        Choose(kind);
        EXPECT_EQ(Window(), nullptr) << kind;
    }
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
    EXPECT_EQ(doc_->GetObjectList().size(), 1u);
}

}  // namespace
