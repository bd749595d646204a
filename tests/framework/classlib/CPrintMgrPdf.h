/*
 * Finds pages and pictures by searching the raw bytes for PDF keywords, without following the
 * file's object table. A test reads the file with ReadAll, passes the bytes to CountPages and
 * Images, and measures each picture with Share to learn which colours reached the page.
 */
#pragma once
// Reads back the PDF files that print jobs write: the page count and the page images.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <cstdlib>
#include <string>
#include <vector>

#include "xvt/xvt_defs.h"

namespace pdftest {

// A file that cannot be opened gives an empty array, which then counts as no pages and no images.
// Tests use this for jobs that must write nothing.
inline QByteArray ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Page objects ("/Type /Page", not the "/Pages" tree).
inline int CountPages(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int n = 0;
    auto it = page.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The image XObjects in file order (each page's picture), decoded from Flate or DCT streams.
inline std::vector<QImage> Images(const QByteArray& pdf)
{
    std::vector<QImage> out;
    static const QRegularExpression num(QStringLiteral("/(Width|Height)\\s+(\\d+)"));
    qsizetype pos = 0;
    while ((pos = pdf.indexOf("stream", pos)) >= 0) {
        // The keyword also occurs inside "endstream", which opens no stream and is stepped over.
        if (pos >= 3 && pdf.mid(pos - 3, 3) == "end") {
            pos += 6;
            continue;
        }
        qsizetype dictStart = pdf.lastIndexOf("<<", pos);
        QByteArray dict = dictStart >= 0 ? pdf.mid(dictStart, pos - dictStart) : QByteArray();
        qsizetype data = pos + 6;
        // The line end after the keyword, CR LF or LF, is not part of the data and would spoil
        // decoding.
        if (data < pdf.size() && pdf[data] == '\r')
            ++data;
        if (data < pdf.size() && pdf[data] == '\n')
            ++data;
        qsizetype end = pdf.indexOf("endstream", data);
        if (end < 0)
            break;
        pos = end + 9;
        if (!dict.contains("/Subtype /Image") && !dict.contains("/Subtype/Image"))
            continue;
        QByteArray body = pdf.mid(data, end - data);
        int width = 0, height = 0;
        auto it = num.globalMatch(QString::fromLatin1(dict));
        while (it.hasNext()) {
            auto m = it.next();
            (m.captured(1) == QLatin1String("Width") ? width : height) = m.captured(2).toInt();
        }
        if (dict.contains("/DCTDecode")) {
            out.push_back(QImage::fromData(body, "JPEG").convertToFormat(QImage::Format_RGB32));
        } else if (dict.contains("/FlateDecode") && dict.contains("/DeviceRGB") && width > 0 && height > 0) {
            // qUncompress wants the unpacked size as four big-endian bytes before the zlib data,
            // which the PDF stream lacks. A 100 by 50 image needs 100 * 50 * 3 = 15000.
            QByteArray sized(4, '\0');
            qToBigEndian<quint32>(static_cast<quint32>(width) * static_cast<quint32>(height) * 3, sized.data());
            QByteArray raw = qUncompress(sized + body);
            // QImage reads the buffer without checking its length, so short data must not get that
            // far.
            if (raw.size() < qsizetype(width) * height * 3)
                continue;
            // The image only borrows the bytes of raw. Its rows are packed at width * 3 bytes, so
            // the stride is given explicitly; the conversion below makes a copy that outlives raw.
            QImage img(reinterpret_cast<const uchar*>(raw.constData()), width, height, width * 3,
                       QImage::Format_RGB888);
            out.push_back(img.convertToFormat(QImage::Format_RGB32));
        }
    }
    return out;
}

// The share of an image's pixels within tolerance of a colour (0x00RRGGBB).
inline double Share(const QImage& img, COLOR color, int tolerance = 24)
{
    // A null image has no pixels, and the division at the end would be by zero.
    if (img.isNull())
        return 0;
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    long hits = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = img.pixel(x, y);
            // Each channel may be off by the tolerance, which absorbs JPEG loss: for a red of 208,
            // values from 184 to 232 match.
            if (std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
                std::abs(qBlue(p) - b) <= tolerance)
                ++hits;
        }
    return double(hits) / (double(img.width()) * img.height());
}

}  // namespace pdftest
