// The thickness popup built from its layout: the chooser child's value, refresh and re-layout pass
// through it; without a chooser it answers 0.
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/WidgetWindow.h"
#include "tools/photo/PhotoToolBase.h"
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
