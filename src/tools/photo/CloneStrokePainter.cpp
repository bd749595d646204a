/*
 * Paints a clone stroke as an 8-bit mask, previews it, and turns it into a mask stage on the
 * picture. Setup sizes the mask and must come before StrokeTo, which stamps brush dabs into
 * buffer_ and gathers a dirty rectangle that Render blends into the preview. Commit draws what is
 * pending, halves the mask in place and cuts it into grid cells. Since that overwrites the mask, a
 * new stroke needs Setup again. Picture positions are carried as fixed-point numbers with 4096 to
 * the unit.
 */
#include "tools/photo/CloneStrokePainter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"

namespace {

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CloneStrokePainter::Clock gClock = &SteadyMilliseconds;

// Rounds up to a multiple of 8 and adds 4, so 100 gives 108; zero or less gives 4, which keeps the
// buffer from being empty.
int32_t Padded(int32_t n) { return n <= 0 ? 4 : ((n + 7) / 8) * 8 + 4; }

}  // namespace

CloneBrushSettings ReadCloneBrush(double brushes, double pressure, double scaleSlider)
{
    CloneBrushSettings out;
    out.scale = float(scaleSlider / 100);
    if (out.scale < 0.2f)
        out.scale = 0.2f;
    out.pressure = float(pressure * 0.7);
    int32_t size = int32_t(brushes);
    // Below full scale the brush shrinks with the scale: a size of 32 at slider 50 gives 3.5 *
    // 1600 / 600, cut to 9. The result is never under 8.
    if (out.scale < 1)
        size = int32_t((double(out.scale) * 5 + 1) * (double(size) * 50) / 600);
    out.size = size < 8 ? 8 : size;
    return out;
}

// Null brings back the steady clock, so gClock can always be called.
void CloneStrokePainter::SetClock(Clock clock) { gClock = clock ? clock : &SteadyMilliseconds; }

CloneStrokePainter::CloneStrokePainter() { SetBrush(32); }

CloneStrokePainter::~CloneStrokePainter() = default;

// The squared radius is kept so that StrokeTo can compare distances without a root. The last point
// is forgotten, so the new brush starts with a single dab instead of a line from the old one.
void CloneStrokePainter::SetBrush(int32_t size)
{
    dab_ = std::make_unique<SoftBrushKernel>(size);
    const int32_t s = dab_->EffectiveRadius();
    spacing2_ = s * s;
    hasLast_ = false;
}

void CloneStrokePainter::Setup(TImagePicture* picture, float px, float py, float step, int32_t width, int32_t height,
                               float sx, float sy, float ax, float ay, float scale, ClonePreviewTarget* preview)
{
    preview_ = preview;
    stride_ = Padded(width);
    rows_ = Padded(height);
    buffer_.assign(size_t(stride_) * size_t(rows_), 0);
    if (preview_)
        preview_->Resize(stride_, rows_);
    hasLast_ = false;
    dirtyEmpty_ = true;
    picture_ = picture;
    placementX_ = px, placementY_ = py, step_ = step;
    sourceX_ = sx, sourceY_ = sy, anchorX_ = ax, anchorY_ = ay, scale_ = scale;
}

void CloneStrokePainter::StampAt(int32_t x, int32_t y, int32_t s)
{
    dab_->Stamp(uint8_t(std::clamp(s, 0, 255)), buffer_.data(), stride_, rows_, stride_, x, y);
    if (preview_)
        AddDirty(x, y, dab_->Side());
}

// x and y are changed for the caller too: they come back limited to the area where a whole dab
// fits. If the buffer is too small for the brush, nothing is stamped and the last point stays.
void CloneStrokePainter::StrokeTo(int32_t& x, int32_t& y, int32_t strength)
{
    const int32_t size = dab_->Side();
    x = std::max(x, size);
    y = std::max(y, size);
    x = std::min(x, stride_ - size - 9);
    y = std::min(y, rows_ - size - 9);
    if (x < size || y < size)
        return;
    const int32_t s = strength * 255 / 100;
    if (!hasLast_) {
        StampAt(x, y, s);
    } else if (x != lastX_ || y != lastY_) {
        const int64_t dx = int64_t(x) - lastX_, dy = int64_t(y) - lastY_, D = dx * dx + dy * dy;
        if (D <= spacing2_ || spacing2_ <= 0) {
            StampAt(x, y, s);
        } else {
            // Long moves are filled with evenly spaced dabs no farther apart than about the
            // radius. With radius 10 and a move of 35 from 0, n is 4 and the dabs fall at 8, 17,
            // 26 and 35. Starting at i = 1 avoids stamping the previous point twice, and i = n
            // lands exactly on the new one.
            const int32_t n = int32_t(std::sqrt(double(D) / spacing2_) + 1);
            for (int32_t i = 1; i <= n; ++i)
                StampAt(int32_t((int64_t(x) * i + int64_t(lastX_) * (n - i)) / n),
                        int32_t((int64_t(y) * i + int64_t(lastY_) * (n - i)) / n), s);
        }
    }
    lastX_ = x;
    lastY_ = y;
    hasLast_ = true;
}

void CloneStrokePainter::AddDirty(int32_t x, int32_t y, int32_t r)
{
    const int32_t l = x - r + 1, t = y - r + 1, rr = x + r, b = y + r;
    if (dirtyEmpty_) {
        dl_ = l, dt_ = t, dr_ = rr, db_ = b;
        dirtyEmpty_ = false;
        dirtyStart_ = gClock();
        return;
    }
    dl_ = std::min(dl_, l), dt_ = std::min(dt_, t), dr_ = std::max(dr_, rr), db_ = std::max(db_, b);
    // Renders once more than 40 milliseconds have passed since the first dab of the dirty area,
    // which limits the preview to about 25 updates a second.
    if ((gClock() - dirtyStart_) * 25 > 1000)
        Render();
}

void CloneStrokePainter::Render()
{
    if (dirtyEmpty_ || !preview_ || !picture_) {
        dirtyEmpty_ = true;
        return;
    }
    const int32_t L = std::max(dl_, 0), T = std::max(dt_, 0);
    const int32_t right = std::min(dr_, stride_), bottom = std::min(db_, rows_);
    // Pixels are read in blocks of 4 by 4, so the area is cut down to whole blocks and never runs
    // past the buffer: from 10 to 31 it ends at 30.
    const int32_t R = L + 4 * ((right - L) / 4), B = T + 4 * ((bottom - T) / 4);
    picture_->SetAutoLevel();
    const int32_t g = int32_t(step_ * 4096);
    const int32_t Ax = int32_t(anchorX_ * 4096), Ay = int32_t(anchorY_ * 4096);
    const int32_t Sx = int32_t(sourceX_ * 4096), Sy = int32_t(sourceY_ * 4096);
    // The anchor maps onto the source point, and distances from it are divided by the scale. With
    // anchor 100, source 40 and scale 2, position 120 reads from 50.
    auto mapX = [&](int32_t u) { return int32_t((u - Ax) / scale_ + Sx); };
    auto mapY = [&](int32_t v) { return int32_t((v - Ay) / scale_ + Sy); };
    int32_t Y = int32_t((T - placementY_) * g);
    const int32_t X0 = int32_t((L - placementX_) * g);
    for (int32_t row = T; row < B; row += 4, Y += 4 * g) {
        const int32_t Y1 = Y + 4 * g;
        for (int32_t col = L, X = X0; col < R; col += 4, X += 4 * g) {
            const int32_t X1 = X + 4 * g;
            const int32_t dst[8] = {X, Y, X1, Y, X, Y1, X1, Y1};
            const int32_t src[8] = {mapX(X), mapY(Y), mapX(X1), mapY(Y), mapX(X), mapY(Y1), mapX(X1), mapY(Y1)};
            uint8_t d[64] = {}, s[64] = {};
            // A block that cannot be read is left as it is.
            if (!picture_->ReadPixels16(dst, d) || !picture_->ReadPixels16(src, s))
                continue;
            for (int j = 0; j < 4; ++j) {
                uint8_t* out = preview_->RowAddress(row + j) + size_t(col) * 4;
                for (int i = 0; i < 4; ++i) {
                    const int32_t m = buffer_[size_t(row + j) * size_t(stride_) + size_t(col + i)];
                    const uint8_t* a = d + 4 * (j * 4 + i);
                    const uint8_t* b = s + 4 * (j * 4 + i);
                    // The mask weighs source against picture: with m = 127, values 200 and 100
                    // give 150. The three colour bytes are written in reverse order, and byte 3 of
                    // the preview pixel is left alone.
                    for (int k = 1; k < 4; ++k)
                        out[4 * i + 3 - k] = uint8_t((a[k] * (255 - m) + b[k] * m) / 255);
                }
            }
        }
    }
    preview_->Show(L, T, R, B);
    dirtyEmpty_ = true;
}

void CloneStrokePainter::Flush()
{
    if (!dirtyEmpty_ && preview_)
        Render();
}

void CloneStrokePainter::RenderPainted()
{
    int32_t l, t, r, b;
    if (!preview_ || !PaintedBounds(l, t, r, b))
        return;
    // Pending dabs are drawn first because the dirty rectangle is then overwritten with the bounds
    // of the whole stroke.
    Flush();
    dl_ = l, dt_ = t, dr_ = r, db_ = b;
    dirtyEmpty_ = false;
    Flush();
}

// All four bounds are inclusive pixel positions. For an empty mask it returns false, and only top
// has been written.
bool CloneStrokePainter::PaintedBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    top = -1;
    for (int32_t y = 0; y < rows_ && top < 0; ++y)
        for (int32_t x = 0; x < stride_; ++x)
            if (buffer_[size_t(y) * size_t(stride_) + size_t(x)]) {
                top = y;
                break;
            }
    if (top < 0)
        return false;
    bottom = top;
    for (int32_t y = rows_ - 1; y >= top; --y) {
        bool any = false;
        for (int32_t x = 0; x < stride_ && !any; ++x)
            any = buffer_[size_t(y) * size_t(stride_) + size_t(x)] != 0;
        if (any) {
            bottom = y;
            break;
        }
    }
    left = stride_, right = -1;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = 0; x < stride_; ++x)
            if (buffer_[size_t(y) * size_t(stride_) + size_t(x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return true;
}

// Averages each 2 by 2 block into one pixel, in the upper left quarter of the same buffer. Row k
// is written only after rows 2k and 2k + 1 have been read, so no unread row is lost; the rows
// below the result are cleared.
void CloneStrokePainter::HalveMask()
{
    const size_t S = size_t(stride_);
    int32_t k = 0;
    for (int32_t y = 0; y + 1 < rows_; y += 2, ++k) {
        std::vector<uint8_t> out(S, 0);
        for (int32_t j = 0; 2 * j + 1 < stride_; ++j) {
            const size_t a = size_t(y) * S + size_t(2 * j), b = size_t(y + 1) * S + size_t(2 * j);
            out[size_t(j)] = uint8_t((buffer_[a] + buffer_[a + 1] + buffer_[b] + buffer_[b + 1]) >> 2);
        }
        std::copy(out.begin(), out.end(), buffer_.begin() + ptrdiff_t(size_t(k) * S));
    }
    std::fill(buffer_.begin() + ptrdiff_t(size_t(k) * S), buffer_.end(), 0);
}

bool CloneStrokePainter::Commit()
{
    // The preview is brought up to date before halving, as Render needs the mask at full size.
    Flush();
    HalveMask();
    hasLast_ = false;
    int32_t left, top, right, bottom;
    if (!picture_ || !PaintedBounds(left, top, right, bottom))
        return false;
    // Bounds are now in halved pixels, eight to a cell: 20 to 37 gives cells 2 up to but not
    // including 5, so three columns. A mark at pixel 8 alone would give none, hence the minimum of
    // one.
    const int32_t lc = left / 8, tc = top / 8, rc = (right + 7) / 8, bc = (bottom + 7) / 8;
    const int32_t cols = std::max(1, rc - lc), rowsN = std::max(1, bc - tc);
    auto* grid = new TCellGrid(rowsN, cols);
    int16_t samples[121];
    const size_t S = size_t(stride_);
    for (int32_t r = tc; r < tc + rowsN; ++r)
        for (int32_t c = lc; c < lc + cols; ++c) {
            // Each cell takes 11 samples a side but advances by 8, so samples 8 to 10 repeat as 0
            // to 2 of the next cell and the edges agree. Samples beyond the buffer count as 0, and
            // 255 becomes 4096.
            for (int32_t j = 0; j < 11; ++j)
                for (int32_t i = 0; i < 11; ++i) {
                    const int32_t y = 8 * r + j, x = 8 * c + i;
                    const uint32_t v = (y < rows_ && x < stride_) ? buffer_[size_t(y) * S + size_t(x)] : 0;
                    samples[j * 11 + i] = int16_t(v * 4096 / 255);
                }
            grid->CreateCell(c - lc, r - tc, 4, samples, nullptr);
        }
    // Sample k of cell c is halved pixel 8c + k, whose centre is buffer pixel 16c + 2k + 0.5, and
    // lies at cell position (k - 1) / 8: the grid's origin is 2.5 buffer pixels into its first cell,
    // so the stage covers what was painted (and what the preview showed).
    const float ox = (float(lc * 16) + 2.5f - placementX_) * step_, oy = (float(tc * 16) + 2.5f - placementY_) * step_;
    // The shift from the grid's origin to the point it copies from, by the same mapping as in
    // Render. The inverse scale is passed with 256 as one, so scale 0.5 gives 512.
    const float dx = (ox - anchorX_) / scale_ + sourceX_ - ox, dy = (oy - anchorY_) / scale_ + sourceY_ - oy;
    auto* stage = new MaskClone(grid, int32_t(ox * 4096), int32_t(oy * 4096), step_ * 16, int32_t(dx * 4096),
                                 int32_t(dy * 4096), int32_t(256 / scale_));
    PushMaskClone(*picture_, stage);
    return true;
}
