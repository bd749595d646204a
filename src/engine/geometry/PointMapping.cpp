/*
 * Maps a float point to scaled page positions or passes it through, and allocates transform pairs
 * that the caller has to delete.
 */
#include "engine/geometry/PointMapping.h"

void MapToFixed(const RealTransform& transform, float x, float y, float& outX, float& outY) {
  const RealPoint p = transform.MapPoint(RealPoint(x, y));
  // A page position of 1.5 is stored as 6144.
  outX = float(p.x * 4096);
  outY = float(p.y * 4096);
}

void MapIdentity(const RealTransform&, float x, float y, float& outX, float& outY) {
  outX = x;
  outY = y;
}

TransformPair* NewTransformPair(int32_t tag, const RealTransform& transform) {
  auto* pair = new TransformPair;
  pair->first = transform;
  pair->tag = tag;
  return pair;
}
