#pragma once
// The pieces of the report that every form of it shares: the head (title, author, method
// line), the body of one analysis (the treatments' blocks, the comparison, the ratios) and the
// provenance record at the foot of the last page.

#include <map>
#include <string>

#include "report/layout/layout_cursor.h"
#include "report/layout/report_layout.h"
#include "report/layout/study_sections.h"

namespace tovarin {

// With `study`, its fields that are set stand under the author line.
void put_report_head(LayoutCursor& c, const MethodChoices& method,
                     const StudyFields* study = nullptr);
// With `study`, each block gives what it adds (the unit, the control verdict, the observed
// table). With `figure`, the dose–mortality figure follows the treatments, its x axis named
// `figure_dose_title` or, when that is empty, "Dose" with the study's unit.
void put_report_body(LayoutCursor& c, const std::map<std::string, TreatmentResult>& results,
                     const CombinedFit* combo, const RatioTable* ratios, bool fiducial,
                     const TreatmentFailures* failures, const BlockStudy* study = nullptr,
                     bool figure = false, const std::string& figure_dose_title = {});
// The dose–mortality figure of the fitted treatments on a page of its own.
void put_figure_page(LayoutCursor& c, const std::map<std::string, TreatmentResult>& results,
                     const std::string& dose_title = "Dose");
void put_provenance(LayoutCursor& c, const Provenance& p);

}  // namespace tovarin
