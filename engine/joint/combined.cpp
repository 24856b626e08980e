#include "engine/joint/combined.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/joint/ratio_bootstrap.h"
#include "engine/probit/control_notes.h"
#include "engine/probit/labels.h"
#include "engine/probit/natural_fit.h"
#include "engine/probit/probit_clean.h"

namespace tovarin {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const Column& required_column(const DoseTable& df, const std::string& name) {
    const Column* c = df.column(name);
    if (!c) throw EngineError("The cleaned table has no column '" + name + "'.");
    return *c;
}

// The rows that survive the cleaning of n, dead and log10dose: their numbers and level codes.
struct CleanRows {
    std::shared_ptr<JointRows> rows = std::make_shared<JointRows>();
    std::vector<std::string> levels;  // sorted
};

CleanRows clean_rows(const DoseTable& df, const std::string& tcol) {
    const Column& tc = required_column(df, tcol);
    const std::vector<double> n = numeric_values(required_column(df, "n"));
    const std::vector<double> dead = numeric_values(required_column(df, "dead"));
    const std::vector<double> x = numeric_values(required_column(df, "log10dose"));
    CleanRows out;
    JointRows& rows = *out.rows;
    std::unordered_map<std::string, int> code_of;  // codes in order of appearance first
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (std::isnan(n[i]) || std::isnan(dead[i]) || std::isnan(x[i])) continue;
        if (!(n[i] > 0 && dead[i] >= 0 && dead[i] <= n[i])) continue;
        rows.n.push_back(n[i]);
        rows.dead.push_back(dead[i]);
        rows.log10dose.push_back(x[i]);
        const auto [it, fresh] =
            code_of.try_emplace(label_of(tc, i).value_or("nan"), static_cast<int>(code_of.size()));
        if (fresh) out.levels.push_back(it->first);
        rows.level.push_back(it->second);
    }
    // renumber the codes in the sorted order of the levels
    std::vector<int> order(out.levels.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = static_cast<int>(c);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return out.levels[a] < out.levels[b]; });
    std::vector<int> sorted_code(order.size());
    std::vector<std::string> sorted(order.size());
    for (std::size_t s = 0; s < order.size(); ++s) {
        sorted_code[order[s]] = static_cast<int>(s);
        sorted[s] = std::move(out.levels[order[s]]);
    }
    for (int& c : rows.level) c = sorted_code[c];
    out.levels = std::move(sorted);
    return out;
}

// Design of one joint model: const, log10dose, then the dummies and interactions asked for.
ModelFit design(const CleanRows& rows, bool dummies, bool interactions) {
    ModelFit m;
    const auto& levels = rows.levels;
    m.fit.columns = {"const", "log10dose"};
    const std::size_t extra = levels.empty() ? 0 : levels.size() - 1;
    if (dummies)
        for (std::size_t j = 1; j <= extra; ++j) m.fit.columns.push_back("tr_" + levels[j]);
    if (interactions)
        for (std::size_t j = 1; j <= extra; ++j)
            m.fit.columns.push_back("tr_" + levels[j] + ":log10dose");
    m.X = JointDesign(rows.rows, static_cast<int>(levels.size()), dummies, interactions);
    return m;
}

// Wide designs through their row lists; the others (a few columns) as a dense matrix.
bool fit_sparse(const JointDesign& X) {
    return glm::row_lists_pay(X.rows(), X.cols(), X.nonzeros());
}

// Each row's control group (-1: none) from its level's.
std::vector<int> row_groups(const CleanRows& rows, const LevelControls& controls) {
    std::vector<int> of_level(rows.levels.size(), -1);
    for (std::size_t l = 0; l < rows.levels.size(); ++l)
        if (const auto it = controls.group_of.find(rows.levels[l]); it != controls.group_of.end())
            of_level[l] = it->second;
    std::vector<int> out(rows.rows->level.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = of_level[rows.rows->level[i]];
    return out;
}

void fit_model(ModelFit& m, const CleanRows& rows, const char* which, Link link,
               const LevelControls* controls) {
    const std::vector<double>& n = rows.rows->n;
    const std::vector<double>& dead = rows.rows->dead;
    const auto rows_n = static_cast<Eigen::Index>(n.size());
    Eigen::VectorXd y(rows_n), w(rows_n);
    for (Eigen::Index i = 0; i < rows_n; ++i) {
        y[i] = dead[i] / n[i];
        w[i] = n[i];
    }
    if (rows_n == 0) throw EngineError(std::string(which) + " model fit failed: no rows to fit.");
    std::vector<std::string> columns = m.fit.columns;
    try {
        if (controls) {
            NaturalRows natural;
            natural.y = std::move(y);
            natural.w = std::move(w);
            natural.X = m.X.sparse_rows();
            natural.group = row_groups(rows, *controls);
            natural.controls = controls->groups;
            NaturalModelFit f = fit_natural_model(natural, columns, link);
            m.fit = std::move(f.fit);
            m.natural_C = std::move(f.C);
            m.natural_se_C = std::move(f.se_C);
        } else {
            m.fit = fit_sparse(m.X) ? fit_binomial_glm(y, m.X.sparse_rows(), columns, w, link)
                                    : fit_binomial_glm(y, m.X.dense(), columns, w, link);
        }
    } catch (const std::exception& e) {
        throw EngineError(std::string(which) + " model fit failed: " + e.what());
    }
    m.fit.columns = std::move(columns);
}

}  // namespace

std::pair<double, double> lrt(const GlmFit& fit_big, const GlmFit& fit_small, int df_diff,
                              double g) {
    double D = fit_small.deviance - fit_big.deviance;
    if (D < 0) D = 0.0;
    if (g > 1.0) D /= g;
    const double p = df_diff > 0 ? chi2_sf(D, df_diff) : NaN;
    return {D, p};
}

CombinedFit fit_combined_models(const DoseTable& df, const std::optional<std::string>& tcol,
                                bool adjust_by_g, const MethodChoices& method,
                                const LevelControls* controls) {
    CombinedFit out;
    out.link = method.link;
    out.limits = method.limits;
    if (!tcol) return out;

    const CleanRows rows = clean_rows(df, *tcol);
    out.levels = rows.levels;
    const int k = static_cast<int>(out.levels.size());
    for (int j = 1; j < k; ++j) out.dummies_cols.push_back("tr_" + out.levels[j]);
    // a level without a control group has P = F(line) among levels with C
    std::map<std::string, bool> has_controls;
    for (const auto& level : out.levels)
        has_controls.emplace(level, controls && controls->group_of.count(level) > 0);
    out.control_notes = control_notes(has_controls, method.natural);

    ModelFit full = design(rows, true, true);
    ModelFit parallel = design(rows, true, false);
    ModelFit common = design(rows, false, false);

    fit_model(full, rows, "Full", method.link, controls);
    out.g = full.fit.df_resid > 0 ? full.fit.pearson_chi2 / full.fit.df_resid : 1.0;
    // estimated natural mortality makes the control rows observations of the models
    double observations = static_cast<double>(rows.rows->n.size());
    if (controls)
        for (const NaturalControls& c : controls->groups)
            if (!c.fixed) observations += static_cast<double>(c.n.size());
    out.heterogeneity = heterogeneity_for(method, full.fit, observations);
    fit_model(parallel, rows, "Parallel", method.link, controls);
    fit_model(common, rows, "Common", method.link, controls);

    // fiducial limits: the full fit's h when Finney's rule applies it, in place of g
    const double factor =
        method.limits == LimitsMethod::Fiducial ? out.heterogeneity.covariance_scale() : out.g;
    const double h = adjust_by_g ? factor : 1.0;
    CombinedTests tests;
    tests.parallelism.df = k - 1;
    std::tie(tests.parallelism.D, tests.parallelism.p) =
        lrt(full.fit, parallel.fit, tests.parallelism.df, h);
    tests.equality.df = 2 * (k - 1);
    std::tie(tests.equality.D, tests.equality.p) = lrt(full.fit, common.fit, tests.equality.df, h);
    out.tests = tests;

    if (method.limits == LimitsMethod::Bootstrap) {
        // the ratios' limits resample these models when they are first asked for
        out.boot_resamples = method.boot_resamples;
        out.boot_seed = method.boot_seed;
        out.boot_by = method.boot_by;
        out.boot_interval = method.boot_interval;
        if (controls) out.controls = std::make_shared<const LevelControls>(*controls);
        out.ratio_resamples = std::make_shared<RatioResampleCache>();
    }
    // the ratios' profiles fit the models again with these control groups
    if (method.limits == LimitsMethod::Profile && controls)
        out.controls = std::make_shared<const LevelControls>(*controls);
    out.models.emplace("full", std::move(full));
    out.models.emplace("parallel", std::move(parallel));
    out.models.emplace("common", std::move(common));
    return out;
}

}  // namespace tovarin
