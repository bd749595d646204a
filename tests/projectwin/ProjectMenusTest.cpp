// The project window's menus as a user sees them: the enable table over the selection states, the
// Undo and Redo texts, zooming with its clamp, check marks and status text, and the Window menu.
#include <cmath>

#include "ProjectWindowFixture.h"
#include "framework/views/TCommand.h"

using namespace pwtest;

namespace {

void AddShape(TVarnekDoc* doc, int n)
{
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(10 + 20 * n, 10, 25 + 20 * n, 30), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(shape);
    doc->SetModified(1);
}

// A menu text as shown, without the mnemonic mark and the shortcut.
std::string Text(const std::string& title)
{
    std::string out;
    for (char c : title.substr(0, title.find('\t')))
        if (c != '&')
            out += c;
    return out;
}

// An action that only records that it ran.
struct MoveAction : TAction {
    explicit MoveAction(TUndoDoc* doc) : TAction(doc, RWCString("Move"), 0, 1) {}
    short Do() override { return 1; }
};

}  // namespace

// Every item of the enable table in three states: an empty new project, one object selected and
// two selected (Select All chosen from the Edit menu).
TEST_F(ProjectWindowTest, MenuStatesFollowTheSelection)
{
    struct Row {
        std::vector<MENU_TAG> items;
        bool empty, one, two;
    };
    const Row rows[] = {
        {{179, 32005, 32003}, true, true, true},
        {{32004}, false, true, true},  // Save: the project is changed
        {{32030, 7527, 7528, 7529, 7530, 32028, 173}, false, true, true},
        {{32027, 215, 216, 218, 219, 220}, false, false, false},  // no clipboard, no positioning tool
        {{32031}, false, true, true},  // Select All: the page has objects
        {{32029}, false, false, false},  // Paste: no project objects on the clipboard
        {{7533}, false, false, false},   // Align: no Alignment dialog
        {{222}, false, false, false},    // Substitute: no substitute service
        {{213}, false, false, false},    // Delete Cutout Shape: no cutout
        {{7539, 7537, 256, 224, 258, 223}, false, false, false},  // no photo selected
        {{32026, 172}, false, false, false},  // no history
    };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    const auto check = [&](const char* state, bool Row::*column) {
        SCOPED_TRACE(state);
        for (const Row& r : rows)
            for (MENU_TAG item : r.items)
                EXPECT_EQ(Enabled(doc, item), r.*column) << item;
    };
    check("empty", &Row::empty);
    AddShape(doc, 0);
    Choose(doc, 32031);
    EXPECT_EQ(doc->SelectionCount(), 1);
    check("one", &Row::one);
    AddShape(doc, 1);
    Choose(doc, 32031);
    EXPECT_EQ(doc->SelectionCount(), 2);
    check("two", &Row::two);
}

// Undo and Redo read "Undo " / "Redo " and the newest step's name, keeping the shortcut after the tab.
TEST_F(ProjectWindowTest, UndoAndRedoCarryTheActionName)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    const std::string undoShortcut = Title(doc, 32026).substr(Title(doc, 32026).find('\t') + 1);
    EXPECT_EQ(Text(Title(doc, 32026)), "Undo ");
    new MoveAction(doc);
    app_->ProcessQueuedMessages();
    doc->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
    EXPECT_TRUE(Enabled(doc, 32026));
    EXPECT_FALSE(Enabled(doc, 172));
    std::string undo = Title(doc, 32026);
    EXPECT_EQ(Text(undo), "Undo Move");
    if (undo.find('\t') != std::string::npos) {
        EXPECT_EQ(undo.substr(undo.find('\t') + 1), undoShortcut);
    }
    Choose(doc, 32026);
    EXPECT_FALSE(Enabled(doc, 32026));
    EXPECT_TRUE(Enabled(doc, 172));
    const std::string redo = Title(doc, 172);
    EXPECT_EQ(Text(redo), "Redo Move");
    EXPECT_EQ(Text(Title(doc, 32026)), "Undo ");
}

// The zoom items set the scale about the view's centre; one check mark follows the nearest whole
// percent; the status line shows it.
TEST_F(ProjectWindowTest, ZoomItemsChecksAndStatusText)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const MENU_TAG items[] = {194, 195, 198, 199, 200, 201, 209};
    const int percents[] = {25, 50, 75, 100, 150, 200, 400};
    for (int k = 0; k < 7; ++k) {
        Choose(doc, items[k]);
        EXPECT_FLOAT_EQ(area->GetZoom(), float(percents[k] / 100.0 * 72 / 25.4));
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(Checked(doc, items[j]), j == k) << percents[k] << " " << percents[j];
        const std::string text = doc->GetProjectWindow()->GetStatusText();
        EXPECT_NE(text.find("zoom " + std::to_string(percents[k]) + "%"), std::string::npos) << text;
    }
    // The bands: 24.6 % ticks 25 %, 25.5 % ticks nothing; 149.5 % shows as 150, 149.4 % as 149.
    struct Band {
        double percent;
        int shown;
        MENU_TAG ticked;
    } bands[] = {{24.6, 25, 194}, {25.5, 26, 0}, {149.5, 150, 200}, {149.4, 149, 0}, {100, 100, 199}};
    for (const Band& b : bands) {
        area->ZoomAboutCentre(float(b.percent * 72 / 2540));
        EXPECT_EQ(ZoomPercent(area->GetZoom()), b.shown) << b.percent;
        for (MENU_TAG item : items)
            EXPECT_EQ(Checked(doc, item), item == b.ticked) << b.percent << " " << item;
    }
}

// Out-of-range scales are clamped with a beep; fitting leaves margins of 24 and 48 pixels.
TEST_F(ProjectWindowTest, ZoomClampBeepsAndFitKeepsMargins)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const float smallest = 8.0f / doc->GetModel()->Settings().Width(LengthUnit::Millimetre);
    const int beeps = xvt_test::BeepCount();
    area->ZoomAboutCentre(ProjectWorkArea::kMaxScale * 2);
    EXPECT_EQ(area->GetZoom(), ProjectWorkArea::kMaxScale);
    EXPECT_EQ(xvt_test::BeepCount(), beeps + 1);
    area->ZoomAboutCentre(smallest / 2);
    EXPECT_FLOAT_EQ(area->GetZoom(), smallest);
    EXPECT_EQ(xvt_test::BeepCount(), beeps + 2);
    area->ZoomAboutCentre(1.0f);
    EXPECT_EQ(xvt_test::BeepCount(), beeps + 2);

    Choose(doc, 192);  // View > Fit To Window
    const CRect f = area->GetFrame();
    const float w = f.Width() - 24, h = f.Height() - 48;
    const float pw = doc->GetModel()->Settings().Width(LengthUnit::Millimetre);
    const float ph = doc->GetModel()->Settings().Height(LengthUnit::Millimetre);
    EXPECT_FLOAT_EQ(area->GetZoom(), ph * w < pw * h ? w / pw : h / ph);
    // The page's centre is in the view's centre.
    const CPoint c = area->DocToViewPoint(CPoint(pw / 2, ph / 2));
    EXPECT_NEAR(c.x, f.Width() / 2, 1);
    EXPECT_NEAR(c.y, f.Height() / 2, 1);
}

// Scrolling keeps at least 16 pixels of the page in view, and what comes into view is drawn.
TEST_F(ProjectWindowTest, ScrollingKeepsThePageInSight)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
    const CRect f = area->GetFrame();
    const float extent = doc->GetModel()->Settings().Width(LengthUnit::Millimetre) * area->GetZoom();
    area->ScrollTo(CPoint(100000, 0), 1);
    EXPECT_EQ(area->GetPageOrigin().x, f.Width() - 16);
    area->ScrollTo(CPoint(-100000, 0), 1);
    EXPECT_EQ(area->GetPageOrigin().x, std::floor(16 - extent));
    // The strip that scrolled in shows the page's right edge: white left of it, grey right of it.
    const QImage shown = WorkAreaImage(doc);
    const int edge = int(area->GetPageOrigin().x + extent);
    EXPECT_EQ(shown.pixel(edge - 4, shown.height() / 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(shown.pixel(edge + 4, shown.height() / 2) & 0xFFFFFF, 0xFFFFFFu);
}

// New projects take the numbers they are given; a fifth project document is refused.
TEST_F(ProjectWindowTest, FourProjectsAtMost)
{
    for (long n = 1; n <= 4; ++n) {
        TVarnekDoc* doc = NewProject(n + 2);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), "Untitled - " + std::to_string(n + 2));
    }
    EXPECT_EQ(TVarnekDoc::Count(), 4);
    EXPECT_EQ(projectwin::MakeProjectDocument(app_), nullptr);
    // Cancel in the canvas set-up makes no window and no project.
    CloseAll();
    EXPECT_EQ(NewProject(7, {}, TCanvasSetupDialog::kCancel), nullptr);
    EXPECT_EQ(TVarnekDoc::Count(), 0);
}

// The Window menu lists the open projects with a check at the front one; its entries bring their
// window to the front.
TEST_F(ProjectWindowTest, WindowMenuListsTheProjects)
{
    TVarnekDoc* first = NewProject(1);
    TVarnekDoc* second = NewProject(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Title(second, 31999), "Untitled - 1");
    EXPECT_EQ(Title(second, 31998), "Untitled - 2");
    EXPECT_FALSE(Checked(second, 31999));
    EXPECT_TRUE(Checked(second, 31998));
    // The application hands the desktop the commands it does not know itself.
    EXPECT_TRUE(Placer()->DoWindowMenuCommand(31999));
    EXPECT_EQ(Placer()->GetFrontWindow(), first->GetProjectWindow());
    EXPECT_FALSE(Placer()->DoWindowMenuCommand(31997));
    // Saved under a name, a project is listed under it.
    xvt_test::PushAnswer({0, true, File("b.voxa")});
    Choose(first, 32005);
    EXPECT_EQ(Title(first, 31999), "b.voxa");
    // A project closed behind the front one leaves the menu at once, though no window is activated.
    ASSERT_EQ(Placer()->GetFrontWindow(), first->GetProjectWindow());
    second->SetModified(0);
    delete second;
    EXPECT_EQ(Title(first, 31999), "b.voxa");
    EXPECT_EQ(Title(first, 31998), "");
}

// Tiling cuts the area into columns when it is wider than tall, rows otherwise; part 0 is the right
// column or the bottom row.
TEST(WindowPlacerTile, Parts)
{
    const IntRect wide(0, 0, 300, 100), square(0, 0, 400, 200);
    struct Case {
        int n, i;
        IntRect area, part;
    } cases[] = {
        {1, 0, wide, wide},
        {3, 0, wide, IntRect(200, 0, 300, 100)},
        {3, 1, wide, IntRect(100, 0, 200, 100)},
        {3, 2, wide, IntRect(0, 0, 100, 100)},
        {4, 0, square, IntRect(200, 100, 400, 200)},
        {4, 1, square, IntRect(200, 0, 400, 100)},
        {4, 2, square, IntRect(0, 100, 200, 200)},
        {4, 3, square, IntRect(0, 0, 200, 100)},
        // Five on a wide area: the first three share the right half, cut again by its own shape.
        {5, 0, IntRect(0, 0, 600, 100), IntRect(500, 0, 600, 100)},
        {5, 2, IntRect(0, 0, 600, 100), IntRect(300, 0, 400, 100)},
        {5, 3, IntRect(0, 0, 600, 100), IntRect(150, 0, 300, 100)},
        {5, 4, IntRect(0, 0, 600, 100), IntRect(0, 0, 150, 100)},
    };
    for (const Case& c : cases) {
        const IntRect r = WindowPlacer::TilePart(c.i, c.n, c.area);
        EXPECT_EQ(r.left, c.part.left) << c.n << " " << c.i;
        EXPECT_EQ(r.top, c.part.top) << c.n << " " << c.i;
        EXPECT_EQ(r.right, c.part.right) << c.n << " " << c.i;
        EXPECT_EQ(r.bottom, c.part.bottom) << c.n << " " << c.i;
    }
}
