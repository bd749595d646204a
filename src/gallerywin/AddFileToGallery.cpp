/*
 * Puts one file at the end of a titled folder in the Projects or Images tab, chosen by the file's
 * type. The type check and the tab lookup come first, so a refusal leaves the album untouched;
 * after them the folder is found or made, and the entry is added through an action unless the
 * folder already ends with it.
 */
#include "gallerywin/AddFileToGallery.h"

#include "exchange/services/FileServices.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/GalleryServices.h"

namespace {
constexpr uint32_t kProjectType = 0x564F5832u;  // "VOX2"
}

bool AddFileToGallery(TAlbumDoc& doc, const FicNom& file, const String& title)
{
    const NFSName& name = file;
    const FileTypePtr given = file.GetFileType();
    if (!given.Get())
        return false;
    const FileTypePtr type = FileTypePtr::ConstructFromCode(given->GetSaveCode());
    const GalleryWinSlots& slots = GetGalleryWinSlots();
    if (!slots.files || !slots.files->CanOpenImage(name, type, slots.reporter))
        return false;
    const bool project = type->GetTypeCode() == kProjectType;
    TAlbumNode* tab = project ? doc.FindProjectsTab() : doc.FindImagesTab();
    if (!tab)
        return false;
    String folderTitle = title;
    if (folderTitle.IsEmpty() || !*folderTitle.CStr()) {
        const std::string format = GalleryText(1222);
        const std::string kind = GalleryText(project ? 1334 : 1004);
        std::string made = format;
        // Only the first "%s" is replaced; a text without one becomes the title as it stands.
        if (const size_t at = made.find("%s"); at != std::string::npos)
            made.replace(at, 2, kind);
        folderTitle = String(made.c_str());
    }
    CloseOpenNodes(*tab, kFolderKind);
    TAlbumNode* folder = doc.FindFolder(tab, folderTitle);
    if (!folder) {
        folder = new TAlbumFolder(folderTitle);
        folder->MarkPendingOpen();
        tab->InsertAt(folder, tab->ChildCount());
    }
    folder->SetOpen(true);
    // The anchor is the folder's last child, or null for an empty folder, and the cast also gives
    // null for a child that is not an entry; then nothing counts as a duplicate. The same file
    // further up in the folder is not noticed by this test.
    TAlbumNode* anchor = folder->ChildCount() ? folder->ChildAt(folder->ChildCount() - 1) : nullptr;
    auto* last = dynamic_cast<TAlbumEntry*>(anchor);
    // The same file with the same type already last in the folder is listed once.
    const bool same = last && last->GetFileName().Equals(name) && last->GetFileType().Get() &&
                      last->GetFileType()->GetTypeCode() == type->GetTypeCode();
    if (same)
        doc.RefreshAllViews();
    else
        new AddAlbumEntryAction(doc, *folder, anchor, name, type, AddAlbumEntryAction::kAddImage);
    return true;
}
