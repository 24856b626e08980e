#include "report/layout/time_course_report.h"

#include <string>

#include "report/layout/layout_cursor.h"
#include "report/layout/report_parts.h"

namespace tovarin {

std::vector<ReportPage> layout_time_course_report(const TimeCourseRun& run, bool with_comparisons,
                                                  bool with_ratios, const Provenance* provenance,
                                                  const ReportOptions& options) {
    LayoutCursor c;
    put_report_head(c, run.method, provenance ? &provenance->study : nullptr);
    const bool lt = run.analysis == TimeAnalysis::Lt;
    c.put(FONT_REGULAR, 10, 2.0, Align::Left,
          std::string("Analysis: ") + time_analysis_label(run.analysis) +
              "   Time column: " + run.column.name);
    c.fall(to_units(0.5));
    std::vector<std::string> labels;
    for (const TimeStratum& s : run.strata)
        for (const auto& entry : s.treatment_of) labels.push_back(entry.first);
    const bool fiducial = run.method.limits == LimitsMethod::Fiducial;
    // the study's parts of each block, only when there is one to add; a lethal time's "dose"
    // heading (turned into "time") takes the time's unit
    BlockStudy block;
    block.study = run.study;
    block.guideline = run.method.guideline;
    block.observed = options.observed;
    const bool with_study =
        !block.study.empty() || block.guideline.kind != Guideline::None || block.observed;
    if (lt) block.study.set(StudyField::Unit, run.column.unit);
    // the figure's x axis: the doses with the study's unit, or the times
    const std::string figure_title = lt ? run.time_axis_title() : with_unit("Dose", run.study);
    for (const TimeStratum& s : run.strata) {
        // each section on a page of its own (a group's block ends with a page break)
        if (c.y_cm() * 1000.0 < double(LayoutCursor::TOP) - 0.5) c.page_break();
        c.put(FONT_BOLD, 13, 2.0, Align::Left,
              (lt ? "Dose: " + s.label.substr(5) : "Reading: " + s.label));
        c.fall(to_units(0.6));
        if (lt) {
            c.put(FONT_REGULAR, 9, 2.0, Align::Left, std::string("Note: ") + LT_LIMITS_NOTE);
            c.fall(to_units(0.5));
            c.set_text_filter(
                [&labels](const std::string& t) { return lethal_time_text(t, labels); });
        }
        const AnalysisSession& a = s.session;
        put_report_body(c, a.results, with_comparisons && a.combo ? &*a.combo : nullptr,
                        with_ratios && a.ratios_df ? &*a.ratios_df : nullptr, fiducial, &a.failures,
                        with_study ? &block : nullptr, options.plot, figure_title);
        c.set_text_filter({});
    }
    if (provenance) put_provenance(c, *provenance);
    return c.finish();
}

}  // namespace tovarin
