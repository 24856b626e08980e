#pragma once
// The links, one descriptor each: their names, the distribution function F, its upper tail
// 1 - F, density f and f', the quantile, the start value, the fit's innermost arithmetic (mean,
// complement and density at once, and the working weights of the Newton steps) and the scale of
// the plots' link axis. A new link is one more struct here, one more LinkKind and one more
// entry in Kernels; the fit is compiled once per link, so each runs at full speed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>
#include <utility>

#include "engine/glm/distributions.h"

namespace tovarin::link_kernels {

// Mean, its complement and the density at one linear predictor; mu and 1 - mu are kept
// apart so neither tail loses precision.
struct Values {
    double mu, muc, dens;
};

// Which information the sums hold: the observed one (Newton steps) or the expected one (the
// covariance).
enum class Information { Observed, Expected };

// One row's weight W in the information and its share t = W eta + score of the right-hand side,
// score = w f (y - mu) / (mu (1 - mu)) being the derivative of its log-likelihood in eta.
struct Working {
    double W, t;
};

// y - mu without cancellation when y is 0 or 1.
inline double residual(double y, const Values& l) { return y * l.muc - (1.0 - y) * l.mu; }

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct Probit {
    static constexpr const char* kName = "probit";   // the command line's and JSON's word
    static constexpr const char* kLabel = "Probit";  // the window's and the report's
    static constexpr const char* kDistribution = "Normal";
    static constexpr const char* kFitName = "probit";  // "the probit fit did not converge"
    // The link axis of the plots shows 5 + eta; its ticks lie inside the plots' mortality
    // range 2-98 %, the 3D axis between the limits.
    static constexpr const char* kScaleLabel = "Probit";
    static constexpr double kScaleOffset = 5.0;
    static constexpr double kTicks[] = {3, 4, 5, 6, 7};
    static constexpr std::pair<double, double> kLimits{3.0, 7.0};
    // |eta| beyond this gives Phi(-|eta|) below the smallest normal double.
    static constexpr double kEtaMin = -37.0, kEtaMax = 37.0;

    // Phi(-|e|) and phi(e) straight from the C library's erfc and exp: this is the innermost
    // loop of every fit, and they are as accurate as, and about twice as fast as, the general
    // distribution functions.
    static Values at(double eta) {
        constexpr double kInvSqrt2 = 0.70710678118654752440;
        constexpr double kInvSqrt2Pi = 0.39894228040143267794;
        const double e = std::clamp(eta, kEtaMin, kEtaMax);
        const double dens = kInvSqrt2Pi * std::exp(-0.5 * e * e);
        // the smaller tail is computed, the larger one (near 1) follows from it exactly enough
        const double tail = 0.5 * std::erfc(std::abs(e) * kInvSqrt2);
        if (e <= 0) return {tail, 1.0 - tail, dens};
        return {1.0 - tail, tail, dens};
    }

    static double cdf(double eta) { return norm_cdf(eta); }
    static double upper(double eta) { return norm_cdf(-eta); }
    static double density(double eta) { return norm_pdf(eta); }
    static double density_slope(double eta) { return -eta * norm_pdf(eta); }
    static double quantile(double p) { return norm_quantile(p); }

    // The normal quantile by Acklam's rational approximation (relative error below 1.2e-9),
    // plenty for a start and several times cheaper than the exact quantile.
    static double start(double p) {
        static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                       -2.759285104469687e+02, 1.383577518672690e+02,
                                       -3.066479806614716e+01, 2.506628277459239e+00};
        static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                       -1.556989798598866e+02, 6.680131188771972e+01,
                                       -1.328068155288572e+01};
        static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                       -2.400758277161838e+00, -2.549732539343734e+00,
                                       4.374664141464968e+00,  2.938163982698783e+00};
        static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                       2.445134137142996e+00, 3.754408661907416e+00};
        constexpr double kLow = 0.02425;
        if (p < kLow || p > 1.0 - kLow) {
            // tails
            const double q = std::sqrt(-2.0 * std::log(p < kLow ? p : 1.0 - p));
            const double z = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
                             ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
            return p < kLow ? z : -z;
        }
        const double q = p - 0.5, r = q * q;
        return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
               (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }

    static Working working(double y, double w, double eta, const Values& l, Information kind) {
        const double r = 1.0 / (l.mu * l.muc);  // one division for the three ratios below
        const double a = w * l.dens * r;
        const double score = a * residual(y, l);
        double W;
        if (kind == Information::Expected) {
            W = a * l.dens;  // w phi^2 / (mu (1 - mu))
        } else {
            // minus the second derivative, w [y m1 (m1 + e) + (1 - y) m0 (m0 - e)] with the
            // inverse Mills ratios m1 = phi / mu and m0 = phi / (1 - mu): never negative, as the
            // probit log-likelihood is concave (the max only catches rounding)
            const double e = std::clamp(eta, kEtaMin, kEtaMax);
            double h = 0;
            if (y > 0) {
                const double m1 = l.dens * l.muc * r;
                h += y * m1 * (m1 + e);
            }
            if (y < 1) {
                const double m0 = l.dens * l.mu * r;
                h += (1.0 - y) * m0 * (m0 - e);
            }
            W = w * std::max(h, 0.0);
        }
        return {W, W * eta + score};
    }
};

struct Logit {
    static constexpr const char* kName = "logit";
    static constexpr const char* kLabel = "Logit";
    static constexpr const char* kDistribution = "Logistic";
    static constexpr const char* kFitName = "logit";
    static constexpr const char* kScaleLabel = "Logit";
    static constexpr double kScaleOffset = 0.0;
    static constexpr double kTicks[] = {-3, -2, -1, 0, 1, 2, 3};
    static constexpr std::pair<double, double> kLimits{-4.0, 4.0};
    // exp(-700) is still a normal double, so mu (1 - mu) never underflows
    static constexpr double kEtaMin = -700.0, kEtaMax = 700.0;

    static Values at(double eta) {
        const double e = std::clamp(eta, kEtaMin, kEtaMax);
        const double t = std::exp(-std::abs(e));
        const double small = t / (1.0 + t), large = 1.0 / (1.0 + t);
        const double dens = small * large;
        if (e <= 0) return {small, large, dens};
        return {large, small, dens};
    }

    static double cdf(double eta) {
        if (std::isnan(eta)) return kNaN;
        return eta <= 0 ? std::exp(eta) / (1.0 + std::exp(eta)) : 1.0 / (1.0 + std::exp(-eta));
    }
    static double upper(double eta) { return cdf(-eta); }
    static double density(double eta) {
        if (std::isnan(eta)) return kNaN;
        const double t = std::exp(-std::abs(eta));
        return t / ((1.0 + t) * (1.0 + t));
    }
    static double density_slope(double eta) { return density(eta) * (upper(eta) - cdf(eta)); }
    static double quantile(double p) { return std::log(p / (1.0 - p)); }
    static double start(double p) { return quantile(p); }

    // The canonical link: observed and expected information agree, w mu (1 - mu), and the
    // score is w (y - mu).
    static Working working(double y, double w, double eta, const Values& l, Information) {
        const double W = w * l.dens;
        return {W, W * eta + w * residual(y, l)};
    }
};

struct Cloglog {
    static constexpr const char* kName = "cloglog";
    static constexpr const char* kLabel = "Complementary log-log";
    static constexpr const char* kDistribution = "Gompertz";
    static constexpr const char* kFitName = "complementary log-log";
    static constexpr const char* kScaleLabel = "Complementary log-log";
    static constexpr double kScaleOffset = 0.0;
    static constexpr double kTicks[] = {-3, -2, -1, 0, 1};
    static constexpr std::pair<double, double> kLimits{-4.0, 1.5};
    // below: mu = exp(eta) stays a normal double; above: 1 - mu = exp(-exp(eta)) does
    static constexpr double kEtaMin = -700.0, kEtaMax = 6.5;

    static Values at(double eta) {
        const double e = std::clamp(eta, kEtaMin, kEtaMax);
        const double u = std::exp(e);
        const double muc = std::exp(-u);
        return {-std::expm1(-u), muc, u * muc};
    }

    static double cdf(double eta) {
        if (std::isnan(eta)) return kNaN;
        return -std::expm1(-std::exp(eta));
    }
    static double upper(double eta) { return std::exp(-std::exp(eta)); }
    static double density(double eta) {
        if (std::isnan(eta)) return kNaN;
        if (eta == kInf) return 0.0;
        const double u = std::exp(eta);
        return u * std::exp(-u);
    }
    static double density_slope(double eta) { return density(eta) * (1.0 - std::exp(eta)); }
    static double quantile(double p) { return std::log(-std::log1p(-p)); }
    static double start(double p) { return quantile(p); }

    static Working working(double y, double w, double eta, const Values& l, Information kind) {
        const double r = 1.0 / (l.mu * l.muc);
        const double a = w * l.dens * r;
        const double score = a * residual(y, l);
        double W;
        if (kind == Information::Expected) {
            W = a * l.dens;
        } else {
            // minus the second derivative: y m1 (m1 - 1 + u) + (1 - y) u with m1 = f / mu and
            // u = exp(eta); never negative, as log F and log(1 - F) are both concave
            const double u = std::exp(std::clamp(eta, kEtaMin, kEtaMax));
            double h = 0;
            if (y > 0) {
                const double m1 = l.dens / l.mu;
                h += y * m1 * (m1 - 1.0 + u);
            }
            if (y < 1) h += (1.0 - y) * u;
            W = w * std::max(h, 0.0);
        }
        return {W, W * eta + score};
    }
};

// Every link, in the order of LinkKind (the default, probit, first).
using Kernels = std::tuple<Probit, Logit, Cloglog>;
inline constexpr std::size_t kLinkCount = std::tuple_size_v<Kernels>;

// f(kernel) with the kernel of link number k, k < kLinkCount.
template <std::size_t I = 0, class F>
decltype(auto) with_kernel(std::size_t k, F&& f) {
    if constexpr (I + 1 < kLinkCount)
        if (k != I) return with_kernel<I + 1>(k, std::forward<F>(f));
    return f(std::tuple_element_t<I, Kernels>{});
}

}  // namespace tovarin::link_kernels
