/*
 * Holds the Gallery's album document: it loads and saves the album and its thumbnail database,
 * routes menu and button commands, and queues thumbnail drawing. Changes made by the commands here
 * go through Post, which runs an action, marks the document modified and enters it in the undo
 * history. Work that belongs to other windows or services is reached through the function slots of
 * GetGallerySlots, which are tested before use because a slot may be unset. Closing runs in a
 * fixed order shared by DoClose and CanCloseWindow: the Internet folder is taken out, title typing
 * is ended, the album is saved, and closeSaved_ then prevents a second save. The thumbnail
 * database is written in batches, and an open batch must be ended before that database is saved,
 * replaced or closed.
 */
#include "gallery/AlbumDoc.h"

#include "foundation/BinaryStream.h"
#include "foundation/ErrorReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/CMenuBar.h"
#include "framework/core/CController.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CSubview.h"
#include "framework/core/CWindow.h"
#include "framework/views/RemoveCachedImageTask.h"
#include "foundation/DataFolder.h"
#include "foundation/Preferences.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumTreeModel.h"
#include "win/SideFiles.h"
#include "layouts/app/AppViewFactory.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

constexpr long kUndoItem = 32026;
constexpr long kRedoItem = 172;
constexpr long kSelectAllItem = 32031;
constexpr long kSendMailItem = 285;  // Internet > Send E-mail
constexpr long kMailButton = 8508;   // the E-Mail button
constexpr long kScanButton = 211;    // the Scan/Camera button
constexpr long kPictraItem = 271;    // Internet > Pictra
constexpr long kNewFilmItem = 280;   // Internet > ZezudEzo... > Export Photos > New Film...
constexpr long kFirstFilmItem = 9400;  // Internet > ZezudEzo > the films, in the service's order
// Inclusive end of the range: commands 9400 to 9498 become film indexes 0 to 98.
constexpr long kLastFilmItem = 9498;
// Accepted and ignored: both dispatchers return on it without passing it to CDocument.
constexpr long kNoCommand = 20003;
constexpr long kEndTitleEditCommand = 8564;  // ends a folder title being typed

String Res(long id)
{
    String s;
    LoadResString(s, id);
    return s;
}

// Follows links, so a link whose target is gone counts as missing. A folder counts as existing
// too, which ThumbnailFileName relies on when it tests a parent folder.
bool FileExists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// A save with Shift and Ctrl held renames the entries' volume (and saves an unchanged album too).
bool ShiftAndControlHeld() { return GetAsyncKeyState(VK_SHIFT) < 0 && GetAsyncKeyState(VK_CONTROL) < 0; }

NFSName InFolder(const NFSName& folder, const char* name)
{
    return NFSName((NativePath(folder) + "/" + name).c_str());
}

// The title of an Undo or Redo item: the prefix, the step's name, then the accelerator text of
// the current title (from its first tab on).
RWCString StepTitle(const RWCString& current, long prefixId, const RWCString& name)
{
    // With a prefix text of "Undo ", the name "Add" and a current title of "Undo Move\tCtrl+Z",
    // the result is "Undo Add\tCtrl+Z". The old step name is dropped because nothing before the
    // tab is kept; a title without a tab gets no accelerator text.
    std::string title = Res(prefixId).CStr();
    title += name.data();
    const std::string now = current.data();
    const size_t tab = now.find('\t');
    if (tab != std::string::npos)
        title += now.substr(tab);
    return RWCString(title.c_str());
}

}  // namespace

GallerySlots& GetGallerySlots()
{
    // One set for the whole program, built at the first call. It is returned by reference, so a
    // function stored in it is seen by the later callers.
    static GallerySlots slots;
    return slots;
}

NFSName GalleryDataFolder()
{
    const std::string path = ProgramDataFolder();
    // The folder is made before its name is handed out, so callers can put files in it at once;
    // the name is then refreshed to take in a folder made just now.
    ownfile::MakeFolder(path);
    NFSName folder(path.c_str());
    folder->Refresh();
    return folder;
}

TAlbumDoc::TAlbumDoc(CApplication* application, long id) : TUndoDoc(application, id)
{
    store_ = std::make_unique<TGalleryFileStore>();
    // Without the class library there is no model and no controller. The document still works, and
    // RefreshAllViews and the destructor test controller_ for that case.
    if (CGlobalClassLib::Get()) {
        model_ = new AlbumTreeModel(&album_);
        controller_ = new CController(model_);
        controller_->AddSource(this);
    }
    album_.SetOpen(true);
}

TAlbumDoc::~TAlbumDoc()
{
    // Discarded actions release their thumbnails in the store and their requests: while both live.
    TrimUndo(0);
    TrimRedo(0);
    // The queue goes before the batch is ended, and the batch before store_ is reset, because
    // EndThumbnailBatch reaches the database through store_.
    drawQueue_.reset();
    EndThumbnailBatch();
    if (controller_) {
        controller_->RemoveSource(this);
        delete controller_;
    }
    store_.reset();
    // Set only while the Internet folder is out of the tree, when the document owns it; otherwise
    // it is null and the delete does nothing.
    delete internet_;
}

short TAlbumDoc::BuildWindow()
{
    // The window comes from the document's description (1100 in 1099).
    EnsureViewFactory()->CreateWindows(this, kDescriptionId, 0, &windows_);
    // Success is judged by the windows the document now has, so a description that yields none
    // makes this return 0.
    return HasWindows() ? 1 : 0;
}

// ---- loading and saving ----

NFSName TAlbumDoc::ThumbnailFileName()
{
    const NFSName folder = GalleryDataFolder();
    const std::string fallback = NativePath(InFolder(folder, "ThumbFile"));
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefUser);
    // Without the preferences section the default path is used and nothing is stored.
    if (!paths)
        return NFSName(fallback.c_str());
    String stored;
    paths->ReadString(String("ThumbFile"), stored, String(fallback.c_str()));
    std::string path = stored.CStr();
    const size_t slash = path.rfind('/');
    // "/home/a/ThumbFile" gives "/home/a" and "/ThumbFile" gives "/". A path without a slash also
    // gives "/", but the test for a leading slash below rejects it.
    const std::string parent = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    // The stored path must be absolute and its folder must exist; the file itself may still be
    // missing. A path that fails, for example one on a disk no longer mounted, is replaced by the
    // default in the preferences too, so the old setting is not tried again next time.
    if (path.empty() || path[0] != '/' || !FileExists(parent)) {
        paths->WriteString(String("ThumbFile"), String(fallback.c_str()));
        path = fallback;
    }
    return NFSName(path.c_str());
}

void TAlbumDoc::MoveDamagedAside()
{
    const NFSName file = store_->GetFile();
    const std::string path = NativePath(file);
    std::string aside = path + ".damaged";
    // Looks for a free name so that an earlier damaged album is not overwritten:
    // "AlbumFile.damaged" first, then "AlbumFile.damaged-2", "AlbumFile.damaged-3" and so on.
    for (int n = 2; FileExists(aside); ++n)
        aside = path + ".damaged-" + std::to_string(n);
    // The store's stream is closed before its file is renamed; otherwise it would stay attached to
    // the file that was moved away.
    if (SmartPtr<DataStream> s = store_->GetStream(); s.Get())
        s->Close();
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        damaged_ = NFSName(aside.c_str());
    file->Refresh();
    // The store is given the same name again, so that it starts over with whatever now bears that
    // name and not with the file moved aside.
    store_->SetFile(file);
}

// A name of the Gallery's files that holds no regular file (a FIFO, a device, a socket, a folder)
// is reported and moved aside, so that the Gallery goes on with an empty file of that name.
void TAlbumDoc::SetAsideIfNotAFile(const NFSName& file)
{
    const std::string path = NativePath(file);
    const outsidefile::Kind kind = outsidefile::KindOf(path.c_str());
    // Only these two kinds are moved aside. Links pass here; LoadGallery deals with a link in
    // place of the thumbnail file itself.
    if (kind != outsidefile::kSpecial && kind != outsidefile::kFolder)
        return;
    // Copied into a std::string because the String that Res returns is gone at the end of the
    // statement.
    const std::string text = Res(20100).CStr();
    char message[2048];
    std::snprintf(message, sizeof message, text.c_str(), path.c_str());
    // The finished message is passed as an argument and not as the format, so a percent sign in
    // the path is printed as it is.
    xvt_dm_post_warning("%s", message);
    ownfile::SetAside(path);
    file->Refresh();
}

bool TAlbumDoc::LoadGallery()
{
    // Cleared first, because the copying of the template below may set it again and the return
    // value is read from it.
    SetModified(0);
    const NFSName folder = GalleryDataFolder();
    const NFSName albumFile = InFolder(folder, "AlbumFile");
    const NFSName templateFile = InFolder(folder, "TemplateFile");
    const NFSName thumbFile = ThumbnailFileName();
    for (const NFSName& f : {albumFile, templateFile, thumbFile})
        SetAsideIfNotAFile(f);
    // The thumbnail database is updated in place: a link of its name is replaced, never written through.
    if (ownfile::KindOf(NativePath(thumbFile)) == ownfile::kLink) {
        ::unlink(NativePath(thumbFile).c_str());
        thumbFile->Refresh();
    }
    // The template serves only when there is no album yet. The document then counts as modified,
    // and this load returns false.
    if (!FileExists(NativePath(albumFile)) && FileExists(NativePath(templateFile))) {
        templateFile->CopyTo(albumFile);
        albumFile->Refresh();
        SetModified(1);
    }
    store_->SetFile(albumFile);
    ownfile::MakePrivate(NativePath(albumFile));
    if (SmartPtr<DataStream> s = store_->GetStream(); s.Get()) {
        // Taken before the read, so that a result of 2 can be told apart: from an empty file it is
        // accepted as an empty album, from a file with content it means the file must be kept
        // aside.
        const int32_t length = s->Size();
        const int read = ReadAlbumFile(album_, *s);
        // A damaged album, or a file that is not an album, is kept aside: the next save must not
        // overwrite what may still be recovered from it.
        if (read == 1 || (read == 2 && length > 0)) {
            xvt_dm_post_warning("%s", Res(20046).CStr());
            MoveDamagedAside();
        }
    }
    album_.SetOpen(true);
    // A batch still open belongs to the database opened earlier, so it is ended before another one
    // takes its place in the store.
    EndThumbnailBatch();
    store_->OpenThumbnails(thumbFile, GetGallerySlots().thumbnailMaker);
    ownfile::MakePrivate(NativePath(thumbFile));
    // Clears the album's own flag only. The document's flag keeps the mark set when the template
    // was copied.
    album_.SetModified(false);
    return IsModified() == 0;
}

bool TAlbumDoc::SaveGallery()
{
    // Writes out the index of thumbnails drawn so far before the album that refers to them is
    // saved.
    EndThumbnailBatch();
    bool portable = false;
    // Asked only when there is an entry to rename; the prompt takes its default volume from the
    // first entry.
    if (ShiftAndControlHeld() && album_.FindNextEntry(kEntryKind, nullptr, AcceptAllTest::Get(), AcceptAllTest::Get()))
        portable = AskAndRenameVolume();
    // Holds for this one write. It is switched off again below whether or not the save succeeds.
    if (portable)
        album_.SetPortableNames(true);
    bool ok = false;
    if (store_->BeginSave()) {
        SmartPtr<DataStream> current = store_->GetStream();
        // The existing album's stream is handed to the write beside the new one, so it is rewound
        // first; it may be null.
        if (current.Get())
            current->Seek(0, 0);
        SmartPtr<DataStream> target = store_->GetSaveStream();
        const int failed = album_.Write(*target, current.Get());
        // Lets go of the save stream before EndSave finishes or drops the new file.
        target = {};
        // Called after a failed write too, with a nonzero argument, so that a save once begun is
        // always ended. It returns 0 on success.
        ok = store_->EndSave(failed != 0) == 0;
    }
    if (portable)
        album_.SetPortableNames(false);
    if (ok) {
        // A successful save empties the undo history, so steps from before it can't be undone.
        // After a failed save the history and the album's modified flag are left as they were.
        ClearHistory();
        album_.SetModified(false);
    }
    return ok;
}

void TAlbumDoc::TellSaveFailure()
{
    const int32_t error = store_->SaveError();
    // Only a full disk is told apart; any other save error is reported as a write error. Without a
    // reporter nothing is shown.
    if (ErrorReporter* reporter = GetErrorReporter())
        reporter->Run(store_->GetFile(), FileTypePtr::ConstructUnknown(), error == kErrDiskFull ? kErrDiskFull : kErrWrite,
                      0);
}

// ---- closing ----

void TAlbumDoc::RemoveInternetFolder()
{
    // The folder is already out, from an earlier call whose save has not settled it yet. Taking it
    // out twice would lose the remembered place.
    if (internet_)
        return;
    TAlbumNode* tab = FindImagesTab();
    TAlbumNode* folder = tab ? FindFolder(tab, String("Internet")) : nullptr;
    if (!folder)
        return;
    TAlbumNode* parent = nullptr;
    // The same search as before, repeated to learn the parent: the folder may lie deeper than
    // directly below the tab, and it must be removed from the node that holds it.
    tab->FindNextEntry(kFolderKind, nullptr, AcceptAllTest::Get(), TitleTest(String("Internet")), &parent);
    if (!parent)
        return;
    folder->DeleteDescendantViews();
    folder->DeleteView();
    // Read before the removal, since the parent has no index for the folder afterwards.
    // SaveForClose needs it to put the folder back.
    internetIndex_ = parent->IndexOf(folder);
    parent->Remove(folder);
    // From here the document owns the folder, until SaveForClose deletes it or returns it to the
    // tree.
    internet_ = folder;
    internetTab_ = parent;
}

short TAlbumDoc::SaveForClose()
{
    bool ok = true;
    // Both flags count: the document's is set by posted actions, the album's by changes to its
    // nodes and by the close itself. Holding Shift and Ctrl forces a save so that the volume
    // prompt can appear.
    if (IsModified() || album_.IsModified() || ShiftAndControlHeld()) {
        ok = SaveGallery();
        if (!ok) {
            const std::string text = Res(17516).CStr();
            const int answer =
                xvt_dm_post_ask(Res(17518).CStr(), Res(18904).CStr(), nullptr, "%s", text.c_str());
            // Answer 1 gives up the changes and lets the close go on without a save. Any other
            // answer returns 0 and keeps the Gallery open.
            if (answer == 1) {
                ClearHistory();
                album_.SetModified(true);
                ok = true;
            }
        }
    }
    if (internet_) {
        if (ok) {
            // The folder leaves for good: its thumbnail uses go with it.
            internet_->ReleaseThumbnails(*store_);
            // The queue must drop its requests for these entries before they are deleted, or it
            // would keep pointers to freed memory.
            CancelThumbnails(internet_);
            delete internet_;
        } else {
            // Kept open: the folder goes back where it was.
            internetTab_->InsertAt(internet_, size_t(std::max(internetIndex_, 0)));
        }
        // Cleared on both paths: the folder is now either deleted or owned by the tree again, and
        // a pointer kept here would be deleted once more by the destructor.
        internet_ = nullptr;
        internetTab_ = nullptr;
    }
    return ok ? 1 : 0;
}

// A folder title being typed is finished (command 8564 to the view with the key focus in each of
// the document's windows), so that the save keeps it.
void TAlbumDoc::EndTitleEdits()
{
    const RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<CWindow*>(static_cast<CObjectRWC*>(windows->at(i))))
            if (CView* focus = CSubview::GetDeepestKeyFocus(w))
                focus->DoCommand(kEndTitleEditCommand, nullptr);
}

short TAlbumDoc::DoClose()
{
    // A close that the closing of the last window agreed to has saved already.
    if (!closeSaved_) {
        // The Internet folder leaves before the save, so it is not written with the album. Titles
        // are ended before the save as well, and the album is marked modified so that SaveForClose
        // does save.
        RemoveInternetFolder();
        EndTitleEdits();
        album_.SetModified(true);
        if (!SaveForClose())
            return 0;
        closeSaved_ = true;
    }
    const short closed = CDocument::DoClose();
    // The base class refused to close, so the Gallery lives on and may change; the next close has
    // to save again.
    if (!closed)
        closeSaved_ = false;
    return closed;
}

// The Gallery's last window (its close box) closes the Gallery: the album is saved first, as
// Close Gallery saves it, so that a failed save kept open keeps the window too.
short TAlbumDoc::CanCloseWindow(CWindow*)
{
    // With two or more windows the document stays open after this one goes, so there is nothing to
    // save yet. With closeSaved_ set the save has been done.
    if (closeSaved_ || HasWindows() >= 2)
        return 1;
    RemoveInternetFolder();
    EndTitleEdits();
    album_.SetModified(true);
    if (!SaveForClose())
        return 0;
    // DoClose, when it follows, sees this and does not save a second time. Post clears it when a
    // new action comes in between.
    closeSaved_ = true;
    return 1;
}

// ---- menus and commands ----

void TAlbumDoc::UpdateMenus(CMenuBar* bar)
{
    CDocument::UpdateMenus(bar);
    if (!bar)
        return;
    RWCString name;
    if (bar->HasItem(short(kUndoItem))) {
        if (CanUndo())
            GetUndoName(name);
        bar->SetItemTitle(short(kUndoItem), StepTitle(bar->GetItemTitle(short(kUndoItem)), 17998, name));
        bar->SetItemEnabled(short(kUndoItem), CanUndo() != 0);
    }
    // Emptied so that the name of the undo step does not show in the Redo item when there is
    // nothing to redo.
    name = RWCString();
    if (bar->HasItem(short(kRedoItem))) {
        if (CanRedo())
            GetRedoName(name);
        bar->SetItemTitle(short(kRedoItem), StepTitle(bar->GetItemTitle(short(kRedoItem)), 17996, name));
        bar->SetItemEnabled(short(kRedoItem), CanRedo() != 0);
    }
}

void TAlbumDoc::DoMenuCommand(long command, short shift, short control)
{
    // Only the low 16 bits choose the command: 0x1011D is handled as 0x011D, which is 285. The
    // base class still receives the full value.
    switch (command & 0xFFFF) {
    case kUndoItem: Undo(); return;
    case kRedoItem: Redo(); return;
    case kSelectAllItem: SelectAll(); return;
    case kSendMailItem:
        if (GetGallerySlots().sendByMail)
            GetGallerySlots().sendByMail(*this);
        return;
    case kPictraItem:
        if (GetGallerySlots().shareWithPictra)
            GetGallerySlots().shareWithPictra(*this);
        return;
    case kNewFilmItem:
        if (GetGallerySlots().sendToNewFilm)
            GetGallerySlots().sendToNewFilm(*this);
        return;
    case kNoCommand: return;
    default:
        if ((command & 0xFFFF) >= kFirstFilmItem && (command & 0xFFFF) <= kLastFilmItem) {
            if (GetGallerySlots().sendToFilm)
                GetGallerySlots().sendToFilm(*this, (command & 0xFFFF) - kFirstFilmItem);
            return;
        }
        CDocument::DoMenuCommand(command, shift, control);
    }
}

void TAlbumDoc::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    // A null entry stands for the selection: opening and inserting take every selected entry,
    // substituting takes the first one.
    case 8501: OpenEntries(nullptr); return;
    case 8502: InsertEntries(nullptr); return;
    case 8503: SubstituteEntry(nullptr); return;
    case 8563: CreateAlbum(); return;
    case 197: RemoveSelection(); return;
    case kScanButton: ScanIntoFolder(); return;
    case kMailButton:
        if (GetGallerySlots().sendByMail)
            GetGallerySlots().sendByMail(*this);
        return;
    case kNoCommand: return;
    default: CDocument::DoCommand(command, data);
    }
}

// ---- queries ----

TAlbumNode* TAlbumDoc::GetOpenTab(TAlbumNode** parent)
{
    // A start of nullptr gives the first match. The loops below pass the last match back in to get
    // the next one, until null comes back.
    return album_.FindNextEntry(kTabKind, nullptr, IsOpenTest::Get(), IsOpenTest::Get(), parent);
}

TAlbumNode* TAlbumDoc::GetOpenFolder(TAlbumNode** parent)
{
    return album_.FindNextEntry(kFolderKind, nullptr, IsOpenTest::Get(), IsOpenTest::Get(), parent);
}

TAlbumNode* TAlbumDoc::GetOpenEntry(TAlbumNode** parent)
{
    return album_.FindNextEntry(kEntryKind, nullptr, IsOpenTest::Get(), IsOpenTest::Get(), parent);
}

TAlbumNode* TAlbumDoc::FindImagesTab(TAlbumNode** parent)
{
    // The tab is recognised by its title, the text of string 1270. ScanIntoFolder compares with
    // the same string, so the two must change together.
    return album_.FindNextEntry(kTabKind, nullptr, AcceptAllTest::Get(), TitleTest(Res(1270)), parent);
}

TAlbumNode* TAlbumDoc::FindProjectsTab(TAlbumNode** parent)
{
    return album_.FindNextEntry(kTabKind, nullptr, AcceptAllTest::Get(), TitleTest(Res(1300)), parent);
}

TAlbumNode* TAlbumDoc::FindFolder(TAlbumNode* tab, const String& title)
{
    return tab ? tab->FindNextEntry(kFolderKind, nullptr, AcceptAllTest::Get(), TitleTest(title)) : nullptr;
}

TAlbumNode* TAlbumDoc::ChooseAddFolder(bool project, const String& title, TAlbumNode** anchor)
{
    // Cleared at once, so the caller gets null when there is no tab and when the folder is empty
    // or new.
    if (anchor)
        *anchor = nullptr;
    TAlbumNode* tab = project ? FindProjectsTab() : FindImagesTab();
    if (!tab)
        return nullptr;
    String name = title;
    if (name.IsEmpty()) {
        // "My %s" with "Photos" or "Projects".
        char made[256];
        // The strings returned by Res live until the end of this statement, which is long enough
        // for the CStr pointers used in it. A result longer than 255 characters is cut.
        std::snprintf(made, sizeof made, Res(1222).CStr(), Res(project ? 1334 : 1004).CStr());
        name = String(made);
    }
    // Folders directly below the tab are closed first, so that the chosen one ends up as the only
    // open folder among them.
    for (TAlbumNode* child : tab->Children())
        if (child->IsKind(kFolderKind) && child->IsOpen())
            child->SetOpen(false);
    TAlbumNode* folder = FindFolder(tab, name);
    if (!folder) {
        folder = new TAlbumFolder(name);
        // Shown open, without a rename: the files come from another window, which keeps the keys.
        folder->MarkPendingOpen(false);
        tab->InsertAt(folder, tab->ChildCount());
    }
    folder->SetOpen(true);
    // The last child is the place to add after, so that new files follow what the folder already
    // holds.
    if (anchor && folder->ChildCount() > 0)
        *anchor = folder->ChildAt(folder->ChildCount() - 1);
    return folder;
}

int TAlbumDoc::CountOpenEntries()
{
    int n = 0;
    for (TAlbumNode* e = nullptr;
         (e = album_.FindNextEntry(kEntryKind, e, IsOpenTest::Get(), IsOpenTest::Get())) != nullptr;)
        ++n;
    return n;
}

void TAlbumDoc::SelectAll()
{
    TAlbumNode* folder = nullptr;
    // The first selected entry decides the folder. With nothing selected there is no folder to
    // work on and the command does nothing.
    if (!GetOpenEntry(&folder) || !folder)
        return;
    for (TAlbumNode* e = nullptr;
         (e = folder->FindNextEntry(kEntryKind, e, IsOpenTest::Get(), AcceptAllTest::Get())) != nullptr;)
        e->SetOpen(true);
    RefreshAllViews();
}

void TAlbumDoc::RefreshAllViews()
{
    // While views are held the refresh is only noted, so that many changes cost one redraw;
    // ReleaseViews makes up for it.
    if (viewHolds_ > 0) {
        refreshOwed_ = true;
        return;
    }
    refreshOwed_ = false;
    if (controller_)
        controller_->Update(this, 0, model_);
}

void TAlbumDoc::ReleaseViews()
{
    // Holds nest: with a count of 2 the first release only lowers it to 1, and the second does the
    // owed refresh, if there is one. An extra release can't take the count below zero.
    if (viewHolds_ > 0 && --viewHolds_ == 0 && refreshOwed_)
        RefreshAllViews();
}

// ---- commands ----

void TAlbumDoc::Post(TCommand* action)
{
    // Without the application's queue the action runs at once and enters the history.
    if (!action || action->GetOwner())
        return;
    // The album is about to change, so a save made for an earlier close no longer covers it.
    closeSaved_ = false;
    // Recorded before Do and SetModified, so it holds the state from before this action.
    action->savedModified = IsModified();
    // A nonzero result passes the action to the history. Otherwise it is discarded and deleted
    // here, so a caller must not use its pointer after Post.
    if (action->Do()) {
        SetModified(1);
        DoAction(action);
    } else {
        action->Discard();
        delete action;
    }
}

void TAlbumDoc::ScanIntoFolder()
{
    GallerySlots& slots = GetGallerySlots();
    TAlbumNode* tab = GetOpenTab();
    TAlbumNode* folder = GetOpenFolder();
    // Scans are added only to an open folder while the open tab is the one titled with string
    // 1270, and both scan slots must be set.
    if (!tab || !folder || std::string(tab->GetTitle().CStr()) != Res(1270).CStr() || !slots.selectedScanSource ||
        !slots.scanFromSource)
        return;
    const int at = slots.selectedScanSource(*this);
    // A negative index means no choice. The upper bound protects the lookup, which comes last in
    // the condition for that reason.
    if (at < 0 || std::size_t(at) >= scanSources_.size() || scanSources_[std::size_t(at)].kind == 1)
        return;
    std::vector<GallerySlots::ScannedFile> files;
    if (!slots.scanFromSource(*this, scanSources_[std::size_t(at)].value, &files) || files.empty())
        return;
    // Every file goes right after the folder's last entry from before the scan: added from the
    // last to the first, they keep the order they were scanned in.
    TAlbumNode* after = folder->ChildCount() > 0 ? folder->ChildAt(folder->ChildCount() - 1) : nullptr;
    HoldViews();
    // With X as the last entry and scans a, b, c, the folder grows as X c, then X b c, then X a b
    // c. The anchor stays the same for each of them.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        Post(new AddAlbumEntryAction(*this, *folder, after, NFSName(it->name.c_str()),
                                     FileTypePtr::ConstructFromCode(it->type), AddAlbumEntryAction::kAddImage));
        if (slots.imageCache && !it->cacheFile.empty()) {
            auto* forget = new RemoveCachedImageTask(this, slots.imageCache(), NFSName(it->cacheFile.c_str()));
            // Without the application's queue it runs at once, as the actions do.
            if (!forget->GetOwner()) {
                forget->Do();
                delete forget;
            }
        }
    }
    ReleaseViews();
    RefreshAllViews();
}

void TAlbumDoc::CreateAlbum()
{
    if (TAlbumNode* tab = GetOpenTab())
        Post(new CreateAlbumAction(*this, *tab));
}

void TAlbumDoc::RemoveSelection()
{
    TAlbumNode* folder = nullptr;
    // Selected entries come first: while one is selected the folder itself is not removed, even
    // when the slot that removes images is unset.
    if (TAlbumNode* entry = GetOpenEntry(&folder)) {
        auto* f = dynamic_cast<TAlbumFolder*>(folder);
        if (f && GetGallerySlots().removeImages)
            GetGallerySlots().removeImages(*this, *f, *static_cast<TAlbumEntry*>(entry));
        return;
    }
    TAlbumNode* tab = nullptr;
    if (TAlbumNode* open = GetOpenFolder(&tab); open && tab)
        Post(new RemoveFolderAction(*this, *tab, *open));
}

// The given entry, or without one every selected entry of the open folders, in order.
static std::vector<TAlbumEntry*> EntryOrSelected(TAlbum& album, TAlbumEntry* entry)
{
    std::vector<TAlbumEntry*> list;
    if (entry) {
        list.push_back(entry);
    } else {
        for (TAlbumNode* e = nullptr;
             (e = album.FindNextEntry(kEntryKind, e, IsOpenTest::Get(), IsOpenTest::Get())) != nullptr;)
            list.push_back(static_cast<TAlbumEntry*>(e));
    }
    return list;
}

void TAlbumDoc::OpenEntries(TAlbumEntry* entry)
{
    const GallerySlots& slots = GetGallerySlots();
    if (slots.holdService)
        slots.holdService();
    // The callback runs once, just before the first entry that is really opened. Entries skipped
    // because of a limit or a declined question do not trigger it.
    const bool project = OpenEntryList(EntryOrSelected(album_, entry), [this, &slots](TAlbumEntry& first) {
        if (slots.restoreWidths)
            slots.restoreWidths(*this);
        if (!first.IsPhoto() && slots.showCueCard)
            slots.showCueCard(*this, "aaac");
    });
    if (slots.releaseService)
        slots.releaseService();
    if (project && slots.showImagesTab)
        slots.showImagesTab(*this);
}

void TAlbumDoc::InsertEntries(TAlbumEntry* entry)
{
    const GallerySlots& slots = GetGallerySlots();
    std::vector<TAlbumEntry*> list = EntryOrSelected(album_, entry);
    if (list.empty() || !slots.documentCount || slots.documentCount() <= 2 || !slots.projectWindow ||
        !slots.insertFiles)
        return;
    CWindow* project = slots.projectWindow();
    if (!project)
        return;
    if (slots.restoreWidths)
        slots.restoreWidths(*this);
    // Each entry keeps its own file type: a run of entries of one type goes in together.
    std::vector<std::string> files;
    uint32_t runType = 0;
    // For entries of types A, A, B, A this makes three calls, with two files, one file and one
    // file, so the order of the selection is kept. An entry without a name or with a missing file
    // is skipped without ending the run.
    for (TAlbumEntry* e : list) {
        NFSName name = e->GetFileName();
        if (name.IsNull())
            continue;
        name->Refresh();
        const std::string path = NativePath(name);
        if (!name->Exists()) {
            xvt_dm_post_error(Res(20014).CStr(), path.c_str());
            continue;
        }
        const FileTypePtr type = e->GetFileType();
        const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
        if (!files.empty() && code != runType) {
            slots.insertFiles(project, files, runType);
            files.clear();
        }
        runType = code;
        files.push_back(path);
    }
    // The last run has no following entry to send it off, so it goes in here.
    if (!files.empty())
        slots.insertFiles(project, files, runType);
}

void TAlbumDoc::SubstituteEntry(TAlbumEntry* entry)
{
    const GallerySlots& slots = GetGallerySlots();
    if (!entry)
        entry = static_cast<TAlbumEntry*>(GetOpenEntry());
    if (!entry || !entry->IsPhoto() || !slots.documentCount || slots.documentCount() < 3 || !slots.projectWindow ||
        !slots.selectedObjects || !slots.substituteFile)
        return;
    CWindow* project = slots.projectWindow();
    // The substitution needs exactly one selected object in the project, so that there is no doubt
    // about what is replaced.
    if (!project || slots.selectedObjects(project) != 1)
        return;
    if (slots.restoreWidths)
        slots.restoreWidths(*this);
    NFSName name = entry->GetFileName();
    if (name.IsNull())
        return;
    name->Refresh();
    const std::string path = NativePath(name);
    if (!name->Exists()) {
        xvt_dm_post_error(Res(20014).CStr(), path.c_str());
        return;
    }
    const FileTypePtr type = entry->GetFileType();
    slots.substituteFile(project, path, type.Get() ? type->GetTypeCode() : kUnknownTypeCode);
}

bool TAlbumDoc::OpenEntryList(const std::vector<TAlbumEntry*>& list, const std::function<void(TAlbumEntry&)>& firstOpened)
{
    const GallerySlots& slots = GetGallerySlots();
    bool first = true;
    bool project = false;
    for (TAlbumEntry* e : list) {
        // Both counts are asked again for each entry, because opening the one before may have
        // raised them. An entry over the limit is skipped and the loop goes on, so the message can
        // appear several times.
        if (slots.projectCount && slots.projectCount() >= 4) {
            xvt_dm_post_message("%s", Res(18944).CStr());
            continue;
        }
        if (slots.documentCount && slots.documentCount() >= 3) {
            const std::string text = Res(20048).CStr();
            // An answer of 0 opens the entry; any other answer skips this entry alone.
            if (xvt_dm_post_ask(Res(1716).CStr(), Res(1188).CStr(), nullptr, "%s", text.c_str()) != 0)
                continue;
        }
        if (first && firstOpened)
            firstOpened(*e);
        first = false;
        project = project || !e->IsPhoto();
        if (slots.openEntry)
            slots.openEntry(*this, *e);
    }
    return project;
}

// ---- thumbnail requests ----

void TAlbumDoc::RequestThumbnail(TAlbumEntry* entry, int16_t width, int16_t height)
{
    // The queue is made at the first request. Without the slot that makes it, requests are dropped
    // silently.
    if (!drawQueue_ && GetGallerySlots().makeDrawQueue)
        drawQueue_.reset(GetGallerySlots().makeDrawQueue());
    if (!drawQueue_ || !entry)
        return;
    entry->SetDrawHost(this);
    drawQueue_->Add(entry, 0, width, height);
}

void TAlbumDoc::CancelThumbnails(TAlbumNode* node)
{
    if (!drawQueue_)
        return;
    if (auto* entry = dynamic_cast<TAlbumEntry*>(node))
        drawQueue_->Remove(entry);
    // Covers the entries at any depth below the node, besides the node itself when it is an entry.
    // The node must not be null once a queue exists.
    for (TAlbumNode* e = nullptr;
         (e = node->FindNextEntry(kEntryKind, e, AcceptAllTest::Get(), AcceptAllTest::Get())) != nullptr;)
        if (auto* entry = dynamic_cast<TAlbumEntry*>(e))
            drawQueue_->Remove(entry);
    // With the queue empty no further draw will come to end the batch, so it is ended here.
    if (drawQueue_->Count() == 0)
        EndThumbnailBatch();
}

void TAlbumDoc::DrawQueuedEntry(TAlbumEntry& entry, int16_t width, int16_t height)
{
    // The requests drawn until the queue runs dry share one write of the thumbnail index.
    TThumbnailFile* db = store_->GetThumbnailFile();
    // Started by the first draw and left open for the following ones; the flag keeps a second
    // BeginBatch from being issued.
    if (db && !thumbnailBatch_) {
        db->BeginBatch();
        thumbnailBatch_ = true;
    }
    entry.RefreshThumbnail(*store_, width, height);
    // This was the last request, so the index is written now.
    if (PendingThumbnailRequests() == 0)
        EndThumbnailBatch();
}

void TAlbumDoc::EndThumbnailBatch()
{
    // May be called at any time: it does nothing unless a batch is open. Loading, saving, volume
    // renaming and the destructor rely on that.
    if (!thumbnailBatch_)
        return;
    thumbnailBatch_ = false;
    if (TThumbnailFile* db = store_->GetThumbnailFile())
        db->EndBatch();
}

// ---- volume renaming ----

bool TAlbumDoc::AskAndRenameVolume()
{
    auto* first = static_cast<TAlbumEntry*>(
        album_.FindNextEntry(kEntryKind, nullptr, AcceptAllTest::Get(), AcceptAllTest::Get()));
    if (!first)
        return false;
    char buffer[256] = {};
    if (!first->GetFileName().IsNull()) {
        NFSName root;
        first->GetFileName()->GetRoot(root);
        MBString name;
        if (!root.IsNull())
            root->GetColonPath(name);
        std::string text = name.CStr();
        // The prompt shows the volume without its colon, "Disk" for "Disk:"; the colon is added
        // again to what was typed.
        if (!text.empty() && text.back() == ':')
            text.pop_back();
        std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    }
    // A cancelled prompt cancels the renaming: the save goes on as a normal one.
    if (!xvt_dm_post_string_prompt("Volume Name to replace :", buffer, sizeof buffer))
        return false;
    const std::string oldName = std::string(buffer) + ":";
    // The buffer still holds the old name, so the second prompt starts from it.
    if (!xvt_dm_post_string_prompt("New Volume Name :", buffer, sizeof buffer))
        return false;
    const std::string newName = std::string(buffer) + ":";
    const NFSName oldVolume = MakeFileName(MBString(oldName.c_str()), 0);
    const NFSName newVolume = MakeFileName(MBString(newName.c_str()), 0);
    if (oldVolume.IsNull() || newVolume.IsNull())
        return false;
    return RenameVolume(oldVolume, newVolume);
}

bool TAlbumDoc::RenameVolume(const NFSName& oldVolume, const NFSName& newVolume)
{
    if (!album_.FindNextEntry(kEntryKind, nullptr, AcceptAllTest::Get(), AcceptAllTest::Get()))
        return false;
    const NFSName thumbFile = ThumbnailFileName();
    // The new database is built under a second name beside the old one, which stays in use as the
    // source of the copies until the rename.
    const NFSName replacement = TGalleryFileStore::ReplacementName(thumbFile);
    const std::string thumbPath = NativePath(thumbFile);
    const std::string newPath = NativePath(replacement);
    ::unlink(newPath.c_str());
    replacement->Refresh();
    TThumbnailMaker* maker = GetGallerySlots().thumbnailMaker;
    auto rebuilt = std::make_unique<TPathOnlyThumbnailFile>(replacement, maker);
    // Without the new database nothing is renamed: the album keeps its names and volumes.
    if (!rebuilt->IsOpen())
        return false;
    rebuilt->MakeIndex();
    rebuilt->BeginBatch();
    // What is still pending for the old database is written before its thumbnails are copied.
    EndThumbnailBatch();
    replacement->SetHidden(1);
    // Entries on other volumes are copied too, because the new database replaces the whole old
    // one. Only names whose root is the old volume change: "Old:Pics:a" becomes "New:Pics:a".
    for (TAlbumNode* n = nullptr;
         (n = album_.FindNextEntry(kEntryKind, n, AcceptAllTest::Get(), AcceptAllTest::Get())) != nullptr;) {
        auto* entry = static_cast<TAlbumEntry*>(n);
        TThumbnailCopyRequest request;
        request.target = rebuilt.get();
        const NFSName name = entry->GetFileName();
        if (!name.IsNull()) {
            NFSName root;
            name->GetRoot(root);
            if (!root.IsNull() && root.Equals(oldVolume)) {
                const MBString relative = root->GetRelativeColonPath(name);
                request.newName = MakeFileNameRelative(newVolume, relative, 0);
            }
        }
        if (!entry->CopyThumbnailTo(request, *store_)) {
            // No thumbnail to copy: the entry still moves, and holds no place in the new database.
            entry->SetThumbnailPosition(0);
            if (!request.newName.IsNull())
                entry->SetFileName(request.newName);
        }
        entry->SetModified(true);
    }
    rebuilt->EndBatch();
    // Flushed and closed before the rename, so the complete file is what takes over the name.
    if (DataStream* s = rebuilt->GetStream())
        s->Flush();
    rebuilt.reset();
    // The rebuilt database replaces the old one in one rename; the old one is never deleted first.
    store_->OpenThumbnails(NFSName(), maker);
    if (std::rename(newPath.c_str(), thumbPath.c_str()) != 0)
        ::unlink(newPath.c_str());
    ownfile::MakePrivate(thumbPath);
    replacement->Refresh();
    thumbFile->Refresh();
    store_->OpenThumbnails(thumbFile, maker);
    return true;
}
