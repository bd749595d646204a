// Picture items in a toolkit window: their size, border bevel, container protocol and updates,
// read back from the window's backing image.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "framework/core/CSubview.h"
#include "engine/geometry/PictureItem.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Drives picture items through a live toolkit window and judges them by their state and by the
// pixels they leave in its backing image. The fixture opens the window, hangs a root view on it
// and puts a Container under the root; items are made as children of that container and also
// report to it through the item protocol. Drawing starts at the root, after which single pixels
// are read back. This handler ignores the window's events.
long Quiet(WINDOW, EVENT*) { return 0; }

XVT_IMAGE Filled(short w, short h, COLOR c) {
  XVT_IMAGE im = xvt_image_create(XVT_IMAGE_RGB, w, h, 0);
  for (short y = 0; y < h; ++y)
    for (short x = 0; x < w; ++x) xvt_image_set_pixel(im, x, y, c);
  return im;
}

// Keeps plain pointers, so a deleted item has to take itself out through RemoveItem.
struct Container : CSubview, TPictureItemContainer {
  using CSubview::CSubview;
  void AddItem(TPictureItem* item) override { items.push_back(item); }
  void RemoveItem(TPictureItem* item) override { std::erase(items, item); }
  void TakeUpCurrentItem() override { ++takeUps; }
  std::vector<TPictureItem*> items;
  int takeUps = 0;
};

// Answers "on" without any input, which is what reverses the bevel.
struct PressedItem : TPictureItem {
  using TPictureItem::TPictureItem;
  bool IsOn() override { return true; }
};

struct PictureItemTest : ::testing::Test {
  CGlobalClassLib lib;
  WINDOW win = NULL_WIN;
  CSubview* root = nullptr;
  Container* box = nullptr;
  XVT_IMAGE red = nullptr;
  void SetUp() override {
    xvt_test::EnsureApp();
    RCT r{0, 0, 200, 200};
    win = xvt_win_create(W_DOC, &r, "items", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
    ASSERT_NE(win, NULL_WIN);
    root = new CSubview(nullptr, CRect(0, 0, 200, 200));
    root->SetOwnXVTWindow(win);
    // Made as a child of root, and TearDown deletes just root.
    box = new Container(root, CRect(0, 0, 200, 200));
    red = Filled(30, 20, 0x00FF0000);
  }
  void TearDown() override {
    delete root;
    xvt_image_destroy(red);
    xvt_test::Reset();
  }
  // Drops the alpha byte, so expected colours read as 0xRRGGBB.
  QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
  void Draw() { root->DoDraw(CGlobalClassLib::GetNullRect()); }
  template <typename T = TPictureItem>
  T* Item(int32_t border, float x = 10, float y = 10) {
    // The 5 x 5 frame does not last: SetUp takes the image's 30 x 20, by default giving (10, 10,
    // 40, 30).
    auto* item = new T(box, CRect(x, y, x + 5, y + 5));
    item->SetUp(77, border, TPictureItem::kWhite, TPictureItem::kGrey, new CImage(red));
    return item;
  }
};

TEST_F(PictureItemTest, DefaultsAndSetUp) {
  auto* item = new TPictureItem(box, CRect(10, 10, 50, 50));
  EXPECT_EQ(item->PictureId(), 10003);
  EXPECT_EQ(item->GetFrame(), CRect(10, 10, 34, 34));  // the size of picture 10003
  EXPECT_EQ(item->firstColor, 0x0BFFFFFFu);
  EXPECT_EQ(item->secondColor, 0x09808080u);
  EXPECT_FALSE(item->IsOn());
  // The constructor does not register the item; SetUp does.
  EXPECT_TRUE(box->items.empty());
  item->SetUp(77, 0, TPictureItem::kWhite, TPictureItem::kGrey, new CImage(red));
  EXPECT_EQ(item->GetFrame(), CRect(10, 10, 40, 30));
  ASSERT_EQ(box->items.size(), 1u);
  item->NotifyCurrent();
  EXPECT_EQ(box->takeUps, 1);
  delete item;
  EXPECT_TRUE(box->items.empty());
}

TEST_F(PictureItemTest, FrameKeepsThePicturesSize) {
  auto* item = Item(0);
  item->SetFrame(CRect(50, 60, 190, 190));
  // Just the corner is taken from the 140 x 130 request: 50 + 30 = 80 and 60 + 20 = 80.
  EXPECT_EQ(item->GetFrame(), CRect(50, 60, 80, 80));
}

TEST_F(PictureItemTest, BorderBevels) {
  struct Case {
    const char* name;
    int32_t border;
    bool pressed;
    QRgb outer, second, inner;  // at the top-left corner, one in, two in
  } cases[] = {
      {"no border", 0, false, 0xFF0000, 0xFF0000, 0xFF0000},
      {"border 3: 2-unit bevel", 3, false, 0xFFFFFF, 0xFFFFFF, 0xFF0000},
      {"pressed: colours reversed", 3, true, 0x808080, 0x808080, 0xFF0000},
  };
  for (const auto& c : cases) {
    TPictureItem* item = c.pressed ? Item<PressedItem>(c.border) : Item(c.border);
    Draw();
    EXPECT_TRUE(item->Shown()) << c.name;
    EXPECT_EQ(At(10, 10), c.outer) << c.name;
    EXPECT_EQ(At(11, 11), c.second) << c.name;
    EXPECT_EQ(At(12, 12), c.inner) << c.name;
    // The bottom-right edge takes the other colour.
    if (c.border) { EXPECT_EQ(At(39, 29), c.pressed ? 0xFFFFFFu : 0x808080u) << c.name; }
    // Removed so that the next case draws its item alone at the same place.
    delete item;
  }
}

TEST_F(PictureItemTest, SetPictureWithTheCurrentIdKeepsTheImage) {
  auto* item = Item(0);
  const CImage* shownImage = item->GetImage();
  // Id 77 is already shown, so the null image is ignored rather than clearing the item.
  item->SetPicture(77, nullptr);
  EXPECT_EQ(item->GetImage(), shownImage);
  XVT_IMAGE blue = Filled(8, 8, 0x000000FF);
  item->SetPicture(78, new CImage(blue));
  // Gone before the drawing below, which must therefore not depend on this handle.
  xvt_image_destroy(blue);
  EXPECT_NE(item->GetImage(), shownImage);
  EXPECT_EQ(item->PictureId(), 78);
  EXPECT_EQ(item->GetFrame(), CRect(10, 10, 40, 30));  // the item's own size stays
  Draw();
  EXPECT_EQ(At(12, 12), 0x0000FFu);
}

TEST_F(PictureItemTest, UpdateTestOutsideAnUpdateAnswersTrue) {
  auto* item = Item(0);
  // The rectangle misses the item, whose corner is at (10, 10), yet the answer is true.
  EXPECT_TRUE(item->NeedsUpdate(CRect(0, 0, 5, 5)));
  item->Refresh();  // not shown yet: nothing asked
  Draw();
  item->Refresh();
}

}  // namespace
