// The brightness and contrast tool on a photo of a project, through its window: the sliders'
// arrows and fields, the before and after previews, OK recording one step that Undo and Redo walk
// exactly, Cancel recording nothing, Reset asking first.
#include <Qt>

#include "PhotoToolFixture.h"
#include "support/Await.h"
#include "framework/views/EditField.h"
#include "engine/images/BrightnessContrastTable.h"
#include "tools/photo/BrightnessTool.h"

using namespace pwtest;

namespace {

class BrightnessToolTest : public PhotoToolTest {};

bool SameTables(const PickedColorSet& a, const PickedColorSet& b)
{
    return a.valid == b.valid && std::memcmp(a.tables, b.tables, sizeof a.tables) == 0;
}

}  // namespace

TEST_F(BrightnessToolTest, OkRecordsOneStepThatUndoAndRedoWalkExactly)
{
    ASSERT_TRUE(Enabled(doc_, 7539));
    const QImage before = WorkAreaImage(doc_);
    const PickedColorSet tablesBefore = Picture()->curves;
    bool previewChanged = false, leftKept = false;
    RunTool(7539, [&] {
        auto* tool = Running<TBrightnessDoc>();
        ASSERT_NE(tool, nullptr);
        TBrightnessWin* w = tool->GetWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetPreviewPair(), nullptr);
        EXPECT_EQ(w->GetBrightness(), 0);
        const QImage left0 = Shown(w, w->GetPreviewPair()->GetLeftPreview());
        const QImage right0 = Shown(w, w->GetPreviewPair()->GetRightPreview());
        PressArrow(w, w->GetBrightnessSlider(), true, 3);   // +30
        PressArrow(w, w->GetContrastSlider(), false, 2);    // -20
        EXPECT_EQ(w->GetBrightness(), 30);
        EXPECT_EQ(w->GetContrast(), -20);
        previewChanged = Shown(w, w->GetPreviewPair()->GetRightPreview()) != right0;
        leftKept = Shown(w, w->GetPreviewPair()->GetLeftPreview()) == left0;
        ClickButton(w, TBrightnessDoc::kOk);
    });
    Settle();
    EXPECT_TRUE(previewChanged);
    EXPECT_TRUE(leftKept);
    EXPECT_EQ(Running<TBrightnessDoc>(), nullptr);  // closed and gone
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Brightness/Contrast");

    PickedColorSet expected;
    ComposeColorTables(expected, BrightnessContrastTable(30, -20), tablesBefore);
    EXPECT_TRUE(SameTables(Picture()->curves, expected));
    const QImage after = WorkAreaImage(doc_);
    EXPECT_NE(after, before);

    Choose(doc_, 32026);
    EXPECT_TRUE(SameTables(Picture()->curves, tablesBefore));
    EXPECT_EQ(WorkAreaImage(doc_), before);
    Settle();
    Choose(doc_, 172);
    EXPECT_TRUE(SameTables(Picture()->curves, expected));
    EXPECT_EQ(WorkAreaImage(doc_), after);
}

TEST_F(BrightnessToolTest, CancelRecordsNothingAndOkWithoutAMoveRecordsOneStep)
{
    const QImage before = WorkAreaImage(doc_);
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        PressArrow(w, w->GetBrightnessSlider(), true, 5);
        ClickButton(w, TBrightnessDoc::kCancel);
    });
    Settle();
    EXPECT_EQ(Running<TBrightnessDoc>(), nullptr);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    EXPECT_EQ(WorkAreaImage(doc_), before);

    // Esc cancels as well.
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        PressArrow(w, w->GetContrastSlider(), true, 4);
        // The key goes to the window once it is the active one.
        if (!Await([&] { return xvt_test::IsActive(w->GetOwnXVTWindow()); })) {
            ADD_FAILURE() << "the tool window never became the active one";
            ClickButton(w, TBrightnessDoc::kCancel);
            return;
        }
        xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape);
    });
    Settle();
    EXPECT_EQ(Running<TBrightnessDoc>(), nullptr);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);

    RunTool(7539, [&] { ClickButton(Running<TBrightnessDoc>()->GetWindow(), TBrightnessDoc::kOk); });
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(WorkAreaImage(doc_), before);
}

// Typing into a field and leaving it moves the slider there and refreshes the result once; the
// extreme values give the tone tables of the curve's ends.
TEST_F(BrightnessToolTest, FieldsAndTheExtremeTables)
{
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        w->GetBrightnessField()->SetText("40");
        w->DoCommand(TBrightnessWin::kBrightnessTyped, nullptr);
        Settle();  // the slider's step, carried out from the queue
        EXPECT_EQ(w->GetBrightnessSlider()->GetSliderValue(), 40);
        // Beyond the range the slider stops at its end.
        PressArrow(w, w->GetBrightnessSlider(), false, 20);
        EXPECT_EQ(w->GetBrightness(), -100);
        PressArrow(w, w->GetBrightnessSlider(), true, 10);
        PressArrow(w, w->GetContrastSlider(), true, 12);
        EXPECT_EQ(w->GetContrast(), 100);
        const PickedColorSet t = w->PreviewTables();
        for (int i : {0, 127})
            EXPECT_EQ(t.Table(0)[i], 0) << i;
        for (int i : {128, 255})
            EXPECT_EQ(t.Table(1)[i], 255) << i;
        PressArrow(w, w->GetContrastSlider(), false, 20);
        const PickedColorSet low = w->PreviewTables();
        for (int i : {0, 77, 255})
            EXPECT_EQ(low.Table(2)[i], 128) << i;
        ClickButton(w, TBrightnessDoc::kCancel);
    });
    Settle();
}

TEST_F(BrightnessToolTest, ResetAsksFirst)
{
    // A correction to reset.
    PickedColorSet shifted;
    ComposeColorTables(shifted, BrightnessContrastTable(50, 0), PickedColorSet());
    new ColorChangeAction(doc_, shifted, CombinMatrix(), 17076);
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    xvt_test::ClearShownDialogs();
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        xvt_test::PushButton(1);  // declined: the window stays
        ClickButton(w, TBrightnessDoc::kReset);
        Settle();
        EXPECT_NE(Running<TBrightnessDoc>(), nullptr);
        xvt_test::PushButton(0);
        ClickButton(w, TBrightnessDoc::kReset);
    });
    Settle();
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "This will remove all color corrections (Brightness/Contrast, Increase/Decrease Color, Change Color, "
              "Automatic Contrast) that you may have applied to this photo.");
    EXPECT_EQ(doc_->GetUndoCount(), 2u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Photo Color Reset");
    EXPECT_EQ(Picture()->curves.valid, 0);
    Choose(doc_, 32026);
    EXPECT_TRUE(SameTables(Picture()->curves, shifted));
}

// Without its window class the tool cannot start: its document goes at once, nothing is recorded
// and no tool document is left behind.
TEST_F(BrightnessToolTest, AToolWithoutItsWindowDoesNotStart)
{
    ResetLayoutClassesForTests();
    Choose(doc_, 7539);
    Settle();
    EXPECT_EQ(Running<TBrightnessDoc>(), nullptr);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

// A brightness typed beyond the range and confirmed at once with OK: the step keeps to +100.
TEST_F(BrightnessToolTest, ATypedValueBeyondTheRangeStopsAtItsEnd)
{
    const PickedColorSet tablesBefore = Picture()->curves;
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        const ClickAtExit ok(w, TBrightnessDoc::kOk);
        const WINDOW field = w->GetBrightnessField()->GetFocusObject();
        ASSERT_NE(field, NULL_WIN);
        xvt_test::MouseDown(field, 5, 5);  // a press in the field gives it the keys
        xvt_test::MouseUp(field, 5, 5);
        ASSERT_TRUE(Await([&] { return xvt_test::HasFocus(field); }))
            << "the field never had the keys: " << xvt_test::FocusState();
        for (int i = 0; i < 4; ++i)
            xvt_test::Key(field, Qt::Key_Backspace);
        for (const char* digit : {"1", "5", "0"})
            xvt_test::Key(field, Qt::Key_0 + (digit[0] - '0'), digit);
        // The field itself keeps to the range, once it has been told of the change.
        EXPECT_TRUE(Await([&] { return std::string(w->GetBrightnessField()->GetText()) == "100"; }))
            << w->GetBrightnessField()->GetText();
        EXPECT_EQ(w->GetBrightness(), 100);
    });
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    PickedColorSet expected;
    ComposeColorTables(expected, BrightnessContrastTable(100, 0), tablesBefore);
    EXPECT_TRUE(SameTables(Picture()->curves, expected));
}

// The fields take a minus sign and refuse letters: a darkening typed into the brightness field and
// entered by leaving the field moves the slider below zero; the contrast field clamps what it is given.
TEST_F(BrightnessToolTest, TypedNegativeValuesReachTheSliders)
{
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        const ClickAtExit cancel(w, TBrightnessDoc::kCancel);
        // A hand clicks into a window that is on the screen and active; a press before that is
        // overtaken by the window's own focus once it becomes active.
        ASSERT_TRUE(Await([&] { return xvt_test::IsActive(w->GetOwnXVTWindow()); }))
            << "the tool window never became the active one: " << xvt_test::FocusState();
        for (NumericField* f : {w->GetBrightnessField(), w->GetContrastField()}) {
            const WINDOW field = f->GetFocusObject();
            ASSERT_NE(field, NULL_WIN);
            xvt_test::MouseDown(field, 5, 5);  // a press in the field gives it the keys
            xvt_test::MouseUp(field, 5, 5);
            ASSERT_TRUE(Await([&] { return xvt_test::HasFocus(field); }))
                <<  "the field never had the keys: " << xvt_test::FocusState();
            for (int i = 0; i < 4; ++i)
                xvt_test::Key(field, Qt::Key_Backspace);
            xvt_test::Key(field, Qt::Key_Minus, "-");
            xvt_test::Key(field, Qt::Key_A, "a");
            for (const char* digit : {"3", "0"})
                xvt_test::Key(field, Qt::Key_0 + (digit[0] - '0'), digit);
            if (f == w->GetContrastField())
                xvt_test::Key(field, Qt::Key_0, "0");  // -300
            xvt_test::Key(field, Qt::Key_Tab);  // leaving the field enters its value
            ASSERT_TRUE(Await([&] { return !xvt_test::HasFocus(field); })) << "Tab did not leave the field";
        }
        EXPECT_EQ(std::string(w->GetBrightnessField()->GetText()), "-30");
        EXPECT_EQ(w->GetBrightness(), -30);
        EXPECT_EQ(std::string(w->GetContrastField()->GetText()), "-100");
        EXPECT_EQ(w->GetContrast(), -100);
    });
    Settle();
}
