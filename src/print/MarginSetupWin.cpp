/*
 * Runs the modal window in which the print is shifted across and down the paper in half-millimetre
 * steps. RunMarginSetup makes the window, Init builds the two tab pages and gives each its
 * starting steps, and Run blocks until the window closes. Each page keeps its own step count and a
 * composed picture of the shifted sheet, which its paper view draws with guide lines on top. The
 * caller's values are overwritten only on OK. The window is deleted by the time Run returns, so
 * results leave through pointers kept during the run.
 */
#include "print/MarginSetupWin.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "framework/core/CWindow.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "foundation/String.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "ui/BevelToggleView.h"
#include "ui/PictureSubview.h"
#include "ui/TabTitleHandlerView.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

namespace {

constexpr long kHorizontalPage = 2755;
constexpr long kVerticalPage = 2749;
constexpr long kPictureView = 2766;
constexpr long kTabs = 2748;

// Set by Run and cleared by the window's destructor.
PMSDDialog* gRunning = nullptr;

std::string ResString(long id)
{
    char buffer[512] = {};
    // A failed read may leave something in the buffer, so it is emptied and the caller gets an
    // empty string.
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}


uint8_t Channel(COLOR c, int shift) { return uint8_t((c >> shift) & 0xFF); }

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, as Channel reads them. The parts
// are not masked, so each must be 0 to 255 or it spills into its neighbour.
COLOR Rgb(int r, int g, int b) { return COLOR((uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b)); }

}  // namespace

// Cuts to tenths of a millimetre, then to whole fives of them, both towards zero: 1.26 gives 12
// tenths and 2 steps, -1.26 gives -2. Infinity and NaN give 0. The clamp comes before the cast, so
// a huge value cannot overflow the 16 bits.
int16_t MarginSteps(double mm)
{
    if (!std::isfinite(mm))
        return 0;
    const double steps = std::trunc(std::trunc(mm * 10.0) / 5.0);
    return int16_t(std::clamp(steps, double(-TOffsetPanel::kLimit), double(TOffsetPanel::kLimit)));
}

// The offset panel.

TOffsetPanel::TOffsetPanel(CSubview* enclosure, const CRect& frame, bool horizontal)
    : CSubview(enclosure, frame), horizontal_(horizontal)
{
}

TOffsetPanel::~TOffsetPanel()
{
    if (composed_)
        xvt_image_destroy(composed_);
}

// Composes the picture but does not invalidate the paper view; Step does both.
void TOffsetPanel::SetUp(int16_t steps, bool landscape)
{
    steps_ = std::clamp<int16_t>(steps, -kLimit, kLimit);
    landscape_ = landscape;
    Recompose();
}

const char* TOffsetPanel::TabPictureName() const
{
    if (horizontal_)
        return landscape_ ? "psslh" : "pssph";
    return landscape_ ? "psslv" : "psspv";
}

// At the limit the step is refused and nothing changes. The picture is composed before the redraw
// because the paper view draws whatever the panel holds.
bool TOffsetPanel::Step(int delta)
{
    const int next = steps_ + delta;
    if (next < -kLimit || next > kLimit)
        return false;
    steps_ = int16_t(next);
    Recompose();
    Redraw();
    return true;
}

// 289 and 290 move the horizontal panel, 291 and 288 the vertical one. A command for the other
// axis is swallowed without a step: on the horizontal panel 291 compares false with true and just
// returns.
void TOffsetPanel::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case 289:
    case 291:
        if ((command == 289) == horizontal_)
            Step(-1);
        return;
    case 290:
    case 288:
        if ((command == 290) == horizontal_)
            Step(+1);
        return;
    default:
        CSubview::DoCommand(command, data);
    }
}

void TOffsetPanel::Recompose()
{
    if (composed_)
        xvt_image_destroy(composed_);
    // Cleared before anything can fail, so the pointer never refers to the destroyed image. It
    // stays null when a resource is missing, and the paper view then draws only its lines.
    composed_ = nullptr;
    XVT_IMAGE paper = xvt_res_get_image(horizontal_ ? 15150 : 15151);
    XVT_IMAGE sheet = xvt_res_get_image(landscape_ ? 15152 : 15153);
    if (paper && sheet)
        composed_ = Compose(paper, sheet, steps_, horizontal_);
    // Compose copies the pixels it needs, so both source images can go at once.
    if (paper)
        xvt_image_destroy(paper);
    if (sheet)
        xvt_image_destroy(sheet);
}

void TOffsetPanel::Redraw()
{
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        if (auto* paper = dynamic_cast<TOffsetPaperView*>(SubviewAt(i)))
            paper->Invalidate(CGlobalClassLib::GetNullRect());
}

// Returns a new image the caller must destroy, or null when the paper has no size or the image
// cannot be made. Neither source is changed.
XVT_IMAGE TOffsetPanel::Compose(XVT_IMAGE paper, XVT_IMAGE sheet, int16_t steps, bool horizontal)
{
    short pw = 0, ph = 0, sw = 0, sh = 0;
    xvt_image_get_dimensions(paper, &pw, &ph);
    xvt_image_get_dimensions(sheet, &sw, &sh);
    if (pw <= 0 || ph <= 0)
        return nullptr;
    XVT_IMAGE out = xvt_image_create(XVT_IMAGE_RGB, pw, ph, 0);
    if (!out)
        return nullptr;
    for (short y = 0; y < ph; ++y)
        for (short x = 0; x < pw; ++x)
            xvt_image_set_pixel(out, x, y, xvt_image_get_pixel(paper, x, y));
    // The sheet centred, moved along the panel's axis.
    const int shift = steps * kPixelsPerStep;
    // A paper 100 wide and a sheet 60 wide put the left edge at 20; a shift of 3 pixels makes it
    // 23. Only the panel's own axis is shifted.
    const int left = (pw - sw) / 2 + (horizontal ? shift : 0);
    const int top = (ph - sh) / 2 + (horizontal ? 0 : shift);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            if (left + x >= 0 && left + x < pw && top + y >= 0 && top + y < ph)
                xvt_image_set_pixel(out, short(left + x), short(top + y), xvt_image_get_pixel(sheet, short(x), short(y)));
    // The shadow along the sheet's right and bottom edges.
    const int shadow = std::max(0, std::min({8, pw - sw, ph - sh}));
    auto blend = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= pw || y >= ph)
            return;
        const COLOR p = xvt_image_get_pixel(paper, short(x), short(y));
        // The paper's own red decides how much of the pixel is kept: 192 or less gives 0 and the
        // result is 192, 255 keeps the pixel as it is. A grey of 224 gives 129 and ends as 208.
        const int a = std::clamp((int(Channel(p, 16)) - 192) * 255 / 63, 0, 255);
        const COLOR c = xvt_image_get_pixel(out, short(x), short(y));
        auto mix = [a](int ch) { return (ch * a + (255 - a) * 192) / 255; };
        xvt_image_set_pixel(out, short(x), short(y),
                            Rgb(mix(Channel(c, 16)), mix(Channel(c, 8)), mix(Channel(c, 0))));
    };
    // Each pass lies one pixel further right and down. The column includes the corner pixel and
    // the row stops before it, so no pixel is blended twice.
    for (int d = 0; d < shadow; ++d) {
        for (int y = top + d + 1; y <= top + sh + d; ++y)
            blend(left + sw + d, y);
        for (int x = left + d + 1; x < left + sw + d; ++x)
            blend(x, top + sh + d);
    }
    return out;
}

// The paper view.

void TOffsetPaperView::Draw(const CRect& clip)
{
    CView::Draw(clip);
    auto* panel = dynamic_cast<TOffsetPanel*>(GetEnclosure());
    const WINDOW w = GetXVTWindow();
    if (!panel || !w)
        return;
    const CRect f = GetGlobalFrame();
    // The frame's size stands in when there is no picture, so the lines still span the view.
    short iw = short(f.Width()), ih = short(f.Height());
    if (XVT_IMAGE image = panel->Composed()) {
        xvt_image_get_dimensions(image, &iw, &ih);
        RCT src{0, 0, ih, iw};
        // Rectangles take top before left and points take the vertical coordinate first, here and
        // in the line helper below.
        RCT dst{short(f.top), short(f.left), short(f.top + ih), short(f.left + iw)};
        xvt_dwin_draw_image(w, image, &dst, &src);
    }
    // The same shift as in Compose, which keeps the moved line on the middle of the drawn sheet.
    const int shift = panel->Steps() * TOffsetPanel::kPixelsPerStep;
    auto line = [w](COLOR c, int x0, int y0, int x1, int y1) {
        CPEN pen{1, PAT_SOLID, P_SOLID, c};
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_set_pos(w, PNT{short(y0), short(x0)});
        xvt_dwin_draw_line(w, PNT{short(y1), short(x1)});
    };
    xvt_dwin_set_draw_mode(w, M_COPY);
    const int l = int(f.left), t = int(f.top);
    const COLOR zero = Rgb(150, 0, 0), moved = Rgb(255, 0, 0), arrow = Rgb(0, 100, 255);
    if (panel->IsHorizontal()) {
        const int cx = l + iw / 2;
        line(zero, cx, t, cx, t + ih);
        line(moved, cx + shift, t, cx + shift, t + ih);
        const int y = t + ih / 2;
        // The arrow joins the zero line to the moved line, with a short tick at both ends. At zero
        // steps only the tick is left.
        line(arrow, cx, y, cx + shift, y);
        for (int end : {cx, cx + shift}) {
            line(arrow, end, y - 3, end, y + 3);
        }
    } else {
        const int cy = t + ih / 2;
        line(zero, l, cy, l + iw, cy);
        line(moved, l, cy + shift, l + iw, cy + shift);
        const int x = l + iw / 2;
        line(arrow, x, cy, x, cy + shift);
        for (int end : {cy, cy + shift}) {
            line(arrow, x - 3, end, x + 3, end);
        }
    }
}

// The window.

PMSDDialog::PMSDDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                                 long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

PMSDDialog::~PMSDDialog()
{
    if (gRunning == this)
        gRunning = nullptr;
    // The view still exists here and holds the image, so it has to let go before the image is
    // destroyed.
    if (auto* picture = dynamic_cast<PictureSubview*>(binder_.view2766))
        picture->SetImage(nullptr);
    if (tabPicture_)
        xvt_image_destroy(tabPicture_);
}

PMSDDialog* PMSDDialog::Running() { return gRunning; }

// On false the window has already closed itself, and the caller must not run or close it. The
// values are in millimetres.
bool PMSDDialog::Init(double horizontalMm, double verticalMm, bool landscape)
{
    landscape_ = landscape;
    auto* tabs = dynamic_cast<CSubview*>(binder_.view2748);
    if (tabs) {
        // The pages are made only when asked for.
        AppViewFactory* factory = EnsureViewFactory();
        horizontal_ = dynamic_cast<TOffsetPanel*>(factory->CreateSubview(tabs, kHorizontalPage));
        vertical_ = dynamic_cast<TOffsetPanel*>(factory->CreateSubview(tabs, kVerticalPage));
        for (TOffsetPanel* page : {horizontal_, vertical_})
            if (page) {
                // The page's own views must exist before the fifth one is looked up below.
                factory->CreateSubviews(page, page == horizontal_ ? kHorizontalPage : kVerticalPage, 0, nullptr);
                // The fifth view of a page is its "(Top of Paper)" text.
                if (auto* top = dynamic_cast<CText*>(page->SubviewAt(4)))
                    top->SetText(ResString(16206).c_str());
            }
    }
    if (auto* title = dynamic_cast<CText*>(binder_.view2763))
        title->SetText(ResString(16204).c_str());
    if (auto* title = dynamic_cast<CText*>(binder_.view2765))
        title->SetText(ResString(16202).c_str());
    if (!horizontal_ || !vertical_) {
        Close();
        return false;
    }
    givenH_ = horizontalMm;
    givenV_ = verticalMm;
    // In landscape the horizontal axis is mirrored: 2.0 mm becomes -4 steps. DoOk turns the sign
    // back.
    givenStepsH_ = int16_t(landscape ? -MarginSteps(horizontalMm) : MarginSteps(horizontalMm));
    givenStepsV_ = MarginSteps(verticalMm);
    horizontal_->SetUp(givenStepsH_, landscape);
    vertical_->SetUp(givenStepsV_, landscape);
    SubviewBase::InitializeSubviews(this);
    // The horizontal tab is in front.
    if (auto* title = dynamic_cast<ToggleView*>(binder_.view2762))
        title->TurnOn();
    // Visibility is settled before ShowTabPicture, which goes by it to tell which page is in
    // front.
    horizontal_->Show();
    vertical_->Hide();
    ShowTabPicture();
    return true;
}

// Cheap to call on every draw, as it returns while the name is unchanged. The name is stored
// before loading, so a picture that fails to load is not tried again until the other tab has been
// in front.
void PMSDDialog::ShowTabPicture()
{
    const TOffsetPanel* front = vertical_ && vertical_->IsVisible() ? vertical_ : horizontal_;
    if (!front || tabPictureName_ == front->TabPictureName())
        return;
    tabPictureName_ = front->TabPictureName();
    auto* picture = dynamic_cast<PictureSubview*>(binder_.view2766);
    if (picture)
        picture->SetImage(nullptr);
    if (tabPicture_)
        xvt_image_destroy(tabPicture_);
    tabPicture_ = LoadTipsFolderBitmap(String(tabPictureName_.c_str()));
    if (picture) {
        picture->SetImage(tabPicture_);
        picture->Invalidate(CGlobalClassLib::GetNullRect());
    }
}

void PMSDDialog::DoDraw(const CRect& clip)
{
    // The picture beside the tabs follows the tab in front.
    ShowTabPicture();
    TModalDialog::DoDraw(clip);
}

// Both pointers must be valid, since DoOk writes through them. After Open no member may be
// touched; only the local flag is still there to be read.
bool PMSDDialog::Run(double* horizontalMm, double* verticalMm)
{
    bool ok = false;
    okSlot_ = &ok;
    hSlot_ = horizontalMm;
    vSlot_ = verticalMm;
    SetTitle(ResString(16200).c_str());
    gRunning = this;
    Open(1);  // the window is deleted when this returns
    return ok;
}

void PMSDDialog::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOk:
        DoOk(1);
        break;
    case kCancel:
        DoCancel(1);
        break;
    case 20002:
    case 20003:
        break;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

void PMSDDialog::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

short PMSDDialog::DoOk(short close)
{
    // The closing check keeps a second OK from writing again once the window is on its way out.
    if (okSlot_ && !IsClosing() && horizontal_ && vertical_) {
        *okSlot_ = true;
        // An axis left as it was keeps the value given, not its rounding to half millimetres.
        const int16_t h = horizontal_->Steps(), v = vertical_->Steps();
        *hSlot_ = h == givenStepsH_ ? givenH_ : (landscape_ ? -h : h) / 2.0;
        *vSlot_ = v == givenStepsV_ ? givenV_ : v / 2.0;
    }
    return TModalDialog::DoOk(close);
}

// The pointers supply the starting values and receive the new ones. False means cancelled or that
// the window could not be made, and the values are then unchanged.
bool RunMarginSetup(double* horizontalMm, double* verticalMm, bool landscape, CDocument* fallback)
{
    CWindow* task = CApplication::GetTaskWindowObject();
    CDocument* document = task && task->GetDocument() ? task->GetDocument() : fallback;
    CWindow* window = document ? EnsureViewFactory()->CreateWindow(document, PMSDDialog::kLayoutId) : nullptr;
    auto* dialog = dynamic_cast<PMSDDialog*>(window);
    // A window of another class is closed here, as nothing else would run it.
    if (!dialog) {
        if (window)
            window->Close();
        return false;
    }
    if (!dialog->Init(*horizontalMm, *verticalMm, landscape))
        return false;
    return dialog->Run(horizontalMm, verticalMm);
}

void RegisterMarginSetupLayoutClasses()
{
    // The tables name some classes differently; each class is registered under both names.
    auto window = &MakeLayoutWindow<PMSDDialog>;
    RegisterLayoutClass("PMSDWindow", window);
    RegisterLayoutClass("PMSDDialog", window);
    auto view = [](const char* name, LayoutClassCreator make) { RegisterLayoutClass(name, make); };
    view("PMSDTabs", &MakeLayoutView<CSubview>);
    view("PMSDTabTitleHandlerView", &MakeLayoutView<TabTitleHandlerView>);
    view("PMSDTabTitle", &MakeLayoutView<BevelToggleView>);
    // One class for both tabs: the description says which.
    auto tab = [](const ViewDescription& d, CObjectRWC* e) -> CObjectRWC* {
        auto* s = dynamic_cast<CSubview*>(e);
        // Only the vertical page's id makes a vertical panel, whichever of the two names was used;
        // any other id gives a horizontal one. Without a subview to hold it, none is made.
        return s ? new TOffsetPanel(s, DescribedFrame(d), d.id != kVerticalPage) : nullptr;
    };
    view("PMSDTabView", tab);
    view("PMSDVerticalTab", tab);
    auto paper = &MakeLayoutView<TOffsetPaperView>;
    view("PMSDHorizontalPaperView", paper);
    view("PMSDVerticalPaperView", paper);
}
