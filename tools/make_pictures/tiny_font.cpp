#include "tiny_font.h"

#include <array>
#include <stdexcept>
#include <string>

namespace pictures {
namespace {

struct Glyph {
    char ch;
    std::array<const char*, kTinyFontHeight> rows;  // '#' set, '.' clear; all rows equally wide
};

// Rows 0-1 hold ascenders and the dot of the i; rows 2-6 the x-height.
constexpr Glyph kGlyphs[] = {
    {'a', {"...", "...", ".##", "..#", ".##", "#.#", ".##"}},
    {'b', {"#..", "#..", "##.", "#.#", "#.#", "#.#", "##."}},
    {'c', {"...", "...", ".##", "#..", "#..", "#..", ".##"}},
    {'d', {"..#", "..#", ".##", "#.#", "#.#", "#.#", ".##"}},
    {'e', {"...", "...", ".#.", "#.#", "###", "#..", ".##"}},
    {'h', {"#..", "#..", "##.", "#.#", "#.#", "#.#", "#.#"}},
    {'i', {"#", ".", "#", "#", "#", "#", "#"}},
    {'k', {"#..", "#..", "#.#", "#.#", "##.", "#.#", "#.#"}},
    {'l', {"#", "#", "#", "#", "#", "#", "#"}},
    {'m', {".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {"...", "...", "##.", "#.#", "#.#", "#.#", "#.#"}},
    {'o', {"...", "...", ".#.", "#.#", "#.#", "#.#", ".#."}},
    {'r', {"...", "...", "#.#", "##.", "#..", "#..", "#.."}},
    {'s', {"...", "...", ".##", "#..", ".#.", "..#", "##."}},
    {'t', {"...", ".#.", "###", ".#.", ".#.", ".#.", "..#"}},
    {'u', {"...", "...", "#.#", "#.#", "#.#", "#.#", ".##"}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {':', {".", ".", ".", "#", ".", ".", "#"}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {' ', {"..", "..", "..", "..", "..", "..", ".."}},
};

const Glyph& GlyphOf(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.ch == c) return g;
    throw std::invalid_argument(std::string("tiny font has no glyph for '") + c + "'");
}

int GlyphWidth(const Glyph& g) { return int(std::string_view(g.rows[0]).size()); }

}  // namespace

int TinyTextWidth(std::string_view text) {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) w += GlyphWidth(GlyphOf(text[i])) + (i ? 1 : 0);
    return w;
}

void DrawTinyText(Canvas& canvas, int x, int top, std::string_view text, Rgb colour) {
    for (char c : text) {
        const Glyph& g = GlyphOf(c);
        for (int row = 0; row < kTinyFontHeight; ++row)
            for (int col = 0; col < GlyphWidth(g); ++col) {
                const int px = x + col, py = top + row;
                if (g.rows[row][col] == '#' && px >= 0 && py >= 0 && px < canvas.width() &&
                    py < canvas.height())
                    canvas(px, py) = colour;
            }
        x += GlyphWidth(g) + 1;
    }
}

}  // namespace pictures
