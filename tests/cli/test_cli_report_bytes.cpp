// A report whose labels WinAnsi holds (accents, the euro sign, quotes and dashes, the minus
// sign read as a hyphen, a literal "?") comes out of the command line byte for byte as the
// program wrote it before fonts were embedded for other scripts: the fixture is that
// program's output of
//   SOURCE_DATE_EPOCH=1700000000 tovarin-cli analyze winansi_labels.csv --lcx "50, 90"
//       --ref '*' --report winansi_labels_report.pdf
// written again when the Wald limits' heading became "95% Confidence Limits" (the content
// streams differ in that text alone), and again when the provenance line, which ran past the
// page's edge, was broken after "Tovarin 1.1.0;" (the last page's stream differs in that alone).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_files.h"
#include "cli_run.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CliReportBytes, AWinAnsiReportIsWrittenAsBefore) {
    tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
    const fs::path fixtures = fs::path(TOVARIN_SOURCE_DIR) / "tests/cli/fixtures";
    ScratchDir dir("tovarin-cli-report-bytes-");
    const fs::path pdf = dir.path() / "report.pdf";
    const tovarin::test::CliRun run =
        tovarin::test::cli({"analyze", (fixtures / "winansi_labels.csv").string(), "--lcx",
                            "50, 90", "--ref", "*", "--report", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string written = read_all(pdf);
    const std::string expected = read_all(fixtures / "winansi_labels_report.pdf");
    ASSERT_FALSE(expected.empty());
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(at, expected.size()) << "the first differing byte";
}

}  // namespace
