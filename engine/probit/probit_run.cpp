#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/probit/control_notes.h"
#include "engine/probit/control_validity.h"
#include "engine/probit/controls.h"
#include "engine/probit/method_cascade.h"
#include "engine/probit/probit.h"
#include "engine/probit/probit_clean.h"
#include "engine/probit/probit_fit.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

NaturalControls natural_controls(const std::vector<ControlRow>& rows, const ControlGroup& g,
                                 bool fixed) {
    NaturalControls c;
    c.fixed = fixed;
    for (std::size_t i : g.rows) {
        c.dead.push_back(rows[i].dead);
        c.n.push_back(rows[i].n);
    }
    return c;
}

// One treatment under the natural-mortality choice, fitted on its original counts. Its rows as
// the plot and the report show them (treatment_data) are corrected by the controls'
// mortality, or by the estimated one; the cleaned table keeps the original counts, which the
// joint models fit with the same control groups.
TreatmentResult fit_corrected_or_not(const std::string& label, const CleanedTable& cleaned,
                                     const std::vector<std::size_t>& rows,
                                     const ControlGroup* group, const MethodChoices& method) {
    const NaturalMortality natural = method.natural;
    if (!group || natural == NaturalMortality::Ignore) {
        TreatmentResult r = fit_treatment(label, cleaned.table, rows, method);
        if (group) r.controls = std::make_shared<const ControlGroup>(*group);
        return r;
    }
    if (natural == NaturalMortality::Abbott) {
        const double C = group->mortality();
        if (C >= 1.0)
            throw EngineError("Treatment '" + label +
                              "': every control subject died, so Abbott's correction cannot be "
                              "applied");
        // the line by maximum likelihood on the original counts with C fixed; the data the
        // outputs show are corrected by Abbott's formula
        const NaturalControls controls = natural_controls(cleaned.controls, *group, true);
        TreatmentResult r = fit_treatment(label, cleaned.table, rows, method, &controls);
        r.controls = std::make_shared<const ControlGroup>(*group);
        r.data_corrected = true;
        return r;
    }
    const NaturalControls controls = natural_controls(cleaned.controls, *group, false);
    TreatmentResult r = fit_treatment(label, cleaned.table, rows, method, &controls);
    r.controls = std::make_shared<const ControlGroup>(*group);
    r.data_corrected = true;
    return r;
}

// The same, with the correction the guideline's verdict asks for under the WHO rule; under a
// guideline a corrected treatment is fitted once more without correction, for the outputs that
// give both LC50s.
TreatmentResult fit_with_controls(const std::string& label, const CleanedTable& cleaned,
                                  const std::vector<std::size_t>& rows, const ControlGroup* group,
                                  const MethodChoices& method) {
    MethodChoices m = method;
    m.natural = treatment_natural(method, group);
    TreatmentResult r = fit_corrected_or_not(label, cleaned, rows, group, m);
    if (method.guideline.kind != Guideline::None && r.data_corrected) {
        MethodChoices plain = m;
        plain.natural = NaturalMortality::Ignore;
        try {
            r.uncorrected_LC50 = fit_treatment(label, cleaned.table, rows, plain).LC50;
        } catch (const EngineError&) {
            constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
            r.uncorrected_LC50 = std::array<double, 3>{NaN, NaN, NaN};
        }
    }
    return r;
}

// One treatment under "tsk" or "auto": the fit under the natural-mortality choice when the
// cascade takes it, else the line-free estimate on the proportions corrected by the controls'
// observed mortality, or smoothed with the doses under the EPA control correction (when a
// correction is chosen).
CascadeOutcome cascade_outcome(const std::string& label, const CleanedTable& cleaned,
                               const std::vector<std::size_t>& rows, const ControlGroup* group,
                               const MethodChoices& method) {
    double C = 0;
    std::optional<DoseGroup> controls;
    if (group && treatment_natural(method, group) != NaturalMortality::Ignore) {
        controls = DoseGroup{0, group->n, group->dead};
        C = group->mortality();
        if (C >= 1.0)
            throw EngineError("Treatment '" + label +
                              "': every control subject died, so Abbott's correction cannot be "
                              "applied");
    }
    try {
        return cascade_treatment(
            dose_groups(cleaned.table, rows), C, method,
            [&] { return fit_with_controls(label, cleaned, rows, group, method); }, controls);
    } catch (const EngineError& e) {
        const std::string what = e.what();
        if (what.rfind("Treatment '", 0) == 0) throw;
        throw EngineError("Treatment '" + label + "': " + what);
    }
}

// A failure's sentence without the "Treatment '<label>': " that names its treatment.
std::string without_name(const std::string& what, const std::string& label) {
    const std::string prefix = "Treatment '" + label + "': ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

// `treatments` is set to the number of treatments as soon as they are known.
ProbitRun run_cleaned(CleanedTable cleaned, const MethodChoices& method, const Progress& progress,
                      std::size_t& treatments) {
    treatments =
        static_cast<std::size_t>(std::count_if(cleaned.treatments.begin(), cleaned.treatments.end(),
                                               [](const auto& t) { return !t.second.empty(); }));
    const auto controls = [&] {
        std::vector<std::string> labels;
        for (const auto& t : cleaned.treatments) labels.push_back(t.first);
        return assign_controls(cleaned.controls, labels);
    }();

    ProbitRun run;
    run.method = method;
    // the fits are independent: on several threads when allowed, kept in treatment order. Each
    // result is written straight into its place among the results (the labels are distinct and in
    // order), never moved there.
    auto& groups = cleaned.treatments;
    std::vector<TreatmentResult*> place(groups.size(), nullptr);
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!groups[i].second.empty())
            place[i] =
                &run.results.emplace_hint(run.results.end(), groups[i].first, TreatmentResult{})
                     ->second;
    // under "go on", the reason of each treatment that fails, without its name
    const bool go_on = method.on_failure == OnFailure::Continue;
    std::vector<std::optional<std::string>> failed(go_on ? groups.size() : 0);
    // under a method other than maximum likelihood, the treatments estimated without a line
    const bool cascade = method.estimation != EstimationMethod::Ml;
    std::vector<std::optional<CascadeOutcome>> line_free(cascade ? groups.size() : 0);
    for_each_index(
        groups.size(),
        [&](std::size_t i) {
            if (!place[i]) return;
            auto& [label, rows] = groups[i];
            const auto g = controls.find(label);
            try {
                TreatmentResult& r = *place[i];
                const ControlGroup* group = g == controls.end() ? nullptr : &g->second;
                if (cascade) {
                    CascadeOutcome o = cascade_outcome(label, cleaned, rows, group, method);
                    if (!o.fit) {
                        line_free[i] = std::move(o);
                        return;
                    }
                    r = std::move(*o.fit);
                    r.method_reason = std::move(o.method_reason);
                } else {
                    r = fit_with_controls(label, cleaned, rows, group, method);
                }
                // the result keeps the list of its rows; the table they are rows of is shared
                r.rows = std::move(rows);
            } catch (const EngineError& e) {
                if (!go_on) throw;
                failed[i] = without_name(e.what(), label);
            }
        },
        progress);
    for (std::size_t i = 0; i < line_free.size(); ++i) {
        if (!line_free[i]) continue;
        const auto& [label, rows] = groups[i];
        run.results.erase(label);
        TreatmentFailure f = failed_treatment(label, cleaned.table, rows, std::string());
        f.estimate = std::move(line_free[i]->estimate);
        f.method_reason = std::move(line_free[i]->method_reason);
        run.failures.emplace(label, std::move(f));
    }
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (!failed[i]) continue;
        const auto& [label, rows] = groups[i];
        run.results.erase(label);
        run.failures.emplace(label, failed_treatment(label, cleaned.table, rows, *failed[i]));
    }
    // nothing to go on to: the run fails as it does under "stop"
    if (run.results.empty() && failure_count(run.failures) == run.failures.size() &&
        !run.failures.empty()) {
        const TreatmentFailure& first = run.failures.begin()->second;
        throw EngineError("Treatment '" + first.treatment + "': " + first.reason);
    }
    // under the WHO rule each treatment's verdict says whether it is corrected; a note on the
    // uncorrected ones would say what the verdict says
    if (method.guideline.kind != Guideline::Who) {
        std::map<std::string, bool> has_controls;
        for (const auto& [label, r] : run.results)
            has_controls.emplace(label, r.controls != nullptr);
        for (auto& [label, note] : control_notes(has_controls, method.natural))
            run.results.at(label).control_note = std::move(note);
    }
    // the labels and row lists are the results' and the failures' now: gone before the summary
    // is formed
    std::vector<TreatmentResult*>().swap(place);
    decltype(failed)().swap(failed);
    decltype(line_free)().swap(line_free);
    decltype(cleaned.treatments)().swap(groups);
    const auto table = std::make_shared<const DoseTable>(std::move(cleaned.table));
    std::shared_ptr<const std::vector<double>> extra;
    if (!method.lc_levels.empty()) {
        std::vector<double> fractions;
        for (double level : method.lc_levels) fractions.push_back(level / 100.0);
        extra = std::make_shared<const std::vector<double>>(std::move(fractions));
    }
    for (auto& [label, r] : run.results) {
        r.cleaned = table;
        r.extra_levels = extra;
    }
    run.tox_df = build_tox_table(run.results, run.failures, method.confidence);
    run.df_parsed = table;
    run.tcol = std::move(cleaned.tcol);
    run.control_rows = std::move(cleaned.controls);
    // control rows in some treatment's likelihood (an estimated C) are used, not dropped
    std::vector<bool> used(run.control_rows.size(), false);
    for (const auto& [label, r] : run.results)
        if (r.natural_mortality && r.controls)
            for (std::size_t i : r.controls->rows) used[i] = true;
    run.row_counts = with_control_rows_used(
        std::move(cleaned.row_counts),
        static_cast<std::size_t>(std::count(used.begin(), used.end(), true)));
    return run;
}

// Memory running out anywhere in a run, on any of its threads, ends it as one failure that
// tells the size of what was analysed.
template <class Run>
ProbitRun sized_run(std::size_t rows, Run&& run) {
    std::size_t treatments = AnalysisOutOfMemory::kUnknown;
    try {
        return run(treatments);
    } catch (const std::bad_alloc&) {
        throw AnalysisOutOfMemory(rows, treatments);
    } catch (const std::length_error&) {
        throw AnalysisOutOfMemory(rows, treatments);
    }
}

}  // namespace

ProbitRun compute_probit_glm(const DoseTable& df, const MethodChoices& method,
                             const Progress& progress) {
    return sized_run(df.rows(), [&](std::size_t& treatments) {
        return run_cleaned(clean_dose_table(df), method, progress, treatments);
    });
}

ProbitRun compute_probit_glm(DoseTable&& df, const MethodChoices& method,
                             const Progress& progress) {
    return sized_run(df.rows(), [&](std::size_t& treatments) {
        return run_cleaned(clean_dose_table(std::move(df)), method, progress, treatments);
    });
}

}  // namespace tovarin
