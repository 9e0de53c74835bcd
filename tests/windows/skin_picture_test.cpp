// The skins' pictures as the windows hold them: the colours of the BMP files,
// in the format the windows are drawn in, so that painting them is a copy.
#include <QImageReader>
#include <QJsonObject>

#include "tests/support/window_test_support.h"
#include "toolkit/layout.h"

namespace installer {
namespace {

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
                         ::testing::Values("main.bmp", "destination.bmp", "newfolder.bmp", "dialog.bmp"));

TEST(SkinPicture, AMissingPictureIsAFailure) {
  EXPECT_THROW(toolkit::PictureSetting(QJsonObject{{"picture", "absent.bmp"}}), std::runtime_error);
}

}  // namespace
}  // namespace installer
