#include "engine/session/observed_expected.h"

#include <cmath>
#include <limits>

#include "engine/probit/controls.h"
#include "engine/probit/probit_fit.h"

namespace tovarin {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double value_at(const Column& c, std::size_t r) {
    if (c.kind == ColumnKind::Integer) return static_cast<double>(c.ints[r]);
    return c.reals[r];
}

// The linear predictor of each row: the design times the coefficients, an aliased column's
// (not a number) counting as 0, as R's predict does.
std::vector<double> linear_predictor(const TreatmentResult& r) {
    const TreatmentDesign d = treatment_design(*r.cleaned, r.rows);
    const GlmFit& fit = r.fit;
    Eigen::VectorXd beta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(d.columns.size()));
    for (std::size_t j = 0; j < d.columns.size(); ++j) {
        const int k = fit.index_of(d.columns[j]);
        if (k >= 0 && std::isfinite(fit.coefficients[k]))
            beta[static_cast<Eigen::Index>(j)] = fit.coefficients[k];
    }
    Eigen::VectorXd eta;
    if (d.rows)
        glm::multiply(*d.rows, beta, eta);
    else
        eta = d.X * beta;
    return std::vector<double>(eta.data(), eta.data() + eta.size());
}

double control_mortality(const TreatmentResult& r) {
    if (r.natural_mortality) return r.natural_mortality->first;
    return r.controls ? r.controls->mortality() : 0.0;
}

}  // namespace

bool has_corrected_column(const TreatmentResult& r) { return r.data_corrected; }

std::vector<ObservedRow> observed_rows(const TreatmentResult& r) {
    std::vector<ObservedRow> out;
    if (!r.cleaned || r.rows.empty() || r.fit.coefficients.size() == 0) return out;
    const Column* dose = r.cleaned->column("dose");
    const Column* n = r.cleaned->column("n");
    const Column* dead = r.cleaned->column("dead");
    if (!dose || !n || !dead) return out;
    const std::vector<double> eta = linear_predictor(r);
    const double C = r.data_corrected ? control_mortality(r) : 0.0;
    out.reserve(r.rows.size());
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const std::size_t k = r.rows[i];
        ObservedRow row;
        row.dose = value_at(*dose, k);
        row.n = value_at(*n, k);
        row.dead = value_at(*dead, k);
        row.observed = row.dead / row.n;
        row.corrected = r.data_corrected ? abbott_dead(row.dead, row.n, C) / row.n : NaN;
        // 1 - P from the upper tail, so a P near 1 keeps its digits
        const double upper = (1.0 - C) * r.link.upper(eta[i]);
        row.expected = r.data_corrected ? C + (1.0 - C) * r.link.cdf(eta[i]) : r.link.cdf(eta[i]);
        row.expected_dead = row.n * row.expected;
        row.residual = (row.dead - row.expected_dead) / std::sqrt(row.n * row.expected * upper);
        row.flagged = std::abs(row.residual) > RESIDUAL_FLAG_LIMIT;
        out.push_back(row);
    }
    return out;
}

std::string residual_flag_text(const ObservedRow& row) {
    return row.flagged ? "|r| > 2" : std::string();
}

std::vector<std::string> observed_headings(bool corrected) {
    std::vector<std::string> h{"Dose", "n", "Dead", "Observed"};
    if (corrected) h.push_back("Corrected");
    for (const char* s : {"Expected", "Expected dead", "Pearson residual", "Flag"}) h.push_back(s);
    return h;
}

}  // namespace tovarin
