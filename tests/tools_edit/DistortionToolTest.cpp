// The distortion tool in the project window: chosen in the palette, its panel's strength from the
// user's preferences (70 without one), each drag over a photo one "Distortion" step with the
// slider's strength, the reset button one "Distortion Reset" step.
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
