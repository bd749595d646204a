/*
 * Opens what is dropped on the task window, once the limit on open projects allows it. Drop reads
 * the kind of the drag from the manager and hands over to OpenEntries for Gallery items or
 * OpenFiles for files from outside. Both take their data from the manager's payload and keep a
 * ServiceHold alive while they open things. Files go one by one through the application's slots,
 * and those of no known type are reported by name.
 */
#include "gallerywin/GalleryOpenTarget.h"

#include <string>
#include <vector>

#include "framework/core/CWindow.h"
#include "exchange/services/FileServices.h"
#include "gallery/AlbumDoc.h"
#include "gallery/GalleryDragRecord.h"
#include "gallerywin/GalleryServices.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"

namespace {
constexpr uint32_t kFilesKind = 0x46494C45u;    // "FILE"
constexpr uint32_t kProjectType = 0x564F5832u;  // "VOX2"

// Holds the online service's connection for a run of openings.
class ServiceHold {
public:
    ServiceHold()
    {
        if (GetGalleryWinSlots().holdService)
            GetGalleryWinSlots().holdService();
    }
    // Runs on every way out of the holding scope, so the release can't be forgotten.
    ~ServiceHold()
    {
        if (GetGalleryWinSlots().releaseService)
            GetGalleryWinSlots().releaseService();
    }
    // A copy would release the connection a second time.
    ServiceHold(const ServiceHold&) = delete;
    ServiceHold& operator=(const ServiceHold&) = delete;
};
}  // namespace

GalleryOpenTarget::GalleryOpenTarget(CView* taskWindow, DragManager* manager) : DropTarget(taskWindow, manager)
{
    if (manager)
        manager->SetTaskWindowTarget(this);
}

GalleryOpenTarget::~GalleryOpenTarget() = default;

bool GalleryOpenTarget::AcceptsKind(uint32_t kind) { return kind == kGalleryImagesKind || kind == kFilesKind; }

void GalleryOpenTarget::DragEnter(const CPoint&, uint32_t)
{
    // The cursor is set on the window the drag came from, not on the one under the pointer.
    // Without a source window it stays unchanged.
    if (CWindow* from = SourceWindow())
        if (WINDOW w = from->GetXVTWindow())
            xvt_win_set_cursor(w, kOpenCursor);
}

void GalleryOpenTarget::Drop(const CPoint&, short, short)
{
    const GallerySlots& slots = GetGallerySlots();
    // Three open projects let the drop go on; four end it with a message. An unset slot means no
    // limit.
    if (slots.projectCount && slots.projectCount() >= 4) {
        xvt_dm_post_message("%s", GalleryText(kTooManyProjects).c_str());
        return;
    }
    // Without a manager the kind is 0 and matches neither branch, which is why OpenEntries and
    // OpenFiles use GetManager() untested.
    const uint32_t kind = GetManager() ? GetManager()->GetKind() : 0;
    if (kind == kGalleryImagesKind)
        OpenEntries();
    else if (kind == kFilesKind)
        OpenFiles();
}

void GalleryOpenTarget::OpenEntries()
{
    GalleryDragRecord* record = GalleryRecordOf(GetManager()->GetPayload(), kGalleryImagesKind);
    if (!record || !record->GetDocument())
        return;
    std::vector<TAlbumEntry*> list;
    // Nodes that are not entries are left out.
    for (TAlbumNode* n : record->GetEntries())
        if (auto* e = dynamic_cast<TAlbumEntry*>(n))
            list.push_back(e);
    TAlbumDoc* doc = record->GetDocument();
    ServiceHold hold;
    doc->OpenEntryList(list, [doc](TAlbumEntry& first) {
        // Photos get no cue card; the callback looks at the one entry it is handed.
        if (!first.IsPhoto())
            ShowCueCard(String("aaac"), doc);
    });
}

void GalleryOpenTarget::OpenFiles()
{
    const std::vector<std::string> names = FilesFromDrop(GetManager()->GetPayload());
    const GalleryWinSlots& slots = GetGalleryWinSlots();
    const FileTypePtr project = FileTypePtr::ConstructFromCode(kProjectType);
    ServiceHold hold;
    for (const std::string& n : names) {
        NFSName name(n.c_str());
        // Without file services the type is unknown, but the project test below can still let the
        // file through.
        FileTypePtr type = slots.files ? slots.files->IdentifyFile(name) : FileTypePtr::ConstructUnknown();
        const bool known = type.Get() && type->GetTypeCode() != kUnknownTypeCode;
        const bool isProject = !name.IsNull() && name->IsOfType(project);
        if (known || isProject) {
            // An identified type wins over the project type, which stands in when only the project
            // test succeeded.
            if (slots.openFile)
                slots.openFile(n, known ? type->GetTypeCode() : kProjectType);
            continue;
        }
        // The file's own name without its extension.
        std::string shown = n.substr(n.find_last_of('/') + 1);
        // "/a/trip.v2.xyz" becomes "trip.v2.xyz" and then "trip.v2". A path without a slash is
        // kept whole, because npos + 1 is 0.
        const size_t dot = shown.find_last_of('.');
        if (dot != std::string::npos)
            shown.erase(dot);
        xvt_dm_post_message(GalleryText(kUnknownType).c_str(), shown.c_str());
    }
}
