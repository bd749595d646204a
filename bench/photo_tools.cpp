// links: tools_photo document
// pkg-config: GraphicsMagick++
// The photo tools. Preview: the after picture of a tool window (400 x 300) updated after a slider
// move over a 12-megapixel FlashPix photo, as the brightness and contrast window does it (the
// photo read at the preview's zoom, the new tables and matrix applied); goal under 16 ms.
// Correction: the same kind of correction applied to every pixel of a 24-megapixel photo in memory,
// against GraphicsMagick's equivalent operation on the same pixels in the same run: tone table and
// saturation matrix against modulate and contrast (GraphicsMagick has no sigmoidal contrast); sharpening at full resolution through
// the toolkit's tile filter against an unsharp mask. Ratios: bench/ratios.py.
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPhotos.h"
#include "Noise.h"
#include "engine/images/BrightnessContrastTable.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/view/PImageView.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/view/Filtering.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/ZoomImageView.h"
#include "xvt/xvt_test.h"

#include "../tests/imagekit_core/MemoryImage.h"

namespace {

constexpr int kPreviewW = 400, kPreviewH = 300;
constexpr int kBigW = 6000, kBigH = 4000;

// The tables and matrix of a slider position (brightness and contrast moving together).
void CorrectionOf(int step, PickedColorSet& tables, CombinMatrix& matrix)
{
    ComposeColorTables(tables, BrightnessContrastTable(int16_t(step % 40 - 20), int16_t(30)), PickedColorSet());
    matrix = SaturationMatrix(0.6f);
}

void BM_PreviewUpdate(benchmark::State& st)
{
    xvt_test::EnsureApp();
    const std::string path = "/tmp/tessaly_bench_photo_tools_12mp.fpx";
    if (!std::filesystem::exists(path))
        bench_photos::WritePhoto(path, 4000, 3000);
    {
        auto* photo = new FPXImageView(project_render::FileRef(path, "FPix"), nullptr, nullptr);
        ToolkitZoomSource source(photo->Image());
        ZoomImageView preview(nullptr, CRect(0, 0, kPreviewW, kPreviewH), &source, 0, PickedColorSet::Identity(),
                              CombinMatrix());
        PickedColorSet tables;
        CombinMatrix matrix;
        int step = 0;
        for (auto _ : st) {
            CorrectionOf(++step, tables, matrix);
            preview.SetCorrection(tables, matrix);
        }
        st.counters["preview_pixels"] = kPreviewW * kPreviewH;
        photo->Close();
        delete photo;
    }
    PTile::FreeCacheTables();
}
BENCHMARK(BM_PreviewUpdate)->Unit(benchmark::kMillisecond);

// The 24-megapixel photo's pixels: 4 bytes each (unused, red, green, blue), and the same as RGB.
const std::vector<uint8_t>& BigPixels()
{
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(size_t(kBigW) * kBigH * 4);
        const std::vector<uint8_t> noise = Noise(4096);
        for (int y = 0; y < kBigH; ++y)
            for (int x = 0; x < kBigW; ++x) {
                uint8_t* q = &p[(size_t(y) * kBigW + x) * 4];
                const int n = noise[size_t(x * 7 + y * 13) % noise.size()] / 16 - 8;
                q[0] = 0;
                q[1] = uint8_t(std::clamp(x * 255 / kBigW + n, 0, 255));
                q[2] = uint8_t(std::clamp(y * 255 / kBigH + n, 0, 255));
                q[3] = uint8_t(std::clamp(128 + ((x / 50 + y / 50) % 2) * 60 - 30 + n, 0, 255));
            }
        return p;
    }();
    return px;
}

std::vector<uint8_t> AsRgb(const std::vector<uint8_t>& px)
{
    std::vector<uint8_t> rgb(px.size() / 4 * 3);
    for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
        rgb[j] = px[i + 1];
        rgb[j + 1] = px[i + 2];
        rgb[j + 2] = px[i + 3];
    }
    return rgb;
}

// Tone table and saturation, every pixel: the matrix first, then the tables, as a photo is drawn.
void BM_Correct_Colour_Ours(benchmark::State& st)
{
    const std::vector<uint8_t>& px = BigPixels();
    std::vector<uint8_t> out(px.size());
    PickedColorSet tables;
    CombinMatrix matrix;
    CorrectionOf(25, tables, matrix);
    for (auto _ : st) {
        for (size_t i = 0; i < px.size(); i += 4) {
            uint8_t* o = &out[i];
            matrix.ApplyToPixel(o, &px[i]);
            o[1] = tables.tables[0][o[1]];
            o[2] = tables.tables[1][o[2]];
            o[3] = tables.tables[2][o[3]];
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kBigW * kBigH);
}
BENCHMARK(BM_Correct_Colour_Ours)->Name("BM_Correct/Colour/Ours")->Unit(benchmark::kMillisecond);

void BM_Correct_Colour_GraphicsMagick(benchmark::State& st)
{
    Magick::InitializeMagick(nullptr);
    const std::vector<uint8_t> rgb = AsRgb(BigPixels());
    const Magick::Image source(unsigned(kBigW), unsigned(kBigH), "RGB", Magick::CharPixel, rgb.data());
    for (auto _ : st) {
        Magick::Image image(source);
        image.modifyImage();  // a private copy, as ours writes into its own buffer
        image.modulate(100, 160, 100);
        image.contrast(1);  // GraphicsMagick has no sigmoidal contrast: its contrast enhancement
        benchmark::DoNotOptimize(image.getConstPixels(0, 0, 1, 1));
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kBigW * kBigH);
}
BENCHMARK(BM_Correct_Colour_GraphicsMagick)->Name("BM_Correct/Colour/GraphicsMagick")->Unit(benchmark::kMillisecond);

// Sharpening at full resolution with filtering value 8: the toolkit's kernel for that value at the
// photo's full-resolution level, its separable blur of each channel and the unsharp step, over the
// whole photo at once (the toolkit does the same a tile at a time).
void BM_Correct_Sharpen_Ours(benchmark::State& st)
{
    FilterKernel kernels[kFilterKernelCount];
    int32_t count = 0;
    GetFilterKernels(kernels, count);
    int32_t index = 0;
    double gain = 0;
    if (!ChooseSharpenKernel(8, ViewingBlurEstimate(0, kBigH), index, gain)) {
        st.SkipWithError("no kernel");
        return;
    }
    const FilterKernel& k = kernels[index];
    const std::vector<uint8_t>& px = BigPixels();
    std::vector<uint8_t> x(px.size()), blurred(px.size());
    const size_t n = size_t(kBigW) * kBigH;
    for (auto _ : st) {
        std::memcpy(x.data(), px.data(), px.size());
        for (int ch = 1; ch <= 3; ++ch) {
            FilterChannel(x.data() + ch, kBigW, kBigH, k.c, k.taps, blurred.data() + ch);
            for (size_t i = 0; i < n; ++i) {
                const int32_t X = x[i * 4 + ch], B = blurred[i * 4 + ch];
                const int32_t Y = X + int32_t(gain * double(X - B) + 0.5);
                x[i * 4 + ch] = Y <= 0 ? 0 : Y >= 255 ? 255 : uint8_t(Y);
            }
        }
        benchmark::DoNotOptimize(x.data());
    }
    st.counters["taps"] = k.taps;
    st.counters["gain"] = gain;
    st.SetItemsProcessed(int64_t(st.iterations()) * kBigW * kBigH);
}
BENCHMARK(BM_Correct_Sharpen_Ours)->Name("BM_Correct/Sharpen/Ours")->Unit(benchmark::kMillisecond);

void BM_Correct_Sharpen_GraphicsMagick(benchmark::State& st)
{
    Magick::InitializeMagick(nullptr);
    const std::vector<uint8_t> rgb = AsRgb(BigPixels());
    const Magick::Image source(unsigned(kBigW), unsigned(kBigH), "RGB", Magick::CharPixel, rgb.data());
    for (auto _ : st) {
        Magick::Image image(source);
        image.unsharpmask(0, 1.0, 1.0, 0.05);
        benchmark::DoNotOptimize(image.getConstPixels(0, 0, 1, 1));
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kBigW * kBigH);
}
BENCHMARK(BM_Correct_Sharpen_GraphicsMagick)->Name("BM_Correct/Sharpen/GraphicsMagick")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
