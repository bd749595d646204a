#pragma once
// The project work area in the benches: its idle refresh run to its end, and the paint it made
// before the page tile cache, as the figure the benches hold the cache against.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/model/ProjectModel.h"
#include "graphics/render/OffscreenTile.h"
#include "graphics/render/PageTileCache.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"

namespace bench_workarea {

// The paint the work area made before it had its tiles: the visible part of the page rendered at
// once into a new buffer, drawn and thrown away.
// Renders every tile waiting for the idle loop's turns; answers how many waited. Bounded: a tile
// that finds no pixmap stays queued.
inline size_t RenderWaitingTiles(ProjectWorkArea* area) {
  PageTileCache* tiles = area->GetPageTiles();
  RefreshGroup* group = tiles ? tiles->Group() : nullptr;
  const size_t waiting = group ? group->Queue().size() : 0;
  for (int round = 0; group && !group->Queue().empty() && round < 64; ++round) area->RenderWaitingTiles();
  return waiting;
}

inline void FullRender(TVarnekDoc* doc, ProjectWorkArea* area, const CRect& windowRect) {
  WINDOW win = area->GetXVTWindow();
  const CRect frame = area->GetGlobalFrame();
  const int left = int(std::floor(std::max(windowRect.left, frame.left)));
  const int top = int(std::floor(std::max(windowRect.top, frame.top)));
  const int right = int(std::ceil(std::min(windowRect.right, frame.right)));
  const int bottom = int(std::ceil(std::min(windowRect.bottom, frame.bottom)));
  if (!win || right <= left || bottom <= top) return;
  CPEN pen{1, PAT_HOLLOW, P_SOLID, 0x00A0A0A0u};
  CBRUSH brush{PAT_SOLID, 0x00A0A0A0u};
  xvt_dwin_set_cpen(win, &pen);
  xvt_dwin_set_cbrush(win, &brush);
  RCT desk{short(top), short(left), short(bottom), short(right)};
  xvt_dwin_draw_rect(win, &desk);
  const float pw = float(doc->GetModel()->Settings().Width(LengthUnit::Millimetre));
  const float ph = float(doc->GetModel()->Settings().Height(LengthUnit::Millimetre));
  const float z = area->GetZoom();
  const double pageLeft = frame.left + area->GetPageOrigin().x, pageTop = frame.top + area->GetPageOrigin().y;
  const int x0 = std::max(left, int(std::floor(pageLeft))), y0 = std::max(top, int(std::floor(pageTop)));
  const int x1 = std::min(right, int(std::ceil(pageLeft + double(pw) * z)));
  const int y1 = std::min(bottom, int(std::ceil(pageTop + double(ph) * z)));
  if (x1 <= x0 || y1 <= y0) return;
  const int width = x1 - x0, height = y1 - y0;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFFFFFFu);
  PixelBuffer buffer;
  buffer.pixels = pixels.data();
  buffer.width = width;
  buffer.height = height;
  buffer.stride = width;
  doc->GetModel()->RenderToPixels(buffer, float((x0 - pageLeft) / z), float((y0 - pageTop) / z), z);
  XVT_IMAGE image = xvt_image_create(XVT_IMAGE_RGB, short(width), short(height), 0);
  if (!image) return;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(xvt_image_get_scanline(image, short(y)));
    const uint32_t* from = pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) row[x] = from[x] & 0xFFFFFFu;
  }
  const RCT source{0, 0, short(height), short(width)};
  const RCT dest{short(y0), short(x0), short(y1), short(x1)};
  xvt_dwin_draw_image(win, image, &dest, &source);
  xvt_image_destroy(image);
}

// The whole work area so.
inline void FullRender(TVarnekDoc* doc) {
  ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
  FullRender(doc, area, area->GetGlobalFrame());
}

}  // namespace bench_workarea
