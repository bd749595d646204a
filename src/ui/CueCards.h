#pragma once
// Cue cards: one-page explanations (bitmaps of the tips folder named by a four-letter tag) shown
// the first time the user reaches a point of the program, until silenced one by one; the start
// window's "Show All Cue Cards" shows them all again.

#include "foundation/String.h"
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"
#include "xvt/xvt_defs.h"

class NCheckBox;
class PictureSubview;

// "ShowAllCueCards" of the user's product section (0 when missing, written back).
short ReadShowAllCueCards();
void WriteShowAllCueCards(short on);
// Whether the card of that tag is to be shown ("CueCards"/tag, 1 when missing, written back).
bool IsCueCardShown(const String& tag);

// Shows the card when its settings ask for it and its bitmap exists; returns when it was closed.
// The card window belongs to the document given, by default the task window's.
void ShowCueCard(const String& tag, CDocument* document = nullptr);

// The card window ("Did you know ?"): the card, "Don't show this card again" and OK.
class TTipWindow : public TModalDialog {
public:
    enum : long { kLayoutId = 1735, kDontShowChecked = 13504, kOk = 13505, kDontShowCleared = 13506 };

    // Builds the views of layout 1735 through the factory.
    TTipWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
               long menuBarId);
    ~TTipWindow() override;

    // Shows the card of the tag modally; closes the window at once when its bitmap is missing.
    short SetCard(const String& tag);

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override { (void)bar; }
    // A notification nothing took is shown in a note (20003 excepted).
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    // With the check box checked the card is silenced.
    short DoOk(short close) override;

    PictureSubview* GetCardView() const { return card_; }
    NCheckBox* GetCheckBox() const { return dontShow_; }

private:
    TTipWindowIDData binder_;
    PictureSubview* card_ = nullptr;
    NCheckBox* dontShow_ = nullptr;
    XVT_IMAGE image_ = nullptr;  // owned; drawn by the card view
    String tag_;
};
