#include "engine/joint/ratios.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/joint/ratio_bootstrap.h"
#include "engine/joint/ratio_profile.h"
#include "engine/probit/control_notes.h"
#include "engine/probit/limits_notes.h"
#include "engine/session/result_texts.h"
#include "platform/progress.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double pow10_if_finite(double v) { return std::isfinite(v) ? std::pow(10.0, v) : NaN; }

std::int64_t lcx_label(double x) {
    const double pct = std::nearbyint(x * 100.0);
    if (!std::isfinite(pct) || std::fabs(pct) > 1e15)
        throw EngineError("LCx values must be finite fractions.");
    return static_cast<std::int64_t>(pct);
}

const ModelFit* model(const CombinedFit& combo, const char* key) {
    auto it = combo.models.find(key);
    return it == combo.models.end() ? nullptr : &it->second;
}

const ModelFit& required_model(const CombinedFit& combo, const char* key) {
    const ModelFit* m = model(combo, key);
    if (!m) throw EngineError(std::string("The comparison holds no ") + key + " model.");
    return *m;
}

// Places of a fit's columns by name, found once for a whole table.
class ColumnIndex {
  public:
    explicit ColumnIndex(const GlmFit& fit) {
        for (std::size_t i = 0; i < fit.columns.size(); ++i)
            index_.try_emplace(fit.columns[i], static_cast<int>(i));
    }
    int find(const std::string& name) const {
        const auto it = index_.find(name);
        return it == index_.end() ? -1 : it->second;
    }
    int required(const std::string& name) const {
        const int i = find(name);
        if (i < 0) throw EngineError("The joint model has no coefficient '" + name + "'.");
        return i;
    }

  private:
    std::unordered_map<std::string, int> index_;
};

struct Ratio {
    double ratio = NaN, lo = NaN, hi = NaN;
    std::string limits_note;
};

// Each level's dummy column in the parallel fit: the level a dummy stands for is its name
// without the leading "tr_"; the baseline has none.
using DummyColumns = std::unordered_map<std::string, const std::string*>;

DummyColumns dummy_columns(const CombinedFit& combo) {
    DummyColumns out;
    for (const auto& col : combo.dummies_cols)
        if (col.compare(0, 3, "tr_") == 0) out.try_emplace(col.substr(3), &col);
    return out;
}

// Place of a level's dummy among the coefficients, -1 for a level without one.
int dummy_index(const DummyColumns& dummies, const ColumnIndex& columns, const std::string& level) {
    const auto it = dummies.find(level);
    return it == dummies.end() ? -1 : columns.required(*it->second);
}

// Fieller limits of q = (alpha_t - alpha_r) / beta in the parallel fit, where the level
// effects alpha have their places ti and ri (-1: the baseline, alpha = 0 with no variance) and
// the common slope beta the place bi; the ratio of the lethal concentrations is 10^-q.
Ratio fieller(const GlmFit& fit, const CombinedFit& combo, int bi, int ti, int ri) {
    // the critical value squared, times the covariance scale of fiducial limits
    const double zz = combo.heterogeneity.critical * combo.heterogeneity.critical *
                      combo.heterogeneity.covariance_scale();
    std::vector<int> cols{bi};
    if (ti >= 0) cols.push_back(ti);
    if (ri >= 0) cols.push_back(ri);
    const Eigen::MatrixXd S = fit.covariance_block(cols);
    const Eigen::Index at = 1, ar = ti >= 0 ? 2 : 1;  // places of t and r in S
    const double beta = fit.coefficients[bi];
    const double var_beta = S(0, 0);
    const double alpha_t = ti >= 0 ? fit.coefficients[ti] : 0.0;
    const double alpha_r = ri >= 0 ? fit.coefficients[ri] : 0.0;
    const double var_t = ti >= 0 ? S(at, at) : 0.0, var_r = ri >= 0 ? S(ar, ar) : 0.0;
    const double cov_tb = ti >= 0 ? S(at, 0) : 0.0, cov_rb = ri >= 0 ? S(ar, 0) : 0.0;

    const double d = alpha_t - alpha_r;
    const double c = (ti >= 0 && ri >= 0) ? S(at, ar) : 0.0;
    const double var_d = var_t + var_r - 2.0 * c;
    const double cov_d = cov_tb - cov_rb;
    const double A = beta * beta - zz * var_beta;
    const double B = -2.0 * (d * beta - zz * cov_d);
    const double C = d * d - zz * var_d;

    const double q = beta != 0.0 ? d / beta : NaN;
    double q_lo = NaN, q_hi = NaN;
    // A <= 0 (g >= 1): the set is the whole line, or the line without the interval between
    // the roots, so the roots are no limits of the ratio
    const double g = fieller_g(beta, var_beta, std::sqrt(zz));
    if (std::isfinite(q) && fieller_unbounded(g))
        return {pow10_if_finite(-q), NaN, NaN, unbounded_ratio_note(g)};
    if (std::isfinite(q) && !std::isnan(A) && std::fabs(A) >= 1e-12) {
        const double disc = B * B - 4.0 * A * C;
        if (disc >= 0.0) {
            const double r1 = (-B - std::sqrt(disc)) / (2.0 * A);
            const double r2 = (-B + std::sqrt(disc)) / (2.0 * A);
            q_lo = std::min(r1, r2);
            q_hi = std::max(r1, r2);
        }
    }
    // log10 LC(t) - log10 LC(r) = -q: the ratio LC(target)/LC(reference), as the delta method
    // gives it, is 10^-q, its limits 10^-(upper root) and 10^-(lower root)
    return {pow10_if_finite(-q), pow10_if_finite(-q_hi), pow10_if_finite(-q_lo), {}};
}

// A level's intercept and slope in the full fit and the places of the coefficients they sum:
// `const` and `log10dose`, plus its dummy and interaction unless it is the baseline.
struct LevelLine {
    double b0 = 0, b1 = 0;
    int i0 = -1, i1 = -1;  // dummy and interaction; -1 for the baseline
};

LevelLine full_line(const GlmFit& fit, const ColumnIndex& columns, const std::string& level,
                    bool baseline) {
    LevelLine l;
    l.b0 = fit.coefficients[columns.required("const")];
    l.b1 = fit.coefficients[columns.required("log10dose")];
    if (!baseline) {
        l.i0 = columns.required("tr_" + level);
        l.i1 = columns.required("tr_" + level + ":log10dose");
        l.b0 += fit.coefficients[l.i0];
        l.b1 += fit.coefficients[l.i1];
    }
    return l;
}

// The covariance of the coefficients a target's and the reference's lines are made of: the
// gradient of the delta method is zero everywhere else, so these few entries are all it reads.
struct LineCovariance {
    std::vector<int> cols;  // const, log10dose, then t's and r's own columns
    Eigen::MatrixXd S;
};

LineCovariance line_covariance(const GlmFit& fit, const ColumnIndex& columns, const LevelLine& t,
                               const LevelLine& r) {
    LineCovariance out;
    out.cols = {columns.required("const"), columns.required("log10dose")};
    for (const LevelLine* l : {&t, &r})
        if (l->i0 >= 0) out.cols.insert(out.cols.end(), {l->i0, l->i1});
    out.S = fit.covariance_block(out.cols);
    return out;
}

// Delta-method limits of 10^(L(t) - L(r)), L the log10 LCx dose of a level's own line.
Ratio delta(const LineCovariance& cov, const CombinedFit& combo, const LevelLine& t,
            const LevelLine& r, double x) {
    const double z = combo.link.quantile(x);
    const double Z = combo.heterogeneity.critical;
    const double Lt = (z - t.b0) / t.b1;
    const double Lr = (z - r.b0) / r.b1;
    const double D = Lt - Lr;
    auto grad = [z](const LevelLine& l) {
        return std::pair{-1.0 / l.b1, -(z - l.b0) / (l.b1 * l.b1)};
    };
    const auto [gt0, gt1] = grad(t);
    const auto [gr0, gr1] = grad(r);
    // G = gt0 e0(t) + gt1 e1(t) - gr0 e0(r) - gr1 e1(r) on the columns it can be non-zero at
    const int c0 = cov.cols[0], c1 = cov.cols[1];
    const auto m = static_cast<Eigen::Index>(cov.cols.size());
    Eigen::VectorXd G(m);
    for (Eigen::Index a = 0; a < m; ++a) {
        const int col = cov.cols[a];
        auto e0 = [&](const LevelLine& l) { return col == c0 || col == l.i0 ? 1.0 : 0.0; };
        auto e1 = [&](const LevelLine& l) { return col == c1 || col == l.i1 ? 1.0 : 0.0; };
        G[a] = gt0 * e0(t) + gt1 * e1(t) - gr0 * e0(r) - gr1 * e1(r);
    }
    const double var_D = G.dot(cov.S * G) * combo.heterogeneity.covariance_scale();
    const double se = var_D > 0.0 ? std::sqrt(var_D) : NaN;
    const double lo = std::isfinite(se) ? D - Z * se : NaN;
    const double hi = std::isfinite(se) ? D + Z * se : NaN;
    return {std::pow(10.0, D), pow10_if_finite(lo), pow10_if_finite(hi), {}};
}

// Under fiducial limits, why a level's own line in the full fit has no fiducial limits of its
// lethal concentrations (g >= 1, whatever the LCx): then neither has the ratio. Empty otherwise.
std::string fiducial_line_notes(const LineCovariance& cov, const CombinedFit& combo,
                                const std::pair<const LevelLine*, const std::string*> (&lines)[2]) {
    std::string notes;
    if (combo.limits != LimitsMethod::Fiducial) return notes;
    const double scale = combo.heterogeneity.covariance_scale();
    for (const auto& [l, level] : lines) {
        // var(b1) of the level: log10dose plus its interaction, when it has one
        const auto m = static_cast<Eigen::Index>(cov.cols.size());
        Eigen::VectorXd e1 = Eigen::VectorXd::Zero(m);
        for (Eigen::Index a = 0; a < m; ++a)
            if (a == 1 || (l->i1 >= 0 && cov.cols[a] == l->i1)) e1[a] = 1.0;
        const double g = fieller_g(l->b1, e1.dot(cov.S * e1) * scale, combo.heterogeneity.critical);
        if (!fieller_unbounded(g)) continue;
        if (!notes.empty()) notes += "; ";
        notes += *level + ": " + no_fiducial_limits_note(g, combo.heterogeneity.confidence);
    }
    return notes;
}

// The estimate of `q` with the bootstrap's limits and note.
Ratio with_bootstrap(const Ratio& q, const BootstrapRatio& b) {
    return {q.ratio, b.lo, b.hi, b.note};
}

// The estimate of `q` with the profile likelihood's limits and note.
Ratio with_profile(const Ratio& q, const RatioProfileLimits& p) {
    return {q.ratio, p.lo, p.hi, p.note};
}

}  // namespace

RatioTable ratios_table(const std::optional<std::string>& tcol, const CombinedFit* combo,
                        const std::vector<double>& lcx_list,
                        const std::optional<std::string>& ref) {
    RatioTable table;
    if (!tcol || !combo || !model(*combo, "parallel") || combo->levels.empty()) return table;
    const auto& levels = combo->levels;
    const std::string r =
        ref && std::find(levels.begin(), levels.end(), *ref) != levels.end() ? *ref : levels[0];

    const bool parallel_ok = combo->tests && test_accepted(combo->tests->parallelism.p);
    // bootstrap limits: the same estimates, the limits from the resampled model
    const bool boot = combo->limits == LimitsMethod::Bootstrap;
    // profile limits: the same estimates, the limits from the model's profile likelihood
    const bool profile = combo->limits == LimitsMethod::Profile;
    std::vector<std::int64_t> labels;
    if (levels.size() > 1)
        for (double x : lcx_list) labels.push_back(lcx_label(x));

    if (levels.size() < 2) return table;
    // the profiles take a second or more over many levels: formed on the worker threads, the
    // levels done reported so that a window can repaint and cancel
    std::vector<std::string> targets;
    for (const auto& t : levels)
        if (t != r) targets.push_back(t);
    const std::size_t per_target = parallel_ok ? 1 : lcx_list.size();
    std::vector<RatioProfileLimits> profiles(profile ? targets.size() * per_target : 0);
    for_each_index(
        profiles.size(),
        [&](std::size_t k) {
            const std::string& t = targets[k / per_target];
            profiles[k] = parallel_ok
                              ? parallel_ratio_profile(*combo, t, r)
                              : general_ratio_profile(*combo, t, r, lcx_list[k % per_target]);
        },
        report_within);
    std::size_t next_profile = 0;
    if (parallel_ok) {
        const GlmFit& fit = required_model(*combo, "parallel").fit;
        const ColumnIndex columns(fit);
        const int bi = columns.required("log10dose");
        const DummyColumns dummies = dummy_columns(*combo);
        const int ri = dummy_index(dummies, columns, r);
        for (const auto& t : levels) {
            if (t == r) continue;
            Ratio q = fieller(fit, *combo, bi, dummy_index(dummies, columns, t), ri);
            if (boot)
                q = with_bootstrap(q, bootstrap_ratio(*combo, RatioModel::Parallel, t, r, 0.5));
            if (profile) q = with_profile(q, profiles[next_profile++]);
            const std::string control = ratio_control_note(combo->control_notes, r, t);
            for (std::size_t i = 0; i < lcx_list.size(); ++i)
                table.push_back({labels[i], r, t, q.ratio, q.lo, q.hi,
                                 boot      ? METHOD_BOOTSTRAP_PARALLEL
                                 : profile ? METHOD_PROFILE_PARALLEL
                                           : METHOD_FIELLER,
                                 NOTE_FIELLER, q.limits_note, control, profile});
        }
    } else {
        const GlmFit& full = required_model(*combo, "full").fit;
        const ColumnIndex columns(full);
        const LevelLine lr = full_line(full, columns, r, r == levels[0]);
        for (const auto& t : levels) {
            if (t == r) continue;
            const LevelLine lt = full_line(full, columns, t, t == levels[0]);
            const LineCovariance cov = line_covariance(full, columns, lt, lr);
            const std::string notes = fiducial_line_notes(cov, *combo, {{&lr, &r}, {&lt, &t}});
            const std::string control = ratio_control_note(combo->control_notes, r, t);
            for (std::size_t i = 0; i < lcx_list.size(); ++i) {
                Ratio q = delta(cov, *combo, lt, lr, lcx_list[i]);
                if (!notes.empty()) q.lo = q.hi = NaN;
                q.limits_note = notes;
                if (boot)
                    q = with_bootstrap(
                        q, bootstrap_ratio(*combo, RatioModel::Full, t, r, lcx_list[i]));
                if (profile) q = with_profile(q, profiles[next_profile++]);
                table.push_back({labels[i], r, t, q.ratio, q.lo, q.hi,
                                 boot      ? METHOD_BOOTSTRAP_GENERAL
                                 : profile ? METHOD_PROFILE_GENERAL
                                           : METHOD_DELTA,
                                 NOTE_DELTA, q.limits_note, control, profile});
            }
        }
    }
    return table;
}

}  // namespace tovarin
