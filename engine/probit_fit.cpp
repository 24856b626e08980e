#include "engine/probit_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/distributions.h"
#include "engine/engine_error.h"
#include "engine/labels.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kZ95 = 1.96;

std::vector<double> gather(const Column& c, const std::vector<std::size_t>& rows) {
    std::vector<double> out(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) out[k] = c.reals[rows[k]];
    return out;
}

ParamRow param_row(const char* name, double est, double se, double var) {
    ParamRow row;
    row.parameter = name;
    row.df = 1;
    row.estimate = est;
    row.std_error = se;
    row.low = est - kZ95 * se;
    row.high = est + kZ95 * se;
    std::tie(row.chi_square, row.p) = wald_chi2_and_p(est, var);
    return row;
}

std::int64_t whole_trials(double sum_n) {
    constexpr double kMax = 9.2e18;  // below the largest int64
    if (!(sum_n < kMax)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(sum_n));
}

}  // namespace

std::pair<double, double> wald_chi2_and_p(double est, double var) {
    if (std::isnan(var) || var <= 0) return {kNaN, kNaN};
    const double chi = est * est / var;
    return {chi, chi2_sf(chi, 1)};
}

TreatmentDesign treatment_design(const DoseTable& cleaned, const std::vector<std::size_t>& rows) {
    const std::vector<double> x = gather(*cleaned.column("log10dose"), rows);
    const Eigen::Index n = static_cast<Eigen::Index>(rows.size());
    TreatmentDesign d;

    std::vector<std::string> rep_labels;
    std::set<std::string> levels;
    if (const Column* rep = cleaned.column("replicate")) {
        rep_labels.reserve(rows.size());
        std::set<std::string> present;
        for (std::size_t r : rows) {
            auto label = label_of(*rep, r);
            if (label) present.insert(*label);
            rep_labels.push_back(label ? *label : "nan");
        }
        if (present.size() > 1) levels.insert(rep_labels.begin(), rep_labels.end());
    }

    if (!levels.empty()) {
        // the first label is the reference level and gets no column
        std::vector<std::string> others(std::next(levels.begin()), levels.end());
        d.columns = {"const", "log10dose"};
        for (const auto& l : others) d.columns.push_back("rep_" + l);
        d.X = Eigen::MatrixXd::Zero(n, static_cast<Eigen::Index>(d.columns.size()));
        for (Eigen::Index i = 0; i < n; ++i) {
            d.X(i, 0) = 1.0;
            d.X(i, 1) = x[i];
            const auto it = std::lower_bound(others.begin(), others.end(), rep_labels[i]);
            if (it != others.end() && *it == rep_labels[i]) d.X(i, 2 + (it - others.begin())) = 1.0;
        }
        return d;
    }

    const bool one_dose =
        n > 0 && std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; });
    if (one_dose && x[0] != 0.0) {
        d.columns = {"log10dose"};
        d.X = Eigen::Map<const Eigen::VectorXd>(x.data(), n);
        return d;
    }
    d.columns = {"const", "log10dose"};
    d.X.resize(n, 2);
    d.X.col(0).setOnes();
    d.X.col(1) = Eigen::Map<const Eigen::VectorXd>(x.data(), n);
    return d;
}

double heterogeneity_factor(const GlmFit& fit) {
    if (!(fit.df_resid > 0)) return 1.0;
    return fit.pearson_chi2 / fit.df_resid;
}

TreatmentResult fit_treatment(const std::string& label, const DoseTable& cleaned,
                              const std::vector<std::size_t>& rows) {
    try {
        const std::vector<double> dose = gather(*cleaned.column("dose"), rows);
        const std::vector<double> n = gather(*cleaned.column("n"), rows);
        const std::vector<double> dead = gather(*cleaned.column("dead"), rows);
        const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
        Eigen::VectorXd y(m), w(m);
        for (Eigen::Index i = 0; i < m; ++i) {
            y[i] = dead[i] / n[i];
            w[i] = n[i];
        }

        TreatmentDesign design = treatment_design(cleaned, rows);
        if (design.columns.size() < 2)
            throw EngineError(
                "all its doses are equal, so no slope can be estimated; each treatment needs at "
                "least two distinct doses");

        TreatmentResult r;
        r.treatment = label;
        r.n_obs = m;
        double sum_n = 0;
        for (double v : n) sum_n += v;
        r.trials = whole_trials(sum_n);
        r.fit = fit_probit_glm(y, design.X, design.columns, w);

        // inflate by the heterogeneity factor only when it exceeds 1
        r.g = heterogeneity_factor(r.fit);
        Eigen::MatrixXd V = r.fit.covariance;
        Eigen::VectorXd se = r.fit.std_errors;
        if (r.g > 1.0) {
            V *= r.g;
            se *= std::sqrt(r.g);
        }
        r.b0 = r.fit.coefficients[0];
        r.b1 = r.fit.coefficients[1];
        r.params_table[0] = param_row("Intercept", r.b0, se[0], V(0, 0));
        r.params_table[1] = param_row("Log10(dose)", r.b1, se[1], V(1, 1));

        std::vector<double> distinct = dose;
        std::sort(distinct.begin(), distinct.end());
        const auto k = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
        r.gof_df = static_cast<int>(std::max<std::ptrdiff_t>(k - 2, 1));
        r.loglik = r.fit.loglik;
        r.pearson_chi2 = r.fit.pearson_chi2;
        r.gof_p_pearson = chi2_sf(r.pearson_chi2, r.gof_df);
        r.lr_stat = r.fit.deviance;
        r.gof_p_lr = chi2_sf(r.lr_stat, r.gof_df);
        r.fit_ok = !std::isnan(r.gof_p_pearson) && r.gof_p_pearson > 0.05;

        lc_tables(r.b0, r.b1, V(0, 0), V(0, 1), V(1, 1), r.lc_table_log, r.lc_table_dose);
        r.LC50 = pick(0.5, r.lc_table_dose);
        r.LC90 = pick(0.9, r.lc_table_dose);

        std::vector<bool> keep(cleaned.rows(), false);
        for (std::size_t row : rows) keep[row] = true;
        r.data = cleaned.filtered(keep);
        return r;
    } catch (const EngineError& e) {
        throw EngineError("Treatment '" + label + "': " + e.what());
    }
}

}  // namespace tovarin
