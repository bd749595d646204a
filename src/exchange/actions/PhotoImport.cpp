/*
 * Fills the project window's tool slots with functions that insert, open, paste, drop and choose
 * pictures, and empties them again. The insert slots share one routine, which splits the names
 * into project files, each given its own action, and photos, placed together by one action.
 * Pasting comes back to that routine through the insert slot, while dropping and opening go to
 * their own functions. The slots keep the bare service pointers they were installed with, so
 * removal has to come before those services are destroyed.
 */
#include "exchange/actions/PhotoImport.h"

#include "graphics/canvas/PageSettings.h"
#include "document/model/ProjectModel.h"
#include "exchange/actions/InsertImagesAction.h"
#include "exchange/actions/InsertProjectFileAction.h"
#include "exchange/actions/PasteAsPhoto.h"
#include "exchange/actions/PhotoPreview.h"
#include "exchange/online/InsertFilmImagesAction.h"
#include "exchange/services/FileServices.h"
#include "foundation/String.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"

namespace {

// Files placed into the middle half of the area given; without one, photos into the page's and
// project files into that of the part of the page the window shows, each project its own step.
bool InsertInto(TVarnekDoc* doc, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                 const std::vector<std::string>& names, uint32_t type, bool fitPage, const RealRect* given)
{
    if (!doc || !doc->GetModel())
        return false;
    const PageSettings& page = doc->GetModel()->Settings();
    // Millimetres from the page's top left corner; without a given area the photos get the whole
    // page.
    const RealRect area =
        given ? *given : RealRect(0, 0, page.Width(LengthUnit::Millimetre), page.Height(LengthUnit::Millimetre));
    std::vector<std::string> photos;
    bool queued = false;
    for (const std::string& name : names) {
        // With fitPage set, even a name that looks like a project file is handled as a photo.
        if (fitPage || !projectwin::LooksLikeProjectFile(name)) {
            photos.push_back(name);
            continue;
        }
        // Stays the whole page when the document has no window or work area yet.
        RealRect visible = area;
        if (!given)
            if (TVarnekWin* window = doc->GetProjectWindow(); window && window->GetWorkArea()) {
                const CRect v = window->GetWorkArea()->GetVisibleDocRect();
                visible = RealRect(v.left, v.top, v.right, v.bottom);
            }
        new InsertProjectFileAction(doc, name, visible);
        // Makes the call succeed even if the photos named with this file then fail.
        queued = true;
    }
    if (photos.empty())
        return queued;
    // An unknown type code means that no type was picked, and the action is told so.
    const bool chosen = type != kUnknownTypeCode;
    // Photos of an online film are downloaded in full before they are placed.
    auto* action = HoldsFilmPhotos(photos)
                       ? new TInsertFilmImagesAction(doc, files, pictures, reporter, photos, type, chosen, area, fitPage)
                       : new TInsertImagesAction(doc, files, pictures, reporter, photos, type, chosen, area, fitPage);
    // As a queued step: its undo gives the project back whether it had changed before.
    action->savedModified = doc->IsModified();
    // Runs before the document gets the action, so a failed insertion adds no step and is still
    // deleted here.
    if (!action->Do()) {
        delete action;
        return queued;
    }
    // Must follow the reading of savedModified, or undo would always restore a changed state.
    doc->SetModified(1);
    doc->DoAction(action);
    return true;
}

}  // namespace

void InstallPhotoImport(TFileServices* files, TImageFileService* pictures, ReportSink* reporter) {
  ProjectToolSlots& slots = GetProjectToolSlots();
  slots.insertImages = [files, pictures, reporter](TVarnekDoc* doc, const std::vector<std::string>& names,
                                                   uint32_t type, bool fitPage) {
    return InsertInto(doc, files, pictures, reporter, names, type, fitPage, nullptr);
  };
  slots.insertImagesInto = [files, pictures, reporter](TVarnekDoc* doc, const std::vector<std::string>& names,
                                                       uint32_t type, const RealRect& area) {
    // The area's address is used only during this call; fitPage is false, so project files are
    // still recognised.
    return InsertInto(doc, files, pictures, reporter, names, type, false, &area);
  };
  slots.openPhotoReducedFirst = [files, pictures, reporter](TVarnekDoc* doc, const std::string& file, uint32_t type,
                                                            const std::function<TProgressMonitor*()>& showWindow) {
    return OpenPhotoReducedFirst(doc, files, pictures, reporter, file, type, showWindow);
  };
  slots.pastePicture = [files, reporter](TVarnekDoc* doc, const std::string& bitmap) {
    // The insert slot is looked up at each paste, so a slot replaced after installation is the one
    // used.
    return PasteAsPhoto(doc, files, reporter, bitmap, GetProjectToolSlots().insertImages);
  };
  slots.dropPicture = [files, pictures, reporter](TVarnekDoc* doc, const std::string& bitmap, const RealPoint& at) {
    return DropPictureAsPhoto(doc, files, pictures, reporter, bitmap, at);
  };
  slots.chooseImages = [files](std::vector<std::string>* names, uint32_t* type) {
    String title;
    LoadResString(title, 1756);
    FileTypePtr t = FileTypePtr::ConstructUnknown();
    int16_t chosen = 0;
    // A nonzero result leaves the caller's type untouched.
    if (files->AskFilesToOpen(title.CStr(), t, chosen, *names) != 0) return false;
    *type = chosen && t.Get() ? t->GetTypeCode() : kUnknownTypeCode;
    return true;
  };
}

// Each slot filled at installation needs its line here, otherwise it would keep pointers to
// services that may be gone.
void RemovePhotoImport() {
  ProjectToolSlots& slots = GetProjectToolSlots();
  slots.insertImages = nullptr;
  slots.insertImagesInto = nullptr;
  slots.openPhotoReducedFirst = nullptr;
  slots.pastePicture = nullptr;
  slots.dropPicture = nullptr;
  slots.chooseImages = nullptr;
}
