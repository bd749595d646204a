// The Gallery's editable item view in a toolkit window: its label and looks, renaming in place by a
// click on the label, an empty name kept out, an edit committed when another item is chosen, a
// layout without an edit field that only selects, and the item told when its view goes.
#include <deque>

#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "support/WidgetWindow.h"
#include "tools/photo/EditableItemView.h"

namespace {

struct Item : GalleryItemModel {
    std::string name;
    bool selected = false;
    bool* detached = nullptr;
    explicit Item(std::string n) : name(std::move(n)) {}
    void SetName(const std::string& n) override { name = n; }
    std::string GetName() const override { return name; }
    void SetSelected(bool s) override { selected = s; }
    bool IsSelected() const override { return selected; }
    void Detach() override
    {
        if (detached)
            *detached = true;
    }
};

struct EditableItemViewTest : WidgetWindowTest {
    std::deque<Item> items;  // outlive the views, which go with the window
    CSubview* container = nullptr;
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        container = new CSubview(root, CRect(0, 0, 300, 240));
    }
    // An item view at (x, 10), 70 x 40, with the children of a folder view's layout.
    EditableItemView* Make(Item* item, float x, bool withEdit = true)
    {
        auto* v = new EditableItemView(container, CRect(x, 10, x + 70, 50));
        auto* selected = new CSubview(v, CRect(2, 2, 68, 38));
        selected->SetTitle(CString("Selected"));
        auto* plain = new CSubview(v, CRect(2, 2, 68, 38));
        plain->SetTitle(CString("NonSelected"));
        new CText(v, CRect(2, 23, 60, 38), CString("Text"));
        if (withEdit) {
            auto* edit = new EditField(v, CRect(3, 24, 66, 37), 1);
            edit->SetTitle(CString("Edit Text"));
            edit->Hide();
        }
        v->SetItem(item);
        v->BindChildren();
        return v;
    }
    void Click(EditableItemView* v, float x, float y)
    {
        const CRect g = v->GetGlobalFrame();
        xvt_test::MouseDown(win, int(g.left + x), int(g.top + y));
        xvt_test::MouseUp(win, int(g.left + x), int(g.top + y));
        xvt_test::Settle();
    }
    static std::string Label(EditableItemView* v) { return v->GetLabel()->GetTitle().c_str(); }
};

}  // namespace

TEST_F(EditableItemViewTest, RenamingInPlace)
{
    Item& trip = items.emplace_back("Trip");
    EditableItemView* v = Make(&trip, 10);
    EXPECT_EQ(Label(v), "Trip ");
    EXPECT_FALSE(v->IsRenaming());
    Click(v, 20, 30);  // on the label
    ASSERT_TRUE(v->IsRenaming());
    EXPECT_STREQ(v->GetEditField()->GetText().c_str(), "Trip");
    EXPECT_TRUE(trip.selected);  // the press selects too
    v->GetEditField()->SetText(CString("Rome"));
    v->DoCommand(EditableItemView::kEndEdit, nullptr);
    EXPECT_FALSE(v->IsRenaming());
    EXPECT_EQ(trip.name, "Rome");
    EXPECT_EQ(Label(v), "Rome ");

    // An empty name keeps the old one.
    Click(v, 20, 30);
    v->GetEditField()->SetText(CString(""));
    v->DoCommand(EditableItemView::kEndEdit, nullptr);
    EXPECT_EQ(trip.name, "Rome");
    EXPECT_EQ(Label(v), "Rome ");
}

TEST_F(EditableItemViewTest, ChoosingAnotherItemCommitsTheEdit)
{
    Item& a = items.emplace_back("Beach");
    Item& b = items.emplace_back("Hills");
    EditableItemView* first = Make(&a, 10);
    EditableItemView* second = Make(&b, 100);
    Click(first, 20, 30);
    ASSERT_TRUE(first->IsRenaming());
    first->GetEditField()->SetText(CString("Shore"));
    Click(second, 10, 5);  // on the other item, away from its label
    EXPECT_FALSE(first->IsRenaming());
    EXPECT_EQ(a.name, "Shore");
    EXPECT_FALSE(a.selected);
    EXPECT_TRUE(b.selected);
    // The looks follow the state.
    EXPECT_TRUE(second->GetLabel()->IsVisible());
}

TEST_F(EditableItemViewTest, WithoutAnEditFieldAClickOnlySelectsAndTheItemHearsTheViewGo)
{
    Item& item = items.emplace_back("Album");
    bool detached = false;
    item.detached = &detached;
    EditableItemView* v = Make(&item, 10, false);
    Click(v, 20, 30);
    EXPECT_FALSE(v->IsRenaming());
    EXPECT_TRUE(item.selected);
    EXPECT_EQ(item.name, "Album");
    delete v;
    EXPECT_TRUE(detached);
}
