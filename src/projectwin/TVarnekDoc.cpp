#include "projectwin/TVarnekDoc.h"

#include "projectwin/PhotoToolResults.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "XVTCustom/BusyCursor.h"
#include "XVTCustom/CMenuBar.h"
#include "XVTCustom/CWindow.h"
#include "XVTCustom/WindowPlacer.h"
#include "XVTPatch/CDesktop.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "layouts/app/AppViewFactory.h"
#include "foundation/ErrorReporter.h"
#include "classlib/CGlobalClassLib.h"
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
#include "tools/photo/PhotoToolBase.h"
#include "ui/PathPreferences.h"

namespace {

long gCount = 0;
TCanvasSetupDialog* gRunningDialog = nullptr;
int gMeasurement = -1;

std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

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

}  // namespace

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
    return HasWindows() ? 1 : 0;
}

void TVarnekDoc::RetitleWindows()
{
    if (title_.empty())
        return;
    RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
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
    // Without a printer's paper size: U.S. Letter or A4.
    const double width = inches ? 215.9 : 210.0, height = inches ? 279.4 : 297.0;
    dialog.MatchPaper(width, height, inches ? LengthUnit::Inch : LengthUnit::Centimetre, true);
    dialog.SetProjectTitle(ResText(1784) + " - " + std::to_string(untitledNumber));
    dialog.SetDialogTitle("New...");  // the dialog resource's own caption
    gRunningDialog = &dialog;
    const int answer = dialog.RunModal();
    gRunningDialog = nullptr;
    if (answer != 1)
        return 0;
    BeginBusyCursor();
    PageSettings& settings = model_->Settings();
    const LengthUnit unit = dialog.Paper().unit;
    settings.SetWidth(float(dialog.CanvasWidth(unit)), unit);
    settings.SetHeight(float(dialog.CanvasHeight(unit)), unit);
    settings.SetCanvas(dialog.CreateCanvas(), dialog.Kind());
    settings.SetPaperFormat(dialog.PaperId());
    ApplyPaperLayout();
    ApplyPaperSize();
    fileType_ = kProjectType;
    const std::string title = dialog.GetDocumentTitle();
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
    new ProjectSetupAction(this, dialog.CanvasWidth(unit), dialog.CanvasHeight(unit), unit, dialog.Kind(),
                           dialog.CreateCanvas(), dialog.PaperId());
}

// Files.

void TVarnekDoc::ReportFileError(int32_t code)
{
    const NFSName name(fileName_.c_str());
    const FileTypePtr type = FileTypePtr::ConstructFromCode(fileType_ == kGenericType ? kProjectType : fileType_);
    if (ErrorReporter* reporter = GetErrorReporter()) {
        reporter->Run(name, type, code, 0);
        return;
    }
    ErrorReporter local;
    local.Run(name, type, code, 0);
}

short TVarnekDoc::WriteProjectFile()
{
    BeginBusyCursor();
    uint16_t error = 0;
    {
        // Mode 1 writes a ".new" file that replaces the old one only when it is complete.
        ChunkStream stream(ProjectFile(fileName_), BinaryStream::kCreateSecond, 0x20000);
        error = model_->Write(stream);
        if (!error && stream.Commit())
            error = stream.Error() ? stream.Error() : uint16_t(1);
        // A save that failed leaves no part of a file: a new one goes, a replaced one stays as it was.
        if (error)
            stream.SetDeleteOnClose(true);
    }
    if (error) {
        ReportFileError(error);
        return 0;
    }
    title_ = BaseName(fileName_);
    RetitleWindows();
    ClearHistory();
    TrimUndo(0);
    TrimRedo(0);
    if (imageRegistry_)
        imageRegistry_->HandToGallery();
    return 1;
}

namespace {
// The string of the next project file box's title.
long saveBoxTitle = 16122;
}  // namespace

short TVarnekDoc::DoSave()
{
    if (!fileName_.empty() && IsWritable(fileName_)) {
        if (!WriteProjectFile())
            return 0;
        ClearHistory();
        return 1;
    }
    // The box of a project without a file is titled "Save".
    saveBoxTitle = 18902;
    return DoSaveAs();
}

ProjectSaveSlots& GetProjectSaveSlots()
{
    static ProjectSaveSlots slots;
    return slots;
}

namespace {

// The toolkit's save box: the project type only.
int32_t AskProjectFile(const std::string& title, std::string& path, const std::string& proposed)
{
    FILE_SPEC file{};
    const std::string folder = path.empty() ? std::string() : Folder(path);
    std::snprintf(file.dir.path, sizeof file.dir.path, "%s", folder.c_str());
    std::snprintf(file.name, sizeof file.name, "%s", proposed.c_str());
    if (xvt_dm_post_file_save(&file, title.c_str()) != FL_OK)
        return 12040;
    path = ToolkitFilePath(file);
    return 0;
}

}  // namespace

short TVarnekDoc::DoSaveAs()
{
    // The file box is titled after the command: "Save As", or "Save" when Save asked.
    std::string boxTitle = ResText(saveBoxTitle);
    saveBoxTitle = 16122;
    while (!boxTitle.empty() && boxTitle.back() == ' ')
        boxTitle.pop_back();
    BeginBusyCursor();
    fileType_ = kProjectType;
    const std::string old = fileName_;
    uint32_t chosenType = kProjectType;
    const std::string proposed = old.empty() ? title_ : BaseName(old);
    const PageSettings& page = model_->Settings();
    const bool singleSided = !(page.Canvas() && page.Canvas()->IsTwoSided());
    std::string path = fileName_;
    const ProjectSaveSlots& slots = GetProjectSaveSlots();
    const int32_t asked = slots.askSave ? slots.askSave(boxTitle, chosenType, path, proposed, singleSided)
                                        : AskProjectFile(boxTitle, path, proposed);
    if (asked != 0 || path.empty())
        return 0;
    BeginBusyCursor();
    fileName_ = path;
    // What Save As wrote goes into the Gallery.
    const auto addToGallery = [this, &slots, &path, &chosenType] {
        if (slots.addToGallery) {
            BeginBusyCursor();
            slots.addToGallery(path, chosenType);
            // The Gallery comes up beside the project, which keeps the keys its dialog had.
            if (CDesktop* desktop = Desktop(); desktop && HasWindows())
                desktop->SetFrontWindow(static_cast<CWindow*>(GetWindows()->at(0)));
        }
    };
    if (chosenType == kProjectType) {
        if (WriteProjectFile()) {
            addToGallery();
            return 1;
        }
        fileName_ = old;
        return 0;
    }
    // A copy of the page as an image: the project keeps its own name.
    short result = 0;
    if (slots.exportPage) {
        TVarnekWin* window = GetProjectWindow();
        if (window)
            window->ShowStatusText(ResText(1378));
        result = slots.exportPage(this, path, chosenType, window ? window->GetProgressMonitor() : nullptr) ? 1 : 0;
        if (window)
            window->RestoreStatusText();
    }
    fileName_ = old;
    if (result)
        addToGallery();
    return result;
}

short TVarnekDoc::DoOpen()
{
    BeginBusyCursor();
    fileType_ = kProjectType;
    FILE_SPEC file{};
    if (xvt_dm_post_file_open(&file, ResText(1198).c_str()) != FL_OK)
        return 0;
    fileName_ = ToolkitFilePath(file);
    if (!projectwin::LooksLikeProjectFile(fileName_)) {
        // Not valid for its type: that message, not the one of an unknown type.
        ReportFileError(13032);
        return 0;
    }
    return OpenOrInsert();
}

short TVarnekDoc::OpenOrInsert()
{
    BeginBusyCursor();
    if (fileType_ != kProjectType) {
        // A new project from an image file: the page takes the photo's size and the photo fills it.
        const ProjectToolSlots& slots = GetProjectToolSlots();
        if (!slots.insertImages) {
            ReportFileError(13030);
            return 0;
        }
        const std::string photo = fileName_;
        fileName_.clear();
        title_ = BaseName(photo);
        if (slots.openPhotoReducedFirst) {
            // The window shows the reduced picture while the working copy is made.
            const int opened = slots.openPhotoReducedFirst(this, photo, fileType_, [this]() -> TProgressMonitor* {
                fileType_ = kProjectType;
                ClearHistory();
                if (!BuildWindow())
                    return nullptr;
                TVarnekWin* window = GetProjectWindow();
                // Its first paint before the copy takes the main thread.
                const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                while (std::chrono::steady_clock::now() < shown)
                    xvt_app_process_pending_events();
                return window ? window->GetProgressMonitor() : nullptr;
            });
            if (opened != 0) {
                ClearHistory();
                return opened > 0 ? 1 : 0;
            }
        }
        if (!slots.insertImages(this, {photo}, fileType_, true))
            return 0;
        fileType_ = kProjectType;
        ClearHistory();
        return BuildWindow();
    }
    title_ = BaseName(fileName_);
    if (IsAlreadyOpen()) {
        xvt_dm_post_warning("%s", Format(18942, title_).c_str());
        return 0;
    }
    uint16_t error = 0;
    {
        ChunkStream stream(ProjectFile(fileName_), BinaryStream::kRead, 0x20000);
        SetModified(0);
        error = model_->Read(stream, nullptr);
    }
    if (error) {
        // Reported, and answered as the failure it is: the caller drops the document.
        ReportFileError(error);
        return 0;
    }
    // A photo found elsewhere while reading marked the project modified: its new place is for
    // the user to save.
    const short relocated = IsModified();
    ApplyPaperLayout();
    ApplyPaperSize();
    ClearHistory();
    SetModified(relocated);
    return BuildWindow();
}

bool TVarnekDoc::IsAlreadyOpen()
{
    CDesktop* desktop = Desktop();
    if (!desktop)
        return false;
    const RWOrdered& list = desktop->WindowList();
    const std::string folder = Folder(fileName_);
    // Every window of the list, the first one included.
    for (std::size_t i = list.entries(); i-- > 0;) {
        auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i)));
        TVarnekDoc* other = w ? w->GetProjectDocument() : nullptr;
        if (!other || other == this)
            continue;
        const std::string otherFolder = other->fileName_.empty() ? other->sourceFolder_ : Folder(other->fileName_);
        if (otherFolder == folder && other->title_ == title_)
            return true;
    }
    return false;
}

// Closing.

int TVarnekDoc::AskSaveChanges()
{
    const std::string save = ResText(18902), discard = ResText(18904), cancel = ResText(18906);
    const int answer = xvt_dm_post_ask(save.c_str(), discard.c_str(), cancel.c_str(), "%s",
                                       Format(18900, title_).c_str());
    BeginBusyCursor();
    return answer;
}

short TVarnekDoc::DoClose()
{
    // The question is asked over the project's own window.
    if (IsModified()) {
        CDesktop* desktop = Desktop();
        CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
        if (HasWindows() && (!front || front->GetDocument() != this) && desktop)
            desktop->SetFrontWindow(static_cast<CWindow*>(GetWindows()->at(0)));
    }
    return CDocument::DoClose();
}

// Printing.

namespace {

// The busy cursor for the rest of a print step.
struct BusyPeriod {
    BusyPeriod() { BeginBusyCursor(); }
    ~BusyPeriod() { CancelBusyCursor(); }
};

// The envelopes get their cue card before printing or the preview.
void EnvelopeCueCard(TVarnekDoc* doc)
{
    const int32_t paper = doc->GetModel() ? doc->GetModel()->Settings().PaperFormat() : 0;
    if (paper == 1200 || paper == 1300)
        ShowCueCard(String("aaae"), doc);
}

}  // namespace

short TVarnekDoc::DoPageSetup() { return RunPrintSetup(nullptr) ? 1 : 0; }

short TVarnekDoc::DoPrint() { return PrintProject() ? 1 : 0; }

bool TVarnekDoc::RunPrintSetup(bool* changedOut)
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.ensurePrinter || !slots.runDialog)
        return false;
    if (!slots.ensurePrinter(this)) {
        xvt_dm_post_error("%s", ResText(20076).c_str());
        return false;
    }
    bool changed = false;
    const int result = slots.runDialog(this, true, &changed);
    BusyPeriod busy;
    if (result != 0)
        return false;
    if (changed)
        SetModified(1);
    if (changedOut)
        *changedOut = changed;
    return true;
}

bool TVarnekDoc::PrintProject()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.runDialog || !slots.print)
        return false;
    // Without a printer the print dialog reports it.
    if (slots.ensurePrinter)
        slots.ensurePrinter(this);
    EnvelopeCueCard(this);
    if (slots.setCopies)
        slots.setCopies(this, 1);
    if (!RunPrintDialog(true))
        return false;
    return Print();
}

bool TVarnekDoc::RunPrintDialog(bool withCanvasPanel)
{
    // The print dialog always carries the canvas layout panel (the printing code adds it).
    (void)withCanvasPanel;
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.runDialog)
        return false;
    bool changed = false;
    if (slots.runDialog(this, false, &changed) != 0)
        return false;
    BusyPeriod busy;
    if (changed)
        SetModified(1);
    return true;
}

bool TVarnekDoc::Print()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.print || !model_)
        return false;
    xvt_app_process_pending_events();
    BusyPeriod busy;
    return slots.print(this) == 0;
}

void TVarnekDoc::PrintPreview()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.openPreview || !slots.ensurePrinter)
        return;
    // Without any printer (not even the PDF printer) the user is told why nothing opens.
    if (!slots.ensurePrinter(this)) {
        xvt_dm_post_error("%s", ResText(20076).c_str());
        return;
    }
    EnvelopeCueCard(this);
    if (slots.setCopies)
        slots.setCopies(this, 1);
    bool opened = false;
    {
        BusyPeriod busy;
        opened = slots.openPreview(this);
    }
    if (!opened)
        xvt_dm_post_error("%s", ResText(20000).c_str());
}

// Menus.

void TVarnekDoc::DoMenuCommand(long command, short shift, short control)
{
    switch (command) {
    case 32026:
        Undo();
        return;
    case 172:
        Redo();
        return;
    case 32031:
        SelectAll();
        return;
    case 7527:
    case 7528:
    case 7529:
    case 7530:
        new ArrangeAction(this, int(command - 7527), 17056 + 2 * (command - 7527));
        return;
    case 7533:
        new AlignAction(this);
        return;
    case 175: {
        const ProjectToolSlots& slots = GetProjectToolSlots();
        std::vector<std::string> files;
        uint32_t type = kGenericType;
        if (slots.chooseImages && slots.insertImages && slots.chooseImages(&files, &type) && !files.empty())
            slots.insertImages(this, files, type, false);
        return;
    }
    case 20003:
        return;
    case 179:
        SetUpCanvas();
        return;
    case 213:
        if (GetProjectToolSlots().deleteCutoutShape && GetProjectWindow())
            GetProjectToolSlots().deleteCutoutShape(GetProjectWindow());
        return;
    case 223:
    case 257:
        // Made only when the selection holds a photo.
        if (AutoCorrectAction::SelectionHasPhoto(this))
            new AutoCorrectAction(this, command == 223 ? 0 : 2,
                                  command == 223 ? AutoCorrectAction::kCorrectionId : AutoCorrectAction::kMeltId);
        return;
    case 180:
        PrintPreview();
        return;
    case 7539:
    case 7537:
    case 256:
    case 224:
        OpenPhotoTool(command);
        return;
    case 258:
        if (auto& open = GetProjectToolSlots().openCloning; open && PictureOfGroup(selection_))
            open(this);
        return;
    default:
        break;
    }
    if (command >= 10606 && command <= 11207) {
        ApplyFilter(command);
        return;
    }
    if (DoSlotDocumentCommand(this, command))
        return;
    TUndoDoc::DoMenuCommand(command, shift, control);
}

void TVarnekDoc::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20003 || ApplyPhotoToolResult(this, command, data))
        return;
    TUndoDoc::DoCommand(command, data);
}

void TVarnekDoc::OpenPhotoTool(long command)
{
    // Only one selected photo has a picture to work on; any other selection gets an error.
    const GraphicObjectRef photo = SelectionCount() == 1 ? GraphicObjectList::At(selection_->Children(), 0)
                                                          : GraphicObjectRef();
    if (!IsPhoto(photo)) {
        xvt_dm_post_error("%s", ResText(21300).c_str());
        return;
    }
    if (auto& open = GetProjectToolSlots().openPhotoTool)
        open(this, command, photo);
}

void TVarnekDoc::ApplyFilter(long command)
{
    // The project window: the last window of the desktop that is this document's.
    TVarnekWin* window = nullptr;
    if (CDesktop* desktop = Desktop()) {
        const RWOrdered& list = desktop->WindowList();
        for (std::size_t i = list.entries(); i-- > 0 && !window;) {
            auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i)));
            if (w && w->GetProjectDocument() == this)
                window = w;
        }
    }
    const GraphicObjectRef photo = SelectionCount() == 1 ? GraphicObjectList::At(selection_->Children(), 0)
                                                          : GraphicObjectRef();
    // The name comes from the window's menu bar: without a window (or a photo) there is nothing
    // to filter through.
    if (!window || !window->GetMenuBar() || !IsPhoto(photo)) {
        xvt_dm_post_error("%s", ResText(21302).c_str());
        return;
    }
    std::string name;
    if (command == 11206) {
        name = ResText(17081);
    } else {
        for (char c : std::string(window->GetMenuBar()->GetItemTitle(short(command)).data()))
            if (c != '&')
                name += c;
        if (name.empty())
            name = ResText(17082);
    }
    if (auto& apply = GetProjectToolSlots().applyFilter)
        apply(window, command, name);
}

void TVarnekDoc::UpdateMenus(CMenuBar* bar)
{
    TUndoDoc::UpdateMenus(bar);
    if (!bar)
        return;
    const int count = SelectionCount();
    const bool selected = count > 0, several = count > 1;
    const GraphicObjectRef only = count == 1 ? GraphicObjectList::At(selection_->Children(), 0) : GraphicObjectRef();
    const bool onePhoto = IsPhoto(only);
    bool anyPhoto = false;
    for (int i = 0; i < count; ++i)
        anyPhoto = anyPhoto || IsPhoto(GraphicObjectList::At(selection_->Children(), uint32_t(i)));
    const GraphicObjectRef root = model_ ? model_->GetObjectStorage() : GraphicObjectRef();
    const bool pageObjects = root.IsSet() && root->ChildCount() > 0;
    for (short id : {179, 32005, 32003})
        bar->SetItemEnabled(id, true);
    // The print items need the print layout's services.
    const ProjectPrintSlots& print = GetProjectPrintSlots();
    bar->SetItemEnabled(32007, print.ensurePrinter && print.runDialog);
    bar->SetItemEnabled(32008, print.runDialog && print.print);
    bar->SetItemEnabled(180, print.ensurePrinter && print.openPreview);
    bar->SetItemEnabled(32004, IsModified() != 0);
    // Revert to Saved does nothing: it is never offered.
    bar->SetItemEnabled(32006, false);
    for (short id : {32030, 7527, 7528, 7529, 7530, 32028, 32027, 173, 214, 217})
        bar->SetItemEnabled(id, selected);
    bar->SetItemEnabled(32031, pageObjects);
    bar->SetItemEnabled(32029, ProjectObjectsOnClipboard() ||
                                   (TClipboardService::Get().CanPasteForeign() && GetProjectToolSlots().insertImages));
    // Alignment asks for its mode in the Alignment dialog.
    bar->SetItemEnabled(7533, several && GetProjectToolSlots().runAlignDialog);
    bar->SetItemEnabled(222, selected && !several);
    bar->SetItemEnabled(213, GetProjectToolSlots().deleteCutoutShape && selected && only.IsSet() && only->HasOwnCutout());
    const bool tools = static_cast<bool>(GetProjectToolSlots().openPhotoTool);
    for (short id : {7539, 7537, 256, 224})
        bar->SetItemEnabled(id, tools && selected && onePhoto && !several);
    // The plug-in filters work on one photo; resetting needs a filter applied to it, which only
    // the plug-in host records.
    SetPhotoMenuFiltersEnabled(bar, selected && onePhoto && !several);
    const auto& canReset = GetProjectToolSlots().canResetFiltering;
    SetResetFilteringEnabled(bar, selected && onePhoto && !several && canReset && canReset(this));
    bar->SetItemEnabled(258, GetProjectToolSlots().openCloning && selected && onePhoto && !several);
    const bool correctable = anyPhoto && AutoCorrectAction::SelectionHasPhoto(this);
    bar->SetItemEnabled(223, correctable);
    bar->SetItemEnabled(257, correctable);
    // Undo and Redo carry the newest step's name, and keep the shortcut after the tab.
    SetUndoRedoItems(bar, this);
}

// Selection and observers.

int TVarnekDoc::SelectionCount() const { return selection_.IsSet() ? selection_->ChildCount() : 0; }

GraphicObjectRef TVarnekDoc::PageRoot() const { return model_ ? model_->GetObjectStorage() : GraphicObjectRef(); }

namespace {

int ChildCount(const GraphicObjectRef& group) { return group.IsSet() ? group->ChildCount() : 0; }

GraphicObjectRef ChildAt(const GraphicObjectRef& group, int i)
{
    return GraphicObjectList::At(group->Children(), uint32_t(i));
}

}  // namespace

void TVarnekDoc::ClearSelection()
{
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->Deselect();
    selection_ = CompositeObjectRef();
}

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
    SetSelection(group, false);
    PageChanged();
}

void TVarnekDoc::RemoveSelectedObjects()
{
    if (SelectionCount() > 0)
        PageRoot()->RemoveChildren(selection_->Children());
    PageChanged();
    DeselectAll();
}

// Opacities: 4096 is 100 %.

namespace {

int16_t OpacityPercent(int16_t value) { return int16_t((int32_t(value) * 100 + 2048) / 4096); }

int16_t OpacityValue(int percent) { return int16_t(std::clamp(percent * 4096 / 100, 0, 4096)); }

}  // namespace

std::vector<int16_t> TVarnekDoc::GetSelectionOpacities() const
{
    std::vector<int16_t> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(OpacityPercent(ChildAt(selection_, i)->Opacity()));
    return out;
}

void TVarnekDoc::SetSelectionOpacities(const std::vector<int16_t>& percents)
{
    for (int i = 0, n = std::min(SelectionCount(), int(percents.size())); i < n; ++i)
        ChildAt(selection_, i)->SetOpacity(OpacityValue(percents[std::size_t(i)]));
    OpacityChanged();
}

std::vector<int16_t> TVarnekDoc::GetSelectionOpacityValues() const
{
    std::vector<int16_t> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->Opacity());
    return out;
}

void TVarnekDoc::SetSelectionOpacityValues(const std::vector<int16_t>& values)
{
    for (int i = 0, n = std::min(SelectionCount(), int(values.size())); i < n; ++i)
        ChildAt(selection_, i)->SetOpacity(std::clamp<int16_t>(values[std::size_t(i)], 0, 4096));
    OpacityChanged();
}

void TVarnekDoc::SetSelectionOpacity(int percent)
{
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->SetOpacity(OpacityValue(percent));
    OpacityChanged();
}

void TVarnekDoc::StepSelectionOpacity(int step)
{
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->AdjustOpacity(int16_t(step * 4096 / 100));
    OpacityChanged();
}

void TVarnekDoc::OpacityChanged()
{
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    int16_t percent = GetSelectionOpacity();
    NotifyObservers(4, &percent);
}

int16_t TVarnekDoc::GetSelectionOpacity() const
{
    const std::vector<int16_t> values = GetSelectionOpacityValues();
    if (values.empty())
        return -1;
    for (int16_t v : values)
        if (v != values.front())
            return -1;
    return OpacityPercent(values.front());
}

void TVarnekDoc::TransformSelection(const RealTransform& transform, bool useFrame)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    selection_->TransformInPage(transform, useFrame);
    SetModified(1);
    NotifyGeometryChanged();
}

bool TVarnekDoc::CopySelection(TVarnekWin* window, ProjectWorkArea* area)
{
    const auto& copy = GetProjectClipboardSlots().copySelection;
    return SelectionCount() > 0 && copy && copy(this, window, area);
}

bool TVarnekDoc::CutSelection(TVarnekWin* window, ProjectWorkArea* area)
{
    // Objects the clipboard did not take stay on the page.
    if (!CopySelection(window, area))
        return false;
    RemoveSelectedObjects();
    return true;
}

bool TVarnekDoc::SelectionIsSinglePhoto() const
{
    if (SelectionCount() != 1)
        return false;
    const GraphicObjectRef only = ChildAt(selection_, 0);
    return IsPhoto(only) && only->HasPicture();
}

// Edge feathering: 4096 is 100 %, as the opacity.

void TVarnekDoc::NotifyFeatherChanged()
{
    int16_t percent = GetSelectionFeather();
    NotifyObservers(5, &percent);
}

void TVarnekDoc::SetSelectionFeather(int percent)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->SetFeather(OpacityValue(percent));
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

void TVarnekDoc::StepSelectionFeather(int step)
{
    if (SelectionCount() == 0)
        return;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->AdjustFeather(int16_t(step * 4096 / 100));
    SetModified(1);
    NotifyGeometryChanged();
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

void TVarnekDoc::SetSelectionFeathers(const std::vector<int16_t>& percents)
{
    std::vector<int16_t> values;
    for (int16_t p : percents)
        values.push_back(OpacityValue(p));
    SetSelectionFeatherValues(values);
}

void TVarnekDoc::SetSelectionFeatherValues(const std::vector<int16_t>& values)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    for (int i = 0, n = std::min(SelectionCount(), int(values.size())); i < n; ++i)
        ChildAt(selection_, i)->SetFeather(std::clamp<int16_t>(values[std::size_t(i)], 0, 4096));
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

std::vector<int16_t> TVarnekDoc::GetSelectionFeatherValues() const
{
    std::vector<int16_t> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->Feather());
    return out;
}

std::vector<int16_t> TVarnekDoc::GetSelectionFeathers() const
{
    std::vector<int16_t> out = GetSelectionFeatherValues();
    for (int16_t& v : out)
        v = OpacityPercent(v);
    return out;
}

int16_t TVarnekDoc::GetSelectionFeather() const
{
    const std::vector<int16_t> values = GetSelectionFeatherValues();
    if (values.empty())
        return -1;
    for (int16_t v : values)
        if (v != values.front())
            return -1;
    return OpacityPercent(values.front());
}

// Shadows.

void TVarnekDoc::SetSelectionShadow(const ShadowSpec& shadow)
{
    SetSelectionShadows(std::vector<ShadowSpec>(std::size_t(SelectionCount()), shadow));
}

void TVarnekDoc::SetSelectionShadows(const std::vector<ShadowSpec>& shadows)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    for (int i = 0, n = std::min(SelectionCount(), int(shadows.size())); i < n; ++i)
        ChildAt(selection_, i)->SetShadow(shadows[std::size_t(i)]);
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
}

void TVarnekDoc::RemoveSelectionShadow()
{
    if (SelectionCount() == 0)
        return;
    // The old area is redrawn; the shadow only ever made it larger.
    NotifyGeometryChanged();
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->RemoveShadow();
    SetModified(1);
    model_->RebuildContentChain();
}

ShadowSpec TVarnekDoc::GetSelectionShadow() const
{
    return SelectionCount() ? selection_->GetShadow() : ShadowSpec::None();
}

std::vector<ShadowSpec> TVarnekDoc::GetSelectionShadows() const
{
    std::vector<ShadowSpec> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->GetShadow());
    return out;
}

// Cutouts.

void TVarnekDoc::SetSelectionCutout(const ShapeRef& shape)
{
    NotifyGeometryChanged();
    if (selection_.IsSet())
        selection_->ApplyCutoutShape(shape);
    SetModified(1);
    NotifyGeometryChanged();
}

void TVarnekDoc::RemoveSelectionCutout()
{
    NotifyGeometryChanged();
    if (selection_.IsSet())
        selection_->ClearCutout();
    SetModified(1);
    NotifyGeometryChanged();
    model_->RebuildContentChain();
}

std::vector<GraphicObjectRef> TVarnekDoc::GetObjectList() const
{
    std::vector<GraphicObjectRef> list;
    const GraphicObjectRef root = PageRoot();
    for (int i = 0, n = ChildCount(root); i < n; ++i)
        list.push_back(ChildAt(root, i));
    return list;
}

void TVarnekDoc::RestoreObjectList(const std::vector<GraphicObjectRef>& list)
{
    const GraphicObjectRef root = PageRoot();
    for (const GraphicObjectRef& o : GetObjectList())
        root->RemoveChild(o);
    for (const GraphicObjectRef& o : list)
        root->AddChild(o);
    SetModified(1);
    model_->RebuildContentChain();
}

bool TVarnekDoc::Restack(int mode)
{
    const GraphicObjectRef root = PageRoot();
    const int n = ChildCount(root);
    const auto selected = [&](int i) { return ChildAt(root, i)->Selected() != 0; };
    const auto back = [&](int i) { return root->LowerChild(ChildAt(root, i)); };
    const auto forward = [&](int i) { return root->RaiseChild(ChildAt(root, i)); };
    bool moved = false;
    switch (mode) {
    case 0:  // to the back, keeping their order
        for (int i = 1; i < n; ++i)
            if (selected(i))
                for (int c = i; c >= 1; --c)
                    if (!selected(c - 1))
                        moved = back(c) || moved;
        break;
    case 1:  // to the front, keeping their order
        for (int i = n - 2; i >= 0; --i)
            if (selected(i))
                for (int c = i; c <= n - 2; ++c)
                    if (!selected(c + 1))
                        moved = forward(c) || moved;
        break;
    case 2:  // one place past an unselected neighbour behind
        for (int i = 1; i < n; ++i)
            if (selected(i) && !selected(i - 1))
                moved = back(i) || moved;
        break;
    default:  // one place past an unselected neighbour in front
        for (int i = n - 2; i >= 0; --i)
            if (selected(i) && !selected(i + 1))
                moved = forward(i) || moved;
        break;
    }
    if (moved)
        PageChanged();
    return moved;
}

bool TVarnekDoc::SendSelectionToBack() { return Restack(0); }
bool TVarnekDoc::BringSelectionToFront() { return Restack(1); }
bool TVarnekDoc::MoveSelectionBackward() { return Restack(2); }
bool TVarnekDoc::MoveSelectionForward() { return Restack(3); }

ProjectObserver* TVarnekDoc::AddObserver(ProjectObserver* observer)
{
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
    return observer;
}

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
    const std::vector<ProjectObserver*> list = observers_;
    for (ProjectObserver* o : list)
        o->Notify(code, data);
}

void TVarnekDoc::NotifyChanged(const RealRect& rect)
{
    RealRect r = rect;
    NotifyObservers(1, &r);
}

void TVarnekDoc::NotifyGeometryChanged()
{
    NotifyObservers(2, nullptr);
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
}

void TVarnekDoc::NotifyPageSetupChanged() { NotifyObservers(9, nullptr); }

short TVarnekDoc::ConfirmIrreversible()
{
    const std::string ok = ResText(1716), cancel = ResText(1188);
    return xvt_dm_post_ask(ok.c_str(), cancel.c_str(), nullptr, "%s", ResText(1312).c_str()) == 0 ? 1 : 0;
}

void TVarnekDoc::ReportHistoryLost() { xvt_dm_post_warning("%s", ResText(1526).c_str()); }

// The shell's services.

namespace projectwin {

CDocument* MakeProjectDocument(CApplication* application)
{
    if (TVarnekDoc::Count() >= TVarnekDoc::kMaxDocuments)
        return nullptr;
    return new TVarnekDoc(application, TVarnekDoc::kDescriptionId);
}

bool NewProject(CDocument* document, long untitledNumber)
{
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
    if (t != TVarnekDoc::kProjectType && LooksLikeProjectFile(path))
        t = TVarnekDoc::kProjectType;
    doc->SetFileType(t);
    return doc->OpenOrInsert() != 0;
}

}  // namespace projectwin

bool TVarnekDoc::DragSelection(SelectionPayload* objects, CView*, int* result)
{
    if (result)
        *result = 0;
    // The clipboard service builds the drag's data object without putting the objects on the clipboard.
    TClipboardService& service = TClipboardService::Get();
    service.SetContentAndMaybePut(objects, false);
    const ProjectClipboardSlots& slots = GetProjectClipboardSlots();
    IDropSource* source = slots.makeDropSource ? slots.makeDropSource() : nullptr;
    if (!source) {
        service.SetContentAndMaybePut(nullptr, false);
        return false;
    }
    dragInProgress_ = true;
    HRESULT outcome = E_FAIL;
    DWORD effect = DROPEFFECT_NONE;
    if (IDataObject* data = service.MakeDataObject()) {
        outcome = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        data->Release();
    }
    if (result) {
        if (outcome == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE)
            *result = 1;
        else if (outcome == DRAGDROP_S_CANCEL && slots.overTarget && slots.overTarget())
            *result = 2;
    }
    source->Release();
    dragInProgress_ = false;
    // The dragged objects are held for the drag only: they must not outlive their application.
    service.SetContentAndMaybePut(nullptr, false);
    return true;
}
