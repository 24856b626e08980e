#pragma once
#include <map>
#include <string>
#include <vector>

#include "report/layout/report_layout.h"
#include "report/pdf/unicode_fonts.h"

namespace tovarin {

// Renders the pages on A4 with the standard Helvetica fonts (WinAnsi) and writes the file
// atomically: on failure nothing new is left at `path` and the WriteError names `path` and
// the reason in words. Any number of pages.
// Text that WinAnsi cannot hold is drawn in subsets of the fonts find_unicode_fonts finds, or
// `fonts`; a character no font has prints as "?".
void write_report_pdf(const std::vector<ReportPage>& pages, const std::string& path);
void write_report_pdf(const std::vector<ReportPage>& pages, const std::string& path,
                      const UnicodeFontFiles& fonts);

// Layout and write in one step.
void export_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const std::string& path,
                   const MethodChoices& method = {}, const Provenance* provenance = nullptr,
                   const TreatmentFailures* failures = nullptr, const ReportOptions& options = {});

}  // namespace tovarin
