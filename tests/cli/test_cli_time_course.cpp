// Tables with a column of reading times through tovarin-cli: an LC table at every reading or
// the lethal times at every dose, in the text, the JSON document, the table file and the
// report, against R's glm on the same groups (fixtures/fish_time_course.R); a table without a
// time column keeps today's document.

#include <gtest/gtest.h>

#include <cmath>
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

const std::string FISH =
    std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.csv";

nlohmann::json reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.json");
    return nlohmann::json::parse(in);
}

// Positions of `parts` in `text`, each after the one before; false when one is missing.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& p : parts) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

class CliTimeCourse : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_time_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    std::string write(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return file(name);
    }
    fs::path dir_;
};

// The three shapes of table: no time column, an LC table at every reading, the lethal times
// at every dose.
TEST_F(CliTimeCourse, EveryShapeThroughTheDocumentTextTableAndReport) {
    const nlohmann::json ref = reference();
    const std::string plain = write("plain.csv",
                                    "treatment,dose,n,dead\nA,1,10,1\nA,2,10,3\n"
                                    "A,4,10,6\nA,8,10,9\nB,1,10,0\nB,2,10,2\n"
                                    "B,4,10,5\nB,8,10,8\n");
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> options;
        const char* analysis;                   // nullptr: no time column
        const char* key;                        // the group's "time" or "dose"
        const char* lethal;                     // the summary's column
        std::vector<std::string> text_order;    // in the text and the table file
        std::vector<std::string> report_order;  // in the report
    } cases[] = {
        {"no time column",
         plain,
         {},
         nullptr,
         nullptr,
         "LC50 (95% CI)",
         {"\nA", "\nB"},
         {"Treatment: A", "Treatment: B", "Model Comparison"}},
        {"LC at every reading",
         FISH,
         {},
         "lc",
         "time",
         "LC50 (95% CI)",
         {"\nFemale \u00b7 24 h", "\nMale \u00b7 24 h", "\nFemale \u00b7 48 h",
          "\nMale \u00b7 48 h", "\nFemale \u00b7 72 h", "\nMale \u00b7 72 h",
          "\nFemale \u00b7 96 h", "\nMale \u00b7 96 h"},
         {"Reading: 24 h", "Treatment: Female \u00b7 24 h", "Treatment: Male \u00b7 24 h",
          "Model Comparison", "Reading: 48 h", "Reading: 72 h", "Reading: 96 h",
          "Treatment: Male \u00b7 96 h"}},
        {"LT at every dose",
         FISH,
         {"--analyse", "lt"},
         "lt",
         "dose",
         "LT50 (95% CI)",
         {"\nFemale \u00b7 dose 1", "\nMale \u00b7 dose 1", "\nFemale \u00b7 dose 2.2",
          "\nMale \u00b7 dose 22"},
         {"Dose: 1", "limits assume independent groups at each time",
          "Treatment: Female \u00b7 dose 1", "Log10(time)", "Probit Analysis on time", "Dose: 2.2",
          "Dose: 22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"analyze", c.file, "--compare"};
        args.insert(args.end(), c.options.begin(), c.options.end());

        std::vector<std::string> json_args = args;
        json_args.push_back("--json");
        const CliRun j = cli(json_args);
        ASSERT_EQ(j.status, 0) << j.err;
        const auto doc = nlohmann::json::parse(j.out);
        if (!c.analysis) {
            EXPECT_FALSE(doc.contains("analysis"));
            EXPECT_FALSE(doc.contains("time_column"));
            EXPECT_EQ(doc["comparison"]["levels"].size(), 2u);
            EXPECT_EQ(doc["treatments"][0]["treatment"], "A");
            EXPECT_FALSE(doc["treatments"][0].contains("group"));
        } else {
            EXPECT_EQ(doc["analysis"], c.analysis);
            EXPECT_EQ(doc["time_column"], "time (h)");
            EXPECT_EQ(doc["time_unit"], "h");
            EXPECT_EQ(doc.contains("limits_note"), std::string(c.analysis) == "lt");
            // every group against R, named by its treatment and its time or dose
            const auto& groups = ref[c.analysis];
            ASSERT_EQ(doc["treatments"].size(), groups.size());
            for (const auto& g : groups) {
                const std::string label = g["group"];
                const nlohmann::json* rec = nullptr;
                for (const auto& t : doc["treatments"])
                    if (t["group"] == label) rec = &t;
                ASSERT_TRUE(rec) << label;
                EXPECT_EQ(label.rfind((*rec)["treatment"].get<std::string>() + " \u00b7 ", 0), 0u);
                EXPECT_TRUE((*rec)[c.key].is_number()) << label;
                for (int k = 0; k < 3; ++k) {
                    const double x50 = g["x50"][k], x90 = g["x90"][k];
                    EXPECT_NEAR((*rec)["LC50"][k].get<double>(), x50, 1e-6 * x50) << label;
                    EXPECT_NEAR((*rec)["LC90"][k].get<double>(), x90, 1e-6 * x90) << label;
                }
            }
            // one comparison per reading (dose), between the two treatments there
            ASSERT_EQ(doc["comparison"].size(), std::string(c.analysis) == "lc" ? 4u : 5u);
            EXPECT_EQ(doc["comparison"][0]["test"]["levels"].size(), 2u);
            EXPECT_TRUE(doc["comparison"][0][c.key].is_number());
            EXPECT_EQ(doc["provenance"]["rows_dropped"]["dose 0 (control group, not fitted)"], 8);
        }
        EXPECT_EQ(doc["summary"]["columns"][7], c.lethal);

        const CliRun t = cli(args);
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_TRUE(in_order(t.out, c.text_order)) << t.out;
        EXPECT_NE(t.out.find(c.lethal), std::string::npos);
        EXPECT_EQ(t.out.find("independent groups") != std::string::npos,
                  c.analysis && std::string(c.analysis) == "lt");

        std::vector<std::string> file_args = args;
        for (const char* o : {"--table", "--report"})
            file_args.push_back(o), file_args.push_back("");
        file_args[file_args.size() - 3] = file("t.csv");
        file_args[file_args.size() - 1] = file("r.pdf");
        const CliRun f = cli(file_args);
        ASSERT_EQ(f.status, 0) << f.err;
        const std::string csv = bytes(file("t.csv"));
        EXPECT_TRUE(in_order(csv, c.text_order)) << csv;
        EXPECT_NE(csv.find(c.lethal), std::string::npos);
        const std::string pdf = pdf_text(file("r.pdf"));
        if (pdf.empty()) continue;  // pdftotext (poppler-utils) is not installed
        EXPECT_TRUE(in_order(pdf, c.report_order)) << pdf;
        if (c.analysis && std::string(c.analysis) == "lt") {
            EXPECT_EQ(pdf.find("LC"), std::string::npos);
            EXPECT_EQ(pdf.find("Log10(dose)"), std::string::npos);
        }
    }
}

// The time values: a row without a readable time above 0 is dropped and counted; --time picks
// any column, --analyse needs one.
TEST_F(CliTimeCourse, TimeColumnRowsAndOptions) {
    std::string csv = "treatment,reading,dose,n,dead\n";
    for (const char* t : {"24", "48"})
        for (const char* row : {",1,10,1", ",2,10,4", ",4,10,6", ",8,10,9"})
            csv += std::string("A,") + t + row + "\n";
    csv += "A,,1,10,1\nA,abc,2,10,2\nA,0,4,10,3\nA,-24,8,10,4\n";
    const std::string path = write("reading.csv", csv);

    const CliRun plain = cli({"analyze", path, "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(
        nlohmann::json::parse(plain.out).contains("analysis"));  // "reading" is no time name

    const CliRun r = cli({"analyze", path, "--json", "--time", " Reading "});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["analysis"], "lc");
    EXPECT_EQ(doc["time_unit"], "");
    EXPECT_EQ(doc["treatments"][0]["group"], "A \u00b7 24");
    EXPECT_EQ(doc["treatments"][1]["time"], 48);
    EXPECT_EQ(doc["provenance"]["rows_read"], 12);
    EXPECT_EQ(doc["provenance"]["rows_dropped"]["time missing or not a number"], 2);
    EXPECT_EQ(doc["provenance"]["rows_dropped"]["time not above 0"], 2);

    const CliRun missing = cli({"analyze", path, "--time", "hours"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no column named \"hours\" for the time"), std::string::npos);
    const CliRun no_time = cli({"analyze", path, "--analyse", "lt"});
    EXPECT_EQ(no_time.status, 2);
    EXPECT_NE(no_time.err.find("--analyse needs a time column"), std::string::npos);
    const CliRun bad = cli({"analyze", path, "--analyse", "ld"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--analyse takes lc or lt, not \"ld\"."), std::string::npos);
}

// A time course carries the study's facts as a single analysis does: the document's "study"
// record and the report's lines under the author line.
TEST_F(CliTimeCourse, StudyFieldsGoWithEveryShape) {
    for (const char* shape : {"lc", "lt"}) {
        SCOPED_TRACE(shape);
        const std::string pdf = file((std::string(shape) + ".pdf").c_str());
        const CliRun r =
            cli({"analyze", FISH, "--json", "--analyse", shape, "--study",
                 "substance=Copper sulphate", "--study", "laboratory=Lab 7", "--report", pdf});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["study"]["substance"], "Copper sulphate");
        EXPECT_EQ(doc["study"]["laboratory"], "Lab 7");
        const std::string text = pdf_text(pdf);
        if (text.empty()) continue;  // pdftotext (poppler-utils) is not installed
        EXPECT_NE(text.find("Copper sulphate"), std::string::npos);
        EXPECT_NE(text.find("Lab 7"), std::string::npos);
    }
    const CliRun plain = cli({"analyze", FISH, "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("study"));
}

// The ratios at each reading have the chosen treatment there as their reference.
TEST_F(CliTimeCourse, RatiosAtEachReadingAgainstTheReferenceThere) {
    const CliRun r = cli({"analyze", FISH, "--json", "--lcx", "50", "--ref", "Male"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["ratios"].size(), 4u);
    for (const auto& reading : doc["ratios"]) {
        const std::string at = std::to_string(reading["time"].get<int>()) + " h";
        ASSERT_EQ(reading["rows"].size(), 1u);
        EXPECT_EQ(reading["rows"][0]["Reference"], "Male \u00b7 " + at);
        EXPECT_EQ(reading["rows"][0]["Target"], "Female \u00b7 " + at);
    }
}

}  // namespace
