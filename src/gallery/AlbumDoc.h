#pragma once
// The Gallery document: the album tree and its files. It loads the album when the Gallery is
// first shown, saves it on close, and carries out every change of the album as an undoable action.
// The album, its template and the default thumbnail database lie in the program's writable data
// folder; the thumbnail database follows the "ThumbFile" preference of "Paths".

#include <functional>
#include <memory>

#include "framework/views/TUndoDoc.h"
#include "gallery/AlbumTree.h"
#include "gallery/GalleryFileStore.h"
#include "layouts/app/LayoutBindings.h"

class CController;
class ImageCache;
class CWindow;
class AlbumTreeModel;
class TAlbumDoc;

// Services of higher folders that the Gallery document uses; filled at start-up. An empty slot
// means the service is not there.
struct GallerySlots {
    // Project documents in existence, and documents the application holds.
    int (*projectCount)() = nullptr;
    int (*documentCount)() = nullptr;
    // Opens an entry's file in a new canvas.
    void (*openEntry)(TAlbumDoc& doc, TAlbumEntry& entry) = nullptr;
    // Makes and posts the "Remove Image" action for the open entries of a folder.
    void (*removeImages)(TAlbumDoc& doc, TAlbumFolder& folder, TAlbumEntry& entry) = nullptr;
    // Renders photo files for the thumbnail database.
    TThumbnailMaker* thumbnailMaker = nullptr;
    // Sends the open photos by e-mail (Send E-mail, the E-Mail button).
    void (*sendByMail)(TAlbumDoc& doc) = nullptr;
    // Hands the open photos to the photo-sharing client (Internet > Pictra).
    void (*shareWithPictra)(TAlbumDoc& doc) = nullptr;
    // Sends the open photos as a new film of the online service (Internet > ZezudEzo > New Film...),
    // or adds them to the service's film of that place in its list (the film's item).
    void (*sendToNewFilm)(TAlbumDoc& doc) = nullptr;
    void (*sendToFilm)(TAlbumDoc& doc, long index) = nullptr;
    // Scan/Camera: the position selected in the window's list of scanning sources (-1: none).
    int (*selectedScanSource)(TAlbumDoc& doc) = nullptr;
    // Picks the source of that number and scans; the acquired files in acquisition order.
    struct ScannedFile {
        std::string name;
        uint32_t type = 0;
        std::string cacheFile;
    };
    bool (*scanFromSource)(TAlbumDoc& doc, int32_t source, std::vector<ScannedFile>* files) = nullptr;
    // The image cache of the file services: a scanned file's cached copy leaves it once added.
    ImageCache* (*imageCache)() = nullptr;
    // The project window the Insert and Substitute buttons act on: the last project window of the
    // desktop's list; null when there is none.
    CWindow* (*projectWindow)() = nullptr;
    // Gives each Gallery window its own width back before a project window takes the photos.
    void (*restoreWidths)(TAlbumDoc& doc) = nullptr;
    // Places the files, of one type (the entries' own), in the window's project as one "Image
    // Insertion" step, into the part of the page the window shows.
    void (*insertFiles)(CWindow* project, const std::vector<std::string>& files, uint32_t type) = nullptr;
    // Objects selected in the window's project.
    int (*selectedObjects)(CWindow* project) = nullptr;
    // Shows the file in place of the project's selected photo, one "Substitute" step.
    void (*substituteFile)(CWindow* project, const std::string& file, uint32_t type) = nullptr;
    // Holds and lets go of the online print service's connection around a run of openings.
    void (*holdService)() = nullptr;
    void (*releaseService)() = nullptr;
    // Shows the start window's cue card of a tag.
    void (*showCueCard)(TAlbumDoc& doc, const char* tag) = nullptr;
    // Brings the Images tab of the Gallery's windows to the front.
    void (*showImagesTab)(TAlbumDoc& doc) = nullptr;
    // Makes the queue that draws album entries from the idle loop, one request per pass.
    DeferredDrawQueue* (*makeDrawQueue)() = nullptr;
};
GallerySlots& GetGallerySlots();

// One scanning source of the Gallery window's list: kind 1 is not usable; value is the source's number.
struct TScanSourceRecord {
    uint8_t kind = 0;
    int32_t value = 0;
};
using TScanSourceList = std::vector<TScanSourceRecord>;

// The program's folder of writable data files.
NFSName GalleryDataFolder();

class TAlbumDoc : public TUndoDoc, public TEntryDrawHost {
public:
    static constexpr long kDescriptionId = 1099;

    TAlbumDoc(CApplication* application, long id = kDescriptionId);
    ~TAlbumDoc() override;

    // Framework entries.
    short BuildWindow() override;
    short DoClose() override;
    short DoSave() override { return SaveGallery() ? 1 : 0; }
    short DoOpen() override { return 0; }
    short CanCloseWindow(CWindow* window) override;
    void UpdateMenus(CMenuBar* bar) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoCommand(long command, CObjectRWC* data) override;

    // True when the document ends unmodified (no template was copied). A damaged or foreign album
    // file is reported and moved aside (to "AlbumFile.damaged", numbered when taken), never
    // overwritten by the next save.
    virtual bool LoadGallery();
    // True when the album file was replaced by the new content.
    virtual bool SaveGallery();
    // Says why the last save of the album failed: a full disk by its name, else the album file's
    // write error. The album in memory keeps its changes.
    void TellSaveFailure();

    TAlbum& GetAlbum() { return album_; }
    TGalleryFileStore& GetFileStore() { return *store_; }
    CController* GetController() const { return controller_; }
    // The name the last damaged album file was moved to (none when there was none).
    const NFSName& GetDamagedAlbumFile() const { return damaged_; }

    TAlbumNode* GetOpenTab(TAlbumNode** parent = nullptr);
    TAlbumNode* GetOpenFolder(TAlbumNode** parent = nullptr);
    TAlbumNode* GetOpenEntry(TAlbumNode** parent = nullptr);
    TAlbumNode* FindImagesTab(TAlbumNode** parent = nullptr);
    TAlbumNode* FindProjectsTab(TAlbumNode** parent = nullptr);
    TAlbumNode* FindFolder(TAlbumNode* tab, const String& title);
    int CountOpenEntries();
    // Where added files of a kind go: the folder titled title (empty: "My Photos" or "My Projects") of
    // the Images tab (photos) or the Projects tab (projects), made at the end of the tab when it has
    // none; the tab's other folders are closed and this one opened. *anchor is its last entry (null
    // when empty). Null when the tab is missing.
    TAlbumNode* ChooseAddFolder(bool project, const String& title, TAlbumNode** anchor);
    void SelectAll();
    void RefreshAllViews();
    // While held, refreshes are put off and done once when the last hold ends (many entries added
    // in one go are laid out once).
    void HoldViews() { ++viewHolds_; }
    void ReleaseViews();
    // The scanning sources at the positions of the window's list.
    TScanSourceList& GetScanSources() { return scanSources_; }

    // Commands of the Gallery window.
    void CreateAlbum();
    void RemoveSelection();
    // Scans from the selected source into the open folder of the Images tab (command 211).
    void ScanIntoFolder();
    // Open (8501, a double click): the given entry, or every open one, each in a new canvas, the
    // service held throughout; the windows get their own width back before the first opens (with
    // the projects' cue card for a project); an opened project brings the Images tab to the front.
    void OpenEntries(TAlbumEntry* entry);
    // Sends 8564 to the view with the key focus in each window: a folder title being typed ends.
    void EndTitleEdits();
    // Insert (8502): the given entry, or every open one, goes into the front project window; a
    // missing file is reported and left out.
    void InsertEntries(TAlbumEntry* entry);
    // Substitute (8503): the given photo entry, or the first open entry, replaces the selected
    // photo of the front project window when exactly one object is selected there.
    void SubstituteEntry(TAlbumEntry* entry);
    // Opens each entry in a canvas of its own: at most 4 projects, and past 2 open documents the
    // user confirms each; firstOpened sees the first entry that is opened, before it opens. True
    // when a project was opened.
    bool OpenEntryList(const std::vector<TAlbumEntry*>& list,
                       const std::function<void(TAlbumEntry&)>& firstOpened = nullptr);

    // Runs or queues an action of this document (queued when the application has a command queue).
    void Post(TCommand* action);

    // Thumbnail refresh requests, drawn one at a time from the idle loop by the document's queue.
    void RequestThumbnail(TAlbumEntry* entry, int16_t width, int16_t height);
    // Withdraws the requests of the node and of every entry under it.
    void CancelThumbnails(TAlbumNode* node);
    void DrawQueuedEntry(TAlbumEntry& entry, int16_t width, int16_t height) override;
    // Writes the thumbnail index the requests run so far changed (also when the queue runs dry).
    void EndThumbnailBatch();
    size_t PendingThumbnailRequests() const { return drawQueue_ ? drawQueue_->Count() : 0; }

    // Volume renaming: entries on the old volume move to the new one; the thumbnail database is
    // rebuilt with names without volume identifiers and replaces the old one only when complete.
    // False when nothing was renamed (no entry, a prompt cancelled, the database not rebuilt).
    bool RenameVolume(const NFSName& oldVolume, const NFSName& newVolume);
    // Asks the two volume names, then renames; false when cancelled.
    bool AskAndRenameVolume();

protected:
    // Takes the "Internet" folder of the Images tab out of the album (see DoClose).
    void RemoveInternetFolder();
    // Saves for a close: true when the document may close.
    short SaveForClose();

private:
    NFSName ThumbnailFileName();
    void MoveDamagedAside();
    void SetAsideIfNotAFile(const NFSName& file);

    TAlbum album_;
    std::unique_ptr<TGalleryFileStore> store_;
    AlbumTreeModel* model_ = nullptr;
    CController* controller_ = nullptr;
    // Made by the window layer on the first request.
    std::unique_ptr<DeferredDrawQueue> drawQueue_;
    // The requests run since the queue last ran dry share one write of the thumbnail index.
    bool thumbnailBatch_ = false;
    int viewHolds_ = 0;
    bool refreshOwed_ = false;
    NFSName damaged_;
    TScanSourceList scanSources_;
    // The windows of the document's description, as the view factory built them.
    AlbumDocData windows_;
    // The "Internet" folder while a close decides its fate, and its place in the tab.
    TAlbumNode* internet_ = nullptr;
    TAlbumNode* internetTab_ = nullptr;
    int internetIndex_ = -1;
    // The album was saved for a close that has not ended yet.
    bool closeSaved_ = false;
};
