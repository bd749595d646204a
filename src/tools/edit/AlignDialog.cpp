/*
 * Runs a modal dialog that picks a horizontal and a vertical alignment, packed into one 16-bit
 * word with the horizontal value in the low byte and the vertical in the high byte. A button's
 * command is mapped to its value, the word is updated, and three sample views are moved to preview
 * the result. The words live at file level, so they outlast the dialog object and are shared by
 * its instances. Prepare has to run before the window opens, because it records the frames that
 * later previews start from.
 */
#include "tools/edit/AlignDialog.h"

#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "graphics/objects/GraphicObject.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

namespace {

// The working word follows each click, while the confirmed one changes on OK or a reset and seeds
// the next opening.
uint16_t gCurrent = 0;
uint16_t gConfirmed = 0;

struct Choice {
    uint8_t value;
    long command;
};
constexpr Choice kHorizontal[] = {{0, 4609}, {1, 4605}, {2, 4607}, {3, 4606}, {5, 4608}};
constexpr Choice kVertical[] = {{0, 4614}, {1, 4610}, {2, 4612}, {3, 4611}, {5, 4613}};

long CommandOf(const Choice (&table)[5], uint8_t value)
{
    for (const Choice& c : table)
        if (c.value == value)
            return c.command;
    // No button carries command 0, so a value outside the table, such as 4, makes Press do
    // nothing.
    return 0;
}

}  // namespace

uint16_t TAlignDialog::CurrentWord() { return gCurrent; }
uint16_t TAlignDialog::ConfirmedWord() { return gConfirmed; }
void TAlignDialog::ResetWords() { gCurrent = gConfirmed = 0; }

TAlignDialog::TAlignDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                           long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

CButton* TAlignDialog::ButtonOf(long command) const
{
    CObjectRWC* views[] = {binder_.view1319, binder_.view1320, binder_.view1321, binder_.view1322, binder_.view1323,
                           binder_.view1331, binder_.view1332, binder_.view1333, binder_.view1334, binder_.view1335};
    // Runs parallel to the views above, entry by entry; 4609 comes before 4608 here, so reorder
    // both arrays together.
    const long commands[] = {4605, 4606, 4607, 4609, 4608, 4610, 4611, 4612, 4614, 4613};
    for (int i = 0; i < 10; ++i)
        if (commands[i] == command)
            return dynamic_cast<CButton*>(views[i]);
    return nullptr;
}

CView* TAlignDialog::Sample(int i) const
{
    CObjectRWC* views[3] = {binder_.view1338, binder_.view1336, binder_.view1339};
    return i >= 0 && i < 3 ? dynamic_cast<CView*>(views[i]) : nullptr;
}

void TAlignDialog::Press(long command, bool on)
{
    if (CButton* b = ButtonOf(command))
        b->Switch(on ? 1 : 0);
}

void TAlignDialog::Prepare()
{
    // Taken before the first layout moves the samples; each preview offsets these frames, so
    // successive choices don't add up.
    for (int i = 0; i < 3; ++i)
        if (CView* v = Sample(i))
            start_[i] = v->GetFrame();
    gCurrent = gConfirmed;
    // A word of 0x0201 presses 4605 for low byte 1 and 4612 for high byte 2.
    Press(CommandOf(kHorizontal, uint8_t(gCurrent & 0xFF)), true);
    Press(CommandOf(kVertical, uint8_t(gCurrent >> 8)), true);
    LayOutPreview(false);
}

namespace {
TAlignDialog* gRunning = nullptr;
}

TAlignDialog* TAlignDialog::Running() { return gRunning; }

uint16_t TAlignDialog::Run()
{
    Prepare();
    gRunning = this;
    Open(1);  // the dialog is gone on return
    gRunning = nullptr;
    // Reads the file-level word, not a member, since the object no longer exists; after a cancel
    // it is 0.
    return gCurrent;
}

void TAlignDialog::LayOutPreview(bool redraw)
{
    RealRect rects[3];
    RealPoint offsets[3];
    for (int i = 0; i < 3; ++i)
        rects[i] = RealRect::FromCRect(start_[i]);
    if (AlignRectanglesFn align = GetAlignRectangles())
        align(gCurrent, 3, rects, offsets);
    if (redraw)
        ++previewRedraws;
    for (int i = 0; i < 3; ++i) {
        CView* v = Sample(i);
        if (!v)
            continue;
        // Read before SetFrame, because both the area left behind and the new one must be
        // invalidated.
        const CRect old = v->GetGlobalFrame();
        CRect moved = start_[i];
        moved.Offset(CPoint(float(offsets[i].x), float(offsets[i].y)));
        v->SetFrame(moved);
        if (!redraw)
            continue;
        if (WINDOW w = GetOwnXVTWindow())
            for (const CRect& r : {old, v->GetGlobalFrame()}) {
                RCT rct;
                CRectToRct(r, &rct);
                xvt_dwin_invalidate_rect(w, &rct);
            }
    }
}

void TAlignDialog::SetHorizontal(uint8_t h)
{
    if (h != (gCurrent & 0xFF)) {
        // The old button is found through the current word, so it is released before the word
        // changes.
        Press(CommandOf(kHorizontal, uint8_t(gCurrent & 0xFF)), false);
        gCurrent = uint16_t((gCurrent & 0xFF00) | h);
        LayOutPreview(true);
    }
    // Outside the test, so clicking the choice already in force still leaves its button on.
    Press(CommandOf(kHorizontal, h), true);
}

void TAlignDialog::SetVertical(uint8_t v)
{
    if (v != (gCurrent >> 8)) {
        Press(CommandOf(kVertical, uint8_t(gCurrent >> 8)), false);
        // Replaces the high byte only: 0x0203 with v = 5 becomes 0x0503.
        gCurrent = uint16_t((gCurrent & 0x00FF) | (uint16_t(v) << 8));
        LayOutPreview(true);
    }
    Press(CommandOf(kVertical, v), true);
}

void TAlignDialog::DoCommand(long command, CObjectRWC* data)
{
    for (const Choice& c : kHorizontal)
        if (c.command == command) {
            SetHorizontal(c.value);
            return;
        }
    for (const Choice& c : kVertical)
        if (c.command == command) {
            SetVertical(c.value);
            return;
        }
    switch (command) {
    case kOk:
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    // Swallowed here, so these two don't reach the base class.
    case 20002:
    case 20003:
        return;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

void TAlignDialog::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

void TAlignDialog::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

short TAlignDialog::DoOk(short close)
{
    // A repeated call during closing returns 0 and leaves both words as they are.
    if (IsClosing())
        return 0;
    gConfirmed = gCurrent;
    return TModalDialog::DoOk(close);
}

short TAlignDialog::DoCancel(short close)
{
    if (IsClosing())
        return 0;
    // Makes Run return 0, the same word as confirming 4609 with 4614; the confirmed word keeps the
    // earlier choice for the next opening.
    gCurrent = 0;
    return TModalDialog::DoCancel(close);
}

void InstallAlignDialog()
{
    RegisterLayoutClass("TAlignDialog", [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        auto* doc = dynamic_cast<CDocument*>(document);
        if (!doc)
            return nullptr;
        return new TAlignDialog(doc, CRect(d.place[0], d.place[1], d.place[2], d.place[3]),
                                CGlobalClassLib::GetNullString(), d.attributes, d.windowType, d.menuBar);
    });
    GetProjectToolSlots().runAlignDialog = [](TVarnekDoc* document) -> uint16_t {
        CWindow* window = document ? EnsureViewFactory()->CreateWindow(document, TAlignDialog::kLayoutId) : nullptr;
        // A null window also ends up here as a null dialog, so a missing document or a window of
        // another class yields 0, just like a cancel.
        auto* dialog = dynamic_cast<TAlignDialog*>(window);
        if (!dialog) {
            if (window)
                window->Close();
            return 0;
        }
        return dialog->Run();
    };
}
