// The drawing tools' panel set-up puts the positioning tool back in its mode 0.
#include "EditingFixture.h"
#include "tools/edit/DrawingTool.h"

using namespace edittest;

namespace {

struct DrawingToolTest : EditingTest {};

struct Drawing : TDrawingTool {
    using TDrawingTool::TDrawingTool;
    int built = 0;
    void BuildPanel() override
    {
        ++built;
        TDrawingTool::BuildPanel();
    }
};

}  // namespace

TEST_F(DrawingToolTest, PanelResetsThePositioningMode)
{
    ASSERT_NE(Positioning(), nullptr);
    for (int mode : {2, 0}) {
        Positioning()->SetMode(mode, false);
        Drawing tool(Area(), nullptr);
        tool.Activate();
        EXPECT_EQ(tool.built, 1);
        EXPECT_EQ(Positioning()->GetMode(), 0) << mode;
        tool.Deactivate();
    }
}
