#pragma once
// What the distortion tool works out for a drag: the stroke's strength from the strength slider,
// the bow drawn as feedback while dragging, and the strength kept in the user's preferences.

#include <array>
#include <cstdint>

#include "power/CGeometry.h"

// The slider's value (0 weak .. 100 strong) as a stroke strength: 4096 at 0, 0 at 100.
int32_t DistortionStrength(float intensity);

// The feedback from the drag's start p to the current point q with the slider at v: 17 points of
// a bow across the drag through q, whose ends bend back along it.
std::array<CPoint, 17> DistortionBow(const CPoint& p, const CPoint& q, float v);

// The current strength shared by the distortion tools (70 at start).
float& CurrentDistortionIntensity();
// "Tools" / "Distortion" / "Intensity": the stored value becomes the current one (without one the
// current one stays); storing writes the slider's value.
float LoadDistortionIntensity();
void StoreDistortionIntensity(float value);
