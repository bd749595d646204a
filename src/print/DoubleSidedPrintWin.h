#pragma once
// The question between the two sides of a double-sided print: a picture of how to put the printed
// sheet back into the printer, OK to print the other side, Cancel to stop.
#include <cstdint>

#include "xvt/xvt_defs.h"

class TDoubleSidedPrintWin {
 public:
  enum : int { kOk = 243, kCancel = 284 };
  TDoubleSidedPrintWin() = default;
  ~TDoubleSidedPrintWin();
  TDoubleSidedPrintWin(const TDoubleSidedPrintWin&) = delete;
  TDoubleSidedPrintWin& operator=(const TDoubleSidedPrintWin&) = delete;

  // Loads "dspl" (landscape) or "dspp" from the tips folder and makes the window; false (and no
  // window) when the picture cannot be loaded.
  bool Init(bool landscape);
  // 1 when closed with OK, else 0.
  int16_t Run();
  WINDOW Window() const { return mWindow; }
  // The OK or Cancel button.
  WINDOW Control(int id) const { return id == kOk ? mOkButton : id == kCancel ? mCancelButton : NULL_WIN; }
  // The window being run, for tests; null when none.
  static TDoubleSidedPrintWin* Running();

 private:
  static long HandleEvent(WINDOW win, EVENT* ev);
  WINDOW mWindow = NULL_WIN;
  WINDOW mOkButton = NULL_WIN, mCancelButton = NULL_WIN;
  XVT_IMAGE mPicture = nullptr;
  int16_t mResult = 0;
};

// Whether Shift and Control are held now.
void GetModifierKeys(bool* shift, bool* control);

// The print loop's question: 1 to print the other side, 0 to stop (also when it cannot be asked).
int16_t AskForOtherSide(bool landscape);
