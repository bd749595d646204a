// The Gallery's part of start-up: its window's layout classes, the desktop that reaches it, the
// application's Gallery commands and the thumbnail maker of the thumbnail database.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/CMenuBar.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CommandQueue.h"
#include "framework/views/BusyDeferredTask.h"
#include "engine/images/ImageObject.h"
#include "engine/images/PixelBuffer.h"
#include "exchange/services/FileServices.h"
#include "foundation/FicNom.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"
#include "imaging/RasterLibrary.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "plugins/scan/ScanSlots.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/RemoveImageAction.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "ui/CueCards.h"
#include "ui/EntryDrawQueue.h"
#include "ui/PathPreferences.h"

namespace {

// Renders a photo scaled down by area averaging into the buffer: the common formats through the
// raster library; the program's own formats (FlashPix, TARN) and the rest through the file
// services' image object for the type, drawn fitted.
class RasterThumbnailMaker : public TThumbnailMaker {
public:
    // On entry width and height are the buffer's size, on success the thumbnail's. The raster way
    // changes neither the sizes nor the pixels when it fails, so the second way starts from the
    // same values.
    bool RenderThumbnail(const NFSName& file, const FileTypePtr& type, uint32_t* pixels, int16_t& width,
                         int16_t& height) override
    {
        if (file.IsNull() || !pixels || width <= 0 || height <= 0)
            return false;
        return RenderFromRaster(file, pixels, width, height) || RenderFromImageObject(file, type, pixels, width, height);
    }

private:
    static bool RenderFromRaster(const NFSName& file, uint32_t* pixels, int16_t& width, int16_t& height)
    {
        raster::Bitmap bitmap;
        if (raster::LoadWhole(NativePath(file).c_str(), &bitmap, 24, 0) != raster::kSuccess || bitmap.width <= 0 ||
            bitmap.height <= 0)
            return false;
        // The smallest ratio wins, and the 1.0 stops a small photo from being enlarged. A photo of
        // 4000 x 3000 in a buffer of 100 x 100 gives 0.025 and so 100 x 75. A very flat one, 5000
        // x 10, would round to a height of 0 and is held at 1.
        const double scale = std::min({1.0, double(width) / bitmap.width, double(height) / bitmap.height});
        const int w = std::max(1, int(bitmap.width * scale + 0.5));
        const int h = std::max(1, int(bitmap.height * scale + 0.5));
        for (int y = 0; y < h; ++y) {
            // Each target row averages a band of source rows, and the bands meet without gaps:
            // from 300 rows to 75, row 1 takes rows 4 to 7. The 64-bit product cannot overflow,
            // and the lower limit of one row keeps the divisor n above zero.
            const int y0 = int(int64_t(y) * bitmap.height / h), y1 = std::max(y0 + 1, int(int64_t(y + 1) * bitmap.height / h));
            for (int x = 0; x < w; ++x) {
                const int x0 = int(int64_t(x) * bitmap.width / w), x1 = std::max(x0 + 1, int(int64_t(x + 1) * bitmap.width / w));
                uint64_t sum[3] = {0, 0, 0};
                for (int sy = y0; sy < y1; ++sy) {
                    // With orientation 2 the rows are read in reverse: of 300 rows, row 0 of the
                    // picture is row 299 of the bitmap.
                    const int row = bitmap.orientation == 2 ? bitmap.height - 1 - sy : sy;
                    const uint8_t* p = bitmap.Row(row) + size_t(x0) * 3;
                    for (int sx = x0; sx < x1; ++sx, p += 3)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += p[c];
                }
                const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
                // Rows are packed by the thumbnail's width w, not the buffer's, so a reader must
                // use the width returned. Averages of 10, 20 and 30 in byte order give 0x0A141E.
                pixels[size_t(y) * size_t(w) + size_t(x)] =
                    uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
            }
        }
        width = int16_t(w);
        height = int16_t(h);
        return true;
    }

    static bool RenderFromImageObject(const NFSName& file, const FileTypePtr& type, uint32_t* pixels, int16_t& width,
                                      int16_t& height)
    {
        TFileServices* files = GetGalleryWinSlots().files;
        if (!files)
            return false;
        // The photo's own aspect inside the buffer, never enlarged.
        int32_t w = 0, h = 0;
        // The size of the drawn picture comes back in w and h; the buffer's size is replaced by it
        // only after success.
        if (!files->RenderThumbnail(file, type, pixels, width, height, nullptr, &w, &h))
            return false;
        // The top byte is cleared so that pixels have the same form as those from the raster way.
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            pixels[i] &= 0xFFFFFFu;
        width = int16_t(w);
        height = int16_t(h);
        return true;
    }
};

// The Gallery document while it is one of the application's documents.
TAlbumDoc* LiveAlbumDoc()
{
    // The pointer that TGalleryAccess remembers may be to a document that is gone, so it counts
    // only when the application's list still has it. Callers should use this function before
    // relying on the document or its window.
    TGalleryAccess* access = TGalleryAccess::Get();
    TAlbumDoc* doc = access ? access->GetAlbumDoc() : nullptr;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CApplication* app = g ? g->GetApplication() : nullptr;
    RWOrdered* docs = app ? app->GetDocuments() : nullptr;
    for (std::size_t i = 0; doc && docs && i < docs->entries(); ++i)
        if (docs->at(i) == static_cast<CObjectRWC*>(doc))
            return doc;
    // A pointer not found in the list is forgotten here, so even a mere question about the Gallery
    // can change this state.
    if (access)
        access->ForgetAlbumDoc();
    return nullptr;
}

// The album document as the image removal sees it.
class AlbumDocTarget : public AlbumActionTarget {
public:
    explicit AlbumDocTarget(TAlbumDoc& doc) : doc_(doc) {}
    TUndoDoc* UndoDocument() override { return &doc_; }
    RWCollectable* FindNextSelectedImage(RWCollectable* previous) override
    {
        // An entry counts as selected by the open test. Passing the previous result back in
        // continues the search from there.
        return doc_.GetAlbum().FindNextEntry(kEntryKind, static_cast<TAlbumNode*>(previous), IsOpenTest::Get(),
                                             IsOpenTest::Get());
    }
    void DeleteViews(RWCollectable* entry) override
    {
        // The views of the nodes below go first, then the entry's own. The casts here are
        // unchecked, so the removal must hand over album nodes and nothing else.
        static_cast<TAlbumNode*>(entry)->DeleteDescendantViews();
        static_cast<TAlbumNode*>(entry)->DeleteView();
    }
    void RefreshAllViews() override { doc_.RefreshAllViews(); }
    void ReleaseThumbnails(RWCollectable* entry) override
    {
        static_cast<TAlbumNode*>(entry)->ReleaseThumbnails(doc_.GetFileStore());
    }
    void CancelThumbnailJobs(RWCollectable* entry) override { doc_.CancelThumbnails(static_cast<TAlbumNode*>(entry)); }
    void DeleteEntry(RWCollectable* entry) override { delete static_cast<TAlbumNode*>(entry); }

private:
    TAlbumDoc& doc_;
};

// The removal carries the document's side with it for as long as the history keeps it.
struct AlbumDocTargetHolder {
    explicit AlbumDocTargetHolder(TAlbumDoc& doc) : target(doc) {}
    AlbumDocTarget target;
};

// The order of the bases matters: the holder comes first, so target is built before
// RemoveImageAction receives it and is destroyed after that base.
class GalleryRemoveImageAction : private AlbumDocTargetHolder, public RemoveImageAction {
public:
    GalleryRemoveImageAction(TAlbumDoc& doc, TAlbumFolder& folder)
        : AlbumDocTargetHolder(doc), RemoveImageAction(target, folder.GetEntries())
    {
    }
};

void RemoveGalleryImages(TAlbumDoc& doc, TAlbumFolder& folder, TAlbumEntry&)
{
    // The action takes the folder's whole entry list, and which of them go is found through
    // FindNextSelectedImage; the single entry passed in is not used.
    doc.Post(new GalleryRemoveImageAction(doc, folder));
}

// The scanning sources are listed once a run, in the background: until that has ended the
// Gallery's list is empty (and fills in after).
bool ListScanSources()
{
    UseScanningServices();
    // While the answer is -1 the listing is started and the caller is told that there is no list
    // yet.
    if (TwainAvailability() == -1) {
        StartTwainSourceListing();
        return false;
    }
    return true;
}

int SelectedScanSource(TAlbumDoc&)
{
    TGalleryAccess* access = TGalleryAccess::Get();
    TAlbumWin* w = access ? access->GetGalleryWindow() : nullptr;
    // Without a Gallery window the answer is -1.
    return w ? w->GetSelectedSource() : -1;
}

bool ScanFromSource(TAlbumDoc&, int32_t source, std::vector<GallerySlots::ScannedFile>* out)
{
    UseScanningServices();
    // The front window's menus stay disabled while the scanner has control.
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
    CMenuBar* bar = front ? front->GetMenuBar() : nullptr;
    // The states are saved as the menus are disabled, and the same bar gets them back after the
    // scan, whether or not it succeeded.
    std::vector<int16_t> menus = bar ? SaveAndSetMenuItemStates(bar, false, true) : std::vector<int16_t>();
    ScanFiles files;
    bool acquired = false;
    {
        // The inner block ends the scanner object before the menus come back. If the source cannot
        // be selected, acquired stays false and files stays empty.
        TTwainAcquire scanner;
        if (scanner.SelectSourceByNumber(source)) {
            int16_t multi = 1;
            acquired = scanner.Acquire(&multi, &files);
        }
    }
    if (bar)
        RestoreMenuItemStates(bar, menus);
    // The names decide the count, since the other two lists may be shorter. With three names and
    // two types, the third file gets type 0. Files are added to what out already holds, even when
    // acquired is false.
    for (std::size_t i = 0; i < files.names.size(); ++i)
        out->push_back({files.names[i], i < files.types.size() ? files.types[i] : 0u,
                        i < files.cacheFiles.size() ? files.cacheFiles[i] : std::string()});
    return acquired;
}

}  // namespace

TThumbnailMaker& GalleryThumbnailMaker()
{
    // Made at the first call and kept until the program ends, so the pointer stored in the slot
    // stays good.
    static RasterThumbnailMaker maker;
    return maker;
}

// Fills the slots through which the gallery and project code reach this window's functions, so it
// has to run before they are used. Most entries look up the application, desktop or window when
// called, and do nothing or answer null or 0 when it is absent.
void InstallGalleryWindow()
{
    RegisterLayoutClass("TAlbumDoc", [](const ViewDescription&, CObjectRWC* application) -> CObjectRWC* {
        // An object that is not a CApplication reaches the constructor as null.
        return new TAlbumDoc(dynamic_cast<CApplication*>(application));
    });
    RegisterLayoutClass("TAlbumWin", &MakeLayoutWindow<TAlbumWin>);
    RegisterGalleryViewClasses();
    GetGallerySlots().thumbnailMaker = &GalleryThumbnailMaker();
    GetGallerySlots().makeDrawQueue = []() -> DeferredDrawQueue* { return new EntryDrawQueue; };
    GetGallerySlots().removeImages = &RemoveGalleryImages;
    GetGallerySlots().selectedScanSource = &SelectedScanSource;
    GetGallerySlots().scanFromSource = &ScanFromSource;
    GetGallerySlots().imageCache = &ScanImageCache;
    // The documents the application holds: the task window's and the Gallery's count too.
    GetGallerySlots().documentCount = [] {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CApplication* app = g ? g->GetApplication() : nullptr;
        return app && app->GetDocuments() ? int(app->GetDocuments()->entries()) : 0;
    };
    // Insert and Substitute act on the last project window of the desktop's list.
    GetGallerySlots().projectWindow = []() -> CWindow* {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CDesktop* desktop = g ? g->GetDesktop() : nullptr;
        if (!desktop)
            return nullptr;
        const RWOrdered& list = desktop->WindowList();
        // The test lowers i before the body uses it, so three windows are visited as 2, 1, 0 and
        // an empty list ends at once, without the unsigned index going below zero.
        for (std::size_t i = list.entries(); i-- > 0;)
            if (auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i))))
                return w;
        return nullptr;
    };
    GetGallerySlots().restoreWidths = [](TAlbumDoc& doc) {
        const RWOrdered* windows = doc.GetWindows();
        for (std::size_t i = 0; windows && i < windows->entries(); ++i)
            if (auto* gallery = dynamic_cast<TAlbumWin*>(static_cast<CWindow*>(windows->at(i))))
                gallery->RestoreWidth();
    };
    GetGallerySlots().holdService = [] {
        // The slot is read at each call, so it may be filled or changed after installation.
        if (GetGalleryWinSlots().holdService)
            GetGalleryWinSlots().holdService();
    };
    GetGallerySlots().releaseService = [] {
        if (GetGalleryWinSlots().releaseService)
            GetGalleryWinSlots().releaseService();
    };
    GetGallerySlots().showCueCard = [](TAlbumDoc& doc, const char* tag) { ShowCueCard(String(tag), &doc); };
    GetGallerySlots().showImagesTab = [](TAlbumDoc& doc) {
        const RWOrdered* windows = doc.GetWindows();
        for (std::size_t i = 0; windows && i < windows->entries(); ++i)
            if (auto* gallery = dynamic_cast<TAlbumWin*>(static_cast<CWindow*>(windows->at(i))))
                gallery->ShowImagesTab();
    };
    GetGallerySlots().insertFiles = [](CWindow* project, const std::vector<std::string>& files, uint32_t type) {
        auto* w = dynamic_cast<TVarnekWin*>(project);
        // The insert slot is checked along with the window, its document and its work area; if one
        // is missing, the files are not inserted.
        const auto& insert = GetProjectToolSlots().insertImagesInto;
        if (!w || !w->GetProjectDocument() || !w->GetWorkArea() || !insert)
            return;
        // The window's insertion area: the part of the page it shows.
        const CRect v = w->GetWorkArea()->GetVisibleDocRect();
        insert(w->GetProjectDocument(), files, type, RealRect(v.left, v.top, v.right, v.bottom));
    };
    GetGallerySlots().selectedObjects = [](CWindow* project) {
        auto* w = dynamic_cast<TVarnekWin*>(project);
        return w && w->GetProjectDocument() ? w->GetProjectDocument()->SelectionCount() : 0;
    };
    GetGallerySlots().substituteFile = [](CWindow* project, const std::string& file, uint32_t type) {
        auto* w = dynamic_cast<TVarnekWin*>(project);
        const auto& substitute = GetProjectWindowSlots().substitute;
        if (w && w->GetProjectDocument() && substitute)
            substitute(w->GetProjectDocument(), w->GetProgressMonitor(), file, type);
    };
    // ScanSources returns a reference to the stored function, which is why a call stands on the
    // left of the assignment.
    TAlbumWin::ScanSources() = &ListScanSources;
    GetProjectWindowSlots().resetGallery = [] {
        TGalleryAccess* access = TGalleryAccess::Get();
        return access && access->ResetGallery();
    };
    GetProjectWindowSlots().refreshGallery = [] {
        TGalleryAccess* access = TGalleryAccess::Get();
        // The document is checked before the window is asked for, so a Gallery that has closed
        // gives no window to update.
        if (TAlbumWin* gallery = access && LiveAlbumDoc() ? access->GetGalleryWindow() : nullptr)
            gallery->UpdateButtons(true);
    };
}

CDesktop* MakeGalleryDesktop(CApplication* application) { return new TGalleryAccess(application); }

void ShowGallery()
{
    // Called for its effect, not its result: a document that is gone is forgotten before
    // ShowGallery could find it.
    LiveAlbumDoc();
    if (TGalleryAccess* access = TGalleryAccess::Get())
        access->ShowGallery();
}

bool IsGalleryOpen() { return LiveAlbumDoc() != nullptr; }

bool IsGalleryDocument(CDocument* document) { return document && dynamic_cast<TAlbumDoc*>(document) != nullptr; }

void CloseGallery()
{
    // DoClose may refuse, and then the document stays open and remembered. After a close it is
    // forgotten before it is deleted, so TGalleryAccess does not keep a pointer to freed memory.
    if (TAlbumDoc* doc = LiveAlbumDoc(); doc && doc->DoClose()) {
        if (TGalleryAccess* access = TGalleryAccess::Get())
            access->ForgetAlbumDoc();
        delete doc;
    }
}

namespace {

// The Gallery's close, as a step of a deferred task: dropped with the document when it goes first.
class CloseGalleryStep : public StepTask {
public:
    explicit CloseGalleryStep(TAlbumDoc* document) : document_(document) {}
    short Step() override
    {
        // The stored pointer is compared with the live document and not followed. If the Gallery
        // has closed since the step was posted, nothing is closed a second time.
        if (LiveAlbumDoc() == document_)
            CloseGallery();
        return 1;
    }
    const CDocument* GetDocument() const override { return document_; }

private:
    TAlbumDoc* document_;
};

}  // namespace

void PostCloseGallery()
{
    // The close runs later as a task, so a caller that is itself running inside the Gallery's
    // document or window does not have it deleted beneath it.
    if (TAlbumDoc* doc = LiveAlbumDoc())
        new BusyDeferredTask(new CloseGalleryStep(doc));
}

void RefreshGalleryFolder()
{
    TGalleryAccess* access = TGalleryAccess::Get();
    // The live check comes first because it may make TGalleryAccess forget a closed document, and
    // the window is asked for after that.
    if (!LiveAlbumDoc() || !access)
        return;
    if (TAlbumWin* w = access->GetGalleryWindow())
        w->Refresh();
}

void OrganizeGallery()
{
    TGalleryAccess* access = TGalleryAccess::Get();
    if (!access)
        return;
    if (!LiveAlbumDoc())
        access->ShowGallery();
    // The window is fetched after ShowGallery, as it may have been made just now. If there is
    // still none, the command is dropped.
    if (TAlbumWin* w = access->GetGalleryWindow())
        w->DoCommand(TAlbumWin::kOrganize, nullptr);
}

void GalleryStartOption(short option)
{
    TGalleryAccess* access = TGalleryAccess::Get();
    TAlbumWin* w = access ? access->GetGalleryWindow() : nullptr;
    if (!w)
        return;
    // The current folder shown afresh; a ready-made project widens the Gallery beside its card;
    // adding photos goes on to the Add Photos button's dialog.
    w->Refresh();
    // The widening comes before Show, so the window appears at its new width. Options other than 1
    // and 3 just refresh and show it.
    if (option == 1)
        w->WidenTemporarily();
    w->Show();
    // The command comes last, so the Gallery is already visible when the dialog opens.
    if (option == 3)
        w->DoCommand(TAlbumWin::kAddPhotos, nullptr);
}
