#pragma once
// Point mapping of the photo and cutout tools: a float point through a page transform into
// 20.12 positions, or unchanged; and a tagged pair of transforms.
#include <cstdint>

#include "engine/geometry/Geometry.h"

// Maps (x, y) through the transform and stores x' x 4096 and y' x 4096.
void MapToFixed(const RealTransform& transform, float x, float y, float& outX, float& outY);
// Stores (x, y) unchanged; the same signature, for callers that choose one of the two.
void MapIdentity(const RealTransform& transform, float x, float y, float& outX, float& outY);

struct TransformPair {
  RealTransform first;   // the given transform
  RealTransform second;  // the identity
  int32_t tag = 0;
};
TransformPair* NewTransformPair(int32_t tag, const RealTransform& transform);
