// While a photo tool runs the work area's offscreen pixmap pool is suspended, and every way of
// ending the tool resumes it; the tool window starts with the keyboard focus on its first control.
#include "PhotoToolFixture.h"
#include "framework/core/CNAV.h"
#include "graphics/render/OffscreenPool.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"

using namespace pwtest;

namespace {

// Runs photo tools from the menu under a known pool budget and reads the pool's active limit
// before, during and after each run. The pool is one shared instance, so the fixture sets its own
// budget for the test and puts the former one back afterwards. The limit has to equal the budget
// when no tool is up and be 0 while one runs, whether it ends by OK, Cancel or an accepted reset.
class PhotoToolPoolTest : public PhotoToolTest {
protected:
    void SetUp() override
    {
        PhotoToolTest::SetUp();
        budget_ = OffscreenPool::Instance().Budget();
        OffscreenPool::Instance().SetBudget(kBudget);
    }
    void TearDown() override
    {
        OffscreenPool::Instance().SetBudget(budget_);
        PhotoToolTest::TearDown();
    }
    // 6 << 20 is 6291456; being nonzero, it keeps a resumed pool distinct from a suspended one,
    // whose limit is 0.
    static constexpr uint32_t kBudget = 6u << 20;
    uint32_t budget_ = 0;
};

TEST_F(PhotoToolPoolTest, SuspendedWhileEachToolRunsAndResumedHoweverItEnds)
{
    struct Case {
        MENU_TAG item;
        long ending;
        bool declinedResetFirst;
    } cases[] = {
        {7539, TBrightnessDoc::kOk, false},     {7537, TRestoreDoc::kCancel, false},
        {256, TVariationsDoc::kOk, false},      {224, TSharpenBlurDoc::kCancel, false},
        {7539, TBrightnessDoc::kReset, true},   {224, TSharpenBlurDoc::kReset, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OffscreenPool::Instance().ActiveLimit(), kBudget) << c.item;
        // A failed ASSERT in the lambda leaves only the lambda, so this flag, set on its last
        // line, shows that the body ran through.
        bool ran = false;
        RunTool(c.item, [&] {
            TPhotoToolDoc* tool = Running<TPhotoToolDoc>();
            ASSERT_NE(tool, nullptr);
            TPhotoToolWin* w = tool->GetToolWindow();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(OffscreenPool::Instance().ActiveLimit(), 0u) << c.item;
            // The first control holds the keyboard focus.
            CNAV* nav = nullptr;
            NavEntry* entry = nullptr;
            ASSERT_NE(w->GetKeyHandler(), nullptr);
            EXPECT_TRUE(w->GetKeyHandler()->FindFocusEntry(&nav, &entry)) << c.item;
            if (c.declinedResetFirst) {
                // The answer is queued before the click that raises the question. Button 1
                // declines, so the tool must stay up with the pool still suspended.
                xvt_test::PushButton(1);
                ClickButton(w, c.ending);
                Settle();
                EXPECT_NE(Running<TPhotoToolDoc>(), nullptr);
                EXPECT_EQ(OffscreenPool::Instance().ActiveLimit(), 0u) << "declined reset";
            }
            // A reset asks first, so button 0 is queued to accept it.
            if (c.ending == TBrightnessDoc::kReset || c.ending == TSharpenBlurDoc::kReset)
                xvt_test::PushButton(0);
            ClickButton(w, c.ending);
            ran = true;
        });
        Settle();
        EXPECT_TRUE(ran);
        EXPECT_EQ(Running<TPhotoToolDoc>(), nullptr) << c.item;
        EXPECT_EQ(OffscreenPool::Instance().ActiveLimit(), kBudget) << c.item << " " << c.ending;
    }
}

// A tool whose window cannot be made resumes the pool at once.
TEST_F(PhotoToolPoolTest, AToolThatDoesNotStartLeavesThePoolActive)
{
    ResetLayoutClassesForTests();
    Choose(doc_, 7539);
    Settle();
    EXPECT_EQ(Running<TPhotoToolDoc>(), nullptr);
    EXPECT_EQ(OffscreenPool::Instance().ActiveLimit(), kBudget);
}

}  // namespace
