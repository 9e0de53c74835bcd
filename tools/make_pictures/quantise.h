// Reduction of an RGB picture to a palette of at most 256 colours.
#pragma once

#include <QImage>

#include <vector>

namespace pictures {

// Returns a Format_Indexed8 image. Each colour in `keep` that occurs in the
// picture stays exact in the palette (frames, strokes, strip fades); the other
// colours share the remaining entries, chosen by repeatedly splitting the colour
// box with the largest squared error at its best cut. When the picture has no
// more than 256 colours the palette holds them all and nothing changes.
// Fully deterministic: no hashing order or randomness is involved.
QImage Quantise(const QImage& rgb, const std::vector<QRgb>& keep);

}  // namespace pictures
