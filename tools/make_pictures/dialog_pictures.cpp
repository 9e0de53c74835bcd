#include "canvas.h"
#include "pictures.h"

#include <QPainterPath>

#include <cstdint>

namespace pictures {
namespace {

// Integer hash of a pixel position: the panel's grain is the same on every run.
uint32_t Hash(int x, int y) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Coverage rounded to a few steps, so the smoothed pill ends add few colours.
Mask Stepped(Mask m, int steps) {
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) m(x, y) = float(int(m(x, y) * steps + 0.5f)) / steps;
    return m;
}

QPainterPath Pill(QRectF r) {
    QPainterPath p;
    p.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return p;
}

}  // namespace

QImage RenderDialogPicture(QSize size, const std::vector<QRect>& outlines) {
    const int w = size.width(), h = size.height();
    const Rgb navy = Rgb8(0, 16, 66), grain = Rgb8(0, 24, 66), white = Rgb8(255, 255, 255);
    Canvas c(w, h, navy);

    // Faint grain: sparse lighter pixels, a little denser along short diagonal runs.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = Hash(x, y) % 100;
            const bool run = (Hash(x - 1, y - 1) % 100) < 6;
            if (v < 9 || (run && v < 40)) c(x, y) = grain;
        }

    // Title strip.
    for (int y = kStripTop; y <= kStripBottom; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const float t = Clamp01(float(x - kFadeStart) / (kFadeEnd - kFadeStart));
            c(x, y) = Lerp(white, navy, t);
        }

    // Button outlines: dark hollow with a faint lighter lower rim, white stroke.
    const Rgb hollow = Rgb8(0, 7, 36), rim = Rgb8(20, 58, 120);
    for (const QRect& o : outlines) {
        const QRectF centre = QRectF(o).adjusted(1, 1, -1, -1);  // 2-pixel stroke inside the box
        c.Paint(Stepped(FillMask(w, h, Pill(centre)), 8), hollow);
        const Mask inner = FillMask(w, h, Pill(QRectF(o).adjusted(2, 2, -2, -2)));
        Mask crescent(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) crescent(x, y) = Clamp01(inner.at(x, y) - inner.at(x, y + 2));
        c.Paint(Stepped(crescent, 4), rim, 0.6f);
        QPen pen(Qt::white, 2.0);
        c.Paint(Stepped(StrokeMask(w, h, Pill(centre), pen), 8), white);
    }

    c.WhiteFrame();
    return c.ToImage();
}

}  // namespace pictures
