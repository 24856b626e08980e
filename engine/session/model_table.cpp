#include "engine/session/model_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/glm/distributions.h"
#include "engine/probit/number_format.h"
#include "engine/probit/probit.h"
#include "engine/session/observed_expected.h"

namespace tovarin {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// log of the binomial probability of `dead` of `n` at P, its coefficient included.
double binomial_log(double dead, double n, double P) {
    double ll = std::lgamma(n + 1.0) - std::lgamma(dead + 1.0) - std::lgamma(n - dead + 1.0);
    if (dead > 0) ll += dead * std::log(P);
    if (dead < n) ll += (n - dead) * std::log1p(-P);
    return ll;
}

// One treatment's fitted model: its rows and, when it has any, its control rows.
ModelRow fitted_row(const TreatmentResult& r, const std::vector<ControlRow>& control_rows,
                    bool natural) {
    ModelRow row;
    row.treatment = r.treatment;
    row.link = r.link;
    row.natural = natural;
    double ll = 0, largest = 0;
    for (const ObservedRow& o : observed_rows(r)) {
        ll += binomial_log(o.dead, o.n, o.expected);
        largest = std::max(largest, std::abs(o.residual));
    }
    if (r.controls) {
        // without natural mortality a control row has P = 0
        const double C = natural && r.natural_mortality ? r.natural_mortality->first : 0.0;
        for (const std::size_t k : r.controls->rows)
            ll += binomial_log(control_rows[k].dead, control_rows[k].n, C);
    }
    row.loglik = ll;
    row.parameters = static_cast<int>(r.fit.coefficients.size()) + (natural ? 1 : 0);
    row.pearson_chi2 = r.pearson_chi2;
    row.pearson_df = r.gof_df;
    row.pearson_p = r.gof_p_pearson;
    row.max_residual = largest;
    row.LC50 = r.LC50;
    row.limits_absent = r.limits_absent;
    return row;
}

// AIC, its difference from the smallest and Akaike's weights over the fitted rows.
void rank_models(std::vector<ModelRow>& rows) {
    double best = kInf;
    for (ModelRow& m : rows) {
        if (!m.failure.empty()) continue;
        m.aic = std::isfinite(m.loglik) ? -2.0 * m.loglik + 2.0 * m.parameters : kInf;
        best = std::min(best, m.aic);
    }
    double total = 0;
    for (ModelRow& m : rows) {
        if (!m.failure.empty()) continue;
        m.delta_aic = std::isfinite(best) ? m.aic - best : kInf;
        m.weight = std::isfinite(m.delta_aic) ? std::exp(-0.5 * m.delta_aic) : 0.0;
        total += m.weight;
    }
    for (ModelRow& m : rows)
        if (m.failure.empty()) m.weight = total > 0 ? m.weight / total : 0.0;
}

bool held_model(const MethodChoices& held, const ModelRow& m, bool has_controls) {
    if (m.link != held.link || held.natural == NaturalMortality::Abbott) return false;
    const bool estimated = held.natural == NaturalMortality::Estimate && has_controls;
    return m.natural == estimated;
}

}  // namespace

ModelTable model_table(const DoseTable& df, const MethodChoices& held, const Progress& progress) {
    ModelTable out;
    out.confidence = held.confidence;
    struct Model {
        Link link;
        bool natural;
    };
    std::vector<Model> models;
    for (bool natural : {false, true})
        for (const Link& link : Link::all()) models.push_back({link, natural});

    // per treatment, its rows in the order of `models`; which treatments have controls
    std::map<std::string, std::vector<ModelRow>> by_treatment;
    std::map<std::string, bool> has_controls;
    std::size_t done = 0;
    for (const Model& model : models) {
        MethodChoices m = held;
        m.link = model.link;
        m.natural = model.natural ? NaturalMortality::Estimate : NaturalMortality::Ignore;
        m.on_failure = OnFailure::Continue;
        m.estimation = EstimationMethod::Ml;
        m.trim.reset();
        m.guideline = {};
        m.lc_levels.clear();
        if (progress) progress(done++, models.size());
        if (model.natural && std::none_of(has_controls.begin(), has_controls.end(),
                                          [](const auto& t) { return t.second; }))
            continue;
        ProbitRun run;
        try {
            run = compute_probit_glm(df, m);
        } catch (const std::exception& e) {
            for (auto& [label, rows] : by_treatment)
                if (!model.natural || has_controls[label]) {
                    ModelRow row;
                    row.treatment = label;
                    row.link = model.link;
                    row.natural = model.natural;
                    row.failure = e.what();
                    rows.push_back(row);
                }
            continue;
        }
        for (const auto& [label, r] : run.results) {
            if (!model.natural) has_controls[label] = r.controls != nullptr;
            if (model.natural && !r.controls) continue;
            by_treatment[label].push_back(fitted_row(r, run.control_rows, model.natural));
        }
        for (const auto& [label, f] : run.failures) {
            if (model.natural && !has_controls[label]) continue;
            ModelRow row;
            row.treatment = label;
            row.link = model.link;
            row.natural = model.natural;
            row.failure = f.reason;
            by_treatment[label].push_back(row);
        }
    }
    if (progress) progress(models.size(), models.size());

    // the sum of the separate fits: with natural mortality, each treatment with controls by
    // its model with C and the others by theirs without
    std::vector<ModelRow> overall;
    for (const Model& model : models) {
        if (model.natural && std::none_of(has_controls.begin(), has_controls.end(),
                                          [](const auto& t) { return t.second; }))
            continue;
        ModelRow sum;
        sum.treatment = MODELS_OVERALL;
        sum.link = model.link;
        sum.natural = model.natural;
        for (const auto& [label, rows] : by_treatment) {
            const bool natural = model.natural && has_controls[label];
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const ModelRow& r) {
                return r.link == model.link && r.natural == natural;
            });
            if (it == rows.end() || !it->failure.empty()) {
                sum.failure = "treatment '" + label + "' could not be fitted";
                break;
            }
            sum.loglik += it->loglik;
            sum.parameters += it->parameters;
            sum.pearson_chi2 += it->pearson_chi2;
            sum.pearson_df += it->pearson_df;
            sum.max_residual = std::max(sum.max_residual, it->max_residual);
        }
        if (sum.failure.empty()) sum.pearson_p = chi2_sf(sum.pearson_chi2, sum.pearson_df);
        overall.push_back(sum);
    }
    for (auto& [label, rows] : by_treatment) {
        rank_models(rows);
        for (ModelRow& row : rows) row.held = held_model(held, row, has_controls[label]);
        out.rows.insert(out.rows.end(), rows.begin(), rows.end());
    }
    if (by_treatment.size() > 1) {
        rank_models(overall);
        const bool any_controls = std::any_of(has_controls.begin(), has_controls.end(),
                                              [](const auto& t) { return t.second; });
        for (ModelRow& row : overall) row.held = held_model(held, row, any_controls);
        out.rows.insert(out.rows.end(), overall.begin(), overall.end());
    }
    return out;
}

std::string model_name(const ModelRow& row) {
    return std::string(row.link.name()) + (row.natural ? " + C" : "");
}

std::vector<std::string> model_headings(double confidence) {
    return {
        "Treatment", "Model",     "LogLik",         "Parameters",
        "AIC",       "\u0394AIC", "Akaike weight",  "Pearson \u03c7\u00b2",
        "DF",        "p",         "Max |residual|", "LC50 (" + percent_text(confidence) + "% CI)",
        "Note"};
}

std::vector<std::string> model_cells(const ModelRow& row) {
    std::vector<std::string> cells{row.treatment, model_name(row)};
    if (!row.failure.empty()) {
        for (int i = 0; i < 10; ++i) cells.emplace_back("NA");
        cells.push_back(row.failure);
        return cells;
    }
    cells.push_back(fmt_g(row.loglik, 6));
    cells.push_back(std::to_string(row.parameters));
    cells.push_back(fmt_g(row.aic, 6));
    cells.push_back(fmt_f(row.delta_aic, 2));
    cells.push_back(fmt_f(row.weight, 3));
    cells.push_back(fmt_g(row.pearson_chi2, 4));
    cells.push_back(std::to_string(row.pearson_df));
    cells.push_back(fmt_p(row.pearson_p));
    cells.push_back(fmt_g(row.max_residual, 4));
    if (row.LC50) {
        const auto& v = *row.LC50;
        cells.push_back(fmt_g(v[0], 4) + " (" + lc_limit_text(v[1], row.limits_absent) + "\u2013" +
                        lc_limit_text(v[2], row.limits_absent) + ")");
    } else {
        cells.emplace_back("");
    }
    std::string note;
    if (row.held) note = "held run's model";
    if (!std::isfinite(row.loglik)) {
        if (!note.empty()) note += "; ";
        note += "control deaths impossible without natural mortality";
    }
    cells.push_back(note);
    return cells;
}

NumericSheet models_sheet(const ModelTable& table) {
    constexpr const char* DECIMALS = "0.0000";
    constexpr const char* WHOLE = "0";
    constexpr const char* DOSE = "General";
    const std::string level = percent_text(table.confidence) + "% ";
    NumericSheet s{"Models",
                   {{"Treatment", ""},
                    {"Model", ""},
                    {"Link", ""},
                    {"Natural mortality", ""},
                    {"Log-likelihood", DECIMALS},
                    {"Parameters", WHOLE},
                    {"AIC", DECIMALS},
                    {"Delta AIC", DECIMALS},
                    {"Akaike weight", DECIMALS},
                    {"Pearson chi-square", DECIMALS},
                    {"DF", WHOLE},
                    {"Pearson p", DECIMALS},
                    {"Max |Pearson residual|", DECIMALS},
                    {"LC50", DOSE},
                    {"LC50 " + level + "lower", DOSE},
                    {"LC50 " + level + "upper", DOSE},
                    {"Held run's model", ""},
                    {"Note", ""}},
                   {}};
    auto number = [](double v) -> SheetCell {
        if (!std::isfinite(v)) return std::monostate{};
        return v;
    };
    for (const ModelRow& m : table.rows) {
        std::vector<SheetCell> row{m.treatment, model_name(m), std::string(m.link.name()),
                                   std::string(m.natural ? "estimated" : "none")};
        const bool fitted = m.failure.empty();
        for (double v : {m.loglik, double(m.parameters), m.aic, m.delta_aic, m.weight,
                         m.pearson_chi2, double(m.pearson_df), m.pearson_p, m.max_residual})
            row.push_back(fitted ? number(v) : SheetCell{});
        for (int k = 0; k < 3; ++k)
            row.push_back(fitted && m.LC50 ? number((*m.LC50)[k]) : SheetCell{});
        row.push_back(std::string(m.held ? "yes" : ""));
        const std::vector<std::string> cells = model_cells(m);
        row.push_back(fitted ? cells.back() : m.failure);
        s.rows.push_back(std::move(row));
    }
    return s;
}

}  // namespace tovarin
