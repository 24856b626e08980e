#include "engine/joint/ratio_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "engine/glm/engine_error.h"
#include "engine/glm/glm_sparse.h"
#include "engine/probit/heterogeneity.h"
#include "engine/probit/natural_fit.h"
#include "engine/probit/profile_limits.h"
#include "engine/probit/profile_side.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Beyond this distance from the estimate in log10 units a side is unbounded.
constexpr double kFar = 12.0;

const char* const kUnbounded =
    "the profile likelihood leaves a side of the ratio's limits unbounded (0 or inf)";
const char* const kSharedEstimate =
    "profile limits of a ratio of separate lines are not formed with a natural mortality "
    "estimated from controls shared with other treatments";

int level_code(const CombinedFit& combo, const std::string& level) {
    const auto at = std::find(combo.levels.begin(), combo.levels.end(), level);
    if (at == combo.levels.end())
        throw EngineError("The comparison holds no level '" + level + "'.");
    return static_cast<int>(at - combo.levels.begin());
}

// The rows the joint models were fitted to (log10 dose, subjects, dead, level) and their
// control groups.
struct JointData {
    const JointRows* rows = nullptr;
    const std::vector<double>& n() const { return rows->n; }
    const std::vector<double>& dead() const { return rows->dead; }
    const LevelControls* controls = nullptr;
};

// Nothing when the comparison holds no rows (a record made by hand).
std::optional<JointData> joint_data(const CombinedFit& combo) {
    const auto full = combo.models.find("full");
    const auto parallel = combo.models.find("parallel");
    if (full == combo.models.end() || parallel == combo.models.end()) return std::nullopt;
    JointData d;
    d.rows = parallel->second.X.joint_rows();
    d.controls = combo.controls.get();
    if (!d.rows || d.rows->n.empty() || d.rows->n.size() != d.rows->dead.size() ||
        d.rows->n.size() != d.rows->level.size())
        return std::nullopt;
    return d;
}

// Finney's rule on the full fit, its rows counting the control rows estimated C rests on.
Heterogeneity full_rule(const CombinedFit& combo, const JointData& data) {
    const GlmFit& full = combo.models.at("full").fit;
    double rows = static_cast<double>(data.n().size());
    if (data.controls)
        for (const NaturalControls& c : data.controls->groups)
            if (!c.fixed) rows += static_cast<double>(c.n.size());
    return finney_heterogeneity(full.pearson_chi2, rows, full.rank, combo.heterogeneity.confidence);
}

// Each row's control group (-1: none) from its level's.
std::vector<int> row_groups(const CombinedFit& combo, const JointData& data) {
    std::vector<int> of_level(combo.levels.size(), -1);
    if (data.controls)
        for (std::size_t l = 0; l < combo.levels.size(); ++l)
            if (const auto it = data.controls->group_of.find(combo.levels[l]);
                it != data.controls->group_of.end())
                of_level[l] = it->second;
    std::vector<int> out(data.rows->level.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = of_level[data.rows->level[i]];
    return out;
}

// The limits of a log10 ratio on the ratio's scale, with the note an unbounded side needs.
RatioProfileLimits on_ratio_scale(double lo, double hi) {
    RatioProfileLimits out{std::pow(10.0, lo), std::pow(10.0, hi), {}};
    if (std::isinf(lo) || std::isinf(hi)) out.note = kUnbounded;
    return out;
}

}  // namespace

RatioProfileLimits parallel_ratio_profile(const CombinedFit& combo, const std::string& target,
                                          const std::string& reference) {
    const std::optional<JointData> held = joint_data(combo);
    if (!held) return {kNaN, kNaN, {}};
    const JointData& data = *held;
    const GlmFit& parallel = combo.models.at("parallel").fit;
    const int ti = level_code(combo, target), ri = level_code(combo, reference);
    // delta = -(alpha_t - alpha_r) / beta, the baseline's alpha 0
    auto alpha = [&](int level) {
        return level == 0 ? 0.0
                          : parallel.coefficients[parallel.index_of("tr_" + combo.levels[level])];
    };
    const double delta_hat =
        -(alpha(ti) - alpha(ri)) / parallel.coefficients[parallel.index_of("log10dose")];
    if (!std::isfinite(delta_hat)) return {kNaN, kNaN, {}};

    // the target merged into the reference: codes 0 (the two) and 1.. (the others in order)
    const int k = static_cast<int>(combo.levels.size());
    std::vector<int> merged(k);
    for (int l = 0, next = 1; l < k; ++l) merged[l] = l == ti || l == ri ? 0 : next++;
    auto rows = std::make_shared<JointRows>();
    rows->level.reserve(data.rows->level.size());
    rows->n = data.rows->n;
    for (const int l : data.rows->level) rows->level.push_back(merged[l]);
    std::vector<std::string> columns = {"const", "log10dose"};
    for (int j = 1; j < k - 1; ++j) columns.push_back("tr_" + std::to_string(j));
    const auto m = static_cast<Eigen::Index>(data.n().size());
    Eigen::VectorXd y(m), w(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        y[i] = data.dead()[i] / data.n()[i];
        w[i] = data.n()[i];
    }
    const std::vector<int> groups = data.controls ? row_groups(combo, data) : std::vector<int>{};
    // the deviance of the constrained model at delta; NaN when its fit fails
    auto deviance_at = [&](double delta) {
        rows->log10dose = data.rows->log10dose;
        for (std::size_t i = 0; i < rows->log10dose.size(); ++i)
            if (data.rows->level[i] == ti) rows->log10dose[i] -= delta;
        const JointDesign X(rows, k - 1, true, false);
        try {
            if (data.controls) {
                NaturalRows natural;
                natural.y = y;
                natural.w = w;
                natural.X = X.sparse_rows();
                natural.group = groups;
                natural.controls = data.controls->groups;
                return fit_natural_model(natural, columns, combo.link).fit.deviance;
            }
            return glm::row_lists_pay(X.rows(), X.cols(), X.nonzeros())
                       ? fit_binomial_glm(y, X.sparse_rows(), columns, w, combo.link).deviance
                       : fit_binomial_glm(y, X.dense(), columns, w, combo.link).deviance;
        } catch (const std::exception&) {
            return kNaN;
        }
    };
    const Heterogeneity rule = full_rule(combo, data);
    const double top = deviance_at(delta_hat);
    if (!std::isfinite(top)) return {kNaN, kNaN, {}};
    const double scale = rule.covariance_scale(), target2 = rule.critical * rule.critical;
    auto excess = [&](double delta) { return (deviance_at(delta) - top) / scale - target2; };
    return on_ratio_scale(profile_side(delta_hat, -1.0, kFar, excess),
                          profile_side(delta_hat, 1.0, kFar, excess));
}

namespace {

// The control group of a level, -1 for none.
int group_of(const CombinedFit& combo, const JointData& data, int level) {
    if (!data.controls) return -1;
    const auto it = data.controls->group_of.find(combo.levels[level]);
    return it == data.controls->group_of.end() ? -1 : it->second;
}

// One level's rows of the joint models as its own line's profile reads them: C fixed at its
// group's rate under Abbott, or estimated with the group's controls in the likelihood (its
// start the full model's estimate).
ProfileData level_rows(const CombinedFit& combo, const JointData& data, int level) {
    ProfileData d;
    d.link = combo.link;
    for (std::size_t i = 0; i < data.n().size(); ++i) {
        if (data.rows->level[i] != level) continue;
        d.x.push_back(data.rows->log10dose[i]);
        d.n.push_back(data.n()[i]);
        d.dead.push_back(data.dead()[i]);
    }
    const int group = group_of(combo, data, level);
    if (group < 0) return d;
    const NaturalControls& g = data.controls->groups[group];
    double dead = 0, n = 0;
    for (std::size_t r = 0; r < g.n.size(); ++r) {
        dead += g.dead[r];
        n += g.n[r];
    }
    if (g.fixed) {
        d.natural = ProfileData::Natural::Fixed;
        d.C = dead / n;
        return d;
    }
    const std::vector<double>& C = combo.models.at("full").natural_C;
    d.natural = ProfileData::Natural::Estimated;
    d.C = static_cast<std::size_t>(group) < C.size() ? C[group] : dead / n;
    d.control_dead = dead;
    d.control_n = n;
    return d;
}

// The largest of f on [a, b]: the best of a grid of 64 steps, then golden-section search
// between its neighbours (the sum of two lines' profiles can have more than one hump).
template <class F>
double maximum_on(double a, double b, F&& f) {
    constexpr int kSteps = 64;
    const double h = (b - a) / kSteps;
    int best = 0;
    double f_best = -std::numeric_limits<double>::infinity();
    for (int k = 0; k <= kSteps; ++k)
        if (const double v = f(a + k * h); v > f_best) {
            f_best = v;
            best = k;
        }
    double lo = a + std::max(best - 1, 0) * h, hi = a + std::min(best + 1, kSteps) * h;
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = hi - ratio * (hi - lo), e = lo + ratio * (hi - lo);
    double fc = f(c), fe = f(e);
    for (int k = 0; k < 200 && (hi - lo) > 1e-10 * (1.0 + std::abs(lo)); ++k) {
        if (fc >= fe) {
            hi = e;
            e = c;
            fe = fc;
            c = hi - ratio * (hi - lo);
            fc = f(c);
        } else {
            lo = c;
            c = e;
            fc = fe;
            e = lo + ratio * (hi - lo);
            fe = f(e);
        }
    }
    return std::max({f_best, fc, fe});
}

}  // namespace

RatioProfileLimits general_ratio_profile(const CombinedFit& combo, const std::string& target,
                                         const std::string& reference, double lcx) {
    const std::optional<JointData> held = joint_data(combo);
    if (!held) return {kNaN, kNaN, {}};
    const JointData& data = *held;
    const GlmFit& full = combo.models.at("full").fit;
    const int ti = level_code(combo, target), ri = level_code(combo, reference);
    // an estimated C ties the lines of the levels its group serves: the profile stays the two
    // lines' only while each group is a level's own
    for (const int level : {ri, ti}) {
        const int g = group_of(combo, data, level);
        if (g < 0 || data.controls->groups[g].fixed) continue;
        const auto served =
            std::count_if(data.controls->group_of.begin(), data.controls->group_of.end(),
                          [&](const auto& e) { return e.second == g; });
        if (served > 1) return {kNaN, kNaN, kSharedEstimate};
    }
    // a level's own line: const and log10dose, plus its dummy and interaction past the baseline
    auto line = [&](int level) {
        double b0 = full.coefficients[full.index_of("const")];
        double b1 = full.coefficients[full.index_of("log10dose")];
        if (level > 0) {
            const std::string& name = combo.levels[level];
            b0 += full.coefficients[full.index_of("tr_" + name)];
            b1 += full.coefficients[full.index_of("tr_" + name + ":log10dose")];
        }
        return std::pair{b0, b1};
    };
    const double z = combo.link.quantile(lcx);
    const auto [ar, br_hat] = line(ri);
    const auto [at, bt_hat] = line(ti);
    const double Lr = (z - ar) / br_hat, Lt = (z - at) / bt_hat;
    if (!std::isfinite(Lr) || !std::isfinite(Lt)) return {kNaN, kNaN, {}};
    const ProfileData dr = level_rows(combo, data, ri), dt = level_rows(combo, data, ti);
    // each line's slope (and estimated C) carried from one profile to the next
    double br = br_hat, bt = bt_hat, Cr = dr.C, Ct = dt.C;
    auto loglik = [&](const ProfileData& d, double theta, double& b, double& C) {
        return profile_loglik(d, lcx, theta, b, C);
    };
    const double top = loglik(dr, Lr, br, Cr) + loglik(dt, Lt, bt, Ct);
    if (!std::isfinite(top)) return {kNaN, kNaN, {}};
    const Heterogeneity rule = full_rule(combo, data);
    const double scale = rule.covariance_scale(), target2 = rule.critical * rule.critical;
    // at D the reference's LCx lies near or between its own estimate and the target's less D
    auto excess = [&](double D) {
        const double lo = std::min(Lr, Lt - D) - 0.5, hi = std::max(Lr, Lt - D) + 0.5;
        const double best = maximum_on(
            lo, hi, [&](double L) { return loglik(dr, L, br, Cr) + loglik(dt, L + D, bt, Ct); });
        return 2.0 * (top - best) / scale - target2;
    };
    const double D_hat = Lt - Lr;
    return on_ratio_scale(profile_side(D_hat, -1.0, kFar, excess),
                          profile_side(D_hat, 1.0, kFar, excess));
}

}  // namespace tovarin
