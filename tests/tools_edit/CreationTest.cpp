// The line and shape tools on a project window: chosen in the palette, dragged on the page, each
// drawing one undoable object in the control bar's colour; undo takes that object off the page,
// redo brings the same object back.
#include <QImage>

#include <cmath>
#include <vector>

#include "EditingFixture.h"
#include "engine/images/PixelBuffer.h"
#include "graphics/objects/BezierPath.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CreationTools.h"
#include "tools/edit/ObjectTools.h"

using namespace edittest;

namespace {

class CreationTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        Area()->SetZoom(CPoint(50, 50), 2.0f, 1);
        Settle();
        bar_ = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
        ASSERT_NE(bar_, nullptr);
        bar_->SetColor(0x2040C0);
    }
    // The outline's bounds on the page (the rendered bounds add the mask's margin).
    static RealRect Outline(const GraphicObjectRef& o) { return o->FrameTransform().MapRect(o->FrameRect()); }
    int PageObjects() const { return int(doc_->GetObjectList().size()); }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return name.data();
    }
    static uint32_t Rgb(const QImage& image, const QPoint& windowPoint, const CRect& frame)
    {
        return image.pixel(windowPoint.x() - int(frame.left), windowPoint.y() - int(frame.top)) & 0xFFFFFFu;
    }
    uint32_t PixelAtView(double x, double y)
    {
        const QImage image = WorkAreaImage(doc_);
        return Rgb(image, ViewAt(x, y), Area()->GetGlobalFrame());
    }
    ObjectAttributeBar* bar_ = nullptr;
};

TEST_F(CreationTest, FilledShapeIsOneStepInTheBarsColourAndUndoTakesItOff)
{
    const QImage before = WorkAreaImage(doc_);
    Choose(35);
    ASSERT_NE(dynamic_cast<TShapeTool*>(Area()->GetToolHandler()), nullptr);
    EXPECT_EQ(Area()->CursorAt(CPoint(10, 10), 0, 0, 0), 221);
    DragFromTo(ViewAt(200, 150), ViewAt(300, 230));
    EXPECT_EQ(UndoName(), "Filled Shape");
    ASSERT_EQ(PageObjects(), 1);
    const GraphicObjectRef made = doc_->GetObjectList()[0];
    const RealRect b = Outline(made);
    const CPoint a = Area()->ViewToDocPoint(CPoint(200, 150)), c = Area()->ViewToDocPoint(CPoint(300, 230));
    EXPECT_NEAR(b.left, a.x, 0.6);
    EXPECT_NEAR(b.right, c.x, 0.6);
    EXPECT_NEAR(b.top, a.y, 0.6);
    EXPECT_NEAR(b.bottom, c.y, 0.6);
    EXPECT_EQ(made->Opacity(), 4096);
    EXPECT_EQ(made->Feather(), 0);
    EXPECT_EQ(PixelAtView(250, 190), 0x2040C0u);
    // Back to the Selection tool.
    EXPECT_EQ(Palette()->CurrentKind(), 0);
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
    const QImage after = WorkAreaImage(doc_);
    doc_->Undo();
    Settle();
    EXPECT_EQ(PageObjects(), 0);
    EXPECT_TRUE(WorkAreaImage(doc_) == before);
    doc_->Redo();
    Settle();
    ASSERT_EQ(PageObjects(), 1);
    EXPECT_EQ(doc_->GetObjectList()[0], made);  // the same object, not a new one
    EXPECT_TRUE(WorkAreaImage(doc_) == after);
}

TEST_F(CreationTest, UndoOfACreationRemovesOnlyTheCreatedObject)
{
    // The selection changes after the creation: undo still takes off exactly the object it made.
    GraphicObjectRef photo = AddPhoto(RealRect(5, 5, 25, 20));
    Choose(36);
    DragFromTo(ViewAt(300, 200), ViewAt(380, 260));
    ASSERT_EQ(PageObjects(), 2);
    const GraphicObjectRef made = doc_->GetObjectList()[1];
    const CPoint photoCentre = Area()->DocToViewPoint(CPoint(15, 12));
    ClickAt(ViewAt(photoCentre.x, photoCentre.y));
    ASSERT_TRUE(photo->Selected());
    doc_->Undo();
    Settle();
    ASSERT_EQ(PageObjects(), 1);
    EXPECT_EQ(doc_->GetObjectList()[0], photo);
}

TEST_F(CreationTest, ShortOrThinDragsMakeNothingAndTheToolStays)
{
    struct Case {
        double dx, dy;
        int made;
    } cases[] = {{0, 0, 0}, {5, 5, 0}, {30, 3, 0}, {6, 6, 1}};
    for (const Case& c : cases) {
        Choose(35);
        const int before = PageObjects();
        DragFromTo(ViewAt(200, 150), ViewAt(200 + c.dx, 150 + c.dy));
        EXPECT_EQ(PageObjects() - before, c.made) << c.dx << "," << c.dy;
        if (!c.made) {
            EXPECT_NE(dynamic_cast<TShapeTool*>(Area()->GetToolHandler()), nullptr);
        }
    }
}

TEST_F(CreationTest, ShiftDragsSquares)
{
    struct Case {
        double dx, dy, sx, sy;
    } cases[] = {{30, 10, 30, 30}, {-30, -10, -10, -10}, {-30, 10, -30, 30}, {10, -30, 30, -30}};
    for (const Case& c : cases) {
        double dx = c.dx, dy = c.dy;
        ShapeDragTracker::Square(dx, dy);
        EXPECT_EQ(dx, c.sx);
        EXPECT_EQ(dy, c.sy);
    }
    Choose(35);
    DragFromTo(ViewAt(200, 150), ViewAt(260, 170), true);
    ASSERT_EQ(PageObjects(), 1);
    const RealRect b = Outline(doc_->GetObjectList()[0]);
    EXPECT_NEAR(b.Width(), b.Height(), 0.6);
    EXPECT_NEAR(b.Width(), 30, 0.6);  // 60 view units at zoom 2
}

TEST_F(CreationTest, OutlinedShapeIsARingAsWideAsTheLineWidthUpToAThird)
{
    // Zoom 1: one view unit per page unit. A 24 x 60 rectangle with width 10 gets r = 8.
    Area()->SetZoom(CPoint(50, 50), 1.0f, 1);
    Settle();
    bar_->SetLineWidth(10);
    Choose(29);
    EXPECT_EQ(bar_->GetMode(), 0x045);
    const CPoint o = Area()->DocToViewPoint(CPoint(30, 30));
    DragFromTo(ViewAt(o.x, o.y), ViewAt(o.x + 24, o.y + 60));
    EXPECT_EQ(UndoName(), "Outlined Shape");
    ASSERT_EQ(PageObjects(), 1);
    const RealRect b = Outline(doc_->GetObjectList()[0]);
    EXPECT_NEAR(b.Width(), 24 + 16, 0.6);
    EXPECT_NEAR(b.Height(), 60 + 16, 0.6);
    // The ring is hollow; its band is in the colour.
    EXPECT_EQ(PixelAtView(o.x + 12, o.y + 30), 0xFFFFFFu);
    EXPECT_EQ(PixelAtView(o.x, o.y + 30), 0x2040C0u);
}

TEST_F(CreationTest, LineIsACapsuleTwiceTheWidthInScreenPixels)
{
    bar_->SetLineWidth(4);
    Choose(28);
    ASSERT_NE(dynamic_cast<TLineTool*>(Area()->GetToolHandler()), nullptr);
    EXPECT_EQ(bar_->GetMode(), 0x045);
    DragFromTo(ViewAt(200, 150), ViewAt(300, 150));
    EXPECT_EQ(UndoName(), "Line");
    ASSERT_EQ(PageObjects(), 1);
    const RealRect b = Outline(doc_->GetObjectList()[0]);
    // 100 view units long at zoom 2, r = 4 pixels = 2 page units at each end and side.
    EXPECT_NEAR(b.Width(), 50 + 4, 0.3);
    EXPECT_NEAR(b.Height(), 4, 0.3);
    EXPECT_EQ(PixelAtView(250, 150), 0x2040C0u);
    EXPECT_EQ(Palette()->CurrentKind(), 0);
    // The capsule's ends are half circles about the drag's points.
    ShapeRef shape;
    RealTransform t;
    TLineTool::BuildCapsule(RealPoint(10, 10), RealPoint(10, 30), 2, 0.5, &shape, &t);
    shape.TransformUnique(t);
    const RealRect c = shape.GetBounds();
    EXPECT_NEAR(c.left, 8, 1e-9);
    EXPECT_NEAR(c.right, 12, 1e-9);
    EXPECT_NEAR(c.top, 8, 1e-9);
    EXPECT_NEAR(c.bottom, 32, 1e-9);
    // Within one pixel: no path.
    TLineTool::BuildCapsule(RealPoint(10, 10), RealPoint(10.2, 10), 2, 0.5, &shape, &t);
    EXPECT_EQ(shape->AsBezierPath()->Head(), nullptr);
}

TEST_F(CreationTest, ShiftSnapsTheDragToEightDirections)
{
    const RealPoint a = DragToolTracker::Snap(RealPoint(0, 0), RealPoint(10, 4));
    EXPECT_NEAR(a.x, 10.77, 0.005);
    EXPECT_NEAR(a.y, 0, 1e-12);
    const RealPoint b = DragToolTracker::Snap(RealPoint(0, 0), RealPoint(10, 5));
    EXPECT_NEAR(b.x, 7.91, 0.005);
    EXPECT_NEAR(b.y, 7.91, 0.005);
    bar_->SetLineWidth(1);
    Choose(28);
    DragFromTo(ViewAt(200, 150), ViewAt(300, 160), true);  // snaps to the horizontal
    ASSERT_EQ(PageObjects(), 1);
    EXPECT_NEAR(Outline(doc_->GetObjectList()[0]).Height(), 1.0, 1e-6);
}

// How far a page render's pixel is from the page's white toward the line's colour (0x2040C0):
// 0 untouched, 1 the colour itself.
double LineCover(uint32_t pixel)
{
    return (255.0 - double((pixel >> 16) & 0xFF)) / (255.0 - 0x20);
}

// Lines of the thinnest thickness drawn at 612 % (about a tenth of a millimetre either side of their
// middle), rendered through the page renderer at print preview's scale and at print resolutions and
// with the render's cell grid at each quarter-cell offset: every pixel column a line crosses (and
// every row, for the diagonal) holds a pixel at least a third of the way to its colour, and a few
// pixels beside the lines stay white.
TEST_F(CreationTest, TheThinnestLineRendersUnbrokenThroughThePageRenderer)
{
    const float zoom = 72.0f / 25.4f * 6.12f;
    Area()->SetZoom(CPoint(50, 50), zoom, 1);
    Settle();
    bar_->SetLineWidth(ObjectAttributeBar::WidthOfChoice(1));
    struct Drawn {
        RealPoint s, e;
    };
    std::vector<Drawn> lines;
    for (const auto& [from, to] : {std::pair<CPoint, CPoint>{CPoint(60, 60), CPoint(360, 60)}, {CPoint(60, 100), CPoint(360, 260)}}) {
        Choose(28);
        DragFromTo(ViewAt(from.x, from.y), ViewAt(to.x, to.y));
        const CPoint a = Area()->ViewToDocPoint(from), b = Area()->ViewToDocPoint(to);
        lines.push_back({RealPoint(a.x, a.y), RealPoint(b.x, b.y)});
    }
    ASSERT_EQ(PageObjects(), 2);
    // Half the thickness, from the horizontal line's outline.
    const double r = Outline(doc_->GetObjectList()[0]).Height() / 2;
    ASSERT_GT(r, 0.05);
    ASSERT_LT(r, 0.2);
    const RealRect area(lines[0].s.x - 2, lines[0].s.y - 2, lines[1].e.x + 2, lines[1].e.y + 2);
    for (const float scale : {4.2f, 300 / 25.4f, 600 / 25.4f}) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double shift = quarter / scale;  // a pixel: a quarter of the grid's step
            const float left = float(area.left + shift), top = float(area.top + shift);
            const int w = int(area.Width() * scale), h = int(area.Height() * scale);
            std::vector<uint32_t> pixels(std::size_t(w) * h, 0);
            PixelBuffer target{pixels.data(), w, h, w};
            ASSERT_TRUE(doc_->GetModel()->RenderToPixels(target, left, top, scale));
            const auto cover = [&](int x, int y) { return LineCover(pixels[std::size_t(y) * w + x]); };
            const auto px = [&](double x) { return int(std::floor((x - left) * scale)); };
            const auto py = [&](double y) { return int(std::floor((y - top) * scale)); };
            int brokenColumns = 0, brokenRows = 0, firstBroken = -1;
            for (const Drawn& line : lines) {
                // The columns between the caps; the rows too for the diagonal.
                for (int x = px(line.s.x + r) + 1; x < px(line.e.x - r); ++x) {
                    double best = 0;
                    for (int y = std::max(0, py(std::min(line.s.y, line.e.y)) - 4); y < std::min(h, py(std::max(line.s.y, line.e.y)) + 5); ++y)
                        best = std::max(best, cover(x, y));
                    if (best < 1.0 / 3) {
                        ++brokenColumns;
                        firstBroken = firstBroken < 0 ? x : firstBroken;
                    }
                }
                if (line.e.y - line.s.y < 1)
                    continue;
                for (int y = py(line.s.y + r) + 1; y < py(line.e.y - r); ++y) {
                    double best = 0;
                    for (int x = std::max(0, px(line.s.x) - 4); x < std::min(w, px(line.e.x) + 5); ++x)
                        best = std::max(best, cover(x, y));
                    brokenRows += best < 1.0 / 3;
                }
            }
            EXPECT_EQ(brokenColumns, 0) << "at " << scale << " pixels a millimetre, offset " << quarter
                                        << ": first broken column " << firstBroken;
            EXPECT_EQ(brokenRows, 0) << "at " << scale << " pixels a millimetre, offset " << quarter;
            // Away from the lines the page stays white.
            EXPECT_EQ(cover(px(lines[0].s.x + 4), py(lines[0].s.y + 1.5)), 0);
            EXPECT_EQ(cover(px(lines[1].e.x - 1), py(lines[0].s.y + 1)), 0);
        }
    }
}

// A line of half-width 1 drawn at 612 % is under three pixels thick at 600 dots an inch: at every
// sixteenth of a pixel it is shifted across the pixel rows, the pixels down its middle are covered
// about as much as it is thick. Its mask's cells are packed: their coverage is read, not guessed, or
// the line passes for a broad one and drops out wherever it falls between the render's grid points.
TEST_F(CreationTest, AThinLineShowsAtEveryOffsetAtPrintResolution)
{
    Area()->SetZoom(CPoint(50, 50), 72.0f / 25.4f * 6.12f, 1);
    Settle();
    bar_->SetLineWidth(1);
    Choose(28);
    DragFromTo(ViewAt(60, 60), ViewAt(360, 60));
    ASSERT_EQ(PageObjects(), 1);
    const double thick = Outline(doc_->GetObjectList()[0]).Height();
    const CPoint a = Area()->ViewToDocPoint(CPoint(60, 60)), b = Area()->ViewToDocPoint(CPoint(360, 60));
    const float scale = 600 / 25.4f;
    const int w = int((b.x - a.x + 4) * scale), h = int(4 * scale);
    for (int k = 0; k < 16; ++k) {
        std::vector<uint32_t> pixels(std::size_t(w) * h, 0);
        PixelBuffer target{pixels.data(), w, h, w};
        ASSERT_TRUE(doc_->GetModel()->RenderToPixels(target, float(a.x - 2), float(a.y - 2 + k / 16.0 / scale), scale));
        double cover = 0;
        for (int y = 0; y < h; ++y)
            cover += LineCover(pixels[std::size_t(y) * w + w / 2]);
        EXPECT_NEAR(cover, thick * scale, 0.5) << "shifted by " << k << "/16 of a pixel";
    }
}

TEST_F(CreationTest, DraggingPastTheEdgeScrollsTheWorkArea)
{
    Choose(28);
    const CRect f = Area()->GetFrame();
    const CPoint before = Area()->GetPageOrigin();
    Press(ViewAt(f.Width() / 2, f.Height() / 2));
    Move(ViewAt(f.Width() - 20, f.Height() / 2));
    Move(ViewAt(f.Width() + 20, f.Height() / 2));
    EXPECT_LT(Area()->GetPageOrigin().x, before.x);
    Release(ViewAt(f.Width() + 20, f.Height() / 2));
    EXPECT_EQ(PageObjects(), 1);
}

}  // namespace
