#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "MemoryImage.h"
#include "imagekit/core/PRIImage.h"

namespace {

int64_t NoFreeBlock() { return 0; }
int64_t PlentyFree() { return int64_t(1) << 30; }

class TileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    gToolkitContext->SetTileMemory(65536);  // 128-pixel tiles
    ToolkitPoolQueries q;
    q.largestFreeBlock = PlentyFree;
    ToolkitSetPoolQueries(&q);
  }
  void TearDown() override {
    ToolkitSetPoolQueries(nullptr);
    ToolkitTerminate();
    EXPECT_EQ(PTile::CachedTileCount(), 0);
  }
};

TEST_F(TileCacheTest, LockingKeepsTenTilesAndDropsTheOldest) {
  MemImage img(128 * 11, 128);
  for (int i = 0; i < 10; ++i) img.L(0)->TileAt(i)->Lock();
  EXPECT_EQ(PTile::LockedCount(), 10);
  img.L(0)->TileAt(0)->Lock();  // already locked: nothing
  EXPECT_EQ(PTile::LockedAt(0), img.L(0)->TileAt(0));
  img.L(0)->TileAt(10)->Lock();
  EXPECT_EQ(PTile::LockedCount(), 10);
  EXPECT_FALSE(img.L(0)->TileAt(0)->IsLocked());
  EXPECT_EQ(PTile::LockedAt(9), img.L(0)->TileAt(10));
  img.L(0)->TileAt(5)->Unlock();
  EXPECT_EQ(PTile::LockedCount(), 9);
  EXPECT_EQ(PTile::LockedAt(4), img.L(0)->TileAt(6));
  for (int i = 0; i < 11; ++i) img.L(0)->TileAt(i)->Unlock();
  EXPECT_EQ(PTile::LockedCount(), 0);
}

TEST_F(TileCacheTest, DestroyedTilesLeaveTheLockedTable) {
  {
    MemImage img(256, 128);
    img.L(0)->TileAt(1)->Lock();
    ASSERT_EQ(PTile::LockedCount(), 1);
  }
  EXPECT_EQ(PTile::LockedCount(), 0);
}

TEST_F(TileCacheTest, PurgeWithARequestLowersIt) {
  MemImage img(128, 128);
  ASSERT_EQ(img.L(0)->TileAt(0)->AllocatePixels(), 0);
  EXPECT_EQ(PTile::CachedTileCount(), 1);
  int32_t request = 100000;
  EXPECT_TRUE(PTile::PurgeTiles(&request, false));
  EXPECT_EQ(request, 34464);
  EXPECT_EQ(PTile::CachedTileCount(), 0);
  EXPECT_EQ(img.L(0)->TileAt(0)->pixels, nullptr);

  ASSERT_EQ(img.L(0)->TileAt(0)->AllocatePixels(), 0);
  request = 1000;
  EXPECT_FALSE(PTile::PurgeTiles(&request, false));
  EXPECT_EQ(request, 0);
}

TEST_F(TileCacheTest, ReleasedWholeTilesLeaveTheirBuffersToTheNextUntilMemoryIsAskedFor) {
  MemImage img(128 * 3, 128);
  MemLevel* l = img.L(0);
  ASSERT_EQ(l->TileAt(0)->AllocatePixels(), 0);
  uint8_t* kept = l->TileAt(0)->pixels;
  std::memset(kept, 0xAB, size_t(128) * 128 * 4);
  PTile::PurgeTiles(nullptr, true);
  EXPECT_EQ(l->TileAt(0)->pixels, nullptr);
  EXPECT_EQ(PTile::CachedTileCount(), 0);
  // The next tile takes it, cleared as a new one.
  ASSERT_EQ(l->TileAt(1)->AllocatePixels(), 0);
  EXPECT_EQ(l->TileAt(1)->pixels, kept);
  EXPECT_EQ(kept[0], 0);
  EXPECT_EQ(kept[size_t(128) * 128 * 4 - 1], 0);
  EXPECT_EQ(PTile::CachedTileCount(), 1);
  // Memory asked for: the released tile's buffer and the kept ones are freed and counted.
  PTile::PurgeTiles(nullptr, true);
  ASSERT_EQ(l->TileAt(2)->AllocatePixels(), 0);
  int32_t request = 200000;
  EXPECT_TRUE(PTile::PurgeTiles(&request, false));
  EXPECT_EQ(request, 200000 - 65536);
  request = 1;
  EXPECT_TRUE(PTile::PurgeTiles(&request, false));  // nothing left to free
  // A partial tile's buffer is not kept.
  MemImage edge(200, 100);
  ASSERT_EQ(edge.L(0)->TileAt(1)->AllocatePixels(), 0);
  uint8_t* partial = edge.L(0)->TileAt(1)->pixels;
  PTile::PurgeTiles(nullptr, true);
  ASSERT_EQ(edge.L(0)->TileAt(0)->AllocatePixels(), 0);
  EXPECT_NE(edge.L(0)->TileAt(0)->pixels, partial);
}

TEST_F(TileCacheTest, PurgeKeepsLockedProtectedAndDirtyTilesAndWritesInPassOne) {
  MemImage img(128 * 4, 128);
  img.SetAutoRegenerate(0);
  MemLevel* l = img.L(0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(l->TileAt(i)->AllocatePixels(), 0);
  l->TileAt(0)->Lock();
  l->Tile(1)->writtenCount = 10;  // dirty
  l->Tile(2)->failWrite = true;
  l->Tile(2)->writtenCount = 10;  // dirty and cannot be written
  EXPECT_EQ(PTile::CachedTileCount(), 4);

  int32_t request = 4 * 65536;
  EXPECT_TRUE(PTile::PurgeTiles(&request, false));
  // Tile 3 freed in pass 0, tile 1 written and freed in pass 1; locked and unwritable stay.
  EXPECT_NE(l->TileAt(0)->pixels, nullptr);
  EXPECT_EQ(l->TileAt(1)->pixels, nullptr);
  EXPECT_EQ(l->Tile(1)->writes, 1);
  EXPECT_NE(l->TileAt(2)->pixels, nullptr);
  EXPECT_EQ(l->TileAt(3)->pixels, nullptr);
  EXPECT_EQ(request, 2 * 65536);
  EXPECT_EQ(PTile::CachedTileCount(), 2);

  // The protected image keeps all its tiles.
  l->TileAt(0)->Unlock();
  l->Tile(2)->failWrite = false;
  gToolkitContext->protectedImage = &img;
  request = 65536;
  PTile::PurgeTiles(&request, true);
  EXPECT_EQ(PTile::CachedTileCount(), 2);
  // ToolkitFlushTileMemory clears the protection and releases.
  ToolkitPoolQueries q;
  q.poolSize = [] { return int64_t(1000000); };
  q.freeBytes = [] { return int64_t(1); };
  q.largestFreeBlock = PlentyFree;
  ToolkitSetPoolQueries(&q);
  ToolkitFlushTileMemory();
  EXPECT_EQ(gToolkitContext->protectedImage, nullptr);
  EXPECT_EQ(PTile::CachedTileCount(), 0);
}

TEST_F(TileCacheTest, PurgeWithoutRequestMarksFullTilesReusableAndFreesPartialOnes) {
  MemImage img(200, 128);  // tile 0 full, tile 1 is 72 wide
  MemLevel* l = img.L(0);
  ASSERT_EQ(l->TileAt(0)->AllocatePixels(), 0);
  ASSERT_EQ(l->TileAt(1)->AllocatePixels(), 0);
  l->Tile(0)->writtenCount = 5;
  EXPECT_FALSE(PTile::PurgeTiles(nullptr, false));
  EXPECT_EQ(l->Tile(0)->writes, 1);  // written back in pass 1
  EXPECT_NE(l->TileAt(0)->pixels, nullptr);
  EXPECT_EQ(l->TileAt(0)->reusable, 1);
  EXPECT_EQ(l->TileAt(1)->pixels, nullptr);
  EXPECT_EQ(PTile::CachedTileCount(), 1);
}

TEST_F(TileCacheTest, LowMemoryReusesTheLeastRecentlyUsedBuffer) {
  MemImage img(128 * 4, 128);
  MemLevel* l = img.L(0);
  for (int i : {2, 0, 1}) ASSERT_EQ(l->TileAt(i)->AllocatePixels(), 0);
  PTile::PurgeTiles(nullptr, false);  // all three full tiles become reusable, order kept
  ASSERT_EQ(PTile::CacheHead(), l->TileAt(2));
  l->TileAt(1)->AllocatePixels();  // used again: no longer reusable, moves to the tail
  uint8_t* oldest = l->TileAt(2)->pixels;

  ToolkitPoolQueries q;
  q.largestFreeBlock = NoFreeBlock;
  ToolkitSetPoolQueries(&q);
  ASSERT_EQ(l->TileAt(3)->AllocatePixels(), 0);
  EXPECT_EQ(l->TileAt(3)->pixels, oldest);
  EXPECT_EQ(l->TileAt(2)->pixels, nullptr);
  EXPECT_EQ(PTile::CacheTail(), l->TileAt(3));
  EXPECT_EQ(PTile::CachedTileCount(), 3);
  // A locked reusable tile is passed over.
  l->TileAt(0)->Lock();
  ASSERT_EQ(l->TileAt(2)->AllocatePixels(), 0);
  EXPECT_NE(l->TileAt(0)->pixels, nullptr);
  EXPECT_EQ(PTile::CachedTileCount(), 4);  // nothing reusable left: a new buffer
  l->TileAt(0)->Unlock();
}

TEST_F(TileCacheTest, CacheStaysWithinItsBuffersUnderMemoryPressure) {
  // Write a 4 x 4 tile image: every completed tile is flushed and offered for reuse.
  MemImage img(512, 512);
  img.SetAutoRegenerate(0);
  auto src = PatternImage(512, 512);
  ASSERT_EQ(img.WriteRectangle(0, 0, 511, 511, src.data(), -1, 0), 0);
  const int32_t cached = PTile::CachedTileCount();
  EXPECT_EQ(cached, 16);
  PTile::PurgeTiles(nullptr, false);
  // Read every tile twice with no free memory: buffers are recycled, none added.
  ToolkitPoolQueries q;
  q.largestFreeBlock = NoFreeBlock;
  ToolkitSetPoolQueries(&q);
  std::vector<uint8_t> row(512 * 4);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t t = 0; t < 16; ++t) {
      img.L(0)->TileAt(t)->TryRelease(false, 0);  // done with the previous tile
    }
    for (int32_t y = 0; y < 512; y += 64) {
      ASSERT_EQ(img.ReadRectangle(0, y, 511, y, row.data(), 0), 0);
      EXPECT_EQ(0, std::memcmp(row.data(), &src[size_t(y) * 512 * 4], row.size())) << y;
      for (int32_t t = 0; t < 16; ++t) img.L(0)->TileAt(t)->TryRelease(false, 0);
    }
    EXPECT_LE(PTile::CachedTileCount(), cached);
  }
}

TEST_F(TileCacheTest, ScratchBufferIsAlignedAndKeptWhileInUse) {
  uint8_t* a = PTile::GetScratchBuffer(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(PTile::GetScratchBuffer(50), a);
  PTile::SetScratchInUse(true);
  EXPECT_EQ(PTile::FreeScratchBuffer(), 0);
  PTile::SetScratchInUse(false);
  EXPECT_EQ(PTile::FreeScratchBuffer(), 100);
  EXPECT_EQ(PTile::FreeScratchBuffer(), 0);
}

TEST_F(TileCacheTest, TileSizesAndWrites) {
  gToolkitContext->SetTileMemory(65536);
  MemImage img(300, 200);
  MemLevel* l = img.L(0);
  EXPECT_EQ(l->rows, 2);
  EXPECT_EQ(l->columns, 3);
  EXPECT_EQ(l->status, 0);
  EXPECT_EQ(l->TileAt(2)->width, 44);
  EXPECT_EQ(l->TileAt(2)->height, 128);
  EXPECT_EQ(l->TileAt(5)->height, 72);
  EXPECT_EQ(img.L(1)->status, 0);   // 150 x 100
  EXPECT_EQ(img.L(2)->status, -1);  // 75 x 50 within one tile
  EXPECT_EQ(img.levelCount, 3);
  PTile t;
  t.InitFromLevel(l, 7, 0, 5);
  EXPECT_EQ(t.width, 44);
  EXPECT_EQ(t.height, 72);
  EXPECT_EQ(t.filePosition, 7);

  // Channel writes touch one byte of each pixel.
  uint8_t px[4] = {1, 2, 3, 4};
  MemTile* tile = l->Tile(0);
  ASSERT_EQ(tile->WriteRectangle(px, 1, 1, 1, 5, 5, 2), 0);
  EXPECT_EQ(tile->pixels[(5 * 128 + 5) * 4 + 2], 3);
  EXPECT_EQ(tile->pixels[(5 * 128 + 5) * 4 + 1], 0);
  EXPECT_EQ(tile->writtenCount, 1);
  tile->failLoad = true;
  EXPECT_EQ(tile->WriteRectangle(px, 1, 1, 1, 5, 5, -1), kTkTileUnavailable);
  EXPECT_EQ(tile->WriteRectangle(px, 1, 1, 1, 200, 5, -1), kTkTileUnavailable);
  tile->failLoad = false;
  EXPECT_EQ(tile->WriteRectangle(px, 1, 1, 1, 200, 5, -1), kTkBadRectangle);
  // A tile that completes but cannot be written answers -5.
  MemTile* small = l->Tile(5);
  small->failWrite = true;
  std::vector<uint8_t> block(44 * 72 * 4, 9);
  EXPECT_EQ(small->WriteRectangle(block.data(), 44, 72, 44, 0, 0, -1), kTkFlushFailed);
  EXPECT_NE(small->pixels, nullptr);  // kept with its data
  small->failWrite = false;
  int32_t w, h, kind;
  EXPECT_FALSE(small->GetSize(w, h, kind));
  EXPECT_EQ(w, 44);
}

TEST_F(TileCacheTest, InvertAlphaUsesTheInversionTable) {
  MemImage img(128, 128);
  img.L(0)->alphaIndex = 3;
  PTile* t = img.L(0)->TileAt(0);
  t->AllocatePixels();
  t->pixels[3] = 10;
  t->pixels[7] = 255;
  img.useAlpha = 1;
  img.SetInvertAlpha(1);
  EXPECT_EQ(t->pixels[3], 245);
  EXPECT_EQ(t->pixels[7], 0);
  EXPECT_EQ(PTile::InversionTable()[0], 255);
}

}  // namespace

// FlashPix (64-pixel) and TARN (256-pixel) tiles share the cache: under pressure a buffer is
// taken over only by a tile of the same byte size.
TEST_F(TileCacheTest, LowMemoryReusesOnlyBuffersOfTheSameSize) {
  gToolkitContext->SetTileMemory(16384);
  MemImage small(64 * 2, 64);
  ASSERT_EQ(small.tileSide, 64);
  gToolkitContext->SetTileMemory(262144);
  MemImage large(256 * 2, 256);
  ASSERT_EQ(large.tileSide, 256);
  ASSERT_EQ(small.L(0)->TileAt(0)->AllocatePixels(), 0);
  ASSERT_EQ(large.L(0)->TileAt(0)->AllocatePixels(), 0);
  PTile::PurgeTiles(nullptr, false);  // both full tiles become reusable
  ASSERT_EQ(small.L(0)->TileAt(0)->reusable, 1);
  ASSERT_EQ(large.L(0)->TileAt(0)->reusable, 1);
  uint8_t* smallBuffer = small.L(0)->TileAt(0)->pixels;
  uint8_t* largeBuffer = large.L(0)->TileAt(0)->pixels;

  ToolkitPoolQueries q;
  q.largestFreeBlock = NoFreeBlock;
  ToolkitSetPoolQueries(&q);
  // The small buffer is the oldest, yet the large tile takes the large one.
  PTile* big = large.L(0)->TileAt(1);
  ASSERT_EQ(big->AllocatePixels(), 0);
  EXPECT_EQ(big->pixels, largeBuffer);
  std::memset(big->pixels, 0xAB, size_t(256) * 256 * 4);
  EXPECT_EQ(small.L(0)->TileAt(0)->pixels, smallBuffer);
  // No reusable buffer of its size left: a new one.
  PTile* big2 = large.L(0)->TileAt(0);
  ASSERT_EQ(big2->AllocatePixels(), 0);
  EXPECT_NE(big2->pixels, smallBuffer);
  std::memset(big2->pixels, 0xCD, size_t(256) * 256 * 4);
  // And the small tile takes the small buffer, never a larger one.
  PTile* little = small.L(0)->TileAt(1);
  ASSERT_EQ(little->AllocatePixels(), 0);
  EXPECT_EQ(little->pixels, smallBuffer);
}
