#pragma once
// The application shell under test: every start-up slot filled with fakes that record what they
// were asked, project documents that count themselves, and a way to run the whole program in-process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/CWindow.h"
#include "framework/core/CDocument.h"
#include "power/CString.h"
#include "app/ShellSlots.h"
#include "app/TVarnekApp.h"
#include "layouts/app/AppViewFactory.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "framework/views/TCommand.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

namespace shelltest {

inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}
inline void Note(const std::string& s) { Journal().push_back(s); }

struct FakeService : ShellService {
    std::string name;
    explicit FakeService(std::string n) : name(std::move(n)) { Note("make " + name); }
    ~FakeService() override { Note("delete " + name); }
};

struct FakeFileServices : ShellFileServices {
    std::vector<std::string> known;  // paths that identify as "JPEG"
    ~FakeFileServices() override { Note("delete file services"); }
    void StartUp() override { Note("file services start-up"); }
    int32_t IdentifyFile(const std::string& path) override
    {
        for (const std::string& k : known)
            if (k == path)
                return 0x4A504547;
        return -1;
    }
    short ChooseFiles(const std::string&, int32_t, std::vector<std::string>*, short*, int32_t*) override { return 1; }
};

struct FakeOnline : ShellOnlineService {
    ~FakeOnline() override { Note("delete online service"); }
    void StartUp() override { Note("online start-up"); }
    void HoldConnection() override { Note("hold"); }
    void ReleaseHold() override { Note("release"); }
};

struct FakePlugins : ShellPluginManager {
    ~FakePlugins() override { Note("delete plug-ins"); }
    void LoadModules(const std::string& folder) override { Note("load plug-ins " + folder); }
};

// A project document; its windowless state is what the shell opens into.
struct FakeProject : CDocument {
    static long& Count()
    {
        static long n = 0;
        return n;
    }
    std::string name;
    explicit FakeProject(CApplication* app) : CDocument(app, 0) { ++Count(); }
    ~FakeProject() override
    {
        --Count();
        Note("delete project " + name);
    }
    short BuildWindow() override { return 1; }
    // A project that was made or opened has its window.
    void Show() { new CWindow(this, CRect(10, 10, 210, 160), CString(name.c_str())); }
};

// Fills every slot with a fake that records its call; failOpen names paths whose open fails.
inline void FillSlots()
{
    ShellSlots& s = GetShellSlots();
    s.setPixmapBudget = [](int64_t) { Note("pixmap budget"); };
    s.makeDesktop = [](CApplication*, CDesktop*) -> CDesktop* { Note("desktop"); return nullptr; };
    s.prepareCanvasCaption = [] { Note("canvas caption"); };
    s.showSplash = [](CDocument*) -> CWindow* { Note("splash"); return nullptr; };
    s.makeHelpManager = [] { return new FakeService("help"); };
    s.makeProgressMonitor = [] { return new FakeService("progress"); };
    s.makeFileServices = []() -> ShellFileServices* { Note("make file services"); return new FakeFileServices; };
    s.registerClipboardHolders = [](ClipboardRegistry* registry) {
        Note(registry && ClipboardRegistry::Current() == registry ? "clipboard holders" : "no clipboard registry");
    };
    s.makeDragService = [] { return new FakeService("drag"); };
    s.makeGalleryOpener = [](ShellService*) { return new FakeService("gallery opener"); };
    s.makeNoiseTables = [] { Note("make noise"); };
    s.makeOnlineService = [](TVarnekApp*) -> ShellOnlineService* { Note("make online"); return new FakeOnline; };
    s.makeImageFileService = [](TVarnekApp*) { return new FakeService("image files"); };
    s.toolkitExists = [] { Note("toolkit?"); return true; };
    s.makeSharedObjectTable = [] { return new FakeService("shared objects"); };
    s.clearRenderingByte = [] { Note("rendering byte"); };
    s.makePluginManager = []() -> ShellPluginManager* { Note("make plug-ins"); return new FakePlugins; };
    s.checkPaths = [](TVarnekApp*) { Note("paths"); return std::string("/plug"); };
    s.twainProbe = [] { Note("twain"); return short(1); };
    s.fillTaskMenus = [](CMenuBar*) { Note("task menus"); };
    s.loadPrintTables = [] { Note("print tables"); };
    s.systemFontHeight = [] { Note("font"); return 20; };
    s.openStartWindow = [](CDocument*) { Note("start window"); };
    s.setSwapDiskHook = [](void (*hook)(int32_t)) { Note(hook ? "swap hook" : "swap hook off"); };
    s.setCodecAllocator = [](void* (*a)(std::size_t), int (*)(void*)) { Note(a ? "codec memory" : "codec memory off"); };
    s.stopGalleryTimers = [] { Note("stop gallery timers"); };
    s.clearSharingCopies = [] { Note("sharing copies"); };
    s.showGallery = [] { Note("gallery"); };
}

// The application's layout as New, Open and a scan use it: the project document (1008) is the one
// document child of view 1 made with its parent, here a FakeProject (in the default layer and in
// the one start-up selects).
inline void RegisterFakeProjectDocument()
{
    const ViewCreator make = [](PAFactory*, CObjectRWC* parent) -> CObjectRWC* {
        auto* app = dynamic_cast<CApplication*>(parent);
        return app ? new FakeProject(app) : nullptr;
    };
    for (long layer : {0L, 1146L})
        EnsureViewFactory()->RegisterView(1008, 20004, 1, make, nullptr, 1, layer, 1, 7, 1);
}

// Project documents: made one at a time by the view factory; open succeeds unless the path ends in
// "bad".
inline void FillProjectSlots()
{
    RegisterFakeProjectDocument();
    ProjectDocumentSlots& p = GetShellSlots().projects;
    p.count = [] { return FakeProject::Count(); };
    p.isProjectWindow = [](CWindow* w) { return dynamic_cast<FakeProject*>(w->GetDocument()) != nullptr; };
    p.newProject = [](CDocument* d, long number) {
        auto* f = static_cast<FakeProject*>(d);
        f->name = "Untitled" + std::to_string(number);
        f->Show();
        Note("new " + f->name);
        return true;
    };
    p.open = [](CDocument* d, const std::string& title, int32_t type, const std::string& path) {
        auto* f = static_cast<FakeProject*>(d);
        f->name = title;
        char code[5] = {};
        for (int i = 0; i < 4; ++i)
            code[i] = static_cast<char>(uint32_t(type) >> (24 - 8 * i));
        Note("open " + path + (type == -1 ? std::string(" ????") : " " + std::string(code)));
        const bool ok = path.size() < 3 || path.substr(path.size() - 3) != "bad";
        if (ok)
            f->Show();
        return ok;
    };
    // One note a call: the paths of one insertion joined by " + ".
    p.insertIntoFront = [](const std::vector<std::string>& paths) {
        std::string text = "insert";
        for (std::size_t i = 0; i < paths.size(); ++i)
            text += (i ? " + " : " ") + paths[i];
        Note(text);
        return true;
    };
}

// Runs a task from the queue.
struct Task : TCommand {
    std::function<void()> work;
    Task(XApplication* app, std::function<void()> w) : TCommand(app, 0, 1), work(std::move(w)) {}
    short Do() override
    {
        work();
        return 1;
    }
};

// An application whose start-up ends by queuing the test's work.
struct ScriptedApp : TVarnekApp {
    std::function<void(ScriptedApp*)> afterStartUp;
    bool pool = true;
    void StartUp() override
    {
        TVarnekApp::StartUp();
        if (afterStartUp)
            new Task(this, [this] { afterStartUp(this); });
    }
    bool HasMemoryPool() const override { return pool; }
    // Files dropped on the program's windows, as the shell hands them over.
    std::vector<std::string> dropped;
    void DropFiles(void* nativeWindow, void* dropHandle) override
    {
        auto drop = static_cast<HDROP>(dropHandle);
        for (UINT i = 0, n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0); i < n; ++i) {
            char name[512];
            DragQueryFileA(drop, i, name, sizeof name);
            dropped.push_back(name);
        }
        (void)nativeWindow;
    }
};

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // A death test's child keeps its folder inside its parent's, which removes it with its
        // own: the child ends without cleaning up.
        std::string base = "/tmp";
        if (const char* parent = std::getenv("TESSALY_SHELL_TEMP_OWNER")) {
            const std::string value = parent;
            const std::size_t colon = value.find(':');
            if (colon != std::string::npos && std::to_string(getpid()) != value.substr(0, colon))
                base = value.substr(colon + 1);
        }
        std::string pattern = base + "/tessaly-shell-XXXXXX";
        // mkdtemp makes the folder private (0700).
        const char* made = mkdtemp(pattern.data());
        if (!made) {
            // The parent's folder is gone: a folder of its own.
            pattern = "/tmp/tessaly-shell-XXXXXX";
            made = mkdtemp(pattern.data());
        }
        path = made ? made : "";
        ::setenv("TESSALY_SHELL_TEMP_OWNER", (std::to_string(getpid()) + ":" + path.string()).c_str(), 1);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name, const std::string& text = "x") const
    {
        const auto p = path / name;
        std::ofstream(p) << text;
        return p.string();
    }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        ResetShellSlots();
        Journal().clear();
        FakeProject::Count() = 0;
        ResetShellState();
        socket_ = (dir_.path / "Tessaly.sock").string();
    }
    void TearDown() override
    {
        ResetShellSlots();
        ResetViewFactoryForTests();
        xvt_test::Reset();
        CUnits::SetCurrent(nullptr);
        ResetShellState();
    }
    // Runs the whole program on the arguments; the work runs from the queue after start-up.
    void Run(std::vector<std::string> args, std::function<void(ScriptedApp*)> work)
    {
        std::vector<char*> argv;
        args.insert(args.begin(), "tessaly");
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ScriptedApp app;
        app.SetRequestSocketPath(socket_);
        app.afterStartUp = std::move(work);
        app.Go(static_cast<int>(args.size()), argv.data(), 7502, 0, ProductName(), ProductName(), ProductName());
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(Journal());
        return out;
    }
    static bool Has(const std::vector<std::string>& j, const std::string& s)
    {
        return std::find(j.begin(), j.end(), s) != j.end();
    }

    TempDir dir_;
    std::string socket_;
};

}  // namespace shelltest
