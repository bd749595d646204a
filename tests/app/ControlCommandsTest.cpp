// Every control of the windows of the layout tables reaches a handler: each window is built with the
// program's own classes, the command of each of its controls (button, check box on and off, list
// choice and double click) goes through the control's own dispatch and the item of its menu bar
// through the window's, and none may end at the application unhandled or in the window's "not handled"
// note. A command that does nothing on purpose is listed below with its reason.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../framework/views/AppSession.h"
#include "../projectwin/ProgramDesktop.h"
#include "app/LayoutClasses.h"
#include "app/TVarnekApp.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/formats/ExportFormats.h"
#include "exchange/formats/GifFormat.h"
#include "foundation/FileType.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CSubview.h"
#include "framework/views/CListBox.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "print/PrintPreviewWin.h"
#include "support/ShownDialogs.h"
#include "xvt/xvt_test.h"

namespace {

// Commands that reach no handler on purpose, or that another change wires: window id and command.
struct Allowed {
    long window;
    long command;
    const char* reason;
};
const Allowed kAllowed[] = {
    // The cue card's "Don't show this card again": its state is read when OK closes the card.
    {1735, 13504, "the box's state is read by OK"},
    {1735, 13506, "the box's state is read by OK"},
    // The JPEG options window handles only OK and Cancel, and no export opens it (JPEG files are
    // written through the window 2394); its compression buttons go on to the window base.
    {1627, 11504, "no action: the window is never opened"},
    {1627, 11509, "no action: the window is never opened"},
    {1627, 11510, "no action: the window is never opened"},
};

bool IsAllowed(long window, long command)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return a.window == window && a.command == command; });
}

// The program's application at the end of the dispatch, without its start-up services: a control's
// command that arrives here found no handler (the application handles none), and so did a menu command
// that the application does not know either.
struct DispatchApp : TVarnekApp {
    std::vector<long> arrived;
    void StartUp() override { XApplication::StartUp(); }
    void ShutDown() override { XApplication::ShutDown(); }
    void DoCommand(long command, CObjectRWC* data) override
    {
        if (command != 20003)
            arrived.push_back(command);
        TVarnekApp::DoCommand(command, data);
    }
    void DoMenuCommand(long command, short, short) override
    {
        // Exit and the framework's own file commands (New, Open, Close, Save, Save As, Page Setup,
        // Print, About) are the application's; the test does not carry them out.
        static const std::set<long> framework{32001, 32002, 32003, 32004, 32005, 32007, 32008, 32009, 32010};
        if (command == 20003 || framework.count(command))
            return;
        if (!DoOwnCommand(command))
            arrived.push_back(command);
    }
};

struct Doc : CDocument {
    explicit Doc(CApplication* app) : CDocument(app, 1) {}
    short BuildWindow() override { return 1; }
};

// One control's command, and the view it goes through.
struct Control {
    CView* view;
    long command;
};

void CollectControls(CView* view, std::vector<Control>& out)
{
    const auto add = [&](long command) {
        if (command != 20003 && command != 0)
            out.push_back({view, command});
    };
    if (auto* box = dynamic_cast<NCheckBox*>(view)) {
        add(box->GetCheckCommand());
        add(box->GetUncheckCommand());
    } else if (dynamic_cast<CNativeView*>(view) || dynamic_cast<CButton*>(view)) {
        add(view->GetCommand());
    } else if (dynamic_cast<CListBox*>(view)) {
        add(view->GetCommand());
        add(view->GetSecondCommand());
    }
    if (auto* sub = dynamic_cast<CSubview*>(view))
        if (RWOrdered* subs = sub->GetSubviews()) {
            RWOrdered copy(*subs);
            for (std::size_t i = 0; i < copy.entries(); ++i)
                if (auto* v = dynamic_cast<CView*>(static_cast<CObjectRWC*>(copy[i])))
                    CollectControls(v, out);
        }
}

class ControlCommandsTest : public AppSessionTest<DispatchApp> {
protected:
    void SetUp() override
    {
        AppSessionTest::SetUp();
        pwtest::InstallProgramDesktop(app_);
        RegisterProgramLayoutClasses();
        RegisterPrintLayoutClasses();
        doc_ = new Doc(app_);
        anchor_ = new CWindow(doc_, CRect(400, 300, 600, 400), "Anchor");
    }
    void TearDown() override
    {
        anchor_->Close();
        delete doc_;
        AppSessionTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
        LayoutCatalogue::Get().Reset();
    }

    // The windows of the application set whose document is the given one.
    static std::vector<const ViewDescription*> WindowsOf(long documentId)
    {
        std::vector<const ViewDescription*> out;
        for (const ViewDescription& d : LayoutCatalogue::Get().All())
            if (d.layer == 1146 && d.kind == ViewDescription::kWindow && d.parentId == documentId)
                out.push_back(&d);
        return out;
    }

    // Sends the command of every control of the window through the control, and every item of its
    // menu bar through the window; answers the dead ones as "window command" (with "(noted)" when the
    // window's "not handled" note said so). A command that opens a dialog of its own finds it ended.
    std::vector<std::string> DeadControls(CWindow* window, long id, std::size_t* sent = nullptr)
    {
        std::vector<Control> controls;
        CollectControls(window, controls);
        std::vector<long> menuItems;
        if (CMenuBar* bar = window->GetMenuBar())
            for (CSubmenu* menu : bar->GetItems())
                CollectMenuItems(menu, menuItems);
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [this] {
            if (COldDesktop* d = Desktop(); d && d->GetModalStack().entries() > 0)
                d->RemoveModal(static_cast<CWindow*>(d->GetModalStack().last()));
        });
        guard.start(0);
        std::vector<std::string> dead;
        std::set<long> seen;
        const auto check = [&](long command, const std::function<void()>& send) {
            app_->arrived.clear();
            xvt_test::ClearShownDialogs();
            send();
            bool noted = false;
            for (const std::string& text : shown_dialogs::Texts("note"))
                noted = noted || text.find("not handled") != std::string::npos;
            const bool reached =
                std::find(app_->arrived.begin(), app_->arrived.end(), command) != app_->arrived.end();
            if ((reached || noted) && !IsAllowed(id, command))
                dead.push_back(std::to_string(id) + " " + std::to_string(command) + (noted ? " (noted)" : ""));
        };
        for (const Control& c : controls)
            if (seen.insert(c.command).second)
                check(c.command, [&] { c.view->DoCommand(c.command, c.view); });
        for (long item : menuItems)
            if (seen.insert(item).second)
                check(item, [&] { window->DoMenuCommand(item, 0, 0); });
        if (sent)
            *sent = seen.size();
        return dead;
    }

    static void CollectMenuItems(CSubmenu* menu, std::vector<long>& out);

    Doc* doc_ = nullptr;
    CWindow* anchor_ = nullptr;
};

// What the program does with a window of the task document before the user sees it: the save-as
// windows are bound to the image they are about to write, the others build their views as they open.
// Each set-up answers one way of showing the window; a window shown in several ways has several.
using ShowWay = std::function<void(CWindow*, long id)>;
std::vector<ShowWay> WaysToShow(const std::string& className)
{
    static TExportFormat image(NFSName("/tmp/c.fpx"), 720, 360, 72.0f);
    static TGifFormat gif(NFSName("/tmp/c.gif"), 300u, 200u, 72.0f);
    if (className == "TSimpleSaveAsWin")
        return {[](CWindow* w, long) { dynamic_cast<TSimpleSaveAsWin&>(*w).Bind(&image); }};
    if (className == "TSaveAsJpegWin")
        return {[](CWindow* w, long) { dynamic_cast<TSaveAsJpegWin&>(*w).Bind(&image); }};
    if (className == "TSaveAsGifWin")
        return {[](CWindow* w, long) { dynamic_cast<TSaveAsGifWin&>(*w).Bind(&gif, 1); }};
    if (className == "TSaveAsNiftyWin")
        return {[](CWindow* w, long) { dynamic_cast<TSaveAsNiftyWin&>(*w).Bind(&image, 1); }};
    if (className == "TSaveAsLeadWin") {
        std::vector<ShowWay> ways;
        for (uint32_t type : {TypeCode("JPEG"), TypeCode("PNGf"), TypeCode("CMPf"), TypeCode("TIFF")})
            ways.push_back([type](CWindow* w, long) {
                static std::vector<std::unique_ptr<TLeadExportFormat>> kept;
                kept.push_back(std::make_unique<TLeadExportFormat>(NFSName("/tmp/c.img"), type, 300u, 200u, 72.0f));
                dynamic_cast<TSaveAsLeadWin&>(*w).Bind(kept.back().get(), 3);
            });
        return ways;
    }
    return {[](CWindow* w, long id) {
        if (!w->GetSubviews() || w->GetSubviews()->entries() == 0)
            EnsureViewFactory()->CreateSubviews(w, id, 0, nullptr);
    }};
}

void ControlCommandsTest::CollectMenuItems(CSubmenu* menu, std::vector<long>& out)
{
    for (CMenuItem* item : menu->GetItems()) {
        if (item->IsSeparator())
            continue;
        if (item->GetSubmenu())
            CollectMenuItems(item->GetSubmenu(), out);
        else if (item->GetId() > 0)
            out.push_back(item->GetId());
    }
}

TEST_F(ControlCommandsTest, EveryControlOfTheTaskDocumentsWindowsReachesAHandler)
{
    std::vector<std::string> dead, unbuilt;
    std::size_t windows = 0, sent = 0;
    for (const ViewDescription* d : WindowsOf(1003)) {
        if (d->className == "CTaskWin")
            continue;  // the task window is the application's frame; its menus are the application's
        for (const ShowWay& setUp : WaysToShow(d->className)) {
            CWindow* w = EnsureViewFactory()->CreateWindow(doc_, d->id);
            if (!w) {
                unbuilt.push_back(std::to_string(d->id) + " " + d->className);
                break;
            }
            setUp(w, d->id);
            std::size_t n = 0;
            const std::vector<std::string> found = DeadControls(w, d->id, &n);
            dead.insert(dead.end(), found.begin(), found.end());
            sent += n;
            ++windows;
            w->Close();
            app_->ProcessQueuedMessages();
        }
    }
    EXPECT_EQ(unbuilt, std::vector<std::string>{});
    EXPECT_EQ(dead, std::vector<std::string>{});
    EXPECT_GE(windows, 22u);
    EXPECT_GE(sent, 80u);
}

}  // namespace
