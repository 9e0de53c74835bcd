// TMemo: a read-only text view, one line of the view per line added.
//
// The view keeps the bytes of its lines as they are, one after another in a
// single buffer with the offset of each line, and paints only the lines in
// sight: every byte as the DOS code page shows it, in a fixed-pitch face, one
// character cell per byte (a tab runs on to the next multiple of eight
// columns). The code page's block, shade and line-drawing characters fill
// their whole cell, so text art joins. Lines are never wrapped: a longer line
// runs past the right edge and comes into view as the caret moves along it.
// The user scrolls, moves the caret, selects and copies; nothing changes the
// text but Clear and AddLine.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QRawFont>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/component.h"
#include "toolkit/layout.h"

namespace installer::toolkit {

class TMemo : public QAbstractScrollArea, public TComponent {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  void Clear();
  // Appends one line; the line ends at its first NUL.
  void AddLine(const std::string& line);
  int LineCount() const { return int(starts_.size()); }
  std::string Line(int index) const;

  // The character face, sized by its character height in pixels; every byte
  // takes one cell, as wide as the face's characters and as high as its lines.
  // The face is measured when it is first needed (the viewer is created hidden
  // at start-up and may never be shown).
  void SetFace(const QFont& font);
  QSize CellSize() const { return Cells().cell; }

  // Caret and selection, as a line and a byte within it.
  struct Position {
    int line = 0;
    int byte = 0;
    auto operator<=>(const Position&) const = default;
  };
  Position Caret() const { return caret_; }
  void SetCaret(Position position, bool extend_selection = false);
  void SelectAll();
  // The selected text, each byte as its character, lines ending in "\n".
  QString SelectedText() const;
  void CopyToClipboard() const;
  // The first line in sight and the first column in sight.
  int TopLine() const;
  int LeftColumn() const { return left_column_; }

  static void Create(TForm& form, const ComponentLayout& layout);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The face's measures and each byte's glyph in it.
  struct FaceCells {
    QRawFont raw_face;
    std::array<quint32, 256> glyphs{};  // each byte's glyph in the face, 0: drawn by text
    QSize cell{8, 12};
    int ascent = 10;
    qreal glyph_offset = 0;  // from a cell's left to its glyph's, centring it
  };
  const FaceCells& Cells() const;

  std::string_view LineBytes(int index) const;
  // Columns and bytes of a line, tabs counted to their stop.
  int ColumnOf(int line, int byte) const;
  int ByteAtColumn(int line, int column) const;
  Position PositionAt(const QPoint& point) const;
  int VisibleLines() const;
  int VisibleColumns() const;
  void UpdateScrollBar();
  void ScheduleScrollBarUpdate();
  void ScrollToCaret();
  void MoveCaret(Position position, bool extend_selection, bool keep_goal_column = false);
  void PaintLine(QPainter& painter, int line, int y);

  std::string text_;                 // every line's bytes, one after another
  std::vector<std::size_t> starts_;  // where each line begins in text_
  Position caret_;
  Position anchor_;                  // the selection runs from here to the caret
  int goal_column_ = 0;              // the column Up and Down keep to
  int left_column_ = 0;
  bool scroll_bar_update_pending_ = false;

  QFont face_;
  mutable std::optional<FaceCells> cells_;  // measured when first needed
};

}  // namespace installer::toolkit
