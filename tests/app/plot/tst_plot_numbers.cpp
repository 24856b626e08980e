// The numbers behind the plots: probit scale, curve and band, 3D probit line, ticks, view
// geometry and file formats. Reference values from R 4.2 (pnorm, qnorm), as noted per case.

#include <QtTest>
#include <cmath>
#include <limits>

#include "app/plot/plot_curves.h"
#include "app/plot/plot_save.h"
#include "app/plot/plot_ticks.h"
#include "app/plot3d/plot3d_view.h"

// windows.h (through Qt's OpenGL headers) defines "near" and "far" as empty words.
#ifdef _WIN32
#undef near
#undef far
#endif

using namespace tovarin;

namespace {

bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

}  // namespace

class TestPlotNumbers : public QObject {
    Q_OBJECT
  private slots:
    void probit_ticks_sit_at_phi_of_z_minus_5() {
        // R: 100 * pnorm((3:7) - 5)
        const double r[] = {2.2750131948179213, 15.865525393145704, 50, 84.134474606854297,
                            97.724986805182084};
        const std::vector<double> at = probit_tick_positions();
        QCOMPARE(at.size(), std::size_t(5));
        for (std::size_t i = 0; i < at.size(); ++i)
            QVERIFY2(near(at[i], r[i], 1e-12), qPrintable(QString::number(i)));
        QCOMPARE(mortality_ticks(),
                 (std::vector<double>{2, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98}));
    }

    void curve_and_band_match_r() {
        // R: d <- seq(1, 100, length.out = 400); eta <- -2.5 + 1.8 * log10(d);
        // s <- sqrt(V11 + 2 x V12 + x^2 V22) with V = [0.09 -0.04; -0.04 0.025];
        // 100 * pnorm(eta), 100 * pnorm(eta -/+ 1.96 s)
        Eigen::Matrix2d v;
        v << 0.09, -0.04, -0.04, 0.025;
        const CurveBand cb = curve_band(1, 100, -2.5, 1.8, v);
        QCOMPARE(cb.dose.size(), std::size_t(400));
        QCOMPARE(cb.dose.front(), 1.0);
        QCOMPARE(cb.dose.back(), 100.0);
        struct Row {
            std::size_t k;
            double d, fit, lo, hi;
        };
        const Row rows[] = {
            {0, 1, 0.62096653257761347, 0.1007542354664273, 2.7938097026538884},
            {133, 34, 60.128016524868158, 47.604156262994692, 71.681818001239648},
            {399, 100, 86.433393905361726, 77.652750545470823, 92.49929909654368},
        };
        for (const Row& r : rows) {
            QVERIFY(near(cb.dose[r.k], r.d, 1e-12));
            QVERIFY(near(cb.fit[r.k], r.fit, 1e-10));
            QVERIFY(near(cb.lower[r.k], r.lo, 1e-10));
            QVERIFY(near(cb.upper[r.k], r.hi, 1e-10));
        }
    }

    void negative_variance_collapses_the_band() {
        // var(eta) = 0.01 + 0.1 x + 0.01 x^2 is negative for log10 doses between -9.9 and -0.1
        Eigen::Matrix2d v;
        v << 0.01, 0.05, 0.05, 0.01;
        const CurveBand cb = curve_band(0.2, 0.5, 0.3, 1.1, v, 5);
        for (std::size_t i = 0; i < cb.dose.size(); ++i) {
            QCOMPARE(cb.lower[i], cb.fit[i]);
            QCOMPARE(cb.upper[i], cb.fit[i]);
        }
        // and a positive variance opens it again
        const CurveBand wide = curve_band(2, 5, 0.3, 1.1, v, 5);
        QVERIFY(wide.lower[0] < wide.fit[0] && wide.fit[0] < wide.upper[0]);
    }

    void covariance_block_is_picked_by_column_name() {
        GlmFit fit;
        fit.columns = {"rep_b", "const", "log10dose"};
        fit.covariance.resize(3, 3);
        fit.covariance << 9, 8, 7, 8, 1, 2, 7, 2, 3;
        const Eigen::Matrix2d v = intercept_slope_cov(fit);
        QCOMPARE(v(0, 0), 1.0);
        QCOMPARE(v(0, 1), 2.0);
        QCOMPARE(v(1, 0), 2.0);
        QCOMPARE(v(1, 1), 3.0);
        fit.columns = {"const", "rep_b", "rep_c"};
        QVERIFY(std::isnan(intercept_slope_cov(fit)(1, 1)));
    }

    void probit_curve_3d_lies_on_the_probit_line() {
        const Curve3D c = probit_curve_3d(0.5, 40, -1.2, 2.3);
        QCOMPARE(c.dose.size(), std::size_t(220));
        QCOMPARE(c.dose.front(), 0.5);
        QCOMPARE(c.dose.back(), 40.0);
        for (std::size_t i = 0; i < c.dose.size(); i += 37) {
            const double eta = -1.2 + 2.3 * std::log10(c.dose[i]);
            QVERIFY(near(c.probit[i], 5 + eta, 1e-9));
        }
        // R: pnorm(-1.2 + 2.3 * log10(40))
        QVERIFY(near(c.mortality.back(), 100 * 0.99351765898902822, 1e-9));
        // a probability that rounds to 1 has an infinite probit
        const Curve3D far = probit_curve_3d(10, 10, 40.0, 1.0, 1);
        QCOMPARE(far.mortality[0], 100.0);
        QVERIFY(std::isinf(far.probit[0]));
    }

    void other_links_curves_ticks_and_3d_match_r() {
        // R: 100 * plogis(-3:3); 100 * -expm1(-exp(-3:1)); the curve and band of
        // curve_and_band_match_r with plogis and function(e) -expm1(-exp(e)) for pnorm
        struct Case {
            Link link;
            std::vector<double> ticks, positions;
            double rows[3][3];  // fit, lower, upper at grid points 0, 133, 399
            const char* label;
        };
        const Case cases[] = {
            {LinkKind::Logit,
             {-3, -2, -1, 0, 1, 2, 3},
             {4.7425873177566782, 11.920292202211755, 26.894142136999509, 50, 73.105857863000495,
              88.079707797788231, 95.257412682243341},
             {{7.5858180021243546, 4.3604966009634261, 12.875632924181826},
              {56.38155736142474, 48.498175861587143, 63.955082740928923},
              {75.026010559511775, 68.146619568439277, 80.837441689231198}},
             "Logit"},
            {LinkKind::Cloglog,
             {-3, -2, -1, 0, 1},
             {4.8568007099546593, 12.657698150688338, 30.779937244465366, 63.212055882855765,
              93.401196415468746},
             {{7.8806344824484187, 4.4569303796363871, 13.73830299182049},
              {72.544624731693048, 61.002739980443508, 83.040062806240982},
              {95.041991430443304, 88.227268560959629, 98.527943652321426}},
             "Complementary log-log"},
        };
        Eigen::Matrix2d v;
        v << 0.09, -0.04, -0.04, 0.025;
        for (const Case& c : cases) {
            QCOMPARE(probit_tick_values(c.link), c.ticks);
            const std::vector<double> at = probit_tick_positions(c.link);
            for (std::size_t i = 0; i < at.size(); ++i) QVERIFY(near(at[i], c.positions[i], 1e-12));
            QCOMPARE(QString(c.link.scale_label()), QString(c.label));
            const CurveBand cb = curve_band(1, 100, -2.5, 1.8, v, CURVE_POINTS_2D, false, c.link);
            const std::size_t k[] = {0, 133, 399};
            for (int i = 0; i < 3; ++i) {
                QVERIFY(near(cb.fit[k[i]], c.rows[i][0], 1e-10));
                QVERIFY(near(cb.lower[k[i]], c.rows[i][1], 1e-10));
                QVERIFY(near(cb.upper[k[i]], c.rows[i][2], 1e-10));
            }
            // the 3D curve's link value is the straight line eta itself
            const Curve3D c3 = probit_curve_3d(0.5, 40, -1.2, 2.3, CURVE_POINTS_3D, false, c.link);
            for (std::size_t i = 0; i < c3.dose.size(); i += 37)
                QVERIFY(near(c3.probit[i], -1.2 + 2.3 * std::log10(c3.dose[i]), 1e-9));
        }
    }

    void linear_ticks() {
        QCOMPARE(nice_ticks(2, 98, 6), (std::vector<double>{20, 40, 60, 80}));
        QCOMPARE(nice_ticks(1, 32, 7), (std::vector<double>{5, 10, 15, 20, 25, 30}));
        const std::vector<double> t = nice_ticks(0, 1, 6);
        QCOMPARE(t.size(), std::size_t(6));
        QCOMPARE(linear_tick_text(t[3], 0.2), QStringLiteral("0.6"));
        QCOMPARE(linear_tick_text(2.5, 2.5), QStringLiteral("2.5"));
        QCOMPARE(linear_tick_text(-0.0, 1), QStringLiteral("0"));
        QVERIFY(nice_ticks(3, 3, 6).empty());
        QVERIFY(nice_ticks(0, std::numeric_limits<double>::quiet_NaN(), 6).empty());
    }

    void log_ticks() {
        QCOMPARE(log_major_ticks(0.1, 1000), (std::vector<double>{0.1, 1, 10, 100, 1000}));
        const std::vector<double> narrow = log_major_ticks(1, 32);
        QCOMPARE(narrow, (std::vector<double>{1, 2, 5, 10, 20}));
        QCOMPARE(log_minor_ticks(1, 32, narrow), (std::vector<double>{3, 4, 6, 7, 8, 9, 30}));
        QCOMPARE(log_major_ticks(1.1, 1.9).size(), std::size_t(4));  // round linear steps
        QVERIFY(log_major_ticks(0, 10).empty());
        QCOMPARE(log_tick_text(0.05), QStringLiteral("0.05"));
        QCOMPARE(log_tick_text(1e-5), QStringLiteral("1e-05"));
    }

    void default_view_geometry() {
        const Projection3D p(ViewAngles{});
        // elevation 30, azimuth -60: the viewer is at +dose, -mortality, above
        QCOMPARE(p.back_panes(), (std::array<int, 3>{0, 1, 0}));
        // the box proportions 1.3 : 1.0 : 0.9
        const Vec3 corner = p.box({1, 1, 1});
        QVERIFY(near(corner.x, 0.65, 1e-15) && near(corner.y, 0.5, 1e-15) &&
                near(corner.z, 0.45, 1e-15));
        // up on screen is up in probit; dose runs to the right
        QVERIFY(p.screen({0.5, 0.5, 1}).second > p.screen({0.5, 0.5, 0}).second);
        QVERIFY(p.screen({1, 0.5, 0.5}).first > p.screen({0, 0.5, 0.5}).first);
    }

    void clipping_to_the_box() {
        auto seg = clip_to_unit_box({-0.5, 0.5, 0.5}, {0.5, 0.5, 0.5});
        QVERIFY(seg);
        QVERIFY(near(seg->first.x, 0, 1e-15) && near(seg->second.x, 0.5, 1e-15));
        QVERIFY(!clip_to_unit_box({1.2, 0.5, 0.5}, {1.5, 0.1, 0.2}));
        const double inf = std::numeric_limits<double>::infinity();
        QVERIFY(!clip_to_unit_box({0.2, 0.5, 0.5}, {0.3, 0.5, inf}));
        QVERIFY(!clip_to_unit_box({0.2, 0.5, std::nan("")}, {0.3, 0.5, 0.5}));
        const Axis3D log_axis{1, 100, true};
        QVERIFY(near(log_axis.unit(10), 0.5, 1e-15));
    }

    void formats_and_pixel_sizes() {
        QCOMPARE(figure_format("a.PNG"), FigureFormat::Png);
        QCOMPARE(figure_format("b.jpeg"), FigureFormat::Jpeg);
        QCOMPARE(figure_format("b.jpg"), FigureFormat::Jpeg);
        QCOMPARE(figure_format("c.TIF"), FigureFormat::Tiff);
        QCOMPARE(figure_format("c.tiff"), FigureFormat::Tiff);
        QCOMPARE(figure_format("d.pdf"), FigureFormat::Pdf);
        QCOMPARE(figure_format("e.SVG"), FigureFormat::Svg);
        QCOMPARE(figure_format("/tmp/no_extension"), FigureFormat::Png);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, figure_format("f.bmp"));
        QCOMPARE(image_pixels(8, 6, 600), QSize(4800, 3600));
        QCOMPARE(image_pixels(8, 6, 300), QSize(2400, 1800));
        QCOMPARE(image_pixels(8.3, 6, 600), QSize(4980, 3600));
    }
};

QTEST_GUILESS_MAIN(TestPlotNumbers)
#include "tst_plot_numbers.moc"
