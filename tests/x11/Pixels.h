#pragma once
// Pixels of a window image counted by colour.
#include <QImage>

#include <cstdlib>

namespace programx11 {

// Pixels of about that colour in a window image.
inline int CountColour(const QImage& image, int r, int g, int b)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = row[x];
            n += std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24;
        }
    }
    return n;
}

// The image at a quarter of its size, each pixel the mean of a square of 4 x 4 (the edge's
// remainder dropped): small marks and text edges blur away, solid areas keep their colour.
inline QImage Quartered(const QImage& image)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage out(source.width() / 4, source.height() / 4, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int v = 0; v < 4; ++v) {
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y * 4 + v)) + x * 4;
                for (int u = 0; u < 4; ++u)
                    r += qRed(in[u]), g += qGreen(in[u]), b += qBlue(in[u]);
            }
            row[x] = qRgb((r + 8) / 16, (g + 8) / 16, (b + 8) / 16);
        }
    }
    return out;
}

}  // namespace programx11
