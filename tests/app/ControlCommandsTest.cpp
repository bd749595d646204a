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
#include "../gallerywin/GalleryWindowFixture.h"
#include "../projectwin/PhotoToolFixture.h"
#include "../projectwin/ProgramDesktop.h"
#include "Resources.h"
#include "app/LayoutClasses.h"
#include "app/TVarnekApp.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/formats/ExportFormats.h"
#include "exchange/formats/GifFormat.h"
#include "foundation/FileType.h"
#include "foundation/Launch.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CSubview.h"
#include "framework/views/CListBox.h"
#include "gallery/AlbumActions.h"
#include "gallerywin/InfoWin.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "print/PrintPreviewWin.h"
#include "tools/edit/CloningWindow.h"
#include "tools/edit/ShadowWindow.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"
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
    // Revert to Saved reaches the application, where it has no effect.
    {1009, 32006, "no action at the application"},
    // The Gallery's Gallery > Zoom is enabled in the normal mode, but neither the window nor its
    // document handles it: it goes on to the application, without effect.
    {1100, 282, "no action: no handler"},
    // Wired by other changes now: the Gallery's Insert and Substitute buttons, the print preview's
    // Close button. (The Line tool's thickness chooser, view 1569, also being wired elsewhere, is a
    // pop-up of its own and sends no command.)
    {1100, 8502, "being wired elsewhere: Gallery Insert"},
    {1100, 8503, "being wired elsewhere: Gallery Substitute"},
    {1519, 10505, "being wired elsewhere: print preview Close"},
};

bool IsAllowed(long window, long command)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return a.window == window && a.command == command; });
}

// The commands that reached the application of the running test unhandled.
std::vector<long>& Arrived()
{
    static std::vector<long> arrived;
    return arrived;
}

// Exit and the framework's own file commands (New, Open, Close, Save, Save As, Page Setup, Print,
// About): the application's; the test does not carry them out.
bool IsFrameworkMenuCommand(long command)
{
    static const std::set<long> framework{32001, 32002, 32003, 32004, 32005, 32007, 32008, 32009, 32010};
    return framework.count(command) != 0;
}

// The commands of a menu resource's items.
void CollectMenuResource(const std::vector<resources::MenuEntry>& entries, std::set<long>& out)
{
    for (const resources::MenuEntry& e : entries) {
        if (e.kind == resources::MenuEntry::kItem)
            out.insert(e.tag);
        CollectMenuResource(e.entries, out);
    }
}

// The task window's menu commands: the application's own (the test of the task window's menus
// shows that the application handles each).
const std::set<long>& ApplicationMenuCommands()
{
    static const std::set<long> commands = [] {
        std::set<long> out;
        if (const auto* menu = resources::Menu(7502))
            CollectMenuResource(*menu, out);
        return out;
    }();
    return commands;
}

// The program's application at the end of the dispatch, without its start-up services: a control's
// command that arrives here found no handler (the application handles none), and so did a menu command
// that the application does not know either.
struct DispatchApp : TVarnekApp {
    void StartUp() override { XApplication::StartUp(); }
    void ShutDown() override { XApplication::ShutDown(); }
    void DoCommand(long command, CObjectRWC* data) override
    {
        if (command != 20003)
            Arrived().push_back(command);
        TVarnekApp::DoCommand(command, data);
    }
    void DoMenuCommand(long command, short, short) override
    {
        if (command == 20003 || IsFrameworkMenuCommand(command))
            return;
        if (!DoOwnCommand(command))
            Arrived().push_back(command);
    }
};

// The application of the project and Gallery tests (their fixtures' own): a menu command that
// reaches it is handled when it is one of the program's application's own.
template <class Base>
struct RecordingApp : Base {
    void DoCommand(long command, CObjectRWC* data) override
    {
        if (command != 20003)
            Arrived().push_back(command);
        Base::DoCommand(command, data);
    }
    void DoMenuCommand(long command, short, short) override
    {
        if (command == 20003 || IsFrameworkMenuCommand(command) || ApplicationMenuCommands().count(command))
            return;
        // The Window menu's list of windows, as the program's application hands it to its desktop.
        if (auto* placer = dynamic_cast<WindowPlacer*>(CGlobalClassLib::Get()->GetDesktop()))
            if (placer->DoWindowMenuCommand(command))
                return;
        Arrived().push_back(command);
    }
};
using ProjectDispatchApp = RecordingApp<pwtest::ProjectApp>;
using GalleryDispatchApp = RecordingApp<gwtest::GalleryApp>;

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

void CollectMenuItems(CSubmenu* menu, std::vector<long>& out)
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

COldDesktop* Desktop() { return dynamic_cast<COldDesktop*>(CGlobalClassLib::Get()->GetDesktop()); }

// Sends the command of every control of the window through the control, and every item of its menu
// bar through the window; answers the dead ones as "window command" (with "(noted)" when the window's
// "not handled" note said so). The controls are looked up again after each command, since a command
// may rebuild them; the window is asked for again too (null: it is gone, and so are its commands).
// A command that opens a dialog of its own finds it ended at once.
std::vector<std::string> DeadControls(const std::function<CWindow*()>& window, long id, std::size_t* sent)
{
    const std::size_t depth = Desktop() ? Desktop()->GetModalStack().entries() : 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [depth] {
        // A window's modal loop ends when it leaves the stack; a dialog on it is answered below.
        if (COldDesktop* d = Desktop(); d && d->GetModalStack().entries() > depth)
            if (auto* w = dynamic_cast<CWindow*>(d->GetModalStack().last()))
                d->RemoveModal(w);
        // The canvas set-up runs in the toolkit's own modal loop.
        if (TCanvasSetupDialog* canvas = TVarnekDoc::RunningCanvasDialog())
            xvt_test::Click(canvas->Control(TCanvasSetupDialog::kCancel));
    });
    guard.start(0);
    std::vector<std::string> dead;
    std::set<long> seen;
    const auto check = [&](long command, const std::function<void()>& send) {
        seen.insert(command);
        Arrived().clear();
        xvt_test::ClearShownDialogs();
        send();
        bool noted = false;
        for (const std::string& text : shown_dialogs::Texts("note"))
            noted = noted || text.find("not handled") != std::string::npos;
        const bool reached = std::find(Arrived().begin(), Arrived().end(), command) != Arrived().end();
        if ((reached || noted) && !IsAllowed(id, command))
            dead.push_back(std::to_string(id) + " " + std::to_string(command) + (noted ? " (noted)" : ""));
    };
    for (CWindow* w; (w = window()) != nullptr;) {
        std::vector<Control> controls;
        CollectControls(w, controls);
        const auto control = std::find_if(controls.begin(), controls.end(),
                                           [&](const Control& c) { return !seen.count(c.command); });
        if (control != controls.end()) {
            check(control->command, [c = *control] { c.view->DoCommand(c.command, c.view); });
            continue;
        }
        std::vector<long> items;
        if (CMenuBar* bar = w->GetMenuBar())
            for (CSubmenu* menu : bar->GetItems())
                CollectMenuItems(menu, items);
        const auto item = std::find_if(items.begin(), items.end(), [&](long i) { return !seen.count(i); });
        if (item == items.end())
            break;
        check(*item, [w, i = *item] { w->DoMenuCommand(i, 0, 0); });
    }
    Arrived().clear();
    *sent += seen.size();
    return dead;
}

std::vector<std::string> DeadControls(CWindow* window, long id, std::size_t* sent)
{
    return DeadControls([window] { return window; }, id, sent);
}

// Opens a window the way the program does (open), and checks its controls once it shows: inside
// its modal loop, which is ended afterwards, or when open returns; a window left open is closed.
template <class W>
std::vector<std::string> CheckWhenShown(CDocument* document, long id, const std::function<void()>& open,
                                        std::size_t* sent, std::size_t* windows)
{
    std::vector<std::string> dead;
    bool checked = false;
    const auto checkOnce = [&] {
        W* w = checked ? nullptr : pwtest::OpenWindow<W>(document);
        if (!w)
            return;
        checked = true;
        ++*windows;
        dead = DeadControls(w, id, sent);
        COldDesktop* d = Desktop();
        for (std::size_t i = 0; d && i < d->GetModalStack().entries(); ++i)
            if (d->GetModalStack().at(i) == w) {
                d->RemoveModal(w);
                return;
            }
        w->Close();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, checkOnce);
    watch.start(0);
    open();
    watch.stop();
    checkOnce();
    EXPECT_TRUE(checked) << "window " << id << " did not open";
    return dead;
}

class ControlCommandsTest : public AppSessionTest<DispatchApp> {
protected:
    void SetUp() override
    {
        AppSessionTest::SetUp();
        Arrived().clear();
        // Pages and documents the commands open are taken as opened; nothing is started.
        SetLauncher([](const std::vector<std::string>&) { return true; });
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
        SetLauncher(nullptr);
        Arrived().clear();
    }

    Doc* doc_ = nullptr;
    CWindow* anchor_ = nullptr;
};

// The windows of the application set whose document is the given one.
std::vector<const ViewDescription*> WindowsOf(long documentId)
{
    std::vector<const ViewDescription*> out;
    for (const ViewDescription& d : LayoutCatalogue::Get().All())
        if (d.layer == 1146 && d.kind == ViewDescription::kWindow && d.parentId == documentId)
            out.push_back(&d);
    return out;
}

// The images the save-as windows are bound to, for one test.
struct ImagesToSave {
    TExportFormat image{NFSName("/tmp/c.fpx"), 720, 360, 72.0f};
    TGifFormat gif{NFSName("/tmp/c.gif"), 300u, 200u, 72.0f};
    std::vector<std::unique_ptr<TLeadExportFormat>> lead;
};

// What the program does with a window of the task document before the user sees it: the save-as
// windows are bound to the image they are about to write, the others build their views as they open.
// Each set-up answers one way of showing the window; a window shown in several ways has several.
using ShowWay = std::function<void(CWindow*, long id)>;
std::vector<ShowWay> WaysToShow(const std::string& className, ImagesToSave& images)
{
    ImagesToSave* in = &images;
    if (className == "TSimpleSaveAsWin")
        return {[in](CWindow* w, long) { dynamic_cast<TSimpleSaveAsWin&>(*w).Bind(&in->image); }};
    if (className == "TSaveAsJpegWin")
        return {[in](CWindow* w, long) { dynamic_cast<TSaveAsJpegWin&>(*w).Bind(&in->image); }};
    if (className == "TSaveAsGifWin")
        return {[in](CWindow* w, long) { dynamic_cast<TSaveAsGifWin&>(*w).Bind(&in->gif, 1); }};
    if (className == "TSaveAsNiftyWin")
        return {[in](CWindow* w, long) { dynamic_cast<TSaveAsNiftyWin&>(*w).Bind(&in->image, 1); }};
    if (className == "TSaveAsLeadWin") {
        std::vector<ShowWay> ways;
        for (uint32_t type : {TypeCode("JPEG"), TypeCode("PNGf"), TypeCode("CMPf"), TypeCode("TIFF")})
            ways.push_back([in, type](CWindow* w, long) {
                in->lead.push_back(std::make_unique<TLeadExportFormat>(NFSName("/tmp/c.img"), type, 300u, 200u, 72.0f));
                dynamic_cast<TSaveAsLeadWin&>(*w).Bind(in->lead.back().get(), 3);
            });
        return ways;
    }
    return {[](CWindow* w, long id) {
        if (!w->GetSubviews() || w->GetSubviews()->entries() == 0)
            EnsureViewFactory()->CreateSubviews(w, id, 0, nullptr);
    }};
}

TEST_F(ControlCommandsTest, EveryControlOfTheTaskDocumentsWindowsReachesAHandler)
{
    std::vector<std::string> dead, unbuilt;
    std::size_t windows = 0, sent = 0;
    ImagesToSave images;
    for (const ViewDescription* d : WindowsOf(1003)) {
        if (d->className == "CTaskWin")
            continue;  // the task window is the application's frame; its menus are the application's
        for (const ShowWay& setUp : WaysToShow(d->className, images)) {
            CWindow* w = EnsureViewFactory()->CreateWindow(doc_, d->id);
            if (!w) {
                unbuilt.push_back(std::to_string(d->id) + " " + d->className);
                break;
            }
            setUp(w, d->id);
            const std::vector<std::string> found = DeadControls(w, d->id, &sent);
            dead.insert(dead.end(), found.begin(), found.end());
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

TEST_F(ControlCommandsTest, TheTestsBelowCoverEveryWindowOfTheTables)
{
    // The task document's windows are taken from the tables; the other documents' windows are opened
    // by hand below, one way each: a window added to the tables needs its way here.
    std::map<long, std::set<long>> windows;
    for (const ViewDescription& d : LayoutCatalogue::Get().All())
        if (d.layer == 1146 && d.kind == ViewDescription::kWindow && d.parentId != 1003)
            windows[d.parentId].insert(d.id);
    const std::map<long, std::set<long>> covered{
        {1008, {1009, 1340, 1519, 2226}},  // the project window, its shadow, print preview and cloning windows
        {1099, {1100, 1296}},              // the Gallery and its info window
        {1410, {1411}}, {1434, {1435}}, {1486, {1487}}, {2478, {2479}},  // the photo tools
    };
    EXPECT_EQ(windows, covered);
}

TEST_F(ControlCommandsTest, EveryItemOfTheTaskWindowsMenusIsTheApplicationsOwn)
{
    // The application handles each item of the task window's menus; the project windows' menu
    // commands that reach the application are judged by this list.
    ASSERT_GE(ApplicationMenuCommands().size(), 15u);
    std::vector<long> dead;
    for (long command : ApplicationMenuCommands()) {
        Arrived().clear();
        app_->DoMenuCommand(command, 0, 0);
        if (!Arrived().empty())
            dead.push_back(command);
    }
    Arrived().clear();
    EXPECT_EQ(dead, std::vector<long>{});
}

// A project with one photo, selected, the editing and photo tools installed, as the program has it.
class ProjectControlCommandsTest : public pwtest::PhotoToolTest {
protected:
    pwtest::ProjectApp* MakeApp() override { return new ProjectDispatchApp; }
    void SetUp() override
    {
        Arrived().clear();
        SetLauncher([](const std::vector<std::string>&) { return true; });
        // The program's classes before its project window is made.
        RegisterProgramLayoutClasses();
        RegisterPrintLayoutClasses();
        PhotoToolTest::SetUp();
    }
    void TearDown() override
    {
        PhotoToolTest::TearDown();
        SetLauncher(nullptr);
        Arrived().clear();
    }
};

TEST_F(ProjectControlCommandsTest, EveryControlOfTheProjectDocumentsWindowsReachesAHandler)
{
    std::vector<std::string> dead;
    std::size_t windows = 0, sent = 0;
    const auto add = [&dead](const std::vector<std::string>& found) { dead.insert(dead.end(), found.begin(), found.end()); };
    // The windows of the project document, each opened as the program opens it.
    std::set<long> described;
    for (const ViewDescription* d : WindowsOf(1008))
        described.insert(d->id);
    EXPECT_EQ(described, (std::set<long>{1009, 1340, 1519, 2226}));
    add(CheckWhenShown<TVarnekPrvwWin>(doc_, 1519, [this] { OpenPrintPreview(doc_); }, &sent, &windows));
    add(CheckWhenShown<TShadowWin>(doc_, 1340, [this] { OpenShadowWindow(doc_, doc_->GetProjectWindow()->GetWorkArea()); },
                                   &sent, &windows));
    add(CheckWhenShown<TCloningWin>(doc_, 2226, [this] { OpenCloningWindow(doc_); }, &sent, &windows));
    // The photo tools' windows, each in its own document (2478, 1410, 1434, 1486).
    const auto tool = [this](long command) {
        return [this, command] { GetProjectToolSlots().openPhotoTool(doc_, command, photo_); };
    };
    const auto toolWindow = [&](long id, long command, auto* typed) {
        using W = std::remove_pointer_t<decltype(typed)>;
        std::vector<std::string> found;
        bool checked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            COldDesktop* d = Desktop();
            W* w = d && !checked && d->GetModalStack().entries() > 0
                       ? dynamic_cast<W*>(d->GetModalStack().last())
                       : nullptr;
            if (!w)
                return;
            checked = true;
            ++windows;
            found = DeadControls(w, id, &sent);
            d->RemoveModal(w);
        });
        watch.start(0);
        tool(command)();
        watch.stop();
        EXPECT_TRUE(checked) << "tool window " << id << " did not open";
        Settle();
        add(found);
    };
    toolWindow(2479, 224, static_cast<TSharpenBlurWin*>(nullptr));
    toolWindow(1411, 7539, static_cast<TBrightnessWin*>(nullptr));
    toolWindow(1435, 7537, static_cast<TRestoreWin*>(nullptr));
    toolWindow(1487, 256, static_cast<TVariationsWin*>(nullptr));
    // Last, the project window itself: its controls and every item of its menus.
    ++windows;
    add(DeadControls([this]() -> CWindow* { return doc_->GetProjectWindow(); }, 1009, &sent));
    EXPECT_EQ(dead, std::vector<std::string>{});
    EXPECT_EQ(windows, 8u);
    EXPECT_GE(sent, 80u);
}

// The Gallery with an album of one photo, open, as the program shows it.
class GalleryControlCommandsTest : public gwtest::GalleryWindowTest {
protected:
    gwtest::GalleryApp* MakeApp() override { return new GalleryDispatchApp; }
    void SetUp() override
    {
        Arrived().clear();
        SetLauncher([](const std::vector<std::string>&) { return true; });
        GalleryWindowTest::SetUp();
        RegisterInfoWindowClass();
    }
    void TearDown() override
    {
        GalleryWindowTest::TearDown();
        SetLauncher(nullptr);
        Arrived().clear();
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
};

TEST_F(GalleryControlCommandsTest, EveryControlOfTheGalleryDocumentsWindowsReachesAHandler)
{
    std::set<long> described;
    for (const ViewDescription* d : WindowsOf(1099))
        described.insert(d->id);
    EXPECT_EQ(described, (std::set<long>{1100, 1296}));
    ASSERT_NE(Show(), nullptr);
    TAlbumNode* tab = Doc()->FindImagesTab();
    ASSERT_NE(tab, nullptr);
    auto* album = new TAlbumFolder(String("Trip"));
    tab->InsertAfter(album, nullptr);
    album->InsertAfter(new TAlbumEntry(FicNom(NFSName(Photo("red.jpg", Qt::red).c_str()),
                                              FileTypePtr::ConstructFromCode(TypeCode("JPEG")))),
                       nullptr);
    CloseOpenNodes(*tab, kFolderKind);
    album->SetOpen(true);
    Doc()->RefreshAllViews();
    Settle();
    RunIdle();
    ASSERT_EQ(Images().size(), 1u);

    std::vector<std::string> dead;
    std::size_t sent = 0;
    // The info window, held open by the photo's info button.
    Win()->InfoButton(Images()[0], true);
    TInfoWin* info = pwtest::OpenWindow<TInfoWin>(Doc());
    ASSERT_NE(info, nullptr);
    dead = DeadControls(info, 1296, &sent);
    Win()->InfoButton(Images()[0], false);
    Settle();
    // The Gallery window: its controls and every item of its menus.
    const std::vector<std::string> found = DeadControls([this]() -> CWindow* { return Win(); }, 1100, &sent);
    dead.insert(dead.end(), found.begin(), found.end());
    EXPECT_EQ(dead, std::vector<std::string>{});
    EXPECT_GE(sent, 20u);
}

}  // namespace
