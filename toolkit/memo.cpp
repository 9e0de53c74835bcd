/*
 * Keeps the added lines as byte runs in one buffer and paints only the lines inside the viewport.
 * The face is measured lazily into a cached cell size, ascent and per-byte glyph table. Columns
 * are counted from bytes with tabs run on to stops of eight, so the caret, mouse hits and sideways
 * scrolling all convert through ColumnOf and ByteAtColumn. Every caret move goes through
 * MoveCaret, which sets the anchor and goal column and scrolls the caret into view. Scroll-range
 * updates are put off while the view is hidden or lines are being added, and a pending flag forces
 * them before they are needed.
 */
#include "toolkit/memo.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>
#include <algorithm>

#include "toolkit/form.h"
#include "toolkit/oem_cell_graphics.h"
#include "toolkit/text_codec.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

namespace {

constexpr int kTabWidth = 8;

// The columns a byte takes when it starts at `column`.
int CellsOf(unsigned char byte, int column) {
  // Example: a tab at column 5 takes 3 cells and ends at stop 8, while a tab at column 8 takes a
  // full 8.
  return byte == '\t' ? kTabWidth - column % kTabWidth : 1;
}

// The viewer's face is the raster face "Terminal" with the OEM character set;
// this system has no such face, so the view takes a fixed-pitch face that
// holds the code page's characters, at the same character height.
QFont FixedPitchFace(int pixel_height, bool bold) {
  QFont face;
  face.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
  // The style hint and fixed pitch let Qt's font matching fall back to another monospace face when
  // neither named family is installed.
  face.setStyleHint(QFont::TypeWriter);
  face.setFixedPitch(true);
  face.setPixelSize(pixel_height);
  face.setBold(bold);
  return face;
}

// Glyphs of one colour in a line, drawn together.
struct GlyphBatch {
  // Kept in step: entry n of positions is the baseline point where glyph n is drawn.
  QVarLengthArray<quint32, 128> glyphs;
  QVarLengthArray<QPointF, 128> positions;

  void Draw(QPainter& painter, const QRawFont& face, const QColor& color) {
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(face);
    run.setRawData(glyphs.constData(), positions.constData(), int(glyphs.size()));
    painter.setPen(color);
    // The positions are already viewport coordinates, so the run is drawn at origin 0,0.
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
};

}  // namespace

// Sideways scrolling moves left_column_ instead of using a scroll bar, so only the vertical bar
// exists. Keeping it always on also keeps the viewport width fixed as lines are added.
TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  SetFace(FixedPitchFace(12, false));
}

void TMemo::SetFace(const QFont& font) {
  face_ = font;
  // Resetting the cache makes the next Cells() call measure the new face.
  cells_.reset();
  // VisibleLines depends on the cell height, so the scroll range must be redone; while the view is
  // hidden, showEvent does it instead.
  if (isVisible()) {
    UpdateScrollBar();
  } else {
    scroll_bar_update_pending_ = true;  // done when shown
  }
  viewport()->update();
}

// Measures the face on the first call and returns the cache until SetFace resets it; it can stay
// const because cells_ is mutable.
const TMemo::FaceCells& TMemo::Cells() const {
  if (cells_) return *cells_;
  FaceCells& cells = cells_.emplace();
  cells.raw_face = QRawFont::fromFont(face_);
  const QFontMetricsF metrics(face_);
  // The cell is the rounded advance of 'M' by the line height, each at least 1, so the divisions
  // in VisibleLines, PositionAt and paintEvent never divide by zero.
  cells.cell = QSize(std::max(1, qRound(metrics.horizontalAdvance(QLatin1Char('M')))),
                     std::max(1, qRound(metrics.height())));
  cells.ascent = qRound(metrics.ascent());
  // Example: an advance of 7.4 rounds to a 7-pixel cell, giving an offset of (7 - 7.4) / 2 = -0.2,
  // which centres the glyph in the cell.
  cells.glyph_offset = (cells.cell.width() - metrics.horizontalAdvance(QLatin1Char('M'))) / 2;
  // A byte's glyph stays 0, meaning it is drawn as text, when the raw face is invalid, lacks the
  // character, or the index lookup fails.
  for (int byte = 0; byte < 256; ++byte) {
    const QChar character = OemGlyph(static_cast<unsigned char>(byte));
    quint32 glyph = 0;
    int count = 1;
    if (cells.raw_face.isValid() && cells.raw_face.supportsCharacter(character) &&
        !cells.raw_face.glyphIndexesForChars(&character, 1, &glyph, &count)) {
      glyph = 0;
    }
    cells.glyphs[std::size_t(byte)] = glyph;
  }
  return cells;
}

void TMemo::Clear() {
  // Swapping with empty containers releases their memory, not only their contents.
  std::string().swap(text_);
  std::vector<std::size_t>().swap(starts_);
  caret_ = anchor_ = Position{};
  goal_column_ = 0;
  left_column_ = 0;
  verticalScrollBar()->setValue(0);
  UpdateScrollBar();
  viewport()->update();
}

void TMemo::AddLine(const std::string& line) {
  // The start is recorded before the bytes, so an empty line gets the same start as the line after
  // it.
  starts_.push_back(text_.size());
  // When there is no NUL, find returns npos and append takes the whole line.
  text_.append(line, 0, line.find('\0'));
  ScheduleScrollBarUpdate();
}

std::string TMemo::Line(int index) const { return std::string(LineBytes(index)); }

std::string_view TMemo::LineBytes(int index) const {
  const std::size_t i = std::size_t(index);
  const std::size_t begin = starts_.at(i);
  // The last line runs to the end of the buffer, and every other line to the next start; at()
  // throws std::out_of_range for a bad index.
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

int TMemo::ColumnOf(int line, int byte) const {
  if (line >= LineCount()) return 0;
  // A line past the end gives 0, and a byte past the line's end is cut back to the whole line by
  // substr. Example: "a\tb" up to byte 2 gives 1 for the 'a', then 7 for the tab, so column 8.
  const std::string_view bytes = LineBytes(line).substr(0, std::size_t(byte));
  int column = 0;
  for (unsigned char c : bytes) column += CellsOf(c, column);
  return column;
}

int TMemo::ByteAtColumn(int line, int column) const {
  if (line >= LineCount()) return 0;
  const std::string_view bytes = LineBytes(line);
  int at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int cells = CellsOf(static_cast<unsigned char>(bytes[i]), at);
    // Returns the nearest byte boundary: the left half of a cell maps to its own byte and the rest
    // to the next byte. Example: a tab spanning columns 1 to 7 has cells / 2 = 3, so column 4
    // gives the tab's byte and column 5 the byte after it. Past the line, the line's length is
    // returned.
    if (column < at + cells) return column - at <= cells / 2 ? int(i) : int(i) + 1;
    at += cells;
  }
  return int(bytes.size());
}

int TMemo::TopLine() const { return verticalScrollBar()->value(); }

// Counts whole rows only; a partly visible bottom row is not included.
int TMemo::VisibleLines() const { return viewport()->height() / Cells().cell.height(); }

int TMemo::VisibleColumns() const { return viewport()->width() / Cells().cell.width(); }

void TMemo::UpdateScrollBar() {
  // Clearing the flag also turns the queued call from ScheduleScrollBarUpdate into a no-op, since
  // that call checks the flag.
  scroll_bar_update_pending_ = false;
  const int rows = std::max(1, VisibleLines());
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(rows);
  bar->setSingleStep(1);
  // Bar values are top-line numbers, so the range stops where the last page is full. Example: 100
  // lines in 20 rows give 0..80; fewer lines than rows give 0..0.
  bar->setRange(0, std::max(0, LineCount() - rows));
}

// Lines come one at a time, often hundreds of thousands in a row: the scroll
// bar and the picture follow once the adding is over.
void TMemo::ScheduleScrollBarUpdate() {
  // While an update is already pending, later lines only add bytes. If SetFace left the flag set
  // while the view was hidden, nothing is queued, and the update waits for showEvent or
  // ScrollToCaret.
  if (scroll_bar_update_pending_) return;
  scroll_bar_update_pending_ = true;
  viewport()->update();
  // The queued call runs once control is back in the event loop, after the whole run of AddLine
  // calls.
  QMetaObject::invokeMethod(
      this, [this] { if (scroll_bar_update_pending_) UpdateScrollBar(); }, Qt::QueuedConnection);
}

void TMemo::SetCaret(Position position, bool extend_selection) {
  // Clamps the line to the text and the byte to the line's length, so any position may be passed
  // in; with no lines the caret goes to 0,0.
  if (LineCount() == 0) {
    position = Position{};
  } else {
    position.line = std::clamp(position.line, 0, LineCount() - 1);
    position.byte = std::clamp(position.byte, 0, int(LineBytes(position.line).size()));
  }
  MoveCaret(position, extend_selection);
}

void TMemo::MoveCaret(Position position, bool extend_selection, bool keep_goal_column) {
  caret_ = position;
  // Without extension the anchor follows the caret, collapsing the selection. The goal column is
  // kept only for vertical moves, so Up and Down across short lines come back to the earlier
  // column.
  if (!extend_selection) anchor_ = position;
  if (!keep_goal_column) goal_column_ = ColumnOf(position.line, position.byte);
  ScrollToCaret();
  viewport()->update();
}

void TMemo::SelectAll() {
  if (LineCount() == 0) return;
  anchor_ = Position{};
  const int last = LineCount() - 1;
  // The anchor stays at the start of the text and the caret goes to the end of the last line.
  MoveCaret(Position{last, int(LineBytes(last).size())}, true);
}

QString TMemo::SelectedText() const {
  // The defaulted <=> orders positions by line, then by byte.
  const Position from = std::min(anchor_, caret_);
  const Position to = std::max(anchor_, caret_);
  QString text;
  // An empty selection yields one empty slice, so the result is an empty string; each slice is
  // passed through FromOemText.
  for (int line = from.line; line <= to.line && line < LineCount(); ++line) {
    const std::string_view bytes = LineBytes(line);
    const std::size_t begin = line == from.line ? std::size_t(from.byte) : 0;
    const std::size_t end = line == to.line ? std::size_t(to.byte) : bytes.size();
    text += FromOemText(std::string(bytes.substr(begin, end - begin)));
    if (line != to.line) text += QLatin1Char('\n');
  }
  return text;
}

void TMemo::CopyToClipboard() const {
  // An empty selection leaves the clipboard as it was.
  if (anchor_ == caret_) return;
  QGuiApplication::clipboard()->setText(SelectedText());
}

void TMemo::ScrollToCaret() {
  // A pending range update runs first so that the setValue calls below are not clamped to an
  // out-of-date range.
  if (scroll_bar_update_pending_) UpdateScrollBar();
  QScrollBar* bar = verticalScrollBar();
  const int rows = std::max(1, VisibleLines());
  // A caret above the view becomes the top line, and a caret below it becomes the bottom row.
  if (caret_.line < bar->value()) bar->setValue(caret_.line);
  else if (caret_.line >= bar->value() + rows) bar->setValue(caret_.line - rows + 1);
  // Past either edge the view moves on by a quarter of its width more.
  const int columns = std::max(1, VisibleColumns());
  const int column = ColumnOf(caret_.line, caret_.byte);
  // Example: with 80 columns, left column 0 and the caret at column 85, the left column becomes 85
  // - 80 + 1 + 20 = 26, so the caret sits at column 59 of the view.
  if (column < left_column_) left_column_ = std::max(0, column - columns / 4);
  else if (column >= left_column_ + columns) left_column_ = column - columns + 1 + columns / 4;
}

TMemo::Position TMemo::PositionAt(const QPoint& point) const {
  if (LineCount() == 0) return Position{};
  const QSize cell = Cells().cell;
  // A point above the viewport counts as row -1, because integer division would turn -5 / 12 into
  // row 0. A drag above the view therefore reaches the line before the top.
  const int row = point.y() < 0 ? -1 : point.y() / cell.height();
  const int line = std::clamp(TopLine() + row, 0, LineCount() - 1);
  // Adding half a cell before dividing rounds x to the nearest cell boundary.
  const int column = left_column_ + std::max(0, (point.x() + cell.width() / 2) / cell.width());
  return Position{line, ByteAtColumn(line, column)};
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  // The platform's copy keys and Ctrl+Insert copy, and Select All is handled too; both are checked
  // before the empty-text test.
  if (event->matches(QKeySequence::Copy) ||
      (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
    CopyToClipboard();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  // With no lines there is no caret to move, so the key goes to the base class.
  if (LineCount() == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool control = event->modifiers().testFlag(Qt::ControlModifier);
  const int last = LineCount() - 1;
  const int page = std::max(1, VisibleLines());
  const auto length = [this](int line) { return int(LineBytes(line).size()); };
  const auto to_line = [&](int line) {  // keeps to the column the caret had
    line = std::clamp(line, 0, last);
    MoveCaret(Position{line, ByteAtColumn(line, goal_column_)}, shift, true);
  };
  Position p = caret_;
  switch (event->key()) {
    case Qt::Key_Left:
      // Left at a line's start goes to the end of the line before, and Right at a line's end goes
      // to the start of the next line.
      if (p.byte > 0) --p.byte;
      else if (p.line > 0) p = Position{p.line - 1, length(p.line - 1)};
      MoveCaret(p, shift);
      return;
    case Qt::Key_Right:
      if (p.byte < length(p.line)) ++p.byte;
      else if (p.line < last) p = Position{p.line + 1, 0};
      MoveCaret(p, shift);
      return;
    case Qt::Key_Up:
      to_line(p.line - 1);
      return;
    case Qt::Key_Down:
      to_line(p.line + 1);
      return;
    case Qt::Key_PageUp:
      // The view scrolls by a page first and the caret then moves by the same number of lines, so
      // ScrollToCaret usually finds it already in sight; setValue clamps to the bar's range.
      verticalScrollBar()->setValue(TopLine() - page);
      to_line(p.line - page);
      return;
    case Qt::Key_PageDown:
      verticalScrollBar()->setValue(TopLine() + page);
      to_line(p.line + page);
      return;
    case Qt::Key_Home:
      // With Control held, Home and End go to the start and end of the whole text.
      MoveCaret(control ? Position{} : Position{p.line, 0}, shift);
      return;
    case Qt::Key_End:
      MoveCaret(control ? Position{last, length(last)} : Position{p.line, length(p.line)}, shift);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void TMemo::mousePressEvent(QMouseEvent* event) {
  // Any button takes the focus, but only the left button moves the caret, with Shift extending the
  // selection.
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  MoveCaret(PositionAt(event->position().toPoint()),
            event->modifiers().testFlag(Qt::ShiftModifier));
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  // A drag with the left button extends the selection from the anchor set at the press.
  if (event->buttons().testFlag(Qt::LeftButton)) MoveCaret(PositionAt(event->position().toPoint()), true);
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Repaints because paintEvent draws the caret only while the view has focus.
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TMemo::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (scroll_bar_update_pending_) UpdateScrollBar();
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes how many rows make a page, and with it the scroll range.
  UpdateScrollBar();
}

// No pixels are shifted: paintEvent takes the bar's value as the top line, so a full repaint is
// enough.
void TMemo::scrollContentsBy(int, int) { viewport()->update(); }

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  const QSize cell = Cells().cell;
  const int top = TopLine();
  // One row more than fits whole, so a partly visible bottom line is still drawn.
  const int rows = viewport()->height() / cell.height() + 1;
  for (int row = 0; row < rows && top + row < LineCount(); ++row) {
    PaintLine(painter, top + row, row * cell.height());
  }
  if (hasFocus() && caret_.line >= top && caret_.line < top + rows) {
    // The caret is a bar one pixel wide at the left edge of its cell.
    const int x = (ColumnOf(caret_.line, caret_.byte) - left_column_) * cell.width();
    painter.fillRect(QRect(x, (caret_.line - top) * cell.height(), 1, cell.height()),
                     palette().color(QPalette::Text));
  }
}

void TMemo::PaintLine(QPainter& painter, int line, int y) {
  const std::string_view bytes = LineBytes(line);
  const Position from = std::min(anchor_, caret_);
  const Position to = std::max(anchor_, caret_);
  const QColor text = palette().color(QPalette::Text);
  const QColor selected_text = palette().color(QPalette::HighlightedText);
  const QColor selection = palette().color(QPalette::Highlight);
  const FaceCells& face = Cells();
  // Drawing stops one column past the right edge, which covers a cell that is only partly visible.
  const int right = left_column_ + VisibleColumns() + 1;
  GlyphBatch batches[2];  // plain and selected
  int column = 0;
  for (std::size_t i = 0; i < bytes.size() && column < right; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const int first = column;
    const int cells = CellsOf(byte, column);
    column += cells;
    // Columns are counted from the line's start even when scrolled, because tab widths depend on
    // the real column; bytes that end at or before the left column are skipped.
    if (column <= left_column_) continue;
    const Position at{line, int(i)};
    // Selection is the half-open range from..to, so the byte at the end position is not selected.
    const bool selected = from <= at && at < to;
    const QRect cell((first - left_column_) * face.cell.width(), y, cells * face.cell.width(),
                     face.cell.height());
    if (selected) painter.fillRect(cell, selection);
    // Blanks, tabs and NUL draw nothing but still get their selection fill.
    if (byte == ' ' || byte == '\t' || byte == 0) continue;
    const QColor& color = selected ? selected_text : text;
    if (IsOemCellGraphic(byte)) {
      DrawOemCellGraphic(painter, cell, byte, color);
    } else if (face.glyphs[byte] != 0) {
      // The bool picks the batch: false for plain, true for selected; each batch is drawn as one
      // glyph run after the loop.
      batches[selected].glyphs.append(face.glyphs[byte]);
      batches[selected].positions.append(QPointF(cell.left() + face.glyph_offset, y + face.ascent));
    } else {  // a character the face lacks: another face draws it
      painter.setFont(face_);
      painter.setPen(color);
      painter.drawText(QPointF(cell.left() + face.glyph_offset, y + face.ascent), QString(OemGlyph(byte)));
    }
  }
  // The runs are drawn after the loop, on top of the selection fills.
  batches[0].Draw(painter, face.raw_face, text);
  batches[1].Draw(painter, face.raw_face, selected_text);
}

void TMemo::Create(TForm& form, const ComponentLayout& layout) {
  auto memo = std::make_unique<TMemo>();
  memo->SetName(layout.name);
  PlaceWindowedControl(*memo, form, layout);
  // A missing color setting gives a black background; the text colour and the face height and
  // boldness come from the layout's font.
  const TFont font = FontSetting(layout.settings, TFont{});
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, ColorSetting(layout.settings, "color", Qt::black));
  palette.setColor(QPalette::Text, font.color);
  memo->setPalette(palette);
  memo->SetFace(FixedPitchFace(font.height, font.bold));
  form.AddComponent(std::move(memo));
}

}  // namespace installer::toolkit
