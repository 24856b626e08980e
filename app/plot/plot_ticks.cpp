#include "app/plot/plot_ticks.h"

#include <algorithm>
#include <cmath>

namespace tovarin {

namespace {

// Relative slack so that ticks on the ends of the range are not lost to rounding.
constexpr double kEdge = 1e-9;

bool inside(double v, double lo, double hi) {
    const double slack = kEdge * std::max({std::fabs(lo), std::fabs(hi), 1e-300});
    return v >= lo - slack && v <= hi + slack;
}

// Multiples m * 10^k (m from `mantissas`) inside [lo, hi], ascending.
std::vector<double> decade_multiples(double lo, double hi, std::initializer_list<int> mantissas) {
    std::vector<double> out;
    const int k0 = static_cast<int>(std::floor(std::log10(lo))) - 1;
    const int k1 = static_cast<int>(std::ceil(std::log10(hi))) + 1;
    for (int k = k0; k <= k1; ++k) {
        for (int m : mantissas) {
            const double v = m * std::pow(10.0, k);
            if (inside(v, lo, hi)) out.push_back(v);
        }
    }
    return out;
}

}  // namespace

double nice_step(double lo, double hi, int max_ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo || max_ticks < 2) return 0.0;
    const double raw = (hi - lo) / (max_ticks - 1);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = m * mag;
        const double first = std::ceil(lo / step - kEdge) * step;
        const int count = static_cast<int>(std::floor((hi - first) / step + kEdge)) + 1;
        if (count <= max_ticks) return step;
    }
    return 10.0 * mag;
}

std::vector<double> nice_ticks(double lo, double hi, int max_ticks) {
    std::vector<double> out;
    const double step = nice_step(lo, hi, max_ticks);
    if (step <= 0) return out;
    const double first = std::ceil(lo / step - kEdge);
    const double last = std::floor(hi / step + kEdge);
    for (double i = first; i <= last; i += 1.0) {
        double v = i * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;  // no "-0" and no 1e-17 in place of 0
        out.push_back(v);
    }
    return out;
}

std::vector<double> log_major_ticks(double lo, double hi) {
    if (!(lo > 0) || !std::isfinite(hi) || hi < lo) return {};
    std::vector<double> out = decade_multiples(lo, hi, {1});
    if (out.size() >= 3) return out;
    out = decade_multiples(lo, hi, {1, 2, 5});
    if (out.size() >= 2) return out;
    out = decade_multiples(lo, hi, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (out.size() >= 2) return out;
    return nice_ticks(lo, hi, 5);
}

std::vector<double> log_minor_ticks(double lo, double hi, const std::vector<double>& majors) {
    std::vector<double> out;
    if (!(lo > 0) || !std::isfinite(hi) || hi < lo) return out;
    for (double v : decade_multiples(lo, hi, {1, 2, 3, 4, 5, 6, 7, 8, 9})) {
        const bool major = std::any_of(majors.begin(), majors.end(), [v](double m) {
            return std::fabs(m - v) <= 1e-9 * std::fabs(v);
        });
        if (!major) out.push_back(v);
    }
    return out;
}

QString linear_tick_text(double value, double step) {
    if (!std::isfinite(value)) return QString();
    if (value == 0) return QStringLiteral("0");
    const double mag = std::max(std::fabs(value), std::fabs(step));
    if (mag >= 1e6 || mag < 1e-4) return QString::number(value, 'g', 4);
    int decimals = 0;
    if (step > 0 && std::isfinite(step)) {
        // decimals for the step itself: 0.25 -> 2, 2.5 -> 1, 20 -> 0
        while (decimals < 10 && std::fabs(step * std::pow(10.0, decimals) -
                                          std::round(step * std::pow(10.0, decimals))) > 1e-6)
            ++decimals;
    }
    return QString::number(value, 'f', decimals);
}

QString log_tick_text(double value) {
    if (!std::isfinite(value) || value <= 0) return QString();
    if (value >= 1e-3 && value < 1e4) return QString::number(value, 'g', 6);
    return QString::number(value, 'g', 3);
}

}  // namespace tovarin
