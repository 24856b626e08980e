// Cancel in the window during a bootstrap run of many treatments: the longest wait between two
// passes of the event loop during the run (how long a click on Cancel can wait), and the
// seconds from the click, made a given time into the run, until the handler has returned.
// Prints key=value fields: first for a run left to finish, then for the cancelled one.
// Usage: bench_gui_cancel [TREATMENTS=100] [RESAMPLES=2000] [CANCEL_AT_SECONDS=0.5]
// (runs offscreen unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/shell/dialogs.h"
#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "engine/session/method_choices.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Answers the open dialog with the table; a message dialog would mean a step failed.
class BenchDialogs : public tovarin::Dialogs {
  public:
    std::optional<QString> open_file(const QList<tovarin::FileFilter>&) override { return path; }
    std::optional<QString> save_file(const QString&, const QList<tovarin::FileFilter>&) override {
        return std::nullopt;
    }
    void error(const QString& text) override { fail(text); }
    void warning(const QString& text) override { fail(text); }
    void info(const QString& text) override { fail(text); }
    QString path;

  private:
    static void fail(const QString& text) {
        std::fprintf(stderr, "dialog: %s\n", text.toUtf8().constData());
        std::exit(1);
    }
};

struct RunTimes {
    double run = 0, longest_wait = 0, answer = -1;
};

// One press of "Run Probit Analysis"; with `cancel_at` >= 0, Cancel is clicked once that many
// seconds have passed.
RunTimes run(tovarin::TovarinApp& app, double cancel_at) {
    RunTimes t;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start, clicked{};
    QTimer passes;  // fires once per pass of the event loop
    passes.setInterval(0);
    QObject::connect(&passes, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        t.longest_wait = std::max(t.longest_wait, seconds(now - last));
        last = now;
        if (cancel_at < 0 || clicked != Clock::time_point{} || seconds(now - start) < cancel_at)
            return;
        for (QProgressDialog* d : app.findChildren<QProgressDialog*>())
            if (auto* b = d->findChild<QPushButton*>(); b && d->isVisible()) {
                clicked = Clock::now();
                b->click();
            }
    });
    passes.start();
    app.run_analysis();
    const Clock::time_point end = Clock::now();
    t.run = seconds(end - start);
    t.longest_wait = std::max(t.longest_wait, seconds(end - last));
    if (clicked != Clock::time_point{}) t.answer = seconds(end - clicked);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int treatments = argc > 1 ? std::atoi(argv[1]) : 100;
    const int resamples = argc > 2 ? std::atoi(argv[2]) : 2000;
    const double cancel_at = argc > 3 ? std::atof(argv[3]) : 0.5;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("treatments.csv");
    {
        std::ofstream out(path.toStdString());
        out << "treatment,dose,n,dead\n";
        const int dose[] = {1, 2, 4, 8, 16, 32}, dead[] = {2, 7, 14, 23, 28, 30};
        for (int i = 0; i < treatments; ++i)
            for (int j = 0; j < 6; ++j)
                out << "T" << i << "," << dose[j] << ",30," << dead[j] << "\n";
    }
    auto owned = std::make_unique<BenchDialogs>();
    owned->path = path;
    tovarin::TovarinApp app(std::move(owned));
    app._init_ui();
    app.show();
    QApplication::processEvents();
    app.open_csv();
    app.limits_combo->setCurrentText(tovarin::limits_label(tovarin::LimitsMethod::Bootstrap));
    app.boot_resamples_entry->setText(QString::number(resamples));
    app.boot_seed_entry->setText("1");
    // the dialog from the start, so that the waits between its passes are seen from the start
    tovarin::HandlerProgress::set_show_after_ms(0);
    const RunTimes whole = run(app, -1);
    std::printf("treatments=%d resamples=%d run_seconds=%.3f longest_wait_seconds=%.4f\n",
                treatments, resamples, whole.run, whole.longest_wait);
    const RunTimes cancelled = run(app, cancel_at);
    std::printf(
        "cancelled_at_seconds=%.2f answer_seconds=%.4f longest_wait_seconds=%.4f "
        "cancelled=%s\n",
        cancel_at, cancelled.answer, cancelled.longest_wait,
        app.lbl_cancelled->isHidden() ? "no" : "yes");
    return 0;
}
