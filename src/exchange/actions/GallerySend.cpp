#include "exchange/actions/GallerySend.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "XVTCustom/BusyCursor.h"
#include "exchange/services/FileServices.h"
#include "gallery/GalleryFileStore.h"
#include "exchange/services/MailLink.h"
#include "exchange/services/PictraShare.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "xvt/xvt.h"

namespace {

TFileServices* gFiles = nullptr;
TMailLink* gLink = nullptr;

// Converts each open entry's file in the album's order through exporter (which answers the copy's
// path, "" when none was written); a missing file is reported and left out. False when the user
// cancelled: the copies made are deleted then.
bool ExportOpenEntries(TAlbumDoc& doc, std::vector<std::string>* copies,
                       const std::function<std::string(TAlbumEntry&, const NFSName&, int16_t*)>& exporter)
{
    int16_t cancelled = 0;
    BeginBusyCursor();
    for (TAlbumNode* node = nullptr;
         !cancelled && (node = doc.GetAlbum().FindNextEntry(kEntryKind, node, IsOpenTest::Get(), IsOpenTest::Get()));) {
        auto* entry = dynamic_cast<TAlbumEntry*>(node);
        const NFSName name = entry ? entry->GetFileName() : NFSName();
        if (name.IsNull())
            continue;
        if (!name->Exists()) {
            xvt_dm_post_error("Unable to find the file %s.", NativePath(name).c_str());
            continue;
        }
        if (std::string copy = exporter(*entry, name, &cancelled); !copy.empty())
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

}  // namespace

bool AddFileToGallery(TAlbumDoc& doc, TFileServices* files, const FicNom& file, const String& title,
                      ReportSink* reporter)
{
    const FileTypePtr given = file.GetFileType();
    if (file.IsNull() || !given.Get() || !files)
        return false;
    const FileTypePtr type = FileTypePtr::ConstructFromCode(given->GetSaveCode());
    if (!files->CanOpenImage(file, type, reporter))
        return false;
    TAlbumNode* anchor = nullptr;
    TAlbumNode* folder = doc.ChooseAddFolder(type->GetTypeCode() == TypeCode("VOX2"), title, &anchor);
    if (!folder)
        return false;
    auto* last = dynamic_cast<TAlbumEntry*>(anchor);
    const FileTypePtr lastType = last ? last->GetFileType() : FileTypePtr();
    if (last && !last->GetFileName().IsNull() && last->GetFileName().Equals(file) && lastType.Get() &&
        lastType->GetTypeCode() == type->GetTypeCode()) {
        doc.RefreshAllViews();
        return false;
    }
    new AddAlbumEntryAction(doc, *folder, anchor, file, type);  // posts itself
    return true;
}

int16_t SendByMail(TAlbumDoc& doc, TFileServices* files, TMailLink* link, TProgressMonitor* progress)
{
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
        xvt_dm_post_warning("%s", "You must first select one or more files to send.");
        return 0;
    }
    // The copies of this mail in a folder of their own, each under its photo's own name.
    const std::string own = MakeMailFolder(folder);
    if (own.empty()) {
        xvt_dm_post_error("The folder \"%s\" cannot be used for the mail.", folder.c_str());
        return 0;
    }
    std::vector<std::string> copies;
    const bool done = ExportOpenEntries(doc, &copies, [&](TAlbumEntry& entry, const NFSName& name, int16_t* stop) {
        NFSName written;
        return files->ExportForLetter(name, entry.GetFileType(), own, written, progress, stop) ? NativePath(written)
                                                                                               : std::string();
    });
    if (!done || copies.empty())
        return 0;
    std::string error;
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
        if (!share.Declined())
            xvt_dm_post_error("%s", "The folder for the photo-sharing program cannot be made.");
        return 0;
    }
    std::vector<std::string> copies;
    const bool done = ExportOpenEntries(doc, &copies, [&](TAlbumEntry& entry, const NFSName& name, int16_t* stop) {
        const std::string copy = share.MakeCopyName(NativePath(name));
        return files->ExportForSharing(name, entry.GetFileType(), share.ImageFolder(), NFSName(copy.c_str()), progress,
                                       stop)
                   ? copy
                   : std::string();
    });
    if (!done || copies.empty())
        return 0;
    std::string error;
    if (!share.StartClient(&error)) {
        xvt_dm_post_error("%s", error.c_str());
        return 0;
    }
    return 1;
}

void InstallGallerySending(TFileServices* files, TMailLink* link)
{
    gFiles = files;
    gLink = link;
    GetGallerySlots().sendByMail = [](TAlbumDoc& doc) { SendByMail(doc, gFiles, gLink); };
    GetGallerySlots().shareWithPictra = [](TAlbumDoc& doc) { ShareWithPictra(doc, gFiles); };
}

void RemoveGallerySending()
{
    GetGallerySlots().sendByMail = nullptr;
    GetGallerySlots().shareWithPictra = nullptr;
    gFiles = nullptr;
    gLink = nullptr;
}
