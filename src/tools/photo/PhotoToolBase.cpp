/*
 * Provides the shared document and window behaviour of the photo tools. The window turns OK,
 * Cancel and the undo keys into commands; the document reads the result back on OK and passes OK,
 * Cancel and Reset to its client document. For the previews, KeepPhoto stores the starting
 * correction and builds the image source, SetUpPreviews then hands both to the preview pair, and
 * ShowResult updates the right side as the settings change.
 */
#include "tools/photo/PhotoToolBase.h"

#include <functional>
#include <string>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CNAV.h"
#include "framework/views/EditField.h"
#include "framework/base/KeyEvent.h"
#include "layouts/app/AppViewFactory.h"
#include "Resources.h"
#include "tools/photo/LayeredPhotoSource.h"
#include "ui/ArrowSlider.h"
#include "xvt/xvt.h"

namespace {

// The Undo (32026) or Redo (172) command of the main accelerator table that the key gives; 0 for
// any other key.
long UndoRedoCommand(const KeyEvent& key)
{
    const std::vector<resources::Accelerator>* table = resources::Accelerators(9001);
    if (!table)
        return 0;
    using A = resources::Accelerator;
    // Either the event's modifier field or the modifier key itself counts as held.
    const bool control = key.control != 0 || key.IsControl(), shift = key.shift != 0 || key.IsShift();
    const bool alt = (key.flags & 0x8u) != 0;
    unsigned code = key.GetCode();
    // Letters are compared in upper case, so 'z' (122) becomes 'Z' (90).
    if (code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    for (const A& a : *table) {
        if (a.command != 32026 && a.command != 172)
            continue;
        // All three modifiers must match exactly: an entry with Ctrl alone is not triggered by
        // Ctrl+Shift and the same key.
        if (((a.flags & A::kCtrl) != 0) != control || ((a.flags & A::kShift) != 0) != shift ||
            ((a.flags & A::kAlt) != 0) != alt)
            continue;
        if (unsigned(a.key) == code)
            return a.command;
    }
    return 0;
}

}  // namespace

// The tool document.

TPhotoToolDoc::TPhotoToolDoc(CApplication* application, long id, long description, Commands commands,
                             CDocument* client)
    : TUndoDoc(application, id), description_(description), commands_(commands), client_(client)
{
}

short TPhotoToolDoc::BuildWindow()
{
    EnsureViewFactory()->CreateWindows(this, description_, 0, Binder());
    // Success is judged by whether a window now exists.
    return HasWindows() ? 1 : 0;
}

// Gives the first window of the tool's type, or null when there is none.
TPhotoToolWin* TPhotoToolDoc::GetToolWindow() const
{
    RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<TPhotoToolWin*>(static_cast<CWindow*>(windows->at(i))))
            return w;
    return nullptr;
}

void TPhotoToolDoc::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20003)
        return;
    if (command == commands_.ok || command == commands_.cancel || command == commands_.reset) {
        // ReadBack runs before the client hears of OK, so the client finds the final values in
        // this document, which it gets as the command's data. Cancel and Reset skip that step.
        if (command == commands_.ok)
            ReadBack();
        if (client_)
            client_->DoCommand(command, this);
        return;
    }
    CDocument::DoCommand(command, data);
}

void TPhotoToolDoc::DoMenuCommand(long command, short shift, short control)
{
    switch (command) {
    case 32026:
        Undo();
        return;
    case 172:
        Redo();
        return;
    case 20003:
        return;
    default:
        CDocument::DoMenuCommand(command, shift, control);
    }
}

void TPhotoToolDoc::UpdateMenus(CMenuBar* bar)
{
    CDocument::UpdateMenus(bar);
    if (!bar)
        return;
    if (bar->HasItem(171))
        bar->SetItemEnabled(171, true);
    SetUndoRedoItems(bar, this);
}

// The tool window.

TPhotoToolWin::TPhotoToolWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                             long windowType, long menuBarId, long okCommand, long cancelCommand)
    : TToolDialog(document, frame, title, attributes, windowType, menuBarId), ok_(okCommand), cancel_(cancelCommand)
{
}

TPhotoToolWin::~TPhotoToolWin() = default;

void TPhotoToolWin::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20002 || command == 20003)
        return;
    if (command == ok_)
        TToolDialog::DoOk(0);
    else if (command == cancel_)
        TToolDialog::DoCancel(0);
    TToolDialog::DoCommand(command, data);
}

// Goes through DoCommand, so an OK from the dialog and an OK command take one path.
short TPhotoToolWin::DoOk(short)
{
    DoCommand(ok_, nullptr);
    return 1;
}

short TPhotoToolWin::DoCancel(short)
{
    DoCommand(cancel_, nullptr);
    return 1;
}

void TPhotoToolWin::DispatchKey(const KeyEvent& key)
{
    // An undo or redo key is used up here even without a document, and does not reach the dialog's
    // own key handling.
    if (const long command = UndoRedoCommand(key)) {
        if (CDocument* document = GetDocument())
            document->DoMenuCommand(command, key.shift, key.control);
        return;
    }
    TToolDialog::DispatchKey(key);
}

void TPhotoToolWin::KeepPhoto(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix,
                              uint8_t flag)
{
    tables_ = tables;
    matrix_ = matrix;
    flag_ = flag;
    // The old source goes first, so a null image leaves none. The previews receive a plain pointer
    // to source_, so SetUpPreviews has to follow each KeepPhoto.
    source_.reset();
    if (!image)
        return;
    auto* document = dynamic_cast<TPhotoToolDoc*>(GetDocument());
    if (document && document->GetPhoto().IsSet())
        source_ = std::make_unique<LayeredPhotoSource>(image, document->GetPhoto());
    else
        source_ = std::make_unique<ToolkitZoomSource>(image);
}

void TPhotoToolWin::SetUpPreviews(const PickedColorSet& tables, const CombinMatrix& matrix)
{
    if (!pair_)
        return;
    TPreviewModePanel* modes = pair_->GetModePanel();
    // The left preview shows the correction kept by KeepPhoto, the right one the correction passed
    // in, both over the same source and flag.
    pair_->GetLeftPreview()->SetPicture(source_.get(), flag_, tables_, matrix_, modes);
    pair_->GetRightPreview()->SetPicture(source_.get(), flag_, tables, matrix, modes);
}

void TPhotoToolWin::ShowResult(const PickedColorSet& tables, const CombinMatrix& matrix)
{
    if (pair_)
        pair_->GetRightPreview()->SetCorrection(tables, matrix);
}

void TPhotoToolWin::PrepareMenuBar()
{
    CMenuBar* bar = GetMenuBar();
    if (bar)
        DisableAndUpdateMenus(bar);
    // The controls made by the set-up are now there: the first of them takes the keyboard focus.
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
}

void TPhotoToolWin::DisableAndUpdateMenus(CMenuBar* bar)
{
    // Each item through the bar, so that a bar sharing its list with another makes its own.
    std::vector<short> ids;
    // Ids are gathered before anything is disabled, because SetItemEnabled may replace the list
    // being walked. A submenu contributes its items and not its own id, and id 0 is skipped.
    const std::function<void(const CSubmenu*)> collect = [&](const CSubmenu* menu) {
        for (const CMenuItem* item : menu->GetItems()) {
            if (item->GetSubmenu())
                collect(item->GetSubmenu());
            else if (item->GetId())
                ids.push_back(item->GetId());
        }
    };
    for (const CSubmenu* menu : bar->GetItems())
        collect(menu);
    // Everything is switched off first, then UpdateMenus enables what applies now; in the other
    // order its choices would be lost. Rebuild comes last so that it works from the final states.
    for (short id : ids)
        bar->SetItemEnabled(id, false);
    UpdateMenus(bar);
    bar->Rebuild();
}

// Null when the view is missing or of another type, so callers test the result; Field behaves
// likewise.
GreyArrowSlider* TPhotoToolWin::Slider(CObjectRWC* view) { return dynamic_cast<GreyArrowSlider*>(view); }

NumericField* TPhotoToolWin::Field(CObjectRWC* view) { return dynamic_cast<NumericField*>(view); }
