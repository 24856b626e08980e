// The Plot tab: its controls, the guard, the per-treatment styles, what a render draws, the
// axes, and what a size that is no number does.

#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

#include "app/plot/plot_styles.h"
#include "app/plot/plot_toolbar.h"
#include "app/plot3d/plot3d_canvas.h"
#include "app/plot3d/plot3d_window.h"
#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

struct Drawn {
    QColor points, curve, band;
    QCPScatterStyle::ScatterShape shape;
};

Drawn drawn(TovarinApp& app, const QString& t) {
    QCPGraph* pts = graph_named(app, t + " (obs)");
    QCPGraph* fit = graph_named(app, t + " (fit)");
    QCPGraph* high = graph_named(app, t + " (band high)");
    if (!pts || !fit || !high) return {};
    return {pts->scatterStyle().brush().color(), fit->pen().color(), high->brush().color(),
            pts->scatterStyle().shape()};
}

QColor opaque(QColor c) {
    c.setAlpha(255);
    return c;
}

}  // namespace

class TestPlotTab : public QObject {
    Q_OBJECT
  private slots:
    void controls_in_order_with_their_defaults() {
        Harness h;
        TovarinApp& app = *h.app;
        auto* row = app.tab_plot->findChild<QWidget*>("plot_controls");
        QVERIFY(row);
        QStringList labels;
        for (QLabel* l : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            labels << l->text();
        QCOMPARE(labels, (QStringList{"Figure width (in):", "height (in):", "DPI:", "X scale:",
                                      "Treatment:", "Curve color:", "Marker:"}));
        QStringList buttons;
        for (QPushButton* b : row->findChildren<QPushButton*>()) buttons << b->text();
        QCOMPARE(buttons, (QStringList{"Render Plot", "Save Plot...", "3D Plot..."}));

        QCOMPARE(app.fig_w->text_value(), QStringLiteral("8.0"));
        QCOMPARE(app.fig_h->text_value(), QStringLiteral("6.0"));
        QCOMPARE(app.fig_w->value(), 8.0);
        QCOMPARE(app.dpi_var(), 600);
        QCOMPARE(combo_items(app.dpi_combo), (QStringList{"300", "600"}));
        QCOMPARE(app.xscale_var(), QStringLiteral("linear"));
        QCOMPARE(combo_items(app.xscale_combo), (QStringList{"linear", "log10"}));
        QCOMPARE(combo_items(app.treat_combo), QStringList{"All"});
        QCOMPARE(combo_items(app.color_combo),
                 (QStringList{"auto", "blue", "red", "green", "orange", "purple", "black"}));
        QCOMPARE(app.color_var(), QStringLiteral("auto"));
        QCOMPARE(combo_items(app.marker_combo), (QStringList{"o", "s", "^", "D", "x", "+"}));
        QCOMPARE(app.marker_var(), QStringLiteral("o"));

        // an empty figure with its toolbar below it, inside the canvas frame
        QVERIFY(app.fig && app.canvas == app.fig && app.toolbar);
        QVERIFY(!app.fig->has_axes());
        QCOMPARE(app.canvas->parentWidget(), app.plot_canvas_frame);
        QCOMPARE(app.toolbar->parentWidget(), app.plot_canvas_frame);
        QStringList actions;
        for (QAction* a : app.toolbar->actions())
            if (!a->text().isEmpty()) actions << a->text();
        QCOMPARE(actions, (QStringList{"Home", "Pan", "Zoom"}));
        // the row does not widen the window
        QCOMPARE(app.size(), QSize(1280, 900));
        // at 1280 px every control is whole and readable: at least its own width, inside the
        // tab, in order row by row; the selectors as wide as their lengths in characters
        app.notebook->setCurrentWidget(app.tab_plot);
        QCoreApplication::processEvents();
        QList<QWidget*> controls;
        for (QObject* o : row->children())
            if (auto* w = qobject_cast<QWidget*>(o)) controls << w;
        QCOMPARE(controls.size(), 17);
        QPoint last(-1, -1);
        for (QWidget* w : controls) {
            const QRect g(w->mapTo(app.tab_plot, QPoint(0, 0)), w->size());
            QVERIFY2(app.tab_plot->rect().contains(g), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
            QVERIFY(w->height() >= w->minimumSizeHint().height());
            if (auto* l = qobject_cast<QLabel*>(w)) {
                QVERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()),
                         qPrintable(l->text()));
                // on the row of its control
                QWidget* next = controls[controls.indexOf(w) + 1];
                QVERIFY(qAbs(next->geometry().center().y() - l->geometry().center().y()) <= 8);
            }
            if (auto* b = qobject_cast<QPushButton*>(w))
                QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()),
                         qPrintable(b->text()));
            if (auto* c = qobject_cast<QComboBox*>(w))
                QVERIFY(c->width() >= c->minimumContentsLength() *
                                          c->fontMetrics().horizontalAdvance(QLatin1Char('x')));
            // reading order: further right on the same row, or on a lower row
            QVERIFY(g.center().y() >= last.y() - 8);
            if (qAbs(g.center().y() - last.y()) <= 8) QVERIFY(g.left() > last.x());
            last = QPoint(g.right(), g.center().y());
        }
    }

    void size_spin_arrows_bound_only_the_steps() {
        Harness h;
        SizeSpin* w = h.app->fig_w;
        w->stepBy(1);
        QCOMPARE(w->text_value(), QStringLiteral("9.0"));
        w->set_text("19.5");
        w->stepBy(3);
        QCOMPARE(w->text_value(), QStringLiteral("20.0"));
        w->set_text("25");
        QCOMPARE(w->value(), 25.0);  // typed beyond the range: read as typed
        w->set_text(" 8.5 ");
        QCOMPARE(w->value(), 8.5);
        for (const char* bad : {"abc", "", "0", "-2", "inf", "8,5"}) {
            w->set_text(bad);
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w->value());
        }
        w->set_text("3");
        w->stepBy(-1);
        QCOMPARE(w->text_value(), QStringLiteral("3.0"));
    }

    void without_an_analysis_nothing_changes() {
        Harness h;
        PlotFigure* before = h.app->fig;
        h.app->render_plot();
        h.app->open_3d_plot();
        QCOMPARE(h.dialogs->warnings,
                 (QStringList{"Run the analysis first.", "Run the analysis first."}));
        QCOMPARE(h.app->fig, before);
        QVERIFY(h.app->style_map.empty());
        QVERIFY(!h.app->fig->has_axes());
    }

    void styles_follow_the_selection_rules() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        QCOMPARE(combo_items(app.treat_combo), (QStringList{"All", "A", "B"}));
        const QColor red(0xFF, 0, 0), blue(0, 0, 0xFF), green(0, 0x80, 0);

        // "All" with "auto": automatic colours, the chosen marker, nothing stored
        choose(app, "All", "auto", "s");
        app.render_plot();
        QCOMPARE(drawn(app, "A").points, auto_color(0));
        QCOMPARE(drawn(app, "B").curve, auto_color(1));
        QCOMPARE(drawn(app, "A").shape, QCPScatterStyle::ssSquare);
        QCOMPARE(drawn(app, "B").shape, QCPScatterStyle::ssSquare);
        QVERIFY(!app.style_map.at("A").color && !app.style_map.at("B").marker);

        // A red squares; B keeps its (empty) stored style
        choose(app, "A", "red", "s");
        app.render_plot();
        QCOMPARE(app.style_map.at("A").color, std::optional<QString>("red"));
        QCOMPARE(app.style_map.at("A").marker, std::optional<QString>("s"));
        QCOMPARE(drawn(app, "A").curve, red);
        QCOMPARE(drawn(app, "A").shape, QCPScatterStyle::ssSquare);
        QCOMPARE(drawn(app, "B").curve, auto_color(1));
        QCOMPARE(drawn(app, "B").shape, QCPScatterStyle::ssCircle);

        // B blue diamonds; A stays red squares
        choose(app, "B", "blue", "D");
        app.render_plot();
        QCOMPARE(drawn(app, "A").curve, red);
        QCOMPARE(drawn(app, "A").shape, QCPScatterStyle::ssSquare);
        QCOMPARE(drawn(app, "B").points, blue);
        QCOMPARE(drawn(app, "B").shape, QCPScatterStyle::ssDiamond);

        // "All" applies the menus to every treatment and stores nothing
        choose(app, "All", "green", "x");
        app.render_plot();
        for (const char* t : {"A", "B"}) {
            QCOMPARE(drawn(app, t).curve, green);
            QCOMPARE(drawn(app, t).shape, QCPScatterStyle::ssCross);
        }
        QCOMPARE(app.style_map.at("A").color, std::optional<QString>("red"));
        QCOMPARE(app.style_map.at("B").marker, std::optional<QString>("D"));

        // selecting A again: the menus (still green, x) replace A's style, colour and marker
        app.treat_combo->setCurrentText("A");
        app.render_plot();
        QCOMPARE(app.style_map.at("A").color, std::optional<QString>("green"));
        QCOMPARE(app.style_map.at("A").marker, std::optional<QString>("x"));
        QCOMPARE(drawn(app, "A").curve, green);
        QCOMPARE(drawn(app, "B").curve, blue);
        QCOMPARE(drawn(app, "B").shape, QCPScatterStyle::ssDiamond);

        // a new run drops the stored styles and selects "All"
        app.run_analysis();
        QCOMPARE(app.treat_var(), QStringLiteral("All"));
        QVERIFY(!app.style_map.at("A").color && !app.style_map.at("A").marker);
        // the old plot stays until the next render
        QCOMPARE(drawn(app, "B").curve, blue);
        app.color_combo->setCurrentText("auto");
        app.render_plot();
        QCOMPARE(drawn(app, "A").curve, auto_color(0));
        QCOMPARE(drawn(app, "B").curve, auto_color(1));
    }

    void a_treatment_named_all_is_styled_with_all() {
        QTemporaryDir dir;
        Analysed h(write_file(dir, "all.csv",
                              "treatment,dose,n,dead\nAll,1,20,2\nAll,2,20,6\nAll,4,20,13\n"
                              "All,8,20,18\nB,1,20,1\nB,2,20,4\nB,4,20,9\nB,8,20,15\n"));
        TovarinApp& app = *h.app;
        QCOMPARE(combo_items(app.treat_combo), (QStringList{"All", "All", "B"}));
        app.treat_combo->setCurrentIndex(1);  // the treatment, not the entry "All"
        app.color_combo->setCurrentText("purple");
        app.render_plot();
        QVERIFY(!app.style_map.at("All").color);
        QCOMPARE(drawn(app, "All").curve, QColor(0x80, 0, 0x80));
        QCOMPARE(drawn(app, "B").curve, QColor(0x80, 0, 0x80));
    }

    void render_draws_points_curve_and_band_in_layers() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.render_plot();
        PlotFigure* f = app.fig;
        QVERIFY(f->has_axes());
        QCOMPARE(app.ax_left, f->axes());
        QCOMPARE(app.ax_right, f->yAxis2);

        // legend: points then curve per treatment, no bands
        QCPLegend* legend = f->plot_legend();
        QVERIFY(legend->visible());
        QStringList entries;
        for (int i = 0; i < legend->itemCount(); ++i)
            entries << static_cast<QCPPlottableLegendItem*>(legend->item(i))->plottable()->name();
        QCOMPARE(entries, (QStringList{"A (obs)", "A (fit)", "B (obs)", "B (fit)"}));
        QCOMPARE(legend->font().pointSizeF(), 9.0);
        // rising curves fill the upper right and lower left: the legend goes upper left
        f->replot();
        QCOMPARE(f->legend_place(), 1);
        QVERIFY(legend->outerRect().left() < f->axes()->rect().center().x());
        QVERIFY(legend->outerRect().top() < f->axes()->rect().center().y());

        // bands under curves under points
        QCPGraph* band = graph_named(app, "A (band high)");
        QCPGraph* fit = graph_named(app, "B (fit)");
        QCPGraph* pts = graph_named(app, "A (obs)");
        QVERIFY(band->layer()->index() < fit->layer()->index());
        QVERIFY(fit->layer()->index() < pts->layer()->index());
        QCOMPARE(fit->pen().widthF(), CURVE_WIDTH_PT * 96.0 / 72.0);
        QVERIFY(qAbs(band->brush().color().alphaF() - 0.18) < 0.5 / 255);
        QCOMPARE(opaque(band->brush().color()), auto_color(0));
        QCOMPARE(band->channelFillGraph(), graph_named(app, "A (band low)"));

        // one point per row at (dose, 100 dead / n)
        QCOMPARE(keys_of(pts), (QVector<double>{1, 2, 4, 8, 16, 32}));
        QVERIFY(qAbs(values_of(pts)[2] - 100.0 * 14 / 30) < 1e-12);
        QCOMPARE(keys_of(fit).size(), 400);
    }

    void axes_and_dose_scale() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.render_plot();
        QCPAxis* left = app.ax_left->axis(QCPAxis::atLeft);
        QCOMPARE(left->label(), QStringLiteral("Mortality (%)"));
        QCOMPARE(left->range().lower, 2.0);
        QCOMPARE(left->range().upper, 98.0);
        auto left_ticks = left->ticker().dynamicCast<QCPAxisTickerText>();
        QVERIFY(left_ticks);
        QCOMPARE(left_ticks->ticks().keys(),
                 (QList<double>{2, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98}));
        QVERIFY(left->grid()->visible() && left->grid()->subGridVisible());
        QCOMPARE(left->grid()->pen().style(), Qt::DashLine);
        QVERIFY(qAbs(left->grid()->pen().color().alphaF() - 0.3) < 0.5 / 255);

        QCPAxis* right = app.ax_right;
        QCOMPARE(right->label(), QStringLiteral("Probit"));
        QCOMPARE(right->range().lower, 2.0);
        QCOMPARE(right->range().upper, 98.0);
        auto probit = right->ticker().dynamicCast<QCPAxisTickerText>();
        QVERIFY(probit);
        // R: 100 * pnorm((3:7) - 5)
        const double at[] = {2.2750131948179213, 15.865525393145704, 50, 84.134474606854297,
                             97.724986805182084};
        const QList<double> keys = probit->ticks().keys();
        QCOMPARE(keys.size(), 5);
        for (int i = 0; i < 5; ++i) QVERIFY(qAbs(keys[i] - at[i]) < 1e-12);
        QCOMPARE(probit->ticks().values(), (QList<QString>{"3", "4", "5", "6", "7"}));
        QCOMPARE(right->tickLabelColor(), QColor("#111"));
        QCOMPARE(right->tickLabelFont().pointSizeF(), 10.0);
        // the twin follows the left axis when the view moves
        left->setRange(10, 60);
        QCOMPARE(right->range().upper, 60.0);

        QCPAxis* dose = app.ax_left->axis(QCPAxis::atBottom);
        QCOMPARE(dose->label(), QStringLiteral("Dose"));
        QCOMPARE(dose->scaleType(), QCPAxis::stLinear);
        QVERIFY(dose->range().lower < 1 && dose->range().upper > 32);

        app.xscale_combo->setCurrentText("log10");
        app.render_plot();
        dose = app.ax_left->axis(QCPAxis::atBottom);
        QCOMPARE(dose->label(), QStringLiteral("Dose (log10 scale)"));
        QCOMPARE(dose->scaleType(), QCPAxis::stLogarithmic);
        // 400 doses evenly spaced in log10(dose), from the smallest to the largest dose
        const QVector<double> d = keys_of(graph_named(app, "A (fit)"));
        QCOMPARE(d.size(), 400);
        QCOMPARE(d.front(), 1.0);
        QCOMPARE(d.back(), 32.0);
        QVERIFY(qAbs(std::log10(d[1] / d[0]) - std::log10(32.0) / 399) < 1e-12);
        QVERIFY(qAbs(std::log10(d[399] / d[398]) - std::log10(32.0) / 399) < 1e-12);
        QVERIFY(dose->range().lower > 0 && dose->range().lower < 1);
    }

    void on_a_log_axis_the_drawn_curve_is_the_model_between_doses() {
        // The line drawn between grid points is straight in log10(dose) on a log axis; read
        // there, curve and band must be the model's. R values: fixtures/wide_doses.R.
        struct Row {
            double dose, fit, lo, hi;
        };
        const Row rows[] = {
            {0.02, 3.0795485489203509, 1.1014029609231402, 7.372827128017323},
            {0.053, 7.1487483987178884, 3.4636556319561822, 13.286077722537545},
            {0.2, 18.0439321647854456, 11.8372259117126113, 25.971601569871439},
            {3, 58.3207668998088593, 49.9840957521270255, 66.298055862742672},
        };
        Analysed h(fixture("wide_doses.csv"));
        TovarinApp& app = *h.app;
        app.xscale_combo->setCurrentText("log10");
        app.render_plot();
        const QVector<double> d = keys_of(graph_named(app, "A (fit)"));
        const QVector<double> fit = values_of(graph_named(app, "A (fit)"));
        const QVector<double> lo = values_of(graph_named(app, "A (band low)"));
        const QVector<double> hi = values_of(graph_named(app, "A (band high)"));
        auto drawn_at = [&d](const QVector<double>& y, double dose) {
            const double x = std::log10(dose);
            for (int i = 1; i < d.size(); ++i) {
                const double x0 = std::log10(d[i - 1]), x1 = std::log10(d[i]);
                if (x0 <= x && x <= x1) return y[i - 1] + (y[i] - y[i - 1]) * (x - x0) / (x1 - x0);
            }
            return std::nan("");
        };
        for (const Row& r : rows) {
            const QString at = QString::number(r.dose);
            QVERIFY2(qAbs(drawn_at(fit, r.dose) - r.fit) < 0.01, qPrintable(at));
            QVERIFY2(qAbs(drawn_at(lo, r.dose) - r.lo) < 0.01, qPrintable(at));
            QVERIFY2(qAbs(drawn_at(hi, r.dose) - r.hi) < 0.01, qPrintable(at));
        }

        // the 3D window's curve too
        Plot3DWindow* w = nullptr;
        app.open_3d_plot();
        for (auto* c : app.findChildren<Plot3DWindow*>()) w = c;
        QVERIFY(w && w->figure());
        const Curve3D& c = w->figure()->scene().curves[0].points;
        const QVector<double> d3(c.dose.begin(), c.dose.end());
        const QVector<double> m3(c.mortality.begin(), c.mortality.end());
        QCOMPARE(d3.size(), 220);
        for (const Row& r : rows) {
            const double x = std::log10(r.dose);
            double got = std::nan("");
            for (int i = 1; i < d3.size(); ++i) {
                const double x0 = std::log10(d3[i - 1]), x1 = std::log10(d3[i]);
                if (x0 <= x && x <= x1)
                    got = m3[i - 1] + (m3[i] - m3[i - 1]) * (x - x0) / (x1 - x0);
            }
            QVERIFY2(qAbs(got - r.fit) < 0.02, qPrintable(QString::number(r.dose)));
        }
    }

    void curve_and_band_of_an_overdispersed_fit_match_r() {
        // R: glm(cbind(dead, n - dead) ~ log10(dose), binomial(link = "probit"),
        // control = glm.control(epsilon = 1e-15)) on plot_overdispersed.csv (Pearson chi2 / df
        // = 5.34); band from vcov() as fitted, not scaled by the heterogeneity
        Analysed h(fixture("plot_overdispersed.csv"));
        TovarinApp& app = *h.app;
        QVERIFY(h.dialogs->errors.isEmpty());
        app.render_plot();
        const QVector<double> dose = keys_of(graph_named(app, "T (fit)"));
        const QVector<double> fit = values_of(graph_named(app, "T (fit)"));
        const QVector<double> lo = values_of(graph_named(app, "T (band low)"));
        const QVector<double> hi = values_of(graph_named(app, "T (band high)"));
        struct Row {
            int k;
            double d, fit, lo, hi;
        };
        const Row rows[] = {
            {0, 1, 10.657700556056364, 5.8806505033485124, 17.748106904913431},
            {200, 8.518796992481203, 73.507231739141162, 66.925384446382438, 79.349263597708429},
            {399, 16, 88.087287263921581, 82.017520237586467, 92.544609639954544},
        };
        for (const Row& r : rows) {
            QVERIFY(qAbs(dose[r.k] - r.d) < 1e-12);
            QVERIFY2(qAbs(fit[r.k] - r.fit) < 1e-6, qPrintable(QString::number(fit[r.k], 'g', 17)));
            QVERIFY2(qAbs(lo[r.k] - r.lo) < 1e-6, qPrintable(QString::number(lo[r.k], 'g', 17)));
            QVERIFY2(qAbs(hi[r.k] - r.hi) < 1e-6, qPrintable(QString::number(hi[r.k], 'g', 17)));
        }
        // replicate rows at one dose stay two points
        const QVector<double> keys = keys_of(graph_named(app, "T (obs)"));
        QCOMPARE(keys.count(16.0), 2);
    }

    void a_size_that_is_no_number_empties_the_plot_area() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        choose(app, "B", "orange", "^");
        app.fig_w->set_text("wide");
        CaptureStderr err;
        QVERIFY(click(app.tab_plot, "Render Plot"));
        QVERIFY(err.str().contains(
            "Exception in handler render_plot: Figure width is not a number: \"wide\""));
        QVERIFY(h.dialogs->messages() == 0);
        QVERIFY(!app.fig && !app.canvas && !app.toolbar);
        QCOMPARE(app.style_map.at("B").color, std::optional<QString>("orange"));

        // saving has no figure now and says so
        h.dialogs->save_answers << QDir::temp().filePath("tovarin_plot_never.png");
        app.fig_w->set_text("8");
        QVERIFY(click(app.tab_plot, "Save Plot..."));
        QCOMPARE(h.dialogs->errors,
                 QStringList{"Could not write " + QDir::temp().filePath("tovarin_plot_never.png") +
                             ": There is no figure to save."});
        QVERIFY(!QFile::exists(QDir::temp().filePath("tovarin_plot_never.png")));

        // a valid size (beyond the arrows' range) renders normally
        app.fig_w->set_text("25");
        QVERIFY(click(app.tab_plot, "Render Plot"));
        QVERIFY(app.fig && app.fig->has_axes());
        QCOMPARE(app.fig->width_in(), 25.0);
        QCOMPARE(drawn(app, "B").curve, QColor(0xFF, 0xA5, 0));
        QCOMPARE(drawn(app, "B").shape, QCPScatterStyle::ssTriangle);
    }

    void toolbar_home_and_modes() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.render_plot();
        const QCPRange x = app.fig->xAxis->range();
        app.fig->xAxis->setRange(5, 6);
        app.fig->yAxis->setRange(40, 50);
        app.toolbar->home_action()->trigger();
        QCOMPARE(app.fig->xAxis->range(), x);
        QCOMPARE(app.fig->yAxis->range(), QCPRange(2, 98));

        app.toolbar->pan_action()->trigger();
        QVERIFY(app.fig->interactions().testFlag(QCP::iRangeDrag));
        app.toolbar->zoom_action()->trigger();
        QVERIFY(!app.toolbar->pan_action()->isChecked());
        QCOMPARE(app.fig->selectionRectMode(), QCP::srmZoom);
        QVERIFY(!app.fig->interactions().testFlag(QCP::iRangeDrag));
        app.toolbar->zoom_action()->trigger();
        QCOMPARE(app.fig->selectionRectMode(), QCP::srmNone);
    }

    void the_canvas_keeps_its_colours_in_the_dark_theme() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.set_theme_var("Dark");
        app.notebook->setCurrentWidget(app.tab_plot);
        app.render_plot();
        QCoreApplication::processEvents();
        const QImage shot = app.canvas->grab().toImage();
        QCOMPARE(QColor(shot.pixel(2, 2)), QColor(Qt::white));

        // the toolbar too, whole: the same pixels in both themes, its texts readable
        const QImage dark = app.toolbar->grab().toImage();
        app.set_theme_var("Light");
        QCoreApplication::processEvents();
        QCOMPARE(app.toolbar->grab().toImage(), dark);
        QCOMPARE(dark.pixelColor(1, 1), QApplication::palette().color(QPalette::Window));
        for (QAction* a : {app.toolbar->home_action(), app.toolbar->pan_action()}) {
            const QRect r = app.toolbar->actionGeometry(a);
            const QColor bg = dark.pixelColor(r.topLeft() + QPoint(2, 2));
            double best = 1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    best = std::max(best, contrast(bg, dark.pixelColor(x, y)));
            QVERIFY2(best >= 4.5, qPrintable(a->text() + ": " + QString::number(best)));
        }
    }
};

QTEST_MAIN(TestPlotTab)
#include "tst_plot_tab.moc"
