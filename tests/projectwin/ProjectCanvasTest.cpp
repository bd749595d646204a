// Set Up Canvas on an open project, chosen from the menu and answered through the dialog's
// controls: a change is one undoable step, no change records nothing.
#include "ProjectWindowFixture.h"

using namespace pwtest;

namespace {

class CanvasSetUpTest : public ProjectWindowTest {
protected:
    // Chooses Set Up Canvas; answer acts on the dialog, then its button is clicked.
    void SetUpCanvas(TVarnekDoc* doc, std::function<void(TCanvasSetupDialog&)> answer,
                     int button = TCanvasSetupDialog::kOk)
    {
        const auto answered = AnswerCanvasSetup(
            [this, answer](TCanvasSetupDialog& d) {
                caption_ = xvt_vobj_get_title(d.Window(), title_, sizeof title_) ? title_ : "";
                if (answer)
                    answer(d);
            },
            button);
        Choose(doc, 179);
    }
    std::string caption_;
    char title_[256] = {};
};

}  // namespace

TEST_F(CanvasSetUpTest, LandscapeIsOneStepThatUndoAndRedoExchange)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    GraphicObjectRef group(3);
    doc->GetModel()->GetObjectStorage()->AddChild(group);
    PageSettings& page = doc->GetModel()->Settings();
    const float width = page.Width(LengthUnit::Millimetre), height = page.Height(LengthUnit::Millimetre);
    const PageCanvas* before = page.Canvas();
    ASSERT_EQ(page.CanvasKind(), 13);

    SetUpCanvas(doc, [](TCanvasSetupDialog& d) { xvt_test::Click(d.Control(TCanvasSetupDialog::kLandscape)); });
    EXPECT_EQ(caption_, "Set Up Canvas...");
    EXPECT_EQ(page.CanvasKind(), 14);
    EXPECT_NEAR(page.Width(LengthUnit::Millimetre), height, 0.01);
    EXPECT_NEAR(page.Height(LengthUnit::Millimetre), width, 0.01);
    EXPECT_EQ(page.PaperFormat(), 300);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->SelectionCount(), 1);  // every page object is selected
    EXPECT_EQ(MenuText(Title(doc, 32026)), "Undo Project Setup");
    const PageCanvas* landscape = page.Canvas();
    // The window shows the new size.
    EXPECT_EQ(doc->GetProjectWindow()->GetStatusText().rfind("Size: 26.9 x 17.9, zoom ", 0), 0u)
        << doc->GetProjectWindow()->GetStatusText();

    Choose(doc, 32026);
    EXPECT_EQ(page.CanvasKind(), 13);
    EXPECT_FLOAT_EQ(page.Width(LengthUnit::Millimetre), width);
    EXPECT_FLOAT_EQ(page.Height(LengthUnit::Millimetre), height);
    EXPECT_EQ(page.Canvas(), before);
    Choose(doc, 172);
    EXPECT_EQ(page.CanvasKind(), 14);
    EXPECT_EQ(page.Canvas(), landscape);  // the same layout object, not a new one
}

TEST_F(CanvasSetUpTest, NoChangeOrCancelRecordsNothing)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    const PageCanvas* before = doc->GetModel()->Settings().Canvas();
    SetUpCanvas(doc, {});
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetModel()->Settings().Canvas(), before);
    SetUpCanvas(doc, [](TCanvasSetupDialog& d) { xvt_test::Click(d.Control(TCanvasSetupDialog::kLandscape)); },
                TCanvasSetupDialog::kCancel);
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(doc->GetModel()->Settings().CanvasKind(), 13);
}
