#pragma once
// What the page renderer draws for a document: the chain of layer contents in stacking order and
// the document's colour words (the background the cells start from).
#include "engine/render/Calque.h"
#include "engine/render/PixelKernels.h"

struct RenderContext {
  RenderContext() { colour.Set(255, 255, 255); }

  // The render list: head and tail of the contents' next/previous chain (null when empty).
  TCalque* head = nullptr;
  TCalque* tail = nullptr;
  // Red, green, blue (0..255) and four derived words (0x8000 when unset).
  ColorValue colour;
};
