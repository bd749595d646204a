/*
 * Changes colours of the selected objects in two undoable actions, one for object colours and one
 * for photo tone tables. Both keep the selection group they were made with and work on that, not
 * on the selection of the moment. Former values are saved as a plain list in child order, so they
 * are matched to objects by position. Undo exchanges saved and current values, which lets the same
 * code serve as redo.
 */
#include "projectwin/ColorActions.h"

#include "engine/images/Picture.h"
#include "engine/masks/AutoLevels.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "document/model/ProjectModel.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

namespace {

GraphicObjectRef Member(const CompositeObjectRef& group, int i)
{
    return GraphicObjectList::At(group->Children(), uint32_t(i));
}

LayeredImageObject* Layered(const GraphicObjectRef& object)
{
    // The kind test must come first, because static_cast itself checks nothing.
    return object.IsSet() && object.Kind() == 2 ? static_cast<LayeredImageObject*>(object.Get()) : nullptr;
}

// The photo's picture: a layered image whose content holds one; null otherwise.
TImagePicture* PictureOf(const GraphicObjectRef& object)
{
    LayeredImageObject* layered = Layered(object);
    if (!layered || !layered->HasPicture())
        return nullptr;
    TImagePicture* picture = nullptr;
    RealTransform transform;
    layered->GetPictureInfo(&picture, &transform);
    return picture;
}

}  // namespace

// Object colour.

ToolAction::ToolAction(TVarnekDoc* document, const ColorValue& color, int16_t filter, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), captured_(document->GetSelection())
{
    new_.color.Set(color.Red(), color.Green(), color.Blue());
    new_.filter = filter;
}

bool ToolAction::TakesColor(const GraphicObjectRef& object)
{
    LayeredImageObject* layered = Layered(object);
    return layered && layered->HasContentSetting();
}

// Objects that take no colour leave no gap in the list, so an index here is not a child index.
// WriteColors has to apply the same test to pair the values again.
std::vector<ToolAction::ObjectColor> ToolAction::ReadColors(const CompositeObjectRef& group)
{
    std::vector<ObjectColor> out;
    for (int i = 0, n = group->ChildCount(); i < n; ++i) {
        const GraphicObjectRef o = Member(group, i);
        if (!TakesColor(o))
            continue;
        ObjectColor c;
        uint8_t invert = 0;
        Layered(o)->GetColourSetting(c.color, invert);
        c.filter = invert;
        out.push_back(c);
    }
    return out;
}

// The index k moves on only at objects that take a colour. With children A, B, C where B takes
// none, colors[0] goes to A and colors[1] to C. The model's content chain is rebuilt before
// observers are told.
void ToolAction::WriteColors(const std::vector<ObjectColor>& colors)
{
    std::size_t k = 0;
    for (int i = 0, n = captured_->ChildCount(); i < n && k < colors.size(); ++i) {
        const GraphicObjectRef o = Member(captured_, i);
        if (!TakesColor(o))
            continue;
        Layered(o)->SetColourSetting(colors[k].color, uint8_t(colors[k].filter));
        ++k;
    }
    document_->SetModified(1);
    if (document_->GetModel())
        document_->GetModel()->RebuildContentChain();
    document_->NotifyGeometryChanged();
    document_->NotifyObservers(6, nullptr);
}

short ToolAction::Do()
{
    // The former colours must be read before anything is written. An empty list means there is
    // nothing to change, and the action reports 0 before touching the selection.
    const std::vector<ObjectColor> before = ReadColors(captured_);
    if (before.empty())
        return 0;
    document_->SetSelection(captured_, false);
    other_ = before;
    WriteColors(std::vector<ObjectColor>(before.size(), new_));
    return 1;
}

// For objects once red and green and now blue, other_ holds red and green. Undo writes these and
// keeps blue, blue; the next call, as redo, writes blue back.
void ToolAction::Undo()
{
    document_->SetSelection(captured_, true);
    std::vector<ObjectColor> now = ReadColors(captured_);
    WriteColors(other_);
    other_ = std::move(now);
}

// Automatic colour correction.

AutoCorrectAction::AutoCorrectAction(TVarnekDoc* document, int16_t mode, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), captured_(document->GetSelection()),
      mode_(mode)
{
}

bool AutoCorrectAction::SelectionHasPhoto(TVarnekDoc* document)
{
    const CompositeObjectRef group = document->GetSelection();
    for (int i = 0, n = group->ChildCount(); i < n; ++i)
        if (PictureOf(Member(group, i)))
            return true;
    return false;
}

// Saves the tables of all photos in the group, then corrects those that have an image. The first
// photo with an image becomes the reference: mode 0 corrects it like the others, while the
// matching modes leave it unchanged and adjust later photos to it.
short AutoCorrectAction::Do()
{
    TImagePicture* reference = nullptr;
    saved_.clear();
    for (int i = 0, n = captured_->ChildCount(); i < n; ++i) {
        TImagePicture* picture = PictureOf(Member(captured_, i));
        if (!picture)
            continue;
        // Saved before the image test, so photos without an image have an entry too. Exchange
        // counts every photo, and skipping one here would shift the tables of those after it.
        saved_.push_back(picture->curves);
        // A photo whose image is missing keeps its tables.
        if (!picture->Image())
            continue;
        if (!reference) {
            reference = picture;
            if (mode_ == 0)
                picture->curves = TAutoLevels(picture->Image(), &picture->curves).GetTables();
            continue;
        }
        if (mode_ == 0) {
            picture->curves = TAutoLevels(picture->Image(), &picture->curves).GetTables();
        } else if (reference->Image()) {
            TPhotoPair pair;
            pair.referenceImage = reference->Image();
            pair.referenceTables = &reference->curves;
            pair.image = picture->Image();
            pair.tables = &picture->curves;
            // Mode 1 matches the overall brightness, mode 2 the colours.
            picture->curves = mode_ == 1 ? MatchBrightness(pair) : MatchColor(pair);
        }
    }
    // Empty only when the group holds no photo at all; photos that all lack images still make the
    // action succeed.
    if (saved_.empty())
        return 0;
    Redrawn();
    document_->NotifyChanged(captured_->GetBounds());
    return 1;
}

void AutoCorrectAction::Undo()
{
    document_->SetSelection(captured_, false);
    Exchange();
    Redrawn();
    document_->NotifyChanged(captured_->GetBounds());
}

void AutoCorrectAction::Redrawn()
{
    // The photos' rendered layers follow their new tables.
    if (document_->GetModel())
        document_->GetModel()->RebuildContentChain();
}

// Swapping in place leaves saved_ with the tables just replaced, ready for the opposite step. It
// relies on the group giving the same photos in the same order as in Do.
void AutoCorrectAction::Exchange()
{
    std::size_t k = 0;
    for (int i = 0, n = captured_->ChildCount(); i < n && k < saved_.size(); ++i) {
        TImagePicture* picture = PictureOf(Member(captured_, i));
        if (!picture)
            continue;
        std::swap(picture->curves, saved_[k]);
        ++k;
    }
}
