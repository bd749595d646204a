/*
 * Carries page objects to and from the system clipboard and drag data objects. A copy clones the
 * selection into a SelectionPayload, which stays in this process; the clipboard gets a small
 * marker with process id and serial, an embedding block and a rendered bitmap. The held objects
 * count as available only while the marker on the clipboard still names their serial. A bitmap
 * from elsewhere takes another path: it is saved as a file and inserted as a picture. SetView
 * should precede a copy, because the bitmap is rendered at the zoom it stores.
 */
#include "projectwin/ProjectClipboard.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "foundation/ClipboardRegistry.h"
#include "document/model/ProjectModel.h"
#include "engine/images/DibRowWriter.h"
#include "engine/images/ImageFileService.h"
#include "graphics/objects/LayeredImageObject.h"
#include "engine/render/DitherTables.h"
#include "foundation/ToolkitFilePath.h"
#include "graphics/workarea/ScrollZoomView.h"
#include "projectwin/OleMemory.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

namespace {
// The BMP file header and information header before the rows.
constexpr int kBmpHeaderSize = 54;

// Starts at 1 because serial 0 stands for "none" in the marker functions and in HasOwnFormat.
uint64_t gNextSerial = 1;

GraphicObjectRef ChildAtIndex(const GraphicObjectRef& group, int i)
{
    return GraphicObjectList::At(group->Children(), uint32_t(i));
}

// The serial the system clipboard names for this process; 0 when it names none.
uint64_t ClipboardSerial()
{
    if (!xvt_cb_has_format(CB_APPL, kProjectObjectsFormat))
        return 0;
    long size = 0;
    void* data = xvt_cb_get_data(CB_APPL, kProjectObjectsFormat, &size);
    uint32_t process = 0;
    uint64_t serial = 0;
    // A negative size is refused before the conversion to size_t, which would turn it into a huge
    // length.
    const bool ok = data && size >= 0 &&
                    ReadClipboardMarker(static_cast<const uint8_t*>(data), std::size_t(size), &process, &serial);
    if (data)
        xvt_mem_free(data);
    // Every process counts its serials from 1, so an equal serial proves nothing by itself; the
    // process id must match too.
    return ok && process == uint32_t(::getpid()) ? serial : 0;
}

}  // namespace

EditClipboard::EditClipboard(HolderRegistry* registry) : KeyedHolder(registry, kProjectObjectsKind) {}

// The application's end: the service lets go of the objects with the rest of the application.
EditClipboard::~EditClipboard() { TClipboardService::Get().SetContentAndMaybePut(nullptr, false); }

bool EditClipboard::HasObject() const
{
    // The cast relies on Hold, which accepts payloads of this holder's kind only. Once something
    // else is on the clipboard the serials differ, and the held objects are reported as absent
    // although they are still in memory.
    auto* held = static_cast<SelectionPayload*>(mHeld.Get());
    return held && TClipboardService::Get().HasOwnFormat(held->Serial());
}

KeyedObjectPtr EditClipboard::Get() { return HasObject() ? KeyedHolder::Get() : KeyedObjectPtr(); }

void EditClipboard::Hold(KeyedObject* payload, bool publish)
{
    if (!payload || !Accepts(payload->Kind()))
        return;
    KeyedHolder::Offer(payload, publish ? 1 : 0);
    auto* held = static_cast<SelectionPayload*>(mHeld.Get());
    held->SetName(std::string());
    // Without publish the service just keeps the payload; HasObject stays false for it until its
    // serial is on the system clipboard.
    TClipboardService::Get().SetContentAndMaybePut(held, publish);
}

bool EditClipboard::Publish()
{
    auto* held = static_cast<SelectionPayload*>(mHeld.Get());
    return held && TClipboardService::Get().SetContent(held);
}

// Clones the selection, so later edits on the page do not reach the copied objects. Each payload
// takes a fresh serial, even when the same objects are copied twice.
SelectionPayload::SelectionPayload(const CompositeObjectRef& selection, const void* sourceWindow)
    : TransferPayload(kProjectObjectsKind), sourceWindow_(sourceWindow), serial_(gNextSerial++)
{
    bool any = false;
    ListHandle copies(new GraphicObjectList);
    for (int i = 0, n = selection->ChildCount(); i < n; ++i) {
        GraphicObjectRef copy = ChildAtIndex(selection, i)->Clone();
        if (!copy.IsSet())
            continue;
        copy->Deselect();
        copies.Append(GraphicObjectList::Value(copy.Get()));
        // The first copy's bounds are taken as they are; a union with the initial rectangle would
        // let that rectangle count as part of the contents.
        bounds_ = any ? bounds_.Union(copy->GetBounds()) : copy->GetBounds();
        any = true;
    }
    objects_->AddChildren(copies);
}

// Clones the held objects once more, so one payload can be pasted repeatedly. In the source window
// each paste moves 16 units further: with unit 0.5 the third lands 16 * 0.5 * 3 = 24 away from the
// original. In another window, or with a null one, the contents are centred and the paste count
// stays as it was.
CompositeObjectRef SelectionPayload::MakePasteCopy(float unit, const RealPoint& centre, const void* targetWindow)
{
    double dx = 0, dy = 0;
    if (targetWindow && targetWindow == sourceWindow_) {
        ++pastes_;
        dx = dy = 16.0 * double(unit) * pastes_;
    } else {
        // Moves the middle of the bounds onto the centre: bounds from 10 to 30 and a centre at 100
        // give 100 - 20 = 80.
        dx = centre.x - (bounds_.left + bounds_.right) / 2;
        dy = centre.y - (bounds_.top + bounds_.bottom) / 2;
    }
    const RealTransform move = RealTransform::Translation(dx, dy);
    ListHandle copies(new GraphicObjectList);
    for (int i = 0, n = objects_->ChildCount(); i < n; ++i) {
        GraphicObjectRef copy = ChildAtIndex(objects_, i)->Clone();
        if (!copy.IsSet())
            continue;
        copy->TransformInPage(move, false);
        copies.Append(GraphicObjectList::Value(copy.Get()));
    }
    CompositeObjectRef group;
    group->AddChildren(copies);
    return group;
}

GraphicObjectRef SelectionPayload::MakePhotoObject(const RealRect& rect, TImageFileService* pictures,
                                                   ReportSink* reporter, const std::string& file, uint32_t type)
{
    // Written as a negated comparison so that a NaN side is refused along with an empty or
    // inverted rectangle.
    if (!pictures || file.empty() || !(rect.right > rect.left && rect.bottom > rect.top))
        return {};
    TImagePicture* picture = pictures->OpenImage(FicNom(NFSName(file.c_str()), FileTypePtr::ConstructFromCode(type)),
                                                 nullptr, nullptr, reporter, false, false);
    if (!picture)
        return {};
    GraphicObjectRef photo(2);
    // The frame first: the picture is fitted into it (into an empty frame it would be drawn at no size).
    photo->SetFrame(rect, RealTransform());
    static_cast<LayeredImageObject*>(photo.Get())->SetPicture(picture, nullptr, false);
    return photo;
}

// Lays out four letters, the process id in bytes 4 to 7 and the serial in bytes 8 to 15, highest
// byte first, then zeros. The shifts fix the byte order whatever the machine: process 0x1234 is
// stored as 00 00 12 34. ReadClipboardMarker must change together with this.
void WriteClipboardMarker(uint8_t out[kMarkerSize], uint32_t process, uint64_t serial)
{
    out[0] = 'S';
    out[1] = 'O';
    out[2] = 'S';
    out[3] = 'L';
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(process >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        out[8 + i] = uint8_t(serial >> (56 - 8 * i));
    for (std::size_t i = 16; i < kMarkerSize; ++i)
        out[i] = 0;
}

// Accepts a block of exactly kMarkerSize bytes with the right letters. On a wrong size or wrong
// letters the outputs are left untouched; with serial 0 they are written, yet the answer is still
// false.
bool ReadClipboardMarker(const uint8_t* bytes, std::size_t size, uint32_t* process, uint64_t* serial)
{
    if (!bytes || size != kMarkerSize || bytes[0] != 'S' || bytes[1] != 'O' || bytes[2] != 'S' || bytes[3] != 'L')
        return false;
    uint32_t p = 0;
    uint64_t s = 0;
    for (int i = 0; i < 4; ++i)
        p = p << 8 | bytes[4 + i];
    for (int i = 0; i < 8; ++i)
        s = s << 8 | bytes[8 + i];
    *process = p;
    *serial = s;
    return s != 0;
}

void RegisterProjectObjectsHolder(HolderRegistry* registry)
{
    if (!registry)
        return;
    new EditClipboard(registry);
    // The project documents' Copy and Cut go through it.
    GetProjectClipboardSlots().copySelection = [](TVarnekDoc* document, TVarnekWin* window, ProjectWorkArea* area) {
        // The zoom has to be stored before the copy, since publishing renders the bitmap with it.
        TClipboardService::Get().SetView(area);
        return CopyProjectSelection(document, window, true);
    };
}

bool ProjectObjectsOnClipboard()
{
    ClipboardRegistry* registry = ClipboardRegistry::Current();
    return registry && registry->AnyHolds(kProjectObjectsKind);
}

SmartPtr<SelectionPayload> CollectProjectObjects()
{
    ClipboardRegistry* registry = ClipboardRegistry::Current();
    if (!registry)
        return {};
    KeyedObjectPtr held = registry->Collect(kProjectObjectsKind);
    // The cast rests on the kind asked for. The result is empty when there is no registry or
    // nothing was collected, so callers have to test it.
    return SmartPtr<SelectionPayload>(static_cast<SelectionPayload*>(held.Get()));
}

namespace {

// The class of the program's objects that object descriptors name.
constexpr CLSID kProgramClass{0xCCB59A60, 0x413C, 0x11CF, {0x9B, 0x16, 0x00, 0x00, 0x92, 0x90, 0x5A, 0x43}};

// Hands the block to the data object in global memory, content aspect.
void Offer(IDataObject* data, CLIPFORMAT format, HGLOBAL block)
{
    // A null block is ignored, which lets callers pass the result of GlobalCopy or
    // EmbedSourceBlock without checking it.
    if (!block)
        return;
    FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = block;
    // TRUE hands the block to the data object when the call succeeds; on failure it is still ours
    // and must be freed here.
    if (data->SetData(&f, &m, TRUE) != S_OK)
        GlobalFree(block);
}

// Returns an unlocked block that the caller owns, or null with nothing left allocated.
HGLOBAL GlobalCopy(const void* bytes, std::size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    void* to = h ? GlobalLock(h) : nullptr;
    if (!to) {
        if (h)
            GlobalFree(h);
        return nullptr;
    }
    std::memcpy(to, bytes, size);
    GlobalUnlock(h);
    return h;
}

// The object as another program embeds it: a compound file in global memory with the program's
// class, its format and user type, and an empty "VOXA DATA" stream. None when it cannot be made.
HGLOBAL EmbedSourceBlock()
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 0);
    if (!block)
        return nullptr;
    constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
    // The block starts empty and grows as the storage writes. FALSE keeps the storage from freeing
    // it on release, so each path below either frees the block or returns it.
    IStorage* storage = CreateStorageOnGlobal(block, FALSE, kMode);
    if (!storage) {
        GlobalFree(block);
        return nullptr;
    }
    IStream* data = nullptr;
    // The chain stops at the first failure, so the stream pointer may still be null afterwards.
    bool made = WriteClassStg(storage, kProgramClass) == S_OK &&
                WriteFmtUserTypeStg(storage, CLIPFORMAT(RegisterClipboardFormatA(kProjectObjectsFormat)),
                                    u"Scenograph 1.0") == S_OK &&
                storage->CreateStream(u"VOXA DATA", kMode, 0, 0, &data) == S_OK;
    if (data)
        data->Release();
    made = made && storage->Commit(STGC_DEFAULT) == S_OK;
    // The block holds the whole file once the storage is gone.
    storage->Release();
    if (!made || GlobalSize(block) == 0) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

}  // namespace

TClipboardService& TClipboardService::Get()
{
    // Never destroyed: the held objects' pictures and layers must not outlive their statics.
    static TClipboardService* service = new TClipboardService;
    return *service;
}

// Only the zoom number is kept, so the view may go away later. A null view stores 0, for which
// RenderPicture uses its default scale.
void TClipboardService::SetView(const ScrollZoomView* view) { viewZoom_ = view ? view->GetZoom() : 0; }

// Null content lets go of the held payload; asking to put it as well then answers false.
bool TClipboardService::SetContentAndMaybePut(SelectionPayload* content, bool put)
{
    content_ = SmartPtr<SelectionPayload>(content);
    return put ? PutOnClipboard() : true;
}

// Draws clones of the held objects into a 24-bit BMP in memory. An empty string means no picture,
// and callers then leave the picture formats out.
std::string TClipboardService::RenderPicture() const
{
    if (!content_.Get())
        return {};
    SelectionPayload& content = *content_;
    const RealRect b = content.Bounds();
    const double w = b.right - b.left, h = b.bottom - b.top;
    // The negated test catches NaN and empty sides; the finite tests catch infinite ones.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    // The view's pixels; more than 2 MB of them are brought to about a million pixels.
    double scale = viewZoom_ > 0 ? double(viewZoom_) : 72 / 25.4;
    // The bitmap's sides are 16-bit.
    scale = std::min({scale, 32767 / w, 32767 / h});
    // Whole view pixels: the product of the page units and the zoom falls a hair short of them.
    double width = std::round(w * scale), height = std::round(h * scale);
    // For 1600 by 1200 the rows need 5,760,000 bytes, over the limit, so f is about 0.739 and the
    // bitmap becomes 1182 by 886. The scale shrinks by the same factor, otherwise the drawing
    // would overrun the smaller bitmap.
    if (width * height * 3 > 2097152.0) {
        const double f = std::sqrt(1048576.0 / (width * height));
        scale *= f;
        width = std::trunc(width * f);
        height = std::trunc(height * f);
    }
    // Very thin contents can round to 0 pixels: a height of 0.1 at scale 2.83 gives 0.28. At least
    // one row and one column remain.
    width = std::clamp(width, 1.0, 32767.0);
    height = std::clamp(height, 1.0, 32767.0);
    // A temporary model holds the clones, so rendering changes neither the document nor the held
    // payload.
    ProjectModel model;
    const GraphicObjectRef root = model.GetObjectStorage();
    ListHandle copies(new GraphicObjectList);
    for (int i = 0, n = content.Count(); i < n; ++i)
        if (GraphicObjectRef copy = ChildAtIndex(content.Objects(), i)->Clone(); copy.IsSet())
            copies.Append(GraphicObjectList::Value(copy.Get()));
    root->AddChildren(copies);
    model.RebuildContentChain();
    // The page is drawn straight into the rows of a white bitmap, through the output tables.
    ClampTo8();
    const int columns = int(width), rows = int(height);
    std::string picture = MakeBmp(nullptr, columns, rows);
    // Rows are padded to a multiple of 4 bytes: 5 columns take 15 bytes and a row of 16. This must
    // agree with the row size in MakeBmp, whose buffer is drawn into.
    const int row = (columns * 3 + 3) & ~3;
    // The writer points straight into the string's storage after the header, so the string must
    // not be resized until drawing is over.
    TDibRowWriter writer(&model, reinterpret_cast<uint8_t*>(picture.data()) + kBmpHeaderSize, int16_t(columns),
                         int16_t(row - columns * 3), int16_t(rows));
    // The bounds' top left corner becomes the bitmap's origin. A failed rendering yields no
    // picture rather than a partly drawn one.
    if (!RenderAll(writer, float(b.left), float(b.top), float(scale)))
        return {};
    return picture;
}

bool TClipboardService::PutOnClipboard()
{
    if (!content_.Get())
        return false;
    uint8_t marker[kMarkerSize];
    WriteClipboardMarker(marker, uint32_t(::getpid()), content_->Serial());
    // Rendered before the put begins, so the slow work is done outside the clipboard transaction.
    const std::string picture = RenderPicture();
    xvt_cb_put_begin();
    xvt_cb_put_data(CB_APPL, kProjectObjectsFormat, marker, long(kMarkerSize));
    // The embedding block is optional: when it cannot be made or locked, the marker and picture
    // are still put.
    if (HGLOBAL embed = EmbedSourceBlock()) {
        if (const void* bytes = GlobalLock(embed)) {
            xvt_cb_put_data(CB_APPL, kEmbedSourceFormat, bytes, long(GlobalSize(embed)));
            GlobalUnlock(embed);
        }
        GlobalFree(embed);
    }
    if (!picture.empty())
        xvt_cb_put_data(CB_PICT, nullptr, picture.data(), long(picture.size()));
    // The answer is that of closing the put; results of the single formats are not looked at.
    return xvt_cb_put_end() != 0;
}

// Builds a data object with the marker, the embedding block and, when a picture can be rendered,
// its descriptor and bitmap. The caller receives the reference and has to release it; null means
// no content or no object.
IDataObject* TClipboardService::MakeDataObject()
{
    if (!content_.Get())
        return nullptr;
    IDataObject* data = nullptr;
    if (CoCreateInstance(CLSID_TessalyDataObject, nullptr, 5, IID_IDataObject, reinterpret_cast<void**>(&data)) !=
            S_OK ||
        !data)
        return nullptr;
    uint8_t marker[kMarkerSize];
    WriteClipboardMarker(marker, uint32_t(::getpid()), content_->Serial());
    Offer(data, CLIPFORMAT(RegisterClipboardFormatA(kProjectObjectsFormat)), GlobalCopy(marker, kMarkerSize));
    Offer(data, CLIPFORMAT(RegisterClipboardFormatA(kEmbedSourceFormat)), EmbedSourceBlock());
    // Other programs get a picture of the objects (the bitmap without its file header) and what it is.
    const std::string picture = RenderPicture();
    constexpr std::size_t kFileHeader = 14;
    // Without a picture the object is still useful, since the marker and the embedding block are
    // already in it.
    if (picture.size() <= kFileHeader)
        return data;
    // Reads the header's little-endian numbers on any machine. The uint8_t casts matter: a char of
    // 0x80 or more could otherwise extend its sign over the higher bytes.
    auto le32 = [&picture](std::size_t at) {
        return int32_t(uint8_t(picture[at]) | uint8_t(picture[at + 1]) << 8 | uint8_t(picture[at + 2]) << 16 |
                       uint32_t(uint8_t(picture[at + 3])) << 24);
    };
    // Offsets 18 and 22 are where MakeBmp stores the width and height in pixels.
    const HimetricSize extent = PixelsToHimetric(nullptr, le32(18), le32(22));
    Offer(data, CLIPFORMAT(RegisterClipboardFormatA("Object Descriptor")),
          MakeObjectDescriptor(kProgramClass, DVASPECT_CONTENT, extent, POINTL{0, 0}, 1, u"Tessaly 1.1", nullptr));
    Offer(data, CF_DIB, GlobalCopy(picture.data() + kFileHeader, picture.size() - kFileHeader));
    return data;
}

// ClipboardSerial answers 0 when it finds no marker of ours, so a serial of 0 has to be refused
// first or it would match.
bool TClipboardService::HasOwnFormat(uint64_t serial) const { return serial != 0 && ClipboardSerial() == serial; }

bool TClipboardService::CanPasteForeign() const
{
    // Our own copy is pasted as objects; a copy of another process comes as its picture.
    return xvt_cb_has_format(CB_PICT, nullptr) && !ProjectObjectsOnClipboard();
}

std::string TClipboardService::GetForeignImage() const
{
    if (!CanPasteForeign())
        return {};
    long size = 0;
    void* data = xvt_cb_get_data(CB_PICT, nullptr, &size);
    if (!data)
        return {};
    // The bytes are copied before the clipboard's block is freed, and a negative size counts as 0.
    std::string bytes(static_cast<const char*>(data), std::size_t(size > 0 ? size : 0));
    xvt_mem_free(data);
    return bytes;
}

// Asks whether the format is available without transferring the data; a null object offers
// nothing.
bool TClipboardService::OffersBitmap(IDataObject* data)
{
    FORMATETC f{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&f) == S_OK;
}


// Takes one of two routes: the pastePicture tool when it is installed, otherwise a save dialog
// here followed by insertImages. False covers nothing to paste, a dialog left without OK and a
// failed save.
bool PastePictureAsPhoto(TVarnekDoc* document)
{
    const ProjectToolSlots& tools = GetProjectToolSlots();
    if (!document || !tools.insertImages || !TClipboardService::Get().CanPasteForeign())
        return false;
    const std::string bytes = TClipboardService::Get().GetForeignImage();
    if (bytes.empty())
        return false;
    // The file services save it in the type the user chooses (the bitmap without its file header).
    if (tools.pastePicture) {
        constexpr std::size_t kFileHeader = 14;
        // The first 14 bytes are about to be cut off, so they have to be there and start as a BMP
        // file header does.
        if (bytes.size() <= kFileHeader || bytes[0] != 'B' || bytes[1] != 'M')
            return false;
        return tools.pastePicture(document, bytes.substr(kFileHeader));
    }
    FILE_SPEC file{};
    std::snprintf(file.name, sizeof file.name, "%s", "Pasted Picture.bmp");
    if (bytes.empty() || xvt_dm_post_file_save(&file, "Save the pasted picture as") != FL_OK)
        return false;
    std::string path = ToolkitFilePath(file);
    // The length is tested first because size() - 4 would wrap around on a shorter name.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bmp") != 0)
        path += ".bmp";
    // Written beside the target and renamed into place once complete.
    const std::string partial = path + ".new";
    FILE* out = std::fopen(partial.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write; the null pointer records it for the test below.
    if (out && std::fclose(out) != 0)
        out = nullptr;
    // The rename is reached only after a complete write and close. Until then a file already at
    // the target is untouched, and on failure the partial file is removed.
    if (!written || !out || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        xvt_dm_post_error("The pasted picture could not be saved as %s.", path.c_str());
        return false;
    }
    return tools.insertImages(document, {path}, TVarnekDoc::kGenericType, false);
}

// Builds a complete 24-bit BMP from top-down pixels without gaps between rows, or a white one when
// pixels is null. Header fields not set here stay 0 from the string's initial fill.
std::string MakeBmp(const uint32_t* pixels, int width, int height)
{
    // A width of 2 gives 6 bytes, padded to 8; with a height of 2 the image takes 16 bytes and the
    // file 54 + 16 = 70.
    const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = row * uint32_t(height), fileSize = kBmpHeaderSize + imageSize;
    std::string out(fileSize, '\0');
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + std::size_t(i)] = char(uint8_t(v >> (8 * i)));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, fileSize);
    put32(10, kBmpHeaderSize);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    // Planes and bit depth are 16-bit fields; one byte is enough because both values are below 256
    // and the upper byte is already 0.
    out[26] = 1;
    out[28] = 24;
    put32(34, imageSize);
    put32(38, 3780);  // 96 dots an inch
    put32(42, 3780);
    if (!pixels) {
        // Padding bytes become 0xFF too. RenderPicture relies on this white ground and draws over
        // it.
        std::fill(out.begin() + kBmpHeaderSize, out.end(), char(0xFF));
        return out;
    }
    for (int y = 0; y < height; ++y) {
        // A positive height in the header means the bottom row is stored first, so file row 0
        // comes from source row height - 1.
        const uint32_t* from = pixels + std::size_t(height - 1 - y) * std::size_t(width);
        char* to = out.data() + kBmpHeaderSize + std::size_t(y) * row;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, taken here from the low byte up: 0x00112233 becomes 33
            // 22 11. The top byte of the pixel is dropped.
            to[3 * x] = char(uint8_t(from[x]));
            to[3 * x + 1] = char(uint8_t(from[x] >> 8));
            to[3 * x + 2] = char(uint8_t(from[x] >> 16));
        }
    }
    return out;
}

// Copies the selection into a new payload and offers it to the registry; false when there is no
// registry, no document or an empty selection.
bool CopyProjectSelection(TVarnekDoc* document, const void* sourceWindow, bool publish)
{
    BeginBusyCursor();
    ClipboardRegistry* registry = ClipboardRegistry::Current();
    if (!registry || !document || document->SelectionCount() == 0)
        return false;
    // This reference keeps the payload alive until the comparison at the end, even if no holder
    // takes it.
    SmartPtr<SelectionPayload> content(new SelectionPayload(document->GetSelection(), sourceWindow));
    registry->Offer(content.Get(), publish ? 1 : 0);
    // Taken when the registry now holds this very content.
    KeyedObjectPtr held = registry->Collect(kProjectObjectsKind);
    return held.Get() == content.Get();
}
