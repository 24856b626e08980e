#include "report/figure/mortality_figure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/probit/number_format.h"
#include "engine/probit/probit_clean.h"
#include "report/layout/layout_cursor.h"

namespace tovarin {

namespace {

constexpr int CURVE_POINTS = 120;

// The plot's "tab10" colours, one per treatment in label order.
std::array<double, 3> colour(std::size_t i) {
    static const std::array<std::array<int, 3>, 10> cycle{{{0x1f, 0x77, 0xb4},
                                                           {0xff, 0x7f, 0x0e},
                                                           {0x2c, 0xa0, 0x2c},
                                                           {0xd6, 0x27, 0x28},
                                                           {0x94, 0x67, 0xbd},
                                                           {0x8c, 0x56, 0x4b},
                                                           {0xe3, 0x77, 0xc2},
                                                           {0x7f, 0x7f, 0x7f},
                                                           {0xbc, 0xbd, 0x22},
                                                           {0x17, 0xbe, 0xcf}}};
    const auto& c = cycle[i % cycle.size()];
    return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

// The band's fill: the curve's colour over white, as the plot's translucent band shows it.
std::array<double, 3> pale(const std::array<double, 3>& c) {
    return {0.8 + 0.2 * c[0], 0.8 + 0.2 * c[1], 0.8 + 0.2 * c[2]};
}

struct Observed {
    std::vector<double> dose, percent;
};

Observed observed_of(const TreatmentResult& r) {
    Observed o;
    const DoseTable data = treatment_data(r);
    const Column* dose_column = data.column("dose");
    const Column* n_column = data.column("n");
    const Column* dead_column = data.column("dead");
    if (!dose_column || !n_column || !dead_column) return o;
    const std::vector<double> dose = numeric_values(*dose_column), n = numeric_values(*n_column),
                              dead = numeric_values(*dead_column);
    for (std::size_t i = 0; i < dose.size() && i < n.size() && i < dead.size(); ++i) {
        const double d = dose[i], k = n[i], y = dead[i];
        if (!(d > 0) || !(k > 0) || !std::isfinite(y)) continue;
        o.dose.push_back(d);
        o.percent.push_back(100.0 * y / k);
    }
    return o;
}

std::string tick_text(double decade) { return fmt_g(std::pow(10.0, decade), 4); }

}  // namespace

FigureContent mortality_figure(const std::map<std::string, TreatmentResult>& results,
                               const FigureFrame& frame, const std::string& dose_title) {
    FigureContent f;
    f.frame = frame;
    std::vector<std::pair<const TreatmentResult*, Observed>> drawn;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& [label, r] : results) {
        Observed o = observed_of(r);
        for (double d : o.dose) {
            lo = std::min(lo, std::log10(d));
            hi = std::max(hi, std::log10(d));
        }
        drawn.emplace_back(&r, std::move(o));
    }
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    // whole decades around the doses
    double x0 = std::floor(lo), x1 = std::ceil(hi);
    if (x1 <= x0) x1 = x0 + 1;
    // the plot area inside the frame, room for the tick labels and the axis titles
    const double left = frame.left + 1.6, bottom = frame.bottom + 1.4;
    const double width = frame.width - 2.0, height = frame.height - 2.2;
    const auto X = [&](double log_dose) { return left + width * (log_dose - x0) / (x1 - x0); };
    const auto Y = [&](double percent) { return bottom + height * percent / 100.0; };
    const auto text = [&](double size, double x, double y, Align a, std::string t) {
        TextRun run;
        run.font = FONT_REGULAR;
        run.size = size;
        run.x = x;
        run.y = y;
        run.align = a;
        run.text = std::move(t);
        f.texts.push_back(std::move(run));
    };

    // bands first, so that every curve and point lies over them
    std::vector<FigurePath> curves, points;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const TreatmentResult& r = *drawn[i].first;
        const std::array<double, 3> c = colour(i);
        if (r.fit.coefficients.size() >= 2) {
            Eigen::MatrixXd V = r.fit.covariance_block({0, 1});
            if (r.heterogeneity.applied) V *= r.heterogeneity.h;
            FigurePath band{{}, pale(c), 0, true}, upper{{}, pale(c), 0, true};
            FigurePath curve{{}, c, 1.2, false};
            std::vector<std::array<double, 2>> low;
            for (int k = 0; k <= CURVE_POINTS; ++k) {
                const double x = x0 + (x1 - x0) * k / CURVE_POINTS;
                const double eta = r.b0 + r.b1 * x;
                const double var = V(0, 0) + 2.0 * x * V(0, 1) + x * x * V(1, 1);
                const double s = std::sqrt(var < 0 ? 0.0 : var);
                const double z = r.heterogeneity.critical;
                curve.points.push_back({X(x), Y(100.0 * r.link.cdf(eta))});
                band.points.push_back({X(x), Y(100.0 * r.link.cdf(eta + z * s))});
                low.push_back({X(x), Y(100.0 * r.link.cdf(eta - z * s))});
            }
            band.points.insert(band.points.end(), low.rbegin(), low.rend());
            f.paths.push_back(std::move(band));
            curves.push_back(std::move(curve));
        }
        // each observed group a small filled square
        const Observed& o = drawn[i].second;
        for (std::size_t k = 0; k < o.dose.size(); ++k) {
            const double px = X(std::log10(o.dose[k])), py = Y(o.percent[k]), h = 0.09;
            points.push_back(
                {{{px - h, py - h}, {px + h, py - h}, {px + h, py + h}, {px - h, py + h}},
                 c,
                 0,
                 true});
        }
    }
    f.paths.insert(f.paths.end(), curves.begin(), curves.end());
    f.paths.insert(f.paths.end(), points.begin(), points.end());

    // the axes' box, the ticks and their labels
    const std::array<double, 3> ink{0, 0, 0}, grid{0.85, 0.85, 0.85};
    for (int p = 0; p <= 100; p += 10) {
        if (p > 0 && p < 100) f.paths.push_back({{{left, Y(p)}, {left + width, Y(p)}}, grid, 0.4});
        f.paths.push_back({{{left - 0.12, Y(p)}, {left, Y(p)}}, ink, 0.6});
        text(8, left - 0.2, Y(p) - 0.1, Align::Right, std::to_string(p));
    }
    for (double d = x0; d <= x1 + 1e-9; d += 1) {
        f.paths.push_back({{{X(d), bottom - 0.12}, {X(d), bottom}}, ink, 0.6});
        text(8, X(d) + 0.1 * tick_text(d).size(), bottom - 0.5, Align::Right, tick_text(d));
    }
    f.paths.push_back({{{left, bottom},
                        {left + width, bottom},
                        {left + width, bottom + height},
                        {left, bottom + height},
                        {left, bottom}},
                       ink,
                       0.8});
    // right-aligned near the middle; a longer title (a unit) reaches as far again to the left
    const std::string x_title = dose_title + " (log10 scale)";
    const double longer = x_title.size() > 18 ? 0.08 * double(x_title.size() - 18) : 0.0;
    text(9, left + width / 2 + 1.2 + longer, frame.bottom + 0.2, Align::Right, x_title);
    text(9, frame.left, bottom + height + 0.35, Align::Left, "Mortality (%)");
    // the legend, top left inside the plot
    for (std::size_t i = 0; i < drawn.size() && i < 20; ++i) {
        const double y = bottom + height - 0.5 - 0.45 * double(i);
        f.paths.push_back({{{left + 0.3, y + 0.1}, {left + 1.0, y + 0.1}}, colour(i), 1.2});
        text(8, left + 1.2, y, Align::Left, drawn[i].first->treatment);
    }
    return f;
}

}  // namespace tovarin
