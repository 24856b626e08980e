// Every output choice of a plain run with a time course on the command line: each one reaches
// every reading's (dose's) analysis, its document, its files and its report, or is refused in
// words; the numbers against R's glm of each group (fixtures/fish_time_course.R). With the
// default choices a time course's files are those the program wrote before these choices
// reached it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli_files.h"
#include "cli_run.h"
#include "platform/sha256.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::cli;
using tovarin::test::CliRun;
using tovarin::test::pdf_text;

const std::string FISH =
    std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.csv";
const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";

nlohmann::json reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.json");
    return nlohmann::json::parse(in);
}

const nlohmann::json* group_in(const nlohmann::json& groups, const std::string& label) {
    for (const auto& g : groups)
        if (g["group"] == label) return &g;
    return nullptr;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void fix_run_time() {
#ifdef _WIN32
    _putenv_s("SOURCE_DATE_EPOCH", "1700000000");
#else
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
#endif
}

// A document's number against R's, to the 1e-6 the fixture's fits agree to.
bool near(const nlohmann::json& a, double b) {
    return a.is_number() && std::abs(a.get<double>() - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

}  // namespace

TEST(CliTimeCourseChoices, EveryChoiceReachesEveryReading) {
    const nlohmann::json want = reference();
    ScratchDir dir("tovarin-cli-time-choices-");
    const std::string pdf = (dir.path() / "r.pdf").string();
    const std::string docx = (dir.path() / "r.docx").string();
    struct Outputs {
        const CliRun& run;
        const nlohmann::json& doc;     // null when the run printed none
        const std::string& report;     // the PDF report's text; empty without pdftotext
        const nlohmann::json& groups;  // R's values of the shape's groups
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after FILE; --json and --report r.pdf added
        int status;
        std::function<void(const Outputs&)> check;
    };
    const std::string note = "limits assume independent groups at each time";
    const Case cases[] = {
        {"--observed: each group's dose groups in the document and the report",
         {"--observed"},
         0,
         [](const Outputs& o) {
             for (const auto& t : o.doc["treatments"]) {
                 ASSERT_EQ(t["groups"].size(), 5u) << t["group"];
                 const auto* g = group_in(o.groups, t["group"]);
                 ASSERT_TRUE(g);
                 const auto& first = t["groups"][0];
                 const double z =
                     (*g)["b"][0].get<double>() +
                     (*g)["b"][1].get<double>() * std::log10(first["dose"].get<double>());
                 EXPECT_TRUE(near(first["expected"], 0.5 * std::erfc(-z / std::sqrt(2.0))))
                     << first;
             }
             if (!o.report.empty()) {
                 EXPECT_EQ(count(o.report, "Observed vs Expected"), 8u);
             }
         }},
        {"--observed, lethal times",
         {"--observed", "--analyse", "lt"},
         0,
         [](const Outputs& o) {
             for (const auto& t : o.doc["treatments"]) EXPECT_EQ(t["groups"].size(), 4u);
             if (!o.report.empty()) {
                 EXPECT_EQ(count(o.report, "Observed vs Expected"), 10u);
             }
         }},
        {"--models: refused, one analysis per reading",
         {"--models"},
         2,
         [](const Outputs& o) {
             EXPECT_EQ(o.run.err,
                       "--models: the models are compared for a table without a time column; "
                       "this one has \"time (h)\".\n");
         }},
        {"--guideline: every group's control judged",
         {"--guideline", "oecd"},
         0,
         [](const Outputs& o) {
             EXPECT_EQ(o.doc["summary"]["columns"].back(), "Control validity");
             for (const auto& t : o.doc["treatments"])
                 EXPECT_EQ(t["control_validity"]["verdict"], "valid") << t["group"];
             if (!o.report.empty()) {
                 EXPECT_EQ(count(o.report, "Control validity: valid"), 8u);
             }
         }},
        {"--confidence 99: R's standard errors at z = 2.5758",
         {"--confidence", "99"},
         0,
         [](const Outputs& o) {
             EXPECT_EQ(o.doc["summary"]["columns"][7], "LC50 (99% CI)");
             for (const auto& t : o.doc["treatments"]) {
                 const auto* g = group_in(o.groups, t["group"]);
                 ASSERT_TRUE(g);
                 const double l = std::log10((*g)["x50"][0].get<double>());
                 const double se = (std::log10((*g)["x50"][2].get<double>()) - l) / 1.96;
                 EXPECT_TRUE(near(t["LC50"][1], std::pow(10.0, l - 2.5758293035489 * se)))
                     << t["group"];
                 EXPECT_TRUE(near(t["LC50"][2], std::pow(10.0, l + 2.5758293035489 * se)))
                     << t["group"];
             }
             if (!o.report.empty()) {
                 EXPECT_GE(count(o.report, "99% Confidence Limits"), 8u);
             }
         }},
        {"--lc-levels: LT99.9 after the 35 levels from R's line",
         {"--lc-levels", "99.9", "--analyse", "lt"},
         0,
         [](const Outputs& o) {
             for (const auto& t : o.doc["treatments"]) {
                 const auto* g = group_in(o.groups, t["group"]);
                 ASSERT_TRUE(g);
                 const auto& table = t["lc_table_dose"];
                 ASSERT_EQ(table.size(), 36u);
                 const double z999 = 3.0902323061678132;
                 const double x = std::pow(
                     10.0, (z999 - (*g)["b"][0].get<double>()) / (*g)["b"][1].get<double>());
                 EXPECT_TRUE(near(table[35]["dose"], x)) << t["group"] << table[35];
             }
         }},
        {"--report-plot: a figure in each reading's section",
         {"--report-plot", "--study", "unit=mg/L"},
         0,
         [](const Outputs& o) {
             if (o.report.empty()) return;
             EXPECT_EQ(count(o.report, "Dose (mg/L) (log10 scale)"), 4u);
             EXPECT_EQ(count(o.report, "Dose\u2013mortality plot"), 4u);
         }},
        {"--report-plot, lethal times: on a time axis",
         {"--report-plot", "--analyse", "lt"},
         0,
         [](const Outputs& o) {
             if (o.report.empty()) return;
             EXPECT_EQ(count(o.report, "Time (h) (log10 scale)"), 5u);
             EXPECT_EQ(count(o.report, "Time\u2013mortality plot"), 5u);
             EXPECT_EQ(count(o.report, "Dose (log10"), 0u);
         }},
        {"--method tsk: the ratios without lines where a reading has two estimates",
         {"--method", "tsk", "--on-failure", "continue", "--lcx", "50"},
         1,
         [](const Outputs& o) {
             // at 24 h one treatment has no estimate: said, the other readings go on
             EXPECT_NE(o.run.err.find("24 h: Ratios need \u22652 treatments."), std::string::npos)
                 << o.run.err;
             EXPECT_EQ(count(o.run.err, "Ratios need"), 1u) << o.run.err;
             ASSERT_EQ(o.doc["ratios"].size(), 3u);
             for (const auto& reading : o.doc["ratios"])
                 EXPECT_EQ(reading["rows"][0]["Method"], "Delta (log10 LC50)") << reading;
         }},
        {"--method auto: each group's method named, the ratios at every reading",
         {"--method", "auto", "--lcx", "50"},
         0,
         [](const Outputs& o) {
             EXPECT_EQ(o.doc["summary"]["columns"].back(), "Method");
             EXPECT_EQ(o.doc["ratios"].size(), 4u);
         }},
        {"--limits profile",
         {"--limits", "profile", "--lcx", "50"},
         0,
         [](const Outputs& o) {
             EXPECT_EQ(o.doc["method"]["limits"], "profile");
             EXPECT_EQ(o.doc["ratios"].size(), 4u);
             if (!o.report.empty()) {
                 EXPECT_GE(count(o.report, "95% Profile-Likelihood Limits"), 8u);
             }
         }},
        {"--limits bootstrap: the seed recorded, the note beside the limits",
         {"--limits", "bootstrap", "--boot", "200", "--seed", "5", "--analyse", "lt"},
         0,
         [&note](const Outputs& o) {
             EXPECT_EQ(o.doc["method"]["seed"], "5");
             EXPECT_EQ(o.doc["treatments"].size(), 10u);
             // the method record counts the failed resamples that the groups' notes name
             int named = 0;
             const std::regex failed("(\\d+) of 200 bootstrap resamples could not be fitted");
             for (const auto& t : o.doc["treatments"]) {
                 const std::string n = t.value("limits_note", std::string());
                 if (std::smatch m; std::regex_search(n, m, failed)) named += std::stoi(m[1]);
             }
             ASSERT_TRUE(o.doc["method"].contains("failed_resamples")) << o.doc["method"];
             EXPECT_EQ(o.doc["method"]["failed_resamples"].get<int>(), named);
             if (!o.report.empty()) {
                 EXPECT_GE(count(o.report, note), 5u);
             }
         }},
    };
    const nlohmann::json none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"analyze", FISH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const bool lt = std::find(c.args.begin(), c.args.end(), "lt") != c.args.end();
        fs::remove(pdf);
        std::vector<std::string> json_args = args;
        for (const char* a : {"--json", "--report"}) json_args.push_back(a);
        json_args.push_back(pdf);
        const CliRun r = cli(json_args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const nlohmann::json doc = r.out.empty() ? none : nlohmann::json::parse(r.out);
        const std::string report = fs::exists(pdf) ? pdf_text(pdf) : std::string();
        EXPECT_EQ(fs::exists(pdf), c.status != 2);
        c.check({r, doc, report, want[lt ? "lt" : "lc"]});
    }

    // the Word report is a Word document, not the PDF's bytes under its name
    ASSERT_EQ(cli({"analyze", FISH, "--report", docx}).status, 0);
    EXPECT_EQ(tovarin::test::bytes(docx).substr(0, 4), std::string("PK\x03\x04", 4));
}

// With the default choices (and those that add nothing to a figure) a time course's report and
// workbook and a plain run's figure page are byte for byte what the program wrote before a time
// course took the report's choices and the figures the study's unit. The digests are that
// program's outputs under SOURCE_DATE_EPOCH=1700000000 of
//   analyze fish_time_course.csv --lcx 50 --report r.pdf
//   analyze fish_time_course.csv --analyse lt --compare --report r.pdf
//   analyze fish_time_course.csv --lcx 50 --table t.xlsx
//   analyze assets/example.csv --report-plot --report r.pdf
//   analyze assets/example.csv --report-plot --study substance=Copper --report r.docx
TEST(CliTimeCourseChoices, DefaultFilesAsBefore) {
    fix_run_time();
    ScratchDir dir("tovarin-cli-time-bytes-");
    const struct {
        std::string input;
        std::vector<std::string> args;
        const char* output;
        const char* sha256;
    } cases[] = {
        {FISH,
         {"--lcx", "50", "--report"},
         "r.pdf",
         "5638c02f4288a3ca118019335b567b6599b1856065cc672802bf475e7b5f7ed1"},
        {FISH,
         {"--analyse", "lt", "--compare", "--report"},
         "r.pdf",
         "a3e9e82410f302688884dbc5b7297621d8b14ec9058edcacb5472858c7ec79f5"},
        {FISH,
         {"--lcx", "50", "--table"},
         "t.xlsx",
         "af952fae49be5ef9907cca7bcecc59e21b2f393d0c5d38fa437c62b0d1aded02"},
        {EXAMPLE,
         {"--report-plot", "--report"},
         "r.pdf",
         "f64b4a2d3b0c558700d01c637d99bd7d207cc5fd6912dfd1f64f498ae8ebb79e"},
        {EXAMPLE,
         {"--report-plot", "--study", "substance=Copper", "--report"},
         "r.docx",
         "50200b844d7d2e58a7d0666251e69712e38ba032778b8ccb63de199fa70f71b0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"analyze", c.input};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path out = dir.path() / c.output;
        fs::remove(out);
        args.push_back(out.string());
        SCOPED_TRACE(args[args.size() - 2]);
        const CliRun r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tovarin::file_sha256(out.string()), c.sha256);
    }
}

// The report's figure of a single analysis names the study's unit on its dose axis, in the PDF
// (its text) and in the Word report (the EMF picture's UTF-16 text); without a unit it reads
// as before.
TEST(CliTimeCourseChoices, ReportFigureNamesTheUnit) {
    ScratchDir dir("tovarin-cli-figure-unit-");
    // an ASCII text as the EMF picture holds it: UTF-16, low byte first
    const auto utf16 = [](const std::string& s) {
        std::string out;
        for (char ch : s) out += std::string{ch, '\0'};
        return out;
    };
    const struct {
        std::vector<std::string> study;
        const char* axis;
    } cases[] = {
        {{}, "Dose (log10 scale)"},
        {{"--study", "unit=mg/L"}, "Dose (mg/L) (log10 scale)"},
        {{"--study", "substance=Copper"}, "Dose (log10 scale)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        for (const char* name : {"r.pdf", "r.docx"}) {
            const fs::path out = dir.path() / name;
            fs::remove(out);
            std::vector<std::string> args{"analyze", EXAMPLE, "--report-plot", "--report",
                                          out.string()};
            args.insert(args.end(), c.study.begin(), c.study.end());
            const CliRun r = cli(args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (std::string(name) == "r.pdf") {
                const std::string text = pdf_text(out);
                if (text.empty()) continue;  // pdftotext (poppler-utils) is not installed
                // the figure's axis title, and no other
                EXPECT_EQ(count(text, c.axis), 1u) << text;
                EXPECT_EQ(count(text, "(log10 scale)"), 1u);
            } else {
                // the picture is stored uncompressed or deflated: read it through unzip
                std::string emf;
                const std::string command =
                    "unzip -p '" + out.string() + "' word/media/figure1.emf 2>/dev/null";
                std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
                char buf[4096];
                for (std::size_t k; pipe && (k = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
                    emf.append(buf, k);
                if (emf.empty()) continue;  // unzip is not installed
                EXPECT_EQ(count(emf, utf16(c.axis)), 1u);
            }
        }
    }
}
