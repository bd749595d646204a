#pragma once
// The question between the two sides of a double-sided print: a picture of how to put the printed
// sheet back into the printer, OK to print the other side, Cancel to stop.
#include <cstdint>

#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"
#include "xvt/xvt_defs.h"

class CDocument;

class TDoubleSidedPrintDialog : public TModalDialog {
 public:
  enum : long { kLayoutId = 2671, kOk = 243, kCancel = 284 };

  TDoubleSidedPrintDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId);
  ~TDoubleSidedPrintDialog() override;

  // Loads "dspl" (landscape) or "dspp" from the tips folder into the picture view; false (the
  // window closes itself) when the picture cannot be loaded.
  bool Init(bool landscape);
  // Runs modally: 1 when closed with OK, else 0. The window is gone afterwards.
  int16_t Run();

  void DoCommand(long command, CObjectRWC* data) override;
  void DoMenuCommand(long command, short shift, short control) override;
  // OK however it comes (the button, Return): the other side is printed.
  short DoOk(short close) override;

  // The toolkit control of the OK or Cancel button; NULL_WIN for other ids.
  WINDOW Control(long id) const;
  XVT_IMAGE Picture() const { return mPicture; }
  // The window being run; null when none.
  static TDoubleSidedPrintDialog* Running();

 private:
  TDoubleSidedPrintDialogIDData mBinder;
  XVT_IMAGE mPicture = nullptr;
  int16_t* mResultSlot = nullptr;
};

// Makes the window from its description in the task document (else in the document given, else in
// the front window's); null when it cannot be made.
TDoubleSidedPrintDialog* MakeDoubleSidedPrintWin(CDocument* fallback = nullptr);

// The print loop's question: 1 to print the other side, 0 to stop (also when it cannot be asked).
int16_t AskForOtherSide(bool landscape, CDocument* fallback = nullptr);

void RegisterDoubleSidedLayoutClasses();
