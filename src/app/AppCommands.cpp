// The application's own commands: Gallery, help, web pages, scanning, the plug-in folder, the
// online service's items, the Window menu, About.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "framework/views/BusyDeferredTask.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "foundation/ErrorReporter.h"
#include "foundation/Launch.h"
#include "app/TVarnekApp.h"
#include "ui/HelpContext.h"
#include "ui/PathPreferences.h"
#include "framework/views/TCommand.h"
#include "framework/views/WindowPlacer.h"
#include "layouts/app/AppViewFactory.h"
#include "foundation/NFSName.h"
#include "foundation/ProgramData.h"
#include "foundation/Preferences.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"

namespace {

// A failed lookup gives an empty string, so callers receive text in either case and need no error
// path.
std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// True only for an existing regular file; stat follows symbolic links, so a link to a file counts
// as well. The executable flag is written only when the answer is true, so a caller must
// initialise it.
bool IsRegularFile(const std::string& path, bool* executable = nullptr)
{
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // One execute bit is enough, whether it belongs to the owner, the group or others; the
    // question is not whether this user could run the file.
    if (executable)
        *executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return true;
}

CDocument* TaskDocument()
{
    CWindow* task = CApplication::GetTaskWindowObject();
    return task ? task->GetDocument() : nullptr;
}

// Falls back to the task window when the desktop or its front window is missing. The answer can
// still be null, which MenuStates accepts and then does nothing.
CMenuBar* FrontMenuBar()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
    if (!front)
        front = CApplication::GetTaskWindowObject();
    return front ? front->GetMenuBar() : nullptr;
}

// Every item of a menu bar disabled for the length of a scan, and put back afterwards.
class MenuStates {
public:
    // Saves each item's state just before disabling it, as pairs of item id and state. The bar is
    // held by plain pointer and must outlive this object.
    explicit MenuStates(CMenuBar* bar) : bar_(bar)
    {
        if (bar_)
            Walk([this](CMenuItem* item) {
                saved_.push_back({item->GetId(), bar_->IsItemEnabled(item->GetId())});
                bar_->SetItemEnabled(item->GetId(), false);
            });
    }
    // Restores through the saved ids rather than by a second walk, and runs at the end of the
    // scope, so the lifetime of the local object decides how long the menus stay disabled.
    ~MenuStates()
    {
        if (!bar_)
            return;
        for (const auto& [id, on] : saved_)
            bar_->SetItemEnabled(id, on);
    }

private:
    template <class F>
    void Walk(F f)
    {
        for (CSubmenu* s : bar_->GetItems())
            WalkSubmenu(s, f);
    }
    // Goes depth first: an item is handled before the items of its own submenu, and separators are
    // passed over because they have no state to save.
    template <class F>
    void WalkSubmenu(CSubmenu* s, F& f)
    {
        for (CMenuItem* item : s->GetItems()) {
            if (item->IsSeparator())
                continue;
            f(item);
            if (CSubmenu* sub = item->GetSubmenu())
                WalkSubmenu(sub, f);
        }
    }
    CMenuBar* bar_;
    std::vector<std::pair<short, bool>> saved_;
};

}  // namespace

// The default is answered in two cases: when the section cannot be had, and, through ReadString,
// when the key has no value.
std::string TVarnekApp::ReadPathPreference(const char* key, const std::string& defaultValue)
{
    PrefKeyRef section;
    GetPrefSection(section, "Paths", kPrefUser);
    if (!section)
        return defaultValue;
    String value;
    section->ReadString(String(key), value, String(defaultValue.c_str()));
    return value.CStr();
}

std::string TVarnekApp::HelpFile() { return ReadPathPreference("Help", ProgramDataPath("help/contents.html")); }

// Looks for index.html in the folder of the help file: "/a/help/contents.html" gives
// "/a/help/index.html". The slash is kept by the + 1, and a name without a slash gives a bare
// "index.html". If that file does not exist, the help file itself is the answer.
std::string TVarnekApp::HelpIndexFile(const std::string& help)
{
    const std::size_t slash = help.find_last_of('/');
    const std::string index = (slash == std::string::npos ? std::string() : help.substr(0, slash + 1)) + "index.html";
    return IsRegularFile(index) ? index : help;
}

namespace {

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A document or page for the desktop's program; says so when xdg-open cannot be started or, once
// it has ended, that it found no program for it.
void OpenOrSay(const std::string& target)
{
    // The target is captured by value because the callback can run after this function has
    // returned. Status 3 has its own message, 0 is success, and kLaunchFailed is left without a
    // message here; a start that fails at once is reported below from the return value.
    const bool started = OpenWithDesktopAndReport(target, [target](int ended) {
        if (ended == 3)
            xvt_dm_post_error("No program of this desktop opens \"%s\" (\"xdg-open\" found none).", target.c_str());
        else if (ended != 0 && ended != kLaunchFailed)
            xvt_dm_post_error("The desktop's program could not open \"%s\" (\"xdg-open\" ended with status %d).",
                              target.c_str(), ended);
    });
    if (!started)
        xvt_dm_post_error("%s", "Tessaly could not start \"xdg-open\", which opens documents and web pages in the "
                                "desktop's programs. Install the package \"xdg-utils\".");
}

// Opens a file that comes with the program, or says that it did not come.
void OpenInstalledFile(const char* what, const std::string& path)
{
    // Checked before the launch so that a missing file is reported by what it is, instead of as a
    // failure of the desktop's program.
    if (IsRegularFile(path))
        OpenOrSay(path);
    else
        xvt_dm_post_error("The %s is not installed with this copy of Tessaly (the file \"%s\" is missing).", what,
                          BaseName(path).c_str());
}

}  // namespace

void TVarnekApp::ShowHelpFile(const std::string& help)
{
    // No viewer of its own here: the desktop's program shows the help file.
    OpenInstalledFile("Help", help);
}

void TVarnekApp::OpenHelp(long command)
{
    // A registered help manager takes the command first, with 233 for its finder and other
    // commands for its help. The files are opened directly only when there is no manager.
    if (HelpManagerBase* manager = HelpManagerBase::Get()) {
        if (command == 233)
            manager->ShowFinder();
        else
            manager->ShowHelp(0);
        return;
    }
    ShowHelpFile(command == 233 ? HelpIndexFile(HelpFile()) : HelpFile());
}

bool TVarnekApp::DoOwnCommand(long command)
{
    // Held by reference, so each command sees the slots as they are filled at that moment. A slot
    // may be empty and is tested before each call.
    ApplicationCommandSlots& c = GetShellSlots().commands;
    // The window items are offered the command before the fixed numbers, so a number they claim
    // never reaches the switch.
    if (c.windowItem && c.windowItem(command))
        return true;
    // A case answers true even when its slot is empty or the user declines: the result says that
    // the command belongs here, not that something was done.
    switch (command) {
    case 181:
        if (auto& open = GetShellSlots().openStartWindow)
            open(TaskDocument());
        return true;
    case 184:
        BeginBusyCursor();
        if (auto& show = GetShellSlots().showGallery)
            show();
        return true;
    case 185:
        // Closing, like repositioning below, needs a Gallery that is open; otherwise the command
        // is consumed without effect.
        if (c.closeGallery && c.galleryOpen && c.galleryOpen())
            c.closeGallery();
        return true;
    case 186:
        BeginBusyCursor();
        if (c.organizeGallery)
            c.organizeGallery();
        return true;
    case 187:
        if (c.repositionGallery && c.galleryOpen && c.galleryOpen())
            c.repositionGallery();
        return true;
    case 232:
    case 233:
        OpenHelp(command);
        return true;
    case 234: {
        // The orientation file is opened, never run: an executable is not started.
        const std::string file = ReadPathPreference("OrientationCD", ProgramDataPath("help/orientation.html"));
        bool executable = false;
        // The flag is set only for a file that exists, so a missing file goes to the other branch,
        // which reports it as not installed.
        if (IsRegularFile(file, &executable) && executable)
            xvt_dm_post_error("The Orientation CD file \"%s\" is a program; Tessaly does not start programs.",
                              BaseName(file).c_str());
        else
            OpenInstalledFile("Orientation CD", file);
        return true;
    }
    case 235:
        // The guide opens in the desktop's viewer; no program named by a preference is started.
        OpenInstalledFile("User Guide", ReadPathPreference("GuideFile", ProgramDataPath("help/guide.html")));
        return true;
    case 250: OpenOrSay(ResText(15116)); return true;
    case 267: OpenOrSay(ResText(15110)); return true;
    case 275: OpenOrSay(ResText(15112)); return true;
    case 276: OpenOrSay(ResText(15114)); return true;
    case 277:
        // The user's consent is asked before the slot is tested, and a refusal ends the command
        // without an import.
        if (c.confirmInternet && c.confirmInternet() && c.importNewFilm)
            c.importNewFilm();
        return true;
    case 286: DoAbout(); return true;
    case 7549:
        if (c.cascade)
            c.cascade();
        return true;
    case 7550:
        if (c.tile)
            c.tile();
        return true;
    case 7552: CloseAllProjectWindows(); return true;
    case 10000: ChoosePluginFolder(); return true;
    default: break;
    }
    // The offset makes the source number start at 1: command 9003 scans from source 3. 9000 and
    // 9100 lie outside both scan ranges.
    if (command >= 9001 && command <= 9099) {
        SingleScan(command - 9000);
        return true;
    }
    if (command >= 9101 && command <= 9199) {
        MultipleScan(command - 9100);
        return true;
    }
    // Unlike the scan sources, these items count from 0: 9300 is item 0 and 9398 is item 98.
    if (command >= 9300 && command <= 9398) {
        if (c.confirmInternet && c.confirmInternet() && c.runOnlineItem)
            c.runOnlineItem(command - 9300);
        return true;
    }
    return false;
}

void TVarnekApp::DoAbout()
{
    if (auto& about = GetShellSlots().commands.showAbout)
        about(TaskDocument());
    else
        XApplication::DoAbout();
}

namespace {

// The document's windows, opened before the Gallery docked at the side, take the area beside it.
void PlaceBesideGallery(CDocument* document)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    // Placement is possible only if the desktop is also a WindowPlacer; with another desktop, or a
    // document without a window list, the windows stay where they are.
    auto* placer = g ? dynamic_cast<WindowPlacer*>(g->GetDesktop()) : nullptr;
    RWOrdered* windows = document ? document->GetWindows() : nullptr;
    if (!placer || !windows)
        return;
    // An empty area leaves no room to place anything, so the windows keep their rectangles.
    const IntRect area = placer->GetPlacementArea();
    if (area.IsEmpty())
        return;
    for (std::size_t i = 0; i < windows->entries(); ++i)
        WindowPlacer::MoveOuterRect(static_cast<CWindow*>(windows->at(i)), area);
}

}  // namespace

void TVarnekApp::SingleScan(long source)
{
    ApplicationCommandSlots& c = GetShellSlots().commands;
    // Lives until the function returns, so the menus stay disabled through the scan, the opening
    // of the document and the clearing of the scan flag.
    MenuStates states(FrontMenuBar());
    SetScanFlag(1);
    const ProjectDocumentSlots& p = GetShellSlots().projects;
    // Tested before a source is selected, so the user does not scan a picture that no further
    // project could take.
    if (p.count && p.count() >= kProjectLimit) {
        xvt_dm_post_message("%s", ResText(18944).c_str());
    } else if (c.selectScanSource && c.acquireOne) {
        BeginBusyCursor();
        std::string path, temporary;
        int32_t type = -1;
        // Acquiring depends on a successful source selection. The type starts at -1 and the paths
        // empty, and they are used only after both calls succeed.
        if (c.selectScanSource(source) && c.acquireOne(&path, &type, &temporary)) {
            if (p.open) {
                // The new document is not handed back here; it is found below as one without
                // windows. Others in that state are picked up by the same loop and given the same
                // picture.
                EnsureViewFactory()->CreateDocuments(1, 0, nullptr);
                std::vector<CDocument*> failed;
                for (CDocument* d : DocumentsWithoutWindows()) {
                    const std::size_t slash = path.find_last_of('/');
                    // The document gets the bare file name as well as the full path:
                    // "/tmp/scan.tif" is passed as "scan.tif" and the whole path.
                    if (p.open(d, slash == std::string::npos ? path : path.substr(slash + 1), type, path)) {
                        if (auto& show = GetShellSlots().showGallery)
                            show();
                        if (c.addToGallery)
                            c.addToGallery(path, type);
                        // Must follow showGallery, because the free area depends on the Gallery
                        // docked at the side.
                        PlaceBesideGallery(d);
                    } else {
                        failed.push_back(d);
                    }
                }
                // Documents that could not be opened have no further use and are deleted, but only
                // after the loop over the documents has ended.
                for (CDocument* d : failed)
                    delete d;
            }
            // The temporary file is given up last, after the opening and the Gallery have had
            // their turn, and also when the opening failed. It is not reached when nothing was
            // acquired.
            if (c.forgetCachedFile)
                c.forgetCachedFile(temporary);
        }
    }
    SetScanFlag(0);
}

void TVarnekApp::MultipleScan(long source)
{
    ApplicationCommandSlots& c = GetShellSlots().commands;
    {
        // The inner block ends this object's life early, so the menus are restored before the
        // windows are redrawn.
        MenuStates states(FrontMenuBar());
        SetScanFlag(1);
        std::vector<ApplicationCommandSlots::Acquired> files;
        // Each step runs only if the one before succeeded, and an empty series does not bring up
        // the Gallery.
        if (c.selectScanSource && c.acquireSeries && c.selectScanSource(source) && c.acquireSeries(&files) &&
            !files.empty()) {
            if (auto& show = GetShellSlots().showGallery)
                show();
            // Runs from the last file to the first: three files are added in the order 2, 1, 0.
            // The decrement inside the test keeps the unsigned index from passing below zero in
            // the body.
            for (std::size_t i = files.size(); i-- > 0;) {
                if (c.addToGallery)
                    c.addToGallery(files[i].path, files[i].type);
                if (c.forgetCachedFile)
                    c.forgetCachedFile(files[i].temporary);
            }
        }
        SetScanFlag(0);
    }
    // Every window but the first of the desktop's list is redrawn.
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (CDesktop* desktop = g ? g->GetDesktop() : nullptr) {
        const RWOrdered& list = desktop->WindowList();
        for (std::size_t i = 1; i < list.entries(); ++i)
            if (WINDOW w = static_cast<CWindow*>(list.at(i))->GetOwnXVTWindow())
                xvt_dwin_invalidate_rect(w, nullptr);
    }
}

void TVarnekApp::ChoosePluginFolder()
{
    ApplicationCommandSlots& c = GetShellSlots().commands;
    if (!c.chooseFolder)
        return;
    std::string chosen;
    if (!c.chooseFolder(PathPreferences::GetPluginFolder(), &chosen))
        return;
    struct stat st{};
    // The choice must be an existing folder; otherwise neither the preference nor the loaded
    // plug-ins change.
    if (::stat(chosen.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Stored where the start-up check reads it, so the choice lasts.
    PathPreferences::SetPluginFolder(chosen);
    auto& make = GetShellSlots().makePluginManager;
    // The preference is already stored here, so without a running manager or a way to make one the
    // choice still counts at the next start.
    if (!pluginManager_ || !make)
        return;
    // The order matters: the menus go while the old manager still exists, and they come back only
    // after the new one has loaded its modules.
    if (c.removePluginMenus)
        c.removePluginMenus();
    delete pluginManager_;
    pluginManager_ = make();
    // Making the manager can give null. The member then stays null, and a later choice only stores
    // the preference.
    if (pluginManager_)
        pluginManager_->LoadModules(chosen);
    if (c.addPluginMenus)
        c.addPluginMenus();
}

void TVarnekApp::CloseAllProjectWindows()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    if (!desktop)
        return;
    ApplicationCommandSlots& c = GetShellSlots().commands;
    // This list belongs to the caller and is deleted below; walking it keeps the loop independent
    // of the desktop's own list while windows close.
    RWOrdered* copy = desktop->GetWindows();
    bool all = true;
    // Runs backwards and stops before index 0: with four entries it visits 3, 2 and 1. An empty
    // list ends at once.
    for (std::size_t i = copy->entries(); i-- > 1;) {
        auto* w = static_cast<CWindow*>(copy->at(i));
        // Fetched before Close, since the window may no longer be usable afterwards.
        CDocument* doc = w->GetDocument();
        if (IsGalleryDocument(doc))
            continue;
        // A window that refuses to close ends the whole command: the remaining windows stay open,
        // and so does the Gallery.
        if (!w->Close()) {
            all = false;
            break;
        }
        // Once its last window is gone the document is closed too, by a deferred task rather than
        // inside this loop.
        if (doc && !doc->HasWindows())
            new BusyDeferredTask(MakeCloseDocumentStep(doc));
    }
    delete copy;
    if (all && c.galleryOpen && c.galleryOpen() && c.closeGallery)
        c.closeGallery();
}
