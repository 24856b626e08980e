#include "engine/session/analysis_session.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/glm/engine_error.h"
#include "engine/joint/line_free_ratios.h"
#include "engine/joint/pair_ratios.h"
#include "engine/probit/labels.h"
#include "engine/probit/probit_fit.h"
#include "engine/session/study_columns.h"

namespace tovarin {

std::string analysis_memory_text(const std::string& file, std::size_t rows,
                                 std::size_t treatments) {
    auto count = [](std::size_t k, const char* one, const char* many) {
        return std::to_string(k) + (k == 1 ? one : many);
    };
    std::string text = "not enough memory to analyse " + file + " (" + count(rows, " row", " rows");
    if (treatments != AnalysisOutOfMemory::kUnknown)
        text += ", " + count(treatments, " treatment", " treatments");
    return text + ")";
}

std::string analysis_failure_text(const std::exception& e, const std::string& file,
                                  std::size_t rows, std::size_t treatments) {
    if (const auto* run = dynamic_cast<const AnalysisOutOfMemory*>(&e))
        return analysis_memory_text(file, run->rows, run->treatments);
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return analysis_memory_text(file, rows, treatments);
    return e.what();
}

std::string comparisons_failure_text(const std::string& what) {
    return std::string(COMPARISONS_FAILED) + "\n" + what + "\n\n" + COMPARISONS_TIP;
}

std::optional<std::string> AnalysisSession::store(ProbitRun run) {
    results = std::move(run.results);
    failures = std::move(run.failures);
    tox_df = std::move(run.tox_df);
    const bool rows_left = run.df_parsed && run.df_parsed->rows() > 0;
    df_parsed = std::move(run.df_parsed);
    tcol = std::move(run.tcol);
    method = run.method;
    control_rows = std::move(run.control_rows);
    row_counts = std::move(run.row_counts);
    models.reset();
    add_study_columns(tox_df, results, failures, method, study);
    // treatments estimated without a line are results too
    if (results.empty() && failures.empty())
        return rows_left ? NO_TREATMENT_MESSAGE : NO_ROWS_MESSAGE;
    combo.reset();
    ratios_df.reset();
    adjust_by_g.reset();
    return std::nullopt;
}

std::optional<std::string> AnalysisSession::run_analysis(const DoseTable& df,
                                                         const MethodChoices& choices,
                                                         const Progress& progress) {
    return store(compute_probit_glm(df, choices, progress));
}

std::optional<std::string> AnalysisSession::run_analysis(DoseTable&& df,
                                                         const MethodChoices& choices,
                                                         const Progress& progress) {
    return store(compute_probit_glm(std::move(df), choices, progress));
}

std::optional<std::string> AnalysisSession::comparison_guard() const {
    if (results.size() < 2 || !tcol || !tcol->has_value()) return COMPARISONS_GUARD;
    return std::nullopt;
}

std::optional<std::string> AnalysisSession::ratio_guard() const {
    if (comparison_guard() && !line_free_ratios_only()) return RATIOS_GUARD;
    return std::nullopt;
}

namespace {

bool is_tsk(const TreatmentFailure& f) { return f.estimate && !f.estimate->binomial; }

}  // namespace

bool AnalysisSession::line_free_ratios_only() const {
    if (!comparison_guard() || !tcol || !tcol->has_value()) return false;
    const auto tsk = static_cast<std::size_t>(std::count_if(
        failures.begin(), failures.end(), [](const auto& e) { return is_tsk(e.second); }));
    return tsk > 0 && results.size() + tsk >= 2;
}

const CombinedFit& AnalysisSession::compute_comparisons(bool adjust_by_g) {
    if (!df_parsed || !tcol) throw EngineError("no analysis is held");
    // natural mortality: the joint models take each treatment's control group of the run
    std::map<std::string, std::optional<ControlGroup>> groups;
    // under the WHO rule only the treatments its verdicts corrected bring their groups, by
    // Abbott's formula
    const bool who = method.guideline.kind == Guideline::Who;
    for (const auto& [label, r] : results)
        groups.emplace(label, r.controls && (!who || r.data_corrected) ? std::optional(*r.controls)
                                                                       : std::nullopt);
    const std::optional<LevelControls> controls =
        level_controls(groups, control_rows, who ? NaturalMortality::Abbott : method.natural);
    // the joint models take the fitted treatments' rows only
    std::optional<DoseTable> fitted;
    if (!failures.empty()) fitted = fitted_rows();
    CombinedFit fit = fit_combined_models(fitted ? *fitted : *df_parsed, *tcol, adjust_by_g, method,
                                          controls ? &*controls : nullptr);
    if (!fit.tests) throw EngineError("the combined fit carries no tests");
    // the verdicts say which treatments are corrected
    if (who) fit.control_notes.clear();
    combo = std::move(fit);
    this->adjust_by_g = adjust_by_g;
    return *combo;
}

const RatioTable& AnalysisSession::compute_ratios(const std::string& lcx_text,
                                                  const std::string& ref,
                                                  const Progress& progress) {
    const bool line_free_only = !combo && line_free_ratios_only();
    if ((!combo && !line_free_only) || !tcol) throw EngineError("no comparison is held");
    const std::vector<double> lcx = parse_lcx_list(lcx_text);
    std::string r = ref.empty() ? default_reference() : ref;
    if (line_free_only) {
        // no joint models: a reference that has no LC50 variance is the first that has one
        const auto f = failures.find(r);
        if (!results.count(r) && (f == failures.end() || !is_tsk(f->second)))
            r = default_reference();
        ratios_df = line_free_ratios(results, failures, r, lcx, wald_critical(method.confidence));
        ratio_reference = r;
        ratio_lcx = lcx;
        return *ratios_df;
    }
    if (is_all_pairs(r)) {
        ratios_df = all_pairs_ratios(*tcol, &*combo, lcx, progress);
        ratio_reference = ALL_PAIRS;
    } else {
        // a Spearman–Kärber reference has no line: its ratios are those of the log10 LC50s
        const auto line_free = failures.find(r);
        if (line_free != failures.end() && line_free->second.estimate &&
            !line_free->second.estimate->binomial) {
            ratios_df =
                line_free_ratios(results, failures, r, lcx, wald_critical(method.confidence));
        } else {
            ratios_df = ratios_table(*tcol, &*combo, lcx, r);
            const std::string used = ratios_df->empty() ? r : ratios_df->front().reference;
            for (RatioRow& row :
                 line_free_ratios(results, failures, used, lcx, wald_critical(method.confidence)))
                ratios_df->push_back(std::move(row));
        }
        ratio_reference = r;
    }
    ratio_lcx = lcx;
    return *ratios_df;
}

DoseTable AnalysisSession::fitted_rows() const {
    const Column* labels = *tcol ? df_parsed->column(**tcol) : nullptr;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < df_parsed->rows(); ++i) {
        const std::optional<std::string> label = labels ? label_of(*labels, i) : std::nullopt;
        if (!label || !failures.count(*label)) rows.push_back(i);
    }
    return rows_of(*df_parsed, rows);
}

std::string AnalysisSession::default_reference() const {
    if (!results.empty()) return results.begin()->first;
    for (const auto& [label, f] : failures)
        if (is_tsk(f)) return label;
    return {};
}

std::optional<std::string> AnalysisSession::reference_note(const std::string& ref) const {
    if (!combo || combo->levels.empty() || is_all_pairs(ref)) return std::nullopt;
    const auto& levels = combo->levels;
    if (std::find(levels.begin(), levels.end(), ref) != levels.end()) return std::nullopt;
    // a Spearman–Kärber treatment is a reference of the ratios of log10 LC50s
    if (const auto f = failures.find(ref);
        f != failures.end() && f->second.estimate && !f->second.estimate->binomial)
        return std::nullopt;
    return "Note: \"" + ref + "\" is not a treatment; the reference is \"" + levels.front() + "\".";
}

}  // namespace tovarin
