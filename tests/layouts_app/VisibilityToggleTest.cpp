// The companion that shows and hides a view, and the factory that gives one with each view that a
// description makes hidden.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/core/CSubview.h"
#include "framework/core/CView.h"
#include "LayoutFixture.h"
#include "layouts/app/ViewVisibilityToggle.h"

namespace {

// Views that note the areas they are asked to draw again.
struct RecordingView : CView {
    using CView::CView;
    std::vector<CRect> redrawn;
    void Invalidate(const CRect& r) override { redrawn.push_back(r); }
};
struct RecordingPanel : CSubview {
    using CSubview::CSubview;
    std::vector<CRect> redrawn;
    void Invalidate(const CRect& r) override { redrawn.push_back(r); }
};

using VisibilityToggleTest = LayoutTest;

// Show redraws the view once it shows; Hide has the enclosure draw again the area the view covered;
// each does nothing when the view is so already.
TEST_F(VisibilityToggleTest, ShowsAndHidesOnceRedrawingWhatChanged)
{
    auto* window = new CWindow(doc_, CRect(10, 10, 200, 200), "Toggle");
    auto* panel = new RecordingPanel(window, CRect(0, 0, 150, 150));
    auto* target = new RecordingView(panel, CRect(20, 30, 60, 70));
    target->Hide();
    ViewVisibilityToggle toggle(target);
    EXPECT_FALSE(toggle.IsOn());
    toggle.Show();
    EXPECT_TRUE(toggle.IsShown());
    ASSERT_EQ(target->redrawn.size(), 1u);
    toggle.Show();
    EXPECT_EQ(target->redrawn.size(), 1u);
    EXPECT_TRUE(panel->redrawn.empty());
    toggle.Deactivate();
    EXPECT_FALSE(target->IsVisible());
    ASSERT_EQ(panel->redrawn.size(), 1u);
    EXPECT_EQ(panel->redrawn[0], CRect(20, 30, 60, 70));
    toggle.Hide();
    EXPECT_EQ(panel->redrawn.size(), 1u);
    EXPECT_EQ(target->redrawn.size(), 1u);
    window->Close();
}

// The folder item's layout (1474) makes its two looks and its edit field hidden and its text
// visible: the caller of the creation gets a toggle with each view made hidden, once, and none with
// the visible one. Toggles nobody took go with the next creation that makes one.
TEST_F(VisibilityToggleTest, TheFactoryGivesAToggleWithEachViewItMakesHidden)
{
    auto* window = new CWindow(doc_, CRect(10, 10, 200, 200), "Items");
    const auto build = [&] {
        auto* item = new CSubview(window, CRect(0, 0, 70, 40));
        factory_->CreateSubviews(item, 1474, 0, nullptr);
        return item;
    };
    CSubview* item = build();
    const std::map<long, bool> madeHidden{{1475, true}, {1477, true}, {1787, false}, {1479, true}};
    ASSERT_EQ(item->SubviewCount(), madeHidden.size());
    for (std::size_t i = 0; i < item->SubviewCount(); ++i) {
        CView* v = item->SubviewAt(i);
        const long id = LayoutIdOf(v);
        ASSERT_EQ(madeHidden.count(id), 1u) << id;
        std::unique_ptr<ViewVisibilityToggle> toggle = factory_->TakeVisibilityToggle(v);
        if (!madeHidden.at(id)) {
            EXPECT_EQ(toggle, nullptr) << id;
            continue;
        }
        ASSERT_NE(toggle, nullptr) << id;
        EXPECT_EQ(toggle->GetView(), v);
        EXPECT_EQ(factory_->TakeVisibilityToggle(v), nullptr) << id << " given twice";
        toggle->Hide();
        EXPECT_FALSE(v->IsVisible()) << id;
        toggle->Show();
        EXPECT_TRUE(v->IsVisible()) << id;
    }

    CSubview* first = build();
    build();
    for (std::size_t i = 0; i < first->SubviewCount(); ++i)
        EXPECT_EQ(factory_->TakeVisibilityToggle(first->SubviewAt(i)), nullptr) << LayoutIdOf(first->SubviewAt(i));
    window->Close();
}

}  // namespace
