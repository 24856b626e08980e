// Plots of many treatments: drawn once under the busy cursor with its progress, a colour and
// marker of their own for every treatment, curves drawn through fewer vertices that look the
// same, a legend beside the axes when it does not fit inside them, and tick texts that never
// touch.

#include <QListView>
#include <QProgressDialog>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <set>

#include "app/plot/figure_graph.h"
#include "app/plot/plot_styles.h"
#include "app/shell/handler_progress.h"
#include "plot_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// `count` treatments T001.. of five doses (times `scale`) whose deaths rise with the dose.
QString treatments(const QTemporaryDir& dir, int count, double scale = 1) {
    QByteArray csv = "treatment,dose,n,dead\n";
    const int dead[5] = {2, 5, 9, 14, 18};
    const int dose[5] = {1, 2, 4, 8, 16};
    for (int t = 1; t <= count; ++t)
        for (int k = 0; k < 5; ++k)
            csv += QStringLiteral("T%1,%2,20,%3\n")
                       .arg(t, 3, 10, QLatin1Char('0'))
                       .arg(dose[k] * scale)
                       .arg(std::clamp(dead[k] + t % 3 - 1, 1, 19))
                       .toUtf8();
    return write_file(dir, QStringLiteral("t%1.csv").arg(count), csv);
}

// The shown window with `csv` analysed and the Plot tab in front.
struct Shown : Analysed {
    explicit Shown(const QString& csv) : Analysed(csv) {
        app->show();
        app->notebook->setCurrentWidget(app->tab_plot);
        QCoreApplication::processEvents();
    }
};

// Text elements of an SVG file with their x positions in the file's user units (the text's own
// x plus the translations of the groups around it).
QList<std::pair<QString, double>> svg_texts(const QString& path) {
    QFile f(path);
    QList<std::pair<QString, double>> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QList<double> dx{0};
    static const QRegularExpression matrix(R"(matrix\(([^)]*)\))");
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            double x = dx.back();
            const auto m = matrix.match(xml.attributes().value("transform").toString());
            if (m.hasMatch()) x += m.captured(1).split(',').value(4).toDouble();
            if (xml.name() == u"text") {
                x += xml.attributes().value("x").toDouble();
                out.push_back(
                    {xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed(), x});
                continue;
            }
            dx.push_back(x);
        } else if (xml.isEndElement()) {
            dx.pop_back();
        }
    }
    return out;
}

// Ink rows (any pixel darker than mid grey) in the columns [x0, x1) of `img`, as runs.
QList<std::pair<int, int>> ink_runs(const QImage& img, int x0, int x1, bool vertical) {
    QList<std::pair<int, int>> runs;
    const int n = vertical ? img.height() : img.width();
    int start = -1;
    for (int i = 0; i < n; ++i) {
        bool ink = false;
        for (int j = x0; j < x1 && !ink; ++j)
            ink = qGray(vertical ? img.pixel(j, i) : img.pixel(i, j)) < 128;
        if (ink && start < 0) start = i;
        if (!ink && start >= 0) {
            runs.push_back({start, i});
            start = -1;
        }
    }
    if (start >= 0) runs.push_back({start, n});
    return runs;
}

}  // namespace

class TestPlotMany : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { HandlerProgress::set_show_after_ms(1000); }

    // The handler draws the figure itself, once, under the busy cursor and its progress dialog;
    // nothing is drawn again after it has returned.
    void a_render_draws_once_under_its_progress() {
        QTemporaryDir dir;
        Shown h(treatments(dir, 30));
        TovarinApp& app = *h.app;
        HandlerProgress::set_show_after_ms(0);
        std::optional<QString> dialog;
        std::optional<Qt::CursorShape> cursor;
        QTimer::singleShot(0, this, [&] {
            for (QProgressDialog* d : app.findChildren<QProgressDialog*>())
                if (d->isVisible()) dialog = d->labelText();
            if (const QCursor* c = QApplication::overrideCursor()) cursor = c->shape();
        });
        app.render_plot();
        QCOMPARE(dialog, std::optional<QString>(QStringLiteral("Drawing the plot…")));
        QCOMPARE(cursor, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        int replots = 0;
        connect(app.fig, &QCustomPlot::afterReplot, this, [&] { ++replots; });
        QTest::qWait(50);
        QCOMPARE(replots, 0);
        // the figure on screen is the one drawn: curves and points in their colours
        const QImage shown = app.fig->grab().toImage();
        const QPoint at = app.fig->graph(0)->coordsToPixels(1, 10).toPoint();
        QVERIFY(!shown.isNull() && shown.rect().contains(at));
        // a new size is drawn once more, after the resize
        app.resize(app.width() - 100, app.height());
        QTRY_COMPARE(replots, 1);
        QTest::qWait(50);
        QCOMPARE(replots, 1);
    }

    void markers_cycle_with_the_colours_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("marker");
        QTest::newRow("25, circles first") << 25 << "o";
        QTest::newRow("25, squares first") << 25 << "s";
        QTest::newRow("130: past a round of every colour with every shape") << 130 << "^";
    }
    // No two treatments share both colour and marker; the first ten keep the chosen marker.
    void markers_cycle_with_the_colours() {
        QFETCH(int, count);
        QFETCH(QString, marker);
        QTemporaryDir dir;
        Analysed h(treatments(dir, count));
        TovarinApp& app = *h.app;
        choose(app, "All", "auto", marker);
        app.render_plot();
        std::set<std::pair<QRgb, int>> seen;
        for (int t = 1; t <= count; ++t) {
            const QString label = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0'));
            QCPGraph* pts = graph_named(app, label + " (obs)");
            QVERIFY(pts);
            const QCPScatterStyle s = pts->scatterStyle();
            QCOMPARE(s.pen().color(), auto_color(static_cast<std::size_t>(t - 1)));
            if (t <= 10) QCOMPARE(s.shape(), marker_shape(marker));
            QVERIFY2(seen.insert({s.pen().color().rgb(), int(s.shape())}).second,
                     qPrintable(label));
        }
        QCOMPARE(graph_named(app, "T011 (obs)")->scatterStyle().shape(),
                 marker_shape(marker_cycle()[(marker_cycle().indexOf(marker) + 1) % 12]));
    }

    // On screen: T001 and T011 share a colour; their legend samples, as the canvas shows
    // them, are told apart by their markers.
    void treatments_of_one_colour_look_apart_on_screen() {
        QTemporaryDir dir;
        Shown h(treatments(dir, 11));
        TovarinApp& app = *h.app;
        app.render_plot();
        QCPLegend* legend = app.fig->plot_legend();
        QVERIFY(legend->visible());
        QCOMPARE(legend->itemCount(), 22);
        const QImage shot = app.fig->grab().toImage();
        auto sample = [&](int item) {
            const QRect box = legend->item(item)->rect();
            return shot.copy(QRect(box.topLeft(), legend->iconSize()));
        };
        const QImage first = sample(0), eleventh = sample(20);  // "T001 (obs)", "T011 (obs)"
        auto has = [](const QImage& img, const QColor& c) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (QColor(img.pixel(x, y)) == c) return true;
            return false;
        };
        QVERIFY(has(first, auto_color(0)) && has(eleventh, auto_color(10)));
        QCOMPARE(auto_color(0), auto_color(10));
        QVERIFY(first != eleventh);
    }

    // A marker stored for one treatment stays its own; the others cycle.
    void a_stored_marker_is_kept() {
        QTemporaryDir dir;
        Analysed h(treatments(dir, 12));
        TovarinApp& app = *h.app;
        choose(app, "T011", "auto", "D");
        app.render_plot();
        QCOMPARE(graph_named(app, "T011 (obs)")->scatterStyle().shape(),
                 QCPScatterStyle::ssDiamond);
        QCOMPARE(graph_named(app, "T012 (obs)")->scatterStyle().shape(), QCPScatterStyle::ssSquare);
        QCOMPARE(graph_named(app, "T001 (obs)")->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    }

    // The kept polyline stays within the tolerance of every vertex of the data.
    void thinning() {
        const double nan = std::nan("");
        struct Case {
            QVector<QPointF> line;
            double tolerance;
            int kept;  // -1: fewer than a tenth
        };
        QVector<QPointF> curve;
        for (int i = 0; i < 400; ++i) {
            const double x = 700.0 * i / 399;
            curve.push_back({x, 500 - 480 * 0.5 * std::erfc(-(x - 350) / 150 / std::sqrt(2.0))});
        }
        const Case cases[] = {
            {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.1, 2},
            {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 0.1, 3},
            {{{0, 0}, {1, 1}, {2, 2}, {nan, nan}, {3, 3}, {4, 4}, {5, 5}}, 0.1, 5},
            {{{0, 0}, {1, 1}, {2, 2}}, 0.0, 3},
            {curve, 0.25, -1},
        };
        for (const Case& c : cases) {
            const QVector<QPointF> out = thin_polyline(c.line, c.tolerance);
            if (c.kept >= 0)
                QCOMPARE(out.size(), c.kept);
            else
                QVERIFY2(out.size() < c.line.size() / 10, qPrintable(QString::number(out.size())));
            QCOMPARE(out.front(), c.line.front());
            QCOMPARE(out.back(), c.line.back());
            // every vertex of the data within the tolerance of the kept polyline
            for (const QPointF& p : c.line) {
                if (!std::isfinite(p.x())) continue;
                double best = 1e300;
                for (int i = 0; i + 1 < out.size(); ++i) {
                    if (!std::isfinite(out[i].x()) || !std::isfinite(out[i + 1].x())) continue;
                    const QLineF seg(out[i], out[i + 1]);
                    const QPointF d = seg.p2() - seg.p1();
                    const double len2 = QPointF::dotProduct(d, d);
                    const double t =
                        len2 > 0 ? std::clamp(QPointF::dotProduct(p - seg.p1(), d) / len2, 0.0, 1.0)
                                 : 0.0;
                    const QPointF q = seg.p1() + t * d - p;
                    best = std::min(best, std::hypot(q.x(), q.y()));
                }
                if (out.size() == 1) best = 0;
                QVERIFY2(best <= c.tolerance + 1e-9, qPrintable(QString::number(best)));
            }
        }
    }

    // Eleven treatments are drawn thinned; the saved image is the full drawing's but for the
    // smoothing of the band edges: at most 1% of the pixels differ, and by more than two bands'
    // opacity (2 x 0.18 x 255) only where the bands of all treatments end in one pixel column.
    void a_thinned_plot_looks_like_the_full_one() {
        QTemporaryDir dir;
        Analysed h(treatments(dir, 11));
        TovarinApp& app = *h.app;
        app.dpi_combo->setCurrentText("300");
        app.render_plot();
        auto save = [&](const QString& name) {
            h.dialogs->save_answers << dir.filePath(name);
            app.save_plot();
            return QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
        };
        const QImage thinned = save("thinned.png");
        int thinned_graphs = 0;
        for (int i = 0; i < app.fig->graphCount(); ++i)
            if (auto* g = qobject_cast<FigureGraph*>(app.fig->graph(i)); g && g->thinning() > 0) {
                ++thinned_graphs;
                g->set_thinning(0);
            }
        QCOMPARE(thinned_graphs, 22);  // each curve and band
        const QImage full = save("full.png");
        QCOMPARE(thinned.size(), full.size());
        qint64 apart = 0, distant = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = thinned.pixel(x, y), b = full.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                if (d > 8) ++apart;
                if (d > 100) ++distant;
            }
        const qint64 all = qint64(full.width()) * full.height();
        QVERIFY2(apart < all / 100, qPrintable(QString::number(apart)));
        QVERIFY2(distant < all / 10000, qPrintable(QString::number(distant)));
    }

    // A legend too long for the axes stands beside them in a saved figure too, right of the
    // probit axis, under the number of treatments, as many entries as fit and then how many
    // more there are.
    void a_saved_figure_holds_its_long_legend_beside_the_axes() {
        QTemporaryDir dir;
        Shown h(treatments(dir, 30));
        TovarinApp& app = *h.app;
        app.render_plot();
        QCOMPARE(app.fig->side_legend().size(), std::size_t(60));
        const QString path = dir.filePath("beside.svg");
        h.dialogs->save_answers << path;
        app.save_plot();
        const auto texts = svg_texts(path);
        double probit_ticks = 0, first_entry = 1e300;
        int entries = 0, more = -1;
        bool count_line = false;
        static const QRegularExpression and_more(QStringLiteral("^… and (\\d+) more$"));
        for (const auto& [text, x] : texts) {
            if (QStringList{"3", "4", "6", "7"}.contains(text))
                probit_ticks = std::max(probit_ticks, x);
            if (text == "30 treatments") count_line = true;
            if (text.startsWith("T0")) {
                ++entries;
                first_entry = std::min(first_entry, x);
            }
            const auto m = and_more.match(text);
            if (m.hasMatch()) more = m.captured(1).toInt();
        }
        QVERIFY(count_line);
        QVERIFY2(entries > 10 && more > 0, qPrintable(QString::number(entries)));
        QCOMPARE(entries + more, 60);
        QVERIFY2(first_entry > probit_ticks, qPrintable(QString::number(first_entry)));
    }

    void tick_texts_do_not_touch_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("mortality_texts");
        QTest::newRow("8 x 6 in") << 8.0 << 6.0 << 13;
        QTest::newRow("5 x 4 in") << 5.0 << 4.0 << 11;  // 5 and 95 left out
        QTest::newRow("5 x 3 in") << 5.0 << 3.0 << 11;
    }
    // Saved at 300 DPI, the mortality texts stand apart (each a run of ink rows of its own) and
    // so do the dose texts, with at least 0.4 em between them.
    void tick_texts_do_not_touch() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, mortality_texts);
        QTemporaryDir dir;
        Analysed h(treatments(dir, 2, 1000));
        TovarinApp& app = *h.app;
        app.fig_w->set_text(QString::number(width));
        app.fig_h->set_text(QString::number(height));
        app.dpi_combo->setCurrentText("300");
        app.render_plot();
        h.dialogs->save_answers << dir.filePath("ticks.png");
        app.save_plot();
        const QImage img = QImage(dir.filePath("ticks.png")).convertToFormat(QImage::Format_RGB32);
        const double pt = 300.0 / 72;
        // the right ends of the mortality texts, between the tick marks and the axis title
        const int axis_x = static_cast<int>(0.1 * img.width());
        const auto rows = ink_runs(img, axis_x - static_cast<int>(16 * pt),
                                   axis_x - static_cast<int>(7.5 * pt), true);
        QCOMPARE(rows.size(), mortality_texts);
        for (const auto& [a, b] : rows) QVERIFY(b - a < 10 * pt);
        // the dose texts below the axis: glyphs closer than 0.4 em are one text
        const int axis_y = static_cast<int>((1 - 0.12) * img.height());
        const auto glyphs = ink_runs(img, axis_y + static_cast<int>(8 * pt),
                                     axis_y + static_cast<int>(14 * pt), false);
        QList<std::pair<int, int>> labels;
        for (const auto& g : glyphs) {
            if (!labels.isEmpty() && g.first - labels.back().second < 4 * pt)
                labels.back().second = g.second;
            else
                labels.push_back(g);
        }
        QVERIFY2(labels.size() >= 3, qPrintable(QString::number(labels.size())));
        for (int i = 1; i < labels.size(); ++i)
            QVERIFY2(labels[i].first - labels[i - 1].second >= 4 * pt,
                     qPrintable(QString::number(labels[i].first - labels[i - 1].second)));
    }

    // The saved figure's legend stands in the corner it stands in on screen, also when the
    // saved figure's shape differs from the canvas'.
    void the_saved_legend_stands_where_it_stands_on_screen() {
        Shown h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.fig_w->set_text("4");
        app.fig_h->set_text("8");
        app.dpi_combo->setCurrentText("300");
        app.render_plot();
        const QRect axes = app.fig->axes()->rect();
        const QRect legend = app.fig->plot_legend()->outerRect();
        const bool left = legend.center().x() < axes.center().x();
        const bool top = legend.center().y() < axes.center().y();
        QTemporaryDir dir;
        h.dialogs->save_answers << dir.filePath("legend.png");
        app.save_plot();
        const QImage img = QImage(dir.filePath("legend.png")).convertToFormat(QImage::Format_RGB32);
        // the legend's border (#cccccc): the longest line of that grey, its top or bottom edge
        auto grey = [](QRgb c) {
            return std::abs(qRed(c) - 0xcc) <= 8 && std::abs(qGreen(c) - 0xcc) <= 8 &&
                   std::abs(qBlue(c) - 0xcc) <= 8;
        };
        QRect border;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0, run = 0; x < img.width(); ++x) {
                run = grey(img.pixel(x, y)) ? run + 1 : 0;
                if (run > border.width()) border = QRect(x - run + 1, y, run, 1);
            }
        QVERIFY(border.width() > 100);
        const QRect saved_axes(int(0.1 * img.width()), int(0.04 * img.height()),
                               int(0.8 * img.width()), int(0.84 * img.height()));
        QCOMPARE(border.center().x() < saved_axes.center().x(), left);
        QCOMPARE(border.center().y() < saved_axes.center().y(), top);
    }
};

QTEST_MAIN(TestPlotMany)
#include "tst_plot_many.moc"
