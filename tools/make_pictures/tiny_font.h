// A small pixel font, seven pixels high (lower-case letters with ascenders),
// for the credit line of the main picture. Drawn without smoothing so the
// letters keep one exact colour.
#pragma once

#include "canvas.h"

#include <string_view>

namespace pictures {

inline constexpr int kTinyFontHeight = 7;

// Width in pixels of `text`; throws std::invalid_argument for a character the font lacks.
int TinyTextWidth(std::string_view text);
// Draws `text` with its top-left corner at (x, top).
void DrawTinyText(Canvas& canvas, int x, int top, std::string_view text, Rgb colour);

}  // namespace pictures
