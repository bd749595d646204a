#pragma once
// The "Internet" picture window: shows a picture from the tips folder with one of two sets of
// explanations and asks the user to go on (OK) or not (Cancel).

#include "foundation/String.h"
#include "layouts/app/TShowBitmapIDData.h"
#include "ui/ModalDialog.h"
#include "xvt/xvt_defs.h"


class TShowBitmap : public TModalDialog {
public:
    enum : long { kLayoutId = 2558, kOkCommand = 18501, kOtherOkCommand = 18502, kCancelCommand = 18503 };

    // Builds the views of layout 2558 through the factory.
    TShowBitmap(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                long menuBarId);
    ~TShowBitmap() override;

    // Set: view 2567 is hidden; clear: views 2565 and 2569 are.
    void SetVariant(short variant) { variant_ = variant; }
    // Shows the named tips-folder picture modally; 1 after OK, 0 after Cancel. Without the picture
    // the window closes unseen and the answer is 0. The window is gone when Run returns.
    short Run(const String& imageName);

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void UpdateMenus(CMenuBar* bar) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;

    const TShowBitmapIDData& GetBinder() const { return binder_; }

private:
    TShowBitmapIDData binder_;
    short* result_ = nullptr;
    String imageName_;
    short variant_ = 0;
    XVT_IMAGE image_ = nullptr;  // owned; drawn by view 2572
};
