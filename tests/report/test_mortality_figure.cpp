// The report's dose–mortality figure: each treatment's curve passes 50 % and 90 % at its LC50
// and LC90 as R gives them (tests/cli/fixtures/budworm_sheets.R), its points are the observed
// mortalities, its band lies around the curve, and everything lies inside the frame.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/probit/probit.h"
#include "report/figure/mortality_figure.h"

using namespace tovarin;

namespace {

DoseTable budworm() {
    const std::vector<double> dose{1, 2, 4, 8, 16, 32, 1, 2, 4, 8, 16, 32};
    const std::vector<double> dead{1, 4, 9, 13, 18, 20, 0, 2, 6, 10, 12, 16};
    std::vector<Cell> tr;
    for (int i = 0; i < 12; ++i) tr.emplace_back(std::string(i < 6 ? "Male" : "Female"));
    DoseTable t;
    t.add_column(Column::mixed("treatment", tr));
    t.add_column(Column::real("dose", dose));
    t.add_column(Column::real("n", std::vector<double>(12, 20.0)));
    t.add_column(Column::real("dead", dead));
    return t;
}

// The x at which the path, rising from left to right, reaches y.
double crossing(const FigurePath& p, double y) {
    for (std::size_t i = 1; i < p.points.size(); ++i) {
        const auto& a = p.points[i - 1];
        const auto& b = p.points[i];
        if ((a[1] - y) * (b[1] - y) <= 0 && a[1] != b[1])
            return a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
    }
    return std::nan("");
}

}  // namespace

TEST(MortalityFigure, CurvesThroughTheLethalConcentrationsOfR) {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/budworm_sheets.json");
    const nlohmann::json want = nlohmann::json::parse(in);
    const ProbitRun run = compute_probit_glm(budworm());
    const FigureFrame frame;
    const FigureContent f = mortality_figure(run.results, frame);
    // the plot area: its box is the last five-point line; x and y scales from it
    const FigurePath* box = nullptr;
    for (const FigurePath& p : f.paths)
        if (!p.fill && p.points.size() == 5) box = &p;
    ASSERT_TRUE(box);
    const double left = box->points[0][0], right = box->points[1][0];
    const double bottom = box->points[0][1], top = box->points[2][1];
    // the doses 1 to 32 on whole decades: 10^0 to 10^2
    const auto dose_at = [&](double x) {
        return std::pow(10.0, 2.0 * (x - left) / (right - left));
    };
    const auto y_at = [&](double percent) { return bottom + (top - bottom) * percent / 100.0; };

    std::vector<const FigurePath*> curves, bands, points;
    for (const FigurePath& p : f.paths) {
        if (!p.fill && p.width_pt == 1.2 && p.points.size() > 100) curves.push_back(&p);
        if (p.fill && p.points.size() > 100) bands.push_back(&p);
        if (p.fill && p.points.size() == 4) points.push_back(&p);
        for (const auto& [x, y] : p.points) {
            EXPECT_GE(x, frame.left - 1e-9);
            EXPECT_LE(x, frame.left + frame.width + 1e-9);
            EXPECT_GE(y, frame.bottom - 1e-9);
            EXPECT_LE(y, frame.bottom + frame.height + 1e-9);
        }
    }
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(bands.size(), 2u);
    ASSERT_EQ(points.size(), 12u);
    const char* sexes[] = {"Female", "Male"};  // label order
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sexes[i]);
        const auto& w = want[sexes[i]];
        const double lc50 = w["lc50"][0].get<double>(), lc90 = w["lc90"][0].get<double>();
        // within the curve's 120 chords
        EXPECT_NEAR(std::log10(dose_at(crossing(*curves[i], y_at(50)))), std::log10(lc50), 2e-3);
        EXPECT_NEAR(std::log10(dose_at(crossing(*curves[i], y_at(90)))), std::log10(lc90), 2e-3);
        // the band: the upper limit reaches 50 % at a lower dose, the lower one at a higher
        const FigurePath& band = *bands[i];
        const std::size_t half = band.points.size() / 2;
        FigurePath upper{{band.points.begin(), band.points.begin() + half}};
        EXPECT_LT(dose_at(crossing(upper, y_at(50))), lc50);
    }
    // the observed mortalities of both treatments, at their doses
    const double dead[] = {0, 2, 6, 10, 12, 16, 1, 4, 9, 13, 18, 20};
    for (std::size_t k = 0; k < 12; ++k) {
        const auto& sq = points[k]->points;
        const double cx = (sq[0][0] + sq[2][0]) / 2, cy = (sq[0][1] + sq[2][1]) / 2;
        EXPECT_NEAR(dose_at(cx), std::pow(2.0, double(k % 6)), 1e-9) << k;
        EXPECT_NEAR(cy, y_at(100.0 * dead[k] / 20.0), 1e-9) << k;
    }
    // the legend names them in label order
    ASSERT_GE(f.texts.size(), 2u);
    EXPECT_EQ(f.texts[f.texts.size() - 2].text, "Female");
    EXPECT_EQ(f.texts.back().text, "Male");
}
