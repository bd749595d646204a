/*
 * Paints the current image at full size from the frame's top-left corner and then runs the base
 * class's drawing; without an image or a window, only the base drawing runs.
 */
#include "ui/PictureSubview.h"

#include "xvt/xvt.h"

void PictureSubview::Draw(const CRect& clip)
{
    WINDOW w = GetXVTWindow();
    if (image_ && w) {
        const CRect frame = GetGlobalFrame();
        short width = 0, height = 0;
        xvt_image_get_dimensions(image_, &width, &height);
        RCT dest;
        dest.top = static_cast<short>(frame.top);
        dest.left = static_cast<short>(frame.left);
        dest.bottom = static_cast<short>(dest.top + height);
        dest.right = static_cast<short>(dest.left + width);
        RCT source{0, 0, height, width};
        xvt_dwin_draw_image(w, image_, &dest, &source);
    }
    CSubview::Draw(clip);
}
