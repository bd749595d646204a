// The status line's hint over a text view: hints by string id, an explicit text that hints do not
// replace, and the hint again after it.
#include "ProjectWindowFixture.h"
#include "framework/core/CKitViews.h"
#include "projectwin/StatusHint.h"

using namespace pwtest;

TEST_F(ProjectWindowTest, StatusHintShowsHintsUnlessATextShows)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* window = doc->GetProjectWindow();
    // The window's status bar has no progress view yet: nothing to write into, nothing happens.
    EXPECT_EQ(window->GetStatusHint(), nullptr);
    EXPECT_EQ(window->ShowStatusText("Saving")->RestoreStatusText(), window);

    auto* line = new CText(window, CRect(0, 0, 200, 16));
    StatusHint hint(line);
    const auto shown = [&] { return std::string(line->GetTitle()); };
    const std::string look = "Look here for instructions and information.";
    const std::string size = "This is the current size and zoom percentage of your canvas.";

    hint.SetHint(19166);
    EXPECT_EQ(shown(), look);
    line->SetText(CString("typed over"));
    hint.SetHint(19166);  // the same hint: nothing is written
    EXPECT_EQ(shown(), "typed over");
    hint.ShowText("Printing page 1");
    hint.SetHint(19168);
    EXPECT_EQ(shown(), "Printing page 1");
    EXPECT_EQ(hint.CurrentHint(), 19168);
    hint.Restore();
    EXPECT_EQ(shown(), size);
    EXPECT_FALSE(hint.ShowsText());
    hint.SetHint(0);
    EXPECT_EQ(shown(), "");
}
