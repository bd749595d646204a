/*
 * Runs a project document: creates its model and windows, asks for the canvas of a new project,
 * and keeps the selection and the observers. The selection is held twice, as a flag on each object
 * and as the group selection_; code that changes flags one by one calls RebuildSelection to bring
 * the group in line, then NotifySelectionChanged. Page edits go through PageChanged before the
 * selection is announced. The projectwin functions at the end let the shell create, start and open
 * documents through the plain CDocument type.
 */
#include "projectwin/TVarnekDoc.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/views/WindowPlacer.h"
#include "framework/core/CDesktop.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "layouts/app/AppViewFactory.h"
#include "foundation/ErrorReporter.h"
#include "framework/core/CGlobalClassLib.h"
#include "projectwin/ColorActions.h"
#include "projectwin/PaperTable.h"
#include "projectwin/PageActions.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "rw/RWCString.h"
#include "win/SideFiles.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"
#include "foundation/ToolkitFilePath.h"
#include "ui/PathPreferences.h"
#include "projectwin/TVarnekDocParts.h"

namespace {

long gCount = 0;
// Points at a dialog on the stack of NewProject or SetUpCanvas, so it is set just for the time of
// RunModal.
TCanvasSetupDialog* gRunningDialog = nullptr;
// Negative asks the locale, 1 means inches, and other values mean metric.
int gMeasurement = -1;

}  // namespace

namespace projectdoc {

std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// The argument is pasted in place of the first %s and not read as a format itself: "Save %s?" with
// "a%d" gives "Save a%d?". A string without %s comes back unchanged.
std::string Format(long id, const std::string& argument)
{
    const std::string format = ResText(id);
    std::string out;
    const std::size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path without its last slash and what follows: "/a/b" gives "/a". Both "b" and "/b" give an
// empty string.
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

FicNom ProjectFile(const std::string& path)
{
    return FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TVarnekDoc::kProjectType));
}

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

// Writable: the file does not exist yet, or it exists without the read-only attribute (no write
// permission bit set).
bool IsWritable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A photo: the layered image object.
bool IsPhoto(const GraphicObjectRef& object) { return object.Kind() == 2; }

// An unset group counts as empty, which keeps the loops below from reaching ChildAt, where the
// group is used unchecked.
int ChildCount(const GraphicObjectRef& group) { return group.IsSet() ? group->ChildCount() : 0; }

GraphicObjectRef ChildAt(const GraphicObjectRef& group, int i)
{
    return GraphicObjectList::At(group->Children(), uint32_t(i));
}

}  // namespace projectdoc

using namespace projectdoc;

// The slots are built on the first call, so code that fills them during static initialization
// finds them ready. The two functions below work the same way.
ProjectToolSlots& GetProjectToolSlots()
{
    static ProjectToolSlots slots;
    return slots;
}

ProjectPrintSlots& GetProjectPrintSlots()
{
    static ProjectPrintSlots slots;
    return slots;
}

ProjectClipboardSlots& GetProjectClipboardSlots()
{
    static ProjectClipboardSlots slots;
    return slots;
}

TVarnekDoc::TVarnekDoc(CApplication* application, long id) : TUndoDoc(application, id)
{
    // An empty slot is skipped. The registry's maker gets a document that has no model yet, while
    // layoutStartValues runs last and finds the model in place.
    if (auto& make = GetProjectWindowSlots().makeImageRegistry)
        imageRegistry_ = make(this);
    ++gCount;
    model_ = std::make_unique<ProjectModel>(this);
    if (auto& startValues = GetProjectPrintSlots().layoutStartValues)
        startValues(this);
}

TVarnekDoc::~TVarnekDoc()
{
    // The windows go while the model they show still exists.
    CloseAllWindows();
    // After filter steps the model goes before the registry closes its images, and the filtered
    // results are not recompressed.
    const bool filtered = !recentFilters_->empty();
    if (filtered) {
        ClearSelection();
        model_.reset();
    }
    TrimUndo(0);
    TrimRedo(0);
    if (imageRegistry_)
        imageRegistry_->CloseUnused();
    // Reached with a model just when no filter steps were made; here the model outlives the
    // history and the closing of unused images, and recompression follows once it is gone.
    if (model_) {
        ClearSelection();
        model_.reset();
        if (imageRegistry_)
            imageRegistry_->RecompressFiltered();
    }
    --gCount;
}

long TVarnekDoc::Count() { return gCount; }

TCanvasSetupDialog* TVarnekDoc::RunningCanvasDialog() { return gRunningDialog; }

bool TVarnekDoc::UsesInches()
{
    if (gMeasurement >= 0)
        return gMeasurement == 1;
    // glibc: 1 metric, 2 U.S.
    const char* m = nl_langinfo(_NL_MEASUREMENT_MEASUREMENT);
    // The locale gives the system as a byte value, not as a digit, hence 2 and not '2'.
    return m && m[0] == 2;
}

void TVarnekDoc::SetMeasurementForTests(int system) { gMeasurement = system; }

TVarnekWin* TVarnekDoc::GetProjectWindow() const
{
    RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(windows->at(i))))
            return w;
    return nullptr;
}

// Windows.

short TVarnekDoc::BuildWindow()
{
    BeginBusyCursor();
    // The project window comes from the document's description (1009 in 1008).
    EnsureViewFactory()->CreateWindows(this, kDescriptionId, 0, &windows_);
    RetitleWindows();
    // Success is judged by whether the document now has a window; CreateWindows's own result is
    // not looked at.
    return HasWindows() ? 1 : 0;
}

void TVarnekDoc::RetitleWindows()
{
    // Without a title the windows keep the ones their layout gave them.
    RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; !title_.empty() && windows && i < windows->entries(); ++i)
        static_cast<CWindow*>(windows->at(i))->SetTitle(CString(title_.c_str()));
    // The Window menu lists the windows under their titles.
    if (auto* placer = dynamic_cast<WindowPlacer*>(Desktop()))
        placer->BuildWindowMenu();
}

// New project.

short TVarnekDoc::NewProject(long untitledNumber)
{
    BeginBusyCursor();
    const bool inches = UsesInches();
    TCanvasSetupDialog dialog(13, false);
    BuildPaperTable(dialog);
    // The printer's paper; without one, U.S. Letter or A4.
    double width = 0, height = 0;
    const auto& paper = GetProjectPrintSlots().paperSizeMm;
    // An empty slot, a failed query and a side of zero or less all lead to the default size. The
    // inch default, 215.9 x 279.4 mm, is 8.5 x 11 inches.
    if (!paper || !paper(this, &width, &height) || width <= 0 || height <= 0) {
        width = inches ? 215.9 : 210.0;
        height = inches ? 279.4 : 297.0;
    }
    dialog.MatchPaper(width, height, inches ? LengthUnit::Inch : LengthUnit::Centimetre, true);
    dialog.SetProjectTitle(ResText(1784) + " - " + std::to_string(untitledNumber));
    dialog.SetDialogTitle("New...");  // the dialog resource's own caption
    gRunningDialog = &dialog;
    const int answer = dialog.RunModal();
    gRunningDialog = nullptr;
    // Any other answer leaves before the model's settings are touched, so a cancelled dialog
    // changes nothing in the page.
    if (answer != 1)
        return 0;
    BeginBusyCursor();
    PageSettings& settings = model_->Settings();
    // Width and height are read and stored in the unit of the chosen paper, so no conversion is
    // needed here.
    const LengthUnit unit = dialog.Paper().unit;
    settings.SetWidth(float(dialog.CanvasWidth(unit)), unit);
    settings.SetHeight(float(dialog.CanvasHeight(unit)), unit);
    settings.SetCanvas(dialog.CreateCanvas(), dialog.Kind());
    settings.SetPaperFormat(dialog.PaperId());
    ApplyPaperLayout();
    ApplyPaperSize();
    fileType_ = kProjectType;
    const std::string title = dialog.GetDocumentTitle();
    // An empty title keeps title_ as it was.
    if (!title.empty())
        title_ = title;
    return BuildWindow();
}

void TVarnekDoc::SetUpCanvas()
{
    BeginBusyCursor();
    const bool inches = UsesInches();
    const PageSettings& page = model_->Settings();
    TCanvasSetupDialog dialog(int16_t(page.CanvasKind()), page.Canvas() && page.Canvas()->IsTwoSided());
    BuildPaperTable(dialog);
    dialog.MatchPaper(page.Width(LengthUnit::Millimetre), page.Height(LengthUnit::Millimetre),
                      inches ? LengthUnit::Inch : LengthUnit::Centimetre, false);
    dialog.SetDialogTitle(ResText(18930));
    dialog.SetProjectTitle(title_);
    gRunningDialog = &dialog;
    const int answer = dialog.RunModal();
    gRunningDialog = nullptr;
    if (answer != 1)
        return;
    BeginBusyCursor();
    const LengthUnit unit = dialog.Paper().unit;
    // The page settings are not written here: the new values travel in the action, so the change
    // can be undone.
    new ProjectSetupAction(this, dialog.CanvasWidth(unit), dialog.CanvasHeight(unit), unit, dialog.Kind(),
                           dialog.CreateCanvas(), dialog.PaperId());
}

// Selection and observers.

int TVarnekDoc::SelectionCount() const { return selection_.IsSet() ? selection_->ChildCount() : 0; }

GraphicObjectRef TVarnekDoc::PageRoot() const { return model_ ? model_->GetObjectStorage() : GraphicObjectRef(); }

// Clears the flags of the objects in selection_ and no others, so the group must match the flags
// beforehand. Observers are not told; that is left to the caller.
void TVarnekDoc::ClearSelection()
{
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->Deselect();
    selection_ = CompositeObjectRef();
}

// Collects the page's direct children whose flag is set, in page order. It changes no flags and
// tells no observers.
void TVarnekDoc::RebuildSelection()
{
    CompositeObjectRef group;
    const GraphicObjectRef root = PageRoot();
    // Added at once: the group's frame is worked out once, not again for each child.
    ListHandle selected(new GraphicObjectList);
    for (int i = 0, n = ChildCount(root); i < n; ++i) {
        const GraphicObjectRef child = ChildAt(root, i);
        if (child->Selected())
            selected.Append(GraphicObjectList::Value(child.Get()));
    }
    group->AddChildren(selected);
    selection_ = group;
}

void TVarnekDoc::SetSelection(const CompositeObjectRef& group, bool notify)
{
    // The old flags are cleared before the new ones are set, so an object in both groups ends up
    // selected.
    ClearSelection();
    for (int i = 0, n = ChildCount(group); i < n; ++i)
        ChildAt(group, i)->Select();
    selection_ = group;
    if (notify)
        NotifySelectionChanged();
}

void TVarnekDoc::SelectAll()
{
    const GraphicObjectRef root = PageRoot();
    bool changed = false;
    // Select stands to the left of ||, so it still runs for the remaining objects once changed is
    // true. The toggles in ClickSelect and MarqueeSelect are ordered this way for the same reason.
    for (int i = 0, n = ChildCount(root); i < n; ++i)
        changed = ChildAt(root, i)->Select() || changed;
    if (!changed)
        return;
    RebuildSelection();
    NotifySelectionChanged();
}

void TVarnekDoc::DeselectAll()
{
    ClearSelection();
    NotifySelectionChanged();
}

GraphicObjectRef TVarnekDoc::FindObjectAt(const RealPoint& point, bool withinSelection)
{
    const GraphicObjectRef within = withinSelection ? GraphicObjectRef(selection_) : PageRoot();
    if (!within.IsSet())
        return {};
    return within->FindChildAt(point, withinSelection);
}

// Without extend the selection is cleared first, so the toggle selects the object hit, and a click
// on empty page just deselects. With extend the flags stay, so clicking a selected object takes it
// out and clicking another adds it.
void TVarnekDoc::ClickSelect(const RealPoint& point, bool extend)
{
    bool changed = false;
    if (!extend) {
        ClearSelection();
        changed = true;
    }
    const GraphicObjectRef hit = FindObjectAt(point, false);
    if (hit.IsSet())
        changed = hit->ToggleSelection() || changed;
    if (changed) {
        RebuildSelection();
        NotifySelectionChanged();
    }
}

void TVarnekDoc::MarqueeSelect(const RealRect& rect, bool extend)
{
    bool changed = false;
    if (!extend) {
        ClearSelection();
        changed = true;
    }
    const GraphicObjectRef root = PageRoot();
    // Edges count as inside, and both corners of an object must pass: a marquee from 0 to 100
    // takes an object spanning 0 to 100 but not one spanning 50 to 101.
    const auto inside = [&](double x, double y) {
        return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    };
    for (int i = 0, n = ChildCount(root); i < n; ++i) {
        const GraphicObjectRef child = ChildAt(root, i);
        const RealRect b = child->GetBounds();
        if (inside(b.left, b.top) && inside(b.right, b.bottom))
            changed = child->ToggleSelection() || changed;
    }
    if (changed) {
        RebuildSelection();
        NotifySelectionChanged();
    }
}

// Deselects everything and selects the object after the last selected one. Of 4 objects with 1 and
// 2 selected, k ends at 3; with 3 selected, k becomes 4 and wraps to 0. With none selected k is
// still n, which also wraps to the first. An empty page changes nothing.
void TVarnekDoc::SelectNextObject()
{
    const GraphicObjectRef root = PageRoot();
    const int n = ChildCount(root);
    int k = n;
    bool changed = false;
    for (int i = 0; i < n; ++i)
        if (ChildAt(root, i)->Deselect()) {
            changed = true;
            k = i + 1;
        }
    if (k >= n)
        k = 0;
    if (k < n) {
        ChildAt(root, k)->Select();
        changed = true;
    }
    if (changed) {
        RebuildSelection();
        NotifySelectionChanged();
    }
}

void TVarnekDoc::SelectPreviousObject()
{
    const GraphicObjectRef root = PageRoot();
    const int n = ChildCount(root);
    int k = 0;
    bool changed = false;
    // Running downwards leaves k just before the lowest selected object: with 1 and 2 of 4
    // selected, k goes to 1 and then to 0. With 0 selected, k is -1 and wraps to 3. With none
    // selected k stays 0, so the first object is chosen, not the last.
    for (int i = n - 1; i >= 0; --i)
        if (ChildAt(root, i)->Deselect()) {
            changed = true;
            k = i - 1;
        }
    if (k < 0)
        k = n - 1;
    if (n > 0) {
        ChildAt(root, k)->Select();
        changed = true;
    }
    if (changed) {
        RebuildSelection();
        NotifySelectionChanged();
    }
}

// Needs a model. The content chain is rebuilt before the observers are told, as they may redraw
// from it at once.
void TVarnekDoc::PageChanged()
{
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
}

void TVarnekDoc::AddObjects(const CompositeObjectRef& group)
{
    // One update of the page for all of them.
    if (group.IsSet())
        PageRoot()->AddChildren(group->Children());
    // Selected before PageChanged because the redraw announced there covers the selection's
    // bounds, which must already be those of the added objects. The notification is held back
    // until the page is up to date.
    SetSelection(group, false);
    PageChanged();
    // The control bar and the menus follow the new selection.
    NotifySelectionChanged();
}

void TVarnekDoc::RemoveSelectedObjects()
{
    if (SelectionCount() > 0)
        PageRoot()->RemoveChildren(selection_->Children());
    // Comes before DeselectAll: selection_ still holds the removed objects, and its bounds tell
    // the observers which area to redraw.
    PageChanged();
    DeselectAll();
}

// A second registration of the same observer is ignored. The list holds plain pointers and does
// not own them, so an observer must be removed before it is destroyed.
ProjectObserver* TVarnekDoc::AddObserver(ProjectObserver* observer)
{
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
    return observer;
}

// Null means the observer was not registered.
ProjectObserver* TVarnekDoc::RemoveObserver(ProjectObserver* observer)
{
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
        return nullptr;
    observers_.erase(it);
    return observer;
}

void TVarnekDoc::NotifyObservers(long code, void* data)
{
    // Works on a copy, so Notify may add or remove observers without upsetting the loop; such a
    // change takes effect from the next notification.
    const std::vector<ProjectObserver*> list = observers_;
    for (ProjectObserver* o : list)
        o->Notify(code, data);
}

void TVarnekDoc::NotifyChanged(const RealRect& rect)
{
    // Observers get a pointer to this local copy, good just for the duration of the call; one that
    // needs the rectangle later must copy it.
    RealRect r = rect;
    NotifyObservers(1, &r);
}

void TVarnekDoc::NotifyGeometryChanged()
{
    NotifyObservers(2, nullptr);
    // The geometry code carries no data, so the area to redraw follows separately: the selection's
    // bounds, or a default rectangle when nothing is selected.
    NotifyChanged(SelectionCount() ? selection_->GetBounds() : RealRect());
}

void TVarnekDoc::NotifySelectionChanged()
{
    int32_t count = SelectionCount();
    NotifyObservers(3, &count);
    // The project window's items follow the selection, also when the window is not in front (a
    // popup menu may have taken the front when the change came from a menu).
    if (TVarnekWin* window = GetProjectWindow(); window && window->GetOwnXVTWindow())
        window->UpdateMenus(window->GetMenuBar());
    // The Gallery's buttons that work on the project's selection follow it.
    if (const auto& refresh = GetProjectWindowSlots().refreshGallery)
        refresh();
}

void TVarnekDoc::NotifyPageSetupChanged() { NotifyObservers(9, nullptr); }

short TVarnekDoc::ConfirmIrreversible()
{
    const std::string ok = ResText(1716), cancel = ResText(1188);
    // The message goes in as an argument to "%s", so a percent sign in the resource text is not
    // taken for a format. Answer 0 is turned into 1, agreement; other answers give 0.
    return xvt_dm_post_ask(ok.c_str(), cancel.c_str(), nullptr, "%s", ResText(1312).c_str()) == 0 ? 1 : 0;
}

void TVarnekDoc::ReportHistoryLost() { xvt_dm_post_warning("%s", ResText(1526).c_str()); }

// The shell's services.

namespace projectwin {

CDocument* MakeProjectDocument(CApplication* application)
{
    // The count rises in the constructor and falls in the destructor, so the limit applies to
    // documents alive now, and closing one makes room.
    if (!application || TVarnekDoc::Count() >= TVarnekDoc::kMaxDocuments)
        return nullptr;
    return new TVarnekDoc(application, TVarnekDoc::kDescriptionId);
}

bool NewProject(CDocument* document, long untitledNumber)
{
    // A null document or one of another class gives null here, and the result is then false.
    auto* doc = dynamic_cast<TVarnekDoc*>(document);
    return doc && doc->NewProject(untitledNumber);
}

bool LooksLikeProjectFile(const std::string& path)
{
    // Only a regular file is looked into: a FIFO or a device would block.
    const int fd = outsidefile::OpenRegular(path.c_str());
    if (fd < 0)
        return false;
    char head[4] = {};
    // A file shorter than 4 bytes fails the length test. The buffer has no terminating zero, so
    // the comparison is given its length.
    const bool project = ::read(fd, head, 4) == 4 && std::string(head, 4) == "VOXA";
    ::close(fd);
    return project;
}

bool OpenProject(CDocument* document, const std::string& title, int32_t type, const std::string& path)
{
    auto* doc = dynamic_cast<TVarnekDoc*>(document);
    if (!doc)
        return false;
    doc->SetFileName(path);
    doc->SetTitle(title);
    uint32_t t = static_cast<uint32_t>(type);
    // The content can turn another stated type into a project, but a file stated to be a project
    // is not checked here. Name, title and type are set before OpenOrInsert, which takes no
    // arguments.
    if (t != TVarnekDoc::kProjectType && LooksLikeProjectFile(path))
        t = TVarnekDoc::kProjectType;
    doc->SetFileType(t);
    return doc->OpenOrInsert() != 0;
}

}  // namespace projectwin
