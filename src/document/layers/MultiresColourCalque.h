#pragma once
// "Q006": colour with coverage painted from a chain of multi-resolution colour stages, optionally
// limited by a mask and scaled by the layer's strength.
#include <cstdint>

#include "engine/render/ColourFieldCalque.h"

class RenderGrid;

class TMultiresColourCalque : public TColourChainContent {
 public:
  TMultiresColourCalque();
  TMultiresColourCalque(const TMultiresColourCalque& other) = default;
  TCalque* CloneContent() const override { return new TMultiresColourCalque(*this); }
  bool HitTestContent(float x, float y) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;

  // The chain holds the stages; strength is the TCalque opacity, coarse its hardEdges and
  // signedMask its biasedMask.
  bool fineSampling = false;

 protected:
  void BuildRegion(RenderGrid& grid, int32_t layerIndex, int32_t a, int32_t b, int32_t c,
                   int32_t d, bool withMask) override;
};
