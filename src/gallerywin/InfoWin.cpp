/*
 * Shows the details of a gallery entry in a small window while its info button is held. A press
 * makes the window from its layout description, fills the texts, sizes it and puts it beside the
 * button; the release closes it. The order matters: the texts are found by the titles the layout
 * gave them, and the size is measured from the filled texts. A file-level pointer holds the open
 * window, so there is at most one at a time.
 */
#include "gallerywin/InfoWin.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "framework/core/CKitViews.h"
#include "engine/images/ByteSize.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/formats/ProjectFileImage.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "rw/RWLocale.h"
#include "xvt/xvt.h"

namespace {

// This window is both the parent of the information window and the coordinate system its place is
// computed in, so the two uses must agree.
WINDOW MainFrame()
{
    WINDOW task = WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    return task ? task : WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
}

CObjectRWC* MakeInfoWin(const ViewDescription& d, CObjectRWC* document)
{
    auto* doc = dynamic_cast<CDocument*>(document);
    // The window takes no commands: a menu bar of its own would only cover its labels.
    return doc ? new TInfoWin(doc, DescribedFrame(d), CGlobalClassLib::GetNullString(), d.attributes, d.windowType, 0)
               : nullptr;
}

// The view of a window whose title is exactly the text.
CView* Titled(CSubview& in, const std::string& title)
{
    // Looks at the direct subviews alone, in list order, and gives null when none matches, so
    // callers must test the result.
    RWOrdered* subs = in.GetSubviews();
    for (std::size_t i = 0; subs && i < subs->entries(); ++i) {
        auto* v = dynamic_cast<CView*>(static_cast<CObjectRWC*>(subs->at(i)));
        if (v && v->GetTitle() == title)
            return v;
    }
    return nullptr;
}

std::string DateText(int32_t seconds)
{
    if (seconds == 0)
        return GalleryText(17520);
    // Through uint32_t a time past January 2038, negative as int32_t, stays a later date instead
    // of falling before 1970.
    const std::time_t t = std::time_t(uint32_t(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    return RWLocale::global().asString(&local, 'x').data();
}

// The volume (mount point) that holds a file.
std::string VolumeText(const NFSName& file)
{
    NFSName root;
    file->GetRoot(root);
    if (root.IsNull())
        return std::string();
    MBString name;
    root->GetNativePath(name);
    return name.CStr();
}

}  // namespace

TInfoWin::TInfoWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                   long menuBarId)
    : CWindow(document, frame, title, attributes, windowType, menuBarId, MainFrame())
{
    EnsureViewFactory()->CreateSubviews(this, kDescriptionId, 0, &binder_);
}

TInfoWin::~TInfoWin() = default;

void TInfoWin::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20002 || command == 20003)
        return;
    CWindow::DoCommand(command, data);
}

void TInfoWin::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    CWindow::DoMenuCommand(command, shift, control);
}

void TInfoWin::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void RegisterInfoWindowClass() { RegisterLayoutClass("TInfoWin", &MakeInfoWin); }

CRect ChooseInfoFrame(float width, float height, const CRect& b, const CRect& client)
{
    const CRect candidates[4] = {
        CRect(b.left, b.bottom, b.left + width, b.bottom + height),
        CRect(b.right - width, b.bottom, b.right, b.bottom + height),
        CRect(b.left, b.top - height, b.left + width, b.top),
        CRect(b.right - width, b.top - height, b.right, b.top),
    };
    int best = 0;
    // Starting below zero lets the first candidate win even when all four lie outside the client
    // rectangle, and the strict comparison keeps the earlier one on a tie. For a 200 by 100
    // window, a button from 700 to 712 across and 300 to 312 down, and an 800 by 600 client, the
    // areas are 10000, 20000, 10000 and 20000: the second is taken.
    double bestArea = -1;
    for (int i = 0; i < 4; ++i) {
        const CRect in = candidates[i].Intersection(client);
        const double area = in.IsEmpty() ? 0.0 : double(in.Width()) * in.Height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return candidates[best];
}

namespace {

// Texts wider than their layout frames at this font: a right-aligned label grows to the left, with
// every text moved right to make that room; any other text grows to the right.
void FitInfoTexts(CWindow& window)
{
    std::vector<CText*> texts;
    float room = 0;
    RWOrdered* subs = window.GetSubviews();
    for (std::size_t i = 0; subs && i < subs->entries(); ++i)
        if (auto* t = dynamic_cast<CText*>(static_cast<CObjectRWC*>(subs->at(i)))) {
            texts.push_back(t);
            // The largest shortfall among the right-aligned labels, never below 0. A label 60 wide
            // whose text is 72.3 wide needs 73 + 1 = 74, so room is 14.
            if (t->GetMode() == 2)
                room = std::max(room, std::ceil(t->GetTextWidth()) + 1 - t->GetFrame().Width());
        }
    for (CText* t : texts) {
        CRect f = t->GetFrame();
        // In that example the label's right edge moves 14 to the right, and its left edge, 74 back
        // from there, ends where it was before.
        f.Offset(room, 0);
        const float need = std::ceil(t->GetTextWidth()) + 1;
        if (f.Width() < need) {
            if (t->GetMode() == 2)
                f.left = f.right - need;
            else
                f.right = f.left + need;
        }
        t->Resize(f);
    }
}

}  // namespace

void FillInfoWindow(TAlbumEntry& entry, CWindow& window)
{
    NFSName file = entry.GetFileName();
    // The entry's own figures stand when the file is null or not found.
    int32_t size = entry.GetFileSize(), created = entry.GetCreated(), modified = entry.GetModifiedTime();
    // The file system's facts when the file is there without asking for a disk.
    if (!file.IsNull()) {
        file->Refresh();
        if (file->Exists()) {
            size = int32_t(file->GetSize());
            created = int32_t(file->GetCreationTime());
            modified = int32_t(file->GetModificationTime());
        }
    }
    // A title missing from the layout is skipped. Setting a text replaces the title it was found
    // by, so a second fill of the same window would not find it.
    auto set = [&](long titleId, const std::string& text) {
        if (CView* v = Titled(window, GalleryText(titleId)))
            v->SetTitle(CString(text.c_str()));
    };
    const FileTypePtr type = entry.GetFileType();
    set(1446, type.Get() ? std::string(type->GetName().CStr()) : std::string());
    std::string sizeText;
    FormatByteSize(sizeText, uint32_t(size));
    set(1484, size == 0 ? GalleryText(17520) : sizeText);
    set(1536, file.IsNull() ? std::string() : VolumeText(file));
    set(1570, DateText(created));
    set(1624, DateText(modified));
    CView* photosLabel = Titled(window, GalleryText(1748));
    CView* photos = Titled(window, GalleryText(1176));
    if (entry.IsPhoto()) {
        // A photo has no list of photos, so the label and the list text both go; either may be
        // null, which delete accepts.
        delete photosLabel;
        delete photos;
    } else if (photos) {
        // The project's photos one under the other, each file's name in a text of its own.
        photos->SetTitle(CString(GalleryText(17522).c_str()));
        // With an empty list the loop does not run and text 17522 stays in place.
        const std::vector<NFSName> list = ReadProjectPhotoList(file);
        CView* current = photos;
        for (std::size_t i = 0; i < list.size(); ++i) {
            MBString name;
            list[i]->Name(name);
            current->SetTitle(CString(name.CStr()));
            // A further text is made just when another name follows, so no blank row is left at
            // the end. It has the same height: a row from 100 to 112 is followed by one from 112
            // to 124.
            if (i + 1 < list.size()) {
                const CRect f = current->GetFrame();
                current = new CText(current->GetEnclosure(), CRect(f.left, f.bottom, f.right, f.bottom + f.Height()));
            }
        }
    }
    FitInfoTexts(window);
}

// ---- the info button of an image view ----

namespace {
TInfoWin* gInfo = nullptr;
ImageView* gInfoOwner = nullptr;
}  // namespace

void TAlbumWin::InfoButton(ImageView* view, bool pressed)
{
    if (!pressed) {
        TInfoWin* info = gInfo;
        // Cleared before Close, so that a call back into this method during closing finds no
        // window to close again.
        gInfo = nullptr;
        gInfoOwner = nullptr;
        if (info)
            info->Close();
        return;
    }
    TAlbumEntry* entry = view ? view->GetEntry() : nullptr;
    // A press while a window is open changes nothing. A non-null entry also proves that view is
    // not null, which the last test relies on.
    if (gInfo || !entry || !view->GetInfoButton())
        return;
    auto* info = dynamic_cast<TInfoWin*>(EnsureViewFactory()->CreateWindow(GetDocument(), TInfoWin::kDescriptionId));
    if (!info)
        return;
    gInfo = info;
    gInfoOwner = view;
    FillInfoWindow(*entry, *info);
    view->PlaceInfoWindow(*info);
    info->Show();
    info->Invalidate(info->GetSizeRect());
    if (WINDOW w = info->GetXVTWindow())
        xvt_vobj_raise(w);
}

void ImageView::PlaceInfoWindow(CWindow& info) const
{
    // The size that fits the content with equal margins.
    CRect u;
    bool any = false;
    RWOrdered* subs = info.GetSubviews();
    for (std::size_t i = 0; subs && i < subs->entries(); ++i)
        if (auto* v = dynamic_cast<CView*>(static_cast<CObjectRWC*>(subs->at(i)))) {
            u = any ? u.Union(v->GetFrame()) : v->GetFrame();
            any = true;
        }
    const CRect size = info.GetSizeRect();
    // The left margin is repeated on the right: with size.left 0 and content from 8 to 180 the
    // width is 180 + 8 = 188. A window with no views keeps its present size.
    const float width = any ? u.right + (u.left - size.left) - size.left : size.Width();
    const float height = any ? u.bottom + (u.top - size.top) - size.top : size.Height();
    if (!GetInfoButton())
        return;
    // The button in the main frame's coordinates.
    const CRect g = GetInfoButton()->GetGlobalFrame();
    PNT corners[2] = {{int16_t(g.top), int16_t(g.left)}, {int16_t(g.bottom), int16_t(g.right)}};
    const WINDOW main = MainFrame();
    xvt_vobj_translate_points(GetXVTWindow(), main, corners, 2);
    RCT client{};
    xvt_vobj_get_client_rect(main, &client);
    info.SetFrame(ChooseInfoFrame(width, height, CRect(corners[0].h, corners[0].v, corners[1].h, corners[1].v),
                                  CRect(client)));
}
