#include "print/DoubleSidedPrintWin.h"

#include <algorithm>

#include "ui/TipsFolder.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt.h"

namespace {
TDoubleSidedPrintWin* gRunning = nullptr;
}  // namespace

TDoubleSidedPrintWin* TDoubleSidedPrintWin::Running() { return gRunning; }

void GetModifierKeys(bool* shift, bool* control) {
  // The high bit of the key state is set while the key is held.
  if (shift) *shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  if (control) *control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

TDoubleSidedPrintWin::~TDoubleSidedPrintWin() {
  if (mWindow) xvt_vobj_destroy(mWindow);
  if (mPicture) xvt_image_destroy(mPicture);
}

bool TDoubleSidedPrintWin::Init(bool landscape) {
  mPicture = LoadTipsFolderBitmap(String(landscape ? "dspl" : "dspp"));
  if (!mPicture) return false;
  short pw = 0, ph = 0;
  xvt_image_get_dimensions(mPicture, &pw, &ph);
  const short w = short(std::max<int>(pw + 24, 220)), h = short(ph + 64);
  RCT screen{};
  const WINDOW screenWin = WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
  xvt_vobj_get_client_rect(screenWin, &screen);
  const short x = short(std::max(0, ((screen.right - screen.left) - w) / 2));
  const short y = short(std::max(0, ((screen.bottom - screen.top) - h) / 2));
  RCT r{y, x, short(y + h), short(x + w)};
  mWindow = xvt_win_create(W_DOC, &r, "Double-Sided Printing", 0, screenWin, WSF_CLOSE, EM_ALL,
                           &TDoubleSidedPrintWin::HandleEvent, long(this));
  if (!mWindow) return false;
  RCT ok{short(h - 36), short(w / 2 - 96), short(h - 10), short(w / 2 - 6)};
  RCT cancel{short(h - 36), short(w / 2 + 6), short(h - 10), short(w / 2 + 96)};
  mOkButton = xvt_ctl_create(WC_PUSHBUTTON, &ok, "OK", mWindow, CTL_FLAG_DEFAULT, 0, kOk);
  mCancelButton = xvt_ctl_create(WC_PUSHBUTTON, &cancel, "Cancel", mWindow, 0, 0, kCancel);
  return true;
}

int16_t TDoubleSidedPrintWin::Run() {
  mResult = 0;
  TDoubleSidedPrintWin* outer = gRunning;
  gRunning = this;
  if (mWindow) xvt_win_process_modal(mWindow);
  gRunning = outer;
  return mResult;
}

long TDoubleSidedPrintWin::HandleEvent(WINDOW win, EVENT* ev) {
  auto* self = reinterpret_cast<TDoubleSidedPrintWin*>(xvt_vobj_get_data(win));
  if (!self) return 0;
  switch (ev->type) {
    case E_UPDATE:
      if (self->mPicture) {
        short pw = 0, ph = 0;
        xvt_image_get_dimensions(self->mPicture, &pw, &ph);
        RCT client{};
        xvt_vobj_get_client_rect(win, &client);
        const short left = short((client.right - pw) / 2);
        RCT src{0, 0, ph, pw}, dst{12, left, short(12 + ph), short(left + pw)};
        xvt_dwin_draw_image(win, self->mPicture, &dst, &src);
      }
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == kOk) self->mResult = 1;
      if (ev->v.ctl.id == kOk || ev->v.ctl.id == kCancel) xvt_vobj_destroy(win);
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      self->mWindow = self->mOkButton = self->mCancelButton = NULL_WIN;
      break;
    default:
      break;
  }
  return 0;
}

int16_t AskForOtherSide(bool landscape) {
  TDoubleSidedPrintWin win;
  // Without its picture the window closes at once: the print stops.
  if (!win.Init(landscape)) return 0;
  return win.Run();
}
