// A photo with a soft, coloured drop shadow on the page: the project window shows the pixels that
// the band renderer prints at the window's scale, and a print at four times that resolution,
// seen at the window's scale, puts the shadow in the same place with the same soft edge.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "print/FakePageRaster.h"
#include "print/PrintAbort.h"
#include "print/PrintItemList.h"
#include "print/ProjectPageRaster.h"
#include "projectwin/PageActions.h"
#include "tools_edit/EditingFixture.h"

namespace {

class ShadowPrintTest : public edittest::EditingTest {
protected:
    // The page printed by the band renderer at k times the window's zoom z (72 k pixels an inch),
    // each k x k block of device pixels averaged into one pixel.
    std::vector<uint32_t> Printed(int k, float z, int32_t w, int32_t h)
    {
        PrintAbort::SetAborted(false);
        PrintAbort::SetPump(nullptr);
        ProjectPageRaster raster(doc_->GetModel());
        TPrintItemList list;
        list.AppendNew(RealRect(0, 0, doc_->GetModel()->Settings().Width(LengthUnit::Millimetre),
                                doc_->GetModel()->Settings().Height(LengthUnit::Millimetre)));
        print_test::DevicePage device(w * k, h * k);
        PrinterDeviceContext record;
        record.device = &device;
        PrinterPort port;
        port.Attach(&record);
        EXPECT_EQ(list.RenderBands(RealTransform::Affine(z * k, 0, 0, z * k, 0, 0), port, nullptr, raster,
                                   int16_t(72 * k)),
                  0);
        std::vector<uint32_t> out(std::size_t(w) * std::size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = 0;
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i)
                            sum += int(device.At(x * k + i, y * k + j) >> (8 * c) & 0xFF);
                    v |= uint32_t((sum + k * k / 2) / (k * k)) << (8 * c);
                }
                out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
            }
        return out;
    }
};

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int s : {0, 8, 16})
        worst = std::max(worst, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
    return worst;
}

TEST_F(ShadowPrintTest, TheWindowShowsWhatTheBandsPrint)
{
    GraphicObjectRef photo = AddPhoto(RealRect(30, 30, 90, 80), 230, 200, 40);
    doc_->SelectAll();
    Settle();
    // Down and to the right, half the edge softness, a blue that shows a swap of red and blue.
    ShadowSpec shadow;
    shadow.opacity = 3072;
    shadow.softness = 2048;
    shadow.colour[0] = 200, shadow.colour[1] = 40, shadow.colour[2] = 20, shadow.colour[3] = 0;  // blue, green, red
    shadow.offset = RealPoint(9, 7);
    new SetShadowAction(doc_, shadow);
    Settle();
    ASSERT_TRUE(photo->GetShadow().IsSet());
    doc_->DeselectAll();
    // The window at the band renderer's 72 pixels an inch, the photo and its shadow in the middle.
    ProjectWorkArea* area = Area();
    area->ZoomAround(CPoint(65, 60), float(72 / 25.4), 1);
    Settle();
    area->DoDraw(area->GetGlobalFrame());
    const QImage shown = xvt_test::BackingImage(Win());
    const float z = area->GetZoom();
    const CRect frame = area->GetGlobalFrame();
    const CPoint origin = area->GetPageOrigin();
    const double pageLeft = frame.left + origin.x, pageTop = frame.top + origin.y;
    // The window's page starts on a whole pixel, as the printed page does.
    ASSERT_EQ(pageLeft, std::round(pageLeft));
    ASSERT_EQ(pageTop, std::round(pageTop));
    const int32_t w = int32_t(std::ceil(doc_->GetModel()->Settings().Width(LengthUnit::Millimetre) * z));
    const int32_t h = int32_t(std::ceil(doc_->GetModel()->Settings().Height(LengthUnit::Millimetre) * z));

    for (int k : {1, 4}) {
        const std::vector<uint32_t> printed = Printed(k, z, w, h);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
            QImage band(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    band.setPixel(x, y, 0xFF000000u | printed[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
            band.save(QString(dir) + "/shadow-printed-" + QString::number(72 * k) + "dpi.png");
            shown.save(QString(dir) + "/shadow-shown.png");
        }
        // The shadow right of the photo: its flat core, then its soft edge.
        int compared = 0, core = 0, worstCore = 0, edge = 0;
        long total = 0, totalEdge = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int sx = int(pageLeft) + x, sy = int(pageTop) + y;
                if (sx < frame.left || sy < frame.top || sx >= frame.right || sy >= frame.bottom)
                    continue;
                const uint32_t a = printed[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                const uint32_t b = shown.pixel(sx, sy) & 0xFFFFFF;
                const int d = ChannelDistance(a, b);
                total += d;
                ++compared;
                const double mmX = (x + 0.5) / z, mmY = (y + 0.5) / z;
                if (mmY < 50 || mmY > 75)
                    continue;
                if (mmX > 91 && mmX < 93) {
                    ++core;
                    worstCore = std::max(worstCore, d);
                    // The shadow is there, blue over the white page.
                    EXPECT_LT(int(a >> 16 & 0xFF), 100) << k << ": " << x << "," << y;
                    EXPECT_GT(int(a & 0xFF), 180) << k << ": " << x << "," << y;
                } else if (mmX > 95 && mmX < 105) {
                    ++edge;
                    totalEdge += d;
                }
            }
        ASSERT_GT(core, 100);
        ASSERT_GT(edge, 500);
        EXPECT_LE(worstCore, k == 1 ? 0 : 3) << k;
        // At the window's scale the same pixels; finer in print, the edge's ramp is not stepped
        // in cells of four window pixels, but it lies in the same place.
        EXPECT_LE(double(totalEdge) / edge, k == 1 ? 0.0 : 10.0) << k;
        EXPECT_LT(double(total) / compared, k == 1 ? 0.01 : 1.5) << k;
    }
}

}  // namespace
