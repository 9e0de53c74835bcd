// The DOS code page's block, shade and line-drawing characters, drawn as
// shapes that fill the whole character cell, so that text art joins without
// gaps between rows and columns whatever face the other characters come from.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace installer::toolkit {

// True for the bytes drawn as shapes: the shades 0xB0-0xB2, the line-drawing
// characters 0xB3-0xDA and the blocks 0xDB-0xDF.
bool IsOemCellGraphic(unsigned char byte);

// Draws `byte` (one of the above) into `cell` in `color`. The shades' dot
// patterns are laid out on the painter's pixel grid, so neighbouring cells
// continue each other's pattern.
void DrawOemCellGraphic(QPainter& painter, const QRect& cell, unsigned char byte, const QColor& color);

}  // namespace installer::toolkit
