// A report whose text WinAnsi holds keeps its exact bytes: the fixture was written before the
// font metrics became a table of their own (and written again when the Wald limits' heading
// became "95% Confidence Limits", the content streams differing in that text alone), and any
// change of a width, a number's form or an object's order shows here as the first byte that
// differs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "report/pdf/pdf_writer.h"
#include "report_samples.h"
#include "tests/scratch_dir.h"

using namespace tovarin;
namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReportBytes, AWinAnsiReportIsWrittenAsBefore) {
    // Labels with accented letters, the euro sign and characters PDF strings escape; ratios
    // whose right-aligned texts use exponents and the en dash.
    const std::string label = "Dose\u00b15% \u00e9\u20ac (x)";
    std::map<std::string, TreatmentResult> results;
    for (const std::string& t : {std::string("A"), label}) results[t] = samples::treatment(t);
    const CombinedFit combo = samples::combo_with_tests();
    RatioTable ratios = samples::ratio_rows(2);
    ratios[1].target = label;
    ratios[0].ratio = 123.456;
    ratios[0].ci_lo = 0.00012345;
    ratios[0].ci_hi = 98765.4;

    ScratchDir dir("tovarin-report-bytes-");
    const fs::path pdf = dir.path() / "report.pdf";
    export_report(results, &combo, &ratios, pdf.string());
    const std::string written = read_all(pdf);
    const std::string expected =
        read_all(fs::path(TOVARIN_SOURCE_DIR) / "tests/report/fixtures/winansi_report.pdf");
    ASSERT_FALSE(expected.empty());
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(at, expected.size()) << "the first differing byte";
}

}  // namespace
