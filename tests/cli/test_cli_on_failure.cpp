// --on-failure through tovarin-cli: the default still ends the run; "continue" keeps the
// failed treatment's row in the text, the JSON document, the table file and the report, says
// why on stderr and leaves it out of the comparison. The fits themselves are checked in the
// engine's tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_files.h"
#include "cli_run.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::bytes;
using tovarin::test::pdf_text;

using tovarin::test::cli;
using tovarin::test::CliRun;

// A: no partial kill; B: partial kills at every dose; C: a single partial group; D like B.
const char* TABLE =
    "treatment,dose,n,dead\nA,1,5,0\nA,2,5,0\nA,4,5,5\nA,8,5,5\nB,1,20,2\nB,2,20,6\n"
    "B,4,20,12\nB,8,20,18\nC,1,10,0\nC,2,10,4\nC,4,10,10\nC,8,10,10\nD,1,20,1\nD,2,20,5\n"
    "D,4,20,9\nD,8,20,16\n";

const char* SEPARATION = "the maximum likelihood estimate does not exist";

class CliOnFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_on_failure_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "four.csv", std::ios::binary) << TABLE;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(CliOnFailure, StopIsTheDefaultAndEndsTheRun) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--on-failure", "stop"}}) {
        std::vector<std::string> args{"analyze", file("four.csv")};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("Analysis failed: Treatment 'A': ") + SEPARATION, 0), 0u)
            << r.err;
    }
    const CliRun bad = cli({"analyze", file("four.csv"), "--on-failure", "skip"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--on-failure takes stop or continue, not \"skip\"."),
              std::string::npos);
}

TEST_F(CliOnFailure, ContinueReportsTheFailuresAndExitsZero) {
    const CliRun r = cli({"analyze", file("four.csv"), "--on-failure", "continue", "--compare"});
    EXPECT_EQ(r.status, 0) << r.err;
    // the failed rows read NA after their counts; the fitted ones are as always
    EXPECT_NE(r.out.find("A          4             20      NA            NA        NA  NA"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("C          4             40      NA"), std::string::npos);
    EXPECT_NE(r.out.find("B          4             80      Normal"), std::string::npos);
    EXPECT_NE(r.out.find("Model Comparison"), std::string::npos);
    // why, on stderr: how many, each reason, and what the comparison left out
    EXPECT_EQ(r.err.rfind("\u26a0\ufe0f 2 of 4 treatments could not be fitted\n"
                          "Treatment 'A': " +
                              std::string(SEPARATION),
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("\nTreatment 'C': "), std::string::npos);
    EXPECT_NE(r.err.find("Note: left out of the comparisons and ratios (not fitted): A, C.\n"),
              std::string::npos);

    // with nothing fitted there is nothing to go on with
    std::ofstream(dir_ / "none.csv", std::ios::binary)
        << "treatment,dose,n,dead\nA,1,5,0\nA,2,5,0\nA,4,5,5\nA,8,5,5\n";
    const CliRun none = cli({"analyze", file("none.csv"), "--on-failure", "continue"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind(std::string("Analysis failed: Treatment 'A': ") + SEPARATION, 0), 0u);
}

TEST_F(CliOnFailure, JsonNamesTheChoiceAndEachFailure) {
    const CliRun r =
        cli({"analyze", file("four.csv"), "--on-failure", "continue", "--lcx", "50", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto d = nlohmann::json::parse(r.out);
    EXPECT_EQ(d["method"],
              nlohmann::json({{"link", "probit"}, {"limits", "wald"}, {"on_failure", "continue"}}));
    EXPECT_EQ(d["provenance"]["choices"]["on_failure"], "continue");
    const auto& t = d["treatments"];
    ASSERT_EQ(t.size(), 4u);
    const char* order[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i]["treatment"], order[i]);
    EXPECT_EQ(
        t[0],
        nlohmann::json(
            {{"treatment", "A"}, {"n_obs", 4}, {"trials", 20}, {"failure", t[0]["failure"]}}));
    EXPECT_EQ(t[0]["failure"].get<std::string>().rfind(SEPARATION, 0), 0u);
    EXPECT_TRUE(t[2].contains("failure"));
    EXPECT_FALSE(t[1].contains("failure"));
    EXPECT_TRUE(t[1].contains("LC50"));
    EXPECT_EQ(d["summary"]["rows"][0][5], "NA");
    EXPECT_EQ(d["summary"]["rows"][1][5], 2);
    EXPECT_EQ(d["comparison"]["left_out"], nlohmann::json({"A", "C"}));
    EXPECT_EQ(d["comparison"]["levels"], nlohmann::json({"B", "D"}));
    ASSERT_EQ(d["ratios"].size(), 1u);
    EXPECT_EQ(d["ratios"][0]["Reference"], "B");
    EXPECT_EQ(d["ratios"][0]["Target"], "D");

    // the default document has none of it
    const CliRun plain = cli({"analyze", file("four.csv"), "--json"});
    EXPECT_EQ(plain.status, 1);
}

TEST_F(CliOnFailure, TableFileAndReportKeepTheFailedTreatment) {
    const CliRun r = cli({"analyze", file("four.csv"), "--on-failure", "continue", "--compare",
                          "--table", file("t.csv"), "--report", file("r.pdf")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string csv = bytes(dir_ / "t.csv");
    EXPECT_NE(csv.find("\nA,4,20,NA,NA,NA,NA,NA,NA,NA,NA,NA"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nB,4,80,Normal,"), std::string::npos);

    const std::string text = pdf_text(dir_ / "r.pdf");
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    EXPECT_NE(text.find("When a treatment cannot be fitted: Report it and go on"),
              std::string::npos);
    const std::size_t a = text.find("Treatment: A");
    const std::size_t b = text.find("Treatment: B");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const std::string block = text.substr(a, b - a);
    EXPECT_NE(block.find("Number of Trials: 20"), std::string::npos) << block;
    EXPECT_NE(block.find("Not fitted"), std::string::npos);
    EXPECT_NE(block.find(SEPARATION), std::string::npos);
    EXPECT_NE(text.find("Treatment: C"), std::string::npos);
    EXPECT_NE(text.find("left out of the comparisons and ratios (not fitted): A, C."),
              std::string::npos);
}

}  // namespace
