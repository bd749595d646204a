#pragma once
// The base of the tools that draw or trace on the work area (cutout, cutout editing, edge
// highlighting, shapes): setting up their panel puts the positioning tool back in its mode 0.
#include "tools/edit/ToolInterface.h"

class TDrawingTool : public TTool {
public:
    using TTool::TTool;
    // The tool's panel, then the positioning tool's mode 0 (redrawn when it changes).
    void BuildPanel() override;
};
