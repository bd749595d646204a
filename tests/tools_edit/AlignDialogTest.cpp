// The Alignment dialog, run by the project window's Align command: its buttons choose the word,
// the preview follows, OK aligns the selection as one step and the choice is offered again; Cancel
// and "none" make no step.

#include "EditingFixture.h"
#include "app/AlignRects.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "support/WhenShown.h"
#include "tools/edit/AlignDialog.h"

using namespace edittest;

namespace {

class AlignDialogTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        InstallAlignRects();
        TAlignDialog::ResetWords();
        a_ = AddPhoto(RealRect(10, 10, 30, 25));
        b_ = AddPhoto(RealRect(50, 40, 60, 60));
        doc_->SelectAll();
        Settle();
    }
    void TearDown() override
    {
        TAlignDialog::ResetWords();
        a_.Reset();
        b_.Reset();
        EditingTest::TearDown();
    }
    // Clicks a dialog button with the pointer.
    static void ClickButton(TAlignDialog* d, long command)
    {
        CButton* b = d->ButtonOf(command);
        ASSERT_NE(b, nullptr) << command;
        const CRect f = b->GetGlobalFrame();
        const int x = int((f.left + f.right) / 2), y = int((f.top + f.bottom) / 2);
        xvt_test::MouseDown(d->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(d->GetOwnXVTWindow(), x, y);
        xvt_test::Settle();
    }
    // Runs Align with the given presses, then OK (or Cancel); the dialog is checked on the way.
    void Align(std::vector<long> presses, bool ok, const std::function<void(TAlignDialog*)>& check = {})
    {
        WhenModal<TAlignDialog> answer([=](TAlignDialog* d) {
            if (check)
                check(d);
            for (long c : presses)
                ClickButton(d, c);
            auto* button = dynamic_cast<CNativeView*>(ok ? d->OkButton() : d->CancelButton());
            if (button)
                xvt_test::Click(button->GetControl());
        });
        ChooseAlign();
        EXPECT_TRUE(answer.Acted()) << "the dialog did not run";
    }
    void ChooseAlign()
    {
        TVarnekWin* w = doc_->GetProjectWindow();
        w->UpdateMenus(w->GetMenuBar());
        pwtest::ProjectWindowTest::Choose(doc_, 7533);
        Settle();
    }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return doc_->CanUndo() ? name.data() : "";
    }
    static RealRect Box(const GraphicObjectRef& o) { return o->FrameTransform().MapRect(o->FrameRect()); }
    GraphicObjectRef a_, b_;
};

TEST_F(AlignDialogTest, OkAlignsLeftAndTopAndTheChoiceIsOfferedAgain)
{
    ASSERT_EQ(doc_->SelectionCount(), 2);
    Align({4605, 4610}, true);
    EXPECT_EQ(TAlignDialog::ConfirmedWord(), 0x0101);
    EXPECT_EQ(UndoName(), "Alignment");
    EXPECT_NEAR(Box(a_).left, Box(b_).left, 1e-6);
    EXPECT_NEAR(Box(a_).top, Box(b_).top, 1e-6);
    // Opened again: left and top are pressed and the preview is aligned already.
    bool seen = false;
    Align({}, false, [&](TAlignDialog* d) {
        seen = true;
        EXPECT_TRUE(d->ButtonOf(4605)->IsOn());
        EXPECT_TRUE(d->ButtonOf(4610)->IsOn());
        EXPECT_FALSE(d->ButtonOf(4609)->IsOn());
        EXPECT_EQ(d->Sample(0)->GetFrame().left, d->Sample(1)->GetFrame().left);
        EXPECT_EQ(d->Sample(0)->GetFrame().top, d->Sample(2)->GetFrame().top);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(TAlignDialog::CurrentWord(), 0);  // Cancel answers 0
    // A notification the dialog does not handle is reported in a note; 20003 is not.
    Align({}, false, [&](TAlignDialog* d) {
        xvt_test::ClearShownDialogs();
        d->DoNotify(0, 20003, nullptr);
        EXPECT_TRUE(xvt_test::ShownDialogs().empty());
        xvt_test::PushButton(0);
        d->DoNotify(0, 4620, nullptr);
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "note");
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Command (4620) not handled in dependent window Alignment");
    });
    EXPECT_EQ(TAlignDialog::ConfirmedWord(), 0x0101);
}

TEST_F(AlignDialogTest, CancelAndNoneMakeNoStepAndTheSameChoiceDoesNotRedraw)
{
    const RealRect before = Box(a_);
    Align({4606, 4612}, false);
    EXPECT_EQ(UndoName(), "");
    EXPECT_EQ(TAlignDialog::ConfirmedWord(), 0);
    Align({4609, 4614}, true);
    EXPECT_EQ(UndoName(), "");
    EXPECT_NEAR(Box(a_).left, before.left, 1e-9);
    int redraws = -1;
    WhenModal<TAlignDialog> answer([&](TAlignDialog* d) {
        ClickButton(d, 4606);
        ClickButton(d, 4606);
        redraws = d->previewRedraws;
        EXPECT_TRUE(d->ButtonOf(4606)->IsOn());
        if (auto* cancel = dynamic_cast<CNativeView*>(d->CancelButton()))
            xvt_test::Click(cancel->GetControl());
    });
    ChooseAlign();
    EXPECT_EQ(redraws, 1);
}

}  // namespace
