/*
 * Builds the base panel first, then resets any positioning tool's mode.
 */
#include "tools/edit/DrawingTool.h"

#include "tools/edit/PositioningTool.h"

void TDrawingTool::BuildPanel()
{
    TTool::BuildPanel();
    if (TPositioningTool* positioning = GetPositioningTool())
        positioning->SetMode(0, true);
}
