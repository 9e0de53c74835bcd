// Writing of uncompressed 8-bit palette BMP files (BITMAPINFOHEADER, bottom-up rows).
#pragma once

#include <QImage>
#include <QString>

namespace pictures {

// Writes `image` (Format_Indexed8, at most 256 colours) to `path`. The palette
// is written with all 256 entries (unused ones black). Returns false when the
// file cannot be written.
bool WritePaletteBmp(const QImage& image, const QString& path);

}  // namespace pictures
