#include "exchange/dialogs/PhotoSearch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/views/ModalDesktop.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CPicture.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/services/FileServices.h"
#include "foundation/FicNom.h"
#include "foundation/FileThumbnail.h"
#include "foundation/Preferences.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "xvt/xvt.h"

namespace {

TARNSearchDialog* gRunning = nullptr;

CView* AsView(CObjectRWC* o) { return dynamic_cast<CView*>(o); }

// A view's title used as a format with the name in place of its "%s".
void FillTitle(CObjectRWC* o, const std::string& name)
{
    CView* view = AsView(o);
    if (!view)
        return;
    std::string text = view->GetTitle().str();
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    view->SetTitle(CString(text));
}

// Whether a native path names an existing file of the type (any type when none is given).
bool IsFileOfType(const std::string& path, const FileTypePtr& type)
{
    const NFSName file(path.c_str());
    return file.Get() && file->Exists() && (!type.Get() || file->IsOfType(type));
}

// Gives a picture view the image (a copy) and centres it on the view's frame from the layout.
void ShowImageIn(CObjectRWC* o, const CImage* image)
{
    auto* picture = dynamic_cast<CPicture*>(o);
    if (!picture || !image)
        return;
    const CRect was = picture->GetFrame();
    picture->SetImage(new CImage(*image));
    CRect f = picture->GetFrame();
    const int w = f.right - f.left, h = f.bottom - f.top;
    f.left = was.left + ((was.right - was.left) - w) / 2;
    f.top = was.top + ((was.bottom - was.top) - h) / 2;
    f.right = f.left + w;
    f.bottom = f.top + h;
    picture->SetFrame(f);
    picture->Show();
}

// A stored thumbnail as an RGB image: each pixel is four bytes, an unused one, then red, green, blue.
std::unique_ptr<CImage> ThumbnailImage(const FileThumbnail* thumbnail)
{
    if (!thumbnail || !thumbnail->Pixels() || thumbnail->Width() <= 0 || thumbnail->Height() <= 0)
        return nullptr;
    auto image = std::make_unique<CImage>(XVT_IMAGE_RGB, thumbnail->Width(), thumbnail->Height());
    const auto* bytes = reinterpret_cast<const uint8_t*>(thumbnail->Pixels());
    for (short y = 0; y < thumbnail->Height(); ++y)
        for (short x = 0; x < thumbnail->Width(); ++x, bytes += 4)
            xvt_image_set_pixel(image->GetXVTImage(), x, y, COLOR(bytes[1]) << 16 | COLOR(bytes[2]) << 8 | bytes[3]);
    return image;
}

// The folders searched before the volumes: the folder of the project being read, then the
// user's home folder (each once, existing folders only).
std::vector<std::string> FirstFolders(ProjectBeingRead* project)
{
    std::vector<std::string> out;
    auto add = [&out](const std::string& folder) {
        struct stat st{};
        if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        if (std::find(out.begin(), out.end(), folder) == out.end())
            out.push_back(folder);
    };
    if (project) {
        if (const NFSName file = project->ProjectFile(); file.Get()) {
            NFSName parent;
            file->GetParent(parent);
            if (parent.Get()) {
                MBString path;
                parent->GetNativePath(path);
                add(path.CStr());
            }
        }
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        add(home);
    return out;
}

PrefKeyRef SearchPreferences()
{
    PrefKeyRef key;
    GetPrefSection(key, "ImageSearch", kPrefUser);
    return key;
}

}  // namespace

// ---- the search dialog ----

TARNSearchDialog::~TARNSearchDialog()
{
    if (result_)
        *result_ = answer_;
    if (gRunning == this)
        gRunning = nullptr;
}

TARNSearchDialog* TARNSearchDialog::Running() { return gRunning; }

short TARNSearchDialog::Run(const CImage* image, const std::string& fileName, const std::string& typeText)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    FillTitle(binder_.view1648, fileName);
    ShowImageIn(binder_.view1654, image);
    // The type's name centred under the message.
    if (CView* type = AsView(binder_.view1655); type && AsView(binder_.view1648)) {
        type->SetTitle(CString(typeText));
        const CRect m = AsView(binder_.view1648)->GetFrame();
        CRect t = type->GetFrame();
        const int half = ((m.right - m.left) - (t.right - t.left)) / 2;
        t.left = m.left + half;
        t.right = m.right - half;
        type->SetFrame(t);
    }
    uint8_t network = 0;
    if (PrefKeyRef key = SearchPreferences(); key)
        key->ReadByte(String("UseNetwork"), network, 0);
    ListHandle volumes;
    ListNetworkVolumes(volumes);
    if (auto* box = dynamic_cast<NCheckBox*>(binder_.view1832)) {
        if (volumes.Count() > 0) {
            box->Enable();
            box->SetChecked(network != 0);
        } else {
            network = 0;
            box->SetChecked(false);
            box->Disable();
        }
    }
    answer_ = network ? kSearchNetwork : kSearchLocal;
    short result = kIgnorePhoto;
    result_ = &result;
    gRunning = this;
    Open(1);  // the window is gone when this returns
    return result;
}

void TARNSearchDialog::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kSearch:
        DoOk(1);
        return;
    case kLocate:
        answer_ = kLocateByHand;
        DoOk(1);
        return;
    case kIgnore:
        DoCancel(1);
        return;
    case kNetwork: {
        auto* box = dynamic_cast<NCheckBox*>(binder_.view1832);
        const bool on = box && box->IsChecked();
        if (PrefKeyRef key = SearchPreferences(); key)
            key->WriteByte(String("UseNetwork"), on ? 1 : 0);
        answer_ = on ? kSearchNetwork : kSearchLocal;
        return;
    }
    case 20002:
    case 20003:
        return;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

short TARNSearchDialog::DoCancel(short close)
{
    answer_ = kIgnorePhoto;
    return TModalDialog::DoCancel(close);
}

// ---- the progress window ----

TTARNSearchWin::~TTARNSearchWin()
{
    if (self_)
        *self_ = nullptr;
}

void TTARNSearchWin::Init(const CImage* image, const std::string& fileName, short* cancelled, TTARNSearchWin** self)
{
    cancelled_ = cancelled;
    self_ = self;
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    FillTitle(binder_.view1154, fileName);
    ShowImageIn(binder_.view1155, image);
    Open(0);
    // The other windows wait while the search runs; Esc still reaches this one.
    SetExclusiveWindow(this, 1);
    exclusive_ = true;
}

void TTARNSearchWin::EndExclusive()
{
    if (!exclusive_)
        return;
    exclusive_ = false;
    SetExclusiveWindow(this, 0);
}

short TTARNSearchWin::DoOk(short close)
{
    EndExclusive();
    return TModalDialog::DoOk(close);
}

void TTARNSearchWin::SetLocation(const std::string& folder)
{
    CView* location = AsView(binder_.view1151);
    CView* heading = AsView(binder_.view1154);
    if (!location || !heading)
        return;
    const CRect before = location->GetFrame();
    location->SetTitle(CString(folder));
    CRect frame = location->GetFrame();
    const int width = frame.right - frame.left;
    frame.left = heading->GetFrame().left;
    frame.right = frame.left + width;
    // Never over the picture: the text ends 10 units before it.
    if (CView* picture = AsView(binder_.view1155))
        frame.right = std::min<int>(frame.right, picture->GetFrame().left - 10);
    location->SetFrame(frame);
    const CRect h = heading->GetFrame();
    CRect changed(std::min({before.left, frame.left, h.left}), std::min({before.top, frame.top, h.top}),
                  std::max({before.right, frame.right, h.right}), std::max({before.bottom, frame.bottom, h.bottom}));
    Invalidate(changed);
}

std::string TTARNSearchWin::Location() const
{
    CView* location = AsView(binder_.view1151);
    return location ? location->GetTitle().str() : std::string();
}

void TTARNSearchWin::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20002 || command == 20003)
        return;
    TModalDialog::DoCommand(command, data);
}

short TTARNSearchWin::DoCancel(short close)
{
    EndExclusive();
    if (cancelled_)
        *cancelled_ = 1;
    cancelled_ = nullptr;
    return TModalDialog::DoCancel(close);
}

// ---- the locator ----

TPhotoLocator::TPhotoLocator(TFileServices* files) : files_(files), clock_([] { return std::time(nullptr); }) {}

TPhotoLocator::~TPhotoLocator() { OnEnd(); }

int32_t TPhotoLocator::Search(const MBString& pattern, const FileTypePtr& type, NFSName& outName,
                              ListHandle* outList, const NFSName& folder)
{
    (void)folder;
    chosen_ = false;
    name_ = pattern.CStr();
    ProjectBeingRead* project = ContextProject();
    // While a project is read, its photo is looked for quietly first.
    if (project && Wanted().Get()) {
        MBString wanted, current;
        Wanted()->GetNativePath(wanted);
        if (const NFSName file = project->ProjectFile(); file.Get())
            file->GetNativePath(current);
        // The same place next to the project (the project and its photos moved together): the
        // user's own folder, taken without asking.
        const std::string near = SamePlaceNextToMovedProject(wanted.CStr(), project->SavedPath(), current.CStr());
        if (!near.empty() && IsFileOfType(near, type)) {
            outName = NFSName(near.c_str());
            chosen_ = true;
            project->FileRelocated();
            return kSearchFound;
        }
        // The same path on the other volumes: used only when the user says so.
        for (const std::string& path : SamePathOnOtherVolumes(wanted.CStr())) {
            if (!IsFileOfType(path, type) || !AskToUseFoundFile(name_.c_str(), path.c_str()))
                continue;
            outName = NFSName(path.c_str());
            chosen_ = true;
            project->FileRelocated();
            return kSearchFound;
        }
    }
    const std::string typeText = type.Get() ? std::string(type->GetName().CStr()) : std::string();
    // Both windows belong to the document in front now: once the dialog has gone, the front window
    // may not be settled yet.
    owner_ = DialogOwnerDocument();
    struct Forget {
        CDocument*& owner;
        ~Forget() { owner = nullptr; }
    } forget{owner_};
    auto* dialog = MakeDialog<TARNSearchDialog>(TARNSearchDialog::kLayoutId, owner_);
    if (!dialog)
        return kSearchNothing;
    // The project's stored thumbnail of the photo, for both windows while the search runs.
    thumbnail_ = ThumbnailImage(project && Wanted().Get() ? project->StoredThumbnail(Wanted()) : nullptr);
    struct DropThumbnail {
        std::unique_ptr<CImage>& image;
        ~DropThumbnail() { image.reset(); }
    } dropThumbnail{thumbnail_};
    const short answer = dialog->Run(thumbnail_.get(), name_, typeText);
    if (answer == TARNSearchDialog::kSearchLocal || answer == TARNSearchDialog::kSearchNetwork) {
        const bool network = answer == TARNSearchDialog::kSearchNetwork;
        cancelled_ = 0;
        type_ = type;
        offered_.clear();
        struct Done {
            TPhotoLocator& locator;
            ~Done()
            {
                locator.type_ = FileTypePtr();
                locator.offered_.clear();
            }
        } done{*this};
        Enter();
        // Where the user's photos most likely are first: the project's own folder and the home
        // folder; then the volumes.
        int32_t status = kSearchNothing;
        for (const std::string& folder : FirstFolders(project)) {
            status = NFSName(folder.c_str())->FindFirst(pattern, type, 1, outName, outList, this);
            if (status == kSearchFound || status == kSearchStopped || cancelled_)
                break;
        }
        if (status != kSearchFound && status != kSearchStopped && !cancelled_) {
            if (volumes_)
                status = volumes_(network, pattern, type, outName, outList, this);
            else if (network)
                status = SearchAllVolumes(pattern, type, outName, outList, this);
            else
                status = FindFirstOnLocalVolumes(pattern, type, outName, outList, this);
        }
        Leave();
        // A file the user agreed to use is the photo's new place: the project is for the user to save.
        if (status == kSearchFound && chosen_ && project)
            project->FileRelocated();
        return status;
    }
    if (answer == TARNSearchDialog::kLocateByHand) {
        FileTypePtr chosenType = type;
        NFSName file;
        if (!files_ || files_->AskFileToOpen("Locate Photo", chosenType, file) != 0 || file.IsNull())
            return kSearchStopped;
        outName = file;
        chosen_ = true;
        if (project)
            project->FileRelocated();
        return kSearchFound;
    }
    return kSearchNothing;
}

int32_t TPhotoLocator::Accept(const NFSName& candidate)
{
    if (!candidate.Get() || (type_.Get() && !candidate->IsOfType(type_)))
        return 0;
    MBString path;
    candidate->GetNativePath(path);
    if (!offered_.insert(path.CStr()).second || !AskToUseFoundFile(name_.c_str(), path.CStr()))
        return 0;
    chosen_ = true;
    return 1;
}

void TPhotoLocator::Show(const MBString& folder)
{
    if (progress_)
        progress_->SetLocation(folder.CStr());
    lastProgress_ = clock_();
}

void TPhotoLocator::BeginVolume(const MBString& volumeName)
{
    TMissingFileResolver::BeginVolume(volumeName);
    Show(volumeName);
}

void TPhotoLocator::BeginItem(const MBString& item)
{
    TMissingFileResolver::BeginItem(item);
    // Folders pass too quickly to read: one a second at most.
    if (clock_() > lastProgress_)
        Show(item);
}

int32_t TPhotoLocator::ShouldContinue()
{
    // Once a folder: the windows drawn and Esc heard, without a sleep when nothing waits.
    xvt_app_wait_events_for(0);
    return cancelled_ ? 0 : 1;
}

void TPhotoLocator::OnBegin()
{
    if (progress_)
        return;
    progress_ = MakeDialog<TTARNSearchWin>(TTARNSearchWin::kLayoutId, owner_ ? owner_ : DialogOwnerDocument());
    if (progress_)
        progress_->Init(thumbnail_.get(), name_, &cancelled_, &progress_);
    lastProgress_ = clock_();
}

void TPhotoLocator::OnEnd()
{
    TTARNSearchWin* window = progress_;
    if (!window)
        return;
    progress_ = nullptr;
    window->Detach();
    window->DoCancel(1);
}

void RegisterPhotoSearchWindows()
{
    RegisterLayoutClass("TARNSearchDialog", &MakeLayoutWindow<TARNSearchDialog>);
    RegisterLayoutClass("TTARNSearchWin", &MakeLayoutWindow<TTARNSearchWin>);
}
