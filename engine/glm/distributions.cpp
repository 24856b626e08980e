#include "engine/glm/distributions.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Quiet NaN and infinities instead of exceptions or errno from Boost; doubles computed as
// doubles (no long double promotion, which is several times slower).
using Policy = boost::math::policies::policy<
    boost::math::policies::promote_double<false>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

const boost::math::normal_distribution<double, Policy> kStdNormal(0.0, 1.0);

}  // namespace

double norm_cdf(double x) {
    if (std::isnan(x)) return kNaN;
    if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
    return boost::math::cdf(kStdNormal, x);
}

double norm_pdf(double x) {
    if (std::isnan(x)) return kNaN;
    if (std::isinf(x)) return 0.0;
    return boost::math::pdf(kStdNormal, x);
}

double norm_quantile(double p) {
    if (std::isnan(p) || p < 0.0 || p > 1.0) return kNaN;
    if (p == 0.0) return -kInf;
    if (p == 1.0) return kInf;
    return boost::math::quantile(kStdNormal, p);
}

double chi2_cdf(double x, double df) {
    if (std::isnan(x) || std::isnan(df) || !(df > 0) || std::isinf(df)) return kNaN;
    if (x <= 0) return 0.0;
    if (std::isinf(x)) return 1.0;
    boost::math::chi_squared_distribution<double, Policy> dist(df);
    return boost::math::cdf(dist, x);
}

double chi2_sf(double x, double df) { return 1.0 - chi2_cdf(x, df); }

double student_t_quantile(double p, double df) {
    if (std::isnan(p) || std::isnan(df) || !(df > 0) || !(p > 0.0 && p < 1.0)) return kNaN;
    boost::math::students_t_distribution<double, Policy> dist(df);
    return boost::math::quantile(dist, p);
}

}  // namespace tovarin
