// The 3D window: the guard, one independent window per press, the curves and axes it shows,
// the colours it takes, saving its figure, and a size that is no number.

#include <QComboBox>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app/plot/plot_styles.h"
#include "app/plot3d/plot3d_canvas.h"
#include "app/plot3d/plot3d_window.h"
#include "engine/glm/distributions.h"
#include "tests/app/plot/plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

QList<Plot3DWindow*> windows_of(TovarinApp& app) { return app.findChildren<Plot3DWindow*>(); }

Plot3DWindow* press_3d(TovarinApp& app) {
    const int before = windows_of(app).size();
    click(app.tab_plot, "3D Plot...");
    const QList<Plot3DWindow*> all = windows_of(app);
    return all.size() > before ? all.last() : nullptr;
}

}  // namespace

class TestPlot3D : public QObject {
    Q_OBJECT
  private slots:
    void no_window_without_an_analysis() {
        Harness h;
        QVERIFY(!press_3d(*h.app));
        QCOMPARE(h.dialogs->warnings, QStringList{"Run the analysis first."});
    }

    void window_layout_and_scene() {
        Analysed a(fixture("parallel.csv"));
        Plot3DWindow* w = press_3d(*a.app);
        QVERIFY(w);
        QVERIFY(w->isWindow() && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("3D Probit Plot"));
        QCOMPARE(w->size(), QSize(980, 760));
        QStringList buttons;
        for (QPushButton* b : w->findChildren<QPushButton*>()) buttons << b->text();
        QCOMPARE(buttons, QStringList{"Save 3D..."});

        Plot3DCanvas* fig = w->figure();
        QVERIFY(fig);
        QCOMPARE(fig->width_in(), 8.0);
        QCOMPARE(fig->height_in(), 6.0);
        const Scene3D& s = fig->scene();
        QCOMPARE(s.curves.size(), std::size_t(2));
        QCOMPARE(s.curves[0].label, QStringLiteral("A"));
        QCOMPARE(s.curves[1].label, QStringLiteral("B"));
        QCOMPARE(s.dose_label, QStringLiteral("Dose"));
        QCOMPARE(s.mortality_label, QStringLiteral("Mortality (%)"));
        QCOMPARE(s.probit_label, QStringLiteral("Probit (fitted)"));
        QVERIFY(!s.dose.log);
        QCOMPARE(s.dose.lo, 1.0);
        QCOMPARE(s.dose.hi, 32.0);
        QCOMPARE(s.mortality.lo, 2.0);
        QCOMPARE(s.mortality.hi, 98.0);
        QCOMPARE(s.probit.lo, 3.0);
        QCOMPARE(s.probit.hi, 7.0);
        QCOMPARE(s.probit_ticks, (std::vector<double>{3, 4, 5, 6, 7}));

        // R: glm(..., binomial(link = "probit"), control = glm.control(epsilon = 1e-15)) on
        // treatment A of parallel.csv; d = seq(1, 32, length.out = 220),
        // 100 * pnorm(eta), 5 + qnorm(pnorm(eta))
        const Curve3D& c = s.curves[0].points;
        QCOMPARE(c.dose.size(), std::size_t(220));
        struct Row {
            std::size_t k;
            double d, mortality, z;
        };
        const Row rows[] = {{0, 1, 6.0334115414774088, 3.4480251054808342},
                            {110, 16.570776255707763, 94.161473359476247, 6.5684740870538416},
                            {219, 32, 98.927276863071583, 7.2998898242668853}};
        for (const Row& r : rows) {
            QVERIFY(qAbs(c.dose[r.k] - r.d) < 1e-12);
            QVERIFY(qAbs(c.mortality[r.k] - r.mortality) < 1e-6);
            QVERIFY(qAbs(c.probit[r.k] - r.z) < 1e-6);
        }
        // every point lies on the one mortality-probit curve
        for (const SceneCurve& sc : s.curves)
            for (std::size_t i = 0; i < sc.points.dose.size(); i += 19)
                QVERIFY(qAbs(sc.points.probit[i] -
                             (5 + norm_quantile(sc.points.mortality[i] / 100))) < 1e-9);
    }

    void the_view_takes_the_link_of_the_held_run() {
        Harness h;
        h.load_csv(fixture("parallel.csv"));
        h.app->link_combo->setCurrentText("Logit");
        h.app->run_analysis();
        h.app->link_combo->setCurrentIndex(0);  // the next run's choice, not the held one
        Plot3DWindow* w = press_3d(*h.app);
        QVERIFY(w && w->figure());
        const Scene3D& s = w->figure()->scene();
        QCOMPARE(s.probit_label, QStringLiteral("Logit (fitted)"));
        QCOMPARE(s.probit_ticks, (std::vector<double>{-3, -2, -1, 0, 1, 2, 3}));
        QVERIFY(s.probit.lo < -3.89 && s.probit.hi > 3.89);  // logits of 2 % and 98 %
        // R: glm(..., binomial(link = "logit"), control = glm.control(epsilon = 1e-15)) on
        // treatment A of parallel.csv; d = seq(1, 32, length.out = 220), 100 * plogis(eta), eta
        const Curve3D& c = s.curves[0].points;
        struct Row {
            std::size_t k;
            double mortality, logit;
        };
        const Row rows[] = {{0, 6.3819356885942842, -2.6857519088358486},
                            {110, 93.765224279602137, 2.7106514365639476},
                            {219, 98.157659368953404, 3.9755381097582796}};
        for (const Row& r : rows) {
            QVERIFY(qAbs(c.mortality[r.k] - r.mortality) < 1e-6);
            QVERIFY(qAbs(c.probit[r.k] - r.logit) < 1e-6);
        }
    }

    void each_curve_spans_its_own_doses() {
        QTemporaryDir dir;
        Analysed a(write_file(dir, "spans.csv",
                              "treatment,dose,n,dead\nA,1,20,2\nA,2,20,6\nA,4,20,13\nA,8,20,18\n"
                              "B,4,20,1\nB,16,20,5\nB,32,20,11\nB,64,20,17\n"));
        a.app->xscale_combo->setCurrentText("log10");
        Plot3DWindow* w = press_3d(*a.app);
        QVERIFY(w && w->figure());
        const Scene3D& s = w->figure()->scene();
        QCOMPARE(s.curves[0].points.dose.front(), 1.0);
        QCOMPARE(s.curves[0].points.dose.back(), 8.0);
        QCOMPARE(s.curves[1].points.dose.front(), 4.0);
        QCOMPARE(s.curves[1].points.dose.back(), 64.0);
        QCOMPARE(s.dose.lo, 1.0);
        QCOMPARE(s.dose.hi, 64.0);
        QVERIFY(s.dose.log);
        QCOMPARE(s.dose_label, QStringLiteral("Dose (log10 scale)"));
    }

    void colours_come_from_stored_styles_only() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        choose(app, "All", "red", "o");
        app.render_plot();
        Plot3DWindow* plain = press_3d(app);
        QCOMPARE(plain->figure()->scene().curves[0].color, auto_color(0));
        QCOMPARE(plain->figure()->scene().curves[1].color, auto_color(1));

        choose(app, "B", "purple", "s");
        app.render_plot();
        Plot3DWindow* styled = press_3d(app);
        QCOMPARE(styled->figure()->scene().curves[0].color, auto_color(0));
        QCOMPARE(styled->figure()->scene().curves[1].color, QColor(0x80, 0, 0x80));
        // the earlier window is left as it was drawn
        QCOMPARE(plain->figure()->scene().curves[1].color, auto_color(1));
    }

    void two_windows_are_independent() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        Plot3DWindow* first = press_3d(app);
        app.xscale_combo->setCurrentText("log10");
        Plot3DWindow* second = press_3d(app);
        QVERIFY(first && second && first != second);
        QVERIFY(first->figure() != second->figure());
        QVERIFY(!first->figure()->scene().dose.log);
        QVERIFY(second->figure()->scene().dose.log);

        // saving from the first uses the Plot tab's size and resolution as they read now
        app.fig_w->set_text("4");
        app.fig_h->set_text("5");
        app.dpi_combo->setCurrentText("300");
        QTemporaryDir dir;
        a.dialogs->save_answers << dir.filePath("first.png");
        first->save_button()->click();
        QCOMPARE(a.dialogs->save_calls.size(), 1);
        QCOMPARE(a.dialogs->save_calls[0].default_ext, QStringLiteral(".png"));
        QCOMPARE(a.dialogs->save_calls[0].filters.size(), 5);  // PNG, JPEG, TIFF, PDF, SVG
        QCOMPARE(QImageReader(dir.filePath("first.png")).size(), QSize(1200, 1500));
        QCOMPARE(first->figure()->width_in(), 4.0);
        QCOMPARE(second->figure()->width_in(), 8.0);

        a.dialogs->save_answers << dir.filePath("second.pdf");
        second->save_button()->click();
        const QSizeF page = pdf_page(dir.filePath("second.pdf"));
        QVERIFY(qAbs(page.width() - 288) < 0.5 && qAbs(page.height() - 360) < 0.5);

        // closing one leaves the other; closing the main window takes the rest
        QPointer<Plot3DWindow> keep = second;
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windows_of(app).size(), 1);
        a.app.reset();
        QVERIFY(keep.isNull());
    }

    void a_size_that_is_no_number_leaves_an_empty_window() {
        Analysed a(fixture("parallel.csv"));
        TovarinApp& app = *a.app;
        app.fig_h->set_text("x");
        CaptureStderr err;
        Plot3DWindow* w = press_3d(app);
        QVERIFY(w && w->isVisible());
        QVERIFY(!w->figure());
        QVERIFY(err.str().contains(
            "Exception in handler open_3d_plot: Figure height is not a number: \"x\""));
        w->save_button()->click();
        QVERIFY(a.dialogs->save_calls.isEmpty());
        QVERIFY(err.str().contains("Exception in handler save_3d:"));
        QCOMPARE(a.dialogs->messages(), 0);
    }

    void the_figure_paints_its_curves() {
        Analysed a(fixture("parallel.csv"));
        Plot3DWindow* w = press_3d(*a.app);
        QImage img(800, 600, QImage::Format_RGB32);
        {
            QPainter p(&img);
            w->figure()->paint_figure(p, QSizeF(800, 600));
        }
        int a_pixels = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == auto_color(0)) ++a_pixels;
        QVERIFY(a_pixels > 200);
        // turning the view changes the picture, within the elevation limits
        w->figure()->set_view({120, 10});
        QCOMPARE(w->figure()->view().elev, 90.0);
    }

    void a_turned_view_stays_inside_the_figure_data() {
        QTest::addColumn<QSizeF>("inches");
        const QSizeF sizes[] = {{8, 6}, {3, 6}, {8, 3}, {4, 3}, {3, 3}};
        for (const QSizeF& in : sizes) QTest::addRow("%g x %g in", in.width(), in.height()) << in;
    }
    // However the box is turned, nothing it draws (panes, axes, ticks, titles) reaches the
    // figure's edges: the outermost pixels stay white.
    void a_turned_view_stays_inside_the_figure() {
        QFETCH(QSizeF, inches);
        Analysed a(fixture("wide_doses.csv"));
        Plot3DWindow* w = press_3d(*a.app);
        QVERIFY(w && w->figure());
        const QSize px = (inches * 96).toSize();
        QStringList clipped;
        for (double elev : {-90.0, -45.0, 0.0, 15.0, 30.0, 60.0, 90.0})
            for (double azim = -180; azim < 180; azim += 22.5) {
                w->figure()->set_view({elev, azim});
                QImage img(px, QImage::Format_RGB32);
                {
                    QPainter p(&img);
                    w->figure()->paint_figure(p, QSizeF(px));
                }
                int ink = 0;
                for (int x = 0; x < px.width(); ++x)
                    ink += (img.pixel(x, 0) != qRgb(255, 255, 255)) +
                           (img.pixel(x, px.height() - 1) != qRgb(255, 255, 255));
                for (int y = 0; y < px.height(); ++y)
                    ink += (img.pixel(0, y) != qRgb(255, 255, 255)) +
                           (img.pixel(px.width() - 1, y) != qRgb(255, 255, 255));
                if (ink) clipped << QStringLiteral("%1/%2").arg(elev).arg(azim);
            }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(' ')));
    }
};

QTEST_MAIN(TestPlot3D)
#include "tst_plot3d.moc"
