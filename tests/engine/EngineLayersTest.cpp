// Layer lists holding the engine's own contents: written to a file, read back, cloned.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ArchiveFixture.h"
#include "engine/MemoryGridTable.h"
#include "engine/render/Layers.h"
#include "engine/render/FillCalque.h"
#include "engine/render/ImageCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/ShapedPictureCalque.h"

namespace {

// Layer contents are made and read through hooks, which have to be installed before a test creates
// its first layer. The grid table stands in for the stored grids that the chunks refer to by
// number.
class EngineLayersTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    SetLayerContentHooks(EngineLayerContentHooks());
  }
  // The ref must hold a VOXALayer, as a layer list has no content of this sort. The pointer is
  // borrowed from the layer.
  static TCalque* Content(const LayerRef& r) { return r->AsVOXALayer()->Content(); }
  // The scale 0.125 maps 8 page units onto the single full cell, so the shape covers page 0 to 8
  // both ways: x = 4 falls at 0.5 in the cell, x = 12 at 1.5, outside it. The caller owns the
  // returned fill.
  static TFillCalque* RedFill() {
    auto* f = new TFillCalque();
    ColorValue c;
    c.Set(200, 10, 20);
    f->SetColour(c);
    auto* g = new TCellGrid(1, 1);
    g->MarkFull(0, 0);
    f->SetSource(new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, 0, 0, 0, 0)));
    return f;
  }
  static TImageCalque* Image(uint8_t flavour) {
    auto* c = new TImageCalque();
    c->flavour = flavour;
    return c;
  }
  // Grids are found again by the index they were stored under.
  void StoreGrids() {
    for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].stored = int32_t(i + 1);
  }
  MemoryGridTable table;
};

TEST_F(EngineLayersTest, NewLayersGetTheContentOfTheirType) {
  // Several types share one content kind: 9 and 11 give kind 1, 10 and 13 give kind 2. Types 0, 2
  // and 16 get an empty content of kind -1 rather than a null pointer.
  struct Case { int32_t type; int kind; bool placeholder; } cases[] = {
      {0, -1, false}, {2, -1, true}, {3, 0, false}, {5, 6, false}, {4, 5, false},
      {9, 1, false}, {11, 1, false}, {10, 2, false}, {13, 2, false}, {16, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VOXALayer layer(c.type, 0);
    TCalque* content = layer.Content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->kind, c.kind);
    if (c.kind < 0) {
      // The empty contents are no contents of a render list and take no colour of their own.
      EXPECT_EQ(content->AsCalque(), nullptr);
      EXPECT_TRUE(content->IsEmpty());
      // Type 2 differs from the other empty contents here: it reports a colour and accepts one,
      // and its Query8 answer is the opposite of theirs.
      EXPECT_EQ(content->HasColour(), c.placeholder);
      ColorValue colour;
      EXPECT_EQ(content->SetColour(colour), c.placeholder);
      EXPECT_EQ(content->Query8(), !c.placeholder);
      EXPECT_FALSE(content->SetMask(nullptr));
    } else {
      EXPECT_EQ(content->AsCalque(), content);
    }
  }
}

TEST_F(EngineLayersTest, ListWithRealContentsRoundTrips) {
  LayerList list;
  list.Append(LayerRef::FromContent(RedFill()));
  list.Append(LayerRef::FromContent(Image(1)));
  list.Append(LayerRef::FromContent(Image(0)));
  list.Append(LayerRef::Create(2, 0));  // placeholders are not stored
  list.Append(LayerRef::Create(0, 0));  // the empty content writes no chunk
  auto* shaped = new TShapedPictureCalque();
  std::unique_ptr<TFillCalque> shapeOf(RedFill());
  // The fill still owns its shape and is destroyed at the end of the test, so the picture is given
  // a copy of the chain.
  shaped->SetSource(shapeOf->shape->CloneChain());
  list.Append(LayerRef::FromContent(shaped));
  EXPECT_EQ(list.At(1).Kind(), 13);
  EXPECT_EQ(list.At(2).Kind(), 10);
  WriteChunk("l", [&](ChunkArchive& a) { a.LayerList(&list); });
  StoreGrids();

  LayerList back;
  ASSERT_EQ(ReadChunk("l", [&](ChunkArchive& a) { a.LayerList(&back); }), 0);
  // Six layers went in and five come back, because the placeholder is dropped. Entries after it
  // move down by one: the empty layer is now at 3 and the shaped picture at 4.
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.At(0).Kind(), 3);
  auto* fill = dynamic_cast<TFillCalque*>(Content(back.At(0)));
  ASSERT_NE(fill, nullptr);
  EXPECT_TRUE(fill->readOk);
  EXPECT_EQ(fill->colour.Red(), 200);
  EXPECT_EQ(fill->colour.Blue(), 20);
  ASSERT_NE(fill->shape, nullptr);
  EXPECT_TRUE(fill->HitTest(4, 4));
  EXPECT_FALSE(fill->HitTest(12, 4));
  for (int i : {1, 2}) {
    auto* image = dynamic_cast<TImageCalque*>(Content(back.At(i)));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->readOk);
    EXPECT_EQ(image->flavour, i == 1 ? 1 : 0);
  }
  EXPECT_EQ(back.At(1).Kind(), 13);
  EXPECT_EQ(back.At(3).Kind(), 0);
  // Although no content chunk was written for this layer, reading gives it an empty content object
  // again.
  EXPECT_EQ(Content(back.At(3))->kind, -1);
  EXPECT_EQ(back.At(4).Kind(), 9);
  auto* picture = dynamic_cast<TShapedPictureCalque*>(Content(back.At(4)));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->readOk);
  EXPECT_TRUE(picture->HitTest(4, 4));
}

// A version "0001" layer record has no type: it comes from its content, for an image content
// from its flavour.
TEST_F(EngineLayersTest, OldLayerRecordTakesItsTypeFromTheImageFlavour) {
  for (uint8_t flavour : {0, 1}) {
    SCOPED_TRACE(int(flavour));
    WriteChunk("old", [&](ChunkArchive& a) {
      ChunkStream& s = a.Stream();
      s.BeginChunk(ChunkTag("LAYL"), ChunkTag("0001"));
      s.BeginChunk(ChunkTag("LAYF"), ChunkTag("0001"));
      GenLayer* header = new VOXALayer(0);
      LayerRef keep(header);
      header->SetName("photo");
      // The qualified call bypasses the virtual override, so just the GenLayer part of the record
      // is written and the image chunk follows directly, with no type in between.
      header->GenLayer::Write(s);
      TImageCalque image;
      image.flavour = flavour;
      image.WriteChunk(s);
      s.EndChunk();
      s.EndChunk();
    });
    LayerList back;
    ASSERT_EQ(ReadChunk("old", [&](ChunkArchive& a) { a.LayerList(&back); }), 0);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.At(0).Kind(), flavour ? 13 : 10);
    EXPECT_STREQ(Str255(back.At(0)->Name()).CStr(), "photo");
  }
}

TEST_F(EngineLayersTest, ClonesOwnTheirContentsAndWordsReachRealContentsOnly) {
  LayerList list;
  list.Append(LayerRef::FromContent(RedFill()));
  list.Append(LayerRef::Create(0, 0));
  // The ref keeps the cloned list alive; the copied pointer below is borrowed from it.
  LayerRef copy = LayerRef(list.Clone());
  LayerList* copied = copy->AsLayerList();
  ASSERT_NE(copied, nullptr);
  TCalque* original = Content(list.At(0));
  TCalque* cloned = Content(copied->At(0));
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, original);
  EXPECT_NE(static_cast<TFillCalque*>(cloned)->shape, static_cast<TFillCalque*>(original)->shape);
  EXPECT_EQ(static_cast<TFillCalque*>(cloned)->colour.Green(), 10);
  EXPECT_NE(Content(copied->At(1)), Content(list.At(1)));
  EXPECT_EQ(Content(copied->At(1))->kind, -1);

  list.SetContentInUse(1);
  list.SetContentMark(7);
  EXPECT_EQ(original->inUse, 1);
  // The mark 7 arrives as 1, so the content keeps it as a flag and not as the number given.
  EXPECT_EQ(original->biasedMask, 1);
  EXPECT_EQ(Content(list.At(1))->inUse, 0);
  EXPECT_EQ(Content(list.At(1))->biasedMask, 0);
  EXPECT_EQ(cloned->inUse, 0);
  // The original list goes first; the clone still draws its own shape.
  list.Remove(list.At(0));
  // The point (2, 2) lies at 0.25 in the cell, so the hit needs the clone's own shape and grid to
  // have survived the removal.
  EXPECT_TRUE(cloned->HitTest(2, 2));
}

}  // namespace
