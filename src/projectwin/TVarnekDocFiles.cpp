// The project document's files: saving, opening, inserting a project, closing.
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
#include "projectwin/TVarnekWin.h"
#include "rw/RWCString.h"
#include "win/SideFiles.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"
#include "foundation/ToolkitFilePath.h"
#include "ui/PathPreferences.h"
#include "projectwin/TVarnekDocParts.h"

using namespace projectdoc;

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
        // A file that could not be opened is reported as the open found it.
        error = stream.Error() ? stream.Error() : model_->Write(stream);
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

short TVarnekDoc::DoSave()
{
    if (!fileName_.empty() && IsWritable(fileName_)) {
        if (!WriteProjectFile())
            return 0;
        ClearHistory();
        return 1;
    }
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
    const std::string boxTitle = ResText(18902);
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
        // Another project made from the same file keeps its title: this one is numbered on.
        const std::string shown = BaseName(photo);
        title_ = shown;
        for (unsigned n = 1; IsAlreadyOpen(); ++n)
            title_ = shown + " - " + std::to_string(n);
        sourceFolder_ = Folder(photo);
        fileName_.clear();
        if (slots.openPhotoReducedFirst) {
            // The window shows the reduced picture while the working copy is made.
            const int opened = slots.openPhotoReducedFirst(this, photo, fileType_, [this]() -> TProgressMonitor* {
                fileType_ = kProjectType;
                ClearHistory();
                if (!BuildWindow())
                    return nullptr;
                TVarnekWin* window = GetProjectWindow();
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
    // A page without a size takes the paper of the project's printer.
    PageSettings& page = model_->Settings();
    double paperWidth = 0, paperHeight = 0;
    if ((page.Width(LengthUnit::Millimetre) == 0 || page.Height(LengthUnit::Millimetre) == 0) &&
        GetProjectPrintSlots().paperSizeMm && GetProjectPrintSlots().paperSizeMm(this, &paperWidth, &paperHeight)) {
        const LengthUnit unit = page.Unit();
        page.SetWidth(float(paperWidth), LengthUnit::Millimetre);
        page.SetHeight(float(paperHeight), LengthUnit::Millimetre);
        page.SetUnits(unit);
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
