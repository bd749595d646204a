// The Text tool on a project window: the text window opens on activation, OK places the typed
// text as one "Text Creation" step in the chosen size and style, a double click edits it again
// with the same text, and a text emptied in the window deletes only the object it edited.
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "EditingFixture.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/TextObjects.h"
#include "ui/TextToolWindow.h"
#include "foundation/Preferences.h"
#include "xvt/xvt_native.h"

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
    // Types the characters on the keyboard into a text edit.
    static void TypeKeys(WINDOW tx, const std::string& text)
    {
        for (char c : text) {
            const int key = c == ' ' ? int(Qt::Key_Space)
                            : (c >= 'a' && c <= 'z') ? int(Qt::Key_A) + (c - 'a')
                            : (c >= 'A' && c <= 'Z') ? int(Qt::Key_A) + (c - 'A')
                            : (c >= '0' && c <= '9') ? int(Qt::Key_0) + (c - '0')
                                                     : 0;
            xvt_test::Key(tx, key, std::string(1, c), c >= 'A' && c <= 'Z');
        }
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
    for (long c : {TextToolWin::kBold, TextToolWin::kItalic, TextToolWin::kUnderline}) {
        ASSERT_NE(w->GetButton(c), nullptr) << c;
        buttons.push_back(w->GetButton(c)->GetGlobalFrame());
    }
    // The alignment buttons are fitted to their pictures as the style buttons are.
    const CView* boldFace = w->GetButton(TextToolWin::kBold)->SubviewAt(0);
    for (long c : {TextToolWin::kAlignLeft, TextToolWin::kAlignCentre, TextToolWin::kAlignRight}) {
        TextOptionButton* b = w->GetAlignButton(c);
        ASSERT_NE(b, nullptr) << c;
        buttons.push_back(b->GetGlobalFrame());
        EXPECT_EQ(b->GetFrame().Width(), buttons[0].Width()) << c;
        EXPECT_EQ(b->GetFrame().Height(), buttons[0].Height()) << c;
        ASSERT_EQ(b->SubviewCount(), 1u) << c;
        EXPECT_EQ(b->SubviewAt(0)->GetFrame(), boldFace->GetFrame()) << c;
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

// Keys in the Text window's field, as typed: Enter starts a new line, Tab types nothing, and
// Shift+Enter accepts the text as OK does.
TEST_F(TextToolTest, ShiftEnterAcceptsEnterStartsALineAndTabTypesNothing)
{
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    const WINDOW tx = w->GetField()->GetTextEdit();
    ASSERT_NE(tx, NULL_TXEDIT);
    TypeKeys(tx, "Hi");
    xvt_test::Key(tx, Qt::Key_Return, "\r");
    TypeKeys(tx, "Yo");
    xvt_test::Key(tx, Qt::Key_Tab, "\t");
    Settle();
    EXPECT_EQ(std::string(w->GetField()->GetText().c_str()), "Hi\nYo");
    xvt_test::Key(tx, Qt::Key_Return, "\r", true);
    Settle();
    EXPECT_EQ(Window(), nullptr) << "Shift+Enter left the Text window open";
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    EXPECT_EQ(UndoName(), "Text Creation");
    const FontDescription* block = TextOf(doc_->GetObjectList()[0]);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->LineCount(), 2);
    EXPECT_STREQ(block->Line(0).CStr(), "Hi");
    EXPECT_STREQ(block->Line(1).CStr(), "Yo");
}

// A paragraph that the field wraps is kept as the lines the field shows, so the text on the page
// breaks where it broke in the window.
TEST_F(TextToolTest, AWrappedParagraphIsKeptAsTheLinesTheFieldShows)
{
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    const WINDOW tx = w->GetField()->GetTextEdit();
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "word" + std::to_string(i) + " ";
    typed += "end";
    TypeKeys(tx, typed);
    Settle();
    ASSERT_EQ(std::string(w->GetField()->GetText().c_str()), typed);
    const int shown = int(xvt_tx_get_num_lines(tx));
    ASSERT_GT(shown, 1) << "the field does not wrap the paragraph";
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    xvt_test::Click(ok->GetControl());
    Settle();
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    const FontDescription* block = TextOf(doc_->GetObjectList()[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->LineCount(), shown);
    std::string joined;
    for (int32_t i = 0; i < block->LineCount(); ++i)
        joined += block->Line(i).CStr();
    EXPECT_EQ(joined, typed);
}

// The face, size and style chosen in the window show in its field at once, and OK gives them to
// the text.
TEST_F(TextToolTest, TheChosenFaceSizeAndStyleShowInTheFieldAndGoToTheText)
{
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    TypeKeys(w->GetField()->GetTextEdit(), "Ab");
    auto* edit = qobject_cast<QTextEdit*>(xvt_native_widget(w->GetField()->GetTextEdit()));
    ASSERT_NE(edit, nullptr);
    // Bold and italic, clicked as the user clicks them.
    for (long command : {long(TextToolWin::kBold), long(TextToolWin::kItalic)}) {
        CButton* b = w->GetButton(command);
        ASSERT_NE(b, nullptr);
        const bool was = b->IsOn() != 0;
        const CRect g = b->GetGlobalFrame();
        const int x = int((g.left + g.right) / 2), y = int((g.top + g.bottom) / 2);
        xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
        Settle();
        ASSERT_NE(b->IsOn() != 0, was) << command;
    }
    EXPECT_EQ(edit->font().bold(), w->GetButton(TextToolWin::kBold)->IsOn() != 0);
    EXPECT_EQ(edit->font().italic(), w->GetButton(TextToolWin::kItalic)->IsOn() != 0);
    // A size and a face chosen from the lists.
    auto choose = [](NListButton* list, const std::string& text) {
        auto* box = qobject_cast<QComboBox*>(xvt_native_widget(dynamic_cast<CNativeView*>(list)->GetControl()));
        ASSERT_NE(box, nullptr);
        const int i = box->findText(QString::fromStdString(text));
        ASSERT_GE(i, 0) << text;
        box->setCurrentIndex(i);
        emit box->activated(i);
    };
    choose(w->GetSizeList(), "48");
    Settle();
    EXPECT_EQ(edit->font().pixelSize(), 64) << "48 points at 96 pixels per inch";
    // Another installed face, named plainly.
    std::string other;
    for (const CString& face : w->GetFaceList()->GetItems()) {
        const std::string name = face.c_str();
        if (name.find('[') == std::string::npos && QString::fromStdString(name) != edit->font().family())
            other = name;
    }
    ASSERT_FALSE(other.empty());
    choose(w->GetFaceList(), other);
    Settle();
    EXPECT_EQ(edit->font().family().toStdString(), other);
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    xvt_test::Click(ok->GetControl());
    Settle();
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    const FontDescription* block = TextOf(doc_->GetObjectList()[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 48);
    EXPECT_STREQ(block->face.CStr(), other.c_str());
    EXPECT_STREQ(block->Line(0).CStr(), "Ab");
}

// A bitmap face is not offered: the text is drawn at any size. Outline faces are.
TEST_F(TextToolTest, TheFaceListLeavesOutBitmapFaces)
{
    const std::string bdf = testing::TempDir() + "TessBitmapFace.bdf";
    {
        std::ofstream out(bdf);
        out << "STARTFONT 2.1\nFONT -misc-TessBitmapFace-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
               "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 3\nFAMILY_NAME \"TessBitmapFace\"\n"
               "FONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
               "SWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n18\n24\n42\n42\n7E\n42\n42\n42\nENDCHAR\n"
               "ENDFONT\n";
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(bdf));
    ASSERT_GE(id, 0) << "the bitmap face was not installed";
    const QStringList added = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(added.isEmpty());
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    bool outline = false;
    for (const CString& face : w->GetFaceList()->GetItems()) {
        EXPECT_FALSE(added.contains(QString::fromUtf8(face.c_str()))) << face.c_str();
        outline = outline || QFontDatabase::isSmoothlyScalable(QString::fromUtf8(face.c_str()));
    }
    EXPECT_TRUE(outline);
    auto* cancel = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kCancel));
    ASSERT_NE(cancel, nullptr);
    xvt_test::Click(cancel->GetControl());
    Settle();
    QFontDatabase::removeApplicationFont(id);
    std::remove(bdf.c_str());
}

// A size kept in the preferences that the size list does not offer: the new text keeps that size
// (not 0, which would draw nothing) and is drawn.
TEST_F(TextToolTest, ASizeTheListDoesNotOfferIsKeptAndTheTextIsDrawn)
{
    PrefKeyRef section;
    GetPrefSection(section, "ApplFont", kPrefUser);
    ASSERT_TRUE(section);
    int32_t before = 0;
    section->ReadLong(String("FontSize"), before, 12);
    section->WriteLong(String("FontSize"), 13);
    Choose(26);
    TextToolWin* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_LT(w->GetSizeList()->GetSelectedIndex(), 0) << "13 is not in the list";
    TypeKeys(w->GetField()->GetTextEdit(), "Ab");
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    xvt_test::Click(ok->GetControl());
    Settle();
    section->WriteLong(String("FontSize"), before);
    ASSERT_EQ(doc_->GetObjectList().size(), 1u);
    const GraphicObjectRef text = doc_->GetObjectList()[0];
    const FontDescription* block = TextOf(text);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 13);
    EXPECT_GT(Dark(text->FrameTransform().MapRect(text->FrameRect())), 0) << "the text is not drawn";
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
