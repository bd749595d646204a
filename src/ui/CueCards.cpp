#include "ui/CueCards.h"

#include "XVTCustom/CImage.h"
#include "XVTCustom/CWindow.h"
#include "XVTPatch/CApplication.h"
#include "XVTPatch/CNAV.h"
#include "classlib/CNativeView.h"
#include "classlib/CPicture.h"
#include "foundation/Preferences.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

namespace {
const char* const kProductSection = "Tessaly";

void ProductSection(PrefKeyRef& out) { GetPrefSection(out, kProductSection, kPrefUser); }

void CueCardSection(PrefKeyRef& out)
{
    PrefKeyRef product;
    ProductSection(product);
    if (product)
        product->GetChild(out, String("CueCards"));
}

CString Text(long id)
{
    char buffer[256] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return CString(buffer);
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
    if (ReadShowAllCueCards())
        return true;
    PrefKeyRef cards;
    CueCardSection(cards);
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
    auto* window = new TTipWindow(document);
    window->SetCard(tag);
}

// The card window, laid out as its description 1735 places it.
TTipWindow::TTipWindow(CDocument* document)
    : TModalDialog(document, CRect(0, 0, 420, 330), Text(1238), 0x802)
{
    auto* frame = new CSubview(this, CRect(10, 10, 410, 270));
    (void)frame;
    card_ = new CPicture(this, CPoint(12, 12), CImage());
    dontShow_ = new NCheckBox(this, CRect(12, 286, 260, 306), Text(1328));
    dontShow_->SetCheckCommand(kDontShowChecked);
    dontShow_->SetUncheckCommand(kDontShowCleared);
    ok_ = new NButton(this, CRect(320, 282, 400, 308), Text(1408));
    ok_->SetCommand(kOk);
}

short TTipWindow::SetCard(const String& tag)
{
    tag_ = tag;
    XVT_IMAGE image = LoadTipsFolderBitmap(tag);
    if (!image) {
        Close();
        return 1;
    }
    auto* picture = new CImage(image);
    xvt_image_destroy(image);
    card_->SetImage(picture);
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
    CWindow::DoCommand(command, data);
}

void TTipWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

short TTipWindow::DoOk(short close)
{
    if (dontShow_ && dontShow_->IsChecked()) {
        PrefKeyRef cards;
        CueCardSection(cards);
        if (cards)
            cards->WriteShort(tag_, 0);
    }
    return TModalDialog::DoOk(close);
}
