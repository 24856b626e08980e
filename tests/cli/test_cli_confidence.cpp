// --confidence and --lc-levels through the command line: what they refuse, the method record,
// the extra rows of the JSON tables, and the headings of the summary and the report.
// Numbers from tests/engine/fixtures/confidence_reference.R (R 4.2.2; the budworm table of
// assets/example.csv at 99 %, Wald limits).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_files.h"
#include "cli_run.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;

namespace {

using tovarin::test::pdf_layout_text;

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";

void expect_rel(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-7 * std::abs(want)) << what;
}

}  // namespace

TEST(CliConfidence, UnreadableLevelsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--confidence", "100"},
         "--confidence takes a level between 0 and 100 (90, 95, 99), not \"100\"."},
        {{"--confidence", "ninety"},
         "--confidence takes a level between 0 and 100 (90, 95, 99), not \"ninety\"."},
        {{"--confidence=0"},
         "--confidence takes a level between 0 and 100 (90, 95, 99), not \"0\"."},
        {{"--lc-levels", "99.9, 100"},
         "--lc-levels: LC level not readable (\"100\"): each must be a number between 0 and 100."},
        {{"--lc-levels", "x"},
         "--lc-levels: LC level not readable (\"x\"): each must be a number between 0 and 100."},
        {{"--lc-levels"}, "--lc-levels needs a value."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"analyze", EXAMPLE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err.rfind("tovarin-cli: " + c.message + "\n", 0), 0u) << r.err;
    }
}

TEST(CliConfidence, LevelAndExtraRowsInEveryOutput) {
    const std::vector<std::string> args{"analyze",     EXAMPLE,     "--confidence", "99",
                                        "--lc-levels", "99.9, 0.1", "--lcx",        "50"};
    const CliRun text = cli(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("LC50 (99% CI)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("LC90 (99% CI)"), std::string::npos) << text.out;

    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = args;
        all.insert(all.end(), more.begin(), more.end());
        return cli(all);
    };
    const CliRun json = with({"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["method"]["confidence"], "99");
    EXPECT_EQ(doc["method"]["lc_levels"], "99.9, 0.1");
    const auto& female = doc["treatments"][0];
    ASSERT_EQ(female["treatment"], "Female");
    const auto& dose = female["lc_table_dose"];
    ASSERT_EQ(dose.size(), 37u);
    expect_rel(dose[35]["p"].get<double>(), 0.999, "level");
    expect_rel(dose[35]["dose"].get<double>(), 501.6032119507525, "LC99.9");
    expect_rel(dose[35]["ci_lo"].get<double>(), 77.652473835284653, "lower");
    expect_rel(dose[35]["ci_hi"].get<double>(), 3240.1515342964371, "upper");
    expect_rel(dose[36]["dose"].get<double>(), 0.19410641037474161, "LC0.1");
    EXPECT_EQ(female["lc_table_log"].size(), 37u);
    // the budworm's slopes are parallel: Fieller's limits at 99 %
    expect_rel(doc["ratios"][0]["95% CI"][0].get<double>(), 0.265804725931196, "ratio lower");
    expect_rel(doc["ratios"][0]["95% CI"][1].get<double>(), 0.85777587992804, "ratio upper");

    const fs::path pdf = fs::temp_directory_path() / "tovarin_cli_confidence.pdf";
    const CliRun report = with({"--report", pdf.string()});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string pages = pdf_layout_text(pdf);
    fs::remove(pdf);
    if (pages.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const char* want : {"Extra LC levels: 99.9, 0.1", "99% Confidence Limits", "99% Low",
                             "99% High", "99% CI", "0.999", "501.60321", "0.001"})
        EXPECT_NE(pages.find(want), std::string::npos) << want;
    EXPECT_EQ(pages.find("95%"), std::string::npos);
}
