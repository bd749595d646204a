// The distortion tool in the project window: chosen in the palette, its panel's strength from the
// user's preferences (70 without one), each drag over a photo one "Distortion" step with the
// slider's strength, the reset button one "Distortion Reset" step.
#include <tuple>

#include "EditingFixture.h"
#include "projectwin/DistortionActions.h"
#include "support/ProgramFolder.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/DistortionTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/photo/DistortionStroke.h"

using namespace edittest;

namespace {

class DistortionToolTest : public EditingTest {
protected:
    void SetUp() override
    {
        dir_ = program_folder::MakeSettingsFolder("/tmp/distortXXXXXX");
        CurrentDistortionIntensity() = 70;
        EditingTest::SetUp();
    }
    void TearDown() override
    {
        EditingTest::TearDown();
        program_folder::Remove(dir_);
    }
    TDistortionTool* Tool() const { return dynamic_cast<TDistortionTool*>(Area()->GetToolHandler()); }
    ObjectAttributeBar* Bar() const
    {
        return dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    }
    std::string dir_;
};

}  // namespace

TEST_F(DistortionToolTest, DragsAreStrokesWithTheSlidersStrength)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(30, 30, 130, 110), 40, 160, 200);
    ClickAt(At(40, 40));  // the photo selected: the photo tools' group is open
    ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(Area());
    ASSERT_NE(cutouts, nullptr);
    ASSERT_NE(cutouts->Editor().Mode(), int32_t(kCutoutInactive));
    Choose(TDistortionTool::kKind);
    ASSERT_NE(Tool(), nullptr);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Bar()->GetToolSliderValue(), 70);
    // The cutout editor rests while the distortion tool is current.
    EXPECT_EQ(cutouts->Editor().Mode(), int32_t(kCutoutInactive));
    EXPECT_FALSE(cutouts->Editor().IsActive());

    DragFromTo(At(60, 60), At(90, 70));
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    auto* stroke = dynamic_cast<TDistortionAction*>(doc_->GetUndoList());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->Photo(), photo);
    EXPECT_EQ(stroke->Strength(), DistortionStrength(70));
    EXPECT_FALSE(stroke->ChangedArea().IsEmpty());
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Distortion");

    // The reset button of the panel.
    Tool()->PanelCommand(3509, nullptr);
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 2u);
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Distortion Reset");
    doc_->Undo();
    EXPECT_EQ(doc_->GetObjectList(), std::vector<GraphicObjectRef>{photo});

    // A drag away from any photo with nothing selected records nothing.
    doc_->DeselectAll();
    DragFromTo(At(150, 200), At(170, 220));
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
}

TEST_F(DistortionToolTest, TheStoredStrengthComesBack)
{
    StoreDistortionIntensity(0);
    AddPhoto(RealRect(30, 30, 130, 110));
    ClickAt(At(40, 40));
    Choose(TDistortionTool::kKind);
    EXPECT_EQ(Bar()->GetToolSliderValue(), 0);
    DragFromTo(At(60, 60), At(90, 70));
    auto* stroke = dynamic_cast<TDistortionAction*>(doc_->GetUndoList());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->Strength(), 4096);
}

// The reset button with two photos selected takes the strokes off both, and leaves a photo that is
// not selected (here the one at the page's top-left corner) as it is.
TEST_F(DistortionToolTest, ResetTakesTheStrokesOffEverySelectedPhoto)
{
    const GraphicObjectRef corner = AddPhoto(RealRect(0, 0, 28, 26), 40, 40, 200);
    const GraphicObjectRef left = AddPhoto(RealRect(30, 30, 90, 80), 40, 160, 200);
    const GraphicObjectRef right = AddPhoto(RealRect(100, 30, 160, 80), 200, 160, 40);
    ClickAt(At(50, 50));
    Choose(TDistortionTool::kKind);
    for (const auto& [photo, x, y] : {std::tuple{corner, 8.0, 8.0}, {left, 50.0, 50.0}, {right, 120.0, 50.0}}) {
        doc_->DeselectAll();
        DragFromTo(At(x, y), At(x + 12, y + 6));
        auto* stroke = dynamic_cast<TDistortionAction*>(doc_->GetUndoList());
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->Photo(), photo);
    }
    ASSERT_EQ(doc_->GetUndoCount(), 3u);
    doc_->ClickSelect(RealPoint(50, 50), false);
    doc_->ClickSelect(RealPoint(120, 50), true);
    ASSERT_EQ(doc_->SelectionCount(), 2);
    Choose(TDistortionTool::kKind);
    ClickAt(Centre(Bar()->Control(1546)));  // Remove all
    ASSERT_EQ(doc_->GetUndoCount(), 4u);
    auto* reset = dynamic_cast<TDistortionResetAction*>(doc_->GetUndoList());
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->Before(), (std::vector<GraphicObjectRef>{left, right}));
    const std::vector<GraphicObjectRef> objects = doc_->GetObjectList();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], corner);
    EXPECT_EQ(objects[1], reset->After()[0]);
    EXPECT_EQ(objects[2], reset->After()[1]);
    EXPECT_EQ(doc_->SelectionCount(), 2);
    doc_->Undo();
    EXPECT_EQ(doc_->GetObjectList(), (std::vector<GraphicObjectRef>{corner, left, right}));
}
