#include "print/DoubleSidedPrintWin.h"

#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "foundation/String.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "ui/PictureSubview.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {
TDoubleSidedPrintDialog* gRunning = nullptr;
}  // namespace

TDoubleSidedPrintDialog* TDoubleSidedPrintDialog::Running() { return gRunning; }

TDoubleSidedPrintDialog::TDoubleSidedPrintDialog(CDocument* document, const CRect& frame, const CString& title,
                                           long attributes, long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId) {
  EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &mBinder);
}

TDoubleSidedPrintDialog::~TDoubleSidedPrintDialog() {
  if (gRunning == this) gRunning = nullptr;
  if (auto* picture = dynamic_cast<PictureSubview*>(mBinder.view2672)) picture->SetImage(nullptr);
  if (mPicture) xvt_image_destroy(mPicture);
}

bool TDoubleSidedPrintDialog::Init(bool landscape) {
  auto* picture = dynamic_cast<PictureSubview*>(mBinder.view2672);
  mPicture = picture ? LoadTipsFolderBitmap(String(landscape ? "dspl" : "dspp")) : nullptr;
  if (!mPicture) {
    Close();
    return false;
  }
  picture->SetImage(mPicture);
  return true;
}

int16_t TDoubleSidedPrintDialog::Run() {
  int16_t result = 0;
  mResultSlot = &result;
  TDoubleSidedPrintDialog* outer = gRunning;
  gRunning = this;
  // The keys start on OK: Space or Return prints the other side, Esc stops.
  if (WINDOW ok = Control(kOk)) xvt_scr_set_focus_vobj(ok);
  Open(1);  // the window is deleted when this returns
  gRunning = outer;
  return result;
}

void TDoubleSidedPrintDialog::DoCommand(long command, CObjectRWC* data) {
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

short TDoubleSidedPrintDialog::DoOk(short close) {
  if (IsClosing()) return 0;
  if (mResultSlot) *mResultSlot = 1;
  return TModalDialog::DoOk(close);
}

void TDoubleSidedPrintDialog::DoMenuCommand(long command, short shift, short control) {
  if (command == 20003) return;
  TModalDialog::DoMenuCommand(command, shift, control);
}

WINDOW TDoubleSidedPrintDialog::Control(long id) const {
  CObjectRWC* view = id == kOk ? mBinder.view2674 : id == kCancel ? mBinder.view2673 : nullptr;
  auto* button = dynamic_cast<CNativeView*>(view);
  return button ? button->GetControl() : NULL_WIN;
}

TDoubleSidedPrintDialog* MakeDoubleSidedPrintWin(CDocument* fallback) {
  CWindow* task = CApplication::GetTaskWindowObject();
  CDocument* document = task && task->GetDocument() ? task->GetDocument() : fallback;
  if (!document) {
    // The document of the window in front (the print runs from one of its windows).
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
    document = front ? front->GetDocument() : nullptr;
  }
  CWindow* window = document ? EnsureViewFactory()->CreateWindow(document, TDoubleSidedPrintDialog::kLayoutId) : nullptr;
  auto* dialog = dynamic_cast<TDoubleSidedPrintDialog*>(window);
  if (!dialog && window) window->Close();
  return dialog;
}

int16_t AskForOtherSide(bool landscape, CDocument* fallback) {
  // One question at a time: a print started while one is up (from its event loop) stops.
  if (TDoubleSidedPrintDialog::Running()) return 0;
  TDoubleSidedPrintDialog* win = MakeDoubleSidedPrintWin(fallback);
  // Without its picture the window closes at once: the print stops.
  if (!win || !win->Init(landscape)) return 0;
  return win->Run();
}

void RegisterDoubleSidedLayoutClasses() {
  // The tables name the class differently; it is registered under both names.
  auto window = &MakeLayoutWindow<TDoubleSidedPrintDialog>;
  RegisterLayoutClass("TDoubleSidedPrintDialog", window);
}
