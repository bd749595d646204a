// The photo object: its layers in drawing order with their strengths, the shadow rule, placing a
// first and a replacing picture, modifiers, copies and its record in a project file.
#include <gtest/gtest.h>

#include <memory>

#include "../engine/MemoryGridTable.h"
#include "../engine/ArchiveFixture.h"
#include "engine/images/Picture.h"
#include "engine/render/Calque.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/render/RasterTextDrawable.h"
#include "engine/render/GridCodecs.h"

namespace {

// Crop edges are held in 4096ths of a pixel: a 400 x 200 picture gets the edges 1638400 and
// 819200, and a side of 524288 or more would overflow the int32 product. The result is a raw
// pointer. The tests hand it to SetPicture and delete it themselves only where the picture is
// refused.
TImagePicture* Picture(int32_t w, int32_t h) {
  auto* p = new TImagePicture(nullptr, nullptr, FicNom(), true);
  p->SetCropRect(0, 0, w * 4096, h * 4096, false);
  return p;
}

RealPoint Apply(const RealTransform& t, double x, double y) { return t.MapPoint(RealPoint(x, y)); }

// The base fixture is set up first and torn down last, so the grid scratch memory lives only
// inside its lifetime.
class LayeredImageObjectTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    InstallLayeredImageObjects();
    AllocateGridScratch();
  }
  void TearDown() override {
    FreeGridScratch();
    ArchiveTest::TearDown();
  }
  // A photo object whose frame and cutout cover (0, 0)-(100, 100) on the page.
  GraphicObjectRef Photo() {
    GraphicObjectRef o(2);
    o->SetFrame(RealRect(0, 0, 100, 100), RealTransform());
    return o;
  }
  // A cutout outline (the kind that makes masks) over the same square.
  static void CutOut(const GraphicObjectRef& o) {
    // The rectangle path is only the source for the CutoutShape and is deleted when this returns;
    // the new shape belongs to the ShapeRef around it.
    std::unique_ptr<BezierPath> square(BezierPath::MakeRectangle(RealRect(0, 0, 100, 100)));
    o->SetCutoutShape(ShapeRef(new CutoutShape(*square)), RealTransform());
  }
  // An unchecked cast, valid only for a set object of kind 2. Objects that come from Clone or from
  // a record therefore have their kind asserted before they are passed here.
  static LayeredImageObject* L(const GraphicObjectRef& o) { return static_cast<LayeredImageObject*>(o.Get()); }
  // Opacity counts in 4096ths: 2048 is half and 4096 is full.
  static ShadowSpec Shadow(int16_t opacity) {
    ShadowSpec s;
    s.opacity = opacity;
    s.softness = 0;
    s.offset = RealPoint(6, 8);
    s.colour[2] = 200;  // red
    return s;
  }
  MemoryGridTable table;
};

TEST_F(LayeredImageObjectTest, NewObjectHasOnlyItsEmptyImageLayer) {
  GraphicObjectRef o = Photo();
  ASSERT_TRUE(o.IsSet());
  EXPECT_EQ(o->Kind(), 2);
  LayerList list;
  o->CollectLayers(&list, 4096);
  ASSERT_EQ(list.Count(), 1);
  // The image layer is listed even while it is empty (kind 0), whereas an empty shadow layer is
  // left out; otherwise the count would be 2.
  EXPECT_EQ(list.At(0), L(o)->imageLayer);
  EXPECT_EQ(list.At(0).Kind(), 0);
  // RectHit goes by the rectangle, which covers (50, 50). HitTest and GetBounds go by the picture,
  // so without one there is no hit and the bounds are empty despite the 100 x 100 frame.
  EXPECT_TRUE(o->RectHit(RealPoint(50, 50), false));
  EXPECT_FALSE(o->HitTest(RealPoint(50, 50), false));
  EXPECT_EQ(o->GetBounds(), RealRect(0, 0, 0, 0));
  EXPECT_FALSE(o->HasPicture());
}

TEST_F(LayeredImageObjectTest, ShadowCountsAsNoneOnlyWhenEveryFieldMatches) {
  struct Case {
    const char* what;
    ShadowSpec shadow;
    bool none;
  };
  // The specs start from their default values and change one field, so the first one can count as
  // no shadow only if the defaults equal ShadowSpec::None() in the other fields.
  ShadowSpec nearOffset, alpha, offset;
  // Doubles near 300 lie about 5.7e-14 apart, so adding 1e-13 really changes the value, and the
  // case tests the tolerance rather than plain equality.
  nearOffset.offset = RealPoint(-300.0, -300.0 + 1e-13);
  alpha.colour[3] = 254;
  offset.offset = RealPoint(-300.0, -299.0);
  for (const Case& c : {Case{"none", ShadowSpec::None(), true}, Case{"offset within 1e-12", nearOffset, true},
                        Case{"alpha", alpha, false}, Case{"offset", offset, false}})
    EXPECT_EQ(LayeredImageObject::IsNoShadow(c.shadow), c.none) << c.what;
}

TEST_F(LayeredImageObjectTest, LayersGoShadowImageModifiersWithTheirStrengths) {
  GraphicObjectRef o = Photo();
  CutOut(o);
  // Both strengths are half. The image is then drawn at 4096 x 2048 / 4096 = 2048, and the shadow,
  // which takes the object's opacity as well as its own, at 2048 x 2048 / 4096 = 1024.
  o->SetOpacity(2048);
  o->SetShadow(Shadow(2048));
  LayeredImageObject* p = L(o);
  ASSERT_NE(p->shadowLayer.Kind(), 0);
  TCalque* shadow = LayeredImageObject::ContentOf(p->shadowLayer);
  ASSERT_NE(shadow, nullptr);
  ColorValue c;
  ASSERT_TRUE(shadow->GetColour(c));
  EXPECT_EQ(c.Red(), 200);
  EXPECT_NE(shadow->GetMask(), nullptr);  // the cutout, moved by the offset

  auto* fill = new TFillCalque();
  fill->SetSource(new TPyramidFilter());
  p->SetImageLayer(LayerRef::FromContent(fill));
  p->AddModifier(LayerRef::FromContent(new TFillCalque()));
  LayerList list;
  o->CollectLayers(&list, 4096);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.At(0), p->shadowLayer);
  EXPECT_EQ(list.At(1), p->imageLayer);
  EXPECT_EQ(list.At(2), p->GetLastModifier());
  EXPECT_EQ(LayeredImageObject::ContentOf(p->imageLayer)->inUse, 2048);
  EXPECT_EQ(shadow->inUse, 1024);

  // Under a half-opaque parent both halve again.
  LayerList half;
  // CollectLayers writes the strengths into the layer contents themselves, so this call replaces
  // the values checked above, also for the contents that the first list refers to.
  o->CollectLayers(&half, 2048);
  EXPECT_EQ(LayeredImageObject::ContentOf(p->imageLayer)->inUse, 1024);
  EXPECT_EQ(shadow->inUse, 512);

  // This empties the shadow layer from which the pointer shadow was taken, so that pointer must
  // not be read from here on.
  o->SetShadow(ShadowSpec::None());
  EXPECT_EQ(p->shadowLayer.Kind(), 0);
  LayerList without;
  o->CollectLayers(&without, 4096);
  // The image and the one modifier remain.
  EXPECT_EQ(without.Count(), 2);
}

TEST_F(LayeredImageObjectTest, FirstPictureCoversTheCutoutAndKeepsItsOutline) {
  GraphicObjectRef o = Photo();
  LayeredImageObject* p = L(o);
  // Added before the picture so that the check further down can show that SetPicture drops
  // existing modifiers.
  p->AddModifier(LayerRef::FromContent(new TFillCalque()));
  TImagePicture* picture = Picture(400, 200);
  // To cover the 100 x 100 cutout the larger of 100 / 400 and 100 / 200 is used, 0.5. The smaller,
  // 0.25, would leave the cutout half empty in height.
  p->SetPicture(picture, nullptr, false);
  ASSERT_TRUE(p->HasPicture());
  TImagePicture* got = nullptr;
  RealTransform toPicture;
  p->GetPictureInfo(&got, &toPicture);
  EXPECT_EQ(got, picture);
  // Scale 0.5: 200 x 100 page units centred on the cutout, its left edge 50 units left of it.
  EXPECT_EQ(o->FrameRect(), RealRect(0, 0, 400, 200));
  const RealPoint topLeft = Apply(o->FrameTransform(), 0, 0), bottomRight = Apply(o->FrameTransform(), 400, 200);
  EXPECT_NEAR(topLeft.x, -50, 1e-4);
  EXPECT_NEAR(topLeft.y, 0, 1e-4);
  EXPECT_NEAR(bottomRight.x, 150, 1e-4);
  EXPECT_NEAR(bottomRight.y, 100, 1e-4);
  // The content maps the page back to picture pixels.
  const RealPoint back = Apply(toPicture, 150, 100);
  // The inverse of the placement: (150 + 50) / 0.5 = 400 and 100 / 0.5 = 200.
  EXPECT_NEAR(back.x, 400, 1e-3);
  EXPECT_NEAR(back.y, 200, 1e-3);
  // The old outline became the cutout: still (0, 0)-(100, 100) on the page.
  EXPECT_TRUE(o->HasCutout());
  // The cutout rectangle is in the cutout's own coordinates, so it has to go through the cutout
  // transform before it can be compared with page positions.
  const RealRect cut = o->CutoutTransform().MapRect(o->CutoutRect());
  EXPECT_NEAR(cut.left, 0, 1e-4);
  EXPECT_NEAR(cut.right, 100, 1e-4);
  EXPECT_NEAR(cut.bottom, 100, 1e-4);
  EXPECT_EQ(p->modifiers.Count(), 0);
  // The picture-through-a-shape content, which takes retouch strokes.
  EXPECT_EQ(LayeredImageObject::ContentOf(p->imageLayer)->kind, 1);
  int32_t touched[4] = {};
  // The checks are bounds and not equalities, because the reported area may reach beyond the two
  // end points.
  ASSERT_TRUE(p->ContentMapSpan(RealPoint(20, 20), RealPoint(40, 20), 2000, touched));
  EXPECT_LE(touched[0], 20);
  EXPECT_GE(touched[2], 40);
  float l = 0, t = 0, r = 0, b = 0;
  EXPECT_TRUE(p->GetContentFloats(l, t, r, b));
  EXPECT_FALSE(p->SetContentFloats(l, t, r, b));  // nothing left to take back
}

TEST_F(LayeredImageObjectTest, ReplacingAPictureKeepsItsCentreAndHalfPerimeter) {
  GraphicObjectRef o = Photo();
  LayeredImageObject* p = L(o);
  p->SetPicture(Picture(400, 200), nullptr, false);
  // The 400 x 200 picture lies at scale 0.5 with its left edge at -50, so its middle (200, 100)
  // falls on (50, 50) of the page.
  const RealPoint oldCentre = Apply(o->FrameTransform(), 200, 100);
  p->AddModifier(LayerRef::FromContent(new TFillCalque()));
  TImagePicture* next = Picture(300, 300);
  p->SetPicture(next, nullptr, false);
  TImagePicture* got = nullptr;
  RealTransform toPicture;
  p->GetPictureInfo(&got, &toPicture);
  EXPECT_EQ(got, next);
  EXPECT_EQ(o->FrameRect(), RealRect(0, 0, 300, 300));
  const RealPoint newCentre = Apply(o->FrameTransform(), 150, 150);
  EXPECT_NEAR(newCentre.x, oldCentre.x, 1e-4);
  EXPECT_NEAR(newCentre.y, oldCentre.y, 1e-4);
  // 600 / 600: one new pixel is one old pixel, half a page unit.
  const RealPoint right = Apply(o->FrameTransform(), 151, 150);
  // The scale tells the two placement rules apart: fitting the 300 x 300 picture to the cutout
  // afresh would give 100 / 300, about 0.33, instead of the 0.5 carried over from the old picture.
  EXPECT_NEAR(right.x - newCentre.x, 0.5, 1e-6);
  // The page-to-picture transform has to follow the new placement too; one left from the old
  // picture would give (200, 100) here.
  const RealPoint back = Apply(toPicture, newCentre.x, newCentre.y);
  EXPECT_NEAR(back.x, 150, 1e-3);
  EXPECT_NEAR(back.y, 150, 1e-3);
  EXPECT_EQ(p->modifiers.Count(), 0);
}

TEST_F(LayeredImageObjectTest, ARefusedPictureStillDropsTheModifiers) {
  GraphicObjectRef o = Photo();
  LayeredImageObject* p = L(o);
  auto* fill = new TFillCalque();  // a colour box refuses pictures
  fill->SetSource(new TPyramidFilter());
  p->SetImageLayer(LayerRef::FromContent(fill));
  p->AddModifier(LayerRef::FromContent(new TFillCalque()));
  // A copy of the current hooks in which only make is changed. With the present content refusing
  // the picture and make returning null, SetPicture finds no content that could hold it.
  PictureContentHooks refusing = GetPictureContentHooks();
  refusing.make = [] { return static_cast<TCalque*>(nullptr); };
  SetPictureContentHooks(refusing);
  // The object does not take a refused picture, so the test keeps ownership and deletes it.
  std::unique_ptr<TImagePicture> picture(Picture(10, 10));
  const RealRect before = o->FrameRect();
  p->SetPicture(picture.get(), nullptr, false);
  // Refusal leaves the frame and the image content as they were; the modifiers are the one thing
  // lost.
  EXPECT_EQ(o->FrameRect(), before);
  EXPECT_EQ(LayeredImageObject::ContentOf(p->imageLayer), fill);
  EXPECT_EQ(p->modifiers.Count(), 0);
  // The hooks belong to no single object, so the refusing make would otherwise stay in force after
  // this test.
  InstallLayeredImageObjects();
}

TEST_F(LayeredImageObjectTest, ModifierListEdges) {
  GraphicObjectRef o = Photo();
  LayeredImageObject* p = L(o);
  // On an empty list the last modifier is a layer of kind 0, and removing it does nothing.
  EXPECT_EQ(p->GetLastModifier().Kind(), 0);
  p->RemoveLastModifier();
  EXPECT_EQ(p->modifiers.Count(), 0);
  const LayerRef a = LayerRef::FromContent(new TFillCalque()), b = LayerRef::FromContent(new TFillCalque()),
                 c = LayerRef::FromContent(new TFillCalque());
  p->AddModifier(a);
  p->AddModifier(b);
  EXPECT_EQ(p->GetLastModifier(), b);
  // Replacing swaps the last entry in place: b goes, the count stays 2, and the removal below
  // uncovers a.
  p->ReplaceLastModifier(c);
  EXPECT_EQ(p->modifiers.Count(), 2);
  EXPECT_EQ(p->GetLastModifier(), c);
  p->RemoveLastModifier();
  EXPECT_EQ(p->GetLastModifier(), a);
}

TEST_F(LayeredImageObjectTest, CloneHasItsOwnLayersAndSharesTheAttachment) {
  GraphicObjectRef o = Photo();
  CutOut(o);
  LayeredImageObject* p = L(o);
  o->SetShadow(Shadow(4096));
  p->AddModifier(LayerRef::FromContent(new TFillCalque()));
  auto* attachment = new TRefObject();
  p->SetAttachment(attachment);
  {
    // The inner block limits the life of the copy, so that the count after it shows the copy
    // giving its reference back.
    GraphicObjectRef copy = o->Clone();
    ASSERT_EQ(copy->Kind(), 2);
    LayeredImageObject* q = L(copy);
    // Layers are duplicated, so a change to the copy's layers does not reach the original. The
    // attachment is the same object in both.
    EXPECT_NE(q->imageLayer, p->imageLayer);
    EXPECT_NE(q->shadowLayer, p->shadowLayer);
    EXPECT_NE(q->shadowLayer.Kind(), 0);
    ASSERT_EQ(q->modifiers.Count(), 1);
    EXPECT_NE(q->modifiers.At(0), p->modifiers.At(0));
    EXPECT_EQ(q->GetAttachment(), attachment);
    // One reference for each photo object; the raw pointer held by the test is not counted.
    EXPECT_EQ(attachment->RefCount(), 2);
  }
  EXPECT_EQ(attachment->RefCount(), 1);
}

TEST_F(LayeredImageObjectTest, RecordKeepsLayersAndSeparateShapes) {
  GraphicObjectRef o = Photo();
  CutOut(o);
  o->SetShadow(Shadow(3000));
  L(o)->AddModifier(LayerRef::FromContent(new TFillCalque()));
  WriteChunk("photo", [&](ChunkArchive& a) { o.Serialize(&a, ChunkTag("0003")); });
  // The handle starts without a kind; the record's tag decides which object is made.
  GraphicObjectRef back;
  EXPECT_EQ(ReadChunk("photo", [&](ChunkArchive& a) { back.Serialize(&a, ChunkTag("0003")); }), 0);
  ASSERT_EQ(back.Kind(), 2);
  LayeredImageObject* q = L(back);
  EXPECT_NE(q->shadowLayer.Kind(), 0);
  EXPECT_EQ(q->modifiers.Count(), 1);
  EXPECT_TRUE(back->Shadow() == o->Shadow());
  EXPECT_EQ(back->FrameRect(), o->FrameRect());
  // Both outlines cover the same square, so comparing bounds would not show whether one shape
  // object had been put in both places.
  EXPECT_NE(back->GetFrameShape(), back->GetCutoutShape());
}

// A text keeps its description in its record: read back, the object carries the text again over the
// same frame rectangle and transform, and its frame is the rectangle again. A photo reads back with
// no text.
TEST_F(LayeredImageObjectTest, RecordKeepsTheTextOfATextObject) {
  GraphicObjectRef o(2);
  const RealTransform placed = RealTransform::Affine(0.5, 0, 0, 0.5, 12, 7);
  o->SetFrame(RealRect(-6, -6, 90, 40), placed);
  // Neither the transform nor the rectangle of the text is set here. The values expected after
  // reading are those given to SetFrame.
  auto* text = new RasterTextDrawable;
  text->font.SetLineCount(2);
  text->font.SetLine(0, MBString("First line"));
  text->font.SetLine(1, MBString("second"));
  text->font.SetFace(MBString("Courier New"));
  text->font.SetSize(36);
  text->pending = false;
  L(o)->SetAttachment(text);
  GraphicObjectRef photo = Photo();
  // The photo goes through the same steps as a counter-example: an object written without a text
  // must not gain one.
  for (GraphicObjectRef* object : {&o, &photo}) {
    SCOPED_TRACE(object == &o ? "text" : "photo");
    WriteChunk("object", [&](ChunkArchive& a) { object->Serialize(&a, ChunkTag("0003")); });
    GraphicObjectRef back;
    ASSERT_EQ(ReadChunk("object", [&](ChunkArchive& a) { back.Serialize(&a, ChunkTag("0003")); }), 0);
    ASSERT_EQ(back.Kind(), 2);
    EXPECT_EQ(back->FrameRect(), (*object)->FrameRect());
    EXPECT_EQ(back->FrameTransform(), (*object)->FrameTransform());
    EXPECT_EQ(back->GetFrameShape().Kind(), 2);
    EXPECT_EQ(back->GetFrameShape().GetBounds(), (*object)->FrameRect());
    // The cast gives null for a missing attachment as well as for one of another class, so it
    // answers only whether there is a text.
    const auto* read = dynamic_cast<RasterTextDrawable*>(L(back)->GetAttachment());
    if (object == &photo) {
      EXPECT_EQ(read, nullptr);
      continue;
    }
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->font.LineCount(), 2);
    EXPECT_STREQ(read->font.Line(0).CStr(), "First line");
    EXPECT_STREQ(read->font.Line(1).CStr(), "second");
    EXPECT_STREQ(read->font.face.CStr(), "Courier New");
    EXPECT_EQ(read->font.size, 36);
    EXPECT_EQ(read->transform, placed);
    EXPECT_EQ(read->rect, o->FrameRect());
    EXPECT_FALSE(read->pending);
    // Writing did not change the object written.
    EXPECT_EQ(o->GetFrameShape().Kind(), 2);
  }
}

}  // namespace
