#include "engine/probit/bootstrap_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "engine/glm/engine_error.h"
#include "engine/glm/glm.h"
#include "engine/probit/natural_fit.h"
#include "platform/progress.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool plain_line(const BootstrapModel& m) { return m.X.size() == 0 && !m.natural; }

// The treated rows of each dose, in the order of the doses' first rows.
std::vector<std::vector<std::size_t>> dose_groups(const BootstrapModel& m) {
    std::map<double, std::size_t> group_of;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < m.x.size(); ++i) {
        const auto [at, fresh] = group_of.try_emplace(m.x[i], groups.size());
        if (fresh) groups.emplace_back();
        groups[at->second].push_back(i);
    }
    return groups;
}

// The replicate level of design row r: 1 for the reference, else its indicator's column.
Eigen::Index replicate_level(const Eigen::MatrixXd& X, Eigen::Index r) {
    for (Eigen::Index c = 2; c < X.cols(); ++c)
        if (X(r, c) != 0) return c;
    return 1;
}

}  // namespace

BootstrapData original_data(const BootstrapModel& m) {
    BootstrapData d;
    d.row.resize(m.x.size());
    for (std::size_t i = 0; i < d.row.size(); ++i) d.row[i] = i;
    d.n = m.n;
    d.dead = m.dead;
    d.control_n = m.control_n;
    d.control_dead = m.control_dead;
    return d;
}

std::optional<std::pair<double, double>> refit_model(const BootstrapModel& m,
                                                     const BootstrapData& d, RefitFailure* why) {
    auto fail = [&](RefitFailure f) -> std::optional<std::pair<double, double>> {
        if (why) *why = f;
        return std::nullopt;
    };
    if (why) *why = RefitFailure::None;
    // a row left without subjects (the jackknife's) adds nothing to the likelihood
    std::vector<std::size_t> keep;
    keep.reserve(d.row.size());
    for (std::size_t i = 0; i < d.row.size(); ++i)
        if (d.n[i] > 0) keep.push_back(i);
    if (plain_line(m)) {
        std::vector<double> x, n, dead;
        for (std::size_t i : keep) {
            x.push_back(m.x[d.row[i]]);
            n.push_back(d.n[i]);
            dead.push_back(d.dead[i]);
        }
        double a = m.beta[0], b = m.beta[1];
        if (!refit_plain_line(x, n, dead, m.link, a, b)) return fail(RefitFailure::NotFitted);
        return std::pair{a, b};
    }
    const Eigen::Index p = m.X.cols(), k = static_cast<Eigen::Index>(keep.size());
    if (p > 2) {
        // each replicate's intercept needs one of its rows, the reference's too
        std::vector<char> seen(static_cast<std::size_t>(p), 0);
        for (std::size_t i : keep)
            seen[static_cast<std::size_t>(
                replicate_level(m.X, static_cast<Eigen::Index>(d.row[i])))] = 1;
        for (Eigen::Index c = 1; c < p; ++c)
            if (!seen[static_cast<std::size_t>(c)]) return fail(RefitFailure::LostReplicate);
    }
    Eigen::MatrixXd X(k, p);
    Eigen::VectorXd y(k), w(k);
    for (Eigen::Index i = 0; i < k; ++i) {
        const std::size_t at = keep[static_cast<std::size_t>(i)];
        X.row(i) = m.X.row(static_cast<Eigen::Index>(d.row[at]));
        w[i] = d.n[at];
        y[i] = d.dead[at] / d.n[at];
    }
    try {
        Eigen::VectorXd coef;
        if (m.natural) {
            NaturalControls controls;
            controls.fixed = m.fixed;
            for (std::size_t j = 0; j < d.control_n.size(); ++j) {
                if (!(d.control_n[j] > 0)) continue;
                controls.n.push_back(d.control_n[j]);
                controls.dead.push_back(d.control_dead[j]);
            }
            coef = fit_natural_mortality(y, X, m.columns, w, controls, m.link).fit.coefficients;
        } else {
            GlmFit fit = fit_binomial_glm(y, X, m.columns, w, m.link);
            if (fit.rank < p) return fail(RefitFailure::NotFitted);
            coef = std::move(fit.coefficients);
        }
        const double a = coef[0], b = coef[1];
        if (!std::isfinite(a) || !std::isfinite(b) || b == 0 || !(std::abs(b) < 1e6))
            return fail(RefitFailure::NotFitted);
        return std::pair{a, b};
    } catch (const EngineError&) {
        return fail(RefitFailure::NotFitted);
    }
}

bool replicates_to_draw(const BootstrapModel& m) {
    for (const auto& g : dose_groups(m))
        if (g.size() > 1) return true;
    return false;
}

BootstrapStatistics model_resamples(const BootstrapModel& m, BootstrapBy by,
                                    const std::vector<double>& levels, int resamples,
                                    std::uint64_t seed, const std::string& label) {
    BootstrapStatistics out;
    out.resamples = resamples;
    const std::uint64_t key = bootstrap_key(seed, label);
    const std::size_t rows = m.x.size(), controls = m.control_n.size();
    // the fitted model's probability of each treated row
    std::vector<double> P(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double eta = m.X.size() == 0 ? m.beta[0] + m.beta[1] * m.x[i]
                                           : m.X.row(static_cast<Eigen::Index>(i)).dot(m.beta);
        const double F = m.link.cdf(eta);
        P[i] = m.natural ? m.C + (1.0 - m.C) * F : F;
    }
    const auto groups = dose_groups(m);
    std::vector<double> q(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) q[l] = m.link.quantile(levels[l]);
    out.theta.resize(levels.size());
    for (auto& t : out.theta) t.reserve(static_cast<std::size_t>(resamples));
    BootstrapData d = original_data(m);
    // progress between batches of about 4,000 rows drawn and fitted by the whole model, so that
    // a window can answer its Cancel button within a treatment
    const int batch = static_cast<int>(4096 / std::max<std::size_t>(rows + controls, 1)) + 1;
    for (int k = 0; k < resamples; ++k) {
        if (k > 0 && k % batch == 0)
            report_within(static_cast<std::size_t>(k), static_cast<std::size_t>(resamples));
        const auto K = static_cast<std::uint64_t>(k);
        if (by == BootstrapBy::Parametric) {
            for (std::size_t i = 0; i < rows; ++i)
                d.dead[i] = binomial_row_draw(m.n[i], P[i], key, K, i);
            for (std::size_t j = 0; j < controls; ++j)
                d.control_dead[j] = binomial_row_draw(m.control_n[j], m.C, key, K, rows + j);
        } else {
            // each slot of a dose (the controls' too) takes one of that dose's rows
            std::uint64_t slot = 0;
            auto pick = [&](std::size_t size) {
                const double u = bootstrap_uniform(key, K, (slot++) << 20);
                return std::min(size - 1, static_cast<std::size_t>(u * static_cast<double>(size)));
            };
            std::size_t at = 0;
            for (const auto& g : groups)
                for (std::size_t t = 0; t < g.size(); ++t, ++at) {
                    const std::size_t r = g[pick(g.size())];
                    d.row[at] = r;
                    d.n[at] = m.n[r];
                    d.dead[at] = m.dead[r];
                }
            for (std::size_t j = 0; j < controls; ++j) {
                const std::size_t r = pick(controls);
                d.control_n[j] = m.control_n[r];
                d.control_dead[j] = m.control_dead[r];
            }
        }
        RefitFailure why = RefitFailure::None;
        const auto line = refit_model(m, d, &why);
        if (!line) {
            ++out.failed;
            if (why == RefitFailure::LostReplicate) ++out.rank_deficient;
            continue;
        }
        for (std::size_t l = 0; l < levels.size(); ++l)
            out.theta[l].push_back((q[l] - line->first) / line->second);
    }
    return out;
}

SubjectJackknife subject_jackknife(const BootstrapModel& m, const std::vector<double>& levels) {
    SubjectJackknife out;
    out.theta.resize(levels.size());
    std::vector<double> q(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) q[l] = m.link.quantile(levels[l]);
    BootstrapData d = original_data(m);
    // the fit without one subject of a row, dead or alive, weighted by how many it stands for;
    // the index of its entry, or -1 when it failed
    auto leave_out = [&](double& n, double& dead, bool a_dead, double weight) -> long {
        const double n0 = n, dead0 = dead;
        n -= 1;
        if (a_dead) dead -= 1;
        const auto line = refit_model(m, d);
        n = n0;
        dead = dead0;
        if (!line) {
            ++out.failed;
            return -1;
        }
        for (std::size_t l = 0; l < levels.size(); ++l)
            out.theta[l].push_back((q[l] - line->first) / line->second);
        out.weight.push_back(weight);
        return static_cast<long>(out.weight.size()) - 1;
    };
    // rows alike (log10 dose, subjects, dead, replicate) give the same fits: each kind is fitted
    // once and weighted by the subjects of every row of it
    std::map<std::array<double, 4>, std::array<long, 2>> entries;
    auto row = [&](double& n, double& dead, const std::array<double, 4>& kind) {
        const auto [at, fresh] = entries.try_emplace(kind, std::array<long, 2>{-1, -1});
        const double alive = n - dead;
        if (!fresh) {
            if (at->second[0] >= 0) out.weight[static_cast<std::size_t>(at->second[0])] += dead;
            if (at->second[1] >= 0) out.weight[static_cast<std::size_t>(at->second[1])] += alive;
            return;
        }
        if (dead >= 1) at->second[0] = leave_out(n, dead, true, dead);
        if (alive >= 1) at->second[1] = leave_out(n, dead, false, alive);
    };
    for (std::size_t i = 0; i < d.n.size(); ++i) {
        const double level =
            m.X.size() == 0
                ? 0.0
                : static_cast<double>(replicate_level(m.X, static_cast<Eigen::Index>(i)));
        row(d.n[i], d.dead[i], {m.x[i], m.n[i], m.dead[i], level});
    }
    // the controls apart from every treated row
    for (std::size_t j = 0; j < d.control_n.size(); ++j)
        row(d.control_n[j], d.control_dead[j],
            {-std::numeric_limits<double>::infinity(), m.control_n[j], m.control_dead[j], -1.0});
    return out;
}

BootstrapLimits bootstrap_model_limits(const BootstrapModel& m, const MethodChoices& method,
                                       const std::vector<double>& levels,
                                       const std::vector<double>& estimate,
                                       const std::string& label) {
    const int resamples = method.boot_resamples;
    if (method.boot_by == BootstrapBy::Replicates && !replicates_to_draw(m)) {
        BootstrapLimits none;
        none.resamples = resamples;
        none.interval = method.boot_interval;
        none.note =
            "bootstrap limits by replicates draw each dose's rows again, and every dose of "
            "this treatment has one row";
        return none;
    }
    BootstrapStatistics s =
        plain_line(m) && method.boot_by == BootstrapBy::Parametric
            ? plain_line_resamples(m.x, m.n, m.link, m.beta[0], m.beta[1], levels, resamples,
                                   method.boot_seed, label)
            : model_resamples(m, method.boot_by, levels, resamples, method.boot_seed, label);
    if (method.boot_interval == BootstrapInterval::Percentile)
        return percentile_limits(s, method.confidence);

    BootstrapLimits out;
    out.resamples = s.resamples;
    out.failed = s.failed;
    out.rank_deficient = s.rank_deficient;
    out.interval = BootstrapInterval::Bca;
    const SubjectJackknife jk = subject_jackknife(m, levels);
    bool one_sided = false, no_acceleration = false, past = false;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        std::vector<double>& t = s.theta[l];
        std::sort(t.begin(), t.end());
        const double z0 = bca_bias(t, estimate[l]);
        const double a = jk.failed > 0 ? kNaN : jackknife_acceleration(jk.theta[l], jk.weight);
        const BcaInterval iv = bca_interval(t, z0, a, method.confidence);
        out.lo.push_back(iv.lo);
        out.hi.push_back(iv.hi);
        out.z0.push_back(z0);
        out.acceleration.push_back(a);
        for (BcaSide side : {iv.lo_side, iv.hi_side}) {
            one_sided |= side == BcaSide::OneSided;
            no_acceleration |= side == BcaSide::NoAcceleration;
            past |= side == BcaSide::PastTheResamples;
        }
    }
    std::vector<std::string> why;
    if (no_acceleration)
        why.push_back(std::to_string(jk.failed) +
                      " of the jackknife's fits failed, so the acceleration cannot be formed");
    if (one_sided) why.push_back("every resample's estimate lies on one side of the data's");
    if (past) why.push_back("the acceleration carries the adjusted percentile past the resamples");
    if (!why.empty()) {
        out.note = "the BCa interval leaves a side of some limits unbounded (0 or inf): ";
        for (std::size_t k = 0; k < why.size(); ++k) out.note += (k ? "; " : "") + why[k];
    }
    return out;
}

}  // namespace tovarin
