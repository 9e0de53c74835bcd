#include "toolkit/bitmap_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace installer::toolkit {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // the Windows 3.x header
constexpr std::int64_t kMostPixels = std::int64_t{1} << 26;

std::uint32_t Little32(const unsigned char* at) {
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
         std::uint32_t(at[3]) << 24;
}
std::uint16_t Little16(const unsigned char* at) { return std::uint16_t(at[0] | at[1] << 8); }

}  // namespace

QImage ReadBitmapFile(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
    return {};
  }
  const unsigned char* info = data + kFileHeaderSize;
  const std::uint32_t pixels_at = Little32(data + 10);
  const std::uint32_t info_size = Little32(info);
  const std::int32_t width = std::int32_t(Little32(info + 4));
  const std::int32_t stored_height = std::int32_t(Little32(info + 8));
  const std::uint16_t planes = Little16(info + 12);
  const std::uint16_t bits = Little16(info + 14);
  const std::uint32_t compression = Little32(info + 16);
  std::uint32_t colors_used = Little32(info + 32);
  if (info_size != kInfoHeaderSize || planes != 1 || bits != 8 || compression != 0) return {};
  if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN) return {};
  const bool bottom_up = stored_height > 0;
  const std::int64_t height = bottom_up ? stored_height : -std::int64_t{stored_height};
  if (std::int64_t{width} * height > kMostPixels) return {};
  if (colors_used == 0) colors_used = 256;
  if (colors_used > 256) return {};

  // The colour table (blue, green, red, unused), then rows padded to four bytes.
  const std::size_t table_at = kFileHeaderSize + kInfoHeaderSize;
  if (table_at + std::size_t{colors_used} * 4 > size) return {};
  const std::size_t row_size = (std::size_t(width) + 3) & ~std::size_t{3};
  if (pixels_at < table_at + std::size_t{colors_used} * 4 || pixels_at > size ||
      (size - pixels_at) / row_size < std::size_t(height)) {
    return {};
  }
  // An index beyond the table is black, as other readers draw it.
  QRgb colors[256];
  std::fill(std::begin(colors), std::end(colors), qRgb(0, 0, 0));
  for (std::uint32_t i = 0; i < colors_used; ++i) {
    const unsigned char* entry = data + table_at + 4 * i;
    colors[i] = qRgb(entry[2], entry[1], entry[0]);
  }

  QImage picture(width, int(height), QImage::Format_RGB32);
  if (picture.isNull()) return {};
  for (int y = 0; y < int(height); ++y) {
    const std::size_t stored_row = bottom_up ? std::size_t(height - 1 - y) : std::size_t(y);
    const unsigned char* from = data + pixels_at + stored_row * row_size;
    QRgb* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) to[x] = colors[from[x]];
  }
  return picture;
}

}  // namespace installer::toolkit
