// tovarin-cli end to end through run_cli: exit statuses, messages, output forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli_files.h"
#include "cli_run.h"
#include "platform/worker_threads.h"

namespace fs = std::filesystem;

namespace {

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";

using tovarin::test::cli;
using tovarin::test::CliRun;

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // the run's time stamp is part of the JSON document and the report: fixed here
        tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

const char* ONE_TREATMENT = "dose,n,dead\n1,20,2\n2,20,6\n4,20,11\n8,20,16\n";

}  // namespace

TEST_F(CliTest, UsageErrorsExitTwoWithTheUsageText) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"analyse", EXAMPLE},
        {"analyze"},
        {"analyze", EXAMPLE, "--bogus"},
        {"analyze", EXAMPLE, "other.csv"},
        {"analyze", EXAMPLE, "--lcx"},
        {"analyze", EXAMPLE, "--json=yes"},
        {"analyze", EXAMPLE, "--ref", "Male"},  // a reference without ratios
        {"analyze", EXAMPLE, "--table", "out.xls"},
        {"analyze", EXAMPLE, "--link", "weibull"},
        {"analyze", EXAMPLE, "--link"},
        {"analyze", EXAMPLE, "--limits", "exact"},
        {"analyze", EXAMPLE, "--gof-df", "parameters"},
    };
    for (const auto& args : bad) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: tovarin-cli analyze FILE"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
    const CliRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tovarin-cli analyze FILE", 0), 0u);
    for (const char* option :
         {"--link NAME", "logit", "cloglog", "--limits NAME", "fiducial", "--gof-df NAME"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(cli({"analyze", "--help"}).status, 0);
    const CliRun version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tovarin-cli 1.1.0\n");
}

TEST_F(CliTest, LoadAndAnalysisFailuresExitOneWithTheirPrefix) {
    struct Case {
        std::string file;
        std::string err;
    };
    const Case cases[] = {
        {path("missing.csv"), "Could not load CSV: File not found: " + path("missing.csv") + "\n"},
        {path("missing.XLSX"), "Could not load Excel: "},
        {file("ragged.csv", "dose,n,dead\n1,2\n"),
         "Could not load CSV: Line 2 has 2 fields, but the header has 3: " + path("ragged.csv") +
             "\n"},
        {file("nodead.csv", "dose,n\n1,10\n"),
         "Analysis failed: Required columns: dose, n, dead. Optional: treatment, replicate.\n"},
        {file("invalid.csv", "dose,n,dead\n0,10,2\n1,0,0\n2,10,11\n"), "Analysis failed: "},
        {file("header_only.csv", "dose,n,dead\n"), "Analysis failed: "},
    };
    for (const auto& c : cases) {
        const CliRun r = cli({"analyze", c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.file;
    }
    // When no row is left the command line still says why.
    EXPECT_GT(cli({"analyze", path("invalid.csv")}).err.size(),
              std::string("Analysis failed: \n").size());
}

TEST_F(CliTest, PrintsTheSummaryAsAnAlignedTable) {
    const CliRun r = cli({"analyze", EXAMPLE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);  // header, rule, Female, Male
    EXPECT_EQ(lines[0].rfind("Treatment", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Female ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Male ", 0), 0u);
    for (const char* header :
         {"Slope (\u00b1SE)", "LC50 (95% CI)", "Pearson \u03c7\u00b2 (p)", "GOF"}) {
        EXPECT_NE(lines[0].find(header), std::string::npos) << header;
    }
    // Each column starts at the same character position on every line.
    auto column_of = [](const std::string& line, std::size_t byte) {
        std::size_t chars = 0;
        for (std::size_t i = 0; i < byte; ++i) chars += (line[i] & 0xC0) != 0x80;
        return chars;
    };
    const std::size_t gof = column_of(lines[0], lines[0].find("GOF"));
    for (std::size_t i = 2; i < 4; ++i) {
        const std::size_t ok = lines[i].rfind("OK");
        const std::size_t lack = lines[i].rfind("Lack of fit");
        const std::size_t at = lack != std::string::npos ? lack : ok;
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(column_of(lines[i], at), gof) << lines[i];
    }
}

TEST_F(CliTest, GuardsNeedTwoTreatments) {
    const std::string one = file("one.csv", ONE_TREATMENT);
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"--compare"}, "Comparisons need \u22652 treatments.\n"},
        {{"--lcx", "50"}, "Ratios need \u22652 treatments.\n"},
        {{"--compare", "--lcx", "50"},
         "Comparisons need \u22652 treatments.\nRatios need \u22652 treatments.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"analyze", one};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("Treatment 1"), std::string::npos);  // the summary came first

        // the requested files are still written from what could be computed
        const std::string pdf = path("r.pdf"), table = path("t.csv");
        args.insert(args.end(), {"--report", pdf, "--table", table});
        const CliRun w = cli(args);
        EXPECT_EQ(w.status, 1);
        EXPECT_EQ(w.err, c.err);
        EXPECT_TRUE(fs::is_regular_file(pdf) && fs::file_size(pdf) > 0);
        {
            // closed before the removal below: Windows refuses to delete an open file
            std::ifstream in(table);
            std::string header, row;
            std::getline(in, header);
            std::getline(in, row);
            EXPECT_EQ(row.rfind("Treatment 1,4,80,Normal,", 0), 0u) << row;
        }
        fs::remove(pdf);
        fs::remove(table);
    }
}

TEST_F(CliTest, ComparisonAndRatioTablesInTheDesktopForms) {
    const CliRun r = cli({"analyze", EXAMPLE, "--lcx", "50, 90"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Budworm data: parallel slopes accepted (R: deviances 3.76796 and 5.56596), so the
    // Fieller ratio LC(Male) / LC(Female) = 10^(-0.653645 / 2.100949) holds at both levels.
    EXPECT_NE(r.out.find("Model Comparison"), std::string::npos);
    EXPECT_NE(r.out.find("Parallelism (equal slopes)    1   1.7980"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Equality (coincident curves)  2   12.6460"), std::string::npos);
    EXPECT_NE(r.out.find("LC50  Female     Male    0.4885  0.3114\u20130.7471"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("LC90  Female     Male    0.4885"), std::string::npos);
    EXPECT_NE(r.out.find("Fieller (parallel)"), std::string::npos);

    const CliRun male_ref = cli({"analyze", EXAMPLE, "--lcx", "50", "--ref", "Male"});
    ASSERT_EQ(male_ref.status, 0);
    EXPECT_NE(male_ref.out.find("LC50  Male       Female  2.047  1.338\u20133.211"),
              std::string::npos)
        << male_ref.out;

    // An unknown reference falls back to the first level, as in the desktop program, with a
    // note on stderr.
    const CliRun unknown = cli({"analyze", EXAMPLE, "--lcx", "50", "--ref", "Nope"});
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.err, "Note: \"Nope\" is not a treatment; the reference is \"Female\".\n");
    EXPECT_NE(unknown.out.find("LC50  Female     Male    0.4885"), std::string::npos);
}

TEST_F(CliTest, EmptyReferenceIsTheFirstTreatment) {
    // The row without a treatment makes the level "nan", which sorts before "x" and "y" but is
    // no treatment of the summary; an empty reference means the first treatment, "x".
    const std::string csv = file("nan_first.csv",
                                 "treatment,dose,n,dead\n"
                                 "x,1,20,2\nx,2,20,7\nx,4,20,13\nx,8,20,18\n"
                                 "y,1,20,4\ny,2,20,9\ny,4,20,15\ny,8,20,19\n"
                                 ",2,20,6\n");
    const CliRun r = cli({"analyze", csv, "--json", "--lcx", "50", "--ref", ""});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["comparison"]["levels"], nlohmann::json({"nan", "x", "y"}));
    ASSERT_EQ(doc["ratios"].size(), 2u);
    for (const auto& row : doc["ratios"]) EXPECT_EQ(row["Reference"], "x");
    EXPECT_EQ(doc["ratios"][0]["Target"], "nan");
    EXPECT_EQ(doc["ratios"][1]["Target"], "y");
}

TEST_F(CliTest, JsonDocumentHasTheAgreedShape) {
    const CliRun r = cli({"analyze", EXAMPLE, "--json", "--lcx", "50, 90"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("NaN"), std::string::npos);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["tovarin_version"], "1.1.0");
    EXPECT_EQ(doc["input"], EXAMPLE);
    EXPECT_EQ(doc["treatment_column"], "treatment");

    const auto& tr = doc["treatments"];
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[0]["treatment"], "Female");
    EXPECT_EQ(tr[1]["treatment"], "Male");
    // Reference values from R 4 glm(dead/n ~ log10(dose), binomial(probit), weights = n,
    // control = glm.control(epsilon = 1e-14)).
    const double r_coef[2][2] = {{-1.80071556014, 1.81122046951}, {-1.64592296164, 2.44788401712}};
    const double r_dev[2] = {2.47114751279, 1.29681496155};
    for (int i = 0; i < 2; ++i) {
        const auto& t = tr[i];
        for (const char* key :
             {"n_obs", "trials", "distribution", "loglik", "pearson_chi2", "gof_df",
              "gof_p_pearson", "lr_stat", "gof_p_lr", "fit_ok", "g", "b0", "b1", "fit",
              "params_table", "lc_table_log", "lc_table_dose", "LC50", "LC90"}) {
            EXPECT_TRUE(t.contains(key)) << key;
        }
        EXPECT_EQ(t["n_obs"], 6);
        EXPECT_EQ(t["trials"], 120);
        EXPECT_NEAR(t["b0"].get<double>(), r_coef[i][0], 1e-8);
        EXPECT_NEAR(t["b1"].get<double>(), r_coef[i][1], 1e-8);
        EXPECT_NEAR(t["lr_stat"].get<double>(), r_dev[i], 1e-8);
        const auto& fit = t["fit"];
        EXPECT_EQ(fit["columns"], nlohmann::json({"const", "log10dose"}));
        EXPECT_EQ(fit["covariance"].size(), 2u);
        EXPECT_EQ(fit["df_resid"], 118.0);
        EXPECT_EQ(fit["rank"], 2);
        ASSERT_EQ(t["params_table"].size(), 2u);
        EXPECT_EQ(t["params_table"][1]["Parameter"], "Log10(dose)");
        EXPECT_TRUE(t["params_table"][1].contains("Pr>ChiSq"));
        ASSERT_EQ(t["lc_table_log"].size(), 35u);
        EXPECT_TRUE(t["lc_table_log"][0].contains("log10_dose"));
        ASSERT_EQ(t["lc_table_dose"].size(), 35u);
        EXPECT_EQ(t["lc_table_dose"][17]["p"], 0.5);
        EXPECT_EQ(t["LC50"][0], t["lc_table_dose"][17]["dose"]);
    }

    const auto& summary = doc["summary"];
    ASSERT_EQ(summary["columns"].size(), 12u);
    EXPECT_EQ(summary["columns"][10], "LR \u03c7\u00b2 (p)");
    ASSERT_EQ(summary["rows"].size(), 2u);
    EXPECT_EQ(summary["rows"][1][0], "Male");
    EXPECT_EQ(summary["rows"][1][1], 6);  // whole numbers stay numbers
    EXPECT_TRUE(summary["rows"][1][7].is_string());

    const auto& cmp = doc["comparison"];
    EXPECT_EQ(cmp["levels"], nlohmann::json({"Female", "Male"}));
    EXPECT_EQ(cmp["dummies_cols"], nlohmann::json({"tr_Male"}));
    EXPECT_EQ(cmp["tests"]["parallelism"]["df"], 1);
    EXPECT_NEAR(cmp["tests"]["parallelism"]["D"].get<double>(), 5.56596328692 - 3.76796247435,
                1e-6);
    EXPECT_NEAR(cmp["tests"]["equality"]["D"].get<double>(), 16.4139695664 - 3.76796247435, 1e-6);
    for (const char* m : {"full", "parallel", "common"}) EXPECT_TRUE(cmp["models"].contains(m));
    EXPECT_EQ(cmp["models"]["full"]["columns"].size(), 4u);

    const auto& ratios = doc["ratios"];
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_EQ(ratios[0]["LCx"], 50);
    EXPECT_EQ(ratios[1]["LCx"], 90);
    EXPECT_EQ(ratios[0]["Reference"], "Female");
    EXPECT_EQ(ratios[0]["Target"], "Male");
    EXPECT_NEAR(ratios[0]["Ratio (target/ref)"].get<double>(),
                std::pow(10.0, -0.653645242892 / 2.10094942138), 1e-6);
    EXPECT_EQ(ratios[0]["95% CI"].size(), 2u);
    EXPECT_EQ(ratios[0]["Method"], "Fieller (parallel)");

    // Without the options the two keys are present and null.
    const auto plain = nlohmann::json::parse(cli({"analyze", EXAMPLE, "--json"}).out);
    EXPECT_TRUE(plain["comparison"].is_null());
    EXPECT_TRUE(plain["ratios"].is_null());
}

TEST_F(CliTest, JsonRecordsKeepTheirOrderOnAnyNumberOfThreads) {
    // more treatments than the writer holds at once, so they are written in several blocks
    std::string csv = "treatment,dose,n,dead\n";
    for (int t = 0; t < 600; ++t) {
        const int dead[4] = {2 + t % 3, 6 + t % 5, 11 + t % 4, 16 + t % 3};
        for (int d = 0; d < 4; ++d)
            csv += "T" + std::to_string(1000 + t) + "," + std::to_string(1 << d) + ",20," +
                   std::to_string(dead[d]) + "\n";
    }
    const std::string input = file("many.csv", csv);
    tovarin::set_worker_threads(1);
    const CliRun one = cli({"analyze", input, "--json"});
    tovarin::set_worker_threads(7);
    const CliRun seven = cli({"analyze", input, "--json"});
    tovarin::set_worker_threads(1);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(one.out == seven.out);
    const auto doc = nlohmann::json::parse(seven.out);
    ASSERT_EQ(doc["treatments"].size(), 600u);
    for (int t = 0; t < 600; t += 97) {
        const auto& record = doc["treatments"][static_cast<std::size_t>(t)];
        EXPECT_EQ(record["treatment"], "T" + std::to_string(1000 + t));
        EXPECT_EQ(record["trials"], 80);
        EXPECT_EQ(doc["summary"]["rows"][static_cast<std::size_t>(t)][0], record["treatment"]);
    }
}

TEST_F(CliTest, WritesTheTableAndTheReport) {
    const std::string csv = path("summary.csv");
    const std::string xlsx = path("summary.XLSX");
    const std::string pdf = path("report.pdf");
    const CliRun r = cli({"analyze", EXAMPLE, "--compare", "--table", csv, "--report", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Treatment,Observations,Trials,Distribution,LogLik,DF,", 0), 0u);
    std::ifstream report(pdf, std::ios::binary);
    std::string magic(5, '\0');
    report.read(magic.data(), 5);
    EXPECT_EQ(magic, "%PDF-");

    ASSERT_EQ(cli({"analyze", EXAMPLE, "--table", xlsx}).status, 0);
    std::ifstream book(xlsx, std::ios::binary);
    std::string zip(2, '\0');
    book.read(zip.data(), 2);
    EXPECT_EQ(zip, "PK");

    // A folder that does not exist: status 1 and the reason.
    const CliRun bad = cli({"analyze", EXAMPLE, "--table", path("no/such/dir/t.csv")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("Could not write the table: ", 0), 0u) << bad.err;
}

TEST_F(CliTest, MethodChoicesReachEveryOutput) {
    // the defaults named explicitly change no byte of any output
    const std::string pdf_a = path("a.pdf"), pdf_b = path("b.pdf");
    const CliRun plain = cli({"analyze", EXAMPLE, "--json", "--lcx", "50", "--report", pdf_a});
    const CliRun named = cli({"analyze", EXAMPLE, "--json", "--lcx", "50", "--link", "probit",
                              "--limits", "wald", "--report", pdf_b});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, named.out);
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(pdf_a), bytes(pdf_b));
    const auto doc = nlohmann::json::parse(plain.out);
    EXPECT_FALSE(doc.contains("method"));
    EXPECT_FALSE(doc["treatments"][0].contains("heterogeneity"));

    // a non-default choice is recorded, the heterogeneity records under fiducial limits only
    const CliRun logit = cli({"analyze", EXAMPLE, "--json", "--link", "LOGIT", "--lcx", "50"});
    ASSERT_EQ(logit.status, 0) << logit.err;
    const auto l = nlohmann::json::parse(logit.out);
    EXPECT_EQ(l["method"], nlohmann::json({{"link", "logit"}, {"limits", "wald"}}));
    EXPECT_EQ(l["treatments"][0]["distribution"], "Logistic");
    EXPECT_FALSE(l["treatments"][0].contains("heterogeneity"));

    const CliRun fid =
        cli({"analyze", EXAMPLE, "--json", "--link=cloglog", "--limits=fiducial", "--compare"});
    ASSERT_EQ(fid.status, 0) << fid.err;
    const auto f = nlohmann::json::parse(fid.out);
    EXPECT_EQ(f["method"], nlohmann::json({{"link", "cloglog"}, {"limits", "fiducial"}}));
    for (const auto& t : f["treatments"]) {
        // six rows, rank 2: four degrees of freedom; the budworm fits are not heterogeneous
        EXPECT_EQ(t["heterogeneity"]["df"], 4);
        EXPECT_EQ(t["heterogeneity"]["applied"], false);
        EXPECT_NEAR(t["heterogeneity"]["critical"].get<double>(), 1.959963984540054, 1e-12);
        EXPECT_EQ(t["gof_df"], 4);
    }
    EXPECT_EQ(f["comparison"]["heterogeneity"]["df"], 8);

    // the text table names the distribution; the report differs from the default one
    const std::string pdf_c = path("c.pdf");
    const CliRun text =
        cli({"analyze", EXAMPLE, "--link", "cloglog", "--lcx", "50", "--report", pdf_c});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Gompertz"), std::string::npos) << text.out;
    EXPECT_NE(bytes(pdf_c), bytes(pdf_a));
}

TEST_F(CliTest, GofDfChoiceReachesEveryOutput) {
    // twelve replicate rows per dose (the engine's reference set)
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) +
                     "/tests/engine/fixtures/gof_replicates.json");
    ASSERT_TRUE(in);
    const auto f = nlohmann::json::parse(in);
    std::string csv = "dose,n,dead,replicate\n";
    for (std::size_t i = 0; i < f["dose"].size(); ++i)
        csv += f["dose"][i].dump() + "," + f["n"][i].dump() + "," + f["dead"][i].dump() + "," +
               f["replicate"][i].get<std::string>() + "\n";
    const std::string data = file("replicates.csv", csv);
    auto bytes = [](const std::string& p) {
        std::ifstream pdf(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(pdf), {});
    };

    // the default rule named explicitly changes no byte of any output
    const std::string pdf_a = path("a.pdf"), pdf_b = path("b.pdf"), pdf_c = path("c.pdf");
    const CliRun plain = cli({"analyze", data, "--json", "--report", pdf_a});
    const CliRun named = cli({"analyze", data, "--json", "--gof-df", "doses", "--report", pdf_b});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, named.out);
    EXPECT_EQ(bytes(pdf_a), bytes(pdf_b));
    const auto d = nlohmann::json::parse(plain.out);
    EXPECT_FALSE(d.contains("method"));
    EXPECT_FALSE(d["provenance"]["choices"].contains("gof_df"));
    EXPECT_EQ(d["treatments"][0]["gof_df"], 4);
    EXPECT_EQ(d["treatments"][0]["fit_ok"], false);

    // rows - parameters: 72 rows, 13 coefficients; named in the method record
    const CliRun rows = cli({"analyze", data, "--json", "--gof-df=ROWS", "--report", pdf_c});
    ASSERT_EQ(rows.status, 0) << rows.err;
    const auto r = nlohmann::json::parse(rows.out);
    EXPECT_EQ(r["method"],
              nlohmann::json({{"link", "probit"}, {"limits", "wald"}, {"gof_df", "rows"}}));
    EXPECT_EQ(r["provenance"]["choices"]["gof_df"], "rows");
    EXPECT_EQ(r["treatments"][0]["gof_df"], 59);
    EXPECT_EQ(r["treatments"][0]["fit_ok"], true);
    EXPECT_NE(bytes(pdf_c), bytes(pdf_a));

    // the text table's DF column
    const CliRun text = cli({"analyze", data, "--gof-df", "rows"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(" 59 "), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("Lack of fit"), std::string::npos) << text.out;
}
