#include "ui/StartWindow.h"

#include <utility>

#include "XVTCustom/BusyCursor.h"
#include "XVTCustom/CImage.h"
#include "XVTPatch/CNAV.h"
#include "classlib/CKitViews.h"
#include "classlib/CNativeView.h"
#include "classlib/CPicture.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"

namespace {
StartWindow::OptionPoster& Poster()
{
    static StartWindow::OptionPoster poster;
    return poster;
}

CString Text(long id)
{
    char buffer[256] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return CString(buffer);
}

// The option's picture: the resource when there is one, else a plain drawn card.
CImage* OptionPicture(long id, int option)
{
    if (XVT_IMAGE resource = xvt_res_get_image(id)) {
        auto* image = new CImage(resource);
        xvt_image_destroy(resource);
        return image;
    }
    static const COLOR kFaces[3] = {0x00E8C070u, 0x00FFFFFFu, 0x0090C8F0u};
    auto* image = new CImage(XVT_IMAGE_RGB, 48, 48);
    XVT_IMAGE im = image->GetXVTImage();
    for (short y = 0; y < 48; ++y)
        for (short x = 0; x < 48; ++x) {
            const bool edge = x < 2 || y < 2 || x > 45 || y > 45;
            const bool mark = option == 1 ? (y > 14 && y < 34 && x > 10 && x < 38 && (x + y) % 6 < 3)
                              : option == 2 ? (x > 8 && x < 40 && y > 8 && y < 40 && (x == 9 || x == 39 || y == 9 || y == 39))
                                            : ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 100);
            xvt_image_set_pixel(im, x, y, edge ? 0x00404040u : (mark ? 0x00305070u : kFaces[option - 1]));
        }
    return image;
}
}  // namespace

void StartWindow::SetOptionPoster(OptionPoster poster) { Poster() = std::move(poster); }

short& StartWindow::ShowAllFlag()
{
    static short flag = 0;
    return flag;
}

// Laid out as its description 1853 places its views.
StartWindow::StartWindow(CDocument* document) : TModalDialog(document, CRect(0, 0, 440, 300), Text(1622), 0x802)
{
    new CText(this, CPoint(20, 16), Text(1392));
    static const long kPictures[3] = {1219, 1221, 1223};
    static const long kLabels[3] = {1444, 1482, 1524};
    for (int i = 0; i < 3; ++i) {
        const float top = 48 + 62.0f * i;
        options_[i] = new CButton(this, CRect(20, top, 76, top + 56));
        auto* picture = new CPicture(options_[i], CPoint(4, 4), CImage());
        picture->SetImage(OptionPicture(kPictures[i], i + 1));
        options_[i]->SetCommands(kOption1 + i, 20003, 20003, 20003);
        new CText(this, CPoint(90, top + 20), Text(kLabels[i]));
    }
    showAll_ = new NCheckBox(this, CRect(20, 250, 240, 272), Text(1218));
    showAll_->SetCheckCommand(kShowAllChecked);
    showAll_->SetUncheckCommand(kShowAllCleared);
    cancel_ = new NButton(this, CRect(330, 246, 420, 274), Text(1188));
    cancel_->SetCommand(kCancel);
}

short StartWindow::LoadShowAllCueCards()
{
    ShowAllFlag() = ReadShowAllCueCards() ? 1 : 0;
    showAll_->SetChecked(ShowAllFlag() != 0);
    option_ = 0;
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
    cancel_->Activate();
    Open(1);
    WriteShowAllCueCards(ShowAllFlag());
    return 1;
}

void StartWindow::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOption1:
    case kOption2:
    case kOption3:
        option_ = static_cast<short>(command - kOption1 + 1);
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    case kShowAllChecked:
        ShowAllFlag() = 1;
        return;
    case kShowAllCleared:
        ShowAllFlag() = 0;
        return;
    case 20002:
    case 20003:
        return;
    default:
        CWindow::DoCommand(command, data);
    }
}

void StartWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

short StartWindow::DoOk(short close)
{
    BeginBusyCursor();
    const short result = TModalDialog::DoOk(close);
    if (Poster())
        Poster()(option_);
    return result;
}

short StartWindow::DoCancel(short close)
{
    option_ = 0;
    return DoOk(close);
}

void OpenStartWindow(CDocument* taskDocument)
{
    auto* window = new StartWindow(taskDocument);
    window->LoadShowAllCueCards();
}
