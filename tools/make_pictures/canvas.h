// Floating-point RGB canvas and coverage masks used to compose the pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>

#include <vector>

namespace pictures {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb Lerp(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
// Colour from 8-bit channels, kept in 0..255 floats.
inline Rgb Rgb8(int r, int g, int b) { return {float(r), float(g), float(b)}; }

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// One float per pixel, 0..1 for coverage masks.
class Mask {
public:
    Mask(int w, int h, float fill = 0.f) : w_(w), h_(h), v_(size_t(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    float at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0.f;
        return v_[size_t(y) * w_ + x];
    }
    float& operator()(int x, int y) { return v_[size_t(y) * w_ + x]; }

    // Box blur of the given radius, repeated three times (close to a Gaussian).
    Mask Blurred(int radius) const;

private:
    int w_, h_;
    std::vector<float> v_;
};

// Antialiased coverage of a filled path.
Mask FillMask(int w, int h, const QPainterPath& path);
// Antialiased coverage of a stroked path.
Mask StrokeMask(int w, int h, const QPainterPath& path, const QPen& pen);

class Canvas {
public:
    Canvas(int w, int h, Rgb fill = {}) : w_(w), h_(h), px_(size_t(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb& operator()(int x, int y) { return px_[size_t(y) * w_ + x]; }
    const Rgb& at(int x, int y) const { return px_[size_t(y) * w_ + x]; }

    // Paints `colour` over the canvas with the mask as opacity (times `opacity`).
    void Paint(const Mask& mask, Rgb colour, float opacity = 1.f);
    // Two-pixel white frame along all four edges.
    void WhiteFrame();
    // Rounds every channel to 0..255 and returns an RGB32 image.
    QImage ToImage() const;

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

}  // namespace pictures
