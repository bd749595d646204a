#pragma once
// A picture's chain of clone records (the cloning overlay): each record is a coverage mask over
// the picture with the offset (and scale) from the painted place to the place copied, so a
// retouching step is applied every time the picture's pixels are read. Reading a pixel through a
// record blends, by its coverage, the pixel at the place with the pixel it copies, both read
// through the records after it; the last one reads the picture itself. Records are shared
// (reference counted): overlays kept by undo steps and by the picture hold the same records
// safely. A record's mask is an entry of the shared grid table (written with the project's grids);
// without a table the record keeps the grid itself. In a project file each record is an "MCLN"
// "0001" chunk of the picture's chunk.
#include <cstdint>

#include "foundation/RefObject.h"

class ChunkStream;
class TCellGrid;
class TImagePicture;

// What the last record of a chain reads from: the picture's own one- and sixteen-pixel reads.
// Both answer false when the read failed.
class CloneSource {
 public:
  virtual ~CloneSource() = default;
  virtual bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) = 0;
  virtual bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) = 0;
};

class MaskClone : public TRefObject {
 public:
  // A record without a mask: it covers nothing.
  MaskClone() = default;
  // Takes the grid (its samples kept as a project file stores them). Origin and offset in 20.12
  // picture units; scale: picture units per mask position, kept as a project file stores it;
  // factor: 256 x the source's size per destination size (256 copies unscaled).
  MaskClone(TCellGrid* grid, int32_t x0, int32_t y0, float scale, int32_t dx, int32_t dy,
            int32_t factor);
  // The longest chain a project file may hold.
  static constexpr int32_t kMaxChain = 4096;
  ~MaskClone() override;
  MaskClone(const MaskClone&) = delete;
  MaskClone& operator=(const MaskClone&) = delete;

  // Coverage 0..4096 at a 20.12 picture position; 0 without a mask.
  int32_t CoverageAt(int32_t x, int32_t y) const;
  // Moves a 20.12 position to the place its pixel is copied from.
  void Shift(int32_t& x, int32_t& y) const;
  // Reads through this record and the ones after it, the source at the end. Pixels are 4 bytes:
  // byte 0 as the unmasked read gives it (the copied one's where fully covered), then red, green,
  // blue. False as soon as a read fails.
  bool ReadPixel(int32_t x, int32_t y, CloneSource& source, uint8_t pixel[4]) const;
  bool ReadPixels16(const int32_t points[8], CloneSource& source, uint8_t pixels[64]) const;
  // The same over the picture's own image.
  bool ReadPixel(const TImagePicture& picture, int32_t x, int32_t y, uint8_t pixel[4]) const;
  bool ReadPixels16(const TImagePicture& picture, const int32_t points[8], uint8_t pixels[64]) const;

  const PSmartPtr& Next() const { return next; }
  void SetNext(const PSmartPtr& n) { next = n; }
  int32_t RecordCount() const;
  // The mask's entry in the shared grid table; 0 when the record keeps its grid itself or has none.
  int32_t MaskEntry() const { return mask_; }
  // Whether the masks of the chain from this record on are written with the project.
  void SetMaskFlag(bool flag) const;

  // The chain from this record on, one "MCLN" "0001" chunk a record; the last one's more byte
  // says whether further records follow. True when every chunk went out.
  bool Write(ChunkStream& s, bool moreAfter = false) const;
  // A chain of records into top. A chunk of another tag where a record is expected is skipped
  // and stands for a record without a mask (the last), as does a stored mask entry of 0. Refuses
  // (the stream's error 13032, false) a record of another version or cut short, a scale that is
  // not a number, a mask the file does not hold or with a scale or factor no copy can be made
  // with, and a chain longer than kMaxChain.
  static bool Read(ChunkStream& s, PSmartPtr& top);

  int32_t x0 = 0, y0 = 0;
  float scale = 0;
  int32_t dx = 0, dy = 0;
  int32_t factor = 256;

 private:
  class MaskUse;
  MaskClone(int32_t entry, int32_t x0, int32_t y0, float scale, int32_t dx, int32_t dy,
            int32_t factor);
  static int32_t Coverage(const TCellGrid* grid, int32_t x, int32_t y, int32_t x0, int32_t y0,
                          float scale);

  TCellGrid* own_ = nullptr;
  int32_t mask_ = 0;
  PSmartPtr next;
};

// Puts a record at the front of the picture's chain (the old chain becomes its next).
void PushMaskClone(TImagePicture& picture, MaskClone* record);
