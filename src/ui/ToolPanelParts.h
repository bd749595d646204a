#pragma once
// What the tool panels of the preview and cloning windows share: their picture buttons and the
// pop-out group of zoom in, zoom out and fit.
#include <cstdint>

#include "power/CGeometry.h"
#include "xvt/xvt.h"

class CSubview;
class ItemContainerView;
class PaletteImageButton;
class TPictureItem;

namespace tool_panel {

constexpr COLOR kLight = 0x0BFFFFFF;
constexpr COLOR kDark = 0x09808080;
constexpr COLOR kFill = 0x0AC0C0C0;
extern const CRect kItemFrame;

// A picture button at the item frame sending `command` when chosen.
PaletteImageButton* MakeButton(CSubview* in, int32_t normal, int32_t selected, long command = 20003);

struct ZoomGroup {
    ItemContainerView* group = nullptr;
    TPictureItem* frame = nullptr;
    TPictureItem* zoomIn = nullptr;
    TPictureItem* zoomOut = nullptr;
    TPictureItem* fit = nullptr;
};

// The zoom group beside the panel (a sibling, so that it is drawn unclipped by it), hidden, with its
// frame item in the panel that opens it.
ZoomGroup MakeZoomGroup(ItemContainerView* panel);

// Deletes a panel's zoom group unless the panel's enclosure already deleted it (closing the window).
void DeleteZoomGroup(ItemContainerView* panel, ItemContainerView*& group);

}  // namespace tool_panel
