#include "projectwin/ProjectPageTiles.h"

#include <cmath>
#include <vector>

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
    if (!model || !(scale > 0) || all.IsEmpty()) {
        pixmap->Fill(all, 0x00FFFFFFu);
        return;
    }
    // The page renders in cells of 4 pixels from its corner: a tile starts its rendering on the
    // cell before it, so that it shows what a rendering of the whole page shows.
    const double left = std::round(double(pageTopLeft.x) * scale), top = std::round(double(pageTopLeft.y) * scale);
    if (!(std::fabs(left) < 1e9 && std::fabs(top) < 1e9)) {
        pixmap->Fill(all, 0x00FFFFFFu);
        return;
    }
    const int32_t dx = int32_t(left - 4 * std::floor(left / 4)), dy = int32_t(top - 4 * std::floor(top / 4));
    const int32_t w = all.Width() + dx, h = all.Height() + dy;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x00FFFFFFu);
    PixelBuffer buffer;
    buffer.pixels = pixels.data();
    buffer.width = w;
    buffer.height = h;
    buffer.stride = w;
    model->RenderToPixels(buffer, float((left - dx) / scale), float((top - dy) / scale), scale);
    for (int32_t y = 0; y < all.Height(); ++y)
        pixmap->WriteRect(IntRect(all.left, all.top + y, all.right, all.top + y + 1),
                          reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y + dy) * size_t(w) + size_t(dx)));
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
