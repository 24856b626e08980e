#include "engine/probit/bootstrap_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/glm/distributions.h"
#include "platform/progress.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t mix(std::uint64_t z) {
    // splitmix64's finaliser
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t bootstrap_key(std::uint64_t seed, const std::string& label) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : label) h = (h ^ c) * 0x100000001b3ULL;
    return mix(seed ^ mix(h));
}

bool refit_plain_line(const std::vector<double>& x, const std::vector<double>& n,
                      const std::vector<double>& dead, Link link, double& a, double& b) {
    for (int iter = 0; iter < 30; ++iter) {
        double s00 = 0, s01 = 0, s11 = 0, r0 = 0, r1 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double eta = a + b * x[i];
            const double mu = link.cdf(eta), muc = link.upper(eta), f = link.density(eta);
            if (!(mu > 0 && muc > 0 && f > 0)) return false;
            const double w = n[i] * f * f / (mu * muc);
            const double g = (dead[i] - n[i] * mu) * f / (mu * muc);  // score per eta
            s00 += w;
            s01 += w * x[i];
            s11 += w * x[i] * x[i];
            r0 += g;
            r1 += g * x[i];
        }
        const double det = s00 * s11 - s01 * s01;
        if (!(det > 0)) return false;
        const double da = (s11 * r0 - s01 * r1) / det, db = (s00 * r1 - s01 * r0) / det;
        a += da;
        b += db;
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        if (std::abs(da) + std::abs(db) <= 1e-10 * (1.0 + std::abs(a) + std::abs(b)))
            return b != 0 && std::abs(b) < 1e6;
    }
    return false;
}

double bootstrap_quantile(const std::vector<double>& v, double prob) {
    if (v.empty()) return kNaN;
    const double h = (static_cast<double>(v.size()) - 1.0) * prob;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

double bootstrap_uniform(std::uint64_t key, std::uint64_t resample, std::uint64_t k) {
    const std::uint64_t z = mix(key ^ mix(resample * 0xd1b54a32d192ed03ULL + k));
    return (static_cast<double>(z >> 11) + 0.5) * 0x1.0p-53;
}

double binomial_draw(double n, double p, double u) {
    // inversion: the smallest k whose cumulative probability reaches u (n at most
    // BINOMIAL_CHUNK, so that (1 - p)^n does not underflow)
    if (p <= 0) return 0;
    if (p >= 1) return n;
    const double q = 1.0 - p, ratio = p / q;
    double pk = std::pow(q, n), cum = pk;
    double k = 0;
    while (cum < u && k < n) {
        pk *= ratio * (n - k) / (k + 1.0);
        k += 1.0;
        cum += pk;
        if (pk == 0 && k > n * p) break;  // the tail's rounding: the rest is below one ulp
    }
    return k;
}

double binomial_row_draw(double n, double p, std::uint64_t key, std::uint64_t k,
                         std::uint64_t row) {
    // a row of many subjects as a sum of draws of at most BINOMIAL_CHUNK, each its own uniform
    double dead = 0;
    std::uint64_t part = 0;
    for (double left = n; left > 0; left -= BINOMIAL_CHUNK, ++part)
        dead += binomial_draw(std::min(left, BINOMIAL_CHUNK), p,
                              bootstrap_uniform(key, k, (row << 20) + part));
    return dead;
}

BootstrapStatistics plain_line_resamples(const std::vector<double>& x, const std::vector<double>& n,
                                         Link link, double a, double b,
                                         const std::vector<double>& levels, int resamples,
                                         std::uint64_t seed, const std::string& label) {
    BootstrapStatistics out;
    out.resamples = resamples;
    const std::uint64_t key = bootstrap_key(seed, label);
    std::vector<double> P(x.size()), dead(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) P[i] = link.cdf(a + b * x[i]);
    std::vector<double> q(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) q[l] = link.quantile(levels[l]);
    out.theta.resize(levels.size());
    for (auto& t : out.theta) t.reserve(static_cast<std::size_t>(resamples));
    // progress between batches of about 16,000 rows drawn and fitted, so that a window can
    // answer its Cancel button within a treatment
    const int batch = static_cast<int>(16384 / std::max<std::size_t>(x.size(), 1)) + 1;
    for (int k = 0; k < resamples; ++k) {
        if (k > 0 && k % batch == 0)
            report_within(static_cast<std::size_t>(k), static_cast<std::size_t>(resamples));
        for (std::size_t i = 0; i < x.size(); ++i)
            dead[i] = binomial_row_draw(n[i], P[i], key, std::uint64_t(k), i);
        double ra = a, rb = b;
        if (!refit_plain_line(x, n, dead, link, ra, rb)) {
            ++out.failed;
            continue;
        }
        for (std::size_t l = 0; l < levels.size(); ++l) out.theta[l].push_back((q[l] - ra) / rb);
    }
    return out;
}

BootstrapLimits percentile_limits(BootstrapStatistics& s, double confidence) {
    BootstrapLimits out;
    out.resamples = s.resamples;
    out.failed = s.failed;
    out.rank_deficient = s.rank_deficient;
    const double tail = (1.0 - confidence / 100.0) / 2.0;
    for (auto& t : s.theta) {
        std::sort(t.begin(), t.end());
        out.lo.push_back(bootstrap_quantile(t, tail));
        out.hi.push_back(bootstrap_quantile(t, 1.0 - tail));
    }
    return out;
}

BootstrapLimits bootstrap_limits(const std::vector<double>& x, const std::vector<double>& n,
                                 Link link, double a, double b, const std::vector<double>& levels,
                                 int resamples, std::uint64_t seed, const std::string& label,
                                 double confidence) {
    BootstrapStatistics s = plain_line_resamples(x, n, link, a, b, levels, resamples, seed, label);
    return percentile_limits(s, confidence);
}

double bca_bias(const std::vector<double>& theta, double estimate) {
    if (theta.empty()) return kNaN;
    double below = 0;
    for (double t : theta) below += t < estimate ? 1.0 : t == estimate ? 0.5 : 0.0;
    return norm_quantile(below / static_cast<double>(theta.size()));
}

double jackknife_acceleration(const std::vector<double>& values,
                              const std::vector<double>& weights) {
    double sw = 0, swv = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sw += weights[i];
        swv += weights[i] * values[i];
    }
    if (!(sw > 0)) return kNaN;
    const double mean = swv / sw;
    double s2 = 0, s3 = 0, spread = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double d = mean - values[i];
        s2 += weights[i] * d * d;
        s3 += weights[i] * d * d * d;
        spread = std::max(spread, std::abs(d));
    }
    // values alike but for the mean's rounding: no skewness (the ratio would read the rounding)
    if (!(spread > 1e-13 * (1.0 + std::abs(mean)))) return 0.0;
    return s3 / (6.0 * std::pow(s2, 1.5));
}

BcaInterval bca_interval(const std::vector<double>& sorted, double z0, double acceleration,
                         double confidence) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (sorted.empty()) return {kNaN, kNaN};
    const double z = norm_quantile(upper_tail_probability(confidence));
    auto side = [&](double zs, double unbounded, BcaSide& why) {
        if (std::isnan(acceleration)) {
            why = BcaSide::NoAcceleration;
            return unbounded;
        }
        if (!std::isfinite(z0)) {
            why = BcaSide::OneSided;
            return unbounded;
        }
        const double t = z0 + zs, den = 1.0 - acceleration * t;
        if (!(den > 0)) {
            why = BcaSide::PastTheResamples;
            return unbounded;
        }
        return bootstrap_quantile(sorted, norm_cdf(z0 + t / den));
    };
    BcaInterval out{0, 0};
    out.lo = side(-z, -kInf, out.lo_side);
    out.hi = side(z, kInf, out.hi_side);
    return out;
}

}  // namespace tovarin
