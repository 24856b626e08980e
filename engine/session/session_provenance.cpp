#include <string>

#include "common/app_constants.h"
#include "engine/joint/pair_ratios.h"
#include "engine/probit/number_format.h"
#include "engine/session/analysis_session.h"

namespace tovarin {

namespace {

std::string lcx_text(const std::vector<double>& lcx) {
    std::string s;
    for (double x : lcx) {
        if (!s.empty()) s += ", ";
        s += fmt_g(x * 100.0, 6);
    }
    return s;
}

}  // namespace

bool is_all_pairs(const std::string& ref) { return ref == ALL_PAIRS || ref == ALL_PAIRS_WORD; }

std::vector<MethodChoice> AnalysisSession::choices_record() const {
    std::vector<MethodChoice> out;
    const MethodChoices d;
    out.push_back({"Link", method.link.label(), method.link == d.link});
    out.push_back({"Limits", limits_label(method), method.limits == d.limits});
    out.push_back({"Natural mortality", natural_mortality_label(method.natural),
                   method.natural == d.natural});
    // named only when chosen, so the records of the other choices stay as they are
    if (method.gof_df != d.gof_df)
        out.push_back({"Goodness-of-fit df", gof_df_label(method.gof_df), false});
    if (method.on_failure != d.on_failure)
        out.push_back(
            {"When a treatment cannot be fitted", on_failure_label(method.on_failure), false});
    if (method.estimation != d.estimation) {
        out.push_back({"Method", estimation_label(method.estimation), false});
        out.push_back({"Trim",
                       method.trim ? fmt_g(100 * *method.trim, 4) + " %" : std::string("automatic"),
                       false});
        if (method.tsk_control != d.tsk_control)
            out.push_back({"Control correction (Spearman\u2013K\u00e4rber)",
                           tsk_control_label(method.tsk_control), false});
    }
    if (method.guideline != d.guideline)
        out.push_back({"Guideline", guideline_label(method.guideline), false});
    if (adjust_by_g)
        out.push_back({"Adjust by heterogeneity (g)", *adjust_by_g ? "yes" : "no", *adjust_by_g});
    else
        out.push_back({"Adjust by heterogeneity (g)", "no comparison computed", true});
    if (ratios_df) {
        out.push_back({"LCx", lcx_text(ratio_lcx), ratio_lcx == std::vector<double>{0.5, 0.9}});
        out.push_back({"Reference", ratio_reference, ratio_reference == default_reference()});
    } else {
        out.push_back({"LCx", "no ratios computed", true});
        out.push_back({"Reference", "no ratios computed", true});
    }
    return out;
}

Provenance AnalysisSession::provenance(const std::string& file, const std::string& sha256,
                                       const std::string& run_time) const {
    Provenance p;
    p.file = file;
    p.sha256 = sha256;
    p.rows = row_counts;
    p.version = VERSION;
    p.run_time = run_time;
    p.choices = choices_record();
    p.study = study;
    return p;
}

}  // namespace tovarin
