#pragma once
// The Word report (.docx): the PDF report's pages as WordprocessingML, written with libzip.

#include <map>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/provenance.h"
#include "report/layout/report_layout.h"
#include "report/layout/report_options.h"

namespace tovarin {

// "Generate Word Report": the window's button.
inline constexpr const char* WORD_REPORT_BUTTON = "Generate Word Report";

// Whether `path` names a Word report (".docx", any letter case); else a report is a PDF.
bool is_word_report_path(const std::string& path);

// The package of `pages` at `path`, written to a temporary and renamed over it (WriteError
// naming `path` on failure). The parts' times are fixed, so the same pages give the same bytes.
void write_report_docx(const std::vector<ReportPage>& pages, const std::string& path);

// The same content as export_report's PDF, as a Word document.
void export_word_report(const std::map<std::string, TreatmentResult>& results,
                        const CombinedFit* combo, const RatioTable* ratios, const std::string& path,
                        const MethodChoices& method = {}, const Provenance* provenance = nullptr,
                        const TreatmentFailures* failures = nullptr,
                        const ReportOptions& options = {});

}  // namespace tovarin
