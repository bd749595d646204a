#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RecordingPort.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"

namespace {

// A leaf object with nothing but the base behaviour.
struct Plain : GraphicObject {
  GraphicObjectRef Clone() const override {
    auto* p = new Plain;
    p->CopyFrom(*this);
    return GraphicObjectRef(p);
  }
};

GraphicObjectRef Leaf(const RealRect& r, const RealTransform& t = RealTransform()) {
  GraphicObjectRef g(new Plain);
  g->SetFrame(r, t);
  return g;
}

TEST(GraphicObjectTest, CutoutStates) {
  GraphicObjectRef o = Leaf(RealRect(0, 0, 100, 50));
  EXPECT_EQ(o->HasCutout(), 0);
  EXPECT_EQ(o->CutoutRect(), RealRect(0, 0, 100, 50));
  EXPECT_EQ(o->GetCutoutShape(), o->GetFrameShape());  // the same shape object

  o->SetCutoutRect(RealRect(0, 0, 100, 50), RealTransform());
  EXPECT_EQ(o->HasCutout(), 0);
  o->SetCutoutRect(RealRect(10, 10, 90, 40), RealTransform());
  EXPECT_EQ(o->HasCutout(), 1);
  EXPECT_EQ(o->CutoutRect(), RealRect(10, 10, 90, 40));

  // Moving only the frame repositions the picture inside its cutout.
  o->GraphicObject::TransformInPage(RealTransform::Translation(5, 0), true);
  EXPECT_EQ(o->FrameTransform().tx, 5);
  EXPECT_EQ(o->CutoutTransform().tx, 0);

  o->ClearCutout();
  EXPECT_EQ(o->HasCutout(), 0);
  EXPECT_EQ(o->CutoutTransform().tx, 5);

  // A page-space cutout is brought into cutout coordinates.
  o->SetCutoutRect(RealRect(0, 0, 10, 10), RealTransform::Translation(100, 0));
  ShapeRef page(BezierPath::MakeRectangle(RealRect(110, 0, 120, 5)));
  o->GraphicObject::ApplyCutoutShape(page);
  EXPECT_EQ(o->CutoutRect(), RealRect(10, 0, 20, 5));
  EXPECT_EQ(page.GetBounds(), RealRect(110, 0, 120, 5));  // the caller's shape is untouched
  o->GraphicObject::ApplyCutoutShape(ShapeRef());
  EXPECT_EQ(o->HasCutout(), 0);
}

TEST(GraphicObjectTest, HitTestsAndHandles) {
  GraphicObjectRef o = Leaf(RealRect(0, 0, 100, 50));
  EXPECT_TRUE(o->RectHit({0, 0}, true));
  EXPECT_FALSE(o->RectHit({100, 25}, true));
  struct { RealPoint p; int handle; } cases[] = {
      {{0, 5}, 0},       // exactly the tolerance away
      {{0, 4.9}, 1},     {{100, 50.1}, 5}, {{50, -1}, 2},  {{0, 25}, 8},
      {{3, 3}, 1},       // corners are tried before edges
  };
  for (auto& c : cases) EXPECT_EQ(o->HitHandle(c.p, 5, true), c.handle) << c.p.x << "," << c.p.y;
  EXPECT_EQ(o->GetHandlePoint(9, true), RealPoint(50, 25));
  EXPECT_EQ(o->GetHandlePoint(0, true), RealPoint(0, 0));
  GraphicObjectRef turned = Leaf(RealRect(0, 0, 10, 10), RealTransform::Affine(0, -1, 1, 0, 0, 0));
  EXPECT_NEAR(turned->GetHandlePoint(3, true).y, 10, 1e-12);  // (10, 0) turned a quarter
}

TEST(GraphicObjectTest, OpacityFeatherAndSelection) {
  GraphicObjectRef o = Leaf(RealRect(0, 0, 1, 1));
  o->SetOpacity(4000);
  EXPECT_EQ(o->GraphicObject::AdjustOpacity(300), 4300);
  EXPECT_EQ(o->Opacity(), 4096);
  o->GraphicObject::SetFeather(5);
  o->GraphicObject::AdjustFeather(-10);
  EXPECT_EQ(o->Feather(), 0);
  EXPECT_TRUE(o->Select());
  EXPECT_FALSE(o->Select());
  GraphicObjectRef copy = o->Clone();
  EXPECT_EQ(copy->Selected(), 0);
  EXPECT_EQ(copy->Opacity(), 4096);
  EXPECT_TRUE(o->Deselect());
  EXPECT_FALSE(o->Deselect());
  EXPECT_TRUE(o->ToggleSelection());
  EXPECT_EQ(o->Selected(), 1);
}

TEST(GraphicObjectTest, FactoryAndHandles) {
  GraphicObjectRef r(5);
  EXPECT_EQ(r.Kind(), 5);
  GraphicObject* root = r.Get();
  r.Assign(r);
  EXPECT_EQ(r.Get(), root);
  for (int kind : {0, 6, 1, -3}) {
    GraphicObjectRef h(4);
    h.MakeObject(kind);
    EXPECT_FALSE(h.IsSet()) << kind;
  }
  // A list keeps its entry after the last outside handle goes; removing it deletes it.
  struct Probe : CompositeObject {
    bool* gone;
    ~Probe() override { *gone = true; }
  };
  bool gone = false;
  CompositeObjectRef group;
  {
    auto* p = new Probe;
    p->gone = &gone;
    GraphicObjectRef h(p);
    group->AddChild(h);
  }
  EXPECT_FALSE(gone);
  group->RemoveChild(group->ChildAt(0));
  EXPECT_TRUE(gone);
}

TEST(CompositeObjectTest, EmptyComposite) {
  CompositeObjectRef c;
  EXPECT_EQ(c->GetBounds(), RealRect());
  EXPECT_EQ(c->ChildCount(), 0);
  EXPECT_FALSE(c->FindChildAt({0, 0}, true).IsSet());
  EXPECT_FALSE(c->HitTest({0, 0}, true));
  c->UpdateFromChildren();
  EXPECT_EQ(c->Opacity(), -1);
  EXPECT_EQ(c->Feather(), -1);
  c->SetOpacity(2048);
  EXPECT_EQ(c->Opacity(), 2048);
  EXPECT_FALSE(c->GetShadow().IsSet());
}

TEST(CompositeObjectTest, CommonValuesAndGeometryFollowTheChildren) {
  CompositeObjectRef c;
  GraphicObjectRef a = Leaf(RealRect(0, 0, 10, 10), RealTransform::Translation(5, 5));
  a->SetCutoutRect(RealRect(1, 1, 9, 9), RealTransform::Translation(5, 5));
  c->AddChild(a);
  // One child: the composite repeats it exactly.
  EXPECT_EQ(c->GetFrameShape(), a->GetFrameShape());
  EXPECT_EQ(c->GetCutoutShape(), a->GetCutoutShape());
  EXPECT_EQ(c->HasCutout(), 1);
  EXPECT_EQ(c->FrameTransform().tx, 5);
  EXPECT_EQ(c->Opacity(), 4096);

  GraphicObjectRef b = Leaf(RealRect(0, 0, 10, 10), RealTransform::Translation(50, 0));
  b->SetOpacity(2048);
  c->AddChild(b);
  EXPECT_EQ(c->Opacity(), -1);
  EXPECT_EQ(c->HasCutout(), 0);
  EXPECT_EQ(c->FrameTransform(), RealTransform());
  EXPECT_EQ(c->FrameRect(), RealRect(5, 0, 60, 15));
  EXPECT_EQ(c->CutoutRect(), RealRect(6, 0, 60, 14));
  c->SetOpacity(1000);
  EXPECT_EQ(a->Opacity(), 1000);
  EXPECT_EQ(b->Opacity(), 1000);
  const int16_t feathers[] = {100, 100};
  c->SetFeathers(feathers);
  EXPECT_EQ(c->Feather(), 100);
  ShadowSpec s;
  s.opacity = 2000;
  a->SetShadow(s);
  b->SetShadow(s);
  EXPECT_FALSE(c->GetShadow().IsSet());  // two children: the no-shadow value
  c->RemoveChild(b);
  EXPECT_EQ(c->GetShadow().opacity, 2000);
}

TEST(CompositeObjectTest, FindChildAtPrefersTheTopmostOwnHit) {
  // A group answers a hit only through its children: the group's box covers a hole.
  CompositeObjectRef page;
  GraphicObjectRef bottom = Leaf(RealRect(0, 0, 100, 100));
  CompositeObjectRef ring;
  ring->AddChild(Leaf(RealRect(0, 0, 100, 10)));
  ring->AddChild(Leaf(RealRect(0, 90, 100, 100)));
  GraphicObjectRef ringRef = ring;
  page->AddChild(bottom);
  page->AddChild(ringRef);
  EXPECT_EQ(page->FindChildAt({50, 5}, true), ringRef);   // both boxes hold it; the ring's child is hit
  EXPECT_EQ(page->FindChildAt({50, 50}, true), bottom);   // in the ring's box but not in a child
  EXPECT_FALSE(page->FindChildAt({150, 50}, true).IsSet());
  EXPECT_TRUE(page->RaiseChildToTop(bottom));
  EXPECT_EQ(page->FindChildAt({50, 5}, true), bottom);
  EXPECT_FALSE(page->RaiseChild(bottom));  // already last
  EXPECT_TRUE(page->LowerChild(bottom));
  EXPECT_FALSE(page->LowerChild(bottom));
}

TEST(CompositeObjectTest, DrawSelectionParts) {
  CompositeObjectRef c;
  c->AddChild(Leaf(RealRect(0, 0, 10, 10)));
  c->AddChild(Leaf(RealRect(20, 0, 30, 10)));
  RecordingPort port;
  c->DrawSelection(port, nullptr, 15, false);
  // Each child's cutout outline (4 lines, drawn black then white), the composite's frame (4 lines
  // twice) and its eight handles (fill and frame, twice).
  EXPECT_EQ(port.lines.size(), size_t(3 * 4 * 2));
  EXPECT_EQ(port.rects.size(), size_t(8 * 2 * 2));
}

// The area that a moved object's feedback covered is reported in window units: everything drawn
// lies inside it, so erasing it leaves nothing stale on screen.
TEST(GraphicObjectTest, InvalidAreaCoversTheFeedbackInWindowUnits) {
  GraphicObjectRef o = Leaf(RealRect(0, 0, 40, 20), RealTransform::Translation(100, 50));
  o->SetCutoutRect(RealRect(5, 5, 35, 15), RealTransform::Translation(100, 50));
  RecordingPort port(2.0, RealPoint(30, 40));
  RealRect invalid;
  o->DrawSelection(port, &invalid, 15, true);
  const RealRect touched = port.Touched();
  ASSERT_FALSE(touched.IsEmpty());
  EXPECT_LE(invalid.left, touched.left);
  EXPECT_LE(invalid.top, touched.top);
  EXPECT_GE(invalid.right, touched.right);
  EXPECT_GE(invalid.bottom, touched.bottom);
}

// A paint that redraws part of the window draws there exactly what a whole redraw draws there:
// objects wholly outside the painted area are left out, none that reaches into it.
TEST(CompositeObjectTest, ThePaintAreaLeavesOutOnlyWhatLiesWhollyOutsideIt) {
  CompositeObjectRef c;
  c->AddChild(Leaf(RealRect(0, 0, 10, 10)));
  c->AddChild(Leaf(RealRect(0, 0, 30, 8), RealTransform::Translation(60, 5)));
  c->AddChild(Leaf(RealRect(0, 0, 20, 20), RealTransform::Affine(0.8, 0.6, -0.6, 0.8, 20, 60)));
  GraphicObjectRef cut = Leaf(RealRect(100, 100, 140, 130));
  cut->SetCutoutRect(RealRect(105, 105, 135, 125), RealTransform());
  c->AddChild(cut);
  // Everything drawn that touches the area, one text a primitive, sorted.
  const auto within = [](const RecordingPort& p, const RealRect& area) {
    std::vector<std::string> drawn;
    for (const RecordingPort::Line& l : p.lines) {
      const RealRect box = RealRect::Raw(std::min(l.a.x, l.b.x), std::min(l.a.y, l.b.y), std::max(l.a.x, l.b.x) + 1,
                                         std::max(l.a.y, l.b.y) + 1);
      if (box.Intersects(area))
        drawn.push_back("line " + std::to_string(l.a.x) + "," + std::to_string(l.a.y) + " " + std::to_string(l.b.x) +
                        "," + std::to_string(l.b.y) + " pen " + std::to_string(l.pen));
    }
    for (const RecordingPort::Rect& r : p.rects)
      if (RealRect::FromIntRect(r.r).Intersects(area))
        drawn.push_back("rect " + std::to_string(r.r.left) + "," + std::to_string(r.r.top) + " " +
                        std::to_string(r.r.right) + "," + std::to_string(r.r.bottom) + " pen " + std::to_string(r.pen) +
                        (r.fill ? " fill" : ""));
    std::sort(drawn.begin(), drawn.end());
    return drawn;
  };
  const struct {
    RealRect area;  // device units; the port maps a page unit to 2 and moves by (30, 40)
    bool leavesSomeOut;
  } cases[] = {
      {RealRect(30, 40, 50, 60), true},      // the first object's corner only
      {RealRect(160, 40, 200, 80), true},    // inside the second, none of its edges
      {RealRect(0, 0, 1000, 1000), false},   // all of it
      {RealRect(80, 200, 120, 240), true},   // across the rotated one's edge
      {RealRect(236, 236, 300, 300), true},  // the cut-out one's frame corner, short of its cutout
      {RealRect(900, 900, 950, 950), true},  // nothing there
  };
  for (const bool useFrame : {true, false})
    for (const int parts : {15, 7, 12}) {
      RecordingPort whole(2.0, RealPoint(30, 40));
      c->DrawSelection(whole, nullptr, parts, useFrame);
      for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << "parts " << parts << (useFrame ? " frame" : " cutout") << ", area "
                                          << k.area.left << "," << k.area.top << " " << k.area.right << ","
                                          << k.area.bottom);
        RecordingPort part(2.0, RealPoint(30, 40));
        part.SetPaintArea(k.area);
        c->DrawSelection(part, nullptr, parts, useFrame);
        EXPECT_EQ(within(part, k.area), within(whole, k.area));
        // (Without the children's outlines only the composite's own frame and handles are drawn,
        // and those it draws whole.)
        if (k.leavesSomeOut && (parts & (useFrame ? 12 : 8))) {
          EXPECT_LT(part.lines.size() + part.rects.size(), whole.lines.size() + whole.rects.size());
        }
        // The invalid area still counts every object.
        RecordingPort counted(2.0, RealPoint(30, 40));
        counted.SetPaintArea(k.area);
        RealRect invalid;
        c->DrawSelection(counted, &invalid, parts, useFrame);
        EXPECT_EQ(counted.lines.size() + counted.rects.size(), whole.lines.size() + whole.rects.size());
      }
    }
}

TEST(ShapeRefTest, CopyOnWriteAndTransformUnique) {
  ShapeRef a(2);
  a.MoveTo({0, 0}, {0, 0}, {10, 0}, {10, 0});
  ShapeRef shared = a;
  EXPECT_EQ(a.CurveTo({10, 0}, {10, 10}, {10, 10}), 2);
  EXPECT_EQ(shared->AsBezierPath()->Count(), 1);
  ShapeRef other = a;
  a.TransformUnique(RealTransform::Translation(1, 0));
  EXPECT_EQ(a.GetBounds(), RealRect(1, 0, 11, 10));
  EXPECT_EQ(other.GetBounds(), RealRect(0, 0, 10, 10));
  EXPECT_EQ(ShapeRef().CurveTo({}, {}, {}), 0);
  EXPECT_FALSE(ShapeRef(0).IsSet());
  EXPECT_FALSE(ShapeRef(7).IsSet());
}

}  // namespace
