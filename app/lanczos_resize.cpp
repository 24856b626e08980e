#include "app/lanczos_resize.h"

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

}  // namespace

QImage lanczos_resize(const QImage& src, int w, int h) {
    if (src.isNull() || w <= 0 || h <= 0) return {};
    const QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = in.width();
    const int sh = in.height();

    // Horizontal pass into a float buffer of sh rows x w columns x 4 channels.
    const std::vector<Taps> tx = make_taps(sw, w);
    std::vector<double> mid(static_cast<std::size_t>(sh) * w * 4, 0.0);
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            const Taps& t = tx[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = row[t.first + static_cast<int>(k)];
                const double wk = t.weights[k];
                acc[0] += wk * qRed(p);
                acc[1] += wk * qGreen(p);
                acc[2] += wk * qBlue(p);
                acc[3] += wk * qAlpha(p);
            }
            std::copy(acc, acc + 4, &mid[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    }

    // Vertical pass, rounding and clamping (colour never above alpha when premultiplied).
    const std::vector<Taps> ty = make_taps(sh, h);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Taps& t = ty[y];
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* p =
                    &mid[(static_cast<std::size_t>(t.first + static_cast<int>(k)) * w + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            const int a = std::clamp(static_cast<int>(std::lround(acc[3])), 0, 255);
            auto chan = [a](double v) {
                return std::clamp(static_cast<int>(std::lround(v)), 0, a);
            };
            row[x] = qRgba(chan(acc[0]), chan(acc[1]), chan(acc[2]), a);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tovarin
