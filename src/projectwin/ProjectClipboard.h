#pragma once
// Copied project objects on the clipboard: the "SOSL" content the application's clipboard registry
// holds for pasting, and what the system clipboard gets with it (the program's own format, which
// names the content, and a picture of the objects, offered as PNG too).
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/KeyedHolder.h"
#include "graphics/objects/GraphicObject.h"
#include "xvt/xvt_oledrag.h"

class HolderRegistry;
class ReportSink;
class TImageFileService;
class TVarnekDoc;

constexpr uint32_t kProjectObjectsKind = FourCharCode("SOSL");
// The program's own clipboard format: the content's marker.
constexpr const char* kProjectObjectsFormat = "Scenograph 1.0";
// The object another program embeds: a compound file with the program's class and format.
constexpr const char* kEmbedSourceFormat = "Embed Source";

// What a copy or drag made by the program carries: its kind and a file name, empty unless set.
class TransferPayload : public KeyedObject {
public:
    explicit TransferPayload(uint32_t kind) : KeyedObject(kind) {}
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

// Copies of the objects taken when they were copied; later changes of the page do not reach them.
class SelectionPayload : public TransferPayload {
public:
    SelectionPayload(const CompositeObjectRef& selection, const void* sourceWindow);

    // New copies for one paste: into the window they came from they lie 16 units further right and
    // down than the last paste there; elsewhere their centre lies on the given point.
    CompositeObjectRef MakePasteCopy(float unit, const RealPoint& centre, const void* targetWindow);
    // A new photo object showing the image file, framed by the rectangle (page units); empty when
    // the file's picture cannot be had (reported).
    static GraphicObjectRef MakePhotoObject(const RealRect& rect, TImageFileService* pictures, ReportSink* reporter,
                                            const std::string& file, uint32_t type);

    int Count() const { return objects_->ChildCount(); }
    const RealRect& Bounds() const { return bounds_; }
    uint64_t Serial() const { return serial_; }
    // The copies themselves (for rendering; never put on a page).
    const CompositeObjectRef& Objects() const { return objects_; }

private:
    CompositeObjectRef objects_;
    RealRect bounds_;
    const void* sourceWindow_;  // compared only, never used
    int pastes_ = 0;
    uint64_t serial_;
};

// The application's clipboard holder: it keeps the last copied objects ("SOSL") while the system
// clipboard still names them, and puts them there.
class EditClipboard : public KeyedHolder {
public:
    explicit EditClipboard(HolderRegistry* registry);
    ~EditClipboard() override;

    bool HasObject() const override;
    KeyedObjectPtr Get() override;
    void Offer(KeyedObject* object, int flag) override { Hold(object, flag != 0); }

    // A payload of the kind "SOSL" replaces the held one (its file name cleared); with publish it
    // goes on the system clipboard. Payloads of other kinds are not held.
    void Hold(KeyedObject* payload, bool publish);
    // Puts the held objects on the system clipboard; false without them or when it refused them.
    bool Publish();
};

// The marker of the own format, a block of 20 bytes: "SOSL", the process id and the content's
// serial, big-endian, then four zero bytes.
constexpr std::size_t kMarkerSize = 20;
void WriteClipboardMarker(uint8_t out[kMarkerSize], uint32_t process, uint64_t serial);
// False unless the bytes are exactly such a marker.
bool ReadClipboardMarker(const uint8_t* bytes, std::size_t size, uint32_t* process, uint64_t* serial);

// Registers the "SOSL" holder in the registry (the application's start-up) and gives the project
// documents' copy and cut their clipboard.
void RegisterProjectObjectsHolder(HolderRegistry* registry);
// Copies of the document's selected objects to the application's registry and, with publish, onto
// the system clipboard; true when the registry took them (false without a registry).
bool CopyProjectSelection(TVarnekDoc* document, const void* sourceWindow, bool publish);

// Whether the application's registry holds copied objects that the system clipboard still names.
bool ProjectObjectsOnClipboard();
// The held content; null when none.
SmartPtr<SelectionPayload> CollectProjectObjects();
// A picture of another program becomes a photo: every photo of a project refers to an image file,
// so the user saves the picture as one first (through the paste slot in a type of their choice;
// without it as a BMP file), which is then inserted as one undoable step. False when there is no
// picture, the user cancelled, or it could not be written.
bool PastePictureAsPhoto(TVarnekDoc* document);

// The application's one clipboard and transfer service: it holds the copied objects, puts them on
// the system clipboard (the own format's marker and their picture), builds the data object of a
// drag of them (the own format, the object descriptor and the bitmap) and answers what can be
// pasted from other programs.
class ScrollZoomView;

class TClipboardService {
public:
    static TClipboardService& Get();

    // Holds the content and puts it on the system clipboard; true when it was put.
    bool SetContent(SelectionPayload* content) { return SetContentAndMaybePut(content, true); }
    // As SetContent, putting only with the flag (a drag's start holds its content unput); true
    // without it.
    bool SetContentAndMaybePut(SelectionPayload* content, bool put);
    const SmartPtr<SelectionPayload>& Content() const { return content_; }

    // The system clipboard, marker and picture of the held content; false when it refused them.
    bool PutOnClipboard();
    // The held content in a new data object (the drag's), the caller's reference; none without
    // content or without the data-object server.
    IDataObject* MakeDataObject();
    // Whether the system clipboard names the copy of this process with the serial.
    bool HasOwnFormat(uint64_t serial) const;
    // Whether the system clipboard holds a picture of another program.
    bool CanPasteForeign() const;
    // The picture another program put on the system clipboard, as the bytes of a BMP file; empty
    // when there is none (our own copy is pasted as objects, not as its picture).
    std::string GetForeignImage() const;
    // Whether the data object gives a device-independent bitmap in global memory.
    static bool OffersBitmap(IDataObject* data);

    // The view whose zoom the next copy's picture takes (none: 100 %); set before a copy or a drag.
    void SetView(const ScrollZoomView* view);
    // A picture of the held objects as a BMP file at the view's zoom, brought to about a million
    // pixels when it would take more than 2 MB (enlarged from 699051 pixels on, reduced above a
    // million); empty when they cannot be drawn.
    std::string RenderPicture() const;

private:
    TClipboardService() = default;
    SmartPtr<SelectionPayload> content_;
    float viewZoom_ = 0;
};

// A 24-bit bottom-up BMP of 0x00RRGGBB pixels; without pixels, a white one.
std::string MakeBmp(const uint32_t* pixels, int width, int height);
