#pragma once
// The red-eye tool (palette kind 21): a click on a red pupil of the selected photo finds the
// pupil's region in the work area's picture, makes a soft mask of it and puts a red-eye correction
// over it as one undoable step. Its slider sets how far the region grows; moving it after a click
// redoes that correction with the new value as another undoable step.

#include <memory>
#include <optional>
#include <vector>

#include "engine/render/Layers.h"
#include "engine/geometry/Geometry.h"
#include "tools/edit/ToolInterface.h"
#include "tools/photo/RedEyeRegion.h"

class ProjectWorkArea;

// The work area's view as the tool reads it: what the page cache shows at a view point, a tile
// still to be rendered rendered first.
class WorkAreaRaster : public RedEyeRaster {
public:
    explicit WorkAreaRaster(XWorkArea* area);
    ~WorkAreaRaster() override;
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    uint32_t Pixel(int32_t x, int32_t y) override;

private:
    ProjectWorkArea* area_;
    int32_t width_ = 0, height_ = 0;
};

class TRedEyeTool : public TTool {
public:
    static constexpr int kKind = 21;
    static constexpr long kSliderMoved = 3508;
    static constexpr long kRemoveAll = 3509;

    TRedEyeTool(XWorkArea* area, ObjectAttributeBar* bar);

    void MouseDown(CPoint& p, short button, short shift, short control) override;
    void DoubleClick(CPoint& p, short button, short shift, short control) override
    {
        MouseDown(p, button, shift, control);
    }
    short CursorAt(CPoint&, short, short, short) override { return 243; }
    long StatusTipAt(CPoint&, short, short, short) override { return 19174; }
    void PanelCommand(long command, void* data) override;
    void BuildPanel() override;

    // Stored "Tools" / "RedEye" / "Intensity" (default 50).
    static int16_t LoadIntensity();
    static void StoreIntensity(int16_t value);

private:
    // A correction around the view point; replace: it takes the place of the last one.
    void ApplyAt(int32_t x, int32_t y, bool replace);
    void SaveAndReapply();
    void Reset();
    double SliderValue() const;

    // The last click in page coordinates: a slider move finds the pupil there again whatever
    // scrolling or zooming happened since.
    CPoint lastPagePoint_;
    std::optional<LayerRef> lastLayer_;
};

void RegisterRedEyeTool();
