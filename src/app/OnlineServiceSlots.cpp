/*
 * Connects the online service to menus, project windows and the Gallery through function slots.
 * InstallOnlineService fills the slots; the holder made through one of them owns the service,
 * hooks it to the program and publishes it as the global service at StartUp. Commands look that
 * global up on each call and do nothing without it. A page goes out through ExportCard, into a
 * card file whose name comes from the service, and a film's pictures come in through ShowFilm.
 */
#include "app/OnlineServiceSlots.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "app/ShellSlots.h"
#include "app/TVarnekApp.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ProjectImageSource.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/ServiceWindows.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "foundation/NFSName.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AddGalleryFilesAction.h"
#include "gallerywin/AlbumWin.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"

namespace {

// Asked anew at each export; when empty, as after RemoveOnlineService, ExportCard writes nothing.
std::function<TFileServices*()> gFiles;

// The front project window, else the last one opened.
TVarnekWin* FrontProjectWindow()
{
    CDesktop* desktop = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetDesktop() : nullptr;
    if (!desktop)
        return nullptr;
    auto* window = dynamic_cast<TVarnekWin*>(desktop->GetFrontWindow());
    const RWOrdered& list = desktop->WindowList();
    // Runs only if the front window is not a project window. The index drops before use, so three
    // entries are tried as 2, 1, 0 and an empty list is not touched.
    for (std::size_t i = list.entries(); !window && i-- > 0;)
        window = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i)));
    return window;
}

// Every window's bar takes the films it does not list yet.
void RefreshFilmMenus()
{
    TZezudEzoService* service = GetZezudEzoService();
    if (!service)
        return;
    // The task window's bar takes the items directly, while the Gallery and the project windows
    // are asked to update their own menus.
    if (CWindow* task = CApplication::GetTaskWindowObject())
        service->AppendServiceMenuItems(task->GetMenuBar(), 273);
    if (TGalleryAccess* access = TGalleryAccess::Get())
        if (TAlbumWin* gallery = access->GetGalleryWindow())
            if (CMenuBar* bar = gallery->GetMenuBar())
                gallery->UpdateMenus(bar);
    CDesktop* desktop = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetDesktop() : nullptr;
    if (!desktop)
        return;
    const RWOrdered& list = desktop->WindowList();
    for (std::size_t i = 0; i < list.entries(); ++i)
        if (auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i))))
            if (CMenuBar* bar = w->GetMenuBar())
                w->UpdateMenus(bar);
}

// The Gallery document while the Gallery is open.
TAlbumDoc* OpenAlbumDoc()
{
    TGalleryAccess* access = IsGalleryOpen() ? TGalleryAccess::Get() : nullptr;
    return access ? access->GetAlbumDoc() : nullptr;
}

void OrganizeGalleryForService(bool internetFolder)
{
    TAlbumDoc* doc = OpenAlbumDoc();
    TAlbumWin* window = doc ? TGalleryAccess::Get()->GetGalleryWindow() : nullptr;
    if (!window)
        return;
    window->DoCommand(TAlbumWin::kOrganize, nullptr);
    window->Refresh();
    // The tab stays null unless the Internet folder is wanted, and the folder is chosen only if it
    // already exists; otherwise the window is just organized and redrawn.
    TAlbumNode* tab = internetFolder ? doc->FindImagesTab() : nullptr;
    if (tab && doc->FindFolder(tab, String("Internet"))) {
        doc->ChooseAddFolder(false, String("Internet"), nullptr);
        window->ShowImagesTab();
    }
}

// A downloaded film's photos go into the Gallery's "Internet" folder when the Gallery is open;
// else into the front project, or a new one, each fetched in full as it is placed.
void ShowFilm(const std::string&, const std::vector<std::string>& thumbnails)
{
    if (thumbnails.empty())
        return;
    if (TAlbumDoc* doc = OpenAlbumDoc()) {
        // The Gallery puts each added file before those added with it: handed over last first,
        // the film's photos stand in the film's order.
        AddFilesToGallery(*doc, std::vector<std::string>(thumbnails.rbegin(), thumbnails.rend()), FileTypePtr(), 0,
                          "Internet");
        return;
    }
    TVarnekWin* window = FrontProjectWindow();
    // With no project open a new one is made, and the window is looked up again. It can still be
    // null, and then nothing is inserted.
    if (!window)
        if (auto* app = dynamic_cast<TVarnekApp*>(CGlobalClassLib::Get()->GetApplication()); app && app->New())
            window = FrontProjectWindow();
    const auto& insert = GetProjectToolSlots().insertImages;
    if (window && insert)
        insert(window->GetProjectDocument(), thumbnails, TVarnekDoc::kGenericType, false);
}

// The page as the service's JPEG ("WSHR") under the conversion window: "ZezudEzo", "Converting
// image 1 of 1". False when nothing was written or the user stopped it.
bool ExportCard(TVarnekDoc* document, const std::string& card)
{
    constexpr uint32_t kServiceType = 0x57534852u;  // "WSHR"
    TConverterTask task;
    task.SetCaption("ZezudEzo");
    char message[256] = {};
    // The service text is itself the format, so it must take two strings and no more. A message
    // beyond 255 characters is cut.
    std::snprintf(message, sizeof message, ServiceText(15050).c_str(), "1", "1");
    task.SetMessage(message);
    bool written = false;
    TFileServices* files = gFiles ? gFiles() : nullptr;
    ProjectModel* model = document ? document->GetModel() : nullptr;
    // The writer stays null without file services or a model; written is then false, and the
    // conversion window is still closed below. The writer is destroyed on return, before a caller
    // hands the card on.
    std::unique_ptr<TImageObject> writer(
        files && model ? files->OpenImageObject(NFSName(card.c_str()), FileTypePtr::ConstructFromCode(kServiceType))
                       : nullptr);
    if (writer) {
        TProjectImageSource source(model);
        int32_t err = 0;
        // A stop by the user counts as not written, even when CopyTo reports success.
        written = source.CopyTo(writer.get(), err, &task, nullptr, 0, nullptr, 0) != 0 && !task.IsCancelled();
    }
    task.CloseWindow();
    return written;
}

class OnlineServiceHolder : public ShellOnlineService {
public:
    OnlineServiceHolder()
    {
        // The hooks are set at construction, so they are in place before StartUp loads the films.
        TZezudEzoService::Hooks& hooks = service_.GetHooks();
        hooks.showFilm = &ShowFilm;
        hooks.filmsChanged = &RefreshFilmMenus;
        hooks.organizeGallery = &OrganizeGalleryForService;
        hooks.isPictureOpen = [](const std::string& path) {
            TImageFileService* pictures = TImageFileService::Global();
            return pictures && pictures->FindSameFile(NFSName(path.c_str())) != nullptr;
        };
    }
    // This body runs before service_ is destroyed, so the global pointer never outlives the object
    // it points to.
    ~OnlineServiceHolder() override { SetZezudEzoService(nullptr); }
    void StartUp() override
    {
        service_.SetUpFolder();
        service_.LoadFilms();
        // Published only after the films are loaded. RefreshFilmMenus does nothing while there is
        // no global service, so it has to come last.
        SetZezudEzoService(&service_);
        RefreshFilmMenus();
    }
    void FillMenus(CMenuBar* bar) override { service_.AppendServiceMenuItems(bar, 273); }
    void HoldConnection() override { service_.HoldConnection(); }
    void ReleaseHold() override { service_.ReleaseHold(); }

private:
    TZezudEzoService service_;
};

}  // namespace

void ExportToZezudEzo(TVarnekDoc* document)
{
    TZezudEzoService* s = GetZezudEzoService();
    if (!s)
        return;
    // The hold spans the question and the transfer, and is released whether the user agrees or
    // not.
    s->HoldConnection();
    if (ShowInternetConfirmWindow()) {
        // Cleared beforehand so that cards of an earlier attempt do not join this film, and again
        // afterwards whether or not the film was made.
        s->ClearNewFilmCards();
        if (ExportCard(document, s->MakeNewFilmCardName()))
            s->CreateFilm();
        s->ClearNewFilmCards();
    }
    s->ReleaseHold();
}

// True only when the page was written and the service took it. Declining the connection, a failed
// export and a failed sending all give false.
bool ZezudEzoFilmCommand(TVarnekDoc* document, int index)
{
    TZezudEzoService* s = GetZezudEzoService();
    if (!s)
        return false;
    s->HoldConnection();
    if (!ShowInternetConfirmWindow()) {
        s->ReleaseHold();
        return false;
    }
    const std::string card = s->MakeFilmCardName(index);
    bool sent = ExportCard(document, card);
    // SendToFilm runs only for a card that was written. A sending the user aborted stays without a
    // message, and so does a failed export, as far as this function goes.
    if (sent && !s->SendToFilm(index, {card})) {
        sent = false;
        if (s->GetLastResult() != OPC_ABORTED)
            xvt_dm_post_error("%s", ServiceText(15128).c_str());
    }
    // The film's cards go on success and failure alike, once the sending is over.
    s->ClearFilmCards(index);
    s->ReleaseHold();
    return sent;
}

void InstallOnlineService(std::function<TFileServices*()> files)
{
    gFiles = std::move(files);
    ShellSlots& slots = GetShellSlots();
    // Each call makes a new holder and keeps no pointer to it here; the service becomes reachable
    // only when that holder's StartUp runs.
    slots.makeOnlineService = [](TVarnekApp*) -> ShellOnlineService* { return new OnlineServiceHolder; };
    ApplicationCommandSlots& c = slots.commands;
    c.confirmInternet = [] { return ShowInternetConfirmWindow() != 0; };
    c.importNewFilm = [] {
        if (TZezudEzoService* s = GetZezudEzoService())
            s->DownloadFilm(std::string(), std::string());
    };
    // Like the other slots, this finds the service when called, so the slots can be filled before
    // any service exists.
    c.runOnlineItem = [](long index) {
        if (TZezudEzoService* s = GetZezudEzoService())
            s->ImportFilm(index);
    };
    ProjectWindowSlots& p = GetProjectWindowSlots();
    p.appendServiceMenuItems = [](CMenuBar* bar, long command) {
        TZezudEzoService* s = GetZezudEzoService();
        return s && s->AppendServiceMenuItems(bar, command);
    };
    p.newFilm = [](TVarnekDoc* document) { ExportToZezudEzo(document); };
    // The result is dropped here; ZezudEzoFilmCommand reports a failed sending to the user itself.
    p.filmCommand = [](TVarnekDoc* document, int index) { ZezudEzoFilmCommand(document, index); };
}

// Empties the slots that InstallOnlineService filled. A holder already made is not destroyed by
// this: its service stays the global one until the holder's destructor runs.
void RemoveOnlineService()
{
    ShellSlots& slots = GetShellSlots();
    slots.makeOnlineService = nullptr;
    slots.commands.confirmInternet = nullptr;
    slots.commands.importNewFilm = nullptr;
    slots.commands.runOnlineItem = nullptr;
    ProjectWindowSlots& p = GetProjectWindowSlots();
    p.appendServiceMenuItems = nullptr;
    p.newFilm = nullptr;
    p.filmCommand = nullptr;
    gFiles = nullptr;
}
