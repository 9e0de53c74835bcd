// The skins' pictures are 256-colour BMP files among the program's assets.
// They are read here straight into the format the windows are drawn in, in
// one pass over the file's bytes, so that a window's creation costs little
// and painting a picture is a plain copy.
#pragma once

#include <QImage>
#include <cstddef>

namespace installer::toolkit {

// The picture of a BMP file of 256 colours or fewer, uncompressed, stored
// bottom-up or top-down, as a QImage::Format_RGB32 image. Null for any
// other kind of file, or one whose sizes do not fit its bytes.
QImage ReadBitmapFile(const unsigned char* data, std::size_t size);

}  // namespace installer::toolkit
