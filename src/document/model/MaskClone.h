#pragma once
// A picture's chain of clone records: each copies the picture's pixels from an offset position
// into the area a soft mask covers, every time the picture is read. Stored as "MCLN" chunks.
#include <cstdint>

#include "engine/images/PictureClip.h"

class ChunkStream;
class PHierarchicalImage;
class TCellGrid;

// What the last record of a chain reads from: the picture's own one- and sixteen-pixel reads.
class CloneSource {
 public:
  virtual ~CloneSource() = default;
  virtual bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) = 0;
  virtual bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) = 0;
};

class MaskClone : public PictureClip {
 public:
  MaskClone() = default;
  // Registers the mask in the shared-object table and holds a reference on its entry.
  MaskClone(TCellGrid* mask, int32_t x0, int32_t y0, float scale, int32_t dx, int32_t dy,
            int32_t factor);
  MaskClone(const MaskClone& other);  // the whole rest of the chain is copied
  MaskClone& operator=(const MaskClone&) = delete;
  ~MaskClone() override;

  void SetNext(MaskClone* record);
  MaskClone* Next() const { return next; }
  void SetMaskFlag(bool value);

  // The chain from this record on; Write answers true when every chunk went out, Read when the
  // chain was read (other chunks where a record is expected are skipped).
  bool Write(ChunkStream& s) const;
  bool Read(ChunkStream& s);

  bool ReadPixel(int32_t x, int32_t y, CloneSource& source, uint8_t pixel[4]);
  bool ReadPixels16(const int32_t points[8], CloneSource& source, uint8_t pixels[64]);

  // The picture's clip.
  PictureClip* Clone() const override { return new MaskClone(*this); }
  void TakeOver(PictureClip* previous) override;
  void Notify(int32_t value) override { SetMaskFlag(value != 0); }
  bool ReadSamples(PHierarchicalImage* image, const int32_t corners[8], uint8_t* pixels,
                   int32_t level) override;
  bool ReadPixel(PHierarchicalImage* image, int32_t x, int32_t y, uint8_t* pixel,
                 int32_t level) override;
  bool WriteChunk(ChunkStream& s) override { return Write(s); }
  bool ReadChunk(ChunkStream& s) override { return Read(s); }

  // The coverage (0..4096) at a picture position; 0 without a mask or a usable scale.
  int32_t Coverage(TCellGrid* grid, int32_t x, int32_t y) const;
  void Shift(int32_t& x, int32_t& y) const;

  MaskClone* next = nullptr;
  int32_t mask = 0;
  TCellGrid* maskObject = nullptr;
  int32_t x0 = 0, y0 = 0;
  float scale = 0;
  int32_t dx = 0, dy = 0;
  int32_t factor = 256;

 private:
  bool ReadOne(ChunkStream& s, bool& more);
  // Resolves the mask for one read and releases it whatever way the read ends.
  class MaskUse;
};

// Installs the chain as the pictures' clip reader.
void InstallMaskCloneClips();
