#include "cli/json_study.h"

#include "engine/probit/control_validity.h"
#include "engine/session/observed_expected.h"

namespace tovarin {

void write_study(JsonWriter& w, const StudyFields& study) {
    if (study.empty()) return;
    w.key("study").begin_object();
    for (const auto& [key, value] : study_entries(study)) w.key(key).value(value);
    w.end_object();
}

void write_treatment_study(JsonWriter& w, const TreatmentResult& r, const AnalysisSession& run) {
    if (run.method.guideline.kind != Guideline::None) {
        const ControlVerdict v = control_verdict(run.method.guideline, r.controls.get());
        w.key("control_validity").begin_object();
        w.key("valid").value(v.valid);
        w.key("verdict").value(v.text);
        w.key("corrected").value(r.data_corrected);
        w.end_object();
        if (r.uncorrected_LC50) {
            w.key("uncorrected_LC50").begin_array(true);
            for (double v3 : *r.uncorrected_LC50) w.real(v3);
            w.end_array();
        }
    }
    if (!run.report_observed) return;
    const bool corrected = has_corrected_column(r);
    w.key("groups").begin_array(false);
    for (const ObservedRow& g : observed_rows(r)) {
        w.begin_object();
        w.key("dose").real(g.dose);
        w.key("n").real(g.n);
        w.key("dead").real(g.dead);
        w.key("observed").real(g.observed);
        if (corrected) w.key("corrected").real(g.corrected);
        w.key("expected").real(g.expected);
        w.key("expected_dead").real(g.expected_dead);
        w.key("pearson_residual").real(g.residual);
        w.key("flagged").value(g.flagged);
        w.end_object();
    }
    w.end_array();
}

}  // namespace tovarin
