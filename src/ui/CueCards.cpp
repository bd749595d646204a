/*
 * Decides from the user's preferences whether a cue card is due and runs the window that shows it.
 * ShowCueCard checks the settings, has the view factory build the window, and hands it the tag;
 * SetCard then loads the bitmap and opens the window. The OK command leads to DoOk, which stores a
 * 0 under the tag that IsCueCardShown reads the next time.
 */
#include "ui/CueCards.h"

#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeView.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/PictureSubview.h"
#include "foundation/Preferences.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

namespace {
const char* const kProductSection = "Tessaly";

void ProductSection(PrefKeyRef& out) { GetPrefSection(out, kProductSection, kPrefUser); }

// The reference is left untouched when the product section cannot be had, so callers test it
// before use.
void CueCardSection(PrefKeyRef& out)
{
    PrefKeyRef product;
    ProductSection(product);
    if (product)
        product->GetChild(out, String("CueCards"));
}

CDocument* TaskDocument()
{
    CWindow* task = CApplication::GetTaskWindowObject();
    return task ? task->GetDocument() : nullptr;
}
}  // namespace

short ReadShowAllCueCards()
{
    PrefKeyRef product;
    ProductSection(product);
    int16_t value = 0;
    if (product)
        product->ReadShort(String("ShowAllCueCards"), value, 0);
    return value;
}

void WriteShowAllCueCards(short on)
{
    PrefKeyRef product;
    ProductSection(product);
    if (product)
        product->WriteShort(String("ShowAllCueCards"), on);
}

bool IsCueCardShown(const String& tag)
{
    // The global switch wins over the single cards: a card stored as 0 is still shown while
    // ShowAllCueCards is not 0.
    if (ReadShowAllCueCards())
        return true;
    PrefKeyRef cards;
    CueCardSection(cards);
    // Starts at 1 so that a card is shown when the section cannot be reached.
    int16_t value = 1;
    if (cards)
        cards->ReadShort(tag, value, 1);
    return value != 0;
}

void ShowCueCard(const String& tag, CDocument* document)
{
    if (!document)
        document = TaskDocument();
    if (!document || !IsCueCardShown(tag))
        return;
    CWindow* window = EnsureViewFactory()->CreateWindow(document, TTipWindow::kLayoutId);
    // SetCard may close the window, so nothing here uses it afterwards. A window of another class
    // cannot take a card and is closed.
    if (auto* card = dynamic_cast<TTipWindow*>(window))
        card->SetCard(tag);
    else if (window)
        window->Close();
}

TTipWindow::TTipWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    // Creating the subviews fills binder_, so the casts must come after it. A view of an
    // unexpected class leaves a null pointer, which the other methods test for.
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    card_ = dynamic_cast<PictureSubview*>(binder_.view1741);
    dontShow_ = dynamic_cast<NCheckBox*>(binder_.view1743);
}

TTipWindow::~TTipWindow()
{
    // The view must let go of the image before it is destroyed, or it would be left with a dead
    // handle.
    if (card_)
        card_->SetImage(nullptr);
    if (image_)
        xvt_image_destroy(image_);
}

short TTipWindow::SetCard(const String& tag)
{
    tag_ = tag;
    // Without a card view nothing is loaded, and the window closes just as it does for a missing
    // bitmap.
    XVT_IMAGE image = card_ ? LoadTipsFolderBitmap(tag) : nullptr;
    if (!image) {
        Close();
        return 1;
    }
    image_ = image;
    card_->SetImage(image);
    card_->Show();
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
    Open(1);
    return 1;
}

void TTipWindow::DoCommand(long command, CObjectRWC* data)
{
    if (command == kOk) {
        DoOk(1);
        return;
    }
    if (command == 20002 || command == 20003)
        return;
    // Goes straight to CWindow, bypassing TModalDialog. The check box commands 13504 and 13506
    // also end here, since the box is only read at OK.
    CWindow::DoCommand(command, data);
}

void TTipWindow::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void TTipWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

short TTipWindow::DoOk(short close)
{
    // An unchecked box writes nothing, so a 0 stored earlier stays in force.
    if (dontShow_ && dontShow_->IsChecked()) {
        PrefKeyRef cards;
        CueCardSection(cards);
        if (cards)
            cards->WriteShort(tag_, 0);
    }
    return TModalDialog::DoOk(close);
}
