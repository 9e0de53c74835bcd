// The main picture: a stylised head in profile, lit from the right, built from
// a smoothed silhouette (its blurred coverage serves as a height field for the
// shading), with circuit traces over the skull, a glowing eye, a halo ring,
// the two title bars, the four button outlines and the credit line.
#include "canvas.h"
#include "pictures.h"
#include "tiny_font.h"

#include <QPainterPath>

#include <cmath>
#include <cstdint>

namespace pictures {
namespace {

constexpr int W = kMainSize.width();
constexpr int H = kMainSize.height();

// Fixed-seed generator for the traces and the dust: the same on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t Next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_ >> 8;
    }
    // Uniform in [0, 1).
    float Unit() { return float(Next() & 0xffff) / 65536.f; }
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }

private:
    uint32_t s_;
};

// Blue ramp: black, deep blue, blue, pale blue, near white.
Rgb Ramp(float t) {
    struct Stop {
        float t;
        Rgb c;
    };
    static const Stop stops[] = {
        {0.00f, Rgb8(0, 0, 0)},       {0.18f, Rgb8(1, 10, 40)},    {0.40f, Rgb8(6, 40, 112)},
        {0.62f, Rgb8(22, 96, 196)},   {0.80f, Rgb8(92, 168, 240)}, {0.92f, Rgb8(170, 214, 255)},
        {1.00f, Rgb8(230, 244, 255)},
    };
    t = Clamp01(t);
    for (size_t i = 1; i < std::size(stops); ++i)
        if (t <= stops[i].t)
            return Lerp(stops[i - 1].c, stops[i].c, (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
    return stops[std::size(stops) - 1].c;
}

// Profile facing right: crown, forehead, nose, lips, chin, throat and neck;
// back of the skull and nape on the left.
QPainterPath HeadPath() {
    QPainterPath p;
    p.moveTo(196, 423);                                    // back of the neck, bottom
    p.cubicTo(200, 380, 212, 346, 214, 318);               // nape
    p.cubicTo(176, 300, 150, 250, 150, 190);               // occiput
    p.cubicTo(150, 110, 205, 52, 285, 44);                 // back of the skull to the crown
    p.cubicTo(350, 38, 400, 82, 408, 138);                 // crown to forehead
    p.cubicTo(410, 152, 408, 160, 412, 168);               // brow
    p.cubicTo(414, 176, 412, 184, 414, 192);               // bridge of the nose
    p.cubicTo(422, 208, 436, 222, 440, 232);               // nose
    p.cubicTo(442, 240, 432, 244, 422, 246);               // tip and under the nose
    p.cubicTo(426, 252, 430, 258, 428, 264);               // upper lip
    p.cubicTo(424, 268, 420, 270, 422, 274);               // mouth
    p.cubicTo(426, 280, 424, 288, 416, 292);               // lower lip
    p.cubicTo(412, 298, 414, 304, 418, 312);               // under the lip
    p.cubicTo(422, 326, 414, 338, 400, 342);               // chin
    p.cubicTo(380, 348, 356, 346, 342, 354);               // under the jaw
    p.cubicTo(336, 372, 338, 400, 346, 423);               // throat and neck
    p.closeSubpath();
    return p;
}

// Circuit traces over the back of the skull: runs of straight and diagonal
// segments ending in small pads.
void TracePaths(QPainterPath& lines, QPainterPath& pads) {
    Lcg rng(0x1A57A11u);
    for (int i = 0; i < 26; ++i) {
        QPointF pt(rng.Range(190, 320), rng.Range(104, 280));
        lines.moveTo(pt);
        pads.addEllipse(pt, 2.2, 2.2);
        const int segments = rng.Range(2, 4);
        int dir = rng.Range(0, 1) ? 0 : 4;  // start going right or left
        for (int s = 0; s < segments; ++s) {
            const float len = float(rng.Range(8, 30));
            static const QPointF dirs[] = {{1, 0}, {0.7071, -0.7071}, {0, -1}, {-0.7071, -0.7071},
                                           {-1, 0}, {-0.7071, 0.7071}, {0, 1}, {0.7071, 0.7071}};
            pt += dirs[dir] * len;
            lines.lineTo(pt);
            dir = (dir + (rng.Range(0, 1) ? 1 : 7)) % 8;  // turn by 45 degrees
            if (dir == 2 || dir == 6) dir = (dir + 1) % 8;  // no long vertical runs
        }
        QPainterPath ring;
        ring.addEllipse(pt, 2.6, 2.6);
        ring.addEllipse(pt, 1.2, 1.2);
        pads.addPath(ring);
    }
}

void PaintArtwork(Canvas& c) {
    const Mask head = FillMask(W, H, HeadPath());
    const Mask soft = head.Blurred(5);
    const Mask broad = head.Blurred(16);
    const Mask edge = head.Blurred(1);

    // Background: black at the left, a deep blue glow behind the head.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = (x - 318.f) / 300.f, dy = (y - 196.f) / 260.f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float glow = std::pow(Clamp01(1 - d), 2.2f) * SmoothStep(110, 300, float(x));
            c(x, y) = Rgb8(0, 14, 50) * glow;
        }

    // Halo ring behind the head and a thin inner arc.
    {
        QPainterPath ring;
        ring.addEllipse(QPointF(300, 206), 176, 176);
        Mask m = StrokeMask(W, H, ring, QPen(Qt::white, 1.3));
        QPainterPath arc;
        arc.arcMoveTo(QRectF(300 - 162, 206 - 162, 324, 324), 200);
        arc.arcTo(QRectF(300 - 162, 206 - 162, 324, 324), 200, 110);
        const Mask a = StrokeMask(W, H, arc, QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float fade = SmoothStep(120, 300, float(x)) * (1 - SmoothStep(300, 420, float(y)));
                m(x, y) = (m.at(x, y) * 0.55f + a.at(x, y) * 0.35f) * fade;
            }
        c.Paint(m, Rgb8(40, 110, 210));
    }

    // Dust: faint specks around the head.
    {
        Lcg rng(0xB10E5u);
        Mask dust(W, H);
        for (int i = 0; i < 170; ++i) {
            const int x = rng.Range(140, W - 4), y = rng.Range(4, 380);
            const float v = 0.25f + 0.6f * rng.Unit();
            dust(x, y) = v * SmoothStep(140, 320, float(x));
        }
        c.Paint(dust, Rgb8(120, 180, 255));
    }

    // Outer glow along the face.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float g = broad.at(x, y) * (1 - head.at(x, y)) * SmoothStep(250, 430, float(x));
            c(x, y) = c.at(x, y) + Rgb8(10, 60, 150) * (0.9f * g);
        }

    // The head, lit from the upper right and the front.
    const float lx = 0.70f, ly = -0.50f, lz = 0.52f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    Canvas shade(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float m = head.at(x, y);
            if (m <= 0) continue;
            const float hx = 0.5f * (soft.at(x + 1, y) - soft.at(x - 1, y)) * 0.6f +
                             0.5f * (broad.at(x + 1, y) - broad.at(x - 1, y)) * 1.4f;
            const float hy = 0.5f * (soft.at(x, y + 1) - soft.at(x, y - 1)) * 0.6f +
                             0.5f * (broad.at(x, y + 1) - broad.at(x, y - 1)) * 1.4f;
            const float k = 34.f;
            float nx = -hx * k, ny = -hy * k, nz = 1.f;
            const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= nl, ny /= nl, nz /= nl;
            const float diffuse = std::max(0.f, (nx * lx + ny * ly + nz * lz) / ll);
            // Highlight: half-way vector between the light and the viewer.
            const float hxv = lx / ll, hyv = ly / ll, hzv = lz / ll + 1.f;
            const float hl = std::sqrt(hxv * hxv + hyv * hyv + hzv * hzv);
            const float specular = std::pow(std::max(0.f, (nx * hxv + ny * hyv + nz * hzv) / hl), 24.f);
            const float face = SmoothStep(150, 430, float(x));
            float t = 0.12f + 0.62f * std::pow(diffuse, 1.7f) * (0.35f + 0.65f * face) + 0.10f * face +
                      0.22f * specular * face;
            if (y % 3 == 0) t *= 0.9f;  // fine scan lines
            shade(x, y) = Ramp(t);
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (head.at(x, y) > 0) c(x, y) = Lerp(c.at(x, y), shade.at(x, y), head.at(x, y));

    // Contour lines of the height field: a faint sculpted wire frame.
    {
        Mask m(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (head.at(x, y) <= 0) continue;
                const float v = broad.at(x, y);
                const float gx = 0.5f * (broad.at(x + 1, y) - broad.at(x - 1, y));
                const float gy = 0.5f * (broad.at(x, y + 1) - broad.at(x, y - 1));
                const float g = std::sqrt(gx * gx + gy * gy) + 1e-4f;
                float nearest = 1e9f;
                for (float level : {0.52f, 0.64f, 0.76f, 0.88f})
                    nearest = std::min(nearest, std::fabs(v - level) / g);
                const float face = SmoothStep(200, 420, float(x));
                m(x, y) = Clamp01(1 - nearest / 0.8f) * head.at(x, y) * (0.3f + 0.7f * face);
            }
        c.Paint(m, Rgb8(130, 200, 255), 0.22f);
    }

    // Circuit traces, strongest over the back of the skull.
    {
        QPainterPath lines, pads;
        TracePaths(lines, pads);
        const Mask l = StrokeMask(W, H, lines, QPen(Qt::white, 1.1));
        const Mask p = FillMask(W, H, pads);
        Mask m(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float inside = SmoothStep(0.80f, 0.97f, soft.at(x, y));
                const float back = 1 - SmoothStep(260, 380, float(x));
                m(x, y) = std::max(l.at(x, y) * 0.5f, p.at(x, y) * 0.7f) * inside * (0.35f + 0.65f * back);
            }
        c.Paint(m.Blurred(1), Rgb8(40, 130, 255), 0.8f);
        c.Paint(m, Rgb8(110, 190, 255));
    }

    // Ear: a few concentric arcs.
    {
        QPainterPath arcs;
        for (float r : {7.f, 13.f, 19.f}) {
            const QRectF box(252 - r, 214 - r, 2 * r, 2 * r);
            arcs.arcMoveTo(box, -70);
            arcs.arcTo(box, -70, 230);
        }
        c.Paint(StrokeMask(W, H, arcs, QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap)),
                Rgb8(90, 170, 250), 0.45f);
    }

    // Eye: a glowing almond with a bright core, under a thin lid line.
    {
        QPainterPath eye;
        eye.moveTo(375, 178);
        eye.quadTo(387, 170, 398, 176);
        eye.quadTo(387, 183, 375, 178);
        const Mask m = FillMask(W, H, eye);
        c.Paint(m.Blurred(4), Rgb8(50, 140, 255), 0.8f);
        c.Paint(m, Rgb8(140, 205, 255));
        QPainterPath core;
        core.addEllipse(QPointF(389, 176.5), 2.4, 2.0);
        c.Paint(FillMask(W, H, core), Rgb8(235, 248, 255));
        QPainterPath lid;
        lid.moveTo(371, 175);
        lid.quadTo(386, 164, 401, 172);
        c.Paint(StrokeMask(W, H, lid, QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap)),
                Rgb8(150, 205, 255), 0.45f);
    }

    // Rim light on the edges that face the light.
    {
        Mask rim(W, H), wide(W, H);
        const Mask far = head.Blurred(3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float face = SmoothStep(180, 400, float(x));
                rim(x, y) = Clamp01(head.at(x, y) - edge.at(x + 3, y - 2)) * (0.35f + 0.65f * face);
                wide(x, y) = Clamp01(head.at(x, y) - far.at(x + 9, y - 5)) * face;
            }
        c.Paint(wide, Rgb8(60, 140, 230), 0.35f);
        c.Paint(rim, Rgb8(180, 225, 255), 0.95f);
    }

    // The bust dissolves into black towards the bottom.
    for (int y = 0; y < H; ++y) {
        const float f = 1 - 0.94f * SmoothStep(300, 418, float(y));
        for (int x = 0; x < W; ++x) c(x, y) = c.at(x, y) * f;
    }
}

// Outline of a bar, on the centre line of its two-pixel stroke.
QPainterPath UpperBar() {  // rows 12-49, round left end at x 131, open into the right frame
    QPainterPath p;
    p.moveTo(W - 2, 13);
    p.lineTo(150, 13);
    p.arcTo(QRectF(132, 13, 36, 36), 90, 180);
    p.lineTo(W - 2, 49);
    return p;
}

QPainterPath LowerBar() {  // rows 55-93, open into the left frame, round right end at x 241
    QPainterPath p;
    p.moveTo(2, 56);
    p.lineTo(222.5, 56);
    p.arcTo(QRectF(204, 56, 37, 37), 90, -180);
    p.lineTo(2, 93);
    return p;
}

void PaintBar(Canvas& c, const QPainterPath& outline, int top, int bottom) {
    QPainterPath area = outline;
    area.closeSubpath();
    const Mask inside = FillMask(W, H, area);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float m = inside.at(x, y);
            if (m <= 0) continue;
            // Tinted glass: the art shows through, darkened, with a sheen at the top.
            const float sheen = std::pow(1 - Clamp01(float(y - top) / float(bottom - top)), 3.f);
            const Rgb glass = c.at(x, y) * 0.36f + Rgb8(0, 6, 26) * 0.64f + Rgb8(20, 50, 110) * (0.3f * sheen);
            c(x, y) = Lerp(c.at(x, y), glass, m);
        }
    c.Paint(StrokeMask(W, H, outline, QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap)),
            Rgb8(255, 255, 255));
}

void PaintButtonOutline(Canvas& c, const QRect& box) {
    auto pill = [](QRectF r) {
        QPainterPath p;
        p.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return p;
    };
    const QRectF centre = QRectF(box).adjusted(1, 1, -1, -1);
    c.Paint(FillMask(W, H, pill(centre)), Rgb8(2, 6, 24));
    const Mask inner = FillMask(W, H, pill(QRectF(box).adjusted(2, 2, -2, -2)));
    Mask crescent(W, H);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            crescent(x, y) = Clamp01(inner.at(x, y) - inner.at(x, y + 2));
    c.Paint(crescent, Rgb8(36, 84, 160), 0.6f);
    c.Paint(StrokeMask(W, H, pill(centre), QPen(Qt::white, 2.0)), Rgb8(255, 255, 255));
}

}  // namespace

QImage RenderMainPicture() {
    Canvas c(W, H);
    PaintArtwork(c);
    PaintBar(c, UpperBar(), 12, 49);
    PaintBar(c, LowerBar(), 55, 93);
    for (const QRect& box : kMainOutlines) PaintButtonOutline(c, box);
    c.WhiteFrame();

    // Credit line, right-aligned in the bottom right corner (x 355-442, y 411-417).
    const char* credit = "artwork: installer team";
    DrawTinyText(c, 443 - TinyTextWidth(credit), 411, credit,
                 Rgb8(qRed(kCreditBlue), qGreen(kCreditBlue), qBlue(kCreditBlue)));
    return c.ToImage();
}

}  // namespace pictures
