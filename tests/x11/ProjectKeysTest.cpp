// A project window on a real X server driven as a user drives it, with xdotool's clicks and keys:
// Copy and Paste by their shortcut keys, a text typed into the Text window, and the keyboard
// after a menu or a tool window has closed.
#include <QClipboard>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <QTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CNativeView.h"
#include "engine/images/PixelBuffer.h"
#include "graphics/TimedAnimation.h"
#include "document/model/ProjectModel.h"
#include "xvt/xvt_native.h"
#include "foundation/ClipboardRegistry.h"
#include "tools/photo/PhotoToolResults.h"
#include "tools/photo/PhotoToolBase.h"
#include "projectwin/ProjectClipboard.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/DistortionTool.h"
#include "tools/edit/RedEyeTool.h"
#include "tools/edit/ShadowWindow.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/ToolPreviewView.h"
#include "tools_edit/PhotoScene.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/PositioningTool.h"
#include "ui/ItemContainerView.h"
#include "ui/PictureFrameView.h"
#include "tools/edit/TextObjects.h"
#include "tools_edit/EditingFixture.h"
#include "ui/ExclusiveGroups.h"
#include "ui/TextToolWindow.h"
#include "x11/XInput.h"
#include "x11/XWindows.h"

namespace {

class ProjectKeysX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        registry_ = std::make_unique<ClipboardRegistry>(nullptr, nullptr);
        RegisterProjectObjectsHolder(registry_.get());
        RCT r{40, 40, 640, 840};
        xvt_vobj_move(Win(), &r);
        EXPECT_TRUE(WaitShown(xvt_native_widget(Win())) && WaitPlaced(xvt_native_widget(Win())));
        Area()->ZoomToFit();
        Drain();
    }
    void TearDown() override
    {
        registry_.reset();  // the copies go while their pictures' service is there
        // This process stops serving its clipboard once the test ends: a program asking for it later
        // would wait on it.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        EXPECT_TRUE(WaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }))
            << "this process still serves the clipboard";
        EditingTest::TearDown();
    }

    // Passes of the program's main loop: events, queued messages and one idle animation step (the
    // work area's waiting tiles are rendered there).
    static void Pass()
    {
        xvt_app_process_pending_events();
        if (XApplication* app = XApplication::Get())
            app->ProcessQueuedMessages();
        TickAnimations();
    }
    // Runs the event loop until done() holds (at most a minute: a loaded machine is slow).
    template <class Done>
    static bool WaitFor(Done done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < kPatienceSeconds * 1000)
            Pass();
        return done();
    }
    // Waits until the work area has drawn every tile it had waiting and the window's paints have
    // reached the X server: an image of the window taken now shows the page as the program has it.
    static void WaitPainted()
    {
        EXPECT_TRUE(WaitFor([] { return RefreshGroup::ActiveGroups().empty(); })) << "the work area never finished drawing";
        Drain();
        SyncWithServer();
    }
    // Input through the X server, returning once the program has handled it and what that posted.
    // From a step of a modal window's loop, XdotoolNoWait: the next step looks for what it did.
    static void Xdotool(const std::string& args)
    {
        EXPECT_TRUE(XdotoolTaken(args)) << "xdotool " << args << ": not handled within a minute";
        Drain();
    }
    // A point of the project window's client area on the screen.
    QPoint Screen(const QPoint& client) const
    {
        PNT p{short(client.y()), short(client.x())};
        xvt_vobj_translate_points(Win(), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
        return QPoint(p.h, p.v);
    }
    static std::string Arg(const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }
    // A click of the X server's pointer at a point of the project window.
    void XClick(const QPoint& client)
    {
        const QPoint s = Screen(client);
        EXPECT_TRUE(XdotoolTaken("mousemove " + Arg(s + QPoint(1, 1)) + " mousemove --sync " + Arg(s) + " click 1"));
        Drain();
    }
    void XKeys(const std::string& keys)
    {
        EXPECT_TRUE(XdotoolTaken("key --delay 80 " + keys));
        Drain();
    }
    // What the events handled so far posted, and the program's queued messages.
    static void Drain()
    {
        for (int i = 0; i < 3; ++i)
            Pass();
    }
    static void XClickWidget(QWidget* widget, const QRect& part) { Xdotool(ClickArgs(widget->mapToGlobal(part.center()))); }
    static void XClickWidgetNoWait(QWidget* widget, const QRect& part)
    {
        XdotoolNoWait(ClickArgs(widget->mapToGlobal(part.center())));
    }
    // Chooses a menu item with the X server's pointer: the menu's title on the window's bar, then the
    // item in the menu that opens.
    void XMenu(const QString& menu, const QString& item)
    {
        QWidget* frame = xvt_native_widget(Win());
        ASSERT_NE(frame, nullptr);
        auto* bar = frame->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QAction* title = nullptr;
        for (QAction* a : bar->actions())
            if (a->menu() && QString(a->text()).remove('&') == menu)
                title = a;
        ASSERT_NE(title, nullptr) << menu.toStdString();
        XClickWidget(bar, bar->actionGeometry(title));
        ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* chosen = nullptr;
        for (QAction* a : popup->actions())
            if (QString(a->text()).remove('&').section('\t', 0, 0) == item)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << item.toStdString();
        const QPoint c = popup->mapToGlobal(popup->actionGeometry(chosen).center());
        EXPECT_TRUE(XdotoolTaken("mousemove " + Arg(c + QPoint(1, 1)) + " mousemove --sync " + Arg(c) + " click 1"));
        Drain();
    }
    // Chooses a palette tool with the X server's pointer: a plain button is clicked; a button in a
    // pop-out group is reached by pressing on the group's frame and releasing over the button.
    void XChoose(int kind)
    {
        ToolPalette* palette = Palette();
        PaletteImageButton* button = palette->Item(kind);
        ASSERT_NE(button, nullptr) << kind;
        auto* group = dynamic_cast<ItemContainerView*>(button->GetEnclosure());
        if (group == palette) {
            XClick(Centre(button));
            return;
        }
        CView* groupFrame = FrameOfGroup(group);
        ASSERT_NE(groupFrame, nullptr) << kind;
        EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(Screen(Centre(groupFrame))) + " mousedown 1"));
        ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); })) << "the group did not open";
        const QPoint b = Screen(Centre(button));
        EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(b + QPoint(2, 0)) + " mousemove --sync " + Arg(b) + " mouseup 1"));
        Drain();
    }
    // The project window as the X server shows it (its image also kept in the folder).
    QImage XCapture(const QString& dir, const QString& name) const
    {
        QWidget* client = xvt_native_widget(Win());
        if (!client)
            return {};
        QWidget* top = client->window();
        const QImage shot = xwindows::Picture(std::to_string(top->winId()));
        if (shot.isNull())
            return {};
        shot.save(dir + "/" + name + ".png", "PNG", 90);
        // The client area alone.
        const QPoint offset = client->mapTo(top, QPoint(0, 0));
        return shot.copy(QRect(offset, client->size())).convertToFormat(QImage::Format_RGB32);
    }
    int Count() const { return doc_->GetModel()->GetObjectStorage()->ChildCount(); }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return name.data();
    }

    std::unique_ptr<ClipboardRegistry> registry_;
};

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

// The keyboard works right after a menu was used: Edit > Select All with the pointer, then Ctrl+D
// duplicates and Ctrl+Z takes it back, without a click on the page first.
TEST_F(ProjectKeysX11Test, ShortcutKeysWorkRightAfterAMenu)
{
    AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(150, 150));
    XMenu("Edit", "Select All");
    ASSERT_EQ(doc_->SelectionCount(), 1);
    XKeys("ctrl+d");
    EXPECT_EQ(Count(), 2) << "Ctrl+D after the menu did nothing";
    XKeys("ctrl+z");
    EXPECT_EQ(Count(), 1);
}

// Right after the Brightness/Contrast window closes with OK, Ctrl+Z takes its change back and Alt+E
// opens the Edit menu.
TEST_F(ProjectKeysX11Test, KeysReachTheProjectRightAfterAToolWindowClosed)
{
    RegisterPhotoToolLayoutClasses();
    InstallPhotoTools();
    AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    bool pressed = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed)
            return;
        // The tool window: a window on screen with an OK button.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QPushButton* b : top->findChildren<QPushButton*>())
                if (b->text().remove('&') == "OK" && b->isVisible()) {
                    pressed = true;
                    poll.stop();
                    // The click lands on the button once its window is on the screen where the
                    // toolkit has it.
                    EXPECT_TRUE(WaitShown(b) && WaitPlaced(b)) << "the tool window never came on the screen";
                    XClickWidgetNoWait(b, b->rect());
                    return;
                }
        }
    });
    poll.start();
    const uint32_t steps = doc_->GetUndoCount();
    XMenu("Photo", "Adjust Brightness/Contrast...");
    ASSERT_TRUE(WaitFor([&] { return pressed; }));
    // The window closes with OK and leaves its step.
    ASSERT_TRUE(WaitFor([&] { return doc_->GetUndoCount() != steps; }));
    const std::string changed = UndoName();
    EXPECT_FALSE(changed.empty());
    XKeys("ctrl+z");
    EXPECT_NE(UndoName(), changed) << "Ctrl+Z after the tool window did nothing";
    XKeys("alt+e");
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu, nullptr) << "Alt+E opened no menu";
    if (menu) {
        EXPECT_EQ(menu->title().remove('&').toStdString(), "Edit");
    }
    XKeys("Escape");
    RemovePhotoTools();
}

// Right after the Shadow window's OK, Ctrl+Z takes the shadow back, also when the window was opened
// by a plain click on the group's frame (which had the Shadow tool as its choice), and Edit > "Undo
// Shadow" does so too, without a click on the page first.
TEST_F(ProjectKeysX11Test, TheShadowIsUndoneRightAfterItsWindowClosed)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    bool pressed = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        if (pressed || !w || !w->IsVisible())
            return;
        CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
        QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
        if (!button || !button->isVisible())
            return;
        pressed = true;
        XClickWidgetNoWait(button, button->rect());
    });
    auto group = dynamic_cast<ItemContainerView*>(Palette()->Item(23)->GetEnclosure());
    ASSERT_NE(group, nullptr);
    CView* frame = FrameOfGroup(group);
    ASSERT_NE(frame, nullptr);
    for (const char* how : {"chosen in the group", "the group's frame clicked"}) {
        SCOPED_TRACE(how);
        pressed = false;
        poll.start();
        if (how[0] == 'c')
            XChoose(23);
        else
            XClick(Centre(frame));
        ASSERT_TRUE(WaitFor([&] { return pressed && !pwtest::OpenWindow<TShadowWin>(doc_); }));
        poll.stop();
        Drain();
        ASSERT_TRUE(photo->GetShadow().IsSet());
        ASSERT_EQ(UndoName(), "Shadow");
        XKeys("ctrl+z");
        EXPECT_FALSE(photo->GetShadow().IsSet()) << "Ctrl+Z after the Shadow window did nothing";
        EXPECT_FALSE(group->IsVisible()) << "the group stayed open";
        XKeys("ctrl+y");
        ASSERT_TRUE(photo->GetShadow().IsSet());
        XMenu("Edit", "Undo Shadow");
        EXPECT_FALSE(photo->GetShadow().IsSet()) << "Edit > Undo Shadow did nothing";
    }
}

// The Shadow window's preview dragged with the X server's pointer: the shadow follows the pointer's
// way, goes back to where it was while the pointer is well outside, follows again inside, and OK
// gives the photo that offset as one "Shadow" step, which Ctrl+Z takes back whole and Ctrl+Y brings
// again.
TEST_F(ProjectKeysX11Test, TheShadowDraggedInItsPreviewIsOneStep)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    ASSERT_FALSE(photo->GetShadow().IsSet());
    const float zoom = Area()->GetZoom();
    // Each tick of the window's modal loop takes the next step once the last one was handled.
    enum Step { kOpen, kPressed, kMoved, kOutside, kBack, kReleased, kDone };
    Step step = kOpen;
    CPoint start, moved, ended;
    std::string failure;
    QPoint press;
    const QPoint way(-30, 20);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        ShadowMaker* pad = w ? w->GetPreview() : nullptr;
        if (step == kDone || !pad || !w->IsVisible())
            return;
        const auto near = [](const CPoint& a, const CPoint& b) {
            return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3;
        };
        const CPoint way2(way.x(), way.y());
        switch (step) {
        case kOpen: {
            QWidget* shown = xvt_native_widget(w->GetOwnXVTWindow());
            if (!shown || !shown->isVisible())
                return;
            start = pad->GetShownOffset();
            const CRect f = pad->GetGlobalFrame();
            PNT pt{short(f.top + f.Height() / 2), short(f.left + f.Width() / 2)};
            xvt_vobj_translate_points(w->GetOwnXVTWindow(),
                                      static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &pt, 1);
            press = QPoint(pt.h, pt.v);
            XdotoolNoWait("mousemove --sync " + Arg(press) + " mousedown 1");
            step = kPressed;
            return;
        }
        case kPressed:
            if (!pad->GetTracker())
                return;
            XdotoolNoWait("mousemove --sync " + Arg(press + way));
            step = kMoved;
            return;
        case kMoved:
            if (!near(pad->GetShownOffset(), start + way2))
                return;
            moved = pad->GetShownOffset();
            // Well right of the preview.
            XdotoolNoWait("mousemove --sync " + Arg(press + QPoint(300, 0)));
            step = kOutside;
            return;
        case kOutside:
            if (!near(pad->GetShownOffset(), start))
                return;
            XdotoolNoWait("mousemove --sync " + Arg(press + way));
            step = kBack;
            return;
        case kBack:
            if (!near(pad->GetShownOffset(), start + way2))
                return;
            XdotoolNoWait("mouseup 1");
            step = kReleased;
            return;
        case kReleased: {
            if (pad->GetTracker())
                return;
            ended = pad->GetShownOffset();
            CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
            QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
            if (!button) {
                failure = "no OK button";
                return;
            }
            step = kDone;
            XClickWidgetNoWait(button, button->rect());
            return;
        }
        case kDone:
            return;
        }
    });
    poll.start();
    XChoose(23);
    const bool closed = WaitFor([&] { return step == kDone && !pwtest::OpenWindow<TShadowWin>(doc_); });
    poll.stop();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(closed) << "the drag stopped at step " << int(step);
    Drain();
    EXPECT_NEAR(moved.x, start.x + way.x(), 1e-3);
    EXPECT_NEAR(moved.y, start.y + way.y(), 1e-3);
    EXPECT_NEAR(ended.x, start.x + way.x(), 1e-3);
    EXPECT_NEAR(ended.y, start.y + way.y(), 1e-3);
    ShadowSpec made = photo->GetShadow();
    ASSERT_TRUE(made.IsSet());
    EXPECT_NEAR(made.offset.x, ended.x / zoom, 1e-3);
    EXPECT_NEAR(made.offset.y, ended.y / zoom, 1e-3);
    ASSERT_EQ(UndoName(), "Shadow");
    XKeys("ctrl+z");
    EXPECT_FALSE(photo->GetShadow().IsSet()) << "Ctrl+Z left the dragged shadow";
    XKeys("ctrl+y");
    ASSERT_TRUE(photo->GetShadow().IsSet()) << "Ctrl+Y did not bring the shadow back";
    EXPECT_NEAR(photo->GetShadow().offset.x, ended.x / zoom, 1e-3);
    EXPECT_NEAR(photo->GetShadow().offset.y, ended.y / zoom, 1e-3);
}

// The Shadow window's presets with the X server's pointer: a press on the presets picture pops out
// the strip of four pictures, a release over one of them puts the shadow in that corner and closes
// the strip; the next press opens it again. OK gives the photo the last corner chosen.
TEST_F(ProjectKeysX11Test, EachShadowPresetChosenFromItsPopOutStripPutsTheShadowInItsCorner)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    const float zoom = Area()->GetZoom();
    struct Choice {
        int value;
        CPoint offset;
    };
    // Ends away from the first use's corner (down and to the right), so that OK shows a change.
    const Choice choices[] = {{1, CPoint(-5, 5)}, {2, CPoint(-5, -5)}, {0, CPoint(5, 5)}, {3, CPoint(5, -5)}};
    const std::size_t count = std::size(choices);
    enum Step { kOpen, kPressed, kReleased, kDone };
    Step step = kOpen;
    std::size_t at = 0;
    CPoint shown;
    std::string failure;
    // The window's modal loop runs inside XChoose: a step that never comes closes the window with
    // Cancel, so that the test fails instead of waiting for ever.
    QElapsedTimer sinceStep;
    sinceStep.start();
    const auto next = [&](Step s) {
        step = s;
        sinceStep.restart();
    };
    const auto onScreen = [](TShadowWin* w, CView* v) {
        const CRect f = v->GetGlobalFrame();
        PNT pt{short(f.top + f.Height() / 2), short(f.left + f.Width() / 2)};
        xvt_vobj_translate_points(w->GetOwnXVTWindow(), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)),
                                  &pt, 1);
        return QPoint(pt.h, pt.v);
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        ShadowMaker* pad = w ? w->GetPreview() : nullptr;
        PopupChoiceButton* presets = w ? w->GetPresets() : nullptr;
        PictureChoiceStrip* strip = presets ? presets->GetStrip() : nullptr;
        if (step == kDone || !pad || !strip || !presets->GetFrameView() || !w->IsVisible())
            return;
        QWidget* shownWindow = xvt_native_widget(w->GetOwnXVTWindow());
        if (!shownWindow || !shownWindow->isVisible())
            return;
        if (sinceStep.elapsed() > kPatienceSeconds * 1000) {
            failure = "no progress at step " + std::to_string(int(step)) + " of the choice of preset " +
                      std::to_string(choices[at].value) + " (preview offset " + std::to_string(pad->GetOffset().x) +
                      ", " + std::to_string(pad->GetOffset().y) + ")";
            if (step == kPressed)
                XdotoolNoWait("mouseup 1");
            CNativeView* cancel = pwtest::FindButton(w, TShadowWin::kCancel);
            QWidget* button = cancel ? xvt_native_widget(cancel->GetControl()) : nullptr;
            next(kDone);
            if (button)
                XClickWidgetNoWait(button, button->rect());
            return;
        }
        switch (step) {
        case kOpen:
            if (strip->IsVisible())
                return;
            XdotoolNoWait("mousemove --sync " + Arg(onScreen(w, presets->GetFrameView())) + " mousedown 1");
            next(kPressed);
            return;
        case kPressed: {
            if (!strip->IsVisible())
                return;
            const QPoint b = onScreen(w, strip->Button(choices[at].value));
            XdotoolNoWait("mousemove --sync " + Arg(b + QPoint(2, 0)) + " mousemove --sync " + Arg(b) + " mouseup 1");
            next(kReleased);
            return;
        }
        case kReleased: {
            const CPoint o = pad->GetOffset();
            if (strip->IsVisible() || std::fabs(o.x - choices[at].offset.x) > 1e-3 ||
                std::fabs(o.y - choices[at].offset.y) > 1e-3)
                return;
            if (at + 1 < count) {
                ++at;
                next(kOpen);
                return;
            }
            shown = pad->GetShownOffset();
            CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
            QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
            if (!button) {
                failure = "no OK button";
                return;
            }
            next(kDone);
            XClickWidgetNoWait(button, button->rect());
            return;
        }
        case kDone:
            return;
        }
    });
    poll.start();
    XChoose(23);
    const bool closed = WaitFor([&] { return step == kDone && !pwtest::OpenWindow<TShadowWin>(doc_); });
    poll.stop();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(closed) << "stopped at step " << int(step) << " of the choice of preset " << choices[at].value;
    Drain();
    const ShadowSpec made = photo->GetShadow();
    ASSERT_TRUE(made.IsSet());
    EXPECT_NEAR(made.offset.x, shown.x / zoom, 1e-3);
    EXPECT_NEAR(made.offset.y, shown.y / zoom, 1e-3);
    EXPECT_GT(made.offset.x, 0);
    EXPECT_LT(made.offset.y, 0);
    EXPECT_EQ(UndoName(), "Shadow");
}

// A pop-out group opened by a click on its frame closes once a tool is clicked in it, and on Esc.
TEST_F(ProjectKeysX11Test, AnOpenPopOutGroupClosesOnAChoiceAndOnEscape)
{
    auto group = dynamic_cast<ItemContainerView*>(Palette()->Item(35)->GetEnclosure());
    ASSERT_NE(group, nullptr);
    CView* frame = FrameOfGroup(group);
    ASSERT_NE(frame, nullptr);
    XClick(Centre(frame));
    ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); })) << "a click on the frame opened no group";
    XClick(Centre(Palette()->Item(36)));
    EXPECT_TRUE(WaitFor([&] { return !group->IsVisible(); })) << "the group stayed open after a choice";
    EXPECT_EQ(Palette()->CurrentKind(), 36);
    XClick(Centre(frame));
    ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); }));
    XKeys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !group->IsVisible(); })) << "Esc left the group open";
    // The keys reach the project again.
    AddPhoto(RealRect(20, 20, 80, 60));
    XKeys("ctrl+a");
    EXPECT_EQ(doc_->SelectionCount(), 1);
}

// Alt+P opens the Photo menu, as Alt and the underlined letter open every menu of the bar.
TEST_F(ProjectKeysX11Test, AltAndPOpensThePhotoMenu)
{
    XClick(At(150, 150));
    XKeys("alt+p");
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+P opened no menu";
    EXPECT_EQ(menu->title().remove('&').toStdString(), "Photo");
    XKeys("Escape");
}

// A plain click on a pop-out group's frame chooses the group's tool: a drag on the page right after
// draws a filled shape. A click with the zoom tool shows the new zoom in the status text.
TEST_F(ProjectKeysX11Test, AClickOnAPopOutGroupChoosesItsToolForTheNextDrag)
{
    XClick(Centre(Palette()->Item(34)));
    const QPoint a = Screen(At(30, 30)), b = Screen(At(90, 80));
    Xdotool("mousemove --sync " + Arg(a) + " mousedown 1 mousemove --sync " + Arg(a + QPoint(8, 6)) +
            " mousemove --sync " + Arg((a + b) / 2) + " mousemove --sync " + Arg(b) + " mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "the drag after the click drew nothing";
    EXPECT_EQ(UndoName(), "Filled Shape");

    auto* status = dynamic_cast<CView*>(doc_->GetProjectWindow()->GetLayoutViews().view1536);
    ASSERT_NE(status, nullptr);
    const std::string before = status->GetTitle().c_str();
    const float zoom = Area()->GetZoom();
    XClick(Centre(Palette()->Item(6)));
    XClick(At(100, 100));
    ASSERT_TRUE(WaitFor([&] { return Area()->GetZoom() != zoom; })) << "the zoom tool did not zoom";
    Drain();
    EXPECT_NE(std::string(status->GetTitle().c_str()), before) << "the status text kept the old zoom";
}

// The red-eye tool at the fitted zoom, where a pupil is a few screen pixels wide, on a photo of few
// pixels and on one of many: a click on each red pupil darkens it where the window shows it (xwd,
// read back by gm); a click on the skin, where there is no red, records no step.
TEST_F(ProjectKeysX11Test, RedEyeAtTheFittedZoomDarkensThePupilsAndSkinRecordsNothing)
{
    for (const int scale : {1, 6}) {
        SCOPED_TRACE("photo pixels per scene pixel: " + std::to_string(scale));
        const RealRect frame(30, 30, 78, 62);
        const int pw = scene::kFaceWidth * scale, ph = scene::kFaceHeight * scale;
        GraphicObjectRef photo =
            AddPixelPhoto(frame, pw, ph, [scale](int x, int y) { return scene::FacePixel(x / scale, y / scale); });
        doc_->SelectAll();
        Drain();
        XChoose(TRedEyeTool::kKind);
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
        const auto at = [&](double px, double py) {
            return At(frame.left + (px + 0.5) * frame.Width() / scene::kFaceWidth,
                      frame.top + (py + 0.5) * frame.Height() / scene::kFaceHeight);
        };
        const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // A point's colour where the window shows it: the mean over 3 x 3 screen pixels.
        QWidget* client = xvt_native_widget(Win());
        ASSERT_NE(client, nullptr);
        const auto shown = [&](const QImage& shot, const QPoint& p) {
            const QPoint c = Screen(p) - client->mapToGlobal(QPoint(0, 0));
            int sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb v = shot.pixel(c + QPoint(dx, dy));
                    sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v);
                }
            return std::array<int, 3>{sum[0] / 9, sum[1] / 9, sum[2] / 9};
        };
        const QImage before = XCapture(dir.path(), "before");
        ASSERT_FALSE(before.isNull());
        for (const auto& eye : scene::kEyes) {
            const auto c = shown(before, at(eye[0], eye[1]));
            ASSERT_TRUE(c[0] > 180 && c[1] < 90) << "no red pupil shown: " << c[0] << " " << c[1] << " " << c[2];
        }

        const uint32_t steps = doc_->GetUndoCount();
        XClick(at(120, 135));
        EXPECT_EQ(doc_->GetUndoCount(), steps) << "a click on the skin recorded a step";
        EXPECT_EQ(layers(), 0);

        for (const auto& eye : scene::kEyes) {
            const int was = layers();
            XClick(at(eye[0], eye[1]));
            ASSERT_TRUE(WaitFor([&] { return layers() > was; })) << "the click removed no red eye";
        }
        // The window as the X server shows it, once it shows the pupils dark (at most 10 s).
        QImage after;
        WaitFor([&] {
            after = XCapture(dir.path(), "after");
            for (const auto& eye : scene::kEyes)
                if (after.isNull() || shown(after, at(eye[0], eye[1]))[0] >= 110)
                    return false;
            return true;
        });
        ASSERT_FALSE(after.isNull());
        for (const auto& eye : scene::kEyes)
            EXPECT_LT(shown(after, at(eye[0], eye[1]))[0], 110) << "the pupil at " << eye[0] << " stays red";

        // The next photo alone on the page.
        doc_->DeselectAll();
        doc_->GetModel()->GetObjectStorage()->RemoveChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        Drain();
    }
}

// Pupils the flash left light red, as a pupil sampled beside its white catchlight is: a click on
// each, through the X server, corrects it as one "Red-Eye Removal" step.
TEST_F(ProjectKeysX11Test, RedEyeTakesLightRedPupils)
{
    const RealRect frame(30, 30, 78, 62);
    for (const std::array<int, 3> pupil : {std::array<int, 3>{230, 130, 140}, std::array<int, 3>{224, 134, 139}}) {
        SCOPED_TRACE(std::to_string(pupil[0]) + " " + std::to_string(pupil[1]) + " " + std::to_string(pupil[2]));
        GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, [&](int x, int y) {
            for (const auto& e : scene::kEyes)
                if (std::hypot(x - e[0], y - e[1]) < scene::kPupil)
                    return uint32_t(pupil[0]) << 16 | uint32_t(pupil[1]) << 8 | uint32_t(pupil[2]);
            return scene::FacePixel(x, y);
        });
        doc_->SelectAll();
        Drain();
        XChoose(TRedEyeTool::kKind);
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
        const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
        for (const auto& eye : scene::kEyes) {
            const int was = layers();
            const uint32_t steps = doc_->GetUndoCount();
            XClick(At(frame.left + (eye[0] + 0.5) * frame.Width() / scene::kFaceWidth,
                      frame.top + (eye[1] + 0.5) * frame.Height() / scene::kFaceHeight));
            ASSERT_TRUE(WaitFor([&] { return layers() > was; })) << "the click left the light red pupil as it was";
            EXPECT_EQ(doc_->GetUndoCount(), steps + 1);
        }
        doc_->DeselectAll();
        doc_->GetModel()->GetObjectStorage()->RemoveChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        Drain();
    }
}

// Red eyes removed with the red-eye tool by clicks on the X server, then Photo > Adjust
// Brightness/Contrast: the tool window as the X server shows it (xwd, read back by gm) has no red
// pupil in its "Before" and "After" previews.
TEST_F(ProjectKeysX11Test, PhotoToolPreviewsShowTheRedEyesRemoved)
{
    RegisterPhotoToolLayoutClasses();
    InstallPhotoTools();
    const RealRect frame(30, 30, 150, 110);
    GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, scene::FacePixel);
    doc_->SelectAll();
    Drain();
    XChoose(TRedEyeTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
    const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
    for (const auto& eye : scene::kEyes) {
        const int before = layers();
        XClick(At(frame.left + (eye[0] + 0.5) * frame.Width() / scene::kFaceWidth,
                  frame.top + (eye[1] + 0.5) * frame.Height() / scene::kFaceHeight));
        ASSERT_TRUE(WaitFor([&] { return layers() > before; })) << "the click removed no red eye";
    }

    QImage shot;
    QRect previews[2];
    // The red pixels and the skin's pixels of a preview in the window image.
    struct Seen {
        int red = 0, skin = 0;
    };
    const auto seen = [&](int i) {
        Seen n;
        const QImage part = shot.copy(previews[i]);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QRgb p = part.pixel(x, y);
                n.red += qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
                n.skin += std::abs(qRed(p) - 214) < 30 && std::abs(qGreen(p) - 160) < 30 && std::abs(qBlue(p) - 128) < 30;
            }
        return n;
    };
    bool done = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done)
            return;
        TBrightnessWin* w = nullptr;
        RWOrdered* docs = app_->GetDocuments();
        for (std::size_t i = 0; docs && i < docs->entries() && !w; ++i)
            if (auto* tool = dynamic_cast<TBrightnessDoc*>(static_cast<CDocument*>(docs->at(i))))
                w = tool->GetWindow();
        QWidget* client = w ? xvt_native_widget(w->GetOwnXVTWindow()) : nullptr;
        if (!client || !client->isVisible())
            return;
        done = true;
        poll.stop();
        EXPECT_TRUE(WaitShown(client) && WaitPlaced(client)) << "the tool window never came on the screen";
        QWidget* top = client->window();
        const QPoint offset = client->mapTo(top, QPoint(0, 0));
        CView* views[2] = {w->GetPreviewPair()->GetLeftPreview(), w->GetPreviewPair()->GetRightPreview()};
        for (int i = 0; i < 2; ++i) {
            const CRect f = views[i]->GetGlobalFrame();
            previews[i] = QRect(int(f.left) + offset.x(), int(f.top) + offset.y(), int(f.Width()), int(f.Height()));
        }
        // The window image once both previews show the photo (the server has their paint), at most
        // a minute.
        QElapsedTimer shown;
        shown.start();
        do {
            Drain();
            SyncWithServer();
            shot = xwindows::Picture(std::to_string(top->winId()));
            EXPECT_FALSE(shot.isNull()) << "no image of the tool window";
        } while ((seen(0).skin <= 1000 || seen(1).skin <= 1000) && shown.elapsed() < kPatienceSeconds * 1000);
        for (QPushButton* cancel : top->findChildren<QPushButton*>())
            if (cancel->text().remove('&') == "Cancel" && cancel->isVisible()) {
                XClickWidgetNoWait(cancel, cancel->rect());
                break;
            }
    });
    poll.start();
    XMenu("Photo", "Adjust Brightness/Contrast...");
    ASSERT_TRUE(WaitFor([&] { return done; })) << "the tool window did not open";
    ASSERT_TRUE(WaitFor([&] {
        RWOrdered* docs = app_->GetDocuments();
        for (std::size_t i = 0; docs && i < docs->entries(); ++i)
            if (dynamic_cast<TBrightnessDoc*>(static_cast<CDocument*>(docs->at(i))))
                return false;
        return true;
    })) << "Cancel did not close the tool";
    ASSERT_FALSE(shot.isNull()) << "no capture of the tool window";
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(out) + "/x11-tool-previews.png");
    for (int i = 0; i < 2; ++i) {
        const Seen n = seen(i);
        EXPECT_GT(n.skin, 1000) << (i ? "\"After\"" : "\"Before\"") << " does not show the photo";
        EXPECT_EQ(n.red, 0) << (i ? "\"After\"" : "\"Before\"") << " shows red pupils";
    }
    RemovePhotoTools();
}

// A red eye removed at the fitted zoom, then the Distortion tool dragged across it: the correction
// moves with the photo's pixels. The pupil stays dark where the window shows it (xwd, read back by
// gm), and in the window and on the page as an export renders it the correction sits on the moved
// pupil as well as it sat where it was made, with no grey dot on the skin. Ctrl+Z puts the pupil and
// its correction back exactly.
TEST_F(ProjectKeysX11Test, ARedEyeCorrectionFollowsTheDistortionOfItsPhoto)
{
    const RealRect frame(30, 30, 150, 110);
    GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, scene::FacePixel);
    auto* layered = static_cast<LayeredImageObject*>(photo.Get());
    doc_->SelectAll();
    Drain();
    const auto at = [&](double px, double py) {
        return At(frame.left + (px + 0.5) * frame.Width() / scene::kFaceWidth,
                  frame.top + (py + 0.5) * frame.Height() / scene::kFaceHeight);
    };
    const auto eye = scene::kEyes[0];
    XChoose(TRedEyeTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
    XClick(at(eye[0], eye[1]));
    ASSERT_TRUE(WaitFor([&] { return layered->modifiers.Count() == 1; })) << "the click removed no red eye";
    XChoose(TDistortionTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TDistortionTool*>(Area()->GetToolHandler()) != nullptr; }));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget* client = xvt_native_widget(Win());
    ASSERT_NE(client, nullptr);
    // The photo's pixels of a scene box as the window shows them: red pupil pixels and grey ones
    // (dark, without the skin's colour).
    struct Counts {
        int red = 0, grey = 0;
    };
    const auto count = [&](const QImage& shot, double x0, double y0, double x1, double y1) {
        Counts n;
        const QPoint o = client->mapToGlobal(QPoint(0, 0));
        const QPoint a = Screen(at(x0, y0)) - o, b = Screen(at(x1, y1)) - o;
        for (int y = a.y(); y <= b.y(); ++y)
            for (int x = a.x(); x <= b.x(); ++x) {
                const QRgb v = shot.pixel(x, y);
                n.red += qRed(v) > 150 && qGreen(v) < 100 && qBlue(v) < 100;
                n.grey += std::abs(qRed(v) - qBlue(v)) < 25 && qRed(v) < 150;
            }
        return n;
    };
    // The page with and without the correction, in the window and rendered as an export renders it
    // (the model at four times the view's scale): pixels the correction changes off the pupil's red
    // ones, and red pixels it leaves.
    struct Spill {
        int shown = 0, rendered = 0, red = 0;
    };
    const auto measure = [&](const QImage& shot) {
        const float z = Area()->GetZoom() * 4;
        const RealRect box(frame.left, frame.top + frame.Height() / 4, frame.left + frame.Width() / 2,
                           frame.bottom - frame.Height() / 4);
        const int w = int(box.Width() * z), h = int(box.Height() * z);
        const auto render = [&] {
            std::vector<uint32_t> pixels(std::size_t(w) * h, 0xFFFFFFu);
            PixelBuffer buffer{pixels.data(), w, h, w};
            doc_->GetModel()->RenderToPixels(buffer, float(box.left), float(box.top), z);
            return pixels;
        };
        const std::vector<uint32_t> corrected = render();
        const LayerList kept = layered->modifiers;
        layered->ClearModifiers();
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        WaitPainted();
        const QImage bare = XCapture(dir.path(), "bare");
        const std::vector<uint32_t> plain = render();
        layered->modifiers = kept;
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        WaitPainted();
        const auto changedOffPupil = [](QRgb with, QRgb without) {
            const int d = std::abs(qRed(with) - qRed(without)) + std::abs(qGreen(with) - qGreen(without)) +
                          std::abs(qBlue(with) - qBlue(without));
            return d > 40 && qRed(without) < 2 * qGreen(without);
        };
        Spill n;
        const QPoint o = client->mapToGlobal(QPoint(0, 0));
        const QPoint a = Screen(at(eye[0] - 30, eye[1] - 30)) - o, b = Screen(at(eye[0] + 60, eye[1] + 30)) - o;
        for (int y = a.y(); y <= b.y() && !bare.isNull(); ++y)
            for (int x = a.x(); x <= b.x(); ++x)
                n.shown += changedOffPupil(shot.pixel(x, y), bare.pixel(x, y));
        for (std::size_t i = 0; i < corrected.size(); ++i) {
            n.rendered += changedOffPupil(corrected[i], plain[i]);
            n.red += qRed(corrected[i]) > 150 && qGreen(corrected[i]) < 100 && qBlue(corrected[i]) < 100;
        }
        return n;
    };
    WaitPainted();
    const QImage before = XCapture(dir.path(), "before");
    ASSERT_FALSE(before.isNull());
    // Right of the eye the skin is neither red nor grey before the drag.
    const Counts skin = count(before, eye[0] + 22, eye[1] - 8, eye[0] + 40, eye[1] + 8);
    ASSERT_EQ(skin.red, 0);
    ASSERT_EQ(skin.grey, 0);
    ASSERT_EQ(count(before, eye[0] - 14, eye[1] - 14, eye[0] + 14, eye[1] + 14).red, 0) << "the pupil stays red";
    const Spill made = measure(before);

    // A push of the eye to the right by 30 photo pixels.
    const QPoint from = Screen(at(eye[0], eye[1])), to = Screen(at(eye[0] + 30, eye[1]));
    std::string drag = "mousemove --sync " + Arg(from) + " mousedown 1";
    for (int k = 1; k <= 6; ++k)
        drag += " mousemove --sync " + Arg(from + (to - from) * k / 6);
    Xdotool(drag + " mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return UndoName() == "Distortion"; })) << "the drag made no distortion step";
    WaitPainted();
    const QImage after = XCapture(dir.path(), "after");
    ASSERT_FALSE(after.isNull());
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        after.save(QString::fromUtf8(out) + "/x11-red-eye-distorted.png");
    EXPECT_EQ(count(after, eye[0] - 20, eye[1] - 20, eye[0] + 50, eye[1] + 20).red, 0) << "the moved pupil is red again";
    const Spill moved = measure(after);
    // As well placed on the moved pupil as it was on the pupil where it was made.
    const auto near = [](int now, int was) { return now <= was * 3 / 2 + 20; };
    EXPECT_PRED2(near, moved.shown, made.shown) << "the window shows the correction off the moved pupil";
    EXPECT_PRED2(near, moved.rendered, made.rendered) << "the page renders the correction off the moved pupil";
    EXPECT_PRED2(near, moved.red, made.red) << "the page renders the moved pupil red";


    XKeys("ctrl+z");
    ASSERT_EQ(UndoName(), "Red-Eye Removal");
    WaitPainted();
    const QImage undone = XCapture(dir.path(), "undone");
    ASSERT_FALSE(undone.isNull());
    EXPECT_EQ(count(undone, eye[0] - 14, eye[1] - 14, eye[0] + 14, eye[1] + 14).red, 0) << "the pupil is red after undo";
    const Counts skinAgain = count(undone, eye[0] + 22, eye[1] - 8, eye[0] + 40, eye[1] + 8);
    EXPECT_EQ(skinAgain.grey, 0) << "a grey dot stays where the pupil was pushed";
    const Spill restored = measure(undone);
    EXPECT_EQ(restored.rendered, made.rendered) << "undo did not put the correction back as it was";
    EXPECT_EQ(restored.red, made.red);
}

// The Rotate tool's corner handle dragged by the X server's pointer across the palette: the outline
// is drawn inside the work area only; the palette, the control bar and the rest of the window stay
// as they were in the X server's own picture of the window (xwd) during the drag and after it.
TEST_F(ProjectKeysX11Test, RotationOutlineStaysInsideTheWorkArea)
{
    Area()->SetZoom(CPoint(50, 50), 2.0f, 1);
    WaitPainted();
    const CPoint a = Area()->ViewToDocPoint(CPoint(5, 100)), b = Area()->ViewToDocPoint(CPoint(205, 400));
    AddPhoto(RealRect(a.x, a.y, b.x, b.y));
    XClick(At((a.x + b.x) / 2, (a.y + b.y) / 2));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    XChoose(2);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRotateTool*>(Area()->GetToolHandler()) != nullptr; }));
    WaitPainted();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage before = XCapture(dir.path(), "before");
    ASSERT_FALSE(before.isNull());
    const CRect area = Area()->GetGlobalFrame();
    std::vector<CRect> others{Palette()->GetGlobalFrame()};
    if (CView* bar = dynamic_cast<CView*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
        others.push_back(bar->GetGlobalFrame());
    const auto outside = [&](const QImage& shot) {
        int changed = 0;
        for (int y = 0; y < std::min(shot.height(), before.height()); ++y)
            for (int x = 0; x < std::min(shot.width(), before.width()); ++x) {
                bool off = !(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
                for (const CRect& r : others)
                    off = off || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                if (off)
                    changed += shot.pixel(x, y) != before.pixel(x, y);
            }
        return changed;
    };
    TPositioningTool* positioning = dynamic_cast<TPositioningTool*>(Area()->GetCompanion());
    ASSERT_NE(positioning, nullptr);
    const RealPoint c = positioning->HandlePoint(9), h1 = positioning->HandlePoint(1);
    const RealPoint v = h1 - c;
    const auto turned = [&](double angle) {
        return Screen(ViewAt(c.x + v.x * std::cos(angle) - v.y * std::sin(angle),
                             c.y + v.x * std::sin(angle) + v.y * std::cos(angle)));
    };
    EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(turned(0)) + " mousedown 1"));
    WaitPainted();
    int during = 0;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(turned(-0.6 * i / 4))));
        WaitPainted();
        const QImage shot = XCapture(dir.path(), "during" + QString::number(i));
        ASSERT_FALSE(shot.isNull());
        during += outside(shot);
        if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"); out && i == 4)
            shot.save(QString::fromUtf8(out) + "/x11-rotation-during.png");
    }
    Xdotool("mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return UndoName() == "Rotation"; })) << "the drag did not rotate";
    WaitPainted();
    const QImage after = XCapture(dir.path(), "after");
    ASSERT_FALSE(after.isNull());
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        after.save(QString::fromUtf8(out) + "/x11-rotation-after.png");
    EXPECT_EQ(during, 0) << "the outline was drawn outside the work area";
    EXPECT_EQ(outside(after), 0);
}

}  // namespace
