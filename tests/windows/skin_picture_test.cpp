// The skins' pictures as the windows hold them: the colours of the BMP files,
// in the format the windows are drawn in, so that painting them is a copy.
#include <QFile>
#include <QImageReader>
#include <QJsonObject>
#include <functional>

#include "tests/support/window_test_support.h"
#include "toolkit/bitmap_file.h"
#include "toolkit/layout.h"

namespace installer {
namespace {

QByteArray AssetBytes(const QString& name) {
  QFile file(":/pictures/" + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

QImage Read(const QByteArray& bytes) {
  return toolkit::ReadBitmapFile(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 std::size_t(bytes.size()));
}

void Put32(QByteArray& bytes, int at, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((std::uint32_t(value) >> (8 * i)) & 0xff);
}

class SkinPictureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SkinPictureTest, HoldsTheFilesColoursInTheDrawnFormat) {
  const QString name = QString::fromLatin1(GetParam());
  const QImage held = toolkit::PictureSetting(QJsonObject{{"picture", name}});
  // Qt's own reading and conversion of the same file, for comparison.
  const QImage file = QImageReader(":/pictures/" + name).read();
  ASSERT_FALSE(file.isNull());
  ASSERT_EQ(file.format(), QImage::Format_Indexed8);
  EXPECT_EQ(held.format(), QImage::Format_RGB32);
  EXPECT_EQ(held, file.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinPictureTest,
                         ::testing::Values("main.bmp", "destination.bmp", "newfolder.bmp", "dialog.bmp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string file = info.param;
                           return file.substr(0, file.find('.'));
                         });

TEST(SkinPicture, AMissingPictureIsAFailure) {
  EXPECT_THROW(toolkit::PictureSetting(QJsonObject{{"picture", "absent.bmp"}}), std::runtime_error);
}

TEST(BitmapFile, TopDownRowsAndShortColourTables) {
  const QByteArray original = AssetBytes("dialog.bmp");
  const QImage expected = Read(original);
  ASSERT_FALSE(expected.isNull());
  const int width = expected.width(), height = expected.height();
  const int row = (width + 3) & ~3;
  const int pixels_at = 14 + 40 + 256 * 4;

  // The same rows stored top-down, under a negative height.
  QByteArray top_down = original;
  Put32(top_down, 22, -height);
  for (int y = 0; y < height; ++y) {
    top_down.replace(pixels_at + y * row, row, original.mid(pixels_at + (height - 1 - y) * row, row));
  }
  EXPECT_EQ(Read(top_down), expected);

  // A table of two colours: every other index is drawn black.
  QByteArray two_colours = original;
  Put32(two_colours, 46, 2);
  const QImage drawn = Read(two_colours);
  ASSERT_FALSE(drawn.isNull());
  const QImage indexed = QImageReader(":/pictures/dialog.bmp").read();
  for (int y = 0; y < height; y += 7) {
    for (int x = 0; x < width; x += 5) {
      const int index = indexed.pixelIndex(x, y);
      EXPECT_EQ(drawn.pixel(x, y), index < 2 ? expected.pixel(x, y) : qRgb(0, 0, 0)) << x << "," << y;
    }
  }
}

TEST(BitmapFile, OtherKindsAndBrokenSizesAreRefused) {
  const QByteArray original = AssetBytes("dialog.bmp");
  ASSERT_FALSE(Read(original).isNull());
  const std::vector<std::pair<const char*, std::function<void(QByteArray&)>>> cases = {
      {"cut in its rows", [](QByteArray& b) { b.chop(300); }},
      {"cut in its header", [](QByteArray& b) { b.truncate(30); }},
      {"not BM", [](QByteArray& b) { b[0] = 'X'; }},
      {"24 bits a pixel", [](QByteArray& b) { b[28] = 24; }},
      {"run-length packed", [](QByteArray& b) { Put32(b, 30, 1); }},
      {"a later header", [](QByteArray& b) { Put32(b, 14, 124); }},
      {"no width", [](QByteArray& b) { Put32(b, 18, 0); }},
      {"negative width", [](QByteArray& b) { Put32(b, 18, -5); }},
      {"no height", [](QByteArray& b) { Put32(b, 22, 0); }},
      {"a giant", [](QByteArray& b) { Put32(b, 18, 1 << 20); Put32(b, 22, 1 << 20); }},
      {"more than 256 colours", [](QByteArray& b) { Put32(b, 46, 257); }},
      {"pixels before the table's end", [](QByteArray& b) { Put32(b, 10, 60); }},
      {"pixels beyond the file", [](QByteArray& b) { Put32(b, 10, 0x7fffffff); }},
  };
  for (const auto& [what, damage] : cases) {
    QByteArray bytes = original;
    damage(bytes);
    EXPECT_TRUE(Read(bytes).isNull()) << what;
  }
  EXPECT_TRUE(toolkit::ReadBitmapFile(nullptr, 0).isNull());
}

}  // namespace
}  // namespace installer
