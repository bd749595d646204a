// The project window's commands that reach later services through their slots, chosen through its
// menus: scanning, Substitute, the Internet menu and its films; the control bar's key mode and
// panel commands; the work area's busy state and device transform.
#include <Qt>

#include "ProjectWindowFixture.h"
#include "graphics/workarea/ToolHandler.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/StatusHint.h"
#include "engine/images/Progress.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/HelpContext.h"
#include "ui/StatusLine.h"
#include "framework/core/PointerDragHandler.h"

using namespace pwtest;

namespace {

void AddShape(TVarnekDoc* doc, int n)
{
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(10 + 20 * n, 10, 25 + 20 * n, 30), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(shape);
    doc->SetModified(1);  // the menus follow
}

int PageObjects(TVarnekDoc* doc) { return doc->GetModel()->GetObjectStorage()->ChildCount(); }

std::vector<std::string> Errors()
{
    std::vector<std::string> out;
    for (const auto& s : xvt_test::ShownDialogs())
        if (s.kind == "error")
            out.push_back(s.text);
    return out;
}

// The tools' companion of a work area: records the commands it is sent, takes those it is told to
// and reports a mode as told.
struct RecordingCompanion : WorkAreaCompanion {
    std::vector<long>* heard;
    bool busy = false;
    explicit RecordingCompanion(std::vector<long>* h) : heard(h) {}
    bool RouteCommand(long command) override
    {
        heard->push_back(command);
        return true;
    }
    bool IsBusy() const override { return busy; }
};

// A tool that records the keys and panel commands the work area hands it.
struct KeyTool : ToolHandlerInterface {
    std::vector<long>* keys;
    explicit KeyTool(std::vector<long>* k) : keys(k) {}
    void Activate() override {}
    void Deactivate() override {}
    short IsOneShot() override { return 0; }
    void MouseDown(CPoint&, short, short, short) override {}
    void MouseMove(CPoint&, short, short, short) override {}
    void MouseUp(CPoint&, short, short, short) override {}
    void DoubleClick(CPoint&, short, short, short) override {}
    void KeyDown(const KeyEvent& key) override { keys->push_back(long(key.code)); }
    short CursorAt(CPoint&, short, short, short) override { return 0; }
    void RedrawFeedback() override {}
    void PanelCommand(long command, void*) override { keys->push_back(-command); }
    long StatusTipAt(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryA(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryB(CPoint&, short, short, short) override { return 0; }
};

}  // namespace

class WindowSlotsTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        RegisterControlLayoutClasses();  // the status line
        GetProjectWindowSlots() = ProjectWindowSlots{};
    }
    void TearDown() override
    {
        GetProjectWindowSlots() = ProjectWindowSlots{};
        GetProjectToolSlots() = ProjectToolSlots{};
        ProjectWindowTest::TearDown();
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    static bool HasItem(TVarnekDoc* doc, MENU_TAG tag)
    {
        std::string title;
        bool enabled = false, checked = false;
        return xvt_test::MenuItemState(Native(doc), tag, &title, &enabled, &checked);
    }
};

// Without their services the items are there but disabled; item 257 is not offered at all.
TEST_F(WindowSlotsTest, ItemsOfMissingServicesAreDisabled)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    AddShape(doc, 0);
    Choose(doc, 32031);
    ASSERT_EQ(doc->SelectionCount(), 1);
    for (MENU_TAG item : {222, 182, 187, 285, 271, 280})
        EXPECT_FALSE(Enabled(doc, item)) << item;
    EXPECT_FALSE(Enabled(doc, 183));
    EXPECT_FALSE(HasItem(doc, 257));
    EXPECT_TRUE(HasItem(doc, 258));
    // Chosen anyway (a shortcut, a stale menu): nothing happens and nothing breaks.
    for (long command : {222L, 285L, 271L, 280L, 9400L, 9001L, 187L})
        doc->GetProjectWindow()->DoMenuCommand(command, 0, 0);
    Settle();
    EXPECT_EQ(PageObjects(doc), 1);
    EXPECT_TRUE(Errors().empty());
}

// Single Scan lists the sources; a chosen source's photo is inserted while the menus are disabled,
// with the status line's text, and its cache entry is dropped after the insertion.
TEST_F(WindowSlotsTest, SingleScanInsertsTheAcquiredPhoto)
{
    std::vector<std::string> log;
    ProjectWindowSlots& hooks = GetProjectWindowSlots();
    // The sources as the scanner lists them: 9000 + number in "Single Scan", 9100 + number of the
    // series-capable ones in "Acquire Photos".
    hooks.fillScanMenus = [](CMenuBar* bar) {
        const auto add = [bar](short submenu, short id, const char* title) {
            if (CMenuItem* item = bar->FindMenuItem(submenu); item && item->GetSubmenu())
                item->GetSubmenu()->AppendItem(new CMenuItem(RWCString(title), id, 0, CMenuItem::kEnabled));
        };
        add(182, 9001, "Flatbed 1");
        add(182, 9002, "Flatbed 2");
        add(183, 9102, "Flatbed 2");
    };
    TVarnekDoc* doc = nullptr;
    bool selectable = true, acquires = true;
    hooks.selectScanSource = [&](int source) {
        log.push_back("select " + std::to_string(source));
        return selectable;
    };
    hooks.acquireScan = [&](TVarnekWin* window, std::string* file, uint32_t* type, std::string* cacheFile) {
        // The whole menu bar is disabled and the status line says what happens.
        const StatusHint* hint = window->GetStatusHint();
        log.push_back(std::string("acquire, edit ") + (Enabled(doc, 32025) ? "on" : "off") + ", status " +
                      (hint && hint->ShowsText() ? "shown" : "none"));
        *file = "/tmp/scan.fpx";
        *type = 0x46506978;
        *cacheFile = "/tmp/cache/twain.fpx";
        return acquires;
    };
    // The cached copy is let go through the image cache, after the insertion.
    hooks.imageCache = [&]() -> ImageCache* {
        log.push_back("image cache");
        return nullptr;
    };
    GetProjectToolSlots().insertImages = [&](TVarnekDoc*, const std::vector<std::string>& files, uint32_t type,
                                             bool fit) {
        log.push_back("insert " + files.at(0) + (type == 0x46506978 ? " FPix" : " ?") + (fit ? " fit" : ""));
        return true;
    };
    doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(MenuText(Title(doc, 9001)), "Flatbed 1");
    EXPECT_EQ(MenuText(Title(doc, 9002)), "Flatbed 2");
    EXPECT_EQ(MenuText(Title(doc, 9102)), "Flatbed 2");
    EXPECT_TRUE(Enabled(doc, 182));
    EXPECT_FALSE(Enabled(doc, 183));  // Acquire Photos is not offered here

    Choose(doc, 9002);
    EXPECT_EQ(log, (std::vector<std::string>{"select 2", "acquire, edit off, status shown", "insert /tmp/scan.fpx FPix",
                                             "image cache"}));
    EXPECT_TRUE(Enabled(doc, 32025));  // the menus are back
    EXPECT_FALSE(doc->GetProjectWindow()->GetStatusHint()->ShowsText());

    // A source that cannot be selected, an acquisition that fails: nothing inserted.
    log.clear();
    selectable = false;
    Choose(doc, 9001);
    EXPECT_EQ(log, (std::vector<std::string>{"select 1"}));
    log.clear();
    selectable = true;
    acquires = false;
    Choose(doc, 9001);
    EXPECT_EQ(log, (std::vector<std::string>{"select 1", "acquire, edit off, status shown"}));
    // 9000 and 9100 are no scan commands.
    log.clear();
    doc->GetProjectWindow()->DoMenuCommand(9000, 0, 0);
    doc->GetProjectWindow()->DoMenuCommand(9100, 0, 0);
    EXPECT_TRUE(log.empty());
}

// Substitute works on one selected object; a file not valid for its type gets that message (not
// the one of an unknown type), a project file the one that says the type cannot be used here.
TEST_F(WindowSlotsTest, SubstituteReplacesTheSelectedPhotosImage)
{
    int32_t code = 0;
    std::string chosenPath = "/photos/new.jpg";
    uint32_t chosenType = 0x4A504547;  // "JPEG"
    std::vector<std::string> substituted;
    ProjectWindowSlots& hooks = GetProjectWindowSlots();
    hooks.chooseSubstitute = [&](std::string* path, uint32_t* type, TProgressMonitor*) {
        *path = chosenPath;
        *type = chosenType;
        return code;
    };
    hooks.substitute = [&](TVarnekDoc*, TProgressMonitor*, const std::string& path, uint32_t type) {
        substituted.push_back(path + (type == 0x4A504547 ? " JPEG" : " ?"));
    };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    AddShape(doc, 0);
    AddShape(doc, 1);
    EXPECT_FALSE(Enabled(doc, 222));
    Choose(doc, 32031);
    EXPECT_FALSE(Enabled(doc, 222));  // two selected
    xvt_test::Key(Native(doc), Qt::Key_Tab);  // from both selected to the one before the lowest: the last
    xvt_test::Key(Native(doc), Qt::Key_Tab);
    ASSERT_EQ(doc->SelectionCount(), 1);
    Settle();
    ASSERT_TRUE(Enabled(doc, 222));
    Choose(doc, 222);
    EXPECT_EQ(substituted, (std::vector<std::string>{"/photos/new.jpg JPEG"}));

    struct Case {
        int32_t code;
        uint32_t type;
        const char* expected;  // a part of the error's text, or null for none
    } cases[] = {
        {13032, 0x564F5832, "cannot use"},  // a project file
        {13032, 0x4A504547, "is not a valid"},  // its own message, not "unknown type"
        {12040, 0x4A504547, nullptr},  // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        xvt_test::ClearShownDialogs();
        substituted.clear();
        code = c.code;
        chosenType = c.type;
        Choose(doc, 222);
        EXPECT_TRUE(substituted.empty());
        const std::vector<std::string> errors = Errors();
        if (!c.expected) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    }
}

// The Internet menu: its items reach their services; the online service fills the films into the
// submenus of Internet > ZezudEzo..., asked when the window is made and when its menus are updated.
TEST_F(WindowSlotsTest, InternetItemsReachTheirServices)
{
    std::vector<std::string> log;
    std::vector<long> asked;
    ProjectWindowSlots& hooks = GetProjectWindowSlots();
    hooks.sendEmail = [&](TVarnekDoc*) { log.push_back("mail"); };
    hooks.shareWithPictra = [&](TVarnekDoc*) { log.push_back("pictra"); };
    hooks.newFilm = [&](TVarnekDoc*) { log.push_back("new film"); };
    hooks.appendServiceMenuItems = [&](CMenuBar* bar, long command) {
        asked.push_back(command);
        // Two films under Export Photos, as the service lists them.
        CMenuItem* exports = bar->FindMenuItem(279);
        if (!exports || !exports->GetSubmenu() || bar->FindMenuItem(9400))
            return exports != nullptr;
        exports->GetSubmenu()->AppendItem(new CMenuItem(RWCString("Summer"), 9400));
        exports->GetSubmenu()->AppendItem(new CMenuItem(RWCString("Winter"), 9401));
        bar->Rebuild();
        return true;
    };
    hooks.filmCommand = [&](TVarnekDoc*, int index) { log.push_back("film " + std::to_string(index)); };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(asked.size(), 2u) << "not asked both when made and when updated";
    EXPECT_EQ(asked, std::vector<long>(asked.size(), 269));
    EXPECT_EQ(MenuText(Title(doc, 9400)), "Summer");
    EXPECT_EQ(MenuText(Title(doc, 9401)), "Winter");
    for (MENU_TAG item : {285, 271, 280, 9400, 9401})
        EXPECT_TRUE(Enabled(doc, item)) << item;
    for (MENU_TAG item : {285, 271, 9401, 280})
        Choose(doc, item);
    EXPECT_EQ(log, (std::vector<std::string>{"mail", "pictra", "film 1", "new film"}));
}

// Reposition Gallery puts the Gallery back through its service, then this window in the placement
// area, in front.
TEST_F(WindowSlotsTest, RepositionGalleryPlacesTheWindow)
{
    int resets = 0;
    GetProjectWindowSlots().resetGallery = [&] {
        ++resets;
        return true;
    };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekDoc* other = NewProject(2);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Enabled(doc, 187));
    Choose(doc, 187);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Placer()->GetFrontWindow(), doc->GetProjectWindow());
}

// While the control bar shows a mode's Apply and Cancel, Delete goes to the work area and deletes
// nothing, and the mail button gives way; otherwise Delete deletes the selection.
TEST_F(WindowSlotsTest, TheControlBarsKeyModeGivesKeysToTheWorkArea)
{
    bool keyMode = true;
    GetProjectWindowSlots().attributeBarKeyMode = [&](TVarnekWin*) { return keyMode; };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    AddShape(doc, 0);
    Choose(doc, 32031);
    ASSERT_EQ(doc->SelectionCount(), 1);
    std::vector<long> keys;
    doc->GetProjectWindow()->GetWorkArea()->SetToolMode(0, new KeyTool(&keys), 1);
    xvt_test::Key(Native(doc), Qt::Key_Delete);
    xvt_test::Key(Native(doc), Qt::Key_Backspace);
    xvt_test::Key(Native(doc), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(PageObjects(doc), 1);
    EXPECT_EQ(doc->SelectionCount(), 1);
    EXPECT_EQ(keys, (std::vector<long>{127, 8, 9}));
    keyMode = false;
    xvt_test::Key(Native(doc), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(PageObjects(doc), 0);
}

// The control bar's panel commands reach the tools' companion through the window; while a tools'
// mode runs, menu commands are ignored and the window does not close.
TEST_F(WindowSlotsTest, PanelCommandsAndTheToolsBusyState)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* window = doc->GetProjectWindow();
    ProjectWorkArea* area = window->GetWorkArea();
    std::vector<long> heard;
    auto companion = std::make_unique<RecordingCompanion>(&heard);
    RecordingCompanion* tools = companion.get();
    area->SetCompanion(std::move(companion));
    for (long command : {3501L, 3503L, 3508L, 3509L, 3516L, 3502L, 20002L})
        window->DoCommand(command, nullptr);
    EXPECT_EQ(heard, (std::vector<long>{3501, 3503, 3508, 3509, 3516}));
    // Automatic colour correction from the control bar with no photo on the page: no step.
    window->DoCommand(223, nullptr);
    Settle();
    EXPECT_FALSE(doc->CanUndo());

    AddShape(doc, 0);
    tools->busy = true;
    EXPECT_TRUE(area->IsBusy());
    Choose(doc, 32031);
    EXPECT_EQ(doc->SelectionCount(), 0);  // Select All ignored
    EXPECT_EQ(window->CloseRequest(), 0);
    tools->busy = false;
    Choose(doc, 32031);
    EXPECT_EQ(doc->SelectionCount(), 1);
}

// The device transform follows the work area's frame, its origin taken to whole pixels.
TEST_F(WindowSlotsTest, TheDeviceTransformFollowsTheFrame)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const CRect f = area->GetFrame();
    area->SetFrame(CRect(f.left + 10.6f, f.top + 3.2f, f.right, f.bottom));
    const CRect g = area->GetGlobalFrame();
    const RealTransform& device = area->GetDeviceTransform();
    EXPECT_EQ(device.TX(), std::floor(g.left));
    EXPECT_EQ(device.TY(), std::floor(g.top));
    EXPECT_EQ(device.ScaleX(), 1.0);
    const RealPoint back = area->GetInverseDeviceTransform().MapPoint(device.MapPoint(RealPoint(5, 7)));
    EXPECT_DOUBLE_EQ(back.x, 5);
    EXPECT_DOUBLE_EQ(back.y, 7);
}

namespace {

// A drag whose hint is the size text's.
struct HintDrag : PointerDragHandler {
    using PointerDragHandler::PointerDragHandler;
    long GetFirstHelpEntry(CPoint&, short, short, short) override { return 19168; }
};

struct RecordingHelp : HelpManagerBase {
    std::vector<long> opened;
    std::string GetHelpFile() override { return "tessaly.hlp"; }
    void OpenHelpFile(const std::string&, long command, long value) override
    {
        if (command == 3)
            opened.push_back(value);
    }
};

}  // namespace

// Context help opens the help topic of the view under the pointer; after the window was deactivated and
// activated again, the hint of that view shows again.
TEST_F(WindowSlotsTest, ContextHelpAndHintsFollowThePointer)
{
    RecordingHelp help;
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* window = doc->GetProjectWindow();
    ProjectWorkArea* area = window->GetWorkArea();
    help.SetHelpContext(area, XHelpContext::FromTexts(HelpEntry(19166), HelpEntry(), HelpEntry(4242)));
    const CRect f = area->GetGlobalFrame();
    xvt_test::MouseMove(Native(doc), int(f.left + f.Width() / 2), int(f.top + f.Height() / 2));
    Settle();
    // The help-contents command (the bar has no item of its own for it).
    window->DoMenuCommand(32462, 0, 0);
    EXPECT_EQ(help.opened, (std::vector<long>{4242}));

    StatusHint* hint = window->GetStatusHint();
    ASSERT_NE(hint, nullptr);
    window->DoDeactivate();
    EXPECT_EQ(hint->CurrentHint(), 0);
    window->DoActivate();
    EXPECT_EQ(hint->CurrentHint(), 19166);
    // While a drag holds the pointer, its hint shows.
    {
        HintDrag drag(area);
        xvt_test::MouseMove(Native(doc), int(f.left + 10), int(f.top + 10));
        EXPECT_EQ(hint->CurrentHint(), 19168);
        window->SetCapture(nullptr);
    }
}

namespace {

struct RecordingRegistry : ProjectImageRegistry {
    TVarnekDoc* document;
    std::vector<std::string>* log;
    RecordingRegistry(TVarnekDoc* d, std::vector<std::string>* l) : document(d), log(l) {}
    void CloseUnused() override { log->push_back(document->GetModel() ? "close, model" : "close"); }
    void RecompressFiltered() override { log->push_back(document->GetModel() ? "recompress, model" : "recompress"); }
};

}  // namespace

// Each project has the plug-in host's image registry; closed after filter steps, the project's model
// goes before the registry closes its images and nothing is recompressed; otherwise the images are
// closed first and the filtered results recompressed after the model.
TEST_F(WindowSlotsTest, TheImageRegistryIsCleanedInTheProjectsOrder)
{
    std::vector<std::string> log;
    GetProjectWindowSlots().makeImageRegistry = [&](TVarnekDoc* d) {
        return std::make_unique<RecordingRegistry>(d, &log);
    };
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        log.clear();
        TVarnekDoc* doc = NewProject(1);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->GetImageRegistry(), nullptr);
        ASSERT_TRUE(doc->GetRecentFilterActions()->empty());
        if (filtered)
            doc->GetRecentFilterActions()->push_back(10700);
        Choose(doc, 32003);  // Close
        Settle();
        EXPECT_EQ(TVarnekDoc::Count(), 0);
        const std::vector<std::string> expected =
            filtered ? std::vector<std::string>{"close"} : std::vector<std::string>{"close, model", "recompress"};
        EXPECT_EQ(log, expected);
    }
}

// A long operation's busy state disables the tool palette and enables it again at its end.
TEST_F(WindowSlotsTest, ThePaletteFollowsTheBusyState)
{
    std::vector<bool> states;
    GetProjectWindowSlots().enablePalette = [&](TVarnekWin*, bool enable) { states.push_back(enable); };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* window = doc->GetProjectWindow();
    TProgressMonitor* monitor = window->GetProgressMonitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back());
    monitor->Begin(100);
    ASSERT_TRUE(window->IsBusy());
    EXPECT_FALSE(states.back());
    monitor->End();
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(states.back());
}
