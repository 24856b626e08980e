// tovarin-cli against published worked examples: each printed LC50, limit, trim and statistic
// compared with the text and the --json output at the digits the source prints. The sources,
// their conventions and where ours differ: tests/fixtures/published/README.md; every value is
// recomputed from the formulas by published_reference.R.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using nlohmann::json;
using tovarin::test::cli;
using tovarin::test::CliRun;

std::string fixture(const std::string& name) {
    return std::string(TOVARIN_SOURCE_DIR) + "/tests/fixtures/published/" + name;
}

const json& reference() {
    static const json ref = [] {
        std::ifstream in(fixture("published_reference.json"));
        return json::parse(in);
    }();
    return ref;
}

// A printed value and how many decimals the source prints.
struct Printed {
    double value;
    int decimals;
};

// The source's value agrees when ours rounds to it at the source's decimals.
void expect_printed(double ours, const Printed& want, const std::string& what) {
    const double half = 0.5 * std::pow(10.0, -want.decimals);
    EXPECT_LE(std::fabs(ours - want.value), half * (1 + 1e-9)) << what << ": " << ours;
}

// The three numbers of the text summary's LC50 cell, "e (lo–hi)", of the row of `label`.
std::vector<double> text_lc50(const std::string& text, const std::string& label) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label + "  ", 0) != 0) continue;
        static const std::regex cell(R"(  ([0-9.e+-]+) \(([0-9.e+-]+)–([0-9.e+-]+)\)  )");
        std::smatch m;
        if (!std::regex_search(line, m, cell)) return {};
        return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    }
    return {};
}

// Text prints four significant digits: agreement allows that rounding and the source's.
void expect_text(double printed4, const Printed& want, const std::string& what) {
    const double text_half = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(printed4))) - 3);
    const double half = 0.5 * std::pow(10.0, -want.decimals);
    EXPECT_LE(std::fabs(printed4 - want.value), (half + text_half) * (1 + 1e-9))
        << what << " (text): " << printed4;
}

const json& record_of(const json& doc, const std::string& label) {
    for (const json& t : doc["treatments"])
        if (t["treatment"] == label) return t;
    static const json none;
    ADD_FAILURE() << "no record of " << label;
    return none;
}

// One published line-free estimate: the source, how we run it, what it prints.
struct LineFreeCase {
    const char* source;
    const char* file;
    std::vector<std::string> options;
    const char* treatment;
    const char* method;  // "tsk" or "binomial"
    Printed lc50;
    // the printed limits, and the normal quantile the source forms them with (ours from the
    // JSON's log10 LC50 and variance at that quantile); none where the source's variance is
    // not ours (then the limits are checked against published_reference.R)
    std::optional<std::pair<Printed, Printed>> limits;
    double z;
    std::optional<Printed> trim_percent;
    std::optional<Printed> gsd;  // 10^SE of log10 LC50
};

const std::vector<std::string> EPA_Z2 = {"--method", "tsk", "--confidence", "95.449974"};
// from the raw counts, the controls smoothed with the doses before Abbott's correction
const std::vector<std::string> EPA_RAW_Z2 = {"--method",      "tsk", "--natural",    "abbott",
                                             "--tsk-control", "epa", "--confidence", "95.449974"};
const double QNORM_975 = 1.959963984540054;

const std::vector<LineFreeCase> LINE_FREE = {
    // EPA-821-R-02-012 Table 20, trimmed column, from the manual's adjusted proportions
    {"EPA trimmed",
     "epa_acute_adjusted.csv",
     EPA_Z2,
     "trimmed",
     "tsk",
     {77.11, 2},
     std::pair{Printed{69.74, 2}, Printed{85.26, 2}},
     2.0,
     Printed{20.51, 2},
     std::nullopt},
    // Spearman-Karber column: the manual's variance divides by n - 1 (limits: README)
    {"EPA Spearman-Karber",
     "epa_acute_adjusted.csv",
     EPA_Z2,
     "spearman_karber",
     "tsk",
     {45.3, 1},
     std::nullopt,
     2.0,
     Printed{0, 2},
     std::nullopt},
    // the same two columns from the manual's raw counts (a dose kills fewer than the controls)
    // under its order of control correction
    {"EPA trimmed, raw counts",
     "epa_acute_table20.csv",
     EPA_RAW_Z2,
     "trimmed",
     "tsk",
     {77.11, 2},
     std::pair{Printed{69.74, 2}, Printed{85.26, 2}},
     2.0,
     Printed{20.51, 2},
     std::nullopt},
    {"EPA Spearman-Karber, raw counts",
     "epa_acute_table20.csv",
     EPA_RAW_Z2,
     "spearman_karber",
     "tsk",
     {45.3, 1},
     std::nullopt,
     2.0,
     Printed{0, 2},
     std::nullopt},
    // graphical column: the LC50 read off the plot between the bracketing 25 and 50 % (the
    // manual gives no confidence; ours is the binomial one of published_reference.R)
    {"EPA graphical",
     "epa_acute_adjusted.csv",
     EPA_Z2,
     "graphical",
     "binomial",
     {35, 0},
     std::pair{Printed{25, 0}, Printed{50, 0}},
     0,
     std::nullopt,
     std::nullopt},
    // Hamilton et al. (1977), the example of page 5
    {"Hamilton page 5",
     "hamilton_example.csv",
     {"--method", "tsk"},
     "page5",
     "tsk",
     {2.0, 6},
     std::nullopt,
     QNORM_975,
     Printed{0, 2},
     std::nullopt},
    // Hamilton et al. (1977), Table I set A, untrimmed (ecotoxicology documentation)
    {"Hamilton Table I A",
     "hamilton_example.csv",
     {"--method", "tsk", "--trim", "0"},
     "table1_A",
     "tsk",
     {43.89387, 5},
     std::pair{Printed{42.40538, 5}, Printed{45.4346, 4}},
     QNORM_975,
     std::nullopt,
     Printed{1.017758, 6}},
    // the tsk package's README
    {"tsk README",
     "tsk_readme_example.csv",
     {"--method", "tsk", "--trim", "0"},
     "example",
     "tsk",
     {31.62278, 5},
     std::pair{Printed{18.99717, 5}, Printed{52.63942, 5}},
     QNORM_975,
     std::nullopt,
     Printed{1.296928, 6}},
};

std::vector<std::string> args_of(const LineFreeCase& c, bool as_json) {
    std::vector<std::string> args{"analyze", fixture(c.file)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (as_json) args.push_back("--json");
    return args;
}

}  // namespace

TEST(CliPublished, LineFreeEstimatesAgreeWithTheirSourcesAtThePrintedDigits) {
    for (const LineFreeCase& c : LINE_FREE) {
        SCOPED_TRACE(c.source);
        const CliRun text = cli(args_of(c, false));
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<double> cell = text_lc50(text.out, c.treatment);
        ASSERT_EQ(cell.size(), 3u) << text.out;
        expect_text(cell[0], c.lc50, "LC50");

        const CliRun run = cli(args_of(c, true));
        ASSERT_EQ(run.status, 0) << run.err;
        const json doc = json::parse(run.out);
        const json& t = record_of(doc, c.treatment);
        EXPECT_EQ(t["method"], c.method);
        const double lc50 = t["LC50"][0].get<double>();
        expect_printed(lc50, c.lc50, "LC50");
        if (c.trim_percent) expect_printed(100 * t["trim"].get<double>(), *c.trim_percent, "trim");
        if (c.gsd)
            expect_printed(std::pow(10.0, std::sqrt(t["var_log10_LC50"].get<double>())), *c.gsd,
                           "gsd");
        if (!c.limits) continue;
        const auto& [lo, hi] = *c.limits;
        if (c.method == std::string("binomial")) {
            expect_printed(t["LC50"][1].get<double>(), lo, "lower limit");
            expect_printed(t["LC50"][2].get<double>(), hi, "upper limit");
            EXPECT_DOUBLE_EQ(t["confidence"].get<double>(),
                             reference()["epa_graphical"]["confidence"].get<double>());
            continue;
        }
        const double m = t["log10_LC50"].get<double>();
        const double se = std::sqrt(t["var_log10_LC50"].get<double>());
        expect_printed(std::pow(10.0, m - c.z * se), lo, "lower limit");
        expect_printed(std::pow(10.0, m + c.z * se), hi, "upper limit");
        if (c.z == 2.0) {  // run at that quantile: the printed limits themselves
            expect_printed(t["LC50"][1].get<double>(), lo, "lower limit (JSON)");
            expect_printed(t["LC50"][2].get<double>(), hi, "upper limit (JSON)");
            expect_text(cell[1], lo, "lower limit");
            expect_text(cell[2], hi, "upper limit");
        }
    }
}

// The manual's untrimmed limits use Finney's variance (n - 1); ours Hamilton's (n): the
// limits are those of published_reference.R, not the printed ones, and the estimate is.
TEST(CliPublished, EpaSpearmanKarberLimitsFollowHamiltonsVariance) {
    const json& want = reference()["epa_spearman_karber"]["epa"];
    const CliRun run = cli({"analyze", fixture("epa_acute_adjusted.csv"), "--method", "tsk",
                            "--confidence", "95.449974", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    const json& t = record_of(doc, "spearman_karber");
    EXPECT_NEAR(t["var_log10_LC50"].get<double>(), want["var_log10"].get<double>(), 1e-9);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(t["LC50"][k].get<double>(), want["lc50"][k].get<double>(),
                    1e-6 * want["lc50"][k].get<double>())
            << k;
    // the printed m, from logarithms rounded to four decimals, agrees to four
    expect_printed(t["log10_LC50"].get<double>(), {1.6565, 4}, "m");
}

// From the raw counts with the controls (Abbott), our order of correction and smoothing gives
// the numbers of published_reference.R ("ours_raw"), which differ from the printed ones where
// a dose kills fewer than the controls (README); the manual's order (--tsk-control epa) gives
// its own ("epa", at its multiplier 2.0); the automatic choice routes each column as the
// manual's flowchart does. Naming the default order changes no byte of the output.
TEST(CliPublished, EpaTableTwentyFromItsCountsUnderEitherControlCorrection) {
    const std::vector<std::string> base{
        "analyze", fixture("epa_acute_table20.csv"), "--method", "auto", "--natural", "abbott",
        "--json"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const CliRun plain = cli(base);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const CliRun named = cli(with({"--tsk-control", "observed"}));
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, plain.out);
    EXPECT_FALSE(json::parse(plain.out)["method"].contains("tsk_control"));

    struct Order {
        std::vector<std::string> options;
        const char* record;        // published_reference.R's record of each column
        const char* method_entry;  // the JSON method record's "tsk_control", if any
    } orders[] = {{{}, "ours_raw", nullptr},
                  {{"--tsk-control", "epa", "--confidence", "95.449974"}, "epa", "epa"}};
    struct Column {
        const char* treatment;
        const char* reference;
        const char* method;
    } columns[] = {{"spearman_karber", "epa_spearman_karber", "tsk"},
                   {"trimmed", "epa_trimmed", "tsk"}};
    for (const Order& o : orders) {
        SCOPED_TRACE(o.record);
        const CliRun run = cli(with(o.options));
        ASSERT_EQ(run.status, 0) << run.err;
        const json doc = json::parse(run.out);
        if (o.method_entry) {
            EXPECT_EQ(doc["method"]["tsk_control"], o.method_entry);
        }
        for (const Column& c : columns) {
            SCOPED_TRACE(c.treatment);
            const json& t = record_of(doc, c.treatment);
            const json& want = reference()[c.reference][o.record];
            EXPECT_EQ(t["method"], c.method);
            EXPECT_NEAR(t["trim"].get<double>(), want["trim"].get<double>(), 1e-12);
            EXPECT_NEAR(t["log10_LC50"].get<double>(), want["log10_lc50"].get<double>(), 1e-12);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(t["LC50"][k].get<double>(), want["lc50"][k].get<double>(),
                            1e-6 * want["lc50"][k].get<double>())
                    << k;
        }
        EXPECT_EQ(record_of(doc, "probit")["method"], "ml");
    }
}

// The probit column: Pearson chi-square, LC50 and LC1 with Fieller's limits.
TEST(CliPublished, EpaProbitExampleAgreesAtThePrintedDigits) {
    const std::vector<std::string> args{"analyze",      fixture("epa_acute_table20.csv"),
                                        "--limits",     "fiducial",
                                        "--on-failure", "continue"};
    const CliRun text = cli(args);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<double> cell = text_lc50(text.out, "probit");
    ASSERT_EQ(cell.size(), 3u) << text.out;
    const Printed lc50[] = {{22.872, 3}, {18.787, 3}, {27.846, 3}};
    for (int k = 0; k < 3; ++k) expect_text(cell[k], lc50[k], "LC50[" + std::to_string(k) + "]");
    EXPECT_NE(text.out.find("3.076 ("), std::string::npos) << text.out;

    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    const CliRun run = cli(with_json);
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    const json& t = record_of(doc, "probit");
    expect_printed(t["pearson_chi2"].get<double>(), {3.076, 3}, "Pearson chi-square");
    EXPECT_EQ(t["gof_df"], 3);
    for (int k = 0; k < 3; ++k)
        expect_printed(t["LC50"][k].get<double>(), lc50[k], "LC50[" + std::to_string(k) + "]");
    const json& lc1 = t["lc_table_dose"][0];
    ASSERT_DOUBLE_EQ(lc1["p"].get<double>(), 0.01);
    expect_printed(lc1["dose"].get<double>(), {7.924, 3}, "LC1");
    expect_printed(lc1["ci_lo"].get<double>(), {4.147, 3}, "LC1 lower");
    expect_printed(lc1["ci_hi"].get<double>(), {10.959, 3}, "LC1 upper");
}
