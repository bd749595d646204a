#include "projectwin/ProjectPageTiles.h"

#include "document/model/ProjectModel.h"
#include "engine/images/PixelBuffer.h"
#include "graphics/canvas/TilePixmapPicture.h"
#include "graphics/render/TilePixmap.h"
#include "projectwin/TVarnekWin.h"

ProjectPageTiles::~ProjectPageTiles()
{
    if (listener_ && document_)
        document_->RemoveObserver(this);
}

void ProjectPageTiles::RenderPage(TilePixmap* pixmap, const CPoint& pageTopLeft, float scale, int16_t)
{
    ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    if (!pixmap)
        return;
    const IntRect all = pixmap->Bounds();
    pixmap->Fill(all, 0x00FFFFFFu);
    if (!model || !(scale > 0))
        return;
    bool more = true;
    for (int32_t i = 0; more; ++i) {
        IntRect strip;
        uint8_t* first = nullptr;
        long stride = 0;
        more = pixmap->GetStrip(i, all, &strip, &first, &stride);
        if (!first || strip.IsEmpty() || stride % 4 != 0)
            continue;
        PixelBuffer buffer;
        buffer.pixels = reinterpret_cast<uint32_t*>(first);
        buffer.width = strip.Width();
        buffer.height = strip.Height();
        buffer.stride = int32_t(stride / 4);
        model->RenderToPixels(buffer, pageTopLeft.x + float(strip.left) / scale,
                              pageTopLeft.y + float(strip.top) / scale, scale);
    }
}

RealRect ProjectPageTiles::ObjectBounds()
{
    ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    if (!model)
        return RealRect();
    GraphicObjectRef root = model->GetObjectStorage();
    return root.IsSet() ? root->GetBounds() : RealRect();
}

void ProjectPageTiles::DrawGuides(TilePixmap* pixmap, const IntRect& tileFrame, float zoom)
{
    ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    PageCanvas* canvas = model ? model->Settings().Canvas() : nullptr;
    if (!pixmap || !canvas)
        return;
    // The picture's pixel (0, 0) is the tile frame's corner.
    TilePixmapPicture picture(*pixmap, IntRect());
    canvas->DrawGuides(picture, tileFrame, zoom);
}

void ProjectPageTiles::UpdateStatusText()
{
    if (TVarnekWin* window = document_ ? document_->GetProjectWindow() : nullptr)
        window->UpdateStatusText();
}

void ProjectPageTiles::AddListener(PageTileCacheListener* listener)
{
    if (!listener_ && listener && document_)
        document_->AddObserver(this);
    listener_ = listener;
}

void ProjectPageTiles::RemoveListener(PageTileCacheListener* listener)
{
    if (listener != listener_ || !listener_)
        return;
    listener_ = nullptr;
    if (document_)
        document_->RemoveObserver(this);
}

void ProjectPageTiles::Notify(long code, void* data)
{
    if (listener_ && (code == 1 || code == 9))
        listener_->Handle(int32_t(code), data);
}
