#pragma once
// What the page renderer draws for a document: the chain of layer contents in stacking order and
// the document's colour words (the background the cells start from).
#include "engine/images/BackgroundSettings.h"
#include "engine/render/Calque.h"
#include "engine/render/PixelKernels.h"

struct RenderContext {
  RenderContext() { colour.values[0] = colour.values[1] = colour.values[2] = 255; }

  // The render list: head and tail of the contents' next/previous chain (null when empty).
  TCalque* head = nullptr;
  TCalque* tail = nullptr;
  // Red, green, blue (0..255) and four derived words (0x8000 when unset).
  TBackgroundSettings colour;
};
