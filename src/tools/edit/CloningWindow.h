#pragma once
// The cloning window: the selected photo in a zoomable picture view, a column of tools on the left
// (source point, clone brush, hand, zoom group), the brush bar on top and Reset, Cancel and OK.
// The brush paints into the photo's cloning overlay; OK records the change as one undoable step,
// Cancel puts the overlay of the opening back.

#include <memory>

#include "engine/geometry/Geometry.h"
#include "foundation/RefObject.h"
#include "graphics/objects/GraphicObject.h"
#include "graphics/workarea/ToolImageView.h"
#include "layouts/app/LayoutBindings.h"
#include "tools/edit/CutoutTools.h"
#include "tools/edit/ToolInterface.h"
#include "tools/photo/CloneStrokePainter.h"
#include "ui/ItemContainerView.h"
#include "ui/ModalDialog.h"

class CloneBrushTool;
class CloningToolBar;
class CNAV;
class CloningToolPanel;
class TImagePicture;
class TPictureItem;
class TVarnekDoc;

// The picture view of the cloning window: the picture in document coordinates (its pixels), the
// source point and the anchor of the first stroke after it.
class CloningView : public ToolImageView {
public:
    CloningView(CSubview* enclosure, const CRect& frame);
    ~CloningView() override;

    TImagePicture* GetPicture() const { return GetSource(); }

    using ToolImageView::SetSource;
    // Points in view coordinates.
    void SetSource(const CPoint& point);
    void BeginStroke(const CPoint& point);
    const RealPoint& SourcePoint() const { return source_; }
    const RealPoint& StrokeAnchor() const { return anchor_; }
    bool SourceSet() const { return sourceSet_; }
    bool StrokeStarted() const { return strokeStarted_; }

    void AttachBrush(CloneBrushTool* brush) { brush_ = brush; }
    CloneBrushTool* GetBrush() const { return brush_; }
    // Ends the attached brush's stroke group.
    void StopTool();
    void BrushChanged();
    void DrawBrushOutline(const RealPoint& centre, float radius);

    void Draw(const CRect& clip) override;
    void DoDraw(const CRect& clip) override;

private:
    void ToggleSourceMarker();

    RealPoint source_;
    RealPoint anchor_;
    bool sourceSet_ = false;
    bool strokeStarted_ = false;
    CloneBrushTool* brush_ = nullptr;
};

// The column of picture buttons: source, clone, hand, the zoom group's frame, zoom in, zoom out, fit.
class CloningToolPanel : public ItemContainerView {
public:
    enum Item : int { kSource = 0, kClone, kHand, kFrame, kZoomIn, kZoomOut, kFit, kItems };

    CloningToolPanel(CSubview* enclosure, const CRect& frame);
    ~CloningToolPanel() override;

    void SetUp(CloningView* view, CloningToolBar* topBar);
    void OnChoiceChanged(TPictureItem* choice) override;
    void ToolChosen(TPictureItem* item);
    // Enables the clone button and chooses it.
    void EnableCloneBrush();

    TPictureItem* GetItem(Item i) const { return items_[i]; }
    CloningToolBar* GetTopBar() const { return topBar_; }

private:
    void DeleteItems();

    TPictureItem* items_[kItems] = {};
    ItemContainerView* group_ = nullptr;
    CloningView* view_ = nullptr;
    CloningToolBar* topBar_ = nullptr;
};

class TCloningWin;

// A tool of the cloning window's picture view: becoming current and stopping call two hooks.
class CloningWindowToolBase : public NullToolHandler {
public:
    using NullToolHandler::NullToolHandler;
    void Activate() override { Activated(); }
    void Deactivate() override { Deactivated(); }
    virtual void Activated() {}
    virtual void Deactivated() {}
};

// Sets the source point with a click inside the picture (edges included), which also switches to
// the clone brush; a click outside beeps. Buttons and modifiers are not looked at.
class SourcePointTool : public CloningWindowToolBase {
public:
    SourcePointTool(CloningView* view, TCloningWin* window) : CloningWindowToolBase(view), view_(view), window_(window) {}
    void MouseDown(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short) override { return 246; }

private:
    CloningView* view_;
    TCloningWin* window_;
};
using CloneSourceTool = SourcePointTool;

// The clone brush: strokes of one group accumulate in its painter and become one clone stage on the
// picture's overlay when the group ends.
class CloneBrushTool : public BrushStrokeHandler {
public:
    CloneBrushTool(CloningView* view, CloningToolPanel* panel, CloningToolBar* topBar);
    ~CloneBrushTool() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short) override { return 205; }
    void OnDeactivate() override { EndGroup(); }
    void DrawBrush(DrawingPort* drawer, const RealPoint& centre, float radius, int erase) override;
    void PaintStroke(const RealPoint&, const RealPoint&) override { painter_.Flush(); }
    int32_t BrushRadius() override;

    void RedrawPainted();
    void BeginGroup();
    void EndGroup();
    bool GroupActive() const { return active_; }
    const CloneStrokePainter& Painter() const { return painter_; }
    float Scale() const { return settings_.scale; }
    int32_t BrushSize() const { return settings_.size; }

private:
    void ReadSliders();

    CloneStrokePainter painter_;
    CRect painted_;
    RealPoint source_;
    RealPoint anchor_;
    CloneBrushSettings settings_;
    std::unique_ptr<ClonePreviewTarget> target_;
    bool active_ = false;
    CloningView* view_;
    CloningToolPanel* panel_;
    CloningToolBar* topBar_;
};

// The modal cloning window (layout 2226).
class TCloningWin : public TToolDialog {
public:
    enum : long { kLayoutId = 2226, kOk = 16501, kCancel = 16502, kReset = 16503, kScale = 16505 };

    TCloningWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                long windowType = W_DOC, long menuBarId = 0);
    ~TCloningWin() override;

    // Binds the window to the document's selected photo; true.
    bool SetUp(TVarnekDoc* document, const GraphicObjectRef& photo);
    void DoCommand(long command, CObjectRWC* data) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;
    void Reset();
    // A source point was set: the clone brush becomes the tool.
    void SourceChosen();

    // The key navigator: the window itself (its picture view), then the top bar's value fields.
    CNAV* CreateNavigator();
    CNAV* CreateKeyHandler() override { return CreateNavigator(); }

    CloningView* GetView() const;
    CloningToolPanel* GetPanel() const;
    CloningToolBar* GetTopBar() const;
    TImagePicture* GetPicture() const { return picture_; }

private:
    void StopTool();

    VarnekCloningWinData binder_;
    TImagePicture* picture_ = nullptr;
    PSmartPtr atOpening_;
    PSmartPtr atOk_;
    TVarnekDoc* document_ = nullptr;
    GraphicObjectRef target_;
};

// The palette's Cloning tool: one-shot, becoming current opens the cloning window of the work
// area's document and runs it modally.
class CloningWindowTool : public TTool {
public:
    enum : int { kKind = 25 };
    using TTool::TTool;
    short IsOneShot() override { return 1; }
    void BuildPanel() override;
};

// Opens the cloning window on the project's selected photo and runs it modally.
void OpenCloningWindow(TVarnekDoc* document);
// Registers the window's views with the layout tables and the project's cloning slot.
void RegisterCloningWindow();
