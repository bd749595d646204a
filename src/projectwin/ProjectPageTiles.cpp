#include "projectwin/ProjectPageTiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/model/ProjectModel.h"
#include "engine/images/PixelBuffer.h"
#include "graphics/canvas/PageSettings.h"
#include "graphics/canvas/TilePixmapPicture.h"
#include "graphics/render/TilePixmap.h"
#include "projectwin/TVarnekWin.h"

void ProjectPageTiles::PageExtent(const ProjectModel* model, double* width, double* height)
{
    *width = *height = 0;
    if (!model)
        return;
    const PageSettings& page = model->Settings();
    const double cw = page.CanvasWidth(), ch = page.CanvasHeight();
    const bool canvas = cw > 0 && ch > 0 && std::isfinite(cw) && std::isfinite(ch);
    *width = canvas ? cw : double(page.Width(LengthUnit::Millimetre));
    *height = canvas ? ch : double(page.Height(LengthUnit::Millimetre));
}

ProjectPageTiles::~ProjectPageTiles()
{
    if (listener_ && document_)
        document_->RemoveObserver(this);
}

void ProjectPageTiles::RenderPage(TilePixmap* pixmap, const CPoint& pageTopLeft, float scale, int16_t renderMode)
{
    ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    if (!pixmap)
        return;
    const IntRect all = pixmap->Bounds();
    pixmap->Fill(all, 0x00FFFFFFu);
    if (!model || !(scale > 0) || all.IsEmpty())
        return;
    // Only the page's whole pixels are rendered, where the guides show the page (the pasteboard
    // around it stays white for them to dim). The page renders in cells of 4 pixels from its
    // corner: the rendering starts on the cell before the tile's part of the page, and at the
    // page's corner itself where the tile holds it.
    const double left = std::round(double(pageTopLeft.x) * scale), top = std::round(double(pageTopLeft.y) * scale);
    double pageWidth, pageHeight;
    PageExtent(model, &pageWidth, &pageHeight);
    const double pageRight = std::floor(pageWidth * scale), pageBottom = std::floor(pageHeight * scale);
    if (!(std::fabs(left) < 1e9 && std::fabs(top) < 1e9 && pageRight < 1e9 && pageBottom < 1e9))
        return;
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(left + all.Width(), pageRight), y1 = std::min(top + all.Height(), pageBottom);
    if (!(x1 > x0 && y1 > y0))
        return;
    const double cellX = 4 * std::floor(x0 / 4), cellY = 4 * std::floor(y0 / 4);
    const int32_t w = int32_t(x1 - cellX), h = int32_t(y1 - cellY);
    const int32_t dx = int32_t(x0 - cellX), dy = int32_t(y0 - cellY);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x00FFFFFFu);
    PixelBuffer buffer;
    buffer.pixels = pixels.data();
    buffer.width = w;
    buffer.height = h;
    buffer.stride = w;
    // In the image positioning mode the selected photos carry the render mark while they render.
    GraphicObjectRef selection;
    if (renderMode != 0)
        selection = document_->GetSelection();
    if (selection.IsSet())
        selection->SetRenderMark(1);
    model->RenderToPixels(buffer, float(cellX / scale), float(cellY / scale), scale);
    if (selection.IsSet())
        selection->SetRenderMark(0);
    const int32_t px = all.left + int32_t(x0 - left), py = all.top + int32_t(y0 - top);
    for (int32_t y = dy; y < h; ++y)
        pixmap->WriteRect(IntRect(px, py + y - dy, px + (w - dx), py + y - dy + 1),
                          reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * size_t(w) + size_t(dx)));
}

RealRect ProjectPageTiles::ObjectBounds()
{
    ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    if (!model)
        return RealRect();
    GraphicObjectRef root = model->GetObjectStorage();
    if (!root.IsSet())
        return RealRect();
    // Asked for every tile rendered; the objects are walked once per change of the page.
    const int count = root->ChildCount();
    if (kept_.valid && kept_.model == model && kept_.root == root.Get() && kept_.count == count)
        return kept_.bounds;
    const RealRect bounds = root->GetBounds();
    if (listener_)
        kept_ = KeptBounds{true, model, root.Get(), count, bounds};
    return bounds;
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
    kept_.valid = false;
    if (document_)
        document_->RemoveObserver(this);
}

void ProjectPageTiles::Notify(long code, void* data)
{
    kept_.valid = false;
    if (listener_ && (code == 1 || code == 9))
        listener_->Handle(int32_t(code), data);
}
