// The project window's Photo menu ends with the fixed items: "Reset Filtering", off while no
// filter has been applied, and the choice of the plug-ins folder, which the application answers.
#include "ProjectWindowFixture.h"

namespace {

using PhotoMenuItemsTest = pwtest::ProjectWindowTest;

TEST_F(PhotoMenuItemsTest, FixedItemsCloseThePhotoMenu)
{
    TVarnekDoc* doc = NewProject();
    ASSERT_NE(doc, nullptr);
    std::string title;
    bool enabled = true, checked = false;
    ASSERT_TRUE(xvt_test::MenuItemState(Native(doc), 11206, &title, &enabled, &checked));
    EXPECT_NE(title.find("Reset Filtering"), std::string::npos) << title;
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(xvt_test::MenuItemState(Native(doc), 10000, &title, &enabled, &checked));
    EXPECT_NE(title.find("Plug-ins folder"), std::string::npos) << title;
    // The photo tools keep their places before them.
    const CSubmenu* photo = doc->GetProjectWindow()->GetMenuBar()->FindItem(221);
    ASSERT_NE(photo, nullptr);
    ASSERT_GE(photo->GetItems().size(), 3u);
    EXPECT_EQ(photo->GetItems().front()->GetId(), 7539);
    EXPECT_EQ(photo->GetItems().back()->GetId(), 10000);
}

}  // namespace
