#include "engine/session/numeric_sheets.h"

#include <cmath>

#include "engine/probit/bootstrap_limits.h"
#include "engine/session/observed_expected.h"
#include "engine/session/result_texts.h"

namespace tovarin {

namespace {

constexpr const char* DECIMALS = "0.0000";
constexpr const char* WHOLE = "0";
constexpr const char* LOG_DOSE = "0.00000";
// doses run from 1e-9 to 1e6: General keeps the digits of each
constexpr const char* DOSE = "General";
constexpr const char* TEXT = "";

SheetCell number(double v) {
    if (std::isnan(v)) return std::monostate{};
    return v;
}

std::string method_text(const TreatmentResult& r) {
    if (!r.method_reason.empty()) return r.method_reason.text();
    return std::string(r.link.label()) + ", " +
           (r.bootstrap ? bootstrap_limits_label(r.bootstrap->by, r.bootstrap->interval)
                        : std::string(limits_label(r.limits)));
}

NumericSheet estimates(const std::map<std::string, TreatmentResult>& results,
                       const TreatmentFailures& failures) {
    NumericSheet s{"Estimates",
                   {{"Treatment", TEXT},
                    {"Method", TEXT},
                    {"Observations", WHOLE},
                    {"Trials", WHOLE},
                    {"Intercept", DECIMALS},
                    {"Intercept SE", DECIMALS},
                    {"Slope", DECIMALS},
                    {"Slope SE", DECIMALS},
                    {"LC50", DOSE},
                    {"LC50 lower", DOSE},
                    {"LC50 upper", DOSE},
                    {"LC90", DOSE},
                    {"LC90 lower", DOSE},
                    {"LC90 upper", DOSE},
                    {"Pearson chi-square", DECIMALS},
                    {"Pearson p", DECIMALS},
                    {"LR chi-square", DECIMALS},
                    {"LR p", DECIMALS},
                    {"DF", WHOLE},
                    {"h (chi-square / DF)", DECIMALS}},
                   {}};
    // label order, a treatment without a line where its row would be
    std::map<std::string, std::vector<SheetCell>> rows;
    for (const auto& [label, r] : results) {
        const ParamRow& a = r.params_table[0];
        const ParamRow& b = r.params_table[1];
        rows[label] = {label,
                       method_text(r),
                       double(r.n_obs),
                       double(r.trials),
                       number(a.estimate),
                       number(a.std_error),
                       number(b.estimate),
                       number(b.std_error),
                       number(r.LC50[0]),
                       number(r.LC50[1]),
                       number(r.LC50[2]),
                       number(r.LC90[0]),
                       number(r.LC90[1]),
                       number(r.LC90[2]),
                       number(r.pearson_chi2),
                       number(r.gof_p_pearson),
                       number(r.lr_stat),
                       number(r.gof_p_lr),
                       double(r.gof_df),
                       number(r.gof_df > 0 ? r.pearson_chi2 / r.gof_df : std::nan(""))};
    }
    for (const auto& [label, f] : failures) {
        std::vector<SheetCell> row(s.columns.size());
        row[0] = label;
        row[1] = f.estimate ? f.method_reason : "not fitted: " + f.reason;
        row[2] = double(f.n_obs);
        row[3] = double(f.trials);
        if (f.estimate)
            for (int k = 0; k < 3; ++k) row[8 + k] = number(f.estimate->LC50[k]);
        rows[label] = std::move(row);
    }
    for (auto& [label, row] : rows) s.rows.push_back(std::move(row));
    return s;
}

NumericSheet lc_table(const std::map<std::string, TreatmentResult>& results) {
    NumericSheet s{"LC table",
                   {{"Treatment", TEXT},
                    {"Level (%)", "0.00##"},
                    {"Dose", DOSE},
                    {"Lower", DOSE},
                    {"Upper", DOSE},
                    {"Log10 dose", LOG_DOSE},
                    {"Log10 lower", LOG_DOSE},
                    {"Log10 upper", LOG_DOSE}},
                   {}};
    for (const auto& [label, r] : results) {
        const LcTables lc = lc_tables_of(r);
        for (std::size_t k = 0; k < lc.dose.size() && k < lc.log.size(); ++k) {
            const LcRow& d = lc.dose[k];
            const LcRow& l = lc.log[k];
            s.rows.push_back({label, 100.0 * d.p, number(d.value), number(d.ci_lo), number(d.ci_hi),
                              number(l.value), number(l.ci_lo), number(l.ci_hi)});
        }
    }
    return s;
}

NumericSheet comparisons(const CombinedFit* combo) {
    NumericSheet s{"Comparisons",
                   {{"Test", TEXT},
                    {"df", WHOLE},
                    {"Chi-square", DECIMALS},
                    {"p", DECIMALS},
                    {"Decision", TEXT}},
                   {}};
    if (!combo || !combo->tests) return s;
    const std::pair<const char*, const LrtTest*> tests[] = {
        {PARALLELISM_TEST, &combo->tests->parallelism}, {EQUALITY_TEST, &combo->tests->equality}};
    for (const auto& [name, t] : tests) {
        const TextRow texts = comparison_row(name, *t);
        s.rows.push_back(
            {std::string(name), double(t->df), number(t->D), number(t->p), texts.back()});
    }
    return s;
}

NumericSheet ratios_sheet(const RatioTable* ratios) {
    NumericSheet s{"Ratios",
                   {{"LCx", WHOLE},
                    {"Reference", TEXT},
                    {"Target", TEXT},
                    {"Ratio", DECIMALS},
                    {"Lower", DECIMALS},
                    {"Upper", DECIMALS},
                    {"Method", TEXT},
                    {"Note", TEXT}},
                   {}};
    if (!ratios) return s;
    for (const RatioRow& r : *ratios)
        s.rows.push_back({double(r.lcx), r.reference, r.target, number(r.ratio), number(r.ci_lo),
                          number(r.ci_hi), r.method, ratio_note_text(r)});
    return s;
}

NumericSheet observed(const std::map<std::string, TreatmentResult>& results) {
    NumericSheet s{"Observed",
                   {{"Treatment", TEXT},
                    {"Dose", DOSE},
                    {"n", WHOLE},
                    {"Dead", DOSE},
                    {"Observed", DECIMALS},
                    {"Corrected", DECIMALS},
                    {"Expected", DECIMALS},
                    {"Expected dead", DECIMALS},
                    {"Pearson residual", DECIMALS},
                    {"Flag", TEXT}},
                   {}};
    for (const auto& [label, r] : results)
        for (const ObservedRow& o : observed_rows(r))
            s.rows.push_back({label, number(o.dose), number(o.n), number(o.dead),
                              number(o.observed), number(o.corrected), number(o.expected),
                              number(o.expected_dead), number(o.residual), residual_flag_text(o)});
    return s;
}

}  // namespace

NumericSheets numeric_sheets(const std::map<std::string, TreatmentResult>& results,
                             const TreatmentFailures& failures, const CombinedFit* combo,
                             const RatioTable* ratios) {
    NumericSheets out;
    out.push_back(estimates(results, failures));
    out.push_back(lc_table(results));
    out.push_back(comparisons(combo));
    out.push_back(ratios_sheet(ratios));
    out.push_back(observed(results));
    return out;
}

}  // namespace tovarin
