/*
 * Runs a modal question whose answer must outlive the window. Run loads the picture, hides the
 * views the variant does not want and opens the window; DoOk and DoCancel write the answer through
 * result_ into a local variable of Run. SetVariant therefore has to be called before Run, and a
 * window serves for one Run only.
 */
#include "ui/TShowBitmap.h"

#include "framework/core/CNAV.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/PictureSubview.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

namespace {

void HideWithSubviews(CObjectRWC* object)
{
    if (auto* view = dynamic_cast<CView*>(object))
        view->HideAll();
}

}  // namespace

// Created invisible, so nothing shows before Run has the picture and has hidden the unwanted
// views.
TShowBitmap::TShowBitmap(CDocument* document, const CRect& frame, const CString& title, long attributes,
                         long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes | kInvisible, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

TShowBitmap::~TShowBitmap()
{
    // The view lets go of the image first, because it is destroyed only later, with the base
    // class.
    if (auto* picture = dynamic_cast<PictureSubview*>(binder_.view2572))
        picture->SetImage(nullptr);
    if (image_)
        xvt_image_destroy(image_);
}

short TShowBitmap::Run(const String& imageName)
{
    short result = 0;
    // Points at the stack, not at a member, because the window no longer exists when Open returns.
    result_ = &result;
    imageName_ = imageName;

    image_ = LoadTipsFolderBitmap(imageName_);
    if (!image_) {
        // Nothing to confirm: the caller must not go on as if the user had agreed.
        result_ = nullptr;
        Close();
        return 0;
    }
    if (auto* picture = dynamic_cast<PictureSubview*>(binder_.view2572))
        picture->SetImage(image_);

    if (variant_) {
        HideWithSubviews(binder_.view2567);
    } else {
        HideWithSubviews(binder_.view2565);
        HideWithSubviews(binder_.view2569);
    }
    // Focus is worked out again now that some views are hidden.
    if (CNAV* nav = GetKeyHandler())
        nav->RefreshFocus();

    Open(1);  // the window is deleted when this returns
    return result;
}

void TShowBitmap::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOkCommand:
    case kOtherOkCommand:
        DoOk(1);
        break;
    case kCancelCommand:
        DoCancel(1);
        break;
    case 20002:
    case 20003:
        break;
    default:
        // Goes straight to CWindow, passing over TModalDialog's own command handling.
        CWindow::DoCommand(command, data);
        break;
    }
}

void TShowBitmap::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

void TShowBitmap::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void TShowBitmap::UpdateMenus(CMenuBar*) {}

short TShowBitmap::DoOk(short close)
{
    // The answer is stored before the base class closes the window; outside Run result_ is null
    // and nothing is recorded.
    if (result_)
        *result_ = 1;
    return TModalDialog::DoOk(close);
}

short TShowBitmap::DoCancel(short close)
{
    if (result_)
        *result_ = 0;
    return TModalDialog::DoCancel(close);
}
