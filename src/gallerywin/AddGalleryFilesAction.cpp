/*
 * Adds a batch of files to an album folder as one undoable action. The free functions choose the
 * tab, folder and anchor and create the action; its first run turns the names that pass the checks
 * into entries, and redo and undo then move those same objects into and out of the folder. The
 * applied flag records which side holds them, and so who must delete them.
 */
#include "gallerywin/AddGalleryFilesAction.h"

#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"

namespace {
constexpr uint32_t kProjectType = 0x564F5832u;  // "VOX2"
}

AddGalleryFilesAction::AddGalleryFilesAction(TAlbumDoc& doc, TAlbumNode& folder, TAlbumNode* anchor, TAlbumNode* tab,
                                             const std::vector<std::string>& names, const FileTypePtr& type,
                                             bool typeChosen, long nameId, short post)
    : TAction(&doc, UndoName(nameId), 0, post), names_(names), type_(type), typeChosen_(typeChosen), doc_(doc),
      folder_(folder), anchor_(anchor), tab_(tab)
{
}

// While applied, the entries sit in the folder and must outlive the action; once undone, only this
// list still holds them, so they are deleted here.
AddGalleryFilesAction::~AddGalleryFilesAction()
{
    if (!applied_)
        for (TAlbumEntry* e : entries_)
            delete e;
}

short AddGalleryFilesAction::Do()
{
    const GalleryWinSlots& slots = GetGalleryWinSlots();
    const FileTypePtr project = FileTypePtr::ConstructFromCode(kProjectType);
    const bool imagesTab = tab_ && tab_->GetTitle() == String(GalleryText(1270).c_str());
    for (const std::string& n : names_) {
        NFSName name(n.c_str());
        FileTypePtr type;
        // A chosen type applies to every name; otherwise each file is identified on its own, or
        // gets the unknown type when there is no file service.
        if (typeChosen_ && type_.Get())
            type = FileTypePtr::ConstructFromCode(type_->GetTypeCode());
        else if (slots.files)
            type = slots.files->IdentifyFile(name);
        else
            type = FileTypePtr::ConstructUnknown();
        // A project file aimed at the Images tab is reported and skipped, and the rest of the
        // batch goes on.
        if (imagesTab && !name.IsNull() && name->IsOfType(project)) {
            if (slots.reporter)
                slots.reporter->ReportFile(name, project, 13031, ReportSink::kReportOnly);
            continue;
        }
        if (!slots.files || !slots.files->CanOpenImage(name, type, slots.reporter))
            continue;
        auto* entry = new TAlbumEntry(FicNom(name, type));
        entry->MarkPendingOpen();
        entry->SetOpen(true);
        entries_.push_back(entry);
    }
    // The first run inserts through the same path as a redo, so both give the same order.
    Redo();
    return 1;
}

void AddGalleryFilesAction::Redo()
{
    CloseOpenNodes(folder_, kEntryKind);
    // Each entry goes right after the anchor (or at the top), so the last one ends up first: placed
    // from there on in that order, no entry moves one placed before it.
    const int anchor = anchor_ ? folder_.IndexOf(anchor_) : -1;
    // With the anchor at index 2 and files A, B, C, the loop puts C at 3, B at 4 and A at 5.
    // Without an anchor, or with one not found in the folder, places start at 0.
    size_t place = anchor >= 0 ? size_t(anchor) + 1 : 0;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        folder_.InsertAt(*e, place++);
        (*e)->SetOpen(true);
    }
    doc_.RefreshAllViews();
    applied_ = true;
}

void AddGalleryFilesAction::Undo()
{
    // The entries leave the folder but stay in the list, so that a redo can insert them again.
    for (TAlbumEntry* e : entries_) {
        e->DeleteView();
        folder_.Remove(e);
    }
    doc_.RefreshAllViews();
    applied_ = false;
}

// Drops undone entries for good. Thumbnail uses and requests are given up while the entry still
// exists, and the list is cleared so that the destructor does not delete the entries a second
// time.
void AddGalleryFilesAction::Discard()
{
    if (applied_)
        return;
    for (TAlbumEntry* e : entries_) {
        e->ReleaseThumbnails(doc_.GetFileStore());
        doc_.CancelThumbnails(e);
        delete e;
    }
    entries_.clear();
}

bool AddFilesToGallery(TAlbumDoc& doc, const std::vector<std::string>& names, const FileTypePtr& type,
                       int16_t typeChosen, const std::string& title)
{
    const bool projects = type.Get() && type->GetTypeCode() == kProjectType;
    TAlbumNode* tab = projects ? doc.FindProjectsTab() : doc.FindImagesTab();
    TAlbumNode* anchor = nullptr;
    TAlbumNode* folder = tab ? doc.ChooseAddFolder(projects, String(title.c_str()), &anchor) : nullptr;
    if (!folder || names.empty())
        return false;
    // A project type counts as chosen even when the caller passes 0, so those files are not
    // identified one by one.
    new AddGalleryFilesAction(doc, *folder, anchor, tab, names, type, projects || typeChosen != 0);  // posts itself
    return true;
}

void ReceiveIntoGallery(const std::vector<std::string>& paths, const std::string& title)
{
    TGalleryAccess* access = TGalleryAccess::Get();
    if (!access || paths.empty())
        return;
    access->ShowGallery();
    TAlbumDoc* doc = access->GetAlbumDoc();
    if (!doc)
        return;
    if (TAlbumWin* window = access->GetGalleryWindow())
        window->DoCommand(TAlbumWin::kOrganize, nullptr);
    // The organising step's card may have let a queued close of the Gallery run.
    if (!IsGalleryOpen() || access->GetAlbumDoc() != doc)
        return;
    const FileTypePtr project = FileTypePtr::ConstructFromCode(kProjectType);
    const NFSName first(paths.front().c_str());
    // The first path decides for the whole batch: if it is a project, all are added as projects;
    // if not, the null type leaves each file to be identified.
    const bool isProject = !first.IsNull() && first->IsOfType(project);
    AddFilesToGallery(*doc, paths, isProject ? project : FileTypePtr(), 0, title);
}
