#pragma once
// The printer margin set-up: per printer, a horizontal and a vertical shift of the printed page in
// half-millimetre steps, each on its own tab with a picture of the paper and a marker.

#include <cstdint>
#include <string>

#include "framework/core/CSubview.h"
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"
#include "xvt/xvt_defs.h"

class CDocument;
class PictureSubview;

// One tab's offset in steps of 0.5 mm (-6 .. +6) and the paper picture composed for it.
class TOffsetPanel : public CSubview {
public:
    enum : int16_t { kLimit = 6 };
    static constexpr int kPixelsPerStep = 5;

    TOffsetPanel(CSubview* enclosure, const CRect& frame, bool horizontal);
    ~TOffsetPanel() override;

    // Sets the steps (held within the limits) and composes the picture for the orientation.
    void SetUp(int16_t steps, bool landscape);
    int16_t Steps() const { return steps_; }
    bool IsHorizontal() const { return horizontal_; }
    // One step down or up; false (nothing changes) beyond the limits.
    bool Step(int delta);
    // The paper with the sheet placed by the steps; null when its pictures are missing.
    XVT_IMAGE Composed() const { return composed_; }
    // The name of the tips-folder picture of the tab for the orientation.
    const char* TabPictureName() const;

    void DoCommand(long command, CObjectRWC* data) override;

    // The composed picture: the sheet moved kPixelsPerStep per step over the paper, a shadow along
    // its right and bottom edges blended toward grey.
    static XVT_IMAGE Compose(XVT_IMAGE paper, XVT_IMAGE sheet, int16_t steps, bool horizontal);

private:
    void Recompose();
    void Redraw();

    bool horizontal_;
    bool landscape_ = false;
    int16_t steps_ = 0;
    XVT_IMAGE composed_ = nullptr;
};

// The paper view of a tab: the panel's composed picture, the two marker lines and the arrow.
class TOffsetPaperView : public CView {
public:
    TOffsetPaperView(CSubview* enclosure, const CRect& frame) : CView(enclosure, frame) {}
    void Draw(const CRect& clip) override;
};

class PMSDDialog : public TModalDialog {
public:
    enum : long { kLayoutId = 2743, kOk = 243, kCancel = 284 };

    PMSDDialog(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                    long menuBarId);
    ~PMSDDialog() override;

    // The stored shifts in millimetres; false (the window closes itself) when its tabs cannot be
    // made.
    bool Init(double horizontalMm, double verticalMm, bool landscape);
    // Runs modally; true after OK with the values in millimetres. The window is gone afterwards.
    bool Run(double* horizontalMm, double* verticalMm);

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    short DoOk(short close) override;
    void DoDraw(const CRect& clip) override;

    TOffsetPanel* HorizontalPanel() const { return horizontal_; }
    TOffsetPanel* VerticalPanel() const { return vertical_; }
    // The window being run, for tests; null when none.
    static PMSDDialog* Running();

private:
    void ShowTabPicture();

    PMSDData binder_;
    std::string tabPictureName_;
    TOffsetPanel* horizontal_ = nullptr;
    TOffsetPanel* vertical_ = nullptr;
    XVT_IMAGE tabPicture_ = nullptr;
    bool landscape_ = false;
    // The values given, handed back unchanged for an axis whose steps were not changed.
    double givenH_ = 0, givenV_ = 0;
    int16_t givenStepsH_ = 0, givenStepsV_ = 0;
    bool* okSlot_ = nullptr;
    double* hSlot_ = nullptr;
    double* vSlot_ = nullptr;
};

// Steps of a stored shift: trunc(trunc(mm x 10) / 5), held within -6 .. +6.
int16_t MarginSteps(double mm);

// Opens the margin set-up for the shifts (in the printer's own orientation); true after OK with the
// new values. The window belongs to the task document, else to the document given.
bool RunMarginSetup(double* horizontalMm, double* verticalMm, bool landscape, CDocument* fallback = nullptr);

void RegisterMarginSetupLayoutClasses();
