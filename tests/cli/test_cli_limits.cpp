// Limits that do not exist, through the command line: "NA" with the reason in the text tables,
// the JSON document and the written summary table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;

namespace {

// Two treatments whose common slope is not significant (tests/engine/fixtures/
// limits_notes_reference.R, "weak_slope"): R gives g = 1.407 for the ratio and, per treatment,
// slope p-values 0.23 and 0.25 and fiducial g of 2.68 and 2.96.
const char* WEAK =
    "treatment,dose,n,dead\nA,1,20,9\nA,2,20,6\nA,4,20,12\nA,8,20,11\n"
    "B,1,20,11\nB,2,20,12\nB,4,20,14\nB,8,20,14\n";

class CliLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_limits_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        csv_ = (dir_ / "weak.csv").string();
        std::ofstream(csv_, std::ios::binary) << WEAK;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string csv_;
};

}  // namespace

TEST_F(CliLimits, UnboundedFiellerRatioReadsNAWithItsReason) {
    const CliRun text = cli({"analyze", csv_, "--lcx", "50"});
    ASSERT_EQ(text.status, 0) << text.err;
    // before: "0.1426  0.8926–1.232e+04", an interval that leaves out its own estimate
    EXPECT_EQ(text.out.find("1.232e+04"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0.1426  NA    Fieller (parallel)  Parallelism accepted (p\u2265"
                            "0.05); slope not significant: Fieller limits unbounded (g = 1.41)"),
              std::string::npos)
        << text.out;

    const CliRun json = cli({"analyze", csv_, "--lcx", "50", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    const auto& row = doc["ratios"][0];
    EXPECT_EQ(row["95% CI"], nlohmann::json::parse("[null, null]"));
    EXPECT_EQ(row["Note"], "Parallelism accepted (p\u22650.05)");
    EXPECT_EQ(row["limits_note"], "slope not significant: Fieller limits unbounded (g = 1.41)");
    // the Wald limits of each treatment stay, with a word on the slope
    EXPECT_EQ(doc["treatments"][0]["limits_note"],
              "slope not significant (p = 0.23): LC not estimable");
    EXPECT_EQ(doc["treatments"][1]["limits_note"],
              "slope not significant (p = 0.25): LC not estimable");
}

TEST_F(CliLimits, MissingFiducialLimitsReadNAWithTheirReason) {
    const std::string table = (dir_ / "summary.csv").string();
    const CliRun text = cli({"analyze", csv_, "--limits", "fiducial", "--table", table});
    ASSERT_EQ(text.status, 0) << text.err;
    // before: "3.781 (nan–nan)"
    EXPECT_NE(text.out.find("3.781 (NA\u2013NA)"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("nan"), std::string::npos) << text.out;
    std::ifstream in(table);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(written.find("3.781 (NA\u2013NA)"), std::string::npos) << written;

    const CliRun json = cli({"analyze", csv_, "--limits", "fiducial", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["treatments"][0]["limits_note"],
              "g = 2.68 \u2265 1: slope not significant at 95 %");
    EXPECT_EQ(doc["treatments"][1]["limits_note"],
              "g = 2.96 \u2265 1: slope not significant at 95 %");
    EXPECT_TRUE(doc["treatments"][0]["LC50"][1].is_null());
}

TEST_F(CliLimits, SignificantSlopesCarryNoNote) {
    const std::string example = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";
    const CliRun json = cli({"analyze", example, "--lcx", "50, 90", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find("limits_note"), std::string::npos);
}
