#pragma once
// The arithmetic of the shadow window's preview: the figure's silhouette blurred to the chosen
// edge softness, the colour table that tints it with the chosen colour and opacity over the grey
// ground, a scene pixel under its matte, and the four presets.
#include <cstdint>

// Blur passes for an edge value 0..4096: (edge >> 6) / 3 (1228 gives 6, 4096 gives 21).
int32_t ShadowBlurPasses(int32_t edge);

// One pass of the 1 4 6 4 1 blur, in place over w x h bytes (rows of stride bytes), with a scratch
// buffer of the same size; the two columns at each side take the ground level, the two rows at
// the top and bottom keep their values.
void ShadowBlur5Tap(uint8_t* image, uint8_t* scratch, int32_t w, int32_t h, int32_t stride, uint8_t ground);

// Entries 0x00RRGGBB by silhouette value: from the colour mixed with the ground by the weight
// (0..256, the opacity >> 4) at 0, to the ground grey at the ground level, grey above it.
void ShadowColourTable(uint32_t table[256], uint8_t ground, int32_t weight, uint8_t red, uint8_t green,
                       uint8_t blue);

// A scene pixel under matte value a (0: the scene, 255: the shadow t, else the blend).
uint32_t ShadowComposePixel(uint32_t scene, uint8_t a, uint32_t t);

// What a preset (command 2000..2003) sets: the preview offset, opacity 60 (2457) and edge 30
// (1228). False for any other command.
struct ShadowPresetValues {
    int32_t offsetX = 0, offsetY = 0;
    int32_t opacitySlider = 60, opacity = 2457;
    int32_t edgeSlider = 30, edge = 1228;
};
bool ShadowPreset(long command, ShadowPresetValues& out);
