// Filling the Analysis tab's result tables on the real widgets: "Run Probit Analysis" on a
// table of many treatments (the whole handler, then the summary alone shown again and painted)
// and "Compute Ratios" for every pair (the whole handler, then the ratio table alone shown
// again and painted). Prints one line of key=value fields per table; times are the median of
// five runs after the first.
// Usage: bench_gui_tables [SUMMARY_TREATMENTS [PAIR_TREATMENTS]]   (defaults 20000 and 300;
// runs offscreen unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "app/tabs/table_view_format.h"
#include "bench/bench_timing.h"
#include "bench_window.h"
#include "engine/joint/pair_ratios.h"
#include "engine/session/result_texts.h"

namespace {

// `count` treatments on five doses, each line a little off the others, every one fitted.
std::string write_table(const QString& dir, int count) {
    const std::string path = (dir + QStringLiteral("/t%1.csv").arg(count)).toStdString();
    std::ofstream out(path);
    out << "treatment,dose,n,dead\n";
    for (int t = 0; t < count; ++t) {
        const double mid = 0.6 + 0.4 * std::sin(t * 0.7);
        for (int d = 0; d < 5; ++d) {
            const double x = std::log10(std::pow(2.0, d));
            const double p = 0.5 * std::erfc(-(x - mid) * 2.0 / std::sqrt(2.0));
            const int dead = std::clamp(static_cast<int>(std::lround(40 * p)), 1, 39);
            out << 'T' << t << ',' << std::pow(2.0, d) << ",40," << dead << '\n';
        }
    }
    return path;
}

// The median of five runs after the first, which warms the caches.
double median_of(const std::function<void()>& f) {
    f();
    return tovarin::bench::median_seconds(5, f);
}

// Shows the held rows again and paints the table as the event loop would.
void fill_and_paint(tovarin::ResultTable* t, int rows) {
    t->show_rows(rows);
    t->viewport()->repaint();
    QApplication::processEvents();
}

// The same rows as items, one per cell, as the tables were filled before: the reference.
double item_fill_paint(const tovarin::RatioTable& table) {
    tovarin::HeadingTable items(
        QStringList{"LCx", "Reference", "Target", "Ratio", "CI95", "Method", "Note"}, 140, 8);
    items.resize(1000, 300);
    items.show();
    return tovarin::bench::seconds_of([&] {
        for (const tovarin::TextRow& r : tovarin::ratio_rows(table)) {
            QStringList values;
            for (const std::string& s : r) values << QString::fromStdString(s);
            items.add_row(values);
        }
        items.viewport()->repaint();
        QApplication::processEvents();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int summary_count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int pair_count = argc > 2 ? std::atoi(argv[2]) : 300;
    tovarin::bench::BenchWindow window(argc, argv);
    tovarin::TovarinApp& app = *window.app;
    QTemporaryDir dir;
    app.resize(1280, 900);
    app.notebook->setCurrentWidget(app.tab_analyze);
    QApplication::processEvents();

    window.dialogs->path = QString::fromStdString(write_table(dir.path(), summary_count));
    app.open_csv();
    const double run = median_of([&] {
        app.run_analysis();
        QApplication::processEvents();
    });
    const int summary_rows = static_cast<int>(app.tox_df.rows());
    const double summary = median_of([&] { fill_and_paint(app.tox_tree, summary_rows); });
    std::printf(
        "table=summary treatments=%zu rows=%d handler_seconds=%.3f fill_paint_seconds=%.4f\n",
        app.results.size(), app.tox_tree->row_count(), run, summary);

    window.dialogs->path = QString::fromStdString(write_table(dir.path(), pair_count));
    app.open_csv();
    app.run_analysis();
    app.compute_comparisons();
    const double ratios = median_of([&] {
        app.ref_combo->setCurrentText(QString::fromUtf8(tovarin::ALL_PAIRS));
        app.compute_ratios();
        QApplication::processEvents();
    });
    const int ratio_rows = app.ratio_rows_shown();
    const double fill = median_of([&] { fill_and_paint(app.rat_tree, ratio_rows); });
    std::printf(
        "table=all_pairs treatments=%zu rows=%d handler_seconds=%.3f fill_paint_seconds=%.4f\n",
        app.results.size(), app.rat_tree->row_count(), ratios, fill);
    std::printf("table=all_pairs_as_items rows=%zu fill_paint_seconds=%.3f\n",
                app.ratios_df->size(), item_fill_paint(*app.ratios_df));
    return 0;
}
