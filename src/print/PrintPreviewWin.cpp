/*
 * Shows a project as it will print and lets the user change its sizing mode, page setup and
 * printer margins; after a change, Rebuild lays the sheets out anew. OpenPrintPreview creates the
 * window through the view factory, which needs the classes registered first, and then calls SetUp,
 * which wires the bound views together. DoCommand receives the button commands and passes them to
 * the matching step. The button group keeps its own flag for a larger canvas, and that flag
 * decides which sizing mode a button stands for.
 */
#include "print/PrintPreviewWin.h"

#include "framework/views/FilledPanel.h"

#include <string>

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "print/DoubleSidedPrintWin.h"
#include "print/MarginSetupWin.h"
#include "print/PrintLayout.h"
#include "projectwin/TVarnekDoc.h"
#include "ui/ItemContainerView.h"
#include "ui/PaletteImageButton.h"
#include "ui/PrvwSideBar.h"
#include "xvt/xvt.h"

namespace {

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;
constexpr COLOR kFill = 0x0AC0C0C0;

// Pictures (normal, pressed, disabled) of each button, canvas within the area and larger.
constexpr int32_t kPictures[2][3][3] = {
    {{15107, 15107, 15108}, {15109, 15109, 15110}, {15111, 15112, 15113}},
    {{15102, 15102, 15103}, {15100, 15100, 15101}, {15104, 15105, 15106}},
};
// Sizing mode of each button, canvas within the area and larger.
constexpr int16_t kModes[2][3] = {{0, 1, 3}, {1, 0, 2}};

// A string that cannot be loaded comes back empty, so callers can join or show the result without
// a test. The text has to fit the 512 bytes of the buffer.
std::string ResString(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}



void SetShown(CView* view, bool show)
{
    if (!view)
        return;
    if (show)
        view->ShowAll();
    else
        view->HideAll();
}

}  // namespace

void PrvwTopBar::Draw(const CRect& clip)
{
    FillWithBackground(*this, GetGlobalFrame());
    CSubview::Draw(clip);
}

// The option group.

void PrvwLayout::Draw(const CRect& clip)
{
    FillWithBackground(*this, GetGlobalFrame());
    CSubview::Draw(clip);
}

// The buttons are the controller's subviews and go with it.
PrvwLayout::~PrvwLayout() = default;

void PrvwLayout::SetController(ItemContainerView* controller) { views_.view1527 = controller; }

void PrvwLayout::SetAlternatives(CView* within, CView* larger)
{
    views_.view1524 = within;
    views_.view1525 = larger;
}

void PrvwLayout::SetTextView(CNativeTextEdit* text) { views_.view1526 = text; }

ItemContainerView* PrvwLayout::Controller() const { return dynamic_cast<ItemContainerView*>(views_.view1527); }

void PrvwLayout::DeleteButtons()
{
    ItemContainerView* controller = Controller();
    for (PaletteImageButton*& b : buttons_) {
        // A button already deleted with its container is no longer listed there.
        if (b && controller && controller->HoldsSubview(b))
            delete b;
        b = nullptr;
    }
}

// Builds the group afresh for one of the two cases. The flag is stored first because
// ModeForCommand and SelectedMode read it to translate buttons into modes.
void PrvwLayout::Layout(bool larger, const PageCanvas* canvas, int16_t mode)
{
    larger_flag_ = larger;
    const int kind = larger ? 1 : 0;
    DeleteButtons();
    if (ItemContainerView* controller = Controller()) {
        for (int i = 0; i < 3; ++i) {
            auto* b = new PaletteImageButton(controller, CPoint(0, 0));
            // The call takes the third picture column before the second, unlike the order in
            // kPictures.
            b->SetUp(kPictures[kind][i][0], kPictures[kind][i][2], kPictures[kind][i][1], kFirst + i, 20003, 0,
                     kWhite, kGrey, nullptr, nullptr, nullptr);
            buttons_[i] = b;
        }
        controller->Setup(1, 0, 1, 2.0f, kFill, kWhite, kGrey);
    }
    // The third choice is poster for a larger canvas, repeat otherwise.
    const int16_t third = larger ? 2 : 3;
    const bool offersThird = !canvas || canvas->AllowsSizingMode(third);
    // This has to come before the search below, so that the disabled third button is not the one
    // selected. Mode 1 is the first button for a larger canvas and the second one otherwise.
    if (!offersThird && mode == third)
        mode = 1;
    // A mode that is not in the row leaves the first button selected: mode 3 with a larger canvas
    // is not in {1, 0, 2}, so button 0 and with it mode 1 is chosen.
    int selected = 0;
    for (int i = 0; i < 3; ++i)
        if (kModes[kind][i] == mode)
            selected = i;
    for (int i = 0; i < 3; ++i)
        if (buttons_[i]) {
            if (i == 2 && !offersThird)
                buttons_[i]->DisableAndRefresh();
            else
                buttons_[i]->EnableAndRefresh();
        }
    if (buttons_[selected])
        buttons_[selected]->SelectAndRefresh();
    SetShown(dynamic_cast<CView*>(views_.view1524), !larger);
    SetShown(dynamic_cast<CView*>(views_.view1525), larger);
    if (auto* text = dynamic_cast<CNativeTextEdit*>(views_.view1526)) {
        // The explanation wraps within the view.
        text->SetAttribute(TX_AUTOHSCROLL, 0);
        text->SetAttribute(TX_WRAP, 1);
        text->SetText(ResString(larger ? 1172 : 1296).c_str());
        text->Show();
    }
    Invalidate(CGlobalClassLib::GetNullRect());
}

int16_t PrvwLayout::ModeForCommand(long command) const
{
    if (command < kFirst || command > kThird)
        return 0;
    return kModes[larger_flag_ ? 1 : 0][command - kFirst];
}

// Finds the controller's current choice among the buttons by pointer. With no controller or no
// match it answers for the first button, which is mode 1 for a larger canvas and 0 otherwise.
int16_t PrvwLayout::SelectedMode() const
{
    ItemContainerView* controller = Controller();
    TPictureItem* current = controller ? controller->GetCurrentChoice() : nullptr;
    for (int i = 0; i < 3; ++i)
        if (current && current == buttons_[i])
            return ModeForCommand(kFirst + i);
    return ModeForCommand(kFirst);
}

// The window.

TVarnekPrvwWin::TVarnekPrvwWin(TVarnekDoc* document, const CRect& frame, const CString& title, long attributes,
                                   long windowType, long menuBarId)
    : TToolDialog(document, frame, title, attributes, windowType, menuBarId), doc_(document)
{
    // Without a model preview_ stays null, which is why the methods below test it before asking
    // for the canvas or the layout.
    if (doc_ && doc_->GetModel())
        preview_ = std::make_unique<ProjectPreview>(*doc_->GetModel());
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    // CreateSubviews has filled binder_ by now. A view of an unexpected class turns into null
    // here, and the later steps skip it.
    group_ = dynamic_cast<PrvwLayout*>(binder_.view1522);
    page_ = dynamic_cast<PrvwPageArea*>(binder_.view1532);
    tools_ = dynamic_cast<PrvwSideBar*>(binder_.view1531);
    if (page_)
        page_->SetProject(preview_.get());
}

// preview_ is a member, so it is destroyed before the base class's destructor runs, and the
// pointer held by the page view has to be cleared here.
TVarnekPrvwWin::~TVarnekPrvwWin()
{
    // The page view goes with the window's subviews; it must not reach the preview afterwards.
    if (page_)
        page_->SetProject(nullptr);
}

bool TVarnekPrvwWin::SetUp()
{
    PageCanvas* canvas = preview_ ? preview_->Canvas() : nullptr;
    TPrintLayout* layout = preview_ ? preview_->Layout() : nullptr;
    larger_ = canvas && layout && canvas->DoesNotFit(*layout);
    if (group_) {
        group_->SetController(dynamic_cast<ItemContainerView*>(binder_.view1527));
        group_->SetAlternatives(dynamic_cast<CView*>(binder_.view1524), dynamic_cast<CView*>(binder_.view1525));
        group_->SetTextView(dynamic_cast<CNativeTextEdit*>(binder_.view1526));
        group_->Layout(larger_, canvas, layout ? layout->GetSizingMode() : 0);
    }
    // The printer-margin button only for a canvas whose copies follow the printer's soft shift.
    if (tools_)
        tools_->Build(page_, canvas && canvas->UsePrintOffsets());
    // The tool strip has taken the width of its buttons: the page view fills the window beside it.
    if (page_ && tools_) {
        CRect frame = page_->GetFrame();
        frame.left = tools_->GetFrame().right;
        page_->SetFrame(frame);
    }
    // The group may have selected another mode than the layout holds, so the selected one is
    // written back. A stored mode 2 that a larger canvas refuses becomes mode 1 on both sides.
    if (layout && group_)
        layout->SetSizingMode(group_->SelectedMode());
    Rebuild();
    Open(0);
    return true;
}

void TVarnekPrvwWin::Rebuild()
{
    if (!page_)
        return;
    // The printer's values first (paper, margins, offsets, mode), then the sheets laid out again.
    page_->Refresh();
    page_->FitToView();
    page_->Invalidate(CGlobalClassLib::GetNullRect());
}

void TVarnekPrvwWin::ChooseMode(long command)
{
    TPrintLayout* layout = preview_ ? preview_->Layout() : nullptr;
    if (!layout || !group_)
        return;
    layout->SetSizingMode(group_->ModeForCommand(command));
    Rebuild();
}

// Does nothing more when the setup was cancelled or left unchanged. The buttons are laid out again
// only if the new paper or printer moves the canvas across the limit of the printable area, since
// only then do they stand for other modes.
void TVarnekPrvwWin::PageSetup()
{
    bool changed = false;
    if (!doc_ || !doc_->RunPrintSetup(&changed) || !changed)
        return;
    PageCanvas* canvas = preview_ ? preview_->Canvas() : nullptr;
    TPrintLayout* layout = preview_ ? preview_->Layout() : nullptr;
    const bool larger = canvas && layout && canvas->DoesNotFit(*layout);
    if (larger != larger_ && group_ && layout) {
        larger_ = larger;
        // The mode number is carried over, not the button's place: mode 1 on the second button of
        // a fitting canvas moves to the first button of a larger one.
        group_->Layout(larger_, canvas, layout->GetSizingMode());
        layout->SetSizingMode(group_->SelectedMode());
    }
    Rebuild();
}

void TVarnekPrvwWin::MarginSetup()
{
    TPrintLayout* layout = preview_ ? preview_->Layout() : nullptr;
    if (!layout)
        return;
    // While the margin dialog runs, RequestClose and DoOk return 0, so the window and its layout
    // outlast the call. Each path from here has to reach the line that clears the flag.
    busy_ = true;
    const double storedX = layout->GetSoftShiftX(false), storedY = layout->GetSoftShiftY(false);
    double x = storedX, y = storedY;
    // The values start as exact copies of the stored shifts, so comparing doubles directly is
    // enough to tell an untouched pair from an edited one and spare the rebuild.
    if (RunMarginSetup(&x, &y, layout->GetOrientation() == 1, doc_) && (x != storedX || y != storedY)) {
        layout->SetSoftShiftX(x);
        layout->SetSoftShiftY(y);
        Rebuild();
    }
    busy_ = false;
    if (tools_)
        tools_->ResetSelection();
}

// Focus is taken only when the native window exists and is shown, so a hidden preview is not
// raised.
void TVarnekPrvwWin::TakeKeysBack()
{
    if (WINDOW own = GetOwnXVTWindow(); own && IsVisible()) {
        xvt_scr_set_focus_vobj(own);
        xvt_vobj_raise(own);
    }
}

void TVarnekPrvwWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case PrvwLayout::kFirst:
    case PrvwLayout::kSecond:
    case PrvwLayout::kThird:
        ChooseMode(command);
        break;
    case kPageSetup:
        PageSetup();
        TakeKeysBack();
        break;
    case kClose:
        RequestClose();
        break;
    case kPrint:
        if (doc_)
            doc_->PrintProject();
        // Printing drops the laid-out sheets: lay them out again for the view.
        Rebuild();
        TakeKeysBack();
        break;
    case kMargins:
        MarginSetup();
        break;
    // These two commands end here and do not reach the base class. 20003 is the number that Layout
    // passes to each sizing button beside its own command.
    case 20002:
    case 20003:
        break;
    default:
        TToolDialog::DoCommand(command, data);
        break;
    }
}

void TVarnekPrvwWin::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TToolDialog::DoMenuCommand(command, shift, control);
}

short TVarnekPrvwWin::RequestClose()
{
    if (busy_)
        return 0;
    return TToolDialog::RequestClose();
}

short TVarnekPrvwWin::DoOk(short close)
{
    if (busy_)
        return 0;
    if (doc_)
        doc_->PrintProject();
    return TToolDialog::DoOk(close);
}

// Returns null without a project model or when the factory makes no window of the expected class;
// a window of another class is closed so that it does not stay behind. SetUp runs after the title
// is set and lays out the choices and pages.
TVarnekPrvwWin* OpenPrintPreview(TVarnekDoc* doc)
{
    if (!doc || !doc->GetModel())
        return nullptr;
    CWindow* window = EnsureViewFactory()->CreateWindow(doc, TVarnekPrvwWin::kLayoutId);
    auto* preview = dynamic_cast<TVarnekPrvwWin*>(window);
    if (!preview) {
        if (window)
            window->Close();
        return nullptr;
    }
    preview->SetTitle((ResString(1800) + doc->GetTitle()).c_str());
    preview->SetUp();
    return preview;
}

void RegisterPrintLayoutClasses()
{
    // The tables name some classes differently; each class is registered under both names.
    auto window = [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        auto* doc = dynamic_cast<TVarnekDoc*>(document);
        if (!doc)
            return nullptr;  // the preview shows a project
        return new TVarnekPrvwWin(doc, DescribedFrame(d), CGlobalClassLib::GetNullString(), d.attributes, d.windowType,
                                    d.menuBar);
    };
    RegisterLayoutClass("VarnekPrvwWin", window);
    RegisterLayoutClass("TVarnekPrvwWin", window);
    RegisterLayoutClass("PrvwLayout", &MakeLayoutView<PrvwLayout>);
    RegisterLayoutClass("PreviewLayoutInfoView", &MakeLayoutView<PrvwSizingButtons>);
    RegisterLayoutClass("PrvwSizingButtons", &MakeLayoutView<PrvwSizingButtons>);
    RegisterLayoutClass("PrvwTopBar", &MakeLayoutView<PrvwTopBar>);
    RegisterLayoutClass("PrvwSideBar", &MakeLayoutView<PrvwSideBar>);
    RegisterLayoutClass("PreviewToolColumn", &MakeLayoutView<PrvwSideBar>);
    auto page = &MakeLayoutView<PrvwPageArea>;
    RegisterLayoutClass("PrvwWorkArea", page);
    RegisterLayoutClass("PrvwPageArea", page);
    RegisterMarginSetupLayoutClasses();
    RegisterDoubleSidedLayoutClasses();
}
