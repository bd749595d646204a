// The thickness popup built from its layout: the chooser child's value, refresh and re-layout pass
// through it; without a chooser it answers 0.
#include "layouts/app/AppViewFactory.h"
#include "rw/RWOrdered.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/WidgetWindow.h"
#include "tools/photo/PhotoToolBase.h"
#include "tools/photo/ThicknessChooser.h"
#include "ui/PaletteImageButton.h"
#include "tools/photo/ThicknessPopupView.h"

namespace {

struct Chooser : CSubview, ThicknessChooserView {
    Chooser(CSubview* e, const CRect& f) : CSubview(e, f) {}
    int refreshed = 0, relaid = 0;
    void Refresh() override { ++refreshed; }
    int16_t GetValue() const override { return 7; }
    void Relayout() override { ++relaid; }
};

struct ThicknessPopupViewTest : WidgetWindowTest {
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        AppViewFactory* factory = EnsureViewFactory();
        RegisterApplicationLayouts(factory);
        factory->SetDefaultLayer(1146);
        factory->SelectLayer(1146);
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
    }
};

}  // namespace

TEST_F(ThicknessPopupViewTest, TheChooserAnswersThroughThePopup)
{
    auto* without = new ThicknessPopupView(root, CRect(0, 0, 78, 40));
    EXPECT_EQ(without->GetChooser(), nullptr);
    EXPECT_EQ(without->GetValue(), 0);
    without->Refresh();

    RegisterLayoutClass("ThicknessPopupButton", [](const ViewDescription& d, CObjectRWC* e) -> CObjectRWC* {
        return new Chooser(dynamic_cast<CSubview*>(e), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    auto* popup = new ThicknessPopupView(root, CRect(0, 50, 78, 90));
    auto* chooser = dynamic_cast<Chooser*>(popup->GetChooser());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(popup->GetValue(), 7);
    popup->Refresh();
    EXPECT_EQ(chooser->refreshed, 1);
    popup->Resize(CRect(0, 50, 100, 90));
    EXPECT_EQ(chooser->relaid, 1);
}

// The layout's own chooser: choice 1 when new; a build makes five buttons in a row; the row's current
// button is the choice; a rebuild makes five new buttons and keeps the choice.
TEST_F(ThicknessPopupViewTest, TheThicknessStripHoldsTheChoice)
{
    RegisterPhotoToolLayoutClasses();
    auto* popup = new ThicknessPopupView(root, CRect(0, 0, 78, 40));
    auto* chooser = dynamic_cast<ThicknessChooser*>(popup->GetChooser());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(popup->GetValue(), 1);
    popup->Refresh();
    ItemContainerView* row = chooser->GetRow();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->GetItems().size(), 5u);
    EXPECT_NE(chooser->GetFrameView(), nullptr);
    // Set up, the popup shows its picture and the chooser; the row waits hidden in the window (it
    // pops out over the page, beyond the popup).
    ASSERT_EQ(popup->GetSubviews()->entries(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(static_cast<CView*>(popup->GetSubviews()->at(i))->IsVisible()) << i;
    EXPECT_TRUE(chooser->IsVisible());
    EXPECT_TRUE(chooser->IsEnabled());
    EXPECT_FALSE(row->IsVisible());
    EXPECT_EQ(row->GetEnclosure(), root);
    row->SetCurrent(chooser->Button(2));
    chooser->TakeChoice(row);
    EXPECT_EQ(popup->GetValue(), 3);
    row->SetCurrent(chooser->Button(4));
    chooser->TakeChoice(row);
    EXPECT_EQ(popup->GetValue(), 5);
    popup->Refresh();
    EXPECT_NE(chooser->GetRow(), nullptr);
    EXPECT_EQ(chooser->GetRow()->GetItems().size(), 5u);
    EXPECT_EQ(popup->GetValue(), 5);
}
