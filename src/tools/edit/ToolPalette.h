#pragma once
// The tool palette at the left of the project window: one picture button per tool kind (0 to 39),
// most of them in six pop-out groups; choosing one makes the tool for the work area through the
// palette's factory. The palette also enables its buttons from the selection, lets tools return
// to a kind, and keeps the five shape outlines the shape tools draw.

#include "graphics/objects/Shape.h"
#include "ui/ItemContainerView.h"

class ObjectAttributeBar;
class PaletteImageButton;
class TTool;
class ToolPalette;
class ToolHandlerInterface;
class XWorkArea;

// Makes the tool of a kind for the palette's work area (null for none). The editing tools register
// their kinds; other tool families register theirs the same way.
using PaletteToolMaker = TTool* (*)(int kind, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette);
void RegisterPaletteTool(int kind, PaletteToolMaker maker);
PaletteToolMaker GetPaletteToolMaker(int kind);
// The automatic colour correction of the selected photo (kind 24); without it the kind does nothing.
using AutoCorrectRunner = void (*)(XWorkArea* area);
void SetAutoCorrectRunner(AutoCorrectRunner runner);

// The tracking handler of a pop-out group: a group that would open below the bottom of its window
// is moved up by the overflow while it is open, and put back when it closes.
class PaletteGroupHandler : public ContainerTrackItem {
public:
    void Highlight() override;
    void Unhighlight() override;

    float GetShift() const { return shift_; }
    const CRect& GetSavedFrame() const { return saved_; }

private:
    float shift_ = 0;
    CRect saved_;
};

class ToolPalette : public ItemContainerView {
public:
    static constexpr int kKinds = 40;
    static constexpr long kViewId = 1062;

    ToolPalette(CSubview* parent, const CRect& frame);
    ~ToolPalette() override;

    void BuildToolPalette(XWorkArea* area, ObjectAttributeBar* bar);
    // Rectangle, oval, heart, star, voice balloon.
    void SetShapeOutlines(const ShapeRef outlines[5]);
    const ShapeRef& Outline(int shape) const;
    // Chooses the button of a kind as the user would; nothing when it is already chosen.
    void SelectToolByIndex(int kind);
    void ReactivateSelected();
    // A one-shot tool whose work outlasted its activation has finished: while it is still the
    // installed tool outside pan and zoom, the Selection tool replaces (deletes) it.
    void OneShotFinished(ToolHandlerInterface* tool);
    // The kind whose slot holds the view (a group frame answers its group's chosen button); -1 for none.
    int KindOf(const CView* view) const;
    virtual void UpdateButtons(bool enable);

    // The item-activated operation: makes, installs or switches to what the kind stands for.
    void PaletteToolFactory(TPictureItem* item);
    void OnChoiceChanged(TPictureItem* choice) override;

    PaletteImageButton* Item(int kind) const { return kind >= 0 && kind < kKinds ? slots_[kind] : nullptr; }
    ItemContainerView* Group(int index) const { return index >= 0 && index < 6 ? groups_[index] : nullptr; }
    int CurrentKind() const { return currentKind_; }
    XWorkArea* GetWorkArea() const { return area_; }
    ObjectAttributeBar* GetAttributeBar() const { return bar_; }

private:
    void Clear();
    PaletteImageButton* MakeButton(CSubview* in, int kind);
    void MakeGroup(int index, std::initializer_list<int> kinds, int frameKind);
    void SetKindEnabled(int kind, bool enabled);
    // Closes a group the pointer is tracking in.
    void EndGroupTracking();
    // Makes the Selection tool and installs it in mode 0 as the current kind; null without a maker.
    ToolHandlerInterface* InstallSelectionTool();

    XWorkArea* area_ = nullptr;
    ObjectAttributeBar* bar_ = nullptr;
    TPictureItem* separators_[3] = {};
    PaletteImageButton* slots_[kKinds] = {};
    ItemContainerView* groups_[6] = {};
    int currentKind_ = -1;
    ShapeRef outlines_[5];
    bool building_ = false;
};
