// Copy and Paste by their shortcut keys, and a text typed into the Text window: its keys, its
// alignments and the text placed on the page.
#include <gtest/gtest.h>

#include "x11/ProjectKeysFixture.h"

namespace {

using namespace projectkeystest;

// Edit > Copy of a selected photo enables Paste; Ctrl+V puts a copy of its own on the page, which the
// original's later change does not reach; Ctrl+Z takes the paste back.
TEST_F(ProjectKeysX11Test, CopyEnablesPasteAndPasteGivesAnIndependentCopy)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    EXPECT_FALSE(Enabled(doc_, 32029));
    XMenu("Edit", "Copy");
    EXPECT_TRUE(Enabled(doc_, 32029)) << "Paste stays disabled after Edit > Copy";
    XKeys("ctrl+v");
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(UndoName(), "Paste");
    const GraphicObjectRef copy = GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 1);
    ASSERT_TRUE(copy.IsSet());
    EXPECT_NE(copy.Get(), photo.Get());
    const RealRect copyFrame = copy->GetBounds();
    // The original moves; the copy stays where it was pasted.
    photo->TransformInPage(RealTransform::Translation(30, 0), false);
    EXPECT_EQ(copy->GetBounds().left, copyFrame.left);
    XKeys("ctrl+z");
    EXPECT_EQ(Count(), 1);
}

// The Text tool chosen with a click and a text typed at once, before the Text window is in front:
// the field has every key.
TEST_F(ProjectKeysX11Test, TextTypedAsTheTextWindowOpensIsKept)
{
    const QPoint t = Screen(Centre(Palette()->Item(26)));
    Xdotool("mousemove " + Arg(t + QPoint(1, 1)) + " mousemove --sync " + Arg(t) +
            " click 1 type --delay 0 'Hello there'");
    TextToolWin* w = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
        w = tool ? tool->GetTextWindow() : nullptr;
        return w && w->IsVisible();
    }));
    EXPECT_TRUE(WaitFor([&] { return std::string(w->GetField()->GetText().c_str()) == "Hello there"; }))
        << "the field has \"" << w->GetField()->GetText().c_str() << "\"";
}

// The Text tool chosen with a click, "Hello" typed on the keyboard and OK clicked: the text object
// is on the page and drawn.
TEST_F(ProjectKeysX11Test, TextTypedInTheTextWindowIsPlacedOnThePage)
{
    if (auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
        bar->SetColor(0x000000);
    XClick(Centre(Palette()->Item(26)));
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->GetTextWindow() && tool->GetTextWindow()->IsVisible(); }));
    TextToolWin* w = tool->GetTextWindow();
    ASSERT_TRUE(WaitShown(xvt_native_widget(w->GetOwnXVTWindow())));
    // The drop-down lists are one line high, above the text field; a common face is chosen.
    auto* faces = dynamic_cast<CNativeView*>(w->GetFaceList());
    ASSERT_NE(faces, nullptr);
    QWidget* faceBox = xvt_native_widget(faces->GetControl());
    QWidget* window = xvt_native_widget(w->GetOwnXVTWindow());
    ASSERT_NE(window, nullptr);
    QWidget* field = window->findChild<QTextEdit*>();
    ASSERT_NE(faceBox, nullptr);
    ASSERT_NE(field, nullptr);
    const QRect boxRect(faceBox->mapToGlobal(QPoint(0, 0)), faceBox->size());
    const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
    EXPECT_LT(boxRect.height(), 40);
    EXPECT_FALSE(boxRect.intersects(fieldRect));
    EXPECT_GE(w->GetFaceList()->GetSelectedIndex(), 0);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(dir) + "/text-window.png");
    EXPECT_TRUE(XdotoolTaken("type --delay 60 --args 1 Hello"));
    Drain();
    EXPECT_EQ(std::string(w->GetField()->GetText().c_str()), "Hello");
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    QWidget* okButton = xvt_native_widget(ok->GetControl());
    ASSERT_NE(okButton, nullptr);
    // OK and Cancel stand where their views are, whole inside the window, after the window's bars
    // placed the field that holds them.
    for (long command : {TextToolWin::kOk, TextToolWin::kCancel}) {
        auto* view = dynamic_cast<CNativeView*>(w->GetPushButton(command));
        ASSERT_NE(view, nullptr);
        QWidget* button = xvt_native_widget(view->GetControl());
        ASSERT_NE(button, nullptr);
        const QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
        const CRect g = view->GetGlobalFrame();
        EXPECT_EQ(shown, QRect(QPoint(int(g.left), int(g.top)), QPoint(int(g.right) - 1, int(g.bottom) - 1))) << command;
        EXPECT_TRUE(window->rect().adjusted(2, 2, -2, -2).contains(shown)) << command;
    }
    const QPoint okAt = okButton->mapToGlobal(okButton->rect().center());
    Xdotool("mousemove --sync " + Arg(okAt) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "no text object on the page";
    EXPECT_EQ(UndoName(), "Text Creation");
    const GraphicObjectRef text = GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0);
    const FontDescription* block = TextOf(text);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->LineCount(), 1);
    EXPECT_STREQ(block->Line(0).CStr(), "Hello");
    EXPECT_FALSE(std::string(block->face.CStr()).empty());
    // Drawn: dark glyph pixels inside the object's frame on the page.
    Drain();
    const QImage page = WorkAreaImage(doc_);
    const RealRect b = text->GetBounds();
    const CPoint a = Area()->DocToViewPoint(CPoint(float(b.left), float(b.top)));
    const CPoint z = Area()->DocToViewPoint(CPoint(float(b.right), float(b.bottom)));
    int dark = 0;
    for (int y = std::max(0, int(a.y)); y < std::min(page.height(), int(z.y)); ++y)
        for (int x = std::max(0, int(a.x)); x < std::min(page.width(), int(z.x)); ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

// A line longer than the page, at 36 points, typed into the Text window: the window's box wraps it,
// so the new text has several lines, stands whole on the page (no first or last letter cut off by
// its edge) and is centred on the middle of the page's visible part, where a new text goes.
TEST_F(ProjectKeysX11Test, ALongLineAt36PointsIsWrappedOntoThePage)
{
    XClick(Centre(Palette()->Item(26)));
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->GetTextWindow() && tool->GetTextWindow()->IsVisible(); }));
    TextToolWin* w = tool->GetTextWindow();
    ASSERT_TRUE(WaitShown(xvt_native_widget(w->GetOwnXVTWindow())));
    const CRect visible = Area()->GetVisibleDocRect();
    // 36 chosen in the size list by its keys.
    NListButton* sizes = w->GetSizeList();
    ASSERT_NE(sizes, nullptr);
    const auto& items = sizes->GetItems();
    const auto at = std::find_if(items.begin(), items.end(), [](const CString& t) { return std::string(t.c_str()) == "36"; });
    ASSERT_NE(at, items.end()) << "no size 36 in the list";
    QWidget* list = xvt_native_widget(sizes->GetControl());
    ASSERT_NE(list, nullptr);
    Xdotool("mousemove --sync " + Arg(list->mapToGlobal(list->rect().center())) + " click 1");
    Drain();
    std::string keys = "key --delay 80 Home";
    for (auto i = at - items.begin(); i > 0; --i)
        keys += " Down";
    Xdotool(keys + " Return");
    ASSERT_TRUE(WaitFor([&] { return sizes->GetSelectedIndex() == at - items.begin(); })) << "36 not chosen";
    QWidget* field = xvt_native_widget(w->GetOwnXVTWindow())->findChild<QTextEdit*>();
    ASSERT_NE(field, nullptr);
    Xdotool("mousemove --sync " + Arg(field->mapToGlobal(field->rect().center())) + " click 1");
    const std::string line = "Happy Birthday, Grandma, and many happy returns of the day from all of us";
    Xdotool("type --delay 20 '" + line + "'");
    ASSERT_TRUE(WaitFor([&] { return std::string(w->GetField()->GetText().c_str()) == line; }))
        << "the field has \"" << w->GetField()->GetText().c_str() << "\"";
    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    QWidget* okButton = xvt_native_widget(ok->GetControl());
    ASSERT_NE(okButton, nullptr);
    Xdotool("mousemove --sync " + Arg(okButton->mapToGlobal(okButton->rect().center())) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "no text object on the page";
    const GraphicObjectRef text = GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0);
    const FontDescription* block = TextOf(text);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 36);
    EXPECT_GT(block->LineCount(), 1);
    const float page = doc_->GetModel()->Settings().Width(LengthUnit::Millimetre);
    const RealRect b = text->GetBounds();
    EXPECT_GE(b.left, 0) << "cut at the page's left edge";
    EXPECT_LE(b.right, page) << "cut at the page's right edge";
    EXPECT_NEAR((b.left + b.right) / 2, (visible.left + visible.right) / 2, 1.0);
    EXPECT_NEAR((b.top + b.bottom) / 2, (visible.top + visible.bottom) / 2, 1.0);
}

// In the Text window Return starts a new line and Shift+Return accepts the text, as OK does.
TEST_F(ProjectKeysX11Test, ShiftReturnInTheTextWindowAcceptsTheLinesTyped)
{
    XClick(Centre(Palette()->Item(26)));
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->GetTextWindow() && tool->GetTextWindow()->IsVisible(); }));
    TextToolWin* w = tool->GetTextWindow();
    Xdotool("type --delay 60 Hi");
    Xdotool("key --delay 80 Return");
    Xdotool("type --delay 60 Yo");
    ASSERT_TRUE(WaitFor([&] { return std::string(w->GetField()->GetText().c_str()) == "Hi\nYo"; }))
        << "the field has \"" << w->GetField()->GetText().c_str() << "\"";
    Xdotool("key --delay 80 shift+Return");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "Shift+Return placed no text";
    EXPECT_EQ(UndoName(), "Text Creation");
    const FontDescription* block = TextOf(GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->LineCount(), 2);
    EXPECT_STREQ(block->Line(0).CStr(), "Hi");
    EXPECT_STREQ(block->Line(1).CStr(), "Yo");
}

// Insert in the Text window's field switches between inserting and overwriting and types nothing:
// after Home and Insert the letters typed replace those at the cursor; Insert again inserts.
TEST_F(ProjectKeysX11Test, InsertInTheTextWindowSwitchesBetweenInsertingAndOverwriting)
{
    XClick(Centre(Palette()->Item(26)));
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->GetTextWindow() && tool->GetTextWindow()->IsVisible(); }));
    CNativeTextEdit* field = tool->GetTextWindow()->GetField();
    ASSERT_NE(field, nullptr);
    struct Step {
        const char* keys;  // pressed before the typing; empty: none
        const char* typed;
        const char* text;
        bool overwriting;
    } steps[] = {
        {"", "abcdef", "abcdef", false},
        {"Home Insert", "XY", "XYcdef", true},
        {"Insert", "Z", "XYZcdef", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        if (*s.keys)
            Xdotool(std::string("key --delay 80 ") + s.keys);
        Xdotool(std::string("type --delay 60 ") + s.typed);
        EXPECT_TRUE(WaitFor([&] { return std::string(field->GetText().c_str()) == s.text; }))
            << "the field has \"" << field->GetText().c_str() << "\"";
        EXPECT_EQ((field->GetAttributes() & TX_OVERWRITE) != 0, s.overwriting);
    }
}

// The Text window's alignment buttons: a click on the left one, then the arrow keys (with Control
// too) walk left, centre and right alignment, each step choosing it, with the focus frame round the
// button chosen; Bold stays as it was. OK places the text aligned as the keys left it.
TEST_F(ProjectKeysX11Test, TheArrowKeysWalkTheTextWindowsAlignments)
{
    if (auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
        bar->SetColor(0x000000);
    XClick(Centre(Palette()->Item(26)));
    auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->GetTextWindow() && tool->GetTextWindow()->IsVisible(); }));
    TextToolWin* w = tool->GetTextWindow();
    QWidget* window = xvt_native_widget(w->GetOwnXVTWindow());
    ASSERT_TRUE(WaitShown(window));
    EXPECT_TRUE(XdotoolTaken("type --delay 60 --args 1 Hi"));
    EXPECT_TRUE(XdotoolTaken("key Return"));
    EXPECT_TRUE(XdotoolTaken("type --delay 60 --args 1 'Wonderful day'"));
    ASSERT_TRUE(WaitFor([&] { return std::string(w->GetField()->GetText().c_str()) == "Hi\nWonderful day"; }))
        << "the field has \"" << w->GetField()->GetText().c_str() << "\"";
    const bool bold = w->GetButton(TextToolWin::kBold)->IsOn() != 0;
    TextOptionButton* buttons[3] = {w->GetAlignButton(TextToolWin::kAlignLeft),
                                    w->GetAlignButton(TextToolWin::kAlignCentre),
                                    w->GetAlignButton(TextToolWin::kAlignRight)};
    for (TextOptionButton* b : buttons)
        ASSERT_NE(b, nullptr);
    ExclusiveGroup* group = buttons[0]->GetGroup();
    ASSERT_NE(group, nullptr);
    // The frame's ring round a button, as the X server shows the window: the dark pixels of the
    // rows 2 to 4 above and below the button.
    const auto ringDark = [&](const QImage& shot, const TextOptionButton* b) {
        const CRect g = b->GetGlobalFrame();
        int dark = 0;
        for (int x = int(g.left); x < int(g.right); ++x)
            for (int y : {int(g.top) - 4, int(g.top) - 3, int(g.top) - 2, int(g.bottom) + 1, int(g.bottom) + 2,
                          int(g.bottom) + 3})
                if (shot.rect().contains(x, y))
                    dark += qGray(shot.pixel(x, y)) < 100;
        return dark;
    };
    const auto capture = [&](const std::string& name) {
        QWidget* top = window->window();
        const QImage shot = xwindows::Picture(std::to_string(top->winId()));
        if (shot.isNull())
            return QImage();
        if (const char* keep = std::getenv("TESSALY_SCREENSHOT_DIR"))
            shot.save(QString(keep) + "/" + QString::fromStdString(name) + ".png");
        const QPoint offset = window->mapTo(top, QPoint(0, 0));
        return shot.copy(QRect(offset, window->size())).convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = capture("text-alignment-before");
    ASSERT_FALSE(before.isNull());
    for (const TextOptionButton* b : buttons)
        EXPECT_LT(ringDark(before, b), 8) << "a focus frame before any press";

    const QPoint left = window->mapToGlobal(Centre(buttons[0]));
    EXPECT_TRUE(XdotoolTaken("mousemove " + Arg(left + QPoint(1, 1)) + " mousemove --sync " + Arg(left) + " click 1"));
    ASSERT_TRUE(WaitFor([&] { return w->GetAlignment() == 0 && FocusFrameMember(group) == buttons[0]; }))
        << "the press chose alignment " << w->GetAlignment();
    // Each key, one at a time, and the alignment it leaves.
    const struct {
        const char* key;
        int32_t alignment;
    } steps[] = {
        {"Right", 1}, {"Down", 2}, {"ctrl+Left", 1}, {"Up", 0}, {"ctrl+Right", 1}, {"Right", 2},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(XdotoolTaken(std::string("key ") + step.key));
        EXPECT_TRUE(WaitFor([&] {
            return w->GetAlignment() == step.alignment && FocusFrameMember(group) == buttons[step.alignment];
        })) << step.key << ": alignment " << w->GetAlignment() << ", " << step.alignment << " expected";
        int on = 0;
        for (const TextOptionButton* b : buttons)
            on += b->IsOn() != 0;
        EXPECT_EQ(on, 1) << step.key;
    }
    EXPECT_EQ(w->GetButton(TextToolWin::kBold)->IsOn() != 0, bold);
    EXPECT_EQ(std::string(w->GetField()->GetText().c_str()), "Hi\nWonderful day") << "the arrows went to the field";
    // The frame is seen round the right button only.
    const QImage after = capture("text-alignment-right");
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(ringDark(after, buttons[2]), int(buttons[2]->GetGlobalFrame().Width()));
    EXPECT_LT(ringDark(after, buttons[0]), 8);

    auto* ok = dynamic_cast<CNativeView*>(w->GetPushButton(TextToolWin::kOk));
    ASSERT_NE(ok, nullptr);
    QWidget* okButton = xvt_native_widget(ok->GetControl());
    ASSERT_NE(okButton, nullptr);
    Xdotool("mousemove --sync " + Arg(okButton->mapToGlobal(okButton->rect().center())) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "no text object on the page";
    const GraphicObjectRef text = GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0);
    const FontDescription* block = TextOf(text);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->choice, 2);
    EXPECT_EQ(block->switches[0] != 0, bold);
    // On the page the short first line starts well right of the long second line: the ink of the
    // box's rows, in bands of rows parted by rows without ink, inside the selection's outline and
    // handles.
    Drain();
    const QImage page = WorkAreaImage(doc_);
    const RealRect r = text->GetBounds();
    const CPoint a = Area()->DocToViewPoint(CPoint(float(r.left), float(r.top)));
    const CPoint z = Area()->DocToViewPoint(CPoint(float(r.right), float(r.bottom)));
    const int inset = 8;
    struct Band {
        int top, bottom, left, right;
    };
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = std::max(0, int(a.y) + inset); y < std::min(page.height(), int(z.y) - inset); ++y) {
        int left = page.width(), right = -1;
        for (int x = std::max(0, int(a.x) + inset); x < std::min(page.width(), int(z.x) - inset); ++x)
            if (qGray(page.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            bands.push_back({y, y, left, right});
        Band& b = bands.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        inBand = true;
    }
    std::string seen;
    for (const Band& b : bands)
        seen += " [rows " + std::to_string(b.top) + "-" + std::to_string(b.bottom) + ", x " + std::to_string(b.left) +
                "-" + std::to_string(b.right) + "]";
    if (const char* keep = std::getenv("TESSALY_SCREENSHOT_DIR"))
        page.copy(QRect(int(a.x) - 20, int(a.y) - 20, int(z.x - a.x) + 40, int(z.y - a.y) + 40))
            .scaled(int(z.x - a.x + 40) * 4, int(z.y - a.y + 40) * 4)
            .save(QString(keep) + "/text-alignment-page.png");
    ASSERT_EQ(bands.size(), 2u) << "the lines' ink:" << seen;
    EXPECT_GT(bands[0].left, bands[1].left + (bands[1].right - bands[1].left) / 2) << "the lines' ink:" << seen;
}

}  // namespace
