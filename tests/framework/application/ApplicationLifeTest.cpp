// The application inside the toolkit's own loop: start-up on the task window's first event,
// the task document and window, closing everything, shut-down when the toolkit ends.

#include <gtest/gtest.h>

#include "../views/AppFixture.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CTaskDoc.h"

namespace {

struct LifeApp : CApplication {
    bool sawTaskWindow = false;
    bool sawTaskMenu = false;
    bool closedAll = false;
    long documentsAtStart = 0;
    void StartUp() override
    {
        CApplication::StartUp();
        CWindow* task = GetTaskWindowObject();
        sawTaskWindow = task && PwrIsKindOf<CTaskDoc>(task->GetDocument());
        documentsAtStart = CountDocuments();
        // Another document with a window; Exit closes it and then the task document.
        auto* doc = new TestDoc(this, "other");
        new TestWin(doc, "w");
        sawTaskMenu = task && task->GetMenuBar() == nullptr;  // the task window's bar is the toolkit's own
        DoMenuCommand(32009, 0, 0);
    }
    void ShutDown() override
    {
        closedAll = CountDocuments() == 0;
        CApplication::ShutDown();
    }
};

TEST(ApplicationLifeTest, StartsInTheToolkitLoopAndExitClosesEverything)
{
    xvt_test::EnsureApp();
    xvt_test::Reset();
    AppJournal().clear();
    auto* app = new LifeApp;
    char arg0[] = "tessaly";
    char* argv[] = {arg0, nullptr};
    app->Go(1, argv, 9001, 0, "Tessaly", "Tessaly", "Tessaly");
    EXPECT_TRUE(app->sawTaskWindow);
    EXPECT_EQ(app->documentsAtStart, 1);
    EXPECT_TRUE(app->closedAll);
    EXPECT_FALSE(CApplication::IsRunning());
    EXPECT_EQ(CGlobalClassLib::Get(), nullptr);
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"close other", "close w", "destroy w", "delete other"}));
    delete app;
    xvt_test::Reset();
}

}  // namespace
