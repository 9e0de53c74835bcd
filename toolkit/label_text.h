// How a label lays out and draws its caption: from the top of the box, no word
// wrap, tabs expanded, CR or LF (or CR LF) starting a new line, "&" underlining
// the next character and "&&" drawing one "&", cut at the box's edges.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

namespace installer::toolkit {

enum class TAlignment;

// One run of a line: characters drawn together, underlined or not.
struct TextRun {
  QString text;
  bool underlined = false;
};

// One line of a caption after the ampersand markers are taken out.
struct CaptionLine {
  std::vector<TextRun> runs;
  QString Plain() const;
};

std::vector<CaptionLine> SplitCaption(const QString& caption);

// The size a caption needs: its widest line, and one line height per line.
QSize MeasureCaption(const QString& caption, const QFont& font);

// Draws the caption into box, clipped to box.
void DrawCaption(QPainter& painter, const QRect& box, const QString& caption,
                 const QFont& font, const QColor& color, TAlignment alignment);

}  // namespace installer::toolkit
