// Checks the committed background pictures in assets/pictures: 8-bit palette
// BMP files of the right sizes, the white frame, the button outlines, the
// dialog title strip and panel, the main picture's bars, artwork and credit,
// and that the generator reproduces every file exactly.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

const QString kPictures = QStringLiteral(PICTURES_DIR);

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

uint32_t Le(const QByteArray& b, int at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

QImage Load(const char* name) { return QImage(kPictures + "/" + name); }

bool IsWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }
bool NearWhite(QRgb c) { return qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) >= 200; }
int Luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

const QRgb kNavy = qRgb(0, 16, 66);
const QRgb kGrain = qRgb(0, 24, 66);

struct Picture {
    const char* file;
    int width, height;
    std::vector<QRect> outlines;
    bool dialog;  // navy panel with title strip
};

const Picture kPicturesTable[] = {
    {"main.bmp", 450, 423, {{11, 257, 107, 31}, {11, 299, 107, 31}, {11, 341, 107, 31}, {11, 382, 107, 31}}, false},
    {"destination.bmp", 250, 300, {{5, 272, 55, 23}, {83, 272, 82, 23}, {189, 272, 55, 23}}, true},
    {"newfolder.bmp", 250, 120, {{5, 92, 55, 23}, {189, 92, 55, 23}}, true},
    {"dialog.bmp", 250, 120, {{98, 92, 55, 23}}, true},
};

void PrintTo(const Picture& p, std::ostream* os) { *os << p.file; }

class PictureTest : public testing::TestWithParam<Picture> {};

TEST_P(PictureTest, IsEightBitPaletteBmpOfItsSize) {
    const Picture& p = GetParam();
    const QByteArray b = ReadAll(kPictures + "/" + p.file);
    ASSERT_GE(b.size(), 54) << p.file;
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(Le(b, 2, 4), uint32_t(b.size()));
    ASSERT_EQ(Le(b, 14, 4), 40u) << "BITMAPINFOHEADER expected";
    EXPECT_EQ(int32_t(Le(b, 18, 4)), p.width);
    const int32_t h = int32_t(Le(b, 22, 4));
    EXPECT_EQ(h < 0 ? -h : h, p.height);
    EXPECT_EQ(Le(b, 26, 2), 1u);   // planes
    EXPECT_EQ(Le(b, 28, 2), 8u);   // bits per pixel
    EXPECT_EQ(Le(b, 30, 4), 0u);   // uncompressed
    const uint32_t colours = Le(b, 46, 4) == 0 ? 256 : Le(b, 46, 4);
    EXPECT_LE(colours, 256u);
    const uint32_t offset = Le(b, 10, 4);
    EXPECT_EQ(offset, 14 + 40 + 4 * colours);
    const uint32_t stride = (uint32_t(p.width) + 3) & ~3u;
    EXPECT_EQ(uint32_t(b.size()), offset + stride * uint32_t(p.height));

    const QImage img = Load(p.file);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.size(), QSize(p.width, p.height));
}

TEST_P(PictureTest, HasTwoPixelWhiteFrame) {
    const Picture& p = GetParam();
    const QImage img = Load(p.file);
    ASSERT_EQ(img.size(), QSize(p.width, p.height));
    int notWhite = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((x < 2 || y < 2 || x >= p.width - 2 || y >= p.height - 2) && !IsWhite(img.pixel(x, y)))
                ++notWhite;
    EXPECT_EQ(notWhite, 0) << p.file;
    // The frame is two pixels wide, not more: inside it the picture starts (the
    // strip's white end aside, so look at the left edge below the strip).
    EXPECT_FALSE(IsWhite(img.pixel(2, p.height / 2 + 10))) << p.file;
    EXPECT_FALSE(IsWhite(img.pixel(p.width - 3, p.height / 2 + 10))) << p.file;
}

TEST_P(PictureTest, OutlinesAreWhiteStrokesAroundDarkHollows) {
    const Picture& p = GetParam();
    const QImage img = Load(p.file);
    ASSERT_EQ(img.size(), QSize(p.width, p.height));
    for (const QRect& o : p.outlines) {
        SCOPED_TRACE(std::string(p.file) + " outline at " + std::to_string(o.x()) + "," +
                     std::to_string(o.y()));
        const int mx = o.x() + o.width() / 2, my = o.y() + o.height() / 2;
        // Straight top and bottom strokes, two pixels thick.
        for (int y : {o.top(), o.top() + 1, o.bottom() - 1, o.bottom()})
            EXPECT_TRUE(IsWhite(img.pixel(mx, y))) << "row " << y;
        for (int y : {o.top() - 1, o.top() + 2, o.bottom() - 2, o.bottom() + 1})
            EXPECT_LT(Luma(img.pixel(mx, y)), 100) << "row " << y << " is no stroke";
        // Rounded ends reach the box's left and right edges, no further.
        EXPECT_TRUE(NearWhite(img.pixel(o.left(), my)));
        EXPECT_TRUE(NearWhite(img.pixel(o.right(), my)));
        EXPECT_FALSE(NearWhite(img.pixel(o.left() - 1, my)));
        EXPECT_FALSE(NearWhite(img.pixel(o.right() + 1, my)));
        // Rounded, not square: the box's corners are not stroke.
        EXPECT_FALSE(NearWhite(img.pixel(o.left(), o.top())));
        EXPECT_FALSE(NearWhite(img.pixel(o.right(), o.bottom())));
        // Hollow darker than the navy panel, and navy rather than grey.
        const QRgb centre = img.pixel(mx, my);
        EXPECT_LT(Luma(centre), Luma(kNavy));
        EXPECT_GE(qBlue(centre), qRed(centre));
        EXPECT_LE(qRed(centre) + qGreen(centre) + qBlue(centre), 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, PictureTest, testing::ValuesIn(kPicturesTable),
                         [](const testing::TestParamInfo<Picture>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

class DialogPictureTest : public testing::TestWithParam<const char*> {};

TEST_P(DialogPictureTest, TitleStripFadesFromWhiteToNavy) {
    const QImage img = Load(GetParam());
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(IsWhite(img.pixel(10, 10)));
    EXPECT_EQ(img.pixel(200, 10) & 0xffffff, kNavy & 0xffffff);
    for (int y = 2; y <= 19; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        for (int x = 2; x <= 46; ++x) ASSERT_TRUE(IsWhite(img.pixel(x, y))) << "x " << x;
        // A steady fade: no channel rises anywhere between x 48 and 185.
        for (int x = 48; x < 185; ++x) {
            const QRgb a = img.pixel(x, y), b = img.pixel(x + 1, y);
            ASSERT_LE(qRed(b), qRed(a)) << "x " << x;
            ASSERT_LE(qGreen(b), qGreen(a)) << "x " << x;
            ASSERT_LE(qBlue(b), qBlue(a)) << "x " << x;
        }
        // Half-way it is half-way: neither white nor navy.
        const QRgb mid = img.pixel(116, y);
        EXPECT_GT(qRed(mid), 80);
        EXPECT_LT(qRed(mid), 180);
        for (int x = 187; x < img.width() - 2; ++x)
            ASSERT_LT(Luma(img.pixel(x, y)), Luma(kNavy) + 4) << "x " << x;
    }
}

TEST_P(DialogPictureTest, NavyPanelWithFaintGrainDominates) {
    const QImage img = Load(GetParam());
    ASSERT_FALSE(img.isNull());
    std::map<QRgb, int> count;
    for (int y = 20; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x) ++count[img.pixel(x, y) & 0xffffff];
    const int area = (img.width() - 4) * (img.height() - 22);
    const int navy = count[kNavy & 0xffffff], grain = count[kGrain & 0xffffff];
    EXPECT_GT(navy, area / 2);
    EXPECT_GT(grain, area / 50);
    EXPECT_LT(grain, navy / 2);
    // Nothing else beyond the outlines.
    EXPECT_GT(navy + grain, area * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Assets, DialogPictureTest,
                         testing::Values("destination.bmp", "newfolder.bmp", "dialog.bmp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

TEST(DialogPictures, NewFolderDiffersFromDialogOnlyInItsOutlines) {
    const QImage folder = Load("newfolder.bmp"), dialog = Load("dialog.bmp");
    ASSERT_EQ(folder.size(), dialog.size());
    const std::vector<QRect> outlines{{5, 92, 55, 23}, {189, 92, 55, 23}, {98, 92, 55, 23}};
    int differentOutside = 0, differentInside = 0;
    for (int y = 0; y < folder.height(); ++y)
        for (int x = 0; x < folder.width(); ++x) {
            bool inOutline = false;
            for (const QRect& o : outlines) inOutline = inOutline || o.contains(x, y);
            if (folder.pixel(x, y) != dialog.pixel(x, y)) ++(inOutline ? differentInside : differentOutside);
        }
    EXPECT_EQ(differentOutside, 0);
    EXPECT_GT(differentInside, 0);
}

class MainPictureTest : public testing::Test {
protected:
    void SetUp() override {
        img = Load("main.bmp");
        ASSERT_EQ(img.size(), QSize(450, 423));
    }
    QImage img;
};

TEST_F(MainPictureTest, BarsHaveWhiteRoundedOutlinesAndDarkInteriors) {
    // Upper bar: rows 12-49, round left end at x 131, open into the right frame.
    for (int x : {160, 300, 446})
        for (int y : {12, 13, 48, 49}) EXPECT_TRUE(IsWhite(img.pixel(x, y))) << x << "," << y;
    EXPECT_TRUE(NearWhite(img.pixel(131, 31)));
    EXPECT_FALSE(NearWhite(img.pixel(130, 31)));
    EXPECT_FALSE(NearWhite(img.pixel(131, 13)));  // rounded corner
    EXPECT_FALSE(NearWhite(img.pixel(446, 31)));  // no closing stroke: opens into the frame
    // Lower bar: rows 55-93, open into the left frame, round right end at x 241.
    for (int x : {3, 100, 215})
        for (int y : {55, 56, 92, 93}) EXPECT_TRUE(IsWhite(img.pixel(x, y))) << x << "," << y;
    EXPECT_TRUE(NearWhite(img.pixel(241, 74)));
    EXPECT_FALSE(NearWhite(img.pixel(242, 74)));
    EXPECT_FALSE(NearWhite(img.pixel(3, 74)));
    // Between and around the bars nothing is stroke.
    EXPECT_FALSE(NearWhite(img.pixel(300, 52)));
    EXPECT_FALSE(NearWhite(img.pixel(100, 95)));
    // Interiors dark, for white titles.
    for (QPoint pt : {QPoint(140, 31), QPoint(290, 24), QPoint(430, 40), QPoint(10, 74), QPoint(120, 66),
                      QPoint(230, 74)})
        EXPECT_LT(Luma(img.pixel(pt)), 60) << pt.x() << "," << pt.y();
}

TEST_F(MainPictureTest, BlueHeadOnTheRightBlackOnTheLeft) {
    auto mean = [&](QRect r) {
        double red = 0, green = 0, blue = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb c = img.pixel(x, y);
                red += qRed(c), green += qGreen(c), blue += qBlue(c);
            }
        const double n = double(r.width()) * r.height();
        return std::vector<double>{red / n, green / n, blue / n};
    };
    const auto left = mean(QRect(4, 100, 110, 150));
    EXPECT_LT(left[0] + left[1] + left[2], 6.0) << "the left side is black";
    const auto head = mean(QRect(260, 120, 140, 180));
    EXPECT_GT(head[2], 90.0) << "the head is blue";
    EXPECT_GT(head[2], head[1]);
    EXPECT_GT(head[1], head[0]);
    // Shaded, not flat: pale highlights and deep blue both occur in the head.
    int pale = 0, deep = 0;
    for (int y = 100; y < 340; ++y)
        for (int x = 150; x < 446; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qBlue(c) >= 230 && qRed(c) >= 120) ++pale;
            if (qBlue(c) >= 40 && qBlue(c) < 110 && qRed(c) < 20) ++deep;
        }
    EXPECT_GT(pale, 100);
    EXPECT_GT(deep, 1000);
}

TEST_F(MainPictureTest, CreditLineInMediumBlueInTheBottomRightCorner) {
    const QRgb credit = qRgb(16, 82, 156);
    int inside = 0, rowsUsed = 0, minX = 450, maxX = 0;
    for (int y = 411; y <= 417; ++y) {
        int inRow = 0;
        for (int x = 355; x <= 442; ++x)
            if ((img.pixel(x, y) & 0xffffff) == (credit & 0xffffff)) {
                ++inRow;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        inside += inRow;
        rowsUsed += inRow > 0;
    }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(rowsUsed, 7) << "letters seven pixels high";
    EXPECT_GT(maxX - minX, 60) << "one line across the corner";
    // The letters stand on a dark ground.
    int darkGround = 0;
    for (int y = 411; y <= 417; ++y)
        for (int x = 355; x <= 442; ++x)
            if ((img.pixel(x, y) & 0xffffff) != (credit & 0xffffff) && Luma(img.pixel(x, y)) < 25) ++darkGround;
    EXPECT_GT(darkGround, 88 * 7 / 2);
}

TEST(PictureGenerator, ReproducesTheCommittedFilesExactly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gen;
    gen.start(QStringLiteral(MAKE_PICTURES), {dir.path()});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    for (const char* name : {"main.bmp", "destination.bmp", "newfolder.bmp", "dialog.bmp"}) {
        const QByteArray made = ReadAll(dir.filePath(name));
        const QByteArray committed = ReadAll(kPictures + "/" + name);
        ASSERT_FALSE(made.isEmpty()) << name;
        EXPECT_TRUE(made == committed) << name << " differs from the committed file";
    }
}

TEST(PictureGenerator, RejectsMissingOutputFolderArgument) {
    QProcess gen;
    gen.start(QStringLiteral(MAKE_PICTURES), {});
    ASSERT_TRUE(gen.waitForFinished(60000));
    EXPECT_NE(gen.exitCode(), 0);
    EXPECT_TRUE(gen.readAllStandardError().contains("usage"));
}

}  // namespace
