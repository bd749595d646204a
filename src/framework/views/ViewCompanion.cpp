/*
 * Connects a keyboard navigator to the views behind its entries. An entry can hold a target view,
 * a child navigator and a list of shortcut keys, and a missing target turns its calls into no-ops.
 * Activation goes to the target first, then moves the enclosure's key focus and invalidates the
 * target's frame. The two derived entries replace this with an enclosure's focus flag and with the
 * toolkit's window focus.
 */
#include "framework/views/ViewCompanion.h"

#include "framework/core/CView.h"
#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CNativeView.h"
#include "xvt/xvt.h"

namespace {
// Navigators make their entries of this class.
[[maybe_unused]] const bool kMakersInstalled = [] {
    NavEntry::SetMakers([](CView* view) -> NavEntry* { return new ViewCompanion(view); },
                        [](CNAV* group) -> NavEntry* { return new ViewCompanion(group); });
    return true;
}();
}  // namespace

ViewCompanion::~ViewCompanion()
{
    // The entry owns the child navigator and the key list; the target view is not deleted here.
    delete group_;
    delete shortcuts_;
}

bool ViewCompanion::IsOn() const { return target_ && target_->IsActive(); }

bool ViewCompanion::IsNavigable() const { return target_ && target_->IsEnabled() && target_->IsVisible(); }

void ViewCompanion::Activate()
{
    if (!target_)
        return;
    target_->Activate();
    CSubview* enc = target_->GetEnclosure();
    if (NEditControl* e = PwrCast<NEditControl>(target_))
        e->SelectText(0, 32767);
    else if (NListEdit* le = PwrCast<NListEdit>(target_))
        le->SelectText(0, 32767);
    // A target without an enclosure is activated, but no key focus moves and nothing is
    // invalidated.
    if (enc) {
        enc->SetKeyFocus(target_);
        CDrawingContext dc(target_);
        dc.Invalidate(target_->GetGlobalFrame());
    }
}

void ViewCompanion::Deactivate()
{
    if (!target_)
        return;
    target_->DeactivateAll();
    if (CSubview* enc = target_->GetEnclosure()) {
        enc->SetKeyFocus(nullptr);
        CDrawingContext dc(target_);
        dc.Invalidate(target_->GetGlobalFrame());
    }
}

void ViewCompanion::Press(long a, long b, long c, long d)
{
    if (CNativeView* n = PwrCast<CNativeView>(target_))
        n->Press(a, b, c, d);
}

void ViewCompanion::AddShortcut(const KeyEvent& key)
{
    // The list is made with the first key, so HasShortcutList() can tell by the null pointer.
    if (!shortcuts_)
        shortcuts_ = new std::vector<KeyEvent>;
    shortcuts_->push_back(key);
}

bool ViewCompanion::HasShortcut(const KeyEvent& key) const
{
    if (!shortcuts_)
        return false;
    for (const KeyEvent& k : *shortcuts_)
        if (k.Matches(key, 0x14))
            return true;
    return false;
}

bool ViewCompanion::GetMnemonicKey(KeyEvent& out) const
{
    char c = 0;
    if (!target_ || !FindMnemonic(target_->GetTitle(), c))
        return false;
    // The cast keeps a character above 127 from becoming a negative key code where char is signed.
    out.Set(static_cast<unsigned char>(c), 0, 0, 1, 0);
    return true;
}

bool FindMnemonic(const CString& title, char& out)
{
    const std::string& s = title.str();
    // "Save ~As" has its tilde at 5 and yields 'A'; "Save~" fails, as nothing follows the tilde.
    std::size_t p = s.find('~');
    if (p == std::string::npos || p + 1 >= s.size())
        return false;
    out = s[p + 1];
    return true;
}

bool EnclosureFocusEntry::IsOn() const { return enclosure_ && enclosure_->HasFocusFlag(); }

void EnclosureFocusEntry::Redraw()
{
    // Not tested for null, since both callers return before this when there is no enclosure.
    CView* t = enclosure_;
    t->DoDraw(t->GetVisibleFrame());
}

void EnclosureFocusEntry::Activate()
{
    CView* t = enclosure_;
    // A repeated activation returns here and so causes no second redraw.
    if (!t || t->HasFocusFlag())
        return;
    t->SetFocusFlag(1);
    Redraw();
}

void EnclosureFocusEntry::Deactivate()
{
    CView* t = enclosure_;
    if (!t || !t->HasFocusFlag())
        return;
    t->SetFocusFlag(0);
    Redraw();
}

WindowFocusEntry::WindowFocusEntry(CWindow* window) : ViewCompanion(static_cast<CView*>(window)), window_(window) {}

bool WindowFocusEntry::IsNavigable() const { return window_->GetOwnXVTWindow() != NULL_WIN; }

void WindowFocusEntry::Activate()
{
    if (WINDOW w = window_->GetOwnXVTWindow())
        xvt_scr_set_focus_vobj(w);
}
