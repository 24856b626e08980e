// "Compute Ratios" in the window on a table of many treatments: the handler's time (joint fits,
// ratio table and the filled view) and the resident memory before, right after and after the
// handler has run three more times. Prints one line of key=value fields.
// Usage: bench_gui_ratios TABLE.csv [LCX]   (runs offscreen unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/dialogs.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"

namespace {

// Answers the open dialog with the table; a message dialog would mean the run failed.
class BenchDialogs : public tovarin::Dialogs {
  public:
    explicit BenchDialogs(QString table) : table_(std::move(table)) {}
    std::optional<QString> open_file(const QList<tovarin::FileFilter>&) override { return table_; }
    std::optional<QString> save_file(const QString&, const QList<tovarin::FileFilter>&) override {
        return std::nullopt;
    }
    void error(const QString& text) override { fail(text); }
    void warning(const QString& text) override { fail(text); }
    void info(const QString& text) override { fail(text); }

  private:
    static void fail(const QString& text) {
        std::fprintf(stderr, "dialog: %s\n", text.toUtf8().constData());
        std::exit(1);
    }
    QString table_;
};

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

double seconds_of(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE.csv [LCX]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    tovarin::TovarinApp app(std::make_unique<BenchDialogs>(QString::fromLocal8Bit(argv[1])));
    app._init_ui();
    app.open_csv();
    app.run_analysis();
    if (argc > 2) app.lcx_entry->setText(QString::fromLocal8Bit(argv[2]));
    QApplication::processEvents();

    const double before = resident_mb();
    const double first = seconds_of([&] {
        app.compute_ratios();
        QApplication::processEvents();
    });
    const double after = resident_mb();
    double again = 0;
    for (int i = 0; i < 3; ++i)
        again += seconds_of([&] {
            app.compute_ratios();
            QApplication::processEvents();
        });
    const double settled = resident_mb();
    std::printf(
        "treatments=%zu rows=%d seconds=%.3f repeat_seconds=%.3f rss_before_mb=%.1f "
        "rss_after_mb=%.1f rss_after_four_mb=%.1f\n",
        app.results.size(), app.rat_tree->row_count(), first, again / 3, before, after, settled);
    return 0;
}
