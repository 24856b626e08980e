// "Compute Ratios" in the window on a table of many treatments: the handler's time (joint fits,
// ratio table and the filled view) and the resident memory before, right after and after the
// handler has run three more times. Prints one line of key=value fields.
// Usage: bench_gui_ratios TABLE.csv [LCX]   (runs offscreen unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "bench/bench_timing.h"
#include "bench_window.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE.csv [LCX]\n", argv[0]);
        return 2;
    }
    tovarin::bench::BenchWindow window(argc, argv);
    tovarin::TovarinApp& app = *window.app;
    window.dialogs->path = QString::fromLocal8Bit(argv[1]);
    app.open_csv();
    app.run_analysis();
    if (argc > 2) app.lcx_entry->setText(QString::fromLocal8Bit(argv[2]));
    QApplication::processEvents();

    const double before = tovarin::bench::resident_mb();
    const double first = tovarin::bench::seconds_of([&] {
        app.compute_ratios();
        QApplication::processEvents();
    });
    const double after = tovarin::bench::resident_mb();
    double again = 0;
    for (int i = 0; i < 3; ++i)
        again += tovarin::bench::seconds_of([&] {
            app.compute_ratios();
            QApplication::processEvents();
        });
    const double settled = tovarin::bench::resident_mb();
    std::printf(
        "treatments=%zu rows=%d seconds=%.3f repeat_seconds=%.3f rss_before_mb=%.1f "
        "rss_after_mb=%.1f rss_after_four_mb=%.1f\n",
        app.results.size(), app.rat_tree->row_count(), first, again / 3, before, after, settled);
    return 0;
}
