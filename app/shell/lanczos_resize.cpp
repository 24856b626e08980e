#include "app/shell/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tovarin {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
    if (std::abs(x) < 1e-12) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x) { return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

// Taps of one output position: first source index and normalised weights.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// One set of taps per output position along an axis of `in` samples scaled to `out`.
std::vector<Taps> make_taps(int in, int out) {
    const double scale = static_cast<double>(in) / out;
    const double stretch = std::max(scale, 1.0);  // widen the kernel when shrinking
    const double support = kLobes * stretch;
    std::vector<Taps> taps(out);
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& t = taps[o];
        t.first = lo;
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double w = lanczos((i + 0.5 - centre) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0) {
            for (double& w : t.weights) w /= sum;
        }
    }
    return taps;
}

// Four channels per pixel, row-major, premultiplied, each in [0, 255].
struct Plane {
    int w = 0, h = 0;
    std::vector<double> px;
    double* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// Resamples along x (horizontal) or y; results are clamped to [0, 255] so that the
// overshoot of one pass does not feed the next.
Plane resample(Plane& in, int out_len, bool horizontal) {
    Plane out;
    out.w = horizontal ? out_len : in.w;
    out.h = horizontal ? in.h : out_len;
    out.px.assign(static_cast<std::size_t>(out.w) * out.h * 4, 0.0);
    const std::vector<Taps> taps = make_taps(horizontal ? in.w : in.h, out_len);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            const Taps& t = taps[horizontal ? x : y];
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const int s = t.first + static_cast<int>(k);
                const double* p = horizontal ? in.at(s, y) : in.at(x, s);
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            double* o = out.at(x, y);
            for (int c = 0; c < 4; ++c) o[c] = std::clamp(acc[c], 0.0, 255.0);
        }
    }
    return out;
}

}  // namespace

QImage lanczos_resize(const QImage& src, int w, int h) {
    if (src.isNull() || w <= 0 || h <= 0) return {};
    const QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Plane plane;
    plane.w = in.width();
    plane.h = in.height();
    plane.px.resize(static_cast<std::size_t>(plane.w) * plane.h * 4);
    for (int y = 0; y < plane.h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < plane.w; ++x) {
            double* p = plane.at(x, y);
            p[0] = qRed(row[x]);
            p[1] = qGreen(row[x]);
            p[2] = qBlue(row[x]);
            p[3] = qAlpha(row[x]);
        }
    }

    // The axis that grows more (or shrinks less) goes first, as common image tools do.
    const double fx = static_cast<double>(w) / plane.w;
    const double fy = static_cast<double>(h) / plane.h;
    Plane out;
    if (fx > fy) {
        Plane mid = resample(plane, w, true);
        out = resample(mid, h, false);
    } else {
        Plane mid = resample(plane, h, false);
        out = resample(mid, w, true);
    }

    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double* p = out.at(x, y);
            const int a = static_cast<int>(std::lround(p[3]));
            auto chan = [a](double v) { return std::min(static_cast<int>(std::lround(v)), a); };
            row[x] = qRgba(chan(p[0]), chan(p[1]), chan(p[2]), a);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tovarin
