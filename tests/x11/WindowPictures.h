#pragma once
// Window images of the program read as a user sees them: where a picture of its resources is
// drawn, and the pixels of a colour.
#include <QImage>

#include <cstdlib>
#include <string>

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
    const int allowed = face.width() * face.height() / 20;
    for (int y = 0; y + face.height() <= image.height(); ++y)
        for (int x = 0; x + face.width() <= image.width(); ++x) {
            int misses = 0;
            for (int v = 0; v < face.height() && misses <= allowed; ++v) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y + v)) + x;
                const auto* want = reinterpret_cast<const QRgb*>(face.constScanLine(v));
                for (int u = 0; u < face.width() && misses <= allowed; ++u)
                    misses += !near(row[u], want[u]);
            }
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
