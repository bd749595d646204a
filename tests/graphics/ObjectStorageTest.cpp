/*
 * Graphic object trees are written as nested chunks, read back and compared, and records built or
 * damaged by hand show how the reader treats old, unknown and broken data. WriteTree puts one
 * object record inside a "SHST" chunk, ReadTree reads it into a new root, and ExpectSameObject
 * walks both trees in step. The hand-made records write their fields one by one in the order in
 * which the reader takes them, so a change to the format has to be matched here. A read is judged
 * by its error code, 0 or kErrBadFile, and by what the object holds afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../engine/ArchiveFixture.h"
#include "engine/geometry/Transformable.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"

namespace {

class ObjectStorageTest : public ArchiveTest {
 protected:
  // Writes the root as the project model does: "SHST" "0003" holding one object record.
  void WriteTree(const char* name, GraphicObjectRef& root) {
    // The error is read only after EndChunk, so it also covers closing the chunk. The assertion
    // leaves just this helper; a test that must not go on after a failed write has to wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ChunkStream s(Ref(name), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("SHST"), ChunkTag("0003"));
    ChunkArchiveWriter w(s);
    root.Serialize(&w, ChunkTag("0003"));
    s.EndChunk();
    ASSERT_EQ(s.Error(), 0);
  }
  GraphicObjectRef ReadTree(const char* name, uint16_t* error = nullptr) {
    // Kind 5 is only a starting value. The record's tag decides the final kind: an "OBSG" record
    // turns such a root into kind 3.
    GraphicObjectRef root(5);
    const uint16_t e = ReadChunk(name, [&](ChunkArchive& a) { root.Serialize(&a, ChunkTag("0003")); });
    if (error) *error = e;
    return root;
  }
};

// Compares two objects and then their children, level by level. Shapes are compared by bounds, and
// the cutout also by kind, not point by point. An entry that is empty in both trees still fails
// the first check, so trees with empty entries cannot be compared with this.
void ExpectSameObject(GraphicObject* a, GraphicObject* b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Kind(), b->Kind());
  EXPECT_EQ(a->FrameRect(), b->FrameRect());
  EXPECT_EQ(a->FrameTransform(), b->FrameTransform());
  EXPECT_EQ(a->CutoutRect(), b->CutoutRect());
  EXPECT_EQ(a->CutoutTransform(), b->CutoutTransform());
  EXPECT_EQ(a->GetFrameShape().GetBounds(), b->GetFrameShape().GetBounds());
  EXPECT_EQ(a->GetCutoutShape().Kind(), b->GetCutoutShape().Kind());
  EXPECT_EQ(a->GetCutoutShape().GetBounds(), b->GetCutoutShape().GetBounds());
  EXPECT_EQ(a->HasCutout(), b->HasCutout());
  EXPECT_EQ(a->Opacity(), b->Opacity());
  EXPECT_EQ(a->Feather(), b->Feather());
  EXPECT_TRUE(a->Shadow() == b->Shadow());
  // Fatal, so that the loop never asks for a child that one side lacks.
  ASSERT_EQ(a->ChildCount(), b->ChildCount());
  for (int i = 0; i < a->ChildCount(); ++i)
    ExpectSameObject(GraphicObjectList::At(a->Children(), i).Get(), GraphicObjectList::At(b->Children(), i).Get());
}

TEST_F(ObjectStorageTest, NestedTreeRoundTrip) {
  GraphicObjectRef root(5);
  // Made without a kind; it is stored and read back as kind 4, like the plain GraphicObjectRef(4)
  // objects.
  CompositeObjectRef picture;
  GraphicObjectRef group(3);
  GraphicObjectRef inner(4);
  group->AddChild(inner);
  picture->AddChild(group);
  root->AddChild(picture);
  root->AddChild(GraphicObjectRef(4));
  // Values set after the structure, so that no update from the children replaces them.
  inner->SetFrame(RealRect(0, 0, 120.5, 80.25), RealTransform::Affine(0.5, -0.25, 0.25, 0.5, 12, 7.5));
  ShapeRef cut(new CutoutShape);
  // MoveTo with four points makes the first curve and CurveTo adds the second, which gives the
  // count of 2 checked after reading.
  cut.MoveTo({10, 10}, {20, 0}, {40, 0}, {50, 10});
  cut.CurveTo({60, 20}, {60, 40}, {10, 60});
  inner->SetCutoutShape(cut, RealTransform::Translation(3, 4));
  inner->SetOpacity(1234);
  // The qualified call runs the base class's setter and passes by any override; SetShadow below is
  // called in the same way.
  inner->GraphicObject::SetFeather(300);
  ShadowSpec s;
  s.opacity = 2048;
  s.softness = 100;
  s.colour[0] = 10;
  s.colour[1] = 20;
  s.colour[2] = 30;
  s.colour[3] = 40;
  s.offset = {2.5, -1.75};
  inner->GraphicObject::SetShadow(s);
  group->SetFrame(RealRect(-5, -5, 5, 5), RealTransform());
  WriteTree("t", root);

  const auto bytes = Bytes("t");
  ASSERT_GT(bytes.size(), 24u);
  // A chunk header takes 12 bytes: four of tag, four of version and four more. The headers nested
  // at the start therefore lie at 0, 12 and 24, the third being the shape with which the root's
  // record opens.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "SHST0003");
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 20), "OBSD0003");
  EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 32), "SHAP0002");

  // Starts at 1 so that an error code never stored cannot pass for success.
  uint16_t error = 1;
  GraphicObjectRef back = ReadTree("t", &error);
  EXPECT_EQ(error, 0);
  ExpectSameObject(root.Get(), back.Get());
  // Follows the first child three times: root, picture, group, inner.
  GraphicObjectRef innerBack = GraphicObjectList::At(GraphicObjectList::At(
      GraphicObjectList::At(back->Children(), 0)->Children(), 0)->Children(), 0);
  EXPECT_EQ(innerBack.Kind(), 4);
  EXPECT_EQ(innerBack->GetCutoutShape()->AsBezierPath()->Count(), 2);
  EXPECT_EQ(GraphicObjectList::At(back->Children(), 0).Kind(), 4);  // "OBSL"
  EXPECT_EQ(GraphicObjectList::At(GraphicObjectList::At(back->Children(), 0)->Children(), 0).Kind(), 3);  // "OBSG"
}

// A kind-1 outline is read back whole, and the records after it are read as written.
TEST_F(ObjectStorageTest, TransformableOutlineRoundTrip) {
  GraphicObjectRef root(5);
  GraphicObjectRef text(4);
  GraphicObjectRef after(4);
  root->AddChild(text);
  root->AddChild(after);
  // The ShapeRef made below owns the outline. The raw pointer is still used for the comparisons
  // after reading, which works because text keeps the shape alive until the end of the test.
  TTransformable* outline = new TTransformable;
  outline->rect = RealRect::Raw(0, 0, 50, 20);
  outline->transform = RealTransform::Affine(2, 0, 0, 1, 10, 30);
  outline->GetFontDescription().SetFace(MBString("Courier New"));
  outline->SetAnchor({4, 5});
  text->SetShape(ShapeRef(outline), RealTransform::Translation(1, 2));
  text->SetOpacity(777);
  // The second object has values of its own, so an outline read with the wrong length shows up as
  // wrong values here.
  after->SetFrame(RealRect(0, 0, 8, 9), RealTransform::Translation(40, 50));
  after->SetOpacity(555);
  WriteTree("k1", root);

  uint16_t error = 1;
  GraphicObjectRef back = ReadTree("k1", &error);
  EXPECT_EQ(error, 0);
  ExpectSameObject(root.Get(), back.Get());
  const ShapeRef shape = GraphicObjectList::At(back->Children(), 0)->GetFrameShape();
  ASSERT_EQ(shape.Kind(), 1);
  const TTransformable* read = static_cast<TTransformable*>(shape.Get());
  EXPECT_EQ(read->rect, outline->rect);
  EXPECT_EQ(read->transform, outline->transform);
  EXPECT_EQ(read->anchor, RealPoint(4, 5));
  EXPECT_STREQ(read->font.face.CStr(), "Courier New");
  // From the outline's own transform alone: x runs from 10 to 2 x 50 + 10 = 110 and y from 30 to
  // 20 + 30 = 50. The object's translation by (1, 2) is not part of it.
  EXPECT_EQ(shape.GetBounds(), RealRect::Raw(10, 30, 110, 50));
}

// A version "0002" record has no frame shape: the frame path is rebuilt from the frame
// rectangle; its "0001" shadow has no alpha and whole-unit offsets.
TEST_F(ObjectStorageTest, Version0002RecordRebuildsTheFramePath) {
  WriteChunk("old", [](ChunkArchive& a) {
    ChunkScope* rec = a.OpenChunk(ChunkTag("OBSG"), ChunkTag("0002"));
    RealRect frame(0, 0, 40, 30), cut(5, 5, 35, 25);
    RealTransform t = RealTransform::Translation(100, 200);
    frame.Serialize(&a);
    t.Serialize(&a);
    cut.Serialize(&a);
    t.Serialize(&a);
    ChunkScope* shap = a.OpenChunk(ChunkTag("SHAP"), ChunkTag("0002"));
    // A count of zero: the cutout path has no curves.
    int32_t none = 0;
    a.Int32Alt(&none);
    a.CloseChunk(shap);
    // The cutout rectangle is smaller than the frame while the flag says 0, so the result shows
    // that the stored flag decides and not a comparison of the rectangles.
    int16_t opacity = 3000, feather = 12, hasCutout = 0;
    a.Int16(&opacity);
    a.Int16(&feather);
    a.Int16(&hasCutout);
    ChunkScope* shdw = a.OpenChunk(ChunkTag("SHDW"), ChunkTag("0001"));
    // Opacity, softness, red, green, blue and the two offsets. The record has red first, while in
    // memory red is colour[2]. The archive takes a pointer because the same call also reads, hence
    // the loop variable that can be written to.
    for (int16_t v : {1000, 50, 255, 128, 0, 7, -3}) a.Int16(&v);
    a.CloseChunk(shdw);
    int32_t count = 0;
    a.Int32Alt(&count);
    a.CloseChunk(rec);
  });
  GraphicObjectRef back(5);
  EXPECT_EQ(ReadChunk("old", [&](ChunkArchive& a) { back.Serialize(&a, ChunkTag("0003")); }), 0);
  ASSERT_EQ(back.Kind(), 3);
  EXPECT_EQ(back->FrameRect(), RealRect(0, 0, 40, 30));
  ASSERT_EQ(back->GetFrameShape().Kind(), 2);
  // One curve for each side of the rectangle.
  EXPECT_EQ(back->GetFrameShape()->AsBezierPath()->Count(), 4);
  EXPECT_EQ(back->GetFrameShape().GetBounds(), RealRect(0, 0, 40, 30));
  EXPECT_EQ(back->HasCutout(), 0);  // field 9 replaces the 1 that old records start with
  EXPECT_EQ(back->Opacity(), 3000);
  EXPECT_EQ(back->Shadow().colour[2], 255);
  EXPECT_EQ(back->Shadow().colour[1], 128);
  EXPECT_EQ(back->Shadow().colour[3], 0);
  EXPECT_EQ(back->Shadow().offset, RealPoint(7, -3));
  EXPECT_EQ(back->ChildCount(), 0);
}

TEST_F(ObjectStorageTest, UnknownTagsAndDamagedCounts) {
  // An "OBSx" record reads back as an empty entry of its group.
  WriteChunk("x", [](ChunkArchive& a) {
    GraphicObjectRef group(3);
    group->AddChild(GraphicObjectRef(4));
    group.Serialize(&a, ChunkTag("0003"));
  });
  {
    std::vector<unsigned char> bytes = Bytes("x");
    const std::string all(bytes.begin(), bytes.end());
    // Searching from 20 skips the outer header (12 bytes) and the group's own tag and version (8),
    // so the match is the child's tag.
    const size_t at = all.find("OBSL", 20);
    ASSERT_NE(at, std::string::npos);
    // Only the last letter changes and the stored lengths stay right, so the reader can step over
    // the unknown record and go on behind it.
    bytes[at + 3] = 'x';
    Put("x", bytes);
  }
  GraphicObjectRef back(5);
  EXPECT_EQ(ReadChunk("x", [&](ChunkArchive& a) { back.Serialize(&a, ChunkTag("0003")); }), 0);
  ASSERT_EQ(back.Kind(), 3);
  // The entry stays in the list, empty, instead of being dropped.
  EXPECT_EQ(back->ChildCount(), 1);
  EXPECT_FALSE(GraphicObjectList::At(back->Children(), 0).IsSet());
  EXPECT_FALSE(back->FindChildAt({0, 0}, true).IsSet());
  static_cast<GroupObject*>(back.Get())->UpdateFromChildren();  // empty entries are passed over

  // A child count larger than the record can hold is refused before anything is made.
  WriteChunk("n", [](ChunkArchive& a) {
    GraphicObjectRef group(3);
    group.Serialize(&a, ChunkTag("0003"));
  });
  {
    std::vector<unsigned char> bytes = Bytes("n");
    // The count is the record body's last int32, before the record's trailer.
    const size_t countAt = bytes.size() - (4 + 8) /*TEST end*/ - (4 + 8) /*record end*/ - 4;
    // The count was 0. With 0x7F in its first byte it is at least 127 in either byte order, while
    // no child data follows.
    bytes[countAt] = 0x7F;
    Put("n", bytes);
  }
  GraphicObjectRef damaged(5);
  EXPECT_EQ(ReadChunk("n", [&](ChunkArchive& a) { damaged.Serialize(&a, ChunkTag("0003")); }), kErrBadFile);
  // The tag had already made the group when the count was refused, so a group without children is
  // what remains.
  EXPECT_EQ(damaged.Kind(), 3);
  EXPECT_EQ(damaged->ChildCount(), 0);
}

// Shadow records whose values no shadow can have are refused as a damaged file and leave no
// shadow; the no-shadow record and a sound one are read as they are.
TEST_F(ObjectStorageTest, ShadowRecordsOutsideTheirRangesAreRefused) {
  struct Case {
    int16_t fields[6];  // opacity, edge, red, green, blue, fourth byte
    double x, y;
    bool sound;
  };
  const double nan = std::nan("");
  // The refused rows are one step or one field away from valid ones: 4097 is just over full
  // opacity, and -1 is accepted together with an edge of -1 but not with 1228. Colours are stored
  // as 16-bit values yet must fit a byte, and offsets must be finite.
  const Case cases[] = {
      {{-1, -1, 0, 0, 0, 255}, -300, -300, true},
      {{4096, 0, 255, 10, 0, 0}, 2.5, -7, true},
      {{4097, 100, 0, 0, 0, 0}, 1, 1, false},
      {{2048, -2, 0, 0, 0, 0}, 1, 1, false},
      {{-1, 1228, 0, 0, 0, 0}, 1, 1, false},
      {{2048, 1228, 256, 0, 0, 0}, 1, 1, false},
      {{2048, 1228, 0, 0, 0, -1}, 1, 1, false},
      {{2048, 1228, 0, 0, 0, 0}, nan, 1, false},
      {{2048, 1228, 0, 0, 0, 0}, 1, HUGE_VAL, false},
  };
  for (const Case& c : cases) {
    WriteChunk("shadow", [&](ChunkArchive& a) {
      ChunkScope* shdw = a.OpenChunk(ChunkTag("SHDW"), ChunkTag("0003"));
      for (int16_t v : c.fields) a.Int16(&v);
      double x = c.x, y = c.y;
      a.Real(&x);
      a.Real(&y);
      a.CloseChunk(shdw);
    });
    ShadowSpec read;
    // A value from before the read, so that a refused record has to clear the shadow and cannot
    // pass by leaving it untouched.
    read.opacity = 7;
    const uint16_t error = ReadChunk("shadow", [&](ChunkArchive& a) {
      ChunkScope* shdw = a.OpenChunk(ChunkTag("SHDW"), ChunkTag("0003"));
      if (shdw->IsChunk()) read.Serialize(&a, shdw->Version());
      a.CloseChunk(shdw);
    });
    SCOPED_TRACE(testing::Message() << c.fields[0] << " " << c.fields[1] << " " << c.fields[2] << " " << c.x);
    if (c.sound) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(read.opacity, c.fields[0]);
      EXPECT_EQ(read.colour[2], c.fields[2]);
      EXPECT_EQ(read.offset, RealPoint(c.x, c.y));
    } else {
      EXPECT_EQ(error, kErrBadFile);
      EXPECT_FALSE(read.IsSet());
    }
  }
}

}  // namespace

// Groups nested as deep as the reader follows read back whole; one level more makes the read fail
// as a damaged file (the open and the insertion then say so) rather than give a tree cut short.
TEST_F(ObjectStorageTest, GroupsNestedPastTheReadersDepthFailAsDamaged) {
  struct Case {
    int groups;
    uint16_t error;
  };
  // 126 and 127 lie on either side of the limit, and 1000 is far beyond it. Writing has no such
  // limit: WriteTree has to succeed for all three.
  for (const Case c : {Case{126, 0}, Case{127, kErrBadFile}, Case{1000, kErrBadFile}}) {
    SCOPED_TRACE(c.groups);
    GraphicObjectRef root(5);
    // A second handle to the root that moves inward. The groups it leaves behind are kept alive by
    // their parents' lists.
    GraphicObjectRef outer = root;
    for (int i = 0; i < c.groups; ++i) {
      GraphicObjectRef group(3);
      outer->AddChild(group);
      outer = group;
    }
    outer->AddChild(GraphicObjectRef(2));
    ASSERT_NO_FATAL_FAILURE(WriteTree("deep", root));
    uint16_t error = 1;
    GraphicObjectRef back = ReadTree("deep", &error);
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      int depth = 0;
      for (GraphicObjectRef o = back; o.IsSet() && o->ChildCount() > 0; o = GraphicObjectList::At(o->Children(), 0))
        ++depth;
      // The loop counts only objects that have children: the root and the groups, 127 for 126
      // groups. A tree cut short would give less.
      EXPECT_EQ(depth, c.groups + 1);
    }
  }
}
