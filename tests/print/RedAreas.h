/*
 * Scans the picture row by row and flood-fills from each red pixel not yet seen, widening a box as
 * it goes. The boxes therefore come out ordered by their top row, then by the leftmost pixel in
 * that row.
 */
#pragma once
// The red areas of a printed page's picture (pdftoppm output), each as its bounding box: one per
// label when the page printed is red all over.
#include <QImage>
#include <QRect>
#include <utility>
#include <vector>

inline std::vector<QRect> RedAreas(const QImage& image)
{
    const int w = image.width(), h = image.height();
    std::vector<char> seen(size_t(w) * h, 0);
    // Pure red passes, but red half blended with white (255, 128, 128) does not, so pale edge
    // pixels stay outside the box.
    auto red = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
    };
    std::vector<QRect> out;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || !red(x, y))
                continue;
            int left = x, top = y, right = x, bottom = y;
            stack.assign(1, {x, y});
            // Marked when pushed, not when popped, so no pixel enters the stack twice.
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                left = std::min(left, px), right = std::max(right, px);
                top = std::min(top, py), bottom = std::max(bottom, py);
                // Four neighbours, no diagonals: areas that touch at a corner stay separate.
                const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
                for (const auto& n : next)
                    if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && !seen[size_t(n[1]) * w + n[0]] &&
                        red(n[0], n[1])) {
                        seen[size_t(n[1]) * w + n[0]] = 1;
                        stack.push_back({n[0], n[1]});
                    }
            }
            // Both corners are inside the box: left 10 and right 19 give a width of 10.
            out.push_back(QRect(QPoint(left, top), QPoint(right, bottom)));
        }
    return out;
}
