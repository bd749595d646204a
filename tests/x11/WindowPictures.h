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

// Two colours within 16 of each other in every channel.
inline bool PixelNear(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16 && std::abs(qBlue(a) - qBlue(b)) < 16;
}

// A picture of the program's resources read once per test program: its pixels, those unlike its
// most frequent colour first (a place that does not match runs out of allowed misses after a few
// looks instead of across the face's plain background).
struct Face {
    int width = 0, height = 0;
    std::vector<QPoint> at;
    std::vector<QRgb> want;
};

inline const Face& FaceOf(long id)
{
    static std::map<long, Face> faces;
    const auto known = faces.find(id);
    if (known != faces.end())
        return known->second;
    Face& face = faces[id];
    const QImage image = QImage(QString::fromStdString(std::string(TESSALY_SOURCE_DIR) + "/resources/pictures/" +
                                                       std::to_string(id) + ".png"))
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return face;
    face.width = image.width();
    face.height = image.height();
    std::map<QRgb, int> frequency;
    for (int v = 0; v < image.height(); ++v)
        for (int u = 0; u < image.width(); ++u)
            ++frequency[image.pixel(u, v) | 0xff000000u];
    const QRgb common =
        std::max_element(frequency.begin(), frequency.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < image.height(); ++v)
            for (int u = 0; u < image.width(); ++u) {
                const QRgb want = image.pixel(u, v);
                if (PixelNear(want, common) == (pass == 1)) {
                    face.at.push_back(QPoint(u, v));
                    face.want.push_back(want);
                }
            }
    return face;
}

// The first place, row by row, where at most `allowed` of the spots differ; -1 when none.
inline long FirstPlace(const QRgb* pixels, long stride, int width, int height, int faceWidth, int faceHeight,
                       const long* offsets, const QRgb* want, long spots, long allowed)
{
    for (int y = 0; y + faceHeight <= height; ++y)
        for (int x = 0; x + faceWidth <= width; ++x) {
            const QRgb* place = pixels + y * stride + x;
            long misses = 0;
            for (long i = 0; i < spots && misses <= allowed; ++i)
                misses += !PixelNear(place[offsets[i]], want[i]);
            if (misses <= allowed)
                return y * stride + x;
        }
    return -1;
}

// Where a picture of the program's resources is drawn unscaled in a window image: the centre of the
// first place where nearly all its pixels match; (-1, -1) when nowhere.
inline QPoint FindPicture(const QImage& shot, long id)
{
    const Face& face = FaceOf(id);
    if (face.at.empty())
        return QPoint(-1, -1);
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const long stride = image.bytesPerLine() / 4;
    std::vector<long> offsets;
    offsets.reserve(face.at.size());
    for (const QPoint& p : face.at)
        offsets.push_back(p.y() * stride + p.x());
    const long allowed = face.width * face.height / 20;
    const long found = FirstPlace(reinterpret_cast<const QRgb*>(image.constBits()), stride, image.width(), image.height(),
                                  face.width, face.height, offsets.data(), face.want.data(), long(offsets.size()), allowed);
    if (found < 0)
        return QPoint(-1, -1);
    return QPoint(int(found % stride) + face.width / 2, int(found / stride) + face.height / 2);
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
