#include <cmath>
#include <limits>
#include <tuple>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/probit/bootstrap_limits.h"
#include "engine/probit/probit.h"
#include "engine/probit/profile_limits.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The link's quantiles of the 35 levels, computed once per link.
const std::vector<double>& link_quantiles(const Link& link) {
    auto make = [](Link l) {
        std::vector<double> z;
        for (double p : p_levels()) z.push_back(l.quantile(p));
        return z;
    };
    static const std::vector<double> probit = make(LinkKind::Probit);
    static const std::vector<double> logit = make(LinkKind::Logit);
    static const std::vector<double> cloglog = make(LinkKind::Cloglog);
    switch (link.kind()) {
        case LinkKind::Logit:
            return logit;
        case LinkKind::Cloglog:
            return cloglog;
        case LinkKind::Probit:
            break;
    }
    return probit;
}

}  // namespace

const std::vector<double>& p_levels() {
    static const std::vector<double> levels = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09,
                                               0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                               0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.91,
                                               0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 0.99};
    return levels;
}

// Inverts the line z = b0 + b1 L at every level, z the link's quantile, with delta-method or
// Fieller limits of L.
void lc_tables(double b0, double b1, double var_b0, double cov_b0b1, double var_b1,
               LcTable& log_table, LcTable& dose_table, const LcMethod& method) {
    if (b1 == 0.0)
        throw EngineError(
            "the fitted slope is exactly 0, so the probit line cannot be inverted into lethal "
            "concentrations (this happens when every dose is 1; each treatment needs at least "
            "two distinct doses)");
    log_table.clear();
    dose_table.clear();
    const std::vector<double>& z_levels = link_quantiles(method.link);
    const double crit = method.critical;
    const auto& levels = p_levels();
    const std::size_t extra = method.extra_levels ? method.extra_levels->size() : 0;
    log_table.reserve(levels.size() + extra);
    dose_table.reserve(levels.size() + extra);
    for (std::size_t k = 0; k < levels.size() + extra; ++k) {
        const bool fixed = k < levels.size();
        const double p = fixed ? levels[k] : (*method.extra_levels)[k - levels.size()];
        const double z = fixed ? z_levels[k] : method.link.quantile(p);
        const double L = (z - b0) / b1;
        double lo, hi;
        if (method.fieller) {
            std::tie(lo, hi) = fieller_limits(z - b0, b1, var_b0, cov_b0b1, var_b1, crit);
        } else {
            const double a = -1.0 / b1;
            const double c = -(z - b0) / (b1 * b1);
            const double var = a * a * var_b0 + 2.0 * a * c * cov_b0b1 + c * c * var_b1;
            const double se = var > 0 ? std::sqrt(var) : kNaN;
            lo = std::isnan(se) ? kNaN : L - crit * se;
            hi = std::isnan(se) ? kNaN : L + crit * se;
        }
        log_table.push_back({p, L, lo, hi});
        dose_table.push_back({p, std::pow(10.0, L), std::pow(10.0, lo), std::pow(10.0, hi)});
    }
}

double limits_scale(const TreatmentResult& r) {
    if (r.limits == LimitsMethod::Fiducial || r.limits == LimitsMethod::Profile)
        return r.heterogeneity.applied ? r.heterogeneity.h : 1.0;
    return r.g > 1.0 ? r.g : 1.0;
}

void set_profile_limits(const ProfileLimits* held, LcTables& t) {
    for (std::size_t i = 0; i < t.log.size(); ++i) {
        const bool there = held && i < held->lo.size();
        t.log[i].ci_lo = there ? held->lo[i] : kNaN;
        t.log[i].ci_hi = there ? held->hi[i] : kNaN;
        if (i < t.dose.size()) {
            t.dose[i].ci_lo = std::pow(10.0, t.log[i].ci_lo);
            t.dose[i].ci_hi = std::pow(10.0, t.log[i].ci_hi);
        }
    }
}

void set_bootstrap_limits(const BootstrapLimits* b, LcTables& t) {
    for (std::size_t i = 0; i < t.log.size(); ++i) {
        const bool held = b && i < b->lo.size();
        t.log[i].ci_lo = held ? b->lo[i] : kNaN;
        t.log[i].ci_hi = held ? b->hi[i] : kNaN;
        if (i < t.dose.size()) {
            t.dose[i].ci_lo = std::pow(10.0, t.log[i].ci_lo);
            t.dose[i].ci_hi = std::pow(10.0, t.log[i].ci_hi);
        }
    }
}

LcTables lc_tables_of(const TreatmentResult& r) {
    LcTables t;
    if (!r.lc_table_log.empty() || !r.lc_table_dose.empty() || r.fit.coefficients.size() < 2) {
        t.log = r.lc_table_log;
        t.dose = r.lc_table_dose;
        return t;
    }
    Eigen::MatrixXd V = r.fit.covariance_block({0, 1});
    if (const double scale = limits_scale(r); scale != 1.0) V *= scale;
    lc_tables(r.b0, r.b1, V(0, 0), V(0, 1), V(1, 1), t.log, t.dose,
              LcMethod{r.link, r.limits == LimitsMethod::Fiducial, r.heterogeneity.critical,
                       r.extra_levels.get()});
    if (r.limits == LimitsMethod::Profile) set_profile_limits(r.profile.get(), t);
    if (r.limits == LimitsMethod::Bootstrap) set_bootstrap_limits(r.bootstrap.get(), t);
    return t;
}

std::array<double, 3> pick(double pl, const LcTable& table) {
    for (const auto& row : table)
        if (std::abs(row.p - pl) <= 1e-8 + 1e-5 * std::abs(pl))
            return {row.value, row.ci_lo, row.ci_hi};
    return {kNaN, kNaN, kNaN};
}

}  // namespace tovarin
