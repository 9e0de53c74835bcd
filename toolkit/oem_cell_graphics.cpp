#include "toolkit/oem_cell_graphics.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <span>

namespace installer::toolkit {

namespace {

// The arms of a line-drawing character: 0 none, 1 single line, 2 double line.
struct Arms {
  int up, down, left, right;
};

// 0xB3 to 0xDA, as up, down, left, right.
constexpr Arms kLineArms[] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0},  // B3 │ B4 ┤ B5 ╡ B6 ╢
    {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},  // B7 ╖ B8 ╕ B9 ╣ BA ║
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // BB ╗ BC ╝ BD ╜ BE ╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},  // BF ┐ C0 └ C1 ┴ C2 ┬
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // C3 ├ C4 ─ C5 ┼ C6 ╞
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // C7 ╟ C8 ╚ C9 ╔ CA ╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // CB ╦ CC ╠ CD ═ CE ╬
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},  // CF ╧ D0 ╨ D1 ╤ D2 ╥
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // D3 ╙ D4 ╘ D5 ╒ D6 ╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // D7 ╫ D8 ╪ D9 ┘ DA ┌
};

// How far a line's outer stroke lies from the cell's centre line.
int Spread(int weight) { return weight == 2 ? 1 : 0; }

// The strokes of a line, as offsets from the centre line: none, one through
// the centre, or two beside it.
std::span<const int> Strokes(int weight) {
  static constexpr int kSingle[] = {0};
  static constexpr int kDouble[] = {-1, 1};
  if (weight == 0) return {};
  return weight == 2 ? std::span<const int>(kDouble) : std::span<const int>(kSingle);
}

// Where a stroke of an arm stops at the centre, as a distance past the
// centre line (negative: short of it). `offset` is the stroke's place across
// the arm, `before` and `after` the crossing arms on its two sides (up and
// down for a horizontal arm). A stroke meets a crossing line on its side at
// that line's near stroke and otherwise reaches over to its far stroke, so
// corners and crossings of double lines close.
int StrokeReach(int offset, int before, int after) {
  const int spread = std::max(Spread(before), Spread(after));
  if (before == 0 && after == 0) return 0;
  if (offset == 0) return before != 0 && after != 0 ? -spread : spread;
  const int side = offset < 0 ? before : after;
  return side != 0 ? -Spread(side) : spread;
}

void DrawLines(QPainter& painter, const QRect& cell, const Arms& arms, const QColor& color) {
  const int cx = cell.left() + (cell.width() - 1) / 2;
  const int cy = cell.top() + (cell.height() - 1) / 2;
  for (int offset : Strokes(arms.left)) {
    const int end = cx + StrokeReach(offset, arms.up, arms.down);
    painter.fillRect(QRect(QPoint(cell.left(), cy + offset), QPoint(end, cy + offset)), color);
  }
  for (int offset : Strokes(arms.right)) {
    const int start = cx - StrokeReach(offset, arms.up, arms.down);
    painter.fillRect(QRect(QPoint(start, cy + offset), QPoint(cell.right(), cy + offset)), color);
  }
  for (int offset : Strokes(arms.up)) {
    const int end = cy + StrokeReach(offset, arms.left, arms.right);
    painter.fillRect(QRect(QPoint(cx + offset, cell.top()), QPoint(cx + offset, end)), color);
  }
  for (int offset : Strokes(arms.down)) {
    const int start = cy - StrokeReach(offset, arms.left, arms.right);
    painter.fillRect(QRect(QPoint(cx + offset, start), QPoint(cx + offset, cell.bottom())), color);
  }
}

// Light, medium and dark shade: a quarter, half and three quarters of the
// pixels, in a 4 x 2 pattern.
QBrush ShadeBrush(unsigned char byte, const QColor& color) {
  QImage pattern(4, 2, QImage::Format_ARGB32_Premultiplied);
  pattern.fill(Qt::transparent);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool quarter = x == (y == 0 ? 0 : 2);
      const bool on = byte == 0xB0 ? quarter : byte == 0xB1 ? (x + y) % 2 == 0 : !quarter;
      if (on) pattern.setPixelColor(x, y, color);
    }
  }
  return QBrush(pattern);
}

}  // namespace

bool IsOemCellGraphic(unsigned char byte) { return byte >= 0xB0 && byte <= 0xDF; }

void DrawOemCellGraphic(QPainter& painter, const QRect& cell, unsigned char byte, const QColor& color) {
  const int half_width = cell.width() / 2;
  const int half_height = cell.height() / 2;
  switch (byte) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      painter.fillRect(cell, ShadeBrush(byte, color));
      return;
    case 0xDB:
      painter.fillRect(cell, color);
      return;
    case 0xDC:
      painter.fillRect(cell.adjusted(0, half_height, 0, 0), color);
      return;
    case 0xDD:
      painter.fillRect(QRect(cell.left(), cell.top(), half_width, cell.height()), color);
      return;
    case 0xDE:
      painter.fillRect(cell.adjusted(half_width, 0, 0, 0), color);
      return;
    case 0xDF:
      painter.fillRect(QRect(cell.left(), cell.top(), cell.width(), half_height), color);
      return;
    default:
      if (byte >= 0xB3 && byte <= 0xDA) DrawLines(painter, cell, kLineArms[byte - 0xB3], color);
      return;
  }
}

}  // namespace installer::toolkit
