// --table-sheets numeric: the workbook gains Estimates, LC table, Comparisons, Ratios and
// Observed after Toxicity and About, read back by openpyxl: every number a number cell with a
// number format, against R (fixtures/budworm_sheets.R); without the option the workbook is the
// plain one, and the option refuses a table that is not a workbook.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_files.h"
#include "cli_run.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;

namespace {

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";
const char* PYTHON = "/usr/bin/python3";

nlohmann::json reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/budworm_sheets.json");
    return nlohmann::json::parse(in);
}

bool have_openpyxl() {
    return tovarin::test::command_succeeds(std::string(PYTHON) + " -c 'import openpyxl'");
}

// Every sheet as {name: [[cell, ...], ...]}, a number cell as [value, number format], a text
// as itself, an empty cell as null.
nlohmann::json read_back(const fs::path& xlsx) {
    const std::string script =
        "import json, sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "def cell(c):\n"
        "    if c.value is None: return None\n"
        "    if c.data_type == 'n': return [c.value, c.number_format]\n"
        "    return c.value\n"
        "print(json.dumps({ws.title: [[cell(c) for c in row] for row in ws.iter_rows()]\n"
        "                  for ws in wb.worksheets}))\n";
    const fs::path py = xlsx.parent_path() / "read_back.py";
    std::ofstream(py) << script;
    return nlohmann::json::parse(tovarin::test::command_output(
        std::string(PYTHON) + " '" + py.string() + "' '" + xlsx.string() + "'"));
}

class CliNumericSheets : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_numeric_sheets_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The number in a read-back cell, checking that it is a number cell with a format.
double num(const nlohmann::json& cell) {
    EXPECT_TRUE(cell.is_array()) << cell;
    if (!cell.is_array()) return std::nan("");
    EXPECT_FALSE(cell[1].get<std::string>().empty()) << cell;
    return cell[0].get<double>();
}

void expect_rel(const nlohmann::json& cell, const nlohmann::json& want, const std::string& what) {
    const double w = want.get<double>();
    EXPECT_NEAR(num(cell), w, 1e-7 * std::max(1.0, std::abs(w))) << what;
}

}  // namespace

TEST_F(CliNumericSheets, SheetsOfNumbersAgainstR) {
    if (!have_openpyxl()) GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed";
    const fs::path xlsx = dir_ / "t.xlsx";
    const CliRun r = cli({"analyze", EXAMPLE, "--lcx", "50, 90", "--table", xlsx.string(),
                          "--table-sheets", "numeric"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json book = read_back(xlsx);
    std::vector<std::string> names;
    for (const auto& [name, rows] : book.items()) names.push_back(name);
    EXPECT_EQ(names.size(), 7u);
    for (const char* sheet :
         {"Toxicity", "About", "Estimates", "LC table", "Comparisons", "Ratios", "Observed"})
        EXPECT_TRUE(book.contains(sheet)) << sheet;
    const nlohmann::json want = reference();

    // Estimates: a row per treatment in label order
    const auto& est = book["Estimates"];
    ASSERT_EQ(est.size(), 3u);
    EXPECT_EQ(est[0][4], "Intercept");
    const char* sexes[] = {"Female", "Male"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sexes[i]);
        const auto& row = est[i + 1];
        const auto& w = want[sexes[i]];
        EXPECT_EQ(row[0], sexes[i]);
        EXPECT_EQ(row[1], "Probit, Wald (z = 1.96)");
        expect_rel(row[2], 6, "observations");
        expect_rel(row[3], 120, "trials");
        expect_rel(row[4], w["coef"][0], "intercept");
        expect_rel(row[5], w["se"][0], "intercept SE");
        expect_rel(row[6], w["coef"][1], "slope");
        expect_rel(row[7], w["se"][1], "slope SE");
        for (int k = 0; k < 3; ++k) {
            expect_rel(row[8 + k], w["lc50"][k], "LC50");
            expect_rel(row[11 + k], w["lc90"][k], "LC90");
        }
        expect_rel(row[14], w["pearson"][0], "Pearson");
        expect_rel(row[16], w["deviance"][0], "LR");
        expect_rel(row[18], 4, "DF");
        expect_rel(row[19], w["pearson"][0].get<double>() / 4, "h");
    }

    // LC table: 35 levels per treatment; LC50 of each is its estimate
    const auto& lc = book["LC table"];
    ASSERT_EQ(lc.size(), 1u + 70u);
    EXPECT_EQ(lc[0], nlohmann::json::parse(R"j(["Treatment", "Level (%)", "Dose", "Lower",
        "Upper", "Log10 dose", "Log10 lower", "Log10 upper"])j"));
    for (int i = 0; i < 2; ++i) {
        const auto& row = lc[1 + 35 * i + 17];
        EXPECT_EQ(row[0], sexes[i]);
        expect_rel(row[1], 50, "level");
        for (int k = 0; k < 3; ++k) {
            expect_rel(row[2 + k], want[sexes[i]]["lc50"][k], "LC50");
            expect_rel(row[5 + k], std::log10(want[sexes[i]]["lc50"][k].get<double>()),
                       "log10 LC50");
        }
    }

    const auto& cmp = book["Comparisons"];
    ASSERT_EQ(cmp.size(), 3u);
    EXPECT_EQ(cmp[1][0], "Parallelism (equal slopes)");
    expect_rel(cmp[1][1], 1, "df");
    expect_rel(cmp[1][2], want["parallelism"][0], "parallelism");
    EXPECT_EQ(cmp[1][4], "Accept");
    expect_rel(cmp[2][2], want["equality"][0], "equality");
    EXPECT_EQ(cmp[2][4], "Reject");

    const auto& rat = book["Ratios"];
    ASSERT_EQ(rat.size(), 3u);
    expect_rel(rat[1][0], 50, "LCx");
    EXPECT_EQ(rat[1][1], "Female");
    EXPECT_EQ(rat[1][2], "Male");
    for (int k = 0; k < 3; ++k) expect_rel(rat[1][3 + k], want["ratio50"][k], "ratio");

    // Observed: each dose group against the line, no correction without controls
    const auto& obs = book["Observed"];
    ASSERT_EQ(obs.size(), 13u);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k) {
            const auto& row = obs[1 + 6 * i + k];
            EXPECT_EQ(row[0], sexes[i]);
            EXPECT_TRUE(row[5].is_null()) << row;
            expect_rel(row[6], want[sexes[i]]["fitted"][k], "expected");
            expect_rel(row[7], 20 * want[sexes[i]]["fitted"][k].get<double>(), "expected dead");
            expect_rel(row[8], want[sexes[i]]["residuals"][k], "residual");
        }
}

TEST_F(CliNumericSheets, OnlyWhenChosenAndOnlyForAWorkbook) {
    const fs::path plain = dir_ / "plain.xlsx";
    ASSERT_EQ(cli({"analyze", EXAMPLE, "--table", plain.string()}).status, 0);
    if (have_openpyxl()) {
        const nlohmann::json book = read_back(plain);
        EXPECT_EQ(book.size(), 2u) << book;
        EXPECT_TRUE(book.contains("Toxicity") && book.contains("About"));
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--table-sheets", "numeric"},
         "--table-sheets numeric adds sheets to a workbook: give --table OUT.xlsx."},
        {{"--table", (dir_ / "t.csv").string(), "--table-sheets", "numeric"},
         "--table-sheets numeric adds sheets to a workbook: give --table OUT.xlsx."},
        {{"--table", (dir_ / "t.xlsx").string(), "--table-sheets", "text"},
         "--table-sheets takes numeric, not \"text\"."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"analyze", EXAMPLE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tovarin-cli: " + c.message + "\n", 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "t.csv"));
}

namespace {

const std::string FISH =
    std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.csv";

nlohmann::json fish_reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.json");
    return nlohmann::json::parse(in);
}

// The reading (dose) a group label names: "Female · 48 h" -> 48, "Male · dose 2.2" -> 2.2.
double stratum_of(const std::string& group) {
    std::string s = group.substr(group.find("\u00b7 ") + std::string("\u00b7 ").size());
    if (s.rfind("dose ", 0) == 0) s = s.substr(5);
    return std::stod(s);
}

// As expect_rel, to the 1e-6 the time-course fixture's fits agree to (R's glm stops at its own
// convergence criterion on these small groups).
void expect_near6(const nlohmann::json& cell, const nlohmann::json& want, const std::string& what) {
    const double w = want.get<double>();
    EXPECT_NEAR(num(cell), w, 1e-6 * std::max(1.0, std::abs(w))) << what;
}

}  // namespace

// A time course's sheets: every group ("Female · 48 h" at each reading, "Female · dose 10" at
// each dose) with its reading or dose as a number beside its label, against R's glm of each
// group (fixtures/fish_time_course.R); the lethal times say LT where the others say LC.
TEST_F(CliNumericSheets, TimeCourseSheetsAgainstR) {
    if (!have_openpyxl()) GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed";
    const nlohmann::json want = fish_reference();
    const struct Case {
        const char* analysis;
        const char* table_sheet;    // the sheet of every level
        const char* stratum;        // the heading of the reading (dose) column
        const char* lethal;         // the Estimates' heading of the 50 % value
        const char* regressor;      // the Observed sheet's x column
        std::size_t strata, doses;  // strata; rows of a group (its doses or readings)
    } cases[] = {
        {"lc", "LC table", "Time (h)", "LC50", "Dose", 4, 5},
        {"lt", "LT table", "Dose", "LT50", "Time", 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analysis);
        const fs::path xlsx = dir_ / (std::string(c.analysis) + ".xlsx");
        const CliRun r = cli({"analyze", FISH, "--analyse", c.analysis, "--lcx", "50", "--table",
                              xlsx.string(), "--table-sheets", "numeric"});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json book = read_back(xlsx);
        std::vector<std::string> names;
        for (const auto& [name, rows] : book.items()) names.push_back(name);
        EXPECT_EQ(names.size(), 7u);
        for (const char* sheet :
             {"Toxicity", "About", "Estimates", c.table_sheet, "Comparisons", "Ratios", "Observed"})
            EXPECT_TRUE(book.contains(sheet)) << sheet;
        const auto& groups = want[c.analysis];
        const std::size_t n_groups = groups.size();

        // Estimates: a row per group, the reading (dose) a number after the label
        const auto& est = book["Estimates"];
        ASSERT_EQ(est.size(), 1 + n_groups);
        EXPECT_EQ(est[0][1], c.stratum);
        EXPECT_EQ(est[0][9], c.lethal);
        for (const auto& g : groups) {
            const std::string label = g["group"];
            SCOPED_TRACE(label);
            const nlohmann::json* row = nullptr;
            for (const auto& e : est)
                if (e[0] == label) row = &e;
            ASSERT_TRUE(row);
            expect_near6((*row)[1], stratum_of(label), "reading");
            expect_near6((*row)[5], g["b"][0], "intercept");
            expect_near6((*row)[7], g["b"][1], "slope");
            for (int k = 0; k < 3; ++k) {
                expect_near6((*row)[9 + k], g["x50"][k], "50 %");
                expect_near6((*row)[12 + k], g["x90"][k], "90 %");
            }
            expect_near6((*row)[15], g["pearson"], "Pearson");
        }
        // the readings (doses) in ascending order
        for (std::size_t i = 2; i < est.size(); ++i)
            EXPECT_LE(num(est[i - 1][1]), num(est[i][1])) << i;

        // every level of every group; the 50 % row is the estimate with its limits
        const auto& lc = book[c.table_sheet];
        ASSERT_EQ(lc.size(), 1 + 35 * n_groups);
        EXPECT_EQ(lc[0][3], c.regressor);
        for (std::size_t i = 0; i < n_groups; ++i) {
            const auto& row = lc[1 + 35 * i + 17];
            const nlohmann::json* g = nullptr;
            for (const auto& e : groups)
                if (e["group"] == row[0]) g = &e;
            ASSERT_TRUE(g) << row;
            expect_near6(row[1], stratum_of(row[0]), "reading");
            expect_near6(row[2], 50, "level");
            for (int k = 0; k < 3; ++k) expect_near6(row[3 + k], (*g)["x50"][k], "50 %");
        }

        // two tests and one ratio at every reading (dose), each led by it
        const auto& cmp = book["Comparisons"];
        ASSERT_EQ(cmp.size(), 1 + 2 * c.strata);
        EXPECT_EQ(cmp[0][0], c.stratum);
        const auto& rat = book["Ratios"];
        ASSERT_EQ(rat.size(), 1 + c.strata);
        EXPECT_EQ(rat[0][1], std::string(c.analysis) == "lc" ? "LCx" : "LTx");
        for (std::size_t i = 1; i <= c.strata; ++i) {
            EXPECT_EQ(cmp[2 * i - 1][1], "Parallelism (equal slopes)");
            expect_near6(cmp[2 * i][0], num(cmp[2 * i - 1][0]), "the same reading");
            const std::string target = rat[i][3];
            expect_near6(rat[i][0], stratum_of(target), "ratio's reading");
            EXPECT_EQ(rat[i][2].get<std::string>().rfind("Female \u00b7 ", 0), 0u) << rat[i];
            num(rat[i][4]);
        }

        // each dose group (reading) against the group's line from R's coefficients
        const auto& obs = book["Observed"];
        ASSERT_EQ(obs.size(), 1 + c.doses * n_groups);
        EXPECT_EQ(obs[0][2], c.regressor);
        for (std::size_t i = 1; i < obs.size(); ++i) {
            const auto& row = obs[i];
            const nlohmann::json* g = nullptr;
            for (const auto& e : groups)
                if (e["group"] == row[0]) g = &e;
            ASSERT_TRUE(g) << row;
            const double z =
                (*g)["b"][0].get<double>() + (*g)["b"][1].get<double>() * std::log10(num(row[2]));
            expect_near6(row[7], 0.5 * std::erfc(-z / std::sqrt(2.0)), "expected");
        }
    }
}
