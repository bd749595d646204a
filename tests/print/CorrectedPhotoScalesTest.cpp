// A photo's colour correction (the tables and matrix the photo tools give it) shows the same on
// the page at full size, at a quarter and through the band renderer on paper: each flat patch
// comes out as the correction applied to its full-resolution pixels, within rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "document/ProjectRenderFixture.h"
#include "engine/images/BrightnessContrastTable.h"
#include "print/FakePageRaster.h"
#include "print/PrintAbort.h"
#include "print/PrintItemList.h"
#include "print/ProjectPageRaster.h"
#include "tools/photo/RestoreTool.h"

namespace {
using namespace print_test;

class CorrectedPhotoScalesTest : public project_render::ProjectRenderFixture {
protected:
    // Sixteen flat photos of 64 x 64 pixels, 8 mm square, on a 32 mm page: 8 pixels a millimetre
    // shows each photo pixel as one page pixel.
    void SetUp() override
    {
        ProjectRenderFixture::SetUp();
        model_->Settings().SetWidth(32, LengthUnit::Millimetre);
        model_->Settings().SetHeight(32, LengthUnit::Millimetre);
        PickedColorSet tables;
        ComposeColorTables(tables, BrightnessContrastTable(25, 40), PickedColorSet());
        const SaturationMatrix matrix(0.7f);
        for (int i = 0; i < 16; ++i) {
            const uint8_t r = uint8_t(16 * i + 5), g = uint8_t(250 - 13 * i), b = uint8_t((i * 97) % 256);
            colours_.push_back({r, g, b});
            const std::string name = "flat" + std::to_string(i) + ".fpx";
            MakeFlashPix(name.c_str(), 64, 64, [=](int32_t w, int32_t, int32_t, uint32_t* row) {
                for (int32_t x = 0; x < w; ++x)
                    row[x] = project_render::Rgb(r, g, b);
            });
            const double left = 8 * (i % 4), top = 8 * (i / 4);
            GraphicObjectRef photo = Photo(name.c_str(), "FPix", RealRect(left, top, left + 8, top + 8));
            TImagePicture* picture = nullptr;
            RealTransform t;
            static_cast<LayeredImageObject*>(photo.Get())->GetPictureInfo(&picture, &t);
            ASSERT_NE(picture, nullptr);
            picture->curves = tables;
            picture->matrix = matrix;
            model_->GetObjectStorage()->AddChild(photo);
            // The correction on a full-resolution pixel.
            uint8_t in[4] = {0, r, g, b}, out[4];
            matrix.ApplyToPixel(out, in);
            expected_.push_back({double(tables.tables[0][out[1]]), double(tables.tables[1][out[2]]), double(tables.tables[2][out[3]])});
        }
        model_->RebuildContentChain();
    }
    void TearDown() override
    {
        model_.reset();  // its photos go back to the image-file service before it goes
        ProjectRenderFixture::TearDown();
    }
    // The worst distance of a patch's mean channel from the expected, over the middle half of each
    // patch of a page drawn at pixelsPerMm (at(x, y) gives 0x00RRGGBB).
    template <typename At>
    double Worst(At at, double pixelsPerMm) const
    {
        double worst = 0;
        for (int i = 0; i < 16; ++i) {
            const double left = 8 * (i % 4) * pixelsPerMm, top = 8 * (i / 4) * pixelsPerMm, side = 8 * pixelsPerMm;
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = int(top + side / 4); y < int(top + 3 * side / 4); ++y)
                for (int x = int(left + side / 4); x < int(left + 3 * side / 4); ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += double(at(x, y) >> (16 - 8 * c) & 0xFF);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(sum[c] / n - expected_[std::size_t(i)][std::size_t(c)]));
        }
        return worst;
    }

    std::unique_ptr<ProjectModel> model_ = std::make_unique<ProjectModel>();
    std::vector<std::vector<uint8_t>> colours_;
    std::vector<std::vector<double>> expected_;
};

}  // namespace

TEST_F(CorrectedPhotoScalesTest, TheSameAtEveryZoomAndInPrint)
{
    // The correction changes every patch, so the comparison means something.
    int changed = 0;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            changed += std::fabs(expected_[std::size_t(i)][std::size_t(c)] - colours_[std::size_t(i)][std::size_t(c)]) > 4;
    EXPECT_GT(changed, 24);

    for (float zoom : {8.0f, 2.0f}) {  // one photo pixel a page pixel, and a quarter of that
        const std::vector<uint32_t> page = Render(*model_, RealRect(0, 0, 32, 32), zoom);
        const int w = int(std::lround(32 * zoom));
        EXPECT_LT(Worst([&](int x, int y) { return page[std::size_t(y) * w + x]; }, zoom), 1.5) << zoom;
    }

    PrintAbort::SetAborted(false);
    PrintAbort::SetPump(nullptr);
    ProjectPageRaster raster(model_.get());
    TPrintItemList list;
    list.AppendNew(RealRect(0, 0, 32, 32));
    DevicePage device(256, 256);
    PrinterDeviceContext record;
    record.device = &device;
    PrinterPort port;
    port.Attach(&record);
    ASSERT_EQ(list.RenderBands(RealTransform::Affine(8, 0, 0, 8, 0, 0), port, nullptr, raster, 203), 0);
    EXPECT_LT(Worst([&](int x, int y) { return device.At(x, y); }, 8), 1.5);
}
