// "Render Plot" in the window on tables of many treatments, paint included: the seconds from
// the press to the painted canvas, for each table given, and for replacing the last of those
// plots by the template workbook's. Prints one line of key=value fields per render.
// Usage: bench_gui_plot TEMPLATE.xlsx TABLE.csv...   (runs offscreen unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/plot/plot_figure.h"
#include "app/shell/tovarin_app.h"
#include "bench_window.h"

namespace {

struct RenderTimes {
    double handler = 0, total = 0;
    int replots = 0;  // after the handler
};

// The press of "Render Plot" until the canvas is on screen: the handler (with the old figure's
// deletion), then the queued replot and the paint of the new one.
RenderTimes render_times(tovarin::TovarinApp& app) {
    RenderTimes t;
    const auto start = std::chrono::steady_clock::now();
    app.render_plot();
    t.handler = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QObject::connect(app.fig, &QCustomPlot::afterReplot, [&t] { ++t.replots; });
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.fig->repaint();
    QApplication::processEvents();
    t.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE.xlsx TABLE.csv...\n", argv[0]);
        return 2;
    }
    tovarin::bench::BenchWindow window(argc, argv);
    tovarin::TovarinApp& app = *window.app;
    app.show();
    app.notebook->setCurrentWidget(app.tab_plot);
    QApplication::processEvents();

    auto analyse = [&](const char* path, bool excel) {
        window.dialogs->path = QString::fromLocal8Bit(path);
        if (excel)
            app.open_excel();
        else
            app.open_csv();
        app.run_analysis();
        QApplication::processEvents();
    };
    for (int i = 2; i < argc; ++i) {
        analyse(argv[i], false);
        const RenderTimes first = render_times(app);
        const RenderTimes again = render_times(app);
        std::printf(
            "table=%s treatments=%zu render_seconds=%.3f (handler %.3f, replots after it %d) "
            "rerender_seconds=%.3f (handler %.3f)\n",
            argv[i], app.results.size(), first.total, first.handler, first.replots, again.total,
            again.handler);
        std::fflush(stdout);
    }
    const std::size_t before = app.results.size();
    analyse(argv[1], true);
    const RenderTimes replace = render_times(app);
    std::printf("replace_treatments=%zu by=%zu replace_seconds=%.3f (handler %.3f)\n", before,
                app.results.size(), replace.total, replace.handler);
    return 0;
}
