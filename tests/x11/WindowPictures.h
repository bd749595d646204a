#pragma once
// Window images of the program read as a user sees them: where a picture of its resources is
// drawn, and the pixels of a colour.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "x11/Pixels.h"

namespace programx11 {

// Where a picture of the program's resources is drawn unscaled in a window image: the centre of the
// first place where nearly all its pixels match; (-1, -1) when nowhere.
inline QPoint FindPicture(const QImage& shot, long id)
{
    const QImage face = QImage(QString::fromStdString(std::string(TESSALY_SOURCE_DIR) + "/resources/pictures/" +
                                                      std::to_string(id) + ".png"))
                            .convertToFormat(QImage::Format_RGB32);
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    if (face.isNull())
        return QPoint(-1, -1);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16 &&
               std::abs(qBlue(a) - qBlue(b)) < 16;
    };
    // The face's pixels, those unlike its most frequent colour first: a place that does not match
    // runs out of allowed misses after a few looks instead of across the face's plain background.
    std::map<QRgb, int> frequency;
    for (int v = 0; v < face.height(); ++v)
        for (int u = 0; u < face.width(); ++u)
            ++frequency[face.pixel(u, v) | 0xff000000u];
    const QRgb common =
        std::max_element(frequency.begin(), frequency.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    struct Spot {
        long offset;  // in pixels from the place's top left
        QRgb want;
    };
    const long stride = image.bytesPerLine() / 4;
    std::vector<Spot> spots;
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < face.height(); ++v)
            for (int u = 0; u < face.width(); ++u) {
                const QRgb want = face.pixel(u, v);
                if (near(want, common) == (pass == 1))
                    spots.push_back({v * stride + u, want});
            }
    const int allowed = face.width() * face.height() / 20;
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constBits());
    for (int y = 0; y + face.height() <= image.height(); ++y)
        for (int x = 0; x + face.width() <= image.width(); ++x) {
            const QRgb* place = pixels + y * stride + x;
            int misses = 0;
            for (auto spot = spots.begin(); spot != spots.end() && misses <= allowed; ++spot)
                misses += !near(place[spot->offset], spot->want);
            if (misses <= allowed)
                return QPoint(x + face.width() / 2, y + face.height() / 2);
        }
    return QPoint(-1, -1);
}

// The centre of the pixels of about that colour, or (-1, -1).
inline QPoint CentreOf(const QImage& image, int r, int g, int b)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24)
                sx += x, sy += y, ++n;
        }
    return n ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
}

// Pixels of about that colour in the rows above the page (rows with more than 200 pixels of the
// page's colour, a colour of its photo): what the top bars of the project window show, such as the
// control bar's thumbnail.
inline int ColourAbove(const QImage& image, QRgb page, int r, int g, int b)
{
    int top = CentreOf(image, qRed(page), qGreen(page), qBlue(page)).y();
    while (top > 0 && CountColour(image.copy(0, top - 1, image.width(), 1), qRed(page), qGreen(page), qBlue(page)) > 200)
        --top;
    return top > 0 ? CountColour(image.copy(0, 0, image.width(), top), r, g, b) : 0;
}

}  // namespace programx11
