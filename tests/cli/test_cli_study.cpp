// A run made for a study through tovarin-cli: --study and --study-file, --guideline and
// --observed in the JSON document, the summary's headings and the workbook's "About" sheet; what
// a run without them leaves as it was. The numbers are checked against R in the engine tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_files.h"
#include "cli_run.h"
#include "io/xlsx/zip_archive.h"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using tovarin::test::cli;
using tovarin::test::CliRun;

// A's controls die at 14 %, B's at 4 %.
const char* TABLE =
    "treatment,dose,n,dead\nA,0,50,7\nA,1,50,8\nA,2,50,15\nA,4,50,28\nA,8,50,41\nB,0,50,2\n"
    "B,1,50,4\nB,2,50,9\nB,4,50,22\nB,8,50,36\n";

class CliStudy : public ::testing::Test {
  protected:
    void SetUp() override {
        tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_study_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "t.csv", std::ios::binary) << TABLE;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const char* name) const { return (dir_ / name).string(); }

    json run_json(std::vector<std::string> args) const {
        args.insert(args.begin(), {"analyze", at("t.csv"), "--json"});
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }

    fs::path dir_;
};

TEST_F(CliStudy, JsonOfEachChoice) {
    const struct {
        std::vector<std::string> args;
        json study;                         // null: no "study" key
        std::vector<std::string> verdicts;  // A, B; empty: no "control_validity"
        bool a_uncorrected;                 // A has "uncorrected_LC50"
        bool groups;                        // "groups" in every treatment
        const char* lc50_heading;
    } cases[] = {
        {{}, nullptr, {}, false, false, "LC50 (95% CI)"},
        {{"--study", "unit=mg/L", "--study", "Test ID=T-1"},
         {{"unit", "mg/L"}, {"test_id", "T-1"}},
         {},
         false,
         false,
         "LC50 (mg/L) (95% CI)"},
        {{"--guideline", "oecd"},
         nullptr,
         {"invalid: control mortality 14 % > 10 %", "valid"},
         false,
         false,
         "LC50 (95% CI)"},
        {{"--guideline", "epa"},
         nullptr,
         {"invalid: control survival 86 % < 90 %", "valid"},
         false,
         false,
         "LC50 (95% CI)"},
        {{"--guideline", "who"},
         nullptr,
         {"valid: Abbott's correction (control mortality 14 %)", "valid"},
         true,
         false,
         "LC50 (95% CI)"},
        {{"--guideline=custom:15"}, nullptr, {"valid", "valid"}, false, false, "LC50 (95% CI)"},
        {{"--observed"}, nullptr, {}, false, true, "LC50 (95% CI)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args.front());
        const json doc = run_json(c.args);
        EXPECT_EQ(doc.contains("study"), !c.study.is_null());
        if (!c.study.is_null()) {
            EXPECT_EQ(doc["study"], c.study);
        }
        EXPECT_EQ(doc["summary"]["columns"][7], c.lc50_heading);
        EXPECT_EQ(doc["summary"]["columns"].size(),
                  c.verdicts.empty() ? 12u : 12u + 1 + c.a_uncorrected);
        const json& a = doc["treatments"][0];
        const json& b = doc["treatments"][1];
        EXPECT_EQ(a.contains("control_validity"), !c.verdicts.empty());
        if (!c.verdicts.empty()) {
            EXPECT_EQ(a["control_validity"]["verdict"], c.verdicts[0]);
            EXPECT_EQ(b["control_validity"]["verdict"], c.verdicts[1]);
            EXPECT_EQ(a["control_validity"]["corrected"], c.a_uncorrected);
            EXPECT_EQ(doc["method"]["guideline"],
                      c.args.back().substr(c.args.back().find_last_of(" =") + 1));
        }
        EXPECT_EQ(a.contains("uncorrected_LC50"), c.a_uncorrected);
        EXPECT_FALSE(b.contains("uncorrected_LC50"));
        EXPECT_EQ(a.contains("groups"), c.groups);
        if (c.groups) {
            ASSERT_EQ(a["groups"].size(), 4u);
            EXPECT_EQ(a["groups"][0]["dose"], 1.0);
            EXPECT_EQ(a["groups"][0]["dead"], 8.0);
            EXPECT_FALSE(a["groups"][0].contains("corrected"));
            EXPECT_TRUE(a["groups"][0].contains("pearson_residual"));
        }
    }
}

TEST_F(CliStudy, StudyFileUnderTheOptionsAndTheAboutSheet) {
    std::ofstream(at("study.txt"), std::ios::binary)
        << "# study\nsubstance = Cypermethrin\nunit: mg/L\noperator=Someone\n";
    const std::string xlsx = at("t.xlsx");
    const CliRun r = cli({"analyze", at("t.csv"), "--study-file", at("study.txt"), "--study",
                          "operator=R. Dias", "--table", xlsx});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("LC50 (mg/L) (95% CI)"), std::string::npos) << r.out;
    const auto zip = tovarin::ZipArchive::open_file(xlsx);
    const std::string strings = zip.read("xl/sharedStrings.xml");
    // the study's rows lead the About sheet, --study over the file
    for (const char* text :
         {"Substance", "Cypermethrin", "Concentration unit", "R. Dias", "LC50 (mg/L) (95% CI)"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    EXPECT_EQ(strings.find("Someone"), std::string::npos);
    EXPECT_LT(strings.find("Substance"), strings.find("SHA-256"));
}

TEST_F(CliStudy, UsageErrors) {
    std::ofstream(at("bad.txt"), std::ios::binary) << "unit=mg\ncolour=red\n";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--study", "colour=red"}, "--study: no study field is named \"colour\""},
        {{"--study", "unit"}, "--study: a study field is KEY=VALUE, not \"unit\""},
        {{"--guideline", "custom:100"}, "--guideline takes none, oecd, epa, who or custom:PERCENT"},
        {{"--guideline", "iso"}, "not \"iso\""},
        {{"--observed=yes"}, "--observed takes no value."},
        {{"--study-file", at("bad.txt")}, "line 2: no study field is named \"colour\""},
        {{"--study-file", at("none.txt")}, "--study-file " + at("none.txt") + ": "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"analyze", at("t.csv")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace

namespace {

TEST(CliStudySheet, TheWorkbooksFieldsUnderTheOptions) {
    const std::string book = std::string(TOVARIN_SOURCE_DIR) + "/tests/io/fixtures/lo_study.xlsx";
    const CliRun r = cli({"analyze", book, "--json", "--study", "unit=ug/L"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["study"]["unit"], "ug/L");
    EXPECT_EQ(doc["study"]["substance"], "Cypermethrin");
    EXPECT_EQ(doc["summary"]["columns"][7], "LC50 (ug/L) (95% CI)");
}

}  // namespace
