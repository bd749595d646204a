/*
 * Turns a drag and a slider value into numbers for the distortion tools, and keeps the slider
 * value between sessions. One static float holds the current value; loading overwrites it from the
 * preference, while storing writes the preference and leaves it alone.
 */
#include "tools/photo/DistortionStroke.h"

#include <cmath>

#include "foundation/Preferences.h"
#include "foundation/String.h"
#include "graphics/render/CacheFiles.h"

// The fraction is cut off, not rounded: 70 gives 30 x 40.96 = 1228.8, so 1228.
int32_t DistortionStrength(float intensity) { return int32_t((100 - double(intensity)) * 40.96); }

std::array<CPoint, 17> DistortionBow(const CPoint& p, const CPoint& q, float v)
{
    const double s = ((100 - double(v)) * 0.32 + 1) / 4;
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    std::array<CPoint, 17> points;
    for (int i = -8; i <= 8; ++i) {
        // At i = 0 this is 0, so the middle point is q itself; at i = -8 and 8 it is about 0.98,
        // which brings the ends nearly level with p.
        const double back = 1 - std::exp(-4.0 * i * i / 64);
        points[std::size_t(i + 8)] = CPoint(q.x - (i * dy / 8) * s - back * dx, q.y + (i * dx / 8) * s - back * dy);
    }
    return points;
}

float& CurrentDistortionIntensity()
{
    static float intensity = 70;
    return intensity;
}

namespace {

PrefKeyRef DistortionKey()
{
    PrefKeyRef tools = OpenProductPrefKey("Tools", kPrefUser);
    PrefKeyRef key;
    if (tools)
        tools->GetChild(key, String("Distortion"));
    return key;
}

}  // namespace

float LoadDistortionIntensity()
{
    float& current = CurrentDistortionIntensity();
    if (PrefKeyRef key = DistortionKey()) {
        int16_t value = int16_t(current);
        key->ReadShort(String("Intensity"), value, int16_t(current));
        current = value;
    }
    return current;
}

void StoreDistortionIntensity(float value)
{
    if (PrefKeyRef key = DistortionKey())
        key->WriteShort(String("Intensity"), int16_t(value));
}
