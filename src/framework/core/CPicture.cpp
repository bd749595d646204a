/*
 * Draws a privately owned image and keeps the view's frame at the image's size. Construction and
 * SetImage both end in SizeToImage, which holds the top-left corner and moves only the right and
 * bottom edges.
 */
#include "framework/core/CPicture.h"

#include "power/CGeometry.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CPicture, 20103, "CPicture", CView)

CPicture::CPicture(CSubview* enclosure, const CPoint& topLeft, const CImage& image)
    : CView(enclosure, CRect(topLeft.x, topLeft.y, topLeft.x, topLeft.y)), image_(new CImage(image))
{
    SizeToImage();
}

CPicture::~CPicture() { delete image_; }

void CPicture::SetImage(CImage* image)
{
    // Without this test, passing the current image would delete it and then keep the dead pointer.
    if (image == image_)
        return;
    delete image_;
    image_ = image;
    SizeToImage();
}

void CPicture::SizeToImage()
{
    const double w = image_ ? image_->GetWidth() : 0;
    const double h = image_ ? image_->GetHeight() : 0;
    const CUnits* u = GetUnits();
    const float uw = u ? u->PixelsToUnitsX(w) : static_cast<float>(w);
    const float uh = u ? u->PixelsToUnitsY(h) : static_cast<float>(h);
    CRect f = GetFrame();
    SetFrame(CRect(f.left, f.top, f.left + uw, f.top + uh));
}

void CPicture::Draw(const CRect& clip)
{
    WINDOW w = GetXVTWindow();
    if (w && image_ && image_->GetXVTImage()) {
        RCT dest;
        CRectToRct(GetGlobalFrame(), &dest);
        // The fields run top, left, bottom, right, so height comes before width.
        RCT source{0, 0, image_->GetHeight(), image_->GetWidth()};
        xvt_dwin_draw_image(w, image_->GetXVTImage(), &dest, &source);
    }
    CView::Draw(clip);
}
