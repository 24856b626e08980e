#include "app/plot/plot_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "engine/glm/distributions.h"
#include "engine/probit/probit_clean.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> numeric_column(const DoseTable& data, const char* name) {
    const Column* c = data.column(name);
    if (!c) return std::vector<double>(data.rows(), kNaN);
    return numeric_values(*c);
}

}  // namespace

std::vector<double> linear_grid(double lo, double hi, int n) {
    std::vector<double> grid;
    if (n <= 0) return grid;
    grid.reserve(static_cast<std::size_t>(n));
    if (n == 1) {
        grid.push_back(lo);
        return grid;
    }
    const double step = (hi - lo) / (n - 1);
    for (int i = 0; i < n; ++i) grid.push_back(lo + i * step);
    grid.back() = hi;  // the end exactly, whatever the rounding of the steps
    return grid;
}

std::vector<double> dose_grid(double lo, double hi, int n, bool log_axis) {
    if (!log_axis || !(lo > 0 && hi > 0)) return linear_grid(lo, hi, n);
    std::vector<double> grid = linear_grid(std::log10(lo), std::log10(hi), n);
    for (double& x : grid) x = std::pow(10.0, x);
    if (!grid.empty()) {
        grid.front() = lo;  // the data's own end doses, not their round trip through log10
        grid.back() = hi;
    }
    return grid;
}

std::pair<double, double> finite_range(const std::vector<double>& values) {
    double lo = kNaN, hi = kNaN;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (std::isnan(lo) || v < lo) lo = v;
        if (std::isnan(hi) || v > hi) hi = v;
    }
    return {lo, hi};
}

std::vector<double> data_doses(const DoseTable& data) { return numeric_column(data, "dose"); }

ObservedPoints observed_points(const DoseTable& data) {
    ObservedPoints out;
    out.dose = numeric_column(data, "dose");
    const std::vector<double> n = numeric_column(data, "n");
    const std::vector<double> dead = numeric_column(data, "dead");
    out.mortality.resize(out.dose.size());
    for (std::size_t i = 0; i < out.dose.size(); ++i) out.mortality[i] = 100.0 * dead[i] / n[i];
    return out;
}

Eigen::Matrix2d intercept_slope_cov(const GlmFit& fit) {
    Eigen::Matrix2d v;
    v.setConstant(kNaN);
    const int i0 = fit.index_of("const"), i1 = fit.index_of("log10dose");
    const Eigen::Index size =
        fit.covariance_factor ? fit.covariance_factor_size() : fit.covariance.rows();
    if (i0 < 0 || i1 < 0 || i0 >= size || i1 >= size ||
        (!fit.covariance_factor && fit.covariance.cols() != size))
        return v;
    v = fit.covariance_block({i0, i1});
    return v;
}

CurveBand curve_band(double d_min, double d_max, double b0, double b1, const Eigen::Matrix2d& v,
                     int n, bool log_axis, Link link, double critical) {
    CurveBand out;
    out.dose = dose_grid(d_min, d_max, n, log_axis);
    out.fit.reserve(out.dose.size());
    out.lower.reserve(out.dose.size());
    out.upper.reserve(out.dose.size());
    for (double d : out.dose) {
        const double x = std::log10(d);
        const double eta = b0 + b1 * x;
        const double var = v(0, 0) + 2.0 * x * v(0, 1) + x * x * v(1, 1);
        // a negative variance counts as none; NaN stays NaN
        const double s = std::sqrt(var < 0 ? 0.0 : var);
        out.fit.push_back(100.0 * link.cdf(eta));
        out.lower.push_back(100.0 * link.cdf(eta - critical * s));
        out.upper.push_back(100.0 * link.cdf(eta + critical * s));
    }
    return out;
}

CurveBand curve_band(const TreatmentResult& r, bool log_axis) {
    const auto [lo, hi] = finite_range(data_doses(treatment_data(r)));
    // fiducial limits: the band of the covariance scaled by Finney's h, with its critical value
    Eigen::Matrix2d v = intercept_slope_cov(r.fit);
    if (r.heterogeneity.applied) v *= r.heterogeneity.h;
    return curve_band(lo, hi, r.b0, r.b1, v, CURVE_POINTS_2D, log_axis, r.link,
                      r.heterogeneity.critical);
}

std::vector<TreatmentCurves> treatment_curves(const std::vector<const TreatmentResult*>& results,
                                              bool log_axis) {
    std::vector<TreatmentCurves> out(results.size());
    auto work = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            out[i].points = observed_points(treatment_data(*results[i]));
            out[i].band = curve_band(*results[i], log_axis);
        }
    };
    // a thread is worth starting for some dozens of curves
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(cores, (results.size() + 31) / 32);
    if (threads <= 1) {
        work(0, results.size());
        return out;
    }
    std::vector<std::thread> pool;
    const std::size_t share = (results.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(results.size(), t * share);
        const std::size_t end = std::min(results.size(), begin + share);
        try {
            pool.emplace_back(work, begin, end);
        } catch (const std::system_error&) {
            work(begin, end);  // no thread to be had: this one does the share
        }
    }
    work(0, std::min(results.size(), share));
    for (std::thread& t : pool) t.join();
    return out;
}

const std::vector<double>& mortality_ticks() {
    static const std::vector<double> ticks{2, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98};
    return ticks;
}

const std::vector<double>& probit_tick_values(Link link) { return link.scale_ticks(); }

std::vector<double> probit_tick_positions(Link link) {
    std::vector<double> out;
    for (double z : probit_tick_values(link)) out.push_back(100.0 * link.scale_to_probability(z));
    return out;
}

Curve3D probit_curve_3d(double d_min, double d_max, double b0, double b1, int n, bool log_axis,
                        Link link) {
    Curve3D out;
    out.dose = dose_grid(d_min, d_max, n, log_axis);
    for (double d : out.dose) {
        const double mu = link.cdf(b0 + b1 * std::log10(d));
        out.mortality.push_back(100.0 * mu);
        out.probit.push_back(link.scale_value(mu));
    }
    return out;
}

Curve3D probit_curve_3d(const TreatmentResult& r, bool log_axis) {
    const auto [lo, hi] = finite_range(data_doses(treatment_data(r)));
    return probit_curve_3d(lo, hi, r.b0, r.b1, CURVE_POINTS_3D, log_axis, r.link);
}

std::pair<double, double> overall_dose_range(
    const std::map<std::string, TreatmentResult>& results) {
    double lo = kNaN, hi = kNaN;
    for (const auto& [label, r] : results) {
        const auto [a, b] = finite_range(data_doses(treatment_data(r)));
        if (!std::isnan(a) && (std::isnan(lo) || a < lo)) lo = a;
        if (!std::isnan(b) && (std::isnan(hi) || b > hi)) hi = b;
    }
    return {lo, hi};
}

}  // namespace tovarin
