#include "palette_bmp.h"

#include <QByteArray>
#include <QSaveFile>

#include <cstdint>

namespace pictures {
namespace {

void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

}  // namespace

bool WritePaletteBmp(const QImage& image, const QString& path) {
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() > 256) return false;
    const int w = image.width(), h = image.height();
    const uint32_t stride = (uint32_t(w) + 3) & ~3u;
    const uint32_t headers = 14 + 40 + 256 * 4;
    const uint32_t pixels = stride * uint32_t(h);

    QByteArray b;
    b.reserve(int(headers + pixels));
    // BITMAPFILEHEADER
    b.append("BM", 2);
    Put32(b, headers + pixels);
    Put32(b, 0);
    Put32(b, headers);
    // BITMAPINFOHEADER
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));  // positive: rows stored bottom-up
    Put16(b, 1);            // planes
    Put16(b, 8);            // bits per pixel
    Put32(b, 0);            // BI_RGB, no compression
    Put32(b, pixels);
    Put32(b, 3780);  // 96 pixels per inch, in pixels per metre
    Put32(b, 3780);
    Put32(b, 256);  // colours in the palette
    Put32(b, 0);    // all colours important
    // Palette: blue, green, red, reserved.
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append(char(0));
    }
    for (int y = h - 1; y >= 0; --y) {
        b.append(reinterpret_cast<const char*>(image.constScanLine(y)), w);
        for (uint32_t pad = uint32_t(w); pad < stride; ++pad) b.append(char(0));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(b) != b.size()) return false;
    return file.commit();
}

}  // namespace pictures
