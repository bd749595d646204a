/*
 * Records the frame's two fixed picture ids before attaching its group, because attaching needs
 * them.
 */
#include "ui/ToolGroupFrameView.h"

void ToolGroupFrameView::SetUp(ItemContainerView* group, int32_t normalId, int32_t disabledId, int32_t border,
                               COLOR first, COLOR second, long)
{
    ids_[kNormal] = normalId;
    ids_[kDisabled] = disabledId;
    Attach(group, border, first, second);
}
