// Distortion strokes and their reset on a photo of a project: each stroke one step whose undo and
// redo give the page back exactly, and the reset a copy without strokes in the photo's place.
#include "PhotoToolFixture.h"
#include "projectwin/DistortionActions.h"
#include "tools/photo/DistortionStroke.h"

using namespace pwtest;

namespace {

class DistortionActionsTest : public PhotoToolTest {};

}  // namespace

TEST_F(DistortionActionsTest, StrokesUndoRedoAndReset)
{
    const QImage before = WorkAreaImage(doc_);
    new TDistortionAction(doc_, RealPoint(80, 80), RealPoint(110, 85), DistortionStrength(30));
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Distortion");
    const QImage one = WorkAreaImage(doc_);
    EXPECT_NE(one, before);
    auto* first = static_cast<TDistortionAction*>(doc_->GetUndoList());
    EXPECT_FALSE(first->ChangedArea().IsEmpty());
    new TDistortionAction(doc_, RealPoint(60, 100), RealPoint(50, 120), DistortionStrength(0));
    Settle();
    const QImage two = WorkAreaImage(doc_);
    EXPECT_NE(two, one);
    ASSERT_EQ(doc_->GetUndoCount(), 2u);

    doc_->Undo();
    EXPECT_EQ(WorkAreaImage(doc_), one);
    doc_->Undo();
    EXPECT_EQ(WorkAreaImage(doc_), before);
    doc_->Redo();
    EXPECT_EQ(WorkAreaImage(doc_), one);
    doc_->Redo();
    EXPECT_EQ(WorkAreaImage(doc_), two);

    // The reset puts a copy without strokes in the photo's place; undo puts the photo back there.
    const GraphicObjectRef photo = photo_;
    new TDistortionResetAction(doc_);
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 3u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Distortion Reset");
    auto* reset = static_cast<TDistortionResetAction*>(doc_->GetUndoList());
    EXPECT_EQ(reset->Before(), std::vector<GraphicObjectRef>{photo});
    EXPECT_EQ(doc_->GetObjectList(), reset->After());
    EXPECT_EQ(WorkAreaImage(doc_), before);
    doc_->Undo();
    EXPECT_EQ(doc_->GetObjectList(), std::vector<GraphicObjectRef>{photo});
    EXPECT_EQ(WorkAreaImage(doc_), two);
    doc_->Redo();
    EXPECT_EQ(WorkAreaImage(doc_), before);
}

TEST_F(DistortionActionsTest, NothingToDistort)
{
    // A stroke without length does nothing and is not recorded.
    new TDistortionAction(doc_, RealPoint(80, 80), RealPoint(80, 80), 2048);
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    // Away from any photo and with nothing selected: nothing.
    doc_->DeselectAll();
    new TDistortionAction(doc_, RealPoint(190, 200), RealPoint(195, 210), 2048);
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    // The reset of a photo without strokes is still one step.
    doc_->SelectAll();
    new TDistortionResetAction(doc_);
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
}
