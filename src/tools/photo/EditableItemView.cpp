/*
 * Keeps a gallery item, its on/off view and its in-place name editor in step. BindChildren picks
 * up the child views by title and shows the view; from then on RefreshLook pushes the on state to
 * the children and the item. A rename runs from BeginRename, started by a press on the label, to
 * EndEdit, reached by the kEndEdit command or by the view turning off. Every child pointer may be
 * null when the layout lacks that child.
 */
#include "tools/photo/EditableItemView.h"

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CWindow.h"
#include "xvt/xvt.h"

EditableItemView::EditableItemView(CSubview* enclosure, const CRect& frame) : ToggleView(enclosure, frame) {}

EditableItemView::~EditableItemView()
{
    if (item_)
        item_->Detach();
}

ExclusiveGroup* EditableItemView::CreateGroup() { return new ExclusiveGroup; }

void EditableItemView::BindChildren()
{
    if (RWOrdered* children = GetSubObjects())
        for (std::size_t i = 0; i < children->entries(); ++i) {
            auto* child = dynamic_cast<CView*>(children->at(i));
            if (!child)
                continue;
            const std::string name = child->GetTitle().c_str();
            if (name == "Text") {
                label_ = child;
                SetLabel(item_ ? item_->GetName() : std::string());
            } else if (name == "Edit Text") {
                edit_ = dynamic_cast<CNativeTextEdit*>(child);
                if (edit_)
                    edit_->SetText(CString(item_ ? item_->GetName().c_str() : ""));
            } else if (name == "Selected") {
                selected_ = child;
            } else if (name == "NonSelected") {
                nonSelected_ = child;
            }
        }
    // Guarded so that binding again does not initialize the view a second time.
    if (!IsInitialized())
        Initialize();  // joins the enclosure's group
    Show();
}

// A selected item turns the view on, but an unselected one does not turn it off; the next
// RefreshLook then writes the view's state into the item.
void EditableItemView::SetItem(GalleryItemModel* item)
{
    item_ = item;
    if (item_ && item_->IsSelected())
        TurnOn();
}

void EditableItemView::SetLabel(const std::string& name)
{
    // The blank added here is the one BeginRename removes, so the two must change together.
    if (label_)
        label_->SetTitle(CString((name + " ").c_str()));
}

void EditableItemView::Show()
{
    ToggleView::Show();
    RefreshLook();
}

void EditableItemView::RefreshLook()
{
    const bool on = IsOn() != 0;
    if (selected_)
        on ? selected_->Show() : selected_->Hide();
    if (nonSelected_)
        on ? nonSelected_->Hide() : nonSelected_->Show();
    if (item_) {
        SetLabel(item_->GetName());
        item_->SetSelected(on);
    }
}

bool EditableItemView::IsRenaming() const { return edit_ && edit_->IsVisible(); }

void EditableItemView::BeginRename()
{
    if (!edit_ || !label_)
        return;
    std::string text = label_->GetTitle().c_str();
    if (!text.empty())
        text.pop_back();  // the label's trailing blank
    edit_->SetText(CString(text.c_str()));
    if (label_)
        label_->Hide();
    edit_->Show();
    edit_->Activate();
}

// Hiding the field first makes IsRenaming false, so a nested call returns at once. An empty text
// keeps the old name.
void EditableItemView::EndEdit()
{
    if (!IsRenaming())
        return;
    edit_->Hide();
    edit_->Deactivate();
    // The keys go to the window again, not to the hidden field.
    if (CWindow* w = GetWindow()) {
        // Cleared only while the field still holds the selection, so a view selected in the
        // meantime keeps it.
        if (w->GetSelectedView() == edit_)
            w->SetSelectedView(nullptr);
        if (WINDOW native = w->GetOwnXVTWindow())
            xvt_scr_set_focus_vobj(native);
    }
    const std::string text = edit_->GetText().c_str();
    if (!text.empty() && item_) {
        item_->SetName(text);
        SetLabel(item_->GetName());
    }
    if (label_)
        label_->Show();
    Invalidate(CRect(0, 0, GetFrame().Width(), GetFrame().Height()));
}

void EditableItemView::DoCommand(long command, CObjectRWC* data)
{
    if (command == kEndEdit) {
        EndEdit();
        return;
    }
    ToggleView::DoCommand(command, data);
}

void EditableItemView::MouseDown(CPoint p, short button, short shift, short control)
{
    CView* hit = nullptr;
    // Searches from the last child to the first, so where visible children overlap the later one
    // takes the press.
    if (RWOrdered* children = GetSubObjects())
        for (std::size_t i = children->entries(); i-- > 0 && !hit;) {
            auto* child = dynamic_cast<CView*>(children->at(i));
            if (child && child->IsVisible() && child->GetFrame().ContainsPoint(p))
                hit = child;
        }
    if (hit && hit == label_ && edit_) {
        BeginRename();
        Invalidate(CRect(0, 0, GetFrame().Width(), GetFrame().Height()));
    } else if (hit && hit == edit_) {
        edit_->MouseDown(p, button, shift, control);
        return;
    }
    ToggleView::MouseDown(p, button, shift, control);
}

void EditableItemView::StateChanged()
{
    // The edit ends before the look is refreshed, so the label is drawn from the name just typed.
    if (!IsOn())
        EndEdit();
    RefreshLook();
}
