/*
 * Writes hint strings and explicit texts into one view, with explicit_ holding hints back from
 * ShowText until Restore.
 */
#include "projectwin/StatusHint.h"
#include "ui/StatusLine.h"

#include "framework/core/CView.h"
#include "xvt/xvt.h"

namespace {

std::string ResText(long id)
{
    char buffer[512] = {};
    if (id == 0 || !xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

}  // namespace

void StatusHint::Put(const std::string& text)
{
    if (auto* line = dynamic_cast<StatusLineView*>(view_))
        line->SetText(CString(text.c_str()));  // scrolls when wider than the field
    else if (view_)
        view_->SetTitle(CString(text.c_str()));
}

void StatusHint::SetHint(long id)
{
    if (id == hint_)
        return;
    if (!explicit_)
        Put(ResText(id));
    // Remembered even while an explicit text shows, so Restore puts up the latest hint, not the
    // one the text covered.
    hint_ = id;
}

void StatusHint::ShowText(const std::string& text)
{
    Put(text);
    explicit_ = true;
}

void StatusHint::Restore()
{
    Put(ResText(hint_));
    explicit_ = false;
}
