// How a label draws its caption, and how fitted boxes and first showings are placed.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "app/window_set.h"
#include "tests/support/window_test_support.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/label_text.h"
#include "toolkit/screen.h"
#include "install/extraction_window.h"
#include "ui/about_window.h"
#include "ui/new_folder_window.h"
#include "ui/destination_window.h"
#include "ui/main_window.h"

namespace installer {
namespace {

using toolkit::CaptionLine;
using toolkit::DrawCaption;
using toolkit::SplitCaption;
using toolkit::TAlignment;

struct SplitCase {
  const char* label;
  const char* caption;
  std::vector<std::string> plain_lines;
  std::vector<std::string> underlined;  // the underlined characters, in order
};

class CaptionSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CaptionSplitTest, MarkersAndLineBreaks) {
  const SplitCase& c = GetParam();
  std::vector<CaptionLine> lines = SplitCaption(QString::fromUtf8(c.caption));
  std::vector<std::string> plain;
  std::vector<std::string> underlined;
  for (const CaptionLine& line : lines) {
    plain.push_back(line.Plain().toStdString());
    for (const auto& run : line.runs) {
      if (run.underlined) underlined.push_back(run.text.toStdString());
    }
  }
  EXPECT_EQ(plain, c.plain_lines);
  EXPECT_EQ(underlined, c.underlined);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionSplitTest,
    ::testing::Values(SplitCase{"PlainText", "install", {"install"}, {}},
                      SplitCase{"MarkerUnderlines", "&Example", {"Example"}, {"E"}},
                      SplitCase{"DoubledMarkerDrawsOne", "Tom && Jerry", {"Tom & Jerry"}, {}},
                      SplitCase{"DoubledThenSingle", "A&&&B", {"A&B"}, {"B"}},
                      SplitCase{"FinalMarkerDropped", "end&", {"end"}, {}},
                      SplitCase{"CrLfCrAndLfBreakLines", "one\r\ntwo\rthree\nfour",
                                {"one", "two", "three", "four"}, {}},
                      SplitCase{"TabKept", "a\tb", {"a\tb"}, {}},
                      SplitCase{"Empty", "", {""}, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

class LabelDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TheApplication(); }

  // Draws on black and returns the columns that got any lit pixel.
  static std::pair<int, int> InkColumns(const QImage& image) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) > 60) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    return {first, last};
  }
  static QImage Draw(const QString& caption, QRect box, TAlignment alignment, QSize canvas = {200, 40}) {
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    toolkit::TFont font{"Arial", 13, true, QColor(255, 255, 255)};
    DrawCaption(painter, box, caption, font.ToQFont(), Qt::white, alignment);
    return image;
  }
};

TEST_F(LabelDrawingTest, TextIsCutAtTheEdgesOfAFixedBox) {
  const QRect box(50, 5, 60, 20);
  for (TAlignment alignment : {TAlignment::taLeftJustify, TAlignment::taCenter, TAlignment::taRightJustify}) {
    QImage image = Draw("A title far wider than its box", box, alignment);
    auto [first, last] = InkColumns(image);
    EXPECT_GE(first, box.left());
    EXPECT_LE(last, box.right());
    EXPECT_GT(last - first, box.width() - 8);  // the box is full of text
  }
}

TEST_F(LabelDrawingTest, AlignmentPlacesTheText) {
  const QRect box(20, 5, 160, 20);
  auto [left_first, left_last] = InkColumns(Draw("ok", box, TAlignment::taLeftJustify));
  auto [mid_first, mid_last] = InkColumns(Draw("ok", box, TAlignment::taCenter));
  auto [right_first, right_last] = InkColumns(Draw("ok", box, TAlignment::taRightJustify));
  EXPECT_LE(left_first, box.left() + 2);
  EXPECT_GE(right_last, box.right() - 3);
  EXPECT_NEAR((mid_first + mid_last) / 2.0, box.center().x(), 3);
}

TEST_F(LabelDrawingTest, AnUnderlinedLetterDrawsMoreInkThanThePlainOne) {
  const QRect box(0, 0, 200, 40);
  QImage marked = Draw("&Example", box, TAlignment::taLeftJustify);
  QImage plain = Draw("Example", box, TAlignment::taLeftJustify);
  QImage doubled = Draw("&&Example", box, TAlignment::taLeftJustify);
  EXPECT_NE(marked, plain);
  EXPECT_NEAR(InkColumns(marked).first, InkColumns(plain).first, 1);  // no ampersand drawn
  EXPECT_NEAR(InkColumns(marked).second, InkColumns(plain).second, 1);
  EXPECT_GT(InkColumns(doubled).second, InkColumns(plain).second);  // one "&" drawn
}

TEST_F(LabelDrawingTest, LineBreaksStartNewLinesAndTabsExpand) {
  toolkit::TFont font{"Arial", 13, true, QColor(255, 255, 255)};
  const QFontMetrics metrics(font.ToQFont());
  EXPECT_EQ(toolkit::MeasureCaption("a\r\nb\rc", font.ToQFont()).height(), 3 * metrics.height());
  const int tab_stop = 8 * metrics.averageCharWidth();
  EXPECT_EQ(toolkit::MeasureCaption("a\tb", font.ToQFont()).width(),
            tab_stop + metrics.horizontalAdvance("b"));
}

// A fixed box one line high and a little more (the status line): the second
// line is not drawn at all, not even its top.
TEST_F(LabelDrawingTest, OnlyLinesThatFitWholeAfterTheFirst) {
  toolkit::TFont font{"Arial", 13, true, QColor(255, 255, 255)};
  const int line = QFontMetrics(font.ToQFont()).height();
  const QRect box(0, 0, 200, line + line / 2);
  EXPECT_EQ(Draw("Extracting a.txt\r\nsecond line", box, TAlignment::taLeftJustify),
            Draw("Extracting a.txt", box, TAlignment::taLeftJustify));
  const QRect two_lines(0, 0, 200, 2 * line);
  EXPECT_NE(Draw("Extracting a.txt\r\nsecond line", two_lines, TAlignment::taLeftJustify),
            Draw("Extracting a.txt", two_lines, TAlignment::taLeftJustify));
}

// A line of thousands of characters in a small box: only the part in view is
// drawn (in pieces of a thousand characters, measured once), and it is the
// part a short text with the same start (left-aligned) shows exactly, or with
// the same end (right-aligned) within the pixel or two that the kerning
// between the pieces moves it; the box is full of text either way.
TEST_F(LabelDrawingTest, LongLinesDrawThePartInView) {
  QString long_line;
  for (int i = 0; i < 6000; ++i) long_line += QChar(u'a' + i % 26);
  const QRect box(20, 5, 120, 20);
  EXPECT_EQ(Draw(long_line, box, TAlignment::taLeftJustify),
            Draw(long_line.left(60), box, TAlignment::taLeftJustify));
  const QImage tail = Draw(long_line, box, TAlignment::taRightJustify);
  const QImage short_tail = Draw(long_line.right(60), box, TAlignment::taRightJustify);
  EXPECT_NEAR(InkColumns(tail).first, InkColumns(short_tail).first, 2);
  EXPECT_NEAR(InkColumns(tail).second, InkColumns(short_tail).second, 2);
}

class PlacementTest : public testing::WindowSetTest {
 protected:
  void SetUp() override {
    WindowSetTest::SetUp();
    testing::WriteFile(start_dir_ / "install.ini", testing::ExampleReleaseDescription());
    CreateWindows();
  }
};

TEST_F(PlacementTest, FittedBoxesKeepTheirLeftOrRightEdge) {
  toolkit::TLabel* left = Form1->Label4;  // install: fitted, keeps its left edge
  const int left_edge = left->Left();
  left->SetCaption("a much longer caption");
  EXPECT_EQ(left->Left(), left_edge);
  EXPECT_GT(left->Width(), 38);
  toolkit::TLabel* right = Form2->Label8;  // right-aligned: keeps its right edge at 246
  right->SetCaption("120 Mb.");
  EXPECT_EQ(right->BoundsRect().right() + 1, 246);
  right->SetCaption("2147483647 Mb.");
  EXPECT_EQ(right->BoundsRect().right() + 1, 246);
}

// A box as "left, top, width x height", for readable failures.
std::string Box(const QRect& box) {
  return std::to_string(box.left()) + ", " + std::to_string(box.top()) + ", " +
         std::to_string(box.width()) + " x " + std::to_string(box.height());
}

// Every text button's box, as the windows' layouts give it: the fitted ones
// measured from their text and font, the main window's two file buttons fixed.
// The whole box takes clicks, so an edge row or column short is a dead one.
TEST_F(PlacementTest, EveryTextButtonHasItsBox) {
  struct Row {
    const char* window;
    const char* button;
    toolkit::TForm* form;
    const char* component;
    QRect box;
  };
  const Row table[] = {
      {"main", "install", Form1, "Label4", QRect(47, 265, 38, 16)},
      {"main", "information file", Form1, "Label5", QRect(19, 308, 94, 17)},
      {"main", "description file", Form1, "Label6", QRect(40, 350, 52, 14)},
      {"main", "quit", Form1, "Label3", QRect(53, 390, 24, 16)},
      {"destination", "ok", Form2, "Label1", QRect(25, 275, 15, 16)},
      {"destination", "makedir", Form2, "Label3", QRect(102, 276, 47, 15)},
      {"destination", "cancel", Form2, "Label2", QRect(197, 275, 42, 16)},
      {"new-folder", "ok", Form3, "Label2", QRect(25, 95, 14, 14)},
      {"new-folder", "cancel", Form3, "Label3", QRect(200, 95, 35, 14)},
      {"extraction", "extract", Form4, "Label2", QRect(107, 95, 38, 14)},
      {"about", "Ok", Form6, "Label4", QRect(118, 97, 15, 14)},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.window) + " " + row.button);
    auto* label = dynamic_cast<toolkit::TLabel*>(row.form->FindComponent(row.component));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Box(label->BoundsRect()), Box(row.box));
  }
  // A fitted box follows its text from there: the same text gives the same
  // box again, a longer one a wider box.
  Form4->Label2->SetCaption("extract all");
  EXPECT_GT(Form4->Label2->Width(), 38);
  Form4->Label2->SetCaption("extract");
  EXPECT_EQ(Box(Form4->Label2->BoundsRect()), Box(QRect(107, 95, 38, 14)));
}

// A window not yet shown measures its fitted texts when a box is first needed;
// a text changed before that is fitted from the design box of the design text.
TEST_F(PlacementTest, TextChangedBeforeTheBoxIsFirstNeededFitsFromTheDesign) {
  struct Row {
    toolkit::TForm* form;
    const char* component;
    const char* design;
    QRect box;
  };
  const Row table[] = {
      {Form2, "Label1", "ok", QRect(25, 275, 15, 16)},
      {Form2, "Label2", "cancel", QRect(197, 275, 42, 16)},
      {Form2, "Label3", "makedir", QRect(102, 276, 47, 15)},
      {Form3, "Label3", "cancel", QRect(200, 95, 35, 14)},
      {Form6, "Label4", "Ok", QRect(118, 97, 15, 14)},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.component);
    ASSERT_FALSE(row.form->isVisible());
    auto* label = dynamic_cast<toolkit::TLabel*>(row.form->FindComponent(row.component));
    ASSERT_NE(label, nullptr);
    label->SetCaption(std::string(row.design) + ", a longer text");
    EXPECT_GT(label->Width(), row.box.width());
    label->SetCaption(row.design);
    EXPECT_EQ(Box(label->BoundsRect()), Box(row.box));
  }
}

TEST_F(PlacementTest, FirstShowingCentresLaterShowingsKeepThePlace) {
  const QSize screen(toolkit::Screen::Width(), toolkit::Screen::Height());
  EXPECT_EQ(toolkit::TForm::CentredPosition(QSize(1024, 768), QSize(452, 425)), QPoint(286, 171));
  EXPECT_EQ(toolkit::TForm::CentredPosition(QSize(300, 200), QSize(452, 425)), QPoint(0, 0));
  Form6->Show();
  EXPECT_EQ(Form6->pos(), toolkit::TForm::CentredPosition(screen, QSize(250, 120)));
  Form6->Hide();
  Form6->move(10, 20);
  Form6->Show();
  EXPECT_EQ(Form6->pos(), QPoint(10, 20));
}

}  // namespace
}  // namespace installer
