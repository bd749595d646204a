/*
 * Runs the modal windows that set an image's save options and show its estimated size. A Run
 * function makes the window, Bind creates its views, ties them to the image and removes the parts
 * that do not apply, and RunModal waits for the answer. Choices are written straight into the
 * image as they are made, and the estimate is refreshed after them. The base class handles
 * resolution, size text, closing and the removal of parts; the derived windows add the options of
 * their formats. Views must be created before BindImage, and BindImage must run before a part is
 * removed or the size is shown.
 */
#include "exchange/dialogs/SaveAsWindows.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/CNAV.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "engine/images/ByteSize.h"
#include "engine/images/ImageObject.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/formats/GifFormat.h"
#include "exchange/formats/LeadImageObject.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"

int32_t NearestInt(double v)
{
    // Values past the 32-bit range stop at its ends instead of overflowing. The limits lie half a
    // unit inside because 2147483646.5 would already round to the maximum; lround rounds halves
    // away from zero.
    if (v >= 2147483646.5)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483647.5)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(v));
}

namespace {

// Gives null for null and for an object that is not a view, so callers can test the result once.
CView* AsView(CObjectRWC* o) { return dynamic_cast<CView*>(o); }

}  // namespace

SaveAsWindow::SaveAsWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                           long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
}

SaveAsWindow::~SaveAsWindow()
{
    // The answer is delivered only here, as the window dies, into the variable that RunModal set
    // up.
    if (result_)
        *result_ = closedByOk_;
}

void SaveAsWindow::BindImage(TImageObject* image, CObjectRWC* chooser, CObjectRWC* sizeText)
{
    image_ = image;
    // A missing view or one of another class becomes null, and the steps that need it are then
    // skipped.
    chooser_ = dynamic_cast<TResolutionChooser*>(chooser);
    size_ = dynamic_cast<CText*>(sizeText);
    if (!image_)
        return;
    const float dpi = image_->GetResolution();
    // The printed size is measured once and stays fixed while the resolution changes: 3000 pixels
    // at 300 dpi are 10 inches. An image without a resolution gets 0.
    widthInches_ = dpi > 0 ? float(image_->GetWidth()) / dpi : 0.0f;
    heightInches_ = dpi > 0 ? float(image_->GetHeight()) / dpi : 0.0f;
    if (chooser_)
        chooser_->SetResolution(dpi);
}

CNAV* SaveAsWindow::CreateKeyHandler()
{
    CNAV* nav = TModalDialog::CreateKeyHandler();
    // The chooser is one subview with controls of its own, so it needs a nested navigator; without
    // a visible chooser the standard one will do.
    if (!nav || !chooser_ || !chooser_->IsVisible())
        return nav;
    // The place of a subview in the window's list; the chooser's entry goes before the first
    // entry of a view that lies after it.
    auto place = [this](const CView* v) {
        for (std::size_t i = 0; i < SubviewCount(); ++i)
            if (SubviewAt(i) == v)
                return long(i);
        return -1L;
    };
    const long mine = place(chooser_);
    long position = 0;
    for (NavEntry* e : nav->GetEntries()) {
        const CView* v = e->GetTarget();
        // An entry for a radio group has no target view; the group itself then tells where the
        // entry belongs.
        if (!v)
            if (auto* radios = dynamic_cast<NRADNAV*>(e->GetGroup()))
                v = radios->GetGroup();
        // Views that are not direct subviews give -1 and never end the loop. With the chooser at
        // place 2 and entries at places 0, 1 and 3, the loop stops at position 2, and the
        // chooser's entry goes between the last two.
        if (place(v) > mine)
            break;
        ++position;
    }
    nav->InsertEntry(position, nav->CreateNavigatorEntry(chooser_->CreateNavigator()));
    return nav;
}

void SaveAsWindow::SelectButton(CObjectRWC* group, long buttonId)
{
    if (auto* radios = dynamic_cast<CRadioGroup*>(group))
        radios->SelectById(buttonId);
}

namespace {

// Places the native controls within a view again after its origin moved.
void PlaceNativeParts(CSubview* view)
{
    for (std::size_t i = 0; i < view->SubviewCount(); ++i) {
        CView* v = view->SubviewAt(i);
        if (auto* sub = dynamic_cast<CSubview*>(v))
            PlaceNativeParts(sub);
        else
            v->SetFrame(v->GetFrame());
    }
}

}  // namespace

void SaveAsWindow::MoveWithParts(CView* view, const CRect& frame)
{
    // A group's buttons move with it.
    if (auto* sub = dynamic_cast<CSubview*>(view)) {
        sub->Resize(frame);
        PlaceNativeParts(sub);
    } else {
        view->SetFrame(frame);
    }
}

// Takes a part out, moves what lies below it up and shortens the window by the same amount. With
// the part at 40 to 90 and the next visible part at 100, delta is 60: the gap goes too, and the
// next part lands at 40. With nothing below, delta is the part's own height, 50.
void SaveAsWindow::RemovePart(CView* part)
{
    if (!part)
        return;
    // A copy, since the part may be deleted further down.
    const CRect removed = part->GetFrame();
    // The parts of the window and what lies within the removed part's frame (its radio group).
    std::vector<CView*> inside, others;
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* v = SubviewAt(i);
        if (v == part)
            continue;
        const CRect f = v->GetFrame();
        if (f.top >= removed.top && f.bottom <= removed.bottom && f.left >= removed.left && f.right <= removed.right)
            inside.push_back(v);
        else
            others.push_back(v);
    }
    float nextTop = removed.bottom;
    bool found = false;
    for (CView* v : others) {
        const float top = v->GetFrame().top;
        // Hidden parts do not count as the next one, so a part removed earlier cannot hold the
        // space open. Parts that start level with the removed one or higher do not count either.
        if (top > removed.top && v->IsVisible() && (!found || top < nextTop)) {
            nextTop = top;
            found = true;
        }
    }
    const float delta = nextTop - removed.top;

    // A group is hidden with its buttons.
    for (CView* v : inside)
        v->HideAll();
    if (part == chooser_) {
        // The lists above leave the part itself out, so they hold no pointer to it after this.
        // With chooser_ null, ApplyResolution does nothing and the image keeps its resolution.
        delete part;
        chooser_ = nullptr;
        // A navigator made already held the chooser's controls: the next key makes a new one.
        SetKeyHandler(nullptr);
    } else {
        part->HideAll();
    }
    // The window is not resized by the user; glue would move the parts a second time.
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->SetGlue(0);
    for (CView* v : others) {
        CRect f = v->GetFrame();
        // Hidden parts below move as well, so the layout stays consistent for a later removal.
        if (f.top >= nextTop) {
            f.top -= delta;
            f.bottom -= delta;
            MoveWithParts(v, f);
        }
    }
    CRect frame = GetFrame();
    frame.bottom -= delta;
    SetFrame(frame);
}

void SaveAsWindow::ShowEstimatedSize()
{
    if (!size_ || !image_)
        return;
    std::string text;
    const uint64_t bytes = image_->EstimateSize();
    // The formatter takes 32 bits. Larger sizes are held at the maximum, since a plain cast would
    // turn 5,000,000,000 bytes into 705,032,704.
    FormatByteSize(text, bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes));
    size_->SetTitle(CString(text.c_str()));
    size_->Show();
}

void SaveAsWindow::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kResolutionChanged:
        // With the chooser removed or no image bound, the command is still consumed but changes
        // nothing.
        if (image_ && chooser_) {
            ApplyResolution();
            ShowEstimatedSize();
        }
        return;
    case kOk:
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    // These two numbers end here and do not reach the base class; DoMenuCommand stops the same two
    // when they come from a menu.
    case 20002:
    case 20003:
        return;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

void SaveAsWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20002 || command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

void SaveAsWindow::ApplyResolution()
{
    if (!image_ || !chooser_)
        return;
    const float dpi = chooser_->GetResolution();
    // A value of 0, which the chooser also returns above its limit, leaves the image alone, and so
    // does an unchanged value.
    if (dpi > 0 && dpi != image_->GetResolution()) {
        // Pixels come from the stored inches, not from the current pixels, so repeated changes add
        // up no rounding errors. An image of 3000 by 2000 at 300 dpi becomes 1500 by 1000 at 150,
        // and 3000 by 2000 again at 300.
        image_->SetWidth(uint32_t(NearestInt(double(dpi) * widthInches_)));
        image_->SetHeight(uint32_t(NearestInt(double(dpi) * heightInches_)));
        image_->SetResolution(dpi, 0);
    }
}

short SaveAsWindow::DoOk(short close)
{
    // The value in the chooser's field is the one written, also when no change was announced.
    if (!IsClosing()) {
        ApplyResolution();
        closedByOk_ = 1;
    }
    return TModalDialog::DoOk(close);
}

short SaveAsWindow::DoCancel(short close)
{
    // The image is told before the base class closes the window, and only once; closedByOk_ is
    // left as it is.
    if (!IsClosing() && image_)
        image_->MarkCancelled();
    return TModalDialog::DoCancel(close);
}

short SaveAsWindow::RunModal()
{
    short result = 0;
    // The destructor writes through this pointer, so the variable has to outlive the window. It
    // does, because Open returns only after the window is gone; no member may be used after that
    // call.
    result_ = &result;
    Open(1);  // the window is gone when this returns
    return result;
}

// ---- the simple window ----

void TSimpleSaveAsWin::Bind(TImageObject* image)
{
    // Fills binder_ with the created views, so it has to come before any use of them.
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    BindImage(image, binder_.view1592, binder_.view1597);
    ShowEstimatedSize();
}

// ---- GIF ----

void TSaveAsGifWin::Bind(TGifFormat* image, short showResolution)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    gif_ = image;
    BindImage(image, binder_.view1600, binder_.view1604);
    // The buttons start from the image's present setting, so closing with OK without a choice
    // keeps it.
    if (image)
        SelectButton(binder_.view1624, image->Interlace() ? AsView(binder_.view1626)->GetId()
                                                           : AsView(binder_.view1625)->GetId());
    // BindImage has set chooser_ by now; RemovePart recognises the chooser by that pointer and
    // deletes it instead of hiding it.
    if (!showResolution)
        RemovePart(chooser_);
    ShowEstimatedSize();
}

void TSaveAsGifWin::DoCommand(long command, CObjectRWC* data)
{
    // Without an image these two commands fall through to the base class like all others.
    if ((command == kStandard || command == kInterlaced) && gif_) {
        gif_->SetInterlace(command == kInterlaced);
        ShowEstimatedSize();
        return;
    }
    SaveAsWindow::DoCommand(command, data);
}

// ---- JPEG (registered only) ----

void TSaveAsJpegWin::Bind(TImageObject* image)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    BindImage(image, binder_.view1628, binder_.view1632);
    ShowEstimatedSize();
}

// ---- FlashPix ----

void TSaveAsNiftyWin::Bind(TFlashPixImageObject* image, short showResolution)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    fpx_ = image;
    BindImage(image, binder_.view1747, binder_.view1751);
    if (image) {
        CObjectRWC* button = binder_.view1756;
        // Tested before the quality, because switching compression off leaves the quality number
        // in place and it would otherwise select a button.
        if (!image->IsCompressed())
            button = binder_.view1759;
        else if (image->quality >= 66)
            button = binder_.view1755;
        else if (image->quality < 33)
            button = binder_.view1757;
        if (CView* b = AsView(button))
            SelectButton(binder_.view1754, b->GetId());
    }
    if (!showResolution)
        RemovePart(chooser_);
    ShowEstimatedSize();
}

void TSaveAsNiftyWin::DoCommand(long command, CObjectRWC* data)
{
    if (fpx_) {
        switch (command) {
        case kHighQuality:
            // Each quality command also switches compression on, so it takes effect after No
            // compression was chosen.
            fpx_->SetCompression(true), fpx_->quality = 95;
            break;
        case kGoodQuality:
            fpx_->SetCompression(true), fpx_->quality = 60;
            break;
        case kLowQuality:
            fpx_->SetCompression(true), fpx_->quality = 45;
            break;
        case kNoCompression:
            fpx_->SetCompression(false);
            break;
        default:
            // Commands of the base class return at once; it refreshes the size itself where that
            // is needed.
            SaveAsWindow::DoCommand(command, data);
            return;
        }
        ShowEstimatedSize();
        return;
    }
    SaveAsWindow::DoCommand(command, data);
}

// ---- the imaging library's formats ----

bool TSaveAsLeadWin::QualityValues(int32_t format, int32_t values[3])
{
    // The values stand in the order high, good, low, and their scale depends on the format: they
    // fall for format 5 and rise for format 10. For any other format the array is untouched and
    // the answer is false.
    if (format == 5) {
        values[0] = -4, values[1] = -5, values[2] = -7;
        return true;
    }
    if (format == 10) {
        values[0] = 50, values[1] = 127, values[2] = 200;
        return true;
    }
    return false;
}

void TSaveAsLeadWin::Bind(TLeadImageObject* image, int32_t kind)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    lead_ = image;
    BindImage(image, binder_.view2395, binder_.view2399);
    // Without an image no bit is set, so every branch below that uses the image is skipped and all
    // the optional parts are removed.
    const uint8_t bits = image ? image->OptionBits() : 0;
    if (bits != 0) {
        const std::string name = TLeadImageObject::GetLeadTypeName(image->GetFileTypeCode()).CStr();
        const std::string caption = CString(16122).str() + name + CString(16124).str();
        SetTitle(CString(caption.c_str()));
    }
    // A part stays only if both the caller and the format want it. In kind, 2 asks for the
    // resolution and 1 for the other options; in bits, 1 is resolution, 2 quality, 4 interlace and
    // 8 stamp. Kind 3 with bits 5 keeps the chooser and the interlace group and removes the other
    // two.
    if (!((kind & 2) && (bits & 1)))
        RemovePart(chooser_);

    if ((kind & 1) && (bits & 2)) {
        int32_t values[3] = {0, 0, 0};
        // The middle button is the fallback, also for a quality that equals none of the three
        // values.
        CObjectRWC* button = binder_.view2421;
        if (QualityValues(image->SaveFormat(), values)) {
            if (image->Quality() == values[0])
                button = binder_.view2420;
            else if (image->Quality() == values[2])
                button = binder_.view2422;
        }
        if (CView* b = AsView(button))
            SelectButton(binder_.view2419, b->GetId());
    } else {
        // Each removal measures the frames as the previous ones left them, so several can follow
        // one another. A missing view is ignored.
        RemovePart(AsView(binder_.view2408));
    }
    if ((kind & 1) && (bits & 4)) {
        if (CView* b = AsView(image->Interlace() ? binder_.view2461 : binder_.view2464))
            SelectButton(binder_.view2460, b->GetId());
    } else {
        RemovePart(AsView(binder_.view2407));
    }
    if ((kind & 1) && (bits & 8)) {
        if (CView* b = AsView(image->Stamp() ? binder_.view2471 : binder_.view2472))
            SelectButton(binder_.view2470, b->GetId());
    } else {
        RemovePart(AsView(binder_.view2409));
    }
    ShowEstimatedSize();
}

void TSaveAsLeadWin::DoCommand(long command, CObjectRWC* data)
{
    int32_t values[3] = {0, 0, 0};
    switch (command) {
    case kLeadHigh:
    case kLeadGood:
    case kLeadLow:
        // Format 10 with kLeadLow, for example, sets 200. For a format without quality values the
        // image keeps its own.
        if (lead_ && QualityValues(lead_->SaveFormat(), values))
            lead_->SetQuality(values[command == kLeadHigh ? 0 : command == kLeadGood ? 1 : 2]);
        break;
    case kProgressive:
    case kNoProgressive:
        if (lead_)
            lead_->SetInterlace(command == kProgressive);
        break;
    case kStamp:
    case kNoStamp:
        if (lead_)
            lead_->SetStamp(command == kStamp);
        break;
    default:
        SaveAsWindow::DoCommand(command, data);
        return;
    }
    // Reached by this window's own commands only; the default case has returned. Without an image
    // it does nothing.
    ShowEstimatedSize();
}

// ---- running them ----

short RunSimpleSaveAs(TImageObject* image)
{
    auto* w = MakeDialog<TSimpleSaveAsWin>(TSimpleSaveAsWin::kLayoutId);
    // The answer -1 means that no window could be made, which callers can tell from the 1 that
    // follows OK.
    if (!w)
        return -1;
    w->Bind(image);
    return w->RunModal();
}

short RunSaveAsGif(TGifFormat* image, short showResolution)
{
    auto* w = MakeDialog<TSaveAsGifWin>(TSaveAsGifWin::kLayoutId);
    if (!w)
        return -1;
    w->Bind(image, showResolution);
    // The window is destroyed within this call, so there is nothing to delete and w must not be
    // used afterwards.
    return w->RunModal();
}

short RunSaveAsNifty(TFlashPixImageObject* image, short showResolution)
{
    auto* w = MakeDialog<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    if (!w)
        return -1;
    w->Bind(image, showResolution);
    return w->RunModal();
}

short RunSaveAsLead(TLeadImageObject* image, int32_t kind)
{
    auto* w = MakeDialog<TSaveAsLeadWin>(TSaveAsLeadWin::kLayoutId);
    if (!w)
        return -1;
    w->Bind(image, kind);
    return w->RunModal();
}

void RegisterSaveAsWindows()
{
    // The layouts find a class by this text, so it has to match the name they use.
    RegisterLayoutClass("TSimpleSaveAsWin", &MakeLayoutWindow<TSimpleSaveAsWin>);
    RegisterLayoutClass("TSaveAsGifWin", &MakeLayoutWindow<TSaveAsGifWin>);
    RegisterLayoutClass("TSaveAsJpegWin", &MakeLayoutWindow<TSaveAsJpegWin>);
    RegisterLayoutClass("TSaveAsNiftyWin", &MakeLayoutWindow<TSaveAsNiftyWin>);
    RegisterLayoutClass("TSaveAsLeadWin", &MakeLayoutWindow<TSaveAsLeadWin>);
}
