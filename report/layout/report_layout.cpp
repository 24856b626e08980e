#include "report/layout/report_layout.h"

#include <string>

#include "common/app_constants.h"
#include "engine/session/result_texts.h"
#include "report/figure/mortality_figure.h"
#include "report/layout/closing_sections.h"
#include "report/layout/layout_cursor.h"
#include "report/layout/record_lines.h"
#include "report/layout/report_parts.h"
#include "report/layout/treatment_block.h"

namespace tovarin {

namespace {

// The record's lines span the page between its 2 cm margins, 7 pt lines 0.3 cm apart.
constexpr double RECORD_WIDTH_PT = (21.0 - 2 * 2.0) / 2.54 * 72.0;
constexpr double RECORD_LEADING_CM = 0.3;

}  // namespace

void put_provenance(LayoutCursor& c, const Provenance& p) {
    // as many lines as the text width needs, stacked up from the bottom: the record's last
    // line at 1.5 cm, the choices' at 1.1 cm
    const auto record = record_lines(provenance_pieces(p), RECORD_WIDTH_PT, 7);
    const auto choices = record_lines(provenance_choices_pieces(p), RECORD_WIDTH_PT, 7);
    for (std::size_t i = 0; i < record.size(); ++i)
        c.put_on_last_page(
            FONT_REGULAR, 7, 2.0,
            1.5 + RECORD_LEADING_CM * double(record.size() - 1 - i) +
                RECORD_LEADING_CM * double(choices.size() > 1 ? choices.size() - 1 : 0),
            Align::Left, record[i]);
    for (std::size_t i = 0; i < choices.size(); ++i)
        c.put_on_last_page(FONT_REGULAR, 7, 2.0,
                           1.1 + RECORD_LEADING_CM * double(choices.size() - 1 - i), Align::Left,
                           choices[i]);
}

void put_report_head(LayoutCursor& c, const MethodChoices& method, const StudyFields* study) {
    c.put(FONT_BOLD, 14, 2.0, Align::Left, std::string(APP_TITLE) + " Report (v" + VERSION + ")");
    c.fall(to_units(0.8));
    c.put(FONT_REGULAR, 10, 2.0, Align::Left, std::string("Author: ") + AUTHOR);
    c.fall(to_units(0.5));
    if (study) lay_out_study_fields(c, *study);
    if (!method.is_default()) {
        c.put(FONT_REGULAR, 10, 2.0, Align::Left, method_line(method));
        c.fall(to_units(0.5));
    }
}

void put_report_body(LayoutCursor& c, const std::map<std::string, TreatmentResult>& results,
                     const CombinedFit* combo, const RatioTable* ratios, bool fiducial,
                     const TreatmentFailures* failures, const BlockStudy* study, bool figure,
                     const std::string& figure_dose_title) {
    // the treatments in label order, one that could not be fitted where its block would be
    const TreatmentFailures none;
    const TreatmentFailures& failed = failures ? *failures : none;
    auto failure = failed.begin();
    for (const auto& [label, result] : results) {
        for (; failure != failed.end() && failure->first < label; ++failure)
            lay_out_failure(c, failure->second);
        lay_out_treatment(c, label, result, fiducial, study);
    }
    for (; failure != failed.end(); ++failure) lay_out_failure(c, failure->second);
    if (figure)
        put_figure_page(c, results,
                        !figure_dose_title.empty() ? figure_dose_title
                        : study                    ? with_unit("Dose", study->study)
                                                   : std::string("Dose"));

    if (combo && combo->tests) {
        lay_out_comparison(c, *combo, fiducial);
        if (const std::string note = left_out_note(failed); !note.empty()) {
            // one line per kind of treatment left out
            std::size_t at = 0;
            while (at <= note.size()) {
                const std::size_t end = std::min(note.find('\n', at), note.size());
                for (std::string& text : wrapped_lines(note.substr(at, end - at), 100)) {
                    c.put(FONT_REGULAR, 9, 2.0, Align::Left, text);
                    c.fall(to_units(0.6));
                }
                at = end + 1;
            }
        }
    }
    // the ratios' limits are at the level of the joint models they come from
    if (ratios && !ratios->empty())
        lay_out_ratios(c, *ratios, combo ? combo->heterogeneity.confidence : DEFAULT_CONFIDENCE);
}

void put_figure_page(LayoutCursor& c, const std::map<std::string, TreatmentResult>& results,
                     const std::string& dose_title) {
    c.put(FONT_BOLD, 12, 2.0, Align::Left, FIGURE_TITLE);
    c.fall(to_units(0.5));
    FigureContent figure = mortality_figure(results, {}, dose_title);
    for (FigurePath& p : figure.paths) c.draw(std::move(p));
    for (TextRun& t : figure.texts) c.put_at(std::move(t));
    c.page_break();
}

namespace {

std::vector<ReportPage> lay_out(LayoutCursor& c,
                                const std::map<std::string, TreatmentResult>& results,
                                const CombinedFit* combo, const RatioTable* ratios,
                                const MethodChoices& method, const Provenance* provenance,
                                const TreatmentFailures* failures, const ReportOptions& options) {
    // the study's parts of each block, only when there is one to add
    BlockStudy block;
    if (provenance) block.study = provenance->study;
    block.guideline = method.guideline;
    block.observed = options.observed;
    const bool with_study =
        !block.study.empty() || block.guideline.kind != Guideline::None || block.observed;
    put_report_head(c, method, provenance ? &provenance->study : nullptr);
    put_report_body(c, results, combo, ratios, method.limits == LimitsMethod::Fiducial, failures,
                    with_study ? &block : nullptr, options.plot);
    if (options.models) lay_out_models(c, *options.models);
    if (provenance) put_provenance(c, *provenance);
    return c.finish();
}

}  // namespace

std::vector<ReportPage> layout_report(const std::map<std::string, TreatmentResult>& results,
                                      const CombinedFit* combo, const RatioTable* ratios,
                                      const MethodChoices& method, const Provenance* provenance,
                                      const TreatmentFailures* failures,
                                      const ReportOptions& options) {
    LayoutCursor c;
    return lay_out(c, results, combo, ratios, method, provenance, failures, options);
}

void layout_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const MethodChoices& method,
                   const std::function<void(ReportPage&&)>& emit, const Provenance* provenance,
                   const TreatmentFailures* failures, const ReportOptions& options) {
    LayoutCursor c(emit);
    lay_out(c, results, combo, ratios, method, provenance, failures, options);
}

}  // namespace tovarin
