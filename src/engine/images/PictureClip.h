#pragma once
// The clip outline a picture may carry (the project's mask-clone chain implements it; the picture
// owns its clip and reads its samples through it).
#include <cstdint>

class ChunkStream;
class PHierarchicalImage;

class PictureClip {
 public:
  virtual ~PictureClip() = default;
  // A copy for a copied picture.
  virtual PictureClip* Clone() const = 0;
  // Called on a new clip with the clip it replaces; the new clip takes ownership of the old one.
  virtual void TakeOver(PictureClip* previous) = 0;
  virtual void Notify(int32_t value) = 0;
  // Samples through the clip; true on success.
  virtual bool ReadSamples(PHierarchicalImage* image, const int32_t corners[8], uint8_t* pixels,
                           int32_t level) = 0;
  virtual bool ReadPixel(PHierarchicalImage* image, int32_t x, int32_t y, uint8_t* pixel, int32_t level) = 0;
  // The clip's own chunk ("MCLN" "1000"); both true on success.
  virtual bool WriteChunk(ChunkStream& stream) = 0;
  virtual bool ReadChunk(ChunkStream& stream) = 0;
};

// Makes an empty clip for the picture chunk reader; installed by the project model.
using PictureClipFactory = PictureClip* (*)();
void SetPictureClipFactory(PictureClipFactory factory);
PictureClipFactory GetPictureClipFactory();
