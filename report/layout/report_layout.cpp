#include "report/layout/report_layout.h"

#include <string>

#include "common/app_constants.h"
#include "engine/session/result_texts.h"
#include "report/layout/closing_sections.h"
#include "report/layout/layout_cursor.h"
#include "report/layout/treatment_block.h"

namespace tovarin {

namespace {

std::vector<ReportPage> lay_out(LayoutCursor& c,
                                const std::map<std::string, TreatmentResult>& results,
                                const CombinedFit* combo, const RatioTable* ratios,
                                const MethodChoices& method, const Provenance* provenance,
                                const TreatmentFailures* failures) {
    c.put(FONT_BOLD, 14, 2.0, Align::Left, std::string(APP_TITLE) + " Report (v" + VERSION + ")");
    c.fall(to_units(0.8));
    c.put(FONT_REGULAR, 10, 2.0, Align::Left, std::string("Author: ") + AUTHOR);
    c.fall(to_units(0.5));
    if (!method.is_default()) {
        c.put(FONT_REGULAR, 10, 2.0, Align::Left, method_line(method));
        c.fall(to_units(0.5));
    }

    const bool fiducial = method.limits == LimitsMethod::Fiducial;
    // the treatments in label order, one that could not be fitted where its block would be
    const TreatmentFailures none;
    const TreatmentFailures& failed = failures ? *failures : none;
    auto failure = failed.begin();
    for (const auto& [label, result] : results) {
        for (; failure != failed.end() && failure->first < label; ++failure)
            lay_out_failure(c, failure->second);
        lay_out_treatment(c, label, result, fiducial);
    }
    for (; failure != failed.end(); ++failure) lay_out_failure(c, failure->second);

    if (combo && combo->tests) {
        lay_out_comparison(c, *combo, fiducial);
        if (const std::string note = left_out_note(failed); !note.empty()) {
            c.put(FONT_REGULAR, 9, 2.0, Align::Left, note);
            c.fall(to_units(0.6));
        }
    }
    if (ratios && !ratios->empty()) lay_out_ratios(c, *ratios);
    if (provenance) {
        c.put_on_last_page(FONT_REGULAR, 7, 2.0, 1.5, Align::Left, provenance_line(*provenance));
        const std::string choices = provenance_choices_line(*provenance);
        if (!choices.empty()) c.put_on_last_page(FONT_REGULAR, 7, 2.0, 1.1, Align::Left, choices);
    }
    return c.finish();
}

}  // namespace

std::vector<ReportPage> layout_report(const std::map<std::string, TreatmentResult>& results,
                                      const CombinedFit* combo, const RatioTable* ratios,
                                      const MethodChoices& method, const Provenance* provenance,
                                      const TreatmentFailures* failures) {
    LayoutCursor c;
    return lay_out(c, results, combo, ratios, method, provenance, failures);
}

void layout_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const MethodChoices& method,
                   const std::function<void(ReportPage&&)>& emit, const Provenance* provenance,
                   const TreatmentFailures* failures) {
    LayoutCursor c(emit);
    lay_out(c, results, combo, ratios, method, provenance, failures);
}

}  // namespace tovarin
