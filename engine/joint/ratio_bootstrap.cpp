#include "engine/joint/ratio_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/glm/glm_sparse.h"
#include "engine/probit/bootstrap_limits.h"
#include "platform/progress.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// resamples handed to a worker thread at a time
constexpr std::size_t kChunk = 16;

const char* model_key(RatioModel m) { return m == RatioModel::Parallel ? "parallel" : "full"; }

const ModelFit* model_of(const CombinedFit& combo, RatioModel m) {
    const auto it = combo.models.find(model_key(m));
    return it == combo.models.end() ? nullptr : &it->second;
}

std::uint64_t mix(std::uint64_t z) {
    // splitmix64's finaliser
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The stream key of a model's resamples; the name starts with a byte no label read from a
// table holds, so that no treatment's stream is the same.
std::uint64_t stream_key(std::uint64_t seed, RatioModel m) {
    const std::string name = std::string(1, '\x01') + "joint " + model_key(m);
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ULL;
    return mix(seed ^ mix(h));
}

// Each joint row's control group (-1: none).
std::vector<int> row_groups(const CombinedFit& combo, const JointRows& rows) {
    std::vector<int> of_level(combo.levels.size(), -1);
    if (combo.controls)
        for (std::size_t l = 0; l < combo.levels.size(); ++l)
            if (const auto it = combo.controls->group_of.find(combo.levels[l]);
                it != combo.controls->group_of.end())
                of_level[l] = it->second;
    std::vector<int> out(rows.level.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = of_level[rows.level[i]];
    return out;
}

// What every resample of a model shares: its design, subjects, fitted mortalities and groups.
struct ResampleBase {
    const ModelFit* m = nullptr;
    const JointRows* rows = nullptr;
    std::vector<double> P;  // each treated row's fitted mortality
    std::vector<int> group;
    bool sparse = false;
    glm::SparseRows X_sparse;
    Eigen::MatrixXd X_dense;
    std::uint64_t key = 0;
};

ResampleBase resample_base(const CombinedFit& combo, RatioModel model) {
    ResampleBase b;
    b.m = model_of(combo, model);
    if (!b.m || !(b.rows = b.m->X.joint_rows()) || b.rows->n.size() != b.rows->level.size())
        throw std::runtime_error("the joint model holds no rows to resample");
    b.group = row_groups(combo, *b.rows);
    b.sparse =
        combo.controls || glm::row_lists_pay(b.m->X.rows(), b.m->X.cols(), b.m->X.nonzeros());
    if (b.sparse)
        b.X_sparse = b.m->X.sparse_rows();
    else
        b.X_dense = b.m->X.dense();
    const Eigen::VectorXd& beta = b.m->fit.coefficients;
    b.P.resize(b.rows->n.size());
    for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(b.P.size()); ++i) {
        double eta = 0;
        for (Eigen::Index j = 0; j < b.m->X.cols(); ++j) eta += b.m->X(i, j) * beta[j];
        const double F = combo.link.cdf(eta);
        const int g = b.group[i];
        const double C =
            g >= 0 && g < static_cast<int>(b.m->natural_C.size()) ? b.m->natural_C[g] : 0.0;
        b.P[i] = C + (1.0 - C) * F;
    }
    b.key = stream_key(combo.boot_seed, model);
    return b;
}

JointCounts draw_counts(const CombinedFit& combo, const ResampleBase& b, std::uint64_t k) {
    JointCounts c;
    const std::vector<double>& n = b.rows->n;
    c.dead.resize(n.size());
    for (std::size_t i = 0; i < n.size(); ++i)
        c.dead[i] = binomial_row_draw(n[i], b.P[i], b.key, k, i);
    // the estimated groups' control rows, numbered on after the treated rows
    std::uint64_t index = n.size();
    if (combo.controls)
        for (std::size_t g = 0; g < combo.controls->groups.size(); ++g) {
            const NaturalControls& group = combo.controls->groups[g];
            c.control_dead.emplace_back();
            if (group.fixed) continue;
            const double C = g < b.m->natural_C.size() ? b.m->natural_C[g] : 0.0;
            for (double cn : group.n)
                c.control_dead.back().push_back(binomial_row_draw(cn, C, b.key, k, index++));
        }
    return c;
}

std::optional<Eigen::VectorXd> refit(const CombinedFit& combo, const ResampleBase& b,
                                     const JointCounts& counts) {
    const std::vector<double>& n = counts.n.empty() ? b.rows->n : counts.n;
    if (counts.dead.size() != n.size() || n.size() != b.rows->n.size()) return std::nullopt;
    const auto rows = static_cast<Eigen::Index>(n.size());
    Eigen::VectorXd y(rows), w(rows);
    for (Eigen::Index i = 0; i < rows; ++i) {
        // a row left without subjects weighs nothing
        y[i] = n[i] > 0 ? counts.dead[i] / n[i] : 0.0;
        w[i] = n[i];
    }
    const std::vector<std::string>& columns = b.m->fit.columns;
    try {
        GlmFit fit;
        if (combo.controls) {
            NaturalRows natural;
            natural.y = std::move(y);
            natural.w = std::move(w);
            natural.X = b.X_sparse;
            natural.group = b.group;
            natural.controls = combo.controls->groups;
            for (std::size_t g = 0; g < natural.controls.size(); ++g) {
                if (natural.controls[g].fixed) continue;
                if (g < counts.control_dead.size())
                    natural.controls[g].dead = counts.control_dead[g];
                if (g < counts.control_n.size()) natural.controls[g].n = counts.control_n[g];
            }
            fit = fit_natural_model(natural, columns, combo.link).fit;
        } else {
            fit = b.sparse ? fit_binomial_glm(y, b.X_sparse, columns, w, combo.link)
                           : fit_binomial_glm(y, b.X_dense, columns, w, combo.link);
        }
        if (!fit.coefficients.allFinite()) return std::nullopt;
        return fit.coefficients;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Places of the coefficients one level's line is made of in a model's columns.
struct LinePlaces {
    int b0 = -1, b1 = -1, dummy = -1, slope = -1;
};

LinePlaces line_places(const GlmFit& fit, const std::string& level, bool baseline) {
    LinePlaces p;
    p.b0 = fit.index_of("const");
    p.b1 = fit.index_of("log10dose");
    if (!baseline) {
        p.dummy = fit.index_of("tr_" + level);
        p.slope = fit.index_of("tr_" + level + ":log10dose");
    }
    return p;
}

// log10 LCx of a level: (z - b0 - dummy) / (b1 + slope), the entries it lacks 0.
double log10_lc(const Eigen::VectorXd& b, const LinePlaces& p, double z) {
    auto at = [&b](int i) { return i >= 0 ? b[i] : 0.0; };
    return (z - at(p.b0) - at(p.dummy)) / (at(p.b1) + at(p.slope));
}

// What the ratios' limits do instead of resampling by replicates; empty for parametric
// resamples.
std::string other_choices_note(const CombinedFit& combo) {
    return combo.boot_by == BootstrapBy::Parametric ? "" : RATIO_BOOTSTRAP_CHOICES_NOTE;
}

const std::vector<Eigen::VectorXd>& resampled_fits(const CombinedFit& combo, RatioModel model) {
    RatioResampleCache& cache = *combo.ratio_resamples;
    const int which = model == RatioModel::Parallel ? 0 : 1;
    std::lock_guard lock(cache.mutex);
    if (cache.fits[which]) return *cache.fits[which];
    const ResampleBase b = resample_base(combo, model);
    const auto B = static_cast<std::size_t>(std::max(combo.boot_resamples, 0));
    std::vector<Eigen::VectorXd> fits(B);
    // the chunks done go to the listening thread's report, so that a window can cancel
    for_each_index((B + kChunk - 1) / kChunk,
                   [&](std::size_t chunk) {
                       for (std::size_t k = chunk * kChunk; k < std::min(B, (chunk + 1) * kChunk);
                            ++k)
                           if (auto f = refit(combo, b, draw_counts(combo, b, k)))
                               fits[k] = std::move(*f);
                   },
                   report_within);
    cache.failed[which] = static_cast<int>(
        std::count_if(fits.begin(), fits.end(), [](const auto& f) { return f.size() == 0; }));
    cache.fits[which] = std::move(fits);
    return *cache.fits[which];
}

// The jackknife over subjects: the model fitted without one dead, then without one survivor,
// of each treated row and each estimated group's control row, with the number of subjects of
// that kind as weight; on the worker threads, formed once.
const std::vector<std::pair<Eigen::VectorXd, double>>& jackknife_fits(const CombinedFit& combo,
                                                                      RatioModel model) {
    RatioResampleCache& cache = *combo.ratio_resamples;
    const int which = model == RatioModel::Parallel ? 0 : 1;
    std::lock_guard lock(cache.mutex);
    if (cache.jackknife[which]) return *cache.jackknife[which];
    const ResampleBase b = resample_base(combo, model);
    JointCounts observed;
    observed.dead = b.rows->dead;
    observed.n = b.rows->n;
    if (combo.controls)
        for (const NaturalControls& g : combo.controls->groups) {
            observed.control_dead.push_back(g.dead);
            observed.control_n.push_back(g.n);
        }
    // one leave-one-out per kind: (group, or -1 for the treated rows; row; a dead one)
    struct Leave {
        int group;
        std::size_t row;
        bool dead;
        double weight;
    };
    std::vector<Leave> leaves;
    auto add = [&leaves](int g, std::size_t i, double n, double dead) {
        if (dead > 0) leaves.push_back({g, i, true, dead});
        if (n - dead > 0) leaves.push_back({g, i, false, n - dead});
    };
    for (std::size_t i = 0; i < observed.n.size(); ++i) add(-1, i, observed.n[i], observed.dead[i]);
    if (combo.controls)
        for (std::size_t g = 0; g < combo.controls->groups.size(); ++g)
            if (!combo.controls->groups[g].fixed)
                for (std::size_t i = 0; i < observed.control_n[g].size(); ++i)
                    add(static_cast<int>(g), i, observed.control_n[g][i],
                        observed.control_dead[g][i]);
    std::vector<std::pair<Eigen::VectorXd, double>> fits(leaves.size());
    for_each_index(leaves.size(), [&](std::size_t k) {
        const Leave& l = leaves[k];
        JointCounts c = observed;
        double& n = l.group < 0 ? c.n[l.row] : c.control_n[l.group][l.row];
        double& dead = l.group < 0 ? c.dead[l.row] : c.control_dead[l.group][l.row];
        n -= 1;
        if (l.dead) dead -= 1;
        if (auto f = refit(combo, b, c)) fits[k].first = std::move(*f);
        fits[k].second = l.weight;
    });
    cache.jackknife[which] = std::move(fits);
    return *cache.jackknife[which];
}

}  // namespace

double ratio_acceleration(const CombinedFit& combo, RatioModel model, const std::string& target,
                          const std::string& reference, double x) {
    if (!combo.ratio_resamples) return kNaN;
    std::vector<double> theta, weight;
    for (const auto& [b, w] : jackknife_fits(combo, model)) {
        const double v = b.size() ? joint_log10_ratio(combo, model, b, target, reference, x) : kNaN;
        if (!std::isfinite(v)) return kNaN;
        theta.push_back(v);
        weight.push_back(w);
    }
    return jackknife_acceleration(theta, weight);
}

JointCounts joint_resample_counts(const CombinedFit& combo, RatioModel model, std::uint64_t k) {
    return draw_counts(combo, resample_base(combo, model), k);
}

std::optional<Eigen::VectorXd> refit_joint_model(const CombinedFit& combo, RatioModel model,
                                                 const JointCounts& counts) {
    return refit(combo, resample_base(combo, model), counts);
}

double joint_log10_ratio(const CombinedFit& combo, RatioModel model,
                         const Eigen::VectorXd& coefficients, const std::string& target,
                         const std::string& reference, double x) {
    const ModelFit* m = model_of(combo, model);
    if (!m || combo.levels.empty()) return kNaN;
    const std::string& base = combo.levels.front();
    const LinePlaces t = line_places(m->fit, target, target == base);
    const LinePlaces r = line_places(m->fit, reference, reference == base);
    // the parallel model's lines differ only in their intercepts: any z gives the same ratio
    const double z = model == RatioModel::Parallel ? 0.0 : combo.link.quantile(x);
    return log10_lc(coefficients, t, z) - log10_lc(coefficients, r, z);
}

BootstrapRatio bootstrap_ratio(const CombinedFit& combo, RatioModel model,
                               const std::string& target, const std::string& reference, double x) {
    BootstrapRatio out;
    out.lo = out.hi = kNaN;
    out.resamples = combo.boot_resamples;
    std::vector<double> theta;
    try {
        if (!combo.ratio_resamples) throw std::runtime_error("no resamples");
        const std::vector<Eigen::VectorXd>& fits = resampled_fits(combo, model);
        theta.reserve(fits.size());
        for (const Eigen::VectorXd& b : fits) {
            const double v =
                b.size() ? joint_log10_ratio(combo, model, b, target, reference, x) : kNaN;
            if (std::isfinite(v)) theta.push_back(v);
        }
    } catch (const std::exception&) {
        out.note = "bootstrap limits need the joint model's rows";
        return out;
    }
    out.failed = out.resamples - static_cast<int>(theta.size());
    if (out.failed > 0)
        out.note = std::to_string(out.failed) + " of " + std::to_string(out.resamples) +
                   " bootstrap resamples could not be fitted";
    if (const std::string other = other_choices_note(combo); !other.empty())
        out.note += (out.note.empty() ? "" : "; ") + other;
    if (theta.size() < 2) return out;
    std::sort(theta.begin(), theta.end());
    const double tail = (1.0 - combo.heterogeneity.confidence / 100.0) / 2.0;
    if (combo.boot_interval == BootstrapInterval::Percentile) {
        out.lo = std::pow(10.0, bootstrap_quantile(theta, tail));
        out.hi = std::pow(10.0, bootstrap_quantile(theta, 1.0 - tail));
        return out;
    }
    // BCa, as the treatments' limits: a side that cannot be formed reads 0 or inf
    const ModelFit* m = model_of(combo, model);
    const double estimate =
        joint_log10_ratio(combo, model, m->fit.coefficients, target, reference, x);
    const double a = ratio_acceleration(combo, model, target, reference, x);
    const BcaInterval iv =
        bca_interval(theta, bca_bias(theta, estimate), a, combo.heterogeneity.confidence);
    out.lo = std::pow(10.0, iv.lo);
    out.hi = std::pow(10.0, iv.hi);
    std::vector<std::string> why;
    auto say = [&](BcaSide side, const std::string& text) {
        if ((iv.lo_side == side || iv.hi_side == side) &&
            std::find(why.begin(), why.end(), text) == why.end())
            why.push_back(text);
    };
    if (iv.lo_side == BcaSide::NoAcceleration || iv.hi_side == BcaSide::NoAcceleration) {
        int failed = 0;
        for (const auto& [b, w] : jackknife_fits(combo, model))
            failed += !(b.size() &&
                        std::isfinite(joint_log10_ratio(combo, model, b, target, reference, x)));
        say(BcaSide::NoAcceleration, std::to_string(failed) +
                                         " of the jackknife's fits failed, so the acceleration "
                                         "cannot be formed");
    }
    say(BcaSide::OneSided, "every resample's estimate lies on one side of the data's");
    say(BcaSide::PastTheResamples,
        "the acceleration carries the adjusted percentile past the "
        "resamples");
    if (!why.empty()) {
        out.note += std::string(out.note.empty() ? "" : "; ") +
                    "the BCa interval leaves a side of the limits unbounded (0 or inf): ";
        for (std::size_t k = 0; k < why.size(); ++k) out.note += (k ? "; " : "") + why[k];
    }
    return out;
}

int ratio_failed_resamples(const CombinedFit& combo) {
    if (!combo.ratio_resamples) return -1;
    RatioResampleCache& cache = *combo.ratio_resamples;
    std::lock_guard lock(cache.mutex);
    if (!cache.fits[0] && !cache.fits[1]) return -1;
    return cache.failed[0] + cache.failed[1];
}

}  // namespace tovarin
