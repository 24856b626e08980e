// Control groups, ratios for every pair and the provenance record through tovarin-cli: what
// the defaults leave unchanged, the JSON fields, the report's last line, the workbook's
// "About" sheet. The statistics themselves are checked against R in the engine tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_app.h"
#include "cli_files.h"
#include "cli_run.h"
#include "io/xlsx/zip_archive.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::bytes;

// A own control pair for A (12 of 120), none for B and C, so the shared "Control" row (8 of
// 100) serves them; one row that is no number.
const char* TABLE =
    "treatment,dose,n,dead\nA,0,60,5\nA,0,60,7\nA,1,20,1\nA,2,20,5\nA,4,20,8\nA,8,20,11\n"
    "A,16,20,16\nA,32,20,19\nB,1,20,3\nB,4,20,9\nB,16,20,17\nControl,0,100,8\nC,1,20,2\n"
    "C,4,20,10\nC,16,20,18\nC,abc,20,3\n";
// sha256sum of TABLE's 185 bytes
const char* TABLE_SHA256 = "723b672e0269408957ba26db190e3ce50506a9b97007b83ef696a167d2b4b53c";

using tovarin::test::cli;
using tovarin::test::CliRun;
using tovarin::test::FIXED_EPOCH;
using tovarin::test::set_source_date_epoch;

class CliControls : public ::testing::Test {
  protected:
    void SetUp() override {
        set_source_date_epoch(FIXED_EPOCH);
        // one folder per test: ctest runs the tests of this file in parallel
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_controls_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "bioassay.csv", std::ios::binary) << TABLE;
    }
    void TearDown() override {
        set_source_date_epoch(nullptr);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string input() const { return path("bioassay.csv"); }
    fs::path dir_;
};

TEST_F(CliControls, IgnoreIsTheDefaultAndControlsAreAlwaysReported) {
    const CliRun plain = cli({"analyze", input(), "--json", "--lcx", "50"});
    const CliRun named = cli({"analyze", input(), "--json", "--lcx", "50", "--natural", "ignore"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, named.out);
    const auto doc = nlohmann::json::parse(plain.out);
    EXPECT_FALSE(doc.contains("method"));
    struct Want {
        int rows;
        double dead, n;
    } want[] = {{2, 12, 120}, {1, 8, 100}, {1, 8, 100}};
    for (int i = 0; i < 3; ++i) {
        const auto& c = doc["treatments"][i]["controls"];
        EXPECT_EQ(c["rows"], want[i].rows);
        EXPECT_EQ(c["dead"], want[i].dead);
        EXPECT_EQ(c["n"], want[i].n);
        EXPECT_DOUBLE_EQ(c["mortality"].get<double>(), want[i].dead / want[i].n);
        EXPECT_FALSE(doc["treatments"][i].contains("natural_mortality"));
    }
    const CliRun text = cli({"analyze", input()});
    EXPECT_NE(text.out.find("\nControls: A 12/120 (10.0 %); B 8/100 (8.0 %); C 8/100 (8.0 %)\n"),
              std::string::npos)
        << text.out;

    // a table without dose 0: no line, and null controls
    std::ofstream(path("plain.csv")) << "dose,n,dead\n1,20,2\n2,20,6\n4,20,11\n8,20,16\n";
    const CliRun none = cli({"analyze", path("plain.csv"), "--json"});
    EXPECT_TRUE(nlohmann::json::parse(none.out)["treatments"][0]["controls"].is_null());
    EXPECT_EQ(cli({"analyze", path("plain.csv")}).out.find("Controls:"), std::string::npos);
}

TEST_F(CliControls, CorrectionsChangeTheFitsAndAreRecorded) {
    const auto base = nlohmann::json::parse(cli({"analyze", input(), "--json"}).out);
    for (const char* word : {"abbott", "estimate"}) {
        SCOPED_TRACE(word);
        const CliRun r = cli({"analyze", input(), "--json", "--natural", word});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["method"]["natural_mortality"], word);
        EXPECT_EQ(doc["provenance"]["choices"]["natural_mortality"], word);
        const bool estimate = std::string(word) == "estimate";
        // the three control rows enter the likelihood of an estimated C: used, not dropped
        nlohmann::json dropped = {{"dose, n or dead missing or not a number", 1}};
        if (!estimate) dropped["dose 0 (control group, not fitted)"] = 3;
        EXPECT_EQ(doc["provenance"]["rows_dropped"], dropped);
        for (int i = 0; i < 3; ++i) {
            const auto& t = doc["treatments"][i];
            EXPECT_NE(t["b0"], base["treatments"][i]["b0"]);
            EXPECT_EQ(t.contains("natural_mortality"), estimate);
            if (estimate) {
                EXPECT_GT(t["natural_mortality"]["estimate"].get<double>(), 0.0);
                EXPECT_GT(t["natural_mortality"]["se"].get<double>(), 0.0);
            }
        }
    }
    const CliRun bad = cli({"analyze", input(), "--natural", "schneider"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--natural takes ignore, abbott or estimate"), std::string::npos);
}

TEST_F(CliControls, ATreatmentLeftUncorrectedIsNamedInTheJsonAndTheText) {
    // own controls for A only, no shared ones: under a correction B keeps C = 0
    std::ofstream(path("own.csv"))
        << "treatment,dose,n,dead\nA,0,50,5\nA,1,20,4\nA,2,20,7\nA,4,20,11\nA,8,20,15\n"
           "A,16,20,18\nB,1,20,3\nB,2,20,6\nB,4,20,10\nB,8,20,14\nB,16,20,17\n";
    const std::string note = "no control group: not corrected";
    const std::vector<std::string> args = {"analyze", path("own.csv"), "--lcx", "50"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = args;
        all.insert(all.end(), more.begin(), more.end());
        return cli(all);
    };
    // the default says nothing new
    const CliRun ignore = with({"--json"});
    ASSERT_EQ(ignore.status, 0) << ignore.err;
    EXPECT_EQ(ignore.out.find("control_note"), std::string::npos);
    EXPECT_EQ(with({}).out.find(note), std::string::npos);
    for (const char* word : {"abbott", "estimate"}) {
        SCOPED_TRACE(word);
        const CliRun json = with({"--json", "--natural", word});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto doc = nlohmann::json::parse(json.out);
        EXPECT_FALSE(doc["treatments"][0].contains("control_note"));
        EXPECT_EQ(doc["treatments"][1]["control_note"], note);
        EXPECT_TRUE(doc["treatments"][1]["controls"].is_null());
        ASSERT_EQ(doc["ratios"].size(), 1u);
        EXPECT_EQ(doc["ratios"][0]["control_note"], "B: " + note);

        const CliRun text = with({"--natural", word});
        EXPECT_NE(text.out.find("\nControls: A 5/50 (10.0 %); B: " + note + "\n"),
                  std::string::npos)
            << text.out;
        // the ratio row's Note ends with the uncorrected side
        const std::size_t ratios = text.out.find("Toxicity Ratios");
        ASSERT_NE(ratios, std::string::npos) << text.out;
        EXPECT_NE(text.out.find("; B: " + note, ratios), std::string::npos) << text.out;
    }
}

TEST_F(CliControls, AllPairsRowsEqualTheSingleReferenceRows) {
    const auto all = nlohmann::json::parse(
        cli({"analyze", input(), "--json", "--lcx", "50,90", "--ref", "*"}).out);
    const auto& rows = all["ratios"];
    ASSERT_EQ(rows.size(), 6u);  // (A, B), (A, C), (B, C), two LCx each
    const std::pair<const char*, const char*> pairs[] = {{"A", "B"}, {"A", "C"}, {"B", "C"}};
    for (int k = 0; k < 3; ++k) {
        const auto single = nlohmann::json::parse(
            cli({"analyze", input(), "--json", "--lcx", "50,90", "--ref", pairs[k].first}).out);
        for (int i = 0; i < 2; ++i) {
            const auto& row = rows[2 * k + i];
            EXPECT_EQ(row["Reference"], pairs[k].first);
            EXPECT_EQ(row["Target"], pairs[k].second);
            bool found = false;
            for (const auto& s : single["ratios"])
                if (s["Target"] == row["Target"] && s["LCx"] == row["LCx"]) {
                    EXPECT_EQ(s, row);
                    found = true;
                }
            EXPECT_TRUE(found);
        }
    }
    EXPECT_EQ(all["provenance"]["choices"]["reference"], "*");
    EXPECT_EQ(all["provenance"]["choices"]["lcx"], nlohmann::json({0.5, 0.9}));
}

TEST_F(CliControls, ProvenanceInTheJsonTheReportAndTheWorkbook) {
    const std::string pdf = path("r.pdf"), xlsx = path("t.xlsx"), csv = path("t.csv");
    const CliRun r = cli({"analyze", input(), "--json", "--no-adjust-g", "--lcx", "50", "--report",
                          pdf, "--table", xlsx});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto p = nlohmann::json::parse(r.out)["provenance"];
    EXPECT_EQ(p["file"], "bioassay.csv");
    EXPECT_EQ(p["sha256"], TABLE_SHA256);
    EXPECT_EQ(p["rows_read"], 16);
    EXPECT_EQ(p["rows_dropped"], nlohmann::json({{"dose, n or dead missing or not a number", 1},
                                                 {"dose 0 (control group, not fitted)", 3}}));
    EXPECT_EQ(p["version"], "1.1.0");
    EXPECT_EQ(p["run_time"], "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(p["choices"], nlohmann::json::parse(R"({"link": "probit", "limits": "wald",
        "natural_mortality": "ignore", "adjust_by_g": false, "lcx": [0.5], "reference": "A"})"));

    EXPECT_EQ(bytes(pdf).rfind("%PDF", 0), 0u);  // its last line: the report layout tests

    // the workbook: "Toxicity" as before, then "About" with the whole record
    ASSERT_EQ(cli({"analyze", input(), "--table", csv}).status, 0);
    const auto zip = tovarin::ZipArchive::open_file(xlsx);
    const std::string book = zip.read("xl/workbook.xml");
    const auto toxicity = book.find("<sheet name=\"Toxicity\""),
               about = book.find("<sheet name=\"About\"");
    ASSERT_NE(about, std::string::npos);
    EXPECT_LT(toxicity, about);
    const std::string strings = zip.read("xl/sharedStrings.xml");
    for (const char* s :
         {TABLE_SHA256, "bioassay.csv", "Adjust by heterogeneity (g)",
          "Rows dropped: dose 0 (control group, not fitted)", "2023-11-14T22:13:20+00:00"})
        EXPECT_NE(strings.find(s), std::string::npos) << s;
}

}  // namespace
