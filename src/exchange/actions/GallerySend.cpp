/*
 * Hands photos between the Gallery and the outside: one file comes in as an undoable step, and the
 * open entries go out as copies by mail, to the sharing client or to a film of the online service.
 * The outgoing commands check their conditions first, then run ExportOpenEntries with a converter
 * of their own and hand over the copies it lists. A cancel empties that list, so nothing is handed
 * over. InstallGallerySending connects these commands to the Gallery's slots, and gFiles serves
 * them until RemoveGallerySending.
 */
#include "exchange/actions/GallerySend.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/OpcSession.h"
#include "exchange/online/ServiceWindows.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "gallery/GalleryFileStore.h"
#include "exchange/services/MailLink.h"
#include "exchange/services/PictraShare.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "xvt/xvt.h"

namespace {

// Borrowed from InstallGallerySending's caller and read at the moment a slot runs, so the object
// has to live until RemoveGallerySending.
TFileServices* gFiles = nullptr;

// Converts each open entry's file in the album's order through exporter (which answers the copy's
// path, "" when none was written), telling it the entry's number (every open entry counts, from
// 1); a missing file is reported and left out. False when the user cancelled: the copies made are
// deleted then.
bool ExportOpenEntries(TAlbumDoc& doc, std::vector<std::string>* copies,
                       const std::function<std::string(TAlbumEntry&, const NFSName&, int32_t, int16_t*)>& exporter)
{
    int16_t cancelled = 0;
    int32_t number = 0;
    BeginBusyCursor();
    // The flag is tested before the next entry is fetched, so a cancel takes effect after the
    // current entry.
    for (TAlbumNode* node = nullptr;
         !cancelled && (node = doc.GetAlbum().FindNextEntry(kEntryKind, node, IsOpenTest::Get(), IsOpenTest::Get()));) {
        // Counted before the checks below: with the second of three files missing, the progress
        // texts still read 1 of 3 and 3 of 3.
        ++number;
        auto* entry = dynamic_cast<TAlbumEntry*>(node);
        const NFSName name = entry ? entry->GetFileName() : NFSName();
        if (name.IsNull())
            continue;
        if (!name->Exists()) {
            xvt_dm_post_error(ServiceText(20014).c_str(), NativePath(name).c_str());
            continue;
        }
        // A copy finished in the same call that raised the cancel flag is still listed, so the
        // clean-up below deletes it too.
        if (std::string copy = exporter(*entry, name, number, &cancelled); !copy.empty())
            copies->push_back(std::move(copy));
    }
    CancelBusyCursor();
    if (!cancelled)
        return true;
    for (const std::string& copy : *copies)
        ::unlink(copy.c_str());
    copies->clear();
    return false;
}

// The conversion window's line for the entry of that number: "Converting image 2 of 3".
std::string ConvertingText(int32_t number, uint32_t total)
{
    char text[256];
    // The resource text is the format and has to take two strings, the number first; a result over
    // 255 bytes is cut.
    std::snprintf(text, sizeof text, ServiceText(15050).c_str(), std::to_string(number).c_str(),
                  std::to_string(total).c_str());
    return text;
}

// The open entries as JPEG copies under the names made by cardName, in the download window that
// Esc cancels. JPEG photos are copied byte for byte when copyJpeg is set.
bool ExportCards(TAlbumDoc& doc, TFileServices* files, const std::function<std::string()>& cardName, bool copyJpeg,
                 std::vector<std::string>* cards, std::vector<std::string>* sources)
{
    const uint32_t total = doc.CountOpenEntries();
    TConverterTask task;
    task.SetCaption("ZezudEzo");
    const bool done = ExportOpenEntries(doc, cards, [&](TAlbumEntry& entry, const NFSName& name, int32_t number,
                                                        int16_t* stop) {
        const std::string card = cardName();
        task.SetMessage(ConvertingText(number, total));
        const FileTypePtr type = entry.GetFileType();
        bool written = false;
        if (copyJpeg && type.Get() && type->GetTypeCode() == TypeCode("JPEG")) {
            std::error_code ec;
            // copy_file refuses a target that already exists, so such a card counts as not
            // written.
            written = std::filesystem::copy_file(NativePath(name), card, ec) && !ec;
        } else {
            written = files->ExportForZezudEzo(name, type, NFSName(card.c_str()), &task, stop) != 0;
        }
        // The plain copy never sees the stop flag, so an Esc in the window is picked up here after
        // each photo.
        if (!*stop && task.IsCancelled())
            *stop = 1;
        if (!written)
            return std::string();
        // Pushed just when a card is returned, which keeps sources[i] the original of cards[i];
        // SendToFilm names failed photos by that.
        if (sources)
            sources->push_back(NativePath(name));
        return card;
    });
    task.CloseWindow();
    return done;
}

}  // namespace

bool AddFileToGallery(TAlbumDoc& doc, TFileServices* files, const FicNom& file, const String& title,
                      ReportSink* reporter)
{
    const FileTypePtr given = file.GetFileType();
    if (file.IsNull() || !given.Get() || !files)
        return false;
    // The entry gets the type the file is saved as, and the checks below use it in place of the
    // given one.
    const FileTypePtr type = FileTypePtr::ConstructFromCode(given->GetSaveCode());
    if (!files->CanOpenImage(file, type, reporter))
        return false;
    TAlbumNode* anchor = nullptr;
    TAlbumNode* folder = doc.ChooseAddFolder(type->GetTypeCode() == TypeCode("VOX2"), title, &anchor);
    if (!folder)
        return false;
    // Null when there is no anchor or it is not an entry; the duplicate test is then skipped.
    auto* last = dynamic_cast<TAlbumEntry*>(anchor);
    const FileTypePtr lastType = last ? last->GetFileType() : FileTypePtr();
    if (last && !last->GetFileName().IsNull() && last->GetFileName().Equals(file) && lastType.Get() &&
        lastType->GetTypeCode() == type->GetTypeCode()) {
        // A repeat of the last entry makes no undo step; the views are just refreshed.
        doc.RefreshAllViews();
        return false;
    }
    // Posts itself. The file comes from another window, which keeps the keys: no title edit.
    new AddAlbumEntryAction(doc, *folder, anchor, file, type, AddAlbumEntryAction::kAddImage, 1, false);
    return true;
}

int16_t SendByMail(TAlbumDoc& doc, TFileServices* files, TMailLink* link, TProgressMonitor* progress)
{
    // The checks run before any conversion, so a missing mail module, an unusable folder or an
    // album without open entries leaves no copies behind.
    if (!files || !link || !link->ModuleAvailable(0)) {
        xvt_dm_post_error("%s", kNoMailHelper);
        return 0;
    }
    const std::string folder = link->ModuleTempDir(0);
    if (!MakePrivateFolder(folder)) {
        xvt_dm_post_error("The folder \"%s\" cannot be used for the mail.", folder.c_str());
        return 0;
    }
    if (doc.CountOpenEntries() == 0) {
        xvt_dm_post_warning("%s", ServiceText(15042).c_str());
        return 0;
    }
    // The copies of this mail in a folder of their own, each under its photo's own name.
    const std::string own = MakeMailFolder(folder);
    if (own.empty()) {
        xvt_dm_post_error("The folder \"%s\" cannot be used for the mail.", folder.c_str());
        return 0;
    }
    std::vector<std::string> copies;
    // Each photo converted under the progress window that Esc stops.
    TConverterTask task;
    task.SetCaption(ServiceText(15080));
    const uint32_t total = doc.CountOpenEntries();
    const bool done = ExportOpenEntries(doc, &copies, [&](TAlbumEntry& entry, const NFSName& name, int32_t number,
                                                          int16_t* stop) {
        task.SetMessage(ConvertingText(number, total));
        NFSName written;
        // A caller's monitor takes the place of the window's task here, but the window stays open
        // and its Esc is still polled below.
        const bool made = files->ExportForLetter(name, entry.GetFileType(), own, written, progress ? progress : &task,
                                                 stop) != 0;
        if (!*stop && task.IsCancelled())
            *stop = 1;
        return made ? NativePath(written) : std::string();
    });
    task.CloseWindow();
    if (!done || copies.empty())
        return 0;
    std::string error;
    // This function deletes no copies from here on, whether the hand-over works or not.
    if (!link->SendFiles(kMailPhotosMessage, copies, std::string(), &error)) {
        xvt_dm_post_error("%s", error.c_str());
        return 0;
    }
    return 1;
}

int16_t ShareWithPictra(TAlbumDoc& doc, TFileServices* files, TProgressMonitor* progress)
{
    // Told before anything is made when there is no client to hand the copies to.
    if (!files || TPictraShare::ClientProgram().empty()) {
        xvt_dm_post_error("%s", "No photo-sharing program is set up (the \"PictraShare\" setting of \"Paths\").");
        return 0;
    }
    // A client still at work on the copies it was given keeps them: nothing is made.
    if (TPictraShare::WarnIfClientRunning())
        return 0;
    TPictraShare share;
    if (!share.PrepareFolder()) {
        // The error message is left out when the share answers that it was declined.
        if (!share.Declined())
            xvt_dm_post_error("%s", "The folder for the photo-sharing program cannot be made.");
        return 0;
    }
    std::vector<std::string> copies;
    TConverterTask task;
    task.SetCaption("Pictra");
    const uint32_t total = doc.CountOpenEntries();
    const bool done = ExportOpenEntries(doc, &copies, [&](TAlbumEntry& entry, const NFSName& name, int32_t number,
                                                          int16_t* stop) {
        task.SetMessage(ConvertingText(number, total));
        // The copy's path is fixed from the original's path before the export, and this same path
        // is listed when the export succeeds.
        const std::string copy = share.MakeCopyName(NativePath(name));
        const bool made = files->ExportForSharing(name, entry.GetFileType(), share.ImageFolder(),
                                                  NFSName(copy.c_str()), progress ? progress : &task, stop) != 0;
        if (!*stop && task.IsCancelled())
            *stop = 1;
        return made ? copy : std::string();
    });
    task.CloseWindow();
    // With no open entry the loop makes no copy, so this also ends an empty share, without a
    // warning.
    if (!done || copies.empty())
        return 0;
    std::string error;
    if (!share.StartClient(&error)) {
        xvt_dm_post_error("%s", error.c_str());
        return 0;
    }
    return 1;
}

int16_t SendToNewFilm(TAlbumDoc& doc, TFileServices* files, TZezudEzoService* service)
{
    if (!files || !service)
        return 0;
    const uint32_t total = doc.CountOpenEntries();
    if (total == 0) {
        xvt_dm_post_warning("%s", ServiceText(15042).c_str());
        return 0;
    }
    // 40 entries pass, 41 stop here, before the user is asked about going on line.
    if (total > 40) {
        xvt_dm_post_warning("%s", ServiceText(15040).c_str());
        return 0;
    }
    if (!ShowInternetConfirmWindow())
        return 0;
    std::vector<std::string> cards;
    const bool done =
        ExportCards(doc, files, [service] { return service->MakeNewFilmCardName(); }, true, &cards, nullptr);
    // The list just tells whether there is something to send; CreateFilm is not given it, the
    // names having come from the service itself.
    if (done && !cards.empty())
        service->CreateFilm();
    // Reached after success, cancel and an empty export alike, and 1 is returned in each case.
    service->ClearNewFilmCards();
    return 1;
}

int16_t SendToFilm(TAlbumDoc& doc, long index, TFileServices* files, TZezudEzoService* service)
{
    // The index is checked once here; the card names, the sending and the clean-up below rely on
    // it.
    if (!files || !service || index < 0 || std::size_t(index) >= service->GetFilms().size())
        return 0;
    if (doc.CountOpenEntries() == 0) {
        xvt_dm_post_warning("%s", ServiceText(15042).c_str());
        return 0;
    }
    if (!ShowInternetConfirmWindow())
        return 0;
    std::vector<std::string> cards, sources;
    const bool done = ExportCards(doc, files, [service, index] { return service->MakeFilmCardName(index); }, false,
                                  &cards, &sources);
    if (done && !cards.empty()) {
        std::vector<std::size_t> failed;
        // failed receives positions in cards, which fit sources because both lists grew together.
        // An aborted transfer gets no message.
        if (!service->SendToFilm(index, cards, &failed) && service->GetLastResult() != OPC_ABORTED) {
            // Which photos did not go up, by their own names.
            std::string text = ServiceText(15128);
            for (std::size_t i : failed)
                if (i < sources.size())
                    text += "\n" + std::filesystem::path(sources[i]).filename().string();
            xvt_dm_post_error("%s", text.c_str());
        }
    }
    service->ClearFilmCards(index);
    return 1;
}

void InstallGallerySending(TFileServices* files)
{
    // Set before the slots, which read it when they run; the mail channel and the online service
    // are likewise fetched at that time.
    gFiles = files;
    GetGallerySlots().sendByMail = [](TAlbumDoc& doc) { SendByMail(doc, gFiles, GetCommandChannel()); };
    GetGallerySlots().shareWithPictra = [](TAlbumDoc& doc) { ShareWithPictra(doc, gFiles); };
    GetGallerySlots().sendToNewFilm = [](TAlbumDoc& doc) { SendToNewFilm(doc, gFiles, GetZezudEzoService()); };
    GetGallerySlots().sendToFilm = [](TAlbumDoc& doc, long index) {
        SendToFilm(doc, index, gFiles, GetZezudEzoService());
    };
}

void RemoveGallerySending()
{
    // The slots go first, so none is left to run with gFiles already null.
    GetGallerySlots().sendByMail = nullptr;
    GetGallerySlots().shareWithPictra = nullptr;
    GetGallerySlots().sendToNewFilm = nullptr;
    GetGallerySlots().sendToFilm = nullptr;
    gFiles = nullptr;
}
