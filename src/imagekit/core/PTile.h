#pragma once
// One square block of a resolution level, the process-wide tile cache (least recently used
// first), the locked-tile table, the shared scratch buffer and the 2:1 level building.
#include <cstdint>

class PResolutionLevel;
class PHierarchicalImage;

// A rectangle's pixels handed over in the tiles themselves, a tile's part of a row at a time,
// where they would otherwise be copied through a buffer of toolkit pixels: count pixels (4 bytes
// each: alpha or a spare byte, red, green, blue) of the rectangle's row dy from its column dx.
class PixelRowVisitor {
 public:
  virtual ~PixelRowVisitor() = default;
  // A read: the pixels to take.
  virtual void Take(int32_t dx, int32_t dy, const uint8_t* pixels, int32_t count);
  // A write: the pixels to set; they hold the tile's content, unless the write gives every byte.
  virtual void Give(int32_t dx, int32_t dy, uint8_t* pixels, int32_t count);
};

class PTile {
 public:
  static constexpr int32_t kMaxLocked = 10;
  // Tile memory an image being written keeps in the cache: past it a tile it has just written
  // leaves the cache, so that writing a photo of any size holds a few rows of tiles.
  static constexpr int64_t kWriteCacheBytes = int64_t(8) << 20;

  PTile();
  virtual ~PTile();
  PTile(const PTile&) = delete;
  PTile& operator=(const PTile&) = delete;

  // True when the tile's data is complete and in memory.
  virtual bool Load();
  // False on success, true when the tile could not be written.
  virtual bool Write();
  virtual void Init(PResolutionLevel* level, int32_t width, int32_t height, int32_t index);
  // A format that reads its tile table in pieces fills the tile's place in the file here.
  virtual void EnsureEntry() {}
  virtual void InitFromLevel(PResolutionLevel* level, int32_t filePosition, int32_t value,
                             int32_t index);
  virtual int32_t Reserved5();
  virtual int32_t Reserved6();
  virtual void SetCompression(int32_t kind);
  virtual void SetOption1(int32_t value);
  virtual void SetOption2(int32_t value);
  virtual int32_t GetCodecKind();

  // filled: zero-filled pixels; else their content is undefined (the caller writes every one).
  int32_t AllocatePixels(bool filled = true);
  int32_t WriteRectangle(const uint8_t* pixels, int32_t width, int32_t height, int32_t sourceStride,
                         int32_t x, int32_t y, int32_t channel);
  int32_t ReadRectangle(uint8_t* pixels, int32_t width, int32_t height, int32_t destinationStride,
                        int32_t x, int32_t y);
  // As ReadRectangle and WriteRectangle (channel -1 when whole, else none), the pixels handed to
  // the visitor in place; dx, dy: the first pixel's place in the visitor's rectangle. whole: the
  // visitor sets every byte of every pixel.
  int32_t ReadRows(PixelRowVisitor& visitor, int32_t width, int32_t height, int32_t x, int32_t y,
                   int32_t dx, int32_t dy);
  int32_t WriteRows(PixelRowVisitor& visitor, int32_t width, int32_t height, int32_t x, int32_t y,
                    int32_t dx, int32_t dy, bool whole);
  bool GetSize(int32_t& width, int32_t& height, int32_t& codecKind);
  bool Flush();
  int32_t PropagateDown();
  int32_t PropagateDownHooked();
  int32_t Decimate(const uint8_t* block, int32_t blockWidth, int32_t blockHeight, int32_t quadrant);
  int32_t DecimateHooked(const uint8_t* block, int32_t blockWidth, int32_t blockHeight,
                         int32_t quadrant);
  bool FillFromLowerLevels();
  void InvertAlpha();

  void Lock();
  void Unlock();
  bool IsLocked() const;

  // Bytes freed by this tile's part of a purge.
  int32_t TryRelease(bool releaseAll, int32_t pass);
  // Releases cached tile memory; see the tile cache rules. request may be null.
  static bool PurgeTiles(int32_t* request, bool force);

  static uint8_t* GetScratchBuffer(int32_t bytes);
  static int32_t FreeScratchBuffer();
  // Frees the buffers kept from released whole tiles for the next ones; the bytes freed.
  static int32_t FreeSpareBuffers();
  static void SetScratchInUse(bool inUse);
  static bool IsScratchInUse();
  // Whether the tile is being loaded for a write that covers every pixel of it.
  bool IsWrittenWhole() const;
  static void FreeCacheTables();

  // Cache state, for the toolkit and its tests.
  static int32_t CachedTileCount();
  static PTile* CacheHead();
  static PTile* CacheTail();
  static int32_t LockedCount();
  static PTile* LockedAt(int32_t i);
  static const uint8_t* InversionTable();

  PHierarchicalImage* Image() const;
  bool IsFullSize() const;
  bool InCache() const { return inCache; }
  PTile* Next() const { return next; }

  // Fields.
  PResolutionLevel* level = nullptr;
  int16_t height = 0;
  int16_t width = 0;
  int32_t writtenCount = 0;
  uint8_t* pixels = nullptr;
  int32_t subValues[4] = {0, 0, 0, 0};  // [2]: -1 when filled by enlarging a smaller level
  int32_t codecKind = 0;
  int32_t codecValue = 0;
  int32_t compressionKind = 0;
  int32_t option1 = 0;
  int32_t option2 = 0;
  int32_t filePosition = -1;
  int32_t subValue = 0;
  int32_t index = 0;
  uint8_t reusable = 0;
  uint8_t subFlags[3] = {0, 0, 0};  // [2]: hooked-propagation mark
  uint8_t hookedFlag = 0;

 protected:
  // Cache list.
  void AppendToCache();
  void RemoveFromCache();
  // Frees the pixels and leaves the cache.
  int32_t ReleasePixels();

 private:
  // Hands the pixels to the next level's tile (through its hooked path when hooked).
  int32_t PropagateDownVia(bool hooked);
  int32_t DecimateInto(const uint8_t* block, int32_t blockWidth, int32_t blockHeight,
                       int32_t quadrant);

  PTile* previous = nullptr;
  PTile* next = nullptr;
  bool inCache = false;
};
