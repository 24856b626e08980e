// The ratios under --limits bootstrap through tovarin-cli: the same bytes on one thread and on
// eight for one seed (text, JSON, BCa limits, the report), the method texts (also in the workbook's
// Ratios sheet) and the joint model's failed resamples in the method record; the default run's
// ratio rows keep their Fieller and delta texts. The limits themselves are checked against R in the
// engine tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_files.h"
#include "cli_run.h"
#include "platform/worker_threads.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;

namespace {

void fix_run_time(bool fixed) {
#ifdef _WIN32
    _putenv_s("SOURCE_DATE_EPOCH", fixed ? "1700000000" : "");
#else
    if (fixed)
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
#endif
}

class CliRatioBootstrap : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_ratio_bootstrap_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        fix_run_time(true);
        // A, B and C of one slope; D of a steeper one (the slopes then differ)
        parallel_ = (dir_ / "parallel.csv").string();
        general_ = (dir_ / "general.csv").string();
        const char* abc =
            "treatment,dose,n,dead\n"
            "A,1,20,1\nA,2,20,4\nA,4,20,9\nA,8,20,13\nA,16,20,18\nA,32,20,20\n"
            "B,1,20,3\nB,2,20,8\nB,4,20,12\nB,8,20,16\nB,16,20,19\nB,32,20,20\n"
            "C,1,20,0\nC,2,20,2\nC,4,20,5\nC,8,20,9\nC,16,20,14\nC,32,20,18\n";
        std::ofstream(parallel_, std::ios::binary) << abc;
        std::ofstream(general_, std::ios::binary)
            << abc << "D,1,20,0\nD,2,20,0\nD,4,20,2\nD,8,20,17\nD,16,20,20\nD,32,20,20\n";
    }
    void TearDown() override {
        tovarin::set_worker_threads(1);
        fix_run_time(false);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string parallel_, general_;
};

}  // namespace

TEST_F(CliRatioBootstrap, OneThreadAndEightGiveTheSameBytes) {
    const std::string pdf = (dir_ / "r.pdf").string();
    for (const auto& [csv, method] : {std::pair{&parallel_, "Bootstrap (parallel)"},
                                      std::pair{&general_, "Bootstrap (general)"}}) {
        SCOPED_TRACE(method);
        for (const std::string form : {"json", "text", "bca"}) {
            SCOPED_TRACE(form);
            const bool json = form != "text";
            std::vector<std::string> args{"analyze", *csv, "--limits", "bootstrap", "--boot", "200",
                                          "--seed",  "42", "--lcx",    "50, 90",    "--ref",  "*"};
            if (json) args.push_back("--json");
            if (form == "bca") args.insert(args.end(), {"--boot-ci", "bca"});
            tovarin::set_worker_threads(1);
            const CliRun one = cli(args);
            tovarin::set_worker_threads(8);
            const CliRun eight = cli(args);
            ASSERT_EQ(one.status, 0) << one.err;
            EXPECT_EQ(one.out, eight.out);
            EXPECT_NE(one.out.find(method), std::string::npos);
            if (!json) continue;
            const auto doc = nlohmann::json::parse(one.out);
            EXPECT_EQ(doc["method"]["boot"], "200");
            EXPECT_EQ(doc["method"]["seed"], "42");
            // D's steep line is separated in some resamples: the joint fit then fails, for
            // every row, and each row's note counts it
            const int failed = doc["method"]["ratio_failed_resamples"];
            EXPECT_EQ(failed > 0, csv == &general_) << failed;
            ASSERT_FALSE(doc["ratios"].empty());
            for (const auto& r : doc["ratios"]) {
                EXPECT_EQ(r["Method"], method);
                if (failed) {
                    EXPECT_EQ(r["limits_note"], std::to_string(failed) +
                                                    " of 200 bootstrap resamples could not be "
                                                    "fitted");
                }
                EXPECT_LT(r["95% CI"][0].get<double>(), r["Ratio (target/ref)"].get<double>());
                EXPECT_GT(r["95% CI"][1].get<double>(), r["Ratio (target/ref)"].get<double>());
            }
        }
        // the report: the rows' method on one thread and eight alike
        std::string text[2];
        for (int threads : {1, 8}) {
            tovarin::set_worker_threads(threads);
            const CliRun r = cli({"analyze", *csv, "--limits", "bootstrap", "--boot", "200",
                                  "--seed", "42", "--lcx", "50", "--report", pdf});
            ASSERT_EQ(r.status, 0) << r.err;
            text[threads == 8] = tovarin::test::bytes(pdf);
        }
        EXPECT_EQ(text[0], text[1]);
        // the workbook's Ratios sheet names the method
        const std::string xlsx = (dir_ / "r.xlsx").string();
        ASSERT_EQ(cli({"analyze", *csv, "--limits", "bootstrap", "--boot", "200", "--seed", "42",
                       "--lcx", "50", "--table", xlsx, "--table-sheets", "numeric"})
                      .status,
                  0);
        if (std::system("unzip -v > /dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("unzip -p '" + xlsx + "' | grep -q '" + method + "'").c_str()),
                      0);
        }
        const std::string shown = tovarin::test::pdf_layout_text(pdf);
        if (!shown.empty()) {
            EXPECT_NE(shown.find(method), std::string::npos);
        }
    }
}

TEST_F(CliRatioBootstrap, DefaultRatiosKeepTheirMethods) {
    for (const auto& [csv, method] :
         {std::pair{&parallel_, "Fieller (parallel)"}, std::pair{&general_, "Delta (general)"}}) {
        const CliRun r = cli({"analyze", *csv, "--lcx", "50, 90", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_FALSE(doc.contains("method"));
        for (const auto& row : doc["ratios"]) {
            EXPECT_EQ(row["Method"], method);
            EXPECT_FALSE(row.contains("limits_note"));
        }
    }
}

TEST_F(CliRatioBootstrap, ReportWrapsALongRatioNote) {
    // B's two partial kills: some resamples and a jackknife fit separate its line, so the row's
    // note counts the failed resamples and says why the BCa sides are unbounded
    const std::string csv = (dir_ / "steep.csv").string();
    std::ofstream(csv, std::ios::binary) << "treatment,dose,n,dead\n"
                                            "A,1,20,2\nA,2,20,5\nA,4,20,9\nA,8,20,14\nA,16,20,18\n"
                                            "B,1,5,0\nB,2,5,1\nB,4,5,4\nB,8,5,5\n";
    const std::string pdf = (dir_ / "steep.pdf").string();
    const CliRun r = cli({"analyze", csv, "--limits", "bootstrap", "--boot-ci", "bca", "--boot",
                          "300", "--seed", "2", "--lcx", "50", "--report", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = tovarin::test::pdf_layout_text(pdf);
    if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
    // the note's end on a line below its start: on one line it ran past the page's edge
    // (B's own note says as much: the ratio's is the one after the ratios' heading)
    const std::size_t start =
        text.find("bootstrap resamples could not be fitted", text.find("Toxicity Ratios"));
    const std::size_t end = text.find("so the acceleration cannot be formed", start);
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NE(text.find('\n', start), std::string::npos);
    EXPECT_LT(text.find('\n', start), end) << text;
}
