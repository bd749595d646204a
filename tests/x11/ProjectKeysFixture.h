#pragma once
// A project window on a real X server driven as a user drives it, with xdotool's clicks and keys.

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

namespace projectkeystest {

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

}  // namespace projectkeystest
