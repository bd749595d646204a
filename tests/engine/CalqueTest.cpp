// The content factory and the operations every content shares.
#include <gtest/gtest.h>

#include "engine/render/RedEyeCorrection.h"

#include <memory>

#include "engine/MemoryGridTable.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"

namespace {

ChunkInfo Header(const char (&tag)[5]) {
  ChunkInfo info;
  info.tag = ChunkTag(tag);
  info.version = ChunkTag("0001");
  return info;
}

class Registered : public TCalque {
 public:
  explicit Registered(int32_t k) : TCalque(k) {}
  bool IsEmpty() const override { return true; }
};
TCalque* MakeRedEye() { return new Registered(4); }

TEST(CalqueFactory, TagsAndIndexes) {
  std::unique_ptr<OperatorBase> fill(CreateCalque(Header("Q001")));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->AsCalque()->kind, 0);
  // Outside the range, the gap inside it, "Q0E2" and unregistered kinds yield none.
  for (const char* tag : {"Q000", "Q005", "Q008", "Q0E2", "Q05a", "QQQQ"})
    EXPECT_EQ(CreateCalque(Header(reinterpret_cast<const char(&)[5]>(*tag))), nullptr) << tag;
  // A registered maker replaces the red-eye content's own for its index until it is put back.
  RegisterCalqueMaker(4, MakeRedEye);
  std::unique_ptr<OperatorBase> redEye(CreateCalque(Header("Q05b")));
  ASSERT_NE(redEye, nullptr);
  EXPECT_EQ(redEye->AsCalque()->kind, 4);
  EXPECT_EQ(dynamic_cast<RedEyeCorrection*>(redEye.get()), nullptr);
  RegisterCalqueMaker(4, nullptr);
  EXPECT_EQ(CreateCalque(Header("Q05b")), nullptr);
  RegisterCalqueMaker(4, []() -> TCalque* { return new RedEyeCorrection(); });
  EXPECT_EQ(CreateCalqueByIndex(-1), nullptr);
  EXPECT_EQ(CreateCalqueByIndex(7), nullptr);
}

TEST(CalqueBase, MaskModesAndTakingMasks) {
  MemoryGridTable table;
  TFillCalque c;
  EXPECT_TRUE(c.SetMaskMode(0));  // already the mode
  EXPECT_FALSE(c.SetMaskMode(1));
  EXPECT_FALSE(c.SetMaskMode(2));
  auto* g = new TCellGrid(1, 1);
  g->MarkFull(0, 0);
  c.SetMask(new TPyramidFilter(g, PerspectiveMatrix()));
  c.mask->next = new TPyramidFilter();
  EXPECT_EQ(c.GetMaskMode(), 1);
  EXPECT_TRUE(c.SetMaskMode(2));
  EXPECT_EQ(c.mask->mode, 2);
  EXPECT_EQ(c.mask->next->mode, 2);
  EXPECT_TRUE(c.SetMaskMode(0));
  EXPECT_EQ(c.GetMaskMode(), 0);
  EXPECT_TRUE(c.SetMaskMode(1));
  EXPECT_EQ(c.mask->mode, 0);

  // Cloning clones the mask (the grid shared, one more reference) and links into no list.
  c.next = &c;
  std::unique_ptr<OperatorBase> copy(c.Clone());
  TCalque* k = copy->AsCalque();
  ASSERT_NE(k->mask, nullptr);
  EXPECT_NE(k->mask, c.mask);
  EXPECT_EQ(k->mask->GridId(), c.mask->GridId());
  EXPECT_EQ(table.entries[0].refs, 2);
  EXPECT_EQ(k->next, nullptr);
  c.next = nullptr;

  // Taking the other's mask into this mask; refused combinations.
  TFillCalque other;
  EXPECT_EQ(other.CanTakeFrom(1, &c, 1), 0);
  EXPECT_EQ(other.CanTakeFrom(0, &c, 0), 0);  // both source kind 1
  EXPECT_EQ(other.CanTakeFrom(2, &c, 0), 1);
  EXPECT_TRUE(other.TakeFrom(1, &c, 1));
  ASSERT_NE(other.mask, nullptr);
  EXPECT_EQ(table.entries[0].refs, 3);
  EXPECT_FALSE(other.TakeFrom(3, &c, 1));
}

TEST(CalqueBase, HitTestThroughMask) {
  MemoryGridTable table;
  TFillCalque c;
  c.SetSource(new TPyramidFilter());
  auto* g = new TCellGrid(1, 2);
  g->MarkFull(0, 0);  // page [0, 4) covered, [4, 8) empty
  c.SetMask(new TPyramidFilter(g, PerspectiveMatrix(0.25f, 0, 0, 0.25f, 0, 0, 0, 0)));
  EXPECT_TRUE(c.HitTest(1, 1));
  EXPECT_FALSE(c.HitTest(5, 1));   // inside the bounds, value 0
  EXPECT_FALSE(c.HitTest(9, 1));   // outside the bounds
  EXPECT_FALSE(c.HitTest(1, -1));
  ContentBounds b;
  EXPECT_EQ(c.GetBounds(b), 0);
  EXPECT_FLOAT_EQ(b.right, 8.0f);
  TFillCalque empty;
  EXPECT_EQ(empty.GetBounds(b), -1);
}

}  // namespace
