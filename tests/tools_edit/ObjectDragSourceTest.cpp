// Dragging the selected objects out of a project window: the Selection tool hands the program's
// drag link copies of the selection in the program's own kind, and the drag source handler follows
// the pointer until the drag leaves the window and becomes the system's drag.
#include <string>
#include <vector>

#include "EditingFixture.h"
#include "projectwin/ProjectClipboard.h"
#include "tools/edit/ObjectDragSource.h"

using namespace edittest;

namespace {

// Records what a drag source hands the link; the system drag is taken once the pointer leaves the
// work area.
struct RecordingLink : ObjectDragLink {
    CView* area = nullptr;
    ObjectDragSource* source = nullptr;
    SmartPtr<KeyedObject> data;
    uint32_t kind = 0;
    CPoint start;
    long cursor = 0;
    int moves = 0, systemDrags = 0, drops = 0, ends = 0;
    int sourcesSeen = 0;

    void SetSource(ObjectDragSource* s) override
    {
        source = s;
        sourcesSeen += s ? 1 : 0;
    }
    void SetData(KeyedObject* d, uint32_t k) override
    {
        data.Set(d);
        kind = k;
    }
    void SetStartPoint(const CPoint& p) override { start = p; }
    void SetCursor(long id) override { cursor = id; }
    void Move(const CPoint&) override { ++moves; }
    void Track(const CPoint&) override {}
    void HideFeedback() override {}
    void Constrain(CPoint&, short, short) override {}
    void Drop(const CPoint&, short, short) override { ++drops; }
    void End() override { ++ends; }
    // The system drag ends the drag: the release comes inside it.
    bool ShouldStartSystemDrag(const CPoint& p) override
    {
        return !inSystemDrag && !area->GetSizeRect().ContainsPoint(p);
    }
    void RunSystemDrag() override
    {
        ++systemDrags;
        inSystemDrag = true;
    }
    bool inSystemDrag = false;
    CView* Target() override { return nullptr; }
};

RecordingLink* gLink = nullptr;

class ObjectDragTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        link_.area = Area();
        gLink = &link_;
        SetObjectDragLinkMaker([](TVarnekDoc*) -> ObjectDragLink* { return gLink; });
    }
    void TearDown() override
    {
        SetObjectDragLinkMaker(nullptr);
        gLink = nullptr;
        link_.data.Set(nullptr);
        EditingTest::TearDown();
    }
    std::string UndoName() const
    {
        RWCString name;
        return doc_->GetUndoName(name).data();
    }
    RecordingLink link_;
};

TEST_F(ObjectDragTest, DraggingTheSelectionOutOfTheWindowHandsItToTheSystemDrag)
{
    GraphicObjectRef a = AddPhoto(RealRect(20, 20, 60, 50));
    GraphicObjectRef b = AddPhoto(RealRect(80, 30, 120, 70), 40, 200, 40);
    doc_->SelectAll();
    Settle();
    const RealTransform before = a->FrameTransform();
    const std::string undoBefore = UndoName();
    const QPoint press = At(40, 35);
    const CPoint pressView = Area()->DocToViewPoint(CPoint(40, 35));
    // Out over the window's left edge.
    DragFromTo(press, QPoint(-40, press.y()));
    EXPECT_EQ(link_.sourcesSeen, 1);
    EXPECT_EQ(link_.kind, FourCharCode("SOSL"));
    auto* content = dynamic_cast<SelectionPayload*>(link_.data.Get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->Count(), 2);
    EXPECT_NEAR(content->Bounds().left, 20, 0.01);
    EXPECT_NEAR(content->Bounds().right, 120, 0.01);
    const CPoint startDoc = Area()->ViewToDocPoint(pressView);
    EXPECT_NEAR(link_.start.x, startDoc.x, 0.51);
    EXPECT_NEAR(link_.start.y, startDoc.y, 0.51);
    EXPECT_EQ(link_.cursor, 206);
    EXPECT_GT(link_.moves, 0);
    EXPECT_EQ(link_.systemDrags, 1);
    // The page itself is the drop's business: nothing moved here, no step recorded.
    EXPECT_EQ(a->FrameTransform(), before);
    EXPECT_EQ(UndoName(), undoBefore);
    // The source goes with the next press and tells the link.
    ClickAt(At(70, 100));
    EXPECT_EQ(link_.source, nullptr);
}

TEST_F(ObjectDragTest, PressOnAnUnselectedObjectSelectsItAndDragsOnlyIt)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    GraphicObjectRef b = AddPhoto(RealRect(80, 30, 120, 70), 40, 200, 40);
    ClickAt(At(40, 35));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    link_.inSystemDrag = false;
    DragFromTo(At(100, 50), QPoint(-10, 10));
    EXPECT_EQ(doc_->SelectionCount(), 1);
    auto* content = dynamic_cast<SelectionPayload*>(link_.data.Get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->Count(), 1);
    EXPECT_NEAR(content->Bounds().left, 80, 0.01);
    EXPECT_EQ(link_.systemDrags, 1);
    // A shift press on a selected object only takes it out of the selection.
    const int sources = link_.sourcesSeen;
    ClickAt(At(100, 50), true);
    EXPECT_EQ(doc_->SelectionCount(), 0);
    EXPECT_EQ(link_.sourcesSeen, sources);
}

TEST_F(ObjectDragTest, WithoutADragLinkTheSelectionMovesInsideTheWindow)
{
    SetObjectDragLinkMaker(nullptr);
    GraphicObjectRef a = AddPhoto(RealRect(20, 20, 60, 50));
    ClickAt(At(40, 35));
    const RealTransform before = a->FrameTransform();
    DragFromTo(At(40, 35), At(60, 45));
    EXPECT_NE(a->FrameTransform(), before);
    EXPECT_EQ(link_.sourcesSeen, 0);
}

// Only data of the program's own kind belongs to the source.
TEST(ObjectDragSourceData, OwnKindIsReleasedOtherKindsAreLeftAlone)
{
    struct Probe : KeyedObject {
        explicit Probe(uint32_t k, bool* gone) : KeyedObject(k), gone_(gone) {}
        ~Probe() override { *gone_ = true; }
        bool* gone_;
    };
    bool ownGone = false, otherGone = false;
    SmartPtr<KeyedObject> other(new Probe(FourCharCode("PICT"), &otherGone));
    {
        ObjectDragSource source(nullptr, nullptr);
        source.SetData(new Probe(FourCharCode("SOSL"), &ownGone), FourCharCode("SOSL"));
        EXPECT_FALSE(ownGone);
    }
    EXPECT_TRUE(ownGone);
    {
        ObjectDragSource source(nullptr, nullptr);
        source.SetData(other.Get(), FourCharCode("PICT"));
    }
    EXPECT_FALSE(otherGone);
    EXPECT_EQ(other.UseCount(), 1);
    // Data replaced by other data: the own kind's is released at once.
    ownGone = false;
    ObjectDragSource source(nullptr, nullptr);
    source.SetData(new Probe(FourCharCode("SOSL"), &ownGone), FourCharCode("SOSL"));
    source.SetData(other.Get(), FourCharCode("PICT"));
    EXPECT_TRUE(ownGone);
}

}  // namespace
