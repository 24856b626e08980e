// The digits of the report's dose-scale tables: doses near 1e-9, near 1e-3 and near 1 against
// the texts of an R script (fixtures/tiny_doses.R) that fits the same data and applies the
// printing rule with R's own sprintf.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/probit/probit.h"
#include "report/layout/report_layout.h"
#include "report/layout/treatment_block.h"

using namespace tovarin;

namespace {

nlohmann::json fixture() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/report/fixtures/tiny_doses.json");
    if (!in) throw std::runtime_error("missing fixture tiny_doses.json");
    return nlohmann::json::parse(in);
}

DoseTable table_of(const nlohmann::json& rows) {
    std::vector<Cell> treatment;
    std::vector<double> dose, n, dead;
    for (const auto& r : rows) {
        treatment.emplace_back(r["treatment"].get<std::string>());
        dose.push_back(r["dose"]);
        n.push_back(r["n"]);
        dead.push_back(r["dead"]);
    }
    DoseTable t;
    t.add_column(Column::mixed("treatment", std::move(treatment)));
    t.add_column(Column::real("dose", dose));
    t.add_column(Column::real("n", n));
    t.add_column(Column::real("dead", dead));
    return t;
}

// Texts right-aligned at x on the given pages, in page order.
std::vector<std::string> column_at(const std::vector<ReportPage>& pages, std::size_t first,
                                   double x) {
    std::vector<std::string> out;
    for (std::size_t p = first; p < first + 2 && p < pages.size(); ++p)
        for (const TextRun& run : pages[p].runs)
            if (run.align == Align::Right && std::abs(run.x - x) < 1e-12) out.push_back(run.text);
    return out;
}

}  // namespace

TEST(ReportDigits, DoseTablesKeepThreeSignificantDigitsAtAnyScale) {
    const nlohmann::json f = fixture();
    const ProbitRun run = compute_probit_glm(table_of(f["rows"]));
    const auto pages = layout_report(run.results, nullptr, nullptr);
    ASSERT_EQ(pages.size(), 2 * run.results.size());
    std::size_t first_page = 0;
    for (const auto& [label, r] : run.results) {
        SCOPED_TRACE(label);
        const nlohmann::json& want = f["dose_tables"][label];
        const LcTable dose = lc_tables_of(r).dose;
        ASSERT_EQ(want.size(), dose.size());
        // the printed columns: 35 log-scale values, then the 35 dose-scale ones
        const double xs[] = {8.5, 12.5, 16.5};
        std::vector<std::string> printed[3];
        for (int c = 0; c < 3; ++c) {
            printed[c] = column_at(pages, first_page, xs[c]);
            ASSERT_EQ(printed[c].size(), 70u);
        }
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("p = " + want[i]["p"].dump());
            const LcRow& row = dose[i];
            const double got[] = {row.value, row.ci_lo, row.ci_hi};
            for (int c = 0; c < 3; ++c) {
                const double v = want[i]["values"][c];
                EXPECT_NEAR(got[c], v, 1e-6 * std::abs(v));
            }
            const auto texts = lc_row_texts(row, true);
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(texts[c], want[i]["texts"][c].get<std::string>());
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(printed[c][35 + i], want[i]["texts"][c + 1].get<std::string>());
        }
        first_page += 2;
    }
}

TEST(ReportDigits, LogScaleKeepsFiveDecimals) {
    // a log10 dose is read to absolute, not relative, precision
    const auto texts = lc_row_texts({0.5, 0.00012, -8.12345678, 0.0}, false);
    EXPECT_EQ(texts[0], "0.50");
    EXPECT_EQ(texts[1], "0.00012");
    EXPECT_EQ(texts[2], "-8.12346");
    EXPECT_EQ(texts[3], "0.00000");
}
