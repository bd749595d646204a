#include "exchange/actions/SubstituteAction.h"

#include <filesystem>

#include "framework/base/BusyCursor.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "foundation/FicNom.h"
#include "foundation/ImageCache.h"
#include "foundation/String.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"

namespace {

// The file services whose image cache holds the substituted files' copies.
ImageCache* gFileServices = nullptr;

// Where the object lies among the project's objects; -1 when it is not there.
int32_t PlaceOf(TVarnekDoc* document, const GraphicObjectRef& object)
{
    ProjectModel* model = document ? document->GetModel() : nullptr;
    if (!model || !object.IsSet())
        return -1;
    return model->GetObjectStorage()->Children().IndexOf(GraphicObjectList::Value(object.Get()));
}

// Whether the file lies in a folder of a folder named "ZezudEzo" (its extension aside): where
// the online service keeps its films.
bool InServiceFolder(const std::string& file)
{
    return std::filesystem::path(file).parent_path().parent_path().stem() == "ZezudEzo";
}

}  // namespace

GraphicObjectRef SelectedPhoto(TVarnekDoc* document, TImagePicture** picture)
{
    *picture = nullptr;
    const CompositeObjectRef group = document ? document->GetSelection() : CompositeObjectRef();
    if (!group.IsSet() || group->ChildCount() != 1)
        return GraphicObjectRef();
    const GraphicObjectRef only = GraphicObjectList::At(group->Children(), 0);
    if (!only.IsSet() || only.Kind() != 2)
        return GraphicObjectRef();
    static_cast<LayeredImageObject*>(only.Get())->GetPictureInfo(picture, nullptr);
    return *picture ? only : GraphicObjectRef();
}

GraphicObjectRef PhotoShowing(const GraphicObjectRef& old, TImagePicture* picture, bool samePhoto)
{
    if (!old.IsSet() || old.Kind() != 2 || !picture)
        return GraphicObjectRef();
    TImagePicture* before = nullptr;
    static_cast<LayeredImageObject*>(old.Get())->GetPictureInfo(&before, nullptr);
    if (before) {
        picture->curves = before->curves;
        picture->matrix = before->matrix;
        if (samePhoto) {
            picture->cloningOverlay = before->cloningOverlay;
            picture->SetFilteringValue(before->GetFilteringValue());
        }
    }
    const GraphicObjectRef made = old->Clone();
    auto* photo = static_cast<LayeredImageObject*>(made.Get());
    // A new picture drops the object's correction layers; the same photo keeps them.
    const LayerList corrections = photo->GetModifiers();
    photo->SetPicture(picture, nullptr, false);
    if (samePhoto)
        photo->modifiers = corrections;
    return made;
}

bool SwapProjectObject(TVarnekDoc* document, const GraphicObjectRef& out, const GraphicObjectRef& in)
{
    const int32_t place = PlaceOf(document, out);
    if (place < 0 || !in.IsSet())
        return false;
    ProjectModel* model = document->GetModel();
    const GraphicObjectRef root = model->GetObjectStorage();
    const RealRect bounds = out->GetBounds();
    document->ClearSelection();
    root->RemoveChild(out);
    root->AddChild(in);
    // Back to the place the old object had among its siblings.
    while (PlaceOf(document, in) > place && root->LowerChild(in)) {
    }
    model->RebuildContentChain();
    CompositeObjectRef selection;
    selection->AddChild(in);
    // The control bar and the menus follow the photo now selected.
    document->SetSelection(selection, true);
    document->SetModified(1);
    document->NotifyObservers(2, nullptr);
    RealRect changed = in->GetBounds();
    document->NotifyObservers(1, &changed);
    changed = bounds;
    document->NotifyObservers(1, &changed);
    return true;
}

TSubstituteAction::TSubstituteAction(TVarnekDoc* document, TProgressMonitor* progress, const std::string& file,
                                     uint32_t type, const std::string& name, short post)
    : TAction(document, RWCString(name.c_str()), 0, post), document_(document), progress_(progress), file_(file),
      type_(type)
{
    // The queue runs the step later: what is selected now is what it replaces.
    TImagePicture* picture = nullptr;
    old_ = SelectedPhoto(document, &picture);
}

TSubstituteAction::~TSubstituteAction() = default;

short TSubstituteAction::Do()
{
    // The photo chosen when the step was made must still be in the project.
    if (!old_.IsSet() || PlaceOf(document_, old_) < 0 || file_.empty())
        return 0;
    TImageFileService* service = TImageFileService::Global();
    if (!service)
        return 0;
    TVarnekWin* window = document_->GetProjectWindow();
    if (window)
        window->ShowStatusText(BusyText());
    // A thumbnail of the online service's film (a JPEG in a folder of its "ZezudEzo" folder,
    // whatever its name ends with): the full image is downloaded first.
    if (type_ == TypeCode("JPEG") && InServiceFolder(file_))
        if (TZezudEzoService* online = GetZezudEzoService()) {
            online->HoldConnection();
            std::string full;
            const bool fetched = online->FetchImage(kFilmFetchName, file_, &full);
            online->ReleaseHold();
            if (!fetched) {
                if (window)
                    window->RestoreStatusText();
                return 0;
            }
            file_ = full;
        }
    BeginBusyCursor();
    const FicNom reference(NFSName(file_.c_str()), FileTypePtr::ConstructFromCode(type_));
    TImagePicture* shown = service->OpenImage(reference, nullptr, progress_, nullptr, false, false);
    short done = 0;
    if (shown) {
        new_ = PhotoShowing(old_, shown, false);
        done = SwapProjectObject(document_, old_, new_) ? 1 : 0;
    }
    CancelBusyCursor();
    if (window) {
        window->RestoreStatusText();
        if (done)
            if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetDesktop())
                g->GetDesktop()->SetFrontWindow(window);
        // A photo inside a cutout: the window offers to place it there.
        if (done && new_->HasOwnCutout())
            window->DoCommand(3501, nullptr);
    }
    return done;
}

void TSubstituteAction::Undo() { failed_ = SwapProjectObject(document_, new_, old_) ? 0 : 1; }

void TSubstituteAction::Redo() { failed_ = SwapProjectObject(document_, old_, new_) ? 0 : 1; }

void TSubstituteAction::Discard()
{
    old_ = GraphicObjectRef();
    new_ = GraphicObjectRef();
    // The file's copy in the image cache is not wanted any more.
    if (gFileServices)
        gFileServices->ForgetSource(NFSName(file_.c_str()));
}

void InstallSubstitution(TFileServices* files)
{
    gFileServices = files;
    ProjectWindowSlots& slots = GetProjectWindowSlots();
    slots.chooseSubstitute = [files](std::string* path, uint32_t* type, TProgressMonitor*) -> int32_t {
        FileTypePtr chosen = FileTypePtr::ConstructFromCode(*type);
        NFSName file;
        String title;
        LoadResString(title, 1596);
        const int32_t result = files->AskFileToOpen(title.CStr(), chosen, file);
        if (!file.IsNull()) {
            MBString native;
            file->GetNativePath(native);
            *path = native.CStr();
        }
        if (chosen.Get())
            *type = chosen->GetTypeCode();
        return file.IsNull() && result == 0 ? 12040 : result;
    };
    slots.substitute = [](TVarnekDoc* document, TProgressMonitor* progress, const std::string& path, uint32_t type) {
        new TSubstituteAction(document, progress, path, type);
    };
}

void RemoveSubstitution()
{
    gFileServices = nullptr;
    ProjectWindowSlots& slots = GetProjectWindowSlots();
    slots.chooseSubstitute = nullptr;
    slots.substitute = nullptr;
}
