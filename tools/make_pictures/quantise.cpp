#include "quantise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>

namespace pictures {
namespace {

struct Entry {
    std::array<int, 3> c;  // r, g, b
    uint64_t count;
    QRgb rgb;
};

struct Box {
    std::vector<Entry> entries;
    double error = 0;  // sum over entries of count * squared distance to the mean
    int axis = 0;      // axis with the largest error
};

void Measure(Box& box) {
    std::array<double, 3> sum{}, sq{};
    double n = 0;
    for (const Entry& e : box.entries) {
        n += double(e.count);
        for (int k = 0; k < 3; ++k) {
            sum[k] += double(e.count) * e.c[k];
            sq[k] += double(e.count) * e.c[k] * e.c[k];
        }
    }
    box.error = 0;
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        const double err = sq[k] - sum[k] * sum[k] / n;
        box.error += err;
        if (err > best) {
            best = err;
            box.axis = k;
        }
    }
}

// Splits the box along its axis at the cut that leaves the least error on that axis.
std::pair<Box, Box> Split(Box box) {
    const int k = box.axis;
    std::sort(box.entries.begin(), box.entries.end(), [k](const Entry& a, const Entry& b) {
        if (a.c[k] != b.c[k]) return a.c[k] < b.c[k];
        return a.rgb < b.rgb;
    });
    const size_t n = box.entries.size();
    std::vector<double> cnt(n + 1, 0), sum(n + 1, 0), sq(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const double w = double(box.entries[i].count), v = box.entries[i].c[k];
        cnt[i + 1] = cnt[i] + w;
        sum[i + 1] = sum[i] + w * v;
        sq[i + 1] = sq[i] + w * v * v;
    }
    size_t cut = 1;
    double best = -1;
    for (size_t i = 1; i < n; ++i) {
        // Only cut between different values on the axis, unless all are equal.
        if (box.entries[i].c[k] == box.entries[i - 1].c[k]) continue;
        const double left = sq[i] - sum[i] * sum[i] / cnt[i];
        const double rc = cnt[n] - cnt[i], rs = sum[n] - sum[i], rq = sq[n] - sq[i];
        const double err = left + rq - rs * rs / rc;
        if (best < 0 || err < best) {
            best = err;
            cut = i;
        }
    }
    Box a, b;
    a.entries.assign(box.entries.begin(), box.entries.begin() + long(cut));
    b.entries.assign(box.entries.begin() + long(cut), box.entries.end());
    Measure(a);
    Measure(b);
    return {std::move(a), std::move(b)};
}

QRgb MeanOf(const Box& box) {
    std::array<double, 3> sum{};
    double n = 0;
    for (const Entry& e : box.entries) {
        n += double(e.count);
        for (int k = 0; k < 3; ++k) sum[k] += double(e.count) * e.c[k];
    }
    auto ch = [&](int k) { return int(sum[k] / n + 0.5); };
    return qRgb(ch(0), ch(1), ch(2));
}

int Distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

int Luma(QRgb c) { return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c); }

}  // namespace

QImage Quantise(const QImage& source, const std::vector<QRgb>& keep) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, uint64_t> histogram;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) ++histogram[line[x] | 0xff000000u];
    }

    std::set<QRgb> kept;
    for (QRgb c : keep)
        if (histogram.count(c | 0xff000000u)) kept.insert(c | 0xff000000u);
    if (kept.size() > 256) throw std::runtime_error("more than 256 colours must be kept exactly");

    Box all;
    for (const auto& [c, n] : histogram)
        if (!kept.count(c)) all.entries.push_back({{qRed(c), qGreen(c), qBlue(c)}, n, c});

    std::vector<QRgb> shared;
    const size_t room = 256 - kept.size();
    if (all.entries.size() <= room) {
        for (const Entry& e : all.entries) shared.push_back(e.rgb);
    } else {
        Measure(all);
        std::vector<Box> boxes{std::move(all)};
        while (boxes.size() < room) {
            // The box with the largest error that can still be split.
            size_t pick = boxes.size();
            for (size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].entries.size() > 1 &&
                    (pick == boxes.size() || boxes[i].error > boxes[pick].error))
                    pick = i;
            if (pick == boxes.size()) break;
            auto [a, b] = Split(std::move(boxes[pick]));
            boxes[pick] = std::move(a);
            boxes.push_back(std::move(b));
        }
        for (const Box& box : boxes) shared.push_back(MeanOf(box) | 0xff000000u);
    }

    // Palette: kept colours and shared colours, dark to light, no duplicates.
    std::set<QRgb> unique(kept.begin(), kept.end());
    unique.insert(shared.begin(), shared.end());
    std::vector<QRgb> palette(unique.begin(), unique.end());
    std::stable_sort(palette.begin(), palette.end(),
                     [](QRgb a, QRgb b) { return Luma(a) < Luma(b); });

    std::map<QRgb, int> index;  // colour of the picture -> palette index
    for (const auto& [c, n] : histogram) {
        (void)n;
        int best = 0;
        for (int i = 1; i < int(palette.size()); ++i)
            if (Distance(c, palette[i]) < Distance(c, palette[best])) best = i;
        index[c] = best;
    }

    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table(palette.begin(), palette.end());
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) line[x] = uchar(index[in[x] | 0xff000000u]);
    }
    return out;
}

}  // namespace pictures
