// The text view: text art drawn without gaps, the caret keys over long lines
// and many lines, and selection copied as text.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>

#include "tests/support/window_test_support.h"
#include "toolkit/memo.h"

namespace installer {
namespace {

using toolkit::TMemo;

const QColor kBackground(0, 0, 0);
const QColor kText(255, 255, 255);

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QPalette palette = memo_.palette();
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Text, kText);
    memo_.setPalette(palette);
    memo_.resize(651, 300);
    memo_.show();
  }
  void Add(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) memo_.AddLine(line);
  }
  // The view's picture, without the caret.
  QImage Render() {
    memo_.clearFocus();
    return memo_.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&memo_, &press);
  }

  toolkit::TApplication& application_ = testing::TheApplication();  // before any widget
  TMemo memo_;
};

bool IsText(const QImage& image, int x, int y) { return image.pixelColor(x, y) == kText; }

// The smallest rectangle that holds every pixel that is not background.
QRect Drawn(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != kBackground) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// Pixels on the rectangle's outline that are not drawn.
int GapsOnOutline(const QImage& image, const QRect& r) {
  int gaps = 0;
  for (int x = r.left(); x <= r.right(); ++x) gaps += !IsText(image, x, r.top()) + !IsText(image, x, r.bottom());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    gaps += !IsText(image, r.left(), y) + !IsText(image, r.right(), y);
  }
  return gaps;
}

TEST_F(MemoTest, BlocksFillTheirCellsSoRowsAndColumnsJoin) {
  Add({"", "  \xDB\xDB\xDB\xDB\xDB", "  \xDB\xDB\xDB\xDB\xDB", "  \xDB\xDB\xDB\xDB\xDB"});
  const QImage image = Render();
  const QSize cell = memo_.CellSize();
  const QRect box = Drawn(image);
  EXPECT_EQ(box, QRect(2 * cell.width(), cell.height(), 5 * cell.width(), 3 * cell.height()));
  int gaps = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) gaps += !IsText(image, x, y);
  }
  EXPECT_EQ(gaps, 0);
}

TEST_F(MemoTest, HalfBlocksAndShadesCoverTheirShareOfTheCell) {
  struct Case {
    unsigned char byte;
    double share;
  };
  for (const Case c : {Case{0xDC, 0.5}, Case{0xDF, 0.5}, Case{0xDD, 0.5}, Case{0xDE, 0.5},
                       Case{0xB0, 0.25}, Case{0xB1, 0.5}, Case{0xB2, 0.75}}) {
    SCOPED_TRACE(int(c.byte));
    memo_.Clear();
    Add(std::vector<std::string>(4, std::string(8, char(c.byte))));
    const QImage image = Render();
    const QRect area(0, 0, 8 * memo_.CellSize().width(), 4 * memo_.CellSize().height());
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) drawn += IsText(image, x, y);
    }
    EXPECT_NEAR(double(drawn) / (area.width() * area.height()), c.share, 0.1);
  }
}

TEST_F(MemoTest, FramesOfSingleAndDoubleLinesAreClosed) {
  // Single lines, with tees and a crossing in the middle.
  Add({"\xDA\xC4\xC4\xC2\xC4\xC4\xBF", "\xB3  \xB3  \xB3", "\xC3\xC4\xC4\xC5\xC4\xC4\xB4",
       "\xB3  \xB3  \xB3", "\xC0\xC4\xC4\xC1\xC4\xC4\xD9"});
  QImage image = Render();
  const QSize cell = memo_.CellSize();
  QRect box = Drawn(image);
  EXPECT_EQ(box.size(), QSize(6 * cell.width() + 1, 4 * cell.height() + 1));
  EXPECT_EQ(GapsOnOutline(image, box), 0);
  // The middle row and column run through from edge to edge.
  int gaps = 0;
  for (int x = box.left(); x <= box.right(); ++x) gaps += !IsText(image, x, box.top() + 2 * cell.height());
  for (int y = box.top(); y <= box.bottom(); ++y) gaps += !IsText(image, box.left() + 3 * cell.width(), y);
  EXPECT_EQ(gaps, 0);

  // Double lines: the outer and the inner line both close, through the tees.
  memo_.Clear();
  Add({"\xC9\xCD\xCD\xCB\xCD\xCD\xBB", "\xBA  \xBA  \xBA", "\xCC\xCD\xCD\xCE\xCD\xCD\xB9",
       "\xBA  \xBA  \xBA", "\xC8\xCD\xCD\xCA\xCD\xCD\xBC"});
  image = Render();
  box = Drawn(image);
  EXPECT_EQ(GapsOnOutline(image, box), 0);
  // Each of the four panes is framed by the inner lines.
  const int w = 3 * cell.width();
  const int h = 2 * cell.height();
  for (QPoint pane : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
    SCOPED_TRACE(pane.x() * 1000 + pane.y());
    const QPoint corner = box.topLeft() + pane;
    EXPECT_EQ(GapsOnOutline(image, QRect(corner + QPoint(2, 2), corner + QPoint(w, h))), 0);
  }
}

TEST_F(MemoTest, CaretBringsALongLineIntoViewAndPagesMoveByTheView) {
  std::vector<std::string> lines(200, "short");
  lines[1] = std::string(500, 'x');
  Add(lines);
  Key(Qt::Key_Down);
  Key(Qt::Key_End);
  EXPECT_EQ(memo_.Caret().byte, 500);
  EXPECT_GT(memo_.LeftColumn(), 0);
  const int columns = memo_.viewport()->width() / memo_.CellSize().width();
  EXPECT_LT(500 - memo_.LeftColumn(), columns);
  Key(Qt::Key_Home);
  EXPECT_EQ(memo_.LeftColumn(), 0);

  const int rows = memo_.viewport()->height() / memo_.CellSize().height();
  Key(Qt::Key_PageDown);
  EXPECT_EQ(memo_.Caret().line, 1 + rows);
  EXPECT_EQ(memo_.TopLine(), rows);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(memo_.Caret(), (TMemo::Position{199, 5}));
  EXPECT_EQ(memo_.TopLine(), 200 - rows);
  EXPECT_EQ(memo_.verticalScrollBar()->maximum(), 200 - rows);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(memo_.TopLine(), 0);
}

QFont MonospaceFace(int pixel_height) {
  QFont face(QStringLiteral("DejaVu Sans Mono"));
  face.setPixelSize(pixel_height);
  return face;
}

// The face is measured when first needed; a face given while the view is
// hidden (as the viewer's at start-up) still sets the scroll bar once shown,
// and one given while it is shown sets it at once.
TEST_F(MemoTest, TheScrollBarFollowsAFaceGivenWhileHiddenOrShown) {
  TMemo hidden;
  hidden.resize(651, 300);
  for (int i = 0; i < 200; ++i) hidden.AddLine("line");
  hidden.SetFace(MonospaceFace(24));
  hidden.show();
  const auto rows = [&] { return hidden.viewport()->height() / hidden.CellSize().height(); };
  ASSERT_GE(hidden.CellSize().height(), 24);
  EXPECT_EQ(hidden.verticalScrollBar()->pageStep(), rows());
  EXPECT_EQ(hidden.verticalScrollBar()->maximum(), 200 - rows());
  const int big_rows = rows();
  hidden.SetFace(MonospaceFace(12));
  EXPECT_GT(rows(), big_rows);
  EXPECT_EQ(hidden.verticalScrollBar()->pageStep(), rows());
  EXPECT_EQ(hidden.verticalScrollBar()->maximum(), 200 - rows());
  // Hidden again (the viewer closed), given a face, shown again.
  hidden.hide();
  hidden.SetFace(MonospaceFace(24));
  hidden.show();
  EXPECT_EQ(rows(), big_rows);
  EXPECT_EQ(hidden.verticalScrollBar()->pageStep(), rows());
}

TEST_F(MemoTest, SelectionIsCopiedAsTheCodePageShowsIt) {
  Add({"\xDA\xC4\xBF caf\x82", std::string("ab\0cd", 5), "last"});
  Key(Qt::Key_Right);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_End, Qt::ShiftModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("─┐ café\nab"));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(memo_.SelectedText(), QString::fromUtf8("┌─┐ café\nab\nlast"));
}

}  // namespace
}  // namespace installer
