// Properties every link's descriptor must have, checked over Link::all(), so that a link added
// later is held to them without a test of its own: the quantile inverts F, 1 - F is F's
// complement, each derivative matches a numerical one, the fit's kernel agrees with the
// descriptor's functions, and the plots' axis scale round-trips.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "engine/glm/link.h"
#include "engine/glm/link_kernels.h"

using namespace tovarin;

namespace {

// Linear predictors from far in the lower tail to where each link's F is still clear of 1.
constexpr double kEtas[] = {-6.0, -3.7, -2.0, -1.1, -0.4, 0.0, 0.3, 0.9, 1.4};
constexpr double kStep = 1e-5;  // central differences: error of order kStep^2

double central(double (Link::*fn)(double) const, const Link& l, double x) {
    return ((l.*fn)(x + kStep) - (l.*fn)(x - kStep)) / (2 * kStep);
}

// d fn / dx at x against its central difference, which also carries fn's rounding over kStep.
void expect_derivative(double got, double (Link::*fn)(double) const, const Link& l, double x,
                       const char* what) {
    const double want = central(fn, l, x);
    EXPECT_NEAR(got, want, 1e-8 * std::abs(want) + 1e-15 * std::abs((l.*fn)(x)) / kStep)
        << what << " at " << x;
}

void expect_close(double got, double want, double rel, const char* what, double x) {
    EXPECT_NEAR(got, want, rel * std::abs(want) + 1e-300) << what << " at " << x;
}

}  // namespace

TEST(LinkProperties, QuantileInvertsTheDistributionFunction) {
    for (const Link& l : Link::all()) {
        SCOPED_TRACE(l.name());
        for (double x : kEtas) {
            EXPECT_NEAR(l.quantile(l.cdf(x)), x, 1e-12 * (1 + std::abs(x))) << "at " << x;
            EXPECT_NEAR(l.cdf(x) + l.upper(x), 1.0, 4.5e-16) << "at " << x;
        }
        // the upper tail is not 1 - F: far up it keeps its own digits
        expect_close(l.upper(l.quantile(1 - 1e-6)), 1e-6, 1e-9, "upper tail", 1 - 1e-6);
        EXPECT_EQ(l.quantile(0.0), -INFINITY);
        EXPECT_EQ(l.quantile(1.0), INFINITY);
        EXPECT_TRUE(std::isnan(l.quantile(-0.1)));
        EXPECT_TRUE(std::isnan(l.quantile(1.1)));
        EXPECT_TRUE(std::isnan(l.quantile(NAN)));
    }
}

TEST(LinkProperties, DerivativesMatchNumericalOnes) {
    for (const Link& l : Link::all()) {
        SCOPED_TRACE(l.name());
        for (double x : kEtas) {
            expect_derivative(l.density(x), &Link::cdf, l, x, "f = F'");
            expect_derivative(-l.density(x), &Link::upper, l, x, "-f = (1 - F)'");
            expect_derivative(l.density_slope(x), &Link::density, l, x, "f'");
        }
    }
}

TEST(LinkProperties, StartValueIsNearTheQuantile) {
    for (const Link& l : Link::all()) {
        SCOPED_TRACE(l.name());
        for (double p : {0.001, 0.02, 0.1, 0.5, 0.8, 0.975, 0.999})
            EXPECT_NEAR(l.start(p), l.quantile(p), 1e-8 * (1 + std::abs(l.quantile(p))))
                << "at " << p;
    }
}

TEST(LinkProperties, AxisScaleRoundTripsAndItsTicksLieInsideTheLimits) {
    for (const Link& l : Link::all()) {
        SCOPED_TRACE(l.name());
        for (double p : {0.02, 0.3, 0.5, 0.9, 0.98})
            EXPECT_NEAR(l.scale_to_probability(l.scale_value(p)), p, 1e-15);
        const auto [lo, hi] = l.scale_limits();
        const auto& ticks = l.scale_ticks();
        ASSERT_FALSE(ticks.empty());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i], lo);
            EXPECT_LE(ticks[i], hi);
            if (i > 0) {
                EXPECT_LT(ticks[i - 1], ticks[i]);
            }
            // inside the plots' 2-98 % mortality range
            EXPECT_GT(l.scale_to_probability(ticks[i]), 0.02);
            EXPECT_LT(l.scale_to_probability(ticks[i]), 0.98);
        }
        EXPECT_STRNE(l.scale_label(), "");
    }
}

// The fit's kernel of each link: its values at eta are the descriptor's F, 1 - F and f; the
// score is the derivative of w [y log F + (1 - y) log(1 - F)], the observed weight minus its
// second derivative, the expected weight w f^2 / (F (1 - F)).
TEST(LinkProperties, FitKernelAgreesWithTheLink) {
    using link_kernels::Information;
    for (const Link& l : Link::all()) {
        SCOPED_TRACE(l.name());
        link_kernels::with_kernel(static_cast<std::size_t>(l.kind()), [&](auto kernel) {
            using K = decltype(kernel);
            EXPECT_STREQ(K::kName, l.name());
            for (double x : kEtas) {
                const auto v = K::at(x);
                expect_close(v.mu, l.cdf(x), 1e-13, "mu", x);
                expect_close(v.muc, l.upper(x), 1e-13, "1 - mu", x);
                expect_close(v.dens, l.density(x), 1e-13, "density", x);
                for (double y : {0.0, 0.35, 1.0}) {
                    const double w = 7;
                    auto loglik = [&](double e) {
                        return w * (y * std::log(l.cdf(e)) + (1 - y) * std::log(l.upper(e)));
                    };
                    const double h = 1e-4;
                    const double d1 = (loglik(x + h) - loglik(x - h)) / (2 * h);
                    const double d2 = (loglik(x + h) - 2 * loglik(x) + loglik(x - h)) / (h * h);
                    const auto obs = K::working(y, w, x, v, Information::Observed);
                    const auto exp = K::working(y, w, x, v, Information::Expected);
                    EXPECT_NEAR(obs.t - obs.W * x, d1, 1e-6 * (1 + std::abs(d1)))
                        << "score at " << x << ", y " << y;
                    EXPECT_NEAR(exp.t - exp.W * x, d1, 1e-6 * (1 + std::abs(d1)))
                        << "score at " << x << ", y " << y;
                    EXPECT_NEAR(obs.W, -d2, 1e-4 * (1 + std::abs(d2)))
                        << "observed weight at " << x << ", y " << y;
                    expect_close(exp.W, w * v.dens * v.dens / (v.mu * v.muc), 1e-13,
                                 "expected weight", x);
                }
            }
        });
    }
}
