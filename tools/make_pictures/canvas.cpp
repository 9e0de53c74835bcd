#include "canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pictures {

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

namespace {

// One pass of a box blur along rows (horizontal) or columns.
void BoxPass(std::vector<float>& v, int w, int h, int r, bool horizontal) {
    const int n = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    std::vector<float> line(n), out(n);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < n; ++i)
            line[i] = horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l];
        // Running sum with zero outside the picture.
        double sum = 0;
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < n) sum += line[i];
        for (int i = 0; i < n; ++i) {
            out[i] = float(sum / (2 * r + 1));
            const int add = i + r + 1, drop = i - r;
            if (add < n) sum += line[add];
            if (drop >= 0) sum -= line[drop];
        }
        for (int i = 0; i < n; ++i)
            (horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l]) = out[i];
    }
}

Mask AlphaOf(const QImage& img) {
    Mask m(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) m(x, y) = qAlpha(line[x]) / 255.f;
    }
    return m;
}

}  // namespace

Mask Mask::Blurred(int radius) const {
    Mask m = *this;
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(m.v_, w_, h_, radius, true);
        BoxPass(m.v_, w_, h_, radius, false);
    }
    return m;
}

Mask FillMask(int w, int h, const QPainterPath& path) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::white);
    p.end();
    return AlphaOf(img);
}

Mask StrokeMask(int w, int h, const QPainterPath& path, const QPen& pen) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen white = pen;
    white.setColor(Qt::white);
    p.strokePath(path, white);
    p.end();
    return AlphaOf(img);
}

void Canvas::Paint(const Mask& mask, Rgb colour, float opacity) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const float a = mask.at(x, y) * opacity;
            if (a > 0) (*this)(x, y) = Lerp(at(x, y), colour, std::min(a, 1.f));
        }
}

void Canvas::WhiteFrame() {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            if (x < 2 || y < 2 || x >= w_ - 2 || y >= h_ - 2) (*this)(x, y) = Rgb8(255, 255, 255);
}

QImage Canvas::ToImage() const {
    QImage img(w_, h_, QImage::Format_RGB32);
    auto channel = [](float v) { return int(std::lround(std::clamp(v, 0.f, 255.f))); };
    for (int y = 0; y < h_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            const Rgb& c = at(x, y);
            line[x] = qRgb(channel(c.r), channel(c.g), channel(c.b));
        }
    }
    return img;
}

}  // namespace pictures
