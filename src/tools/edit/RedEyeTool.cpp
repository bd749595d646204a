/*
 * Turns a click on the selected photo into a red-eye correction layer and hands it to the document
 * as an action. MouseDown hit-tests the selection in page coordinates and keeps that page point;
 * ApplyAt works in view pixels, computes the mask, builds the layer and remembers it in
 * lastLayer_. A slider move arrives through PanelCommand at SaveAndReapply, which stores the
 * value, maps the kept point back to the view and runs ApplyAt again, replacing the last layer.
 * RedEyeApplied() gates this: BuildPanel and Reset clear it, a click on the selection sets it, and
 * while it is 0 a slider move only stores the intensity.
 */
#include "tools/edit/RedEyeTool.h"

#include <cmath>
#include <cstring>

#include "framework/base/BusyCursor.h"
#include "document/model/ProjectModel.h"
#include "engine/images/PixelBuffer.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RedEyeCorrection.h"
#include "foundation/Preferences.h"
#include "graphics/render/CacheFiles.h"
#include "graphics/render/PageTileCache.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/RedEyeAction.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/ToolPalette.h"
#include "ui/HelpContext.h"

namespace {

PrefKeyRef RedEyeKey()
{
    // When "Tools" cannot be opened the returned key is unset, so callers test it before reading
    // or writing.
    PrefKeyRef tools = OpenProductPrefKey("Tools", kPrefUser);
    PrefKeyRef key;
    if (tools)
        tools->GetChild(key, String("RedEye"));
    return key;
}

ColorValue Colour(int r, int g, int b)
{
    ColorValue c;
    c.Set(int16_t(r), int16_t(g), int16_t(b));
    return c;
}

ColorChange RedEyeChange()
{
    ColorChange p;
    p.mode = ColorChange::kScaleHSV;
    p.from = Colour(4095, 465, 0);
    p.to = Colour(737, 423, 383);
    p.change[0] = 0, p.change[1] = 1, p.change[2] = 1, p.change[3] = 0;
    p.matching = 1;
    p.reference = Colour(3678, 845, 636);
    p.tolerance[0] = 2163, p.tolerance[1] = 1416, p.tolerance[2] = 835;
    p.match[0] = 1, p.match[1] = 1, p.match[2] = 0;
    p.selectivity = 200;
    p.Derive();
    return p;
}

}  // namespace

// Raster.

WorkAreaRaster::WorkAreaRaster(XWorkArea* area) : area_(dynamic_cast<ProjectWorkArea*>(area))
{
    // Without a project work area, a document model or a positive zoom the size stays 0 by 0.
    if (!area_ || !area_->GetDocument() || !area_->GetDocument()->GetModel() || !(area_->GetZoom() > 0))
        return;
    const CRect r = area_->GetSizeRect();
    width_ = std::max(0, int32_t(r.right - r.left));
    height_ = std::max(0, int32_t(r.bottom - r.top));
}

WorkAreaRaster::~WorkAreaRaster() = default;

uint32_t WorkAreaRaster::Pixel(int32_t x, int32_t y)
{
    // The bounds test comes first: with a size of 0 by 0 it rejects every point, so a null area_
    // is not dereferenced.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !area_->GetPageTiles())
        return 0;
    uint32_t pixel = 0;
    area_->GetPageTiles()->GetPixel(IntPoint(x, y), &pixel);
    return pixel & 0xFFFFFFu;
}

// Tool.

TRedEyeTool::TRedEyeTool(XWorkArea* area, ObjectAttributeBar* bar) : TTool(area, bar) {}

int16_t TRedEyeTool::LoadIntensity()
{
    // 50 stands when the key cannot be opened, and is also the default given to the read.
    int16_t value = 50;
    if (PrefKeyRef key = RedEyeKey())
        key->ReadShort(String("Intensity"), value, 50);
    return value;
}

void TRedEyeTool::StoreIntensity(int16_t value)
{
    if (PrefKeyRef key = RedEyeKey())
        key->WriteShort(String("Intensity"), value);
}

double TRedEyeTool::SliderValue() const
{
    // Without an attribute bar the stored intensity takes the slider's place.
    return GetAttributeBar() ? GetAttributeBar()->GetToolSliderValue() : double(LoadIntensity());
}

void TRedEyeTool::BuildPanel()
{
    const int16_t intensity = LoadIntensity();
    if (ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(GetWorkArea()))
        cutouts->Editor().SetMode(kCutoutOff);
    if (TPositioningTool* positioning = GetPositioningTool())
        positioning->SetPanelOwner(0);
    if (ObjectAttributeBar* bar = GetAttributeBar()) {
        bar->SetToolMode(0x123, 10195, 1274, 10196, 10197, 10, 80, intensity, 1);
        bar->SetToolHelp(XHelpContext::FromTexts(HelpEntry(19032)), XHelpContext::FromTexts(HelpEntry(19034)),
                         XHelpContext::FromTexts(HelpEntry(19036)));
    }
    // The new panel has no click of its own to redo yet.
    RedEyeApplied() = 0;
}

void TRedEyeTool::MouseDown(CPoint& p, short, short, short)
{
    TVarnekDoc* doc = GetDocument();
    XWorkArea* area = GetWorkArea();
    auto* scroll = dynamic_cast<ProjectWorkArea*>(area);
    if (!doc || !scroll)
        return;
    // The hit test needs page coordinates, while ApplyAt below gets the untouched view point,
    // because the mask is computed from view pixels.
    const CPoint page = scroll->ViewToDocPoint(p);
    const CompositeObjectRef selection = doc->GetSelection();
    if (!selection.IsSet() || !selection->HitTest(RealPoint(page.x, page.y), false))
        return;
    lastPagePoint_ = page;
    if (!RedEyeApplied())
        RedEyeApplied() = 1;
    ApplyAt(int32_t(std::trunc(p.x)), int32_t(std::trunc(p.y)), false);
}

void TRedEyeTool::ApplyAt(int32_t x, int32_t y, bool replace)
{
    TVarnekDoc* doc = GetDocument();
    auto* area = dynamic_cast<ProjectWorkArea*>(GetWorkArea());
    if (!doc || !area)
        return;
    BeginBusyCursor();
    WorkAreaRaster raster(area);
    RedEyeRegion region(raster);
    // A click that finds no red pupil changes nothing and records no step.
    if (!region.ComputeMask(x, y, SliderValue()) || !region.ReferenceIsRed())
        return;
    TCellGrid* grid = BuildRedEyeCellGrid(region.mask.data(), region.width, region.height);
    if (!grid)
        return;
    // Page to grid: the view raster is origin + zoom x page, and grid unit u covers raster pixels
    // 8u + origin - 8 of the mask.
    const float z = area->GetZoom();
    const CPoint o = area->GetPageOrigin();
    // Example for one axis: zoom 2, page origin 10, region origin 34. Page 40 shows at raster 2 x
    // 40 + 10 = 90, and the matrix gives (80 + 10 - 34 + 8) / 8 = 8; back again, 8 x 8 + 34 - 8 =
    // 90.
    const PerspectiveMatrix pageToGrid(z / 8, 0, 0, z / 8, (o.x - float(region.originX) + 8) / 8,
                                       (o.y - float(region.originY) + 8) / 8, 0, 0);
    auto* filter = new TPyramidFilter(grid, pageToGrid);
    auto* correction = new RedEyeCorrection(filter, RedEyeChange(), nullptr, false);
    const LayerRef layer = LayerRef::FromContent(correction);
    // Copied before lastLayer_ takes the new layer; in the other order the action would be told to
    // replace the layer it is adding.
    std::optional<LayerRef> replaced;
    if (replace)
        replaced = lastLayer_;
    lastLayer_ = layer;
    new RedEyeAction(doc, layer, 17030, replaced);
}

void TRedEyeTool::SaveAndReapply()
{
    // Stored before the test below, so the value is kept for the next panel even when there is no
    // correction to redo.
    StoreIntensity(int16_t(SliderValue()));
    auto* area = dynamic_cast<ProjectWorkArea*>(GetWorkArea());
    if (!RedEyeApplied() || !lastLayer_ || !area)
        return;
    // The click's page point where the view shows it now.
    const CPoint v = area->DocToViewPoint(lastPagePoint_);
    ApplyAt(int32_t(std::trunc(v.x)), int32_t(std::trunc(v.y)), true);
}

void TRedEyeTool::Reset()
{
    // Cleared so that a later slider move does not bring back a correction that was just removed.
    RedEyeApplied() = 0;
    if (TVarnekDoc* doc = GetDocument())
        new RedEyeResetAction(doc, 17032);
}

void TRedEyeTool::PanelCommand(long command, void* data)
{
    if (command == kSliderMoved)
        SaveAndReapply();
    else if (command == kRemoveAll)
        Reset();
    else
        TTool::PanelCommand(command, data);
}

void RegisterRedEyeTool()
{
    RegisterPaletteTool(TRedEyeTool::kKind, [](int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) -> TTool* {
        return new TRedEyeTool(area, bar);
    });
}
