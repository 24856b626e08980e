// How long the window goes without running its event loop during each user action: a 10 ms
// heartbeat notes the gaps between its ticks while the action's handler runs and the window
// paints after it. A gap is a stretch when nothing repaints and no input is taken; while a
// progress dialog shows, the loop runs but the window still takes no input (the dialog's time
// is printed too). One line per action:
//   study=S action=A wall=SECONDS stall=LONGEST_GAP stall_dialog=LONGEST_GAP_UNDER_A_DIALOG
//   dialog=SECONDS_A_DIALOG_SHOWED
// Studies: a 3 M-row table as CSV and a 1,048,575-row one as XLSX (a worksheet's limit), 100
// treatments x 6 doses under profile and bootstrap limits, a time course of 10 treatments x 4
// readings. Usage: bench_gui_freeze [STUDY...]   (csv xlsx profile bootstrap time; all when none)
// Run it under a display with a window manager (bench/gui_freeze.sh: Xvfb and openbox).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "bench_window.h"
#include "engine/joint/pair_ratios.h"
#include "engine/session/method_choices.h"
#include "io/formats.h"
#include "io/table_writers.h"

namespace {

bool progress_dialog_showing() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QProgressDialog*>(w)) return true;
    return false;
}

// Ticks every 10 ms and keeps the longest gap between ticks since the last reset.
class Heartbeat {
  public:
    Heartbeat() {
        clock_.start();
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    void reset() {
        last_ = clock_.elapsed();
        last_dialog_ = progress_dialog_showing();
        stall_ = stall_dialog_ = dialog_ms_ = 0;
    }
    // the gap until now counts too (an action that ends without a tick)
    void close() { tick(); }
    double stall() const { return stall_ / 1e3; }
    double stall_dialog() const { return stall_dialog_ / 1e3; }
    double dialog() const { return dialog_ms_ / 1e3; }

  private:
    void tick() {
        const qint64 now = clock_.elapsed();
        const qint64 gap = now - last_;
        const bool dialog = progress_dialog_showing();
        if (dialog && last_dialog_) {
            stall_dialog_ = std::max(stall_dialog_, gap);
            dialog_ms_ += gap;
        } else {
            stall_ = std::max(stall_, gap);
        }
        last_ = now;
        last_dialog_ = dialog;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, stall_ = 0, stall_dialog_ = 0, dialog_ms_ = 0;
    bool last_dialog_ = false;
};

// Runs the loop for `ms` (the window paints what the action changed).
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Driver {
  public:
    Driver(tovarin::bench::BenchWindow& w, QString dir) : w_(w), app_(*w.app), dir_(dir) {}

    // One action, as the user's click would start it, then 300 ms of the loop for its paints.
    void action(const char* study, const char* name, const std::function<void()>& work) {
        settle(50);
        beat_.reset();
        QElapsedTimer wall;
        wall.start();
        work();
        const double seconds = wall.elapsed() / 1e3;
        settle(300);
        beat_.close();
        std::printf("study=%s action=%s wall=%.3f stall=%.3f stall_dialog=%.3f dialog=%.3f\n",
                    study, name, seconds, beat_.stall(), beat_.stall_dialog(), beat_.dialog());
        std::fflush(stdout);
    }

    void tab(QWidget* page) { app_.notebook->setCurrentWidget(page); }
    void save_to(const QString& name) { w_.dialogs->save_path = dir_ + "/" + name; }
    void open(const std::string& path, bool excel) {
        w_.dialogs->path = QString::fromStdString(path);
        if (excel)
            app_.open_excel();
        else
            app_.open_csv();
    }
    // Sorts by `column` (a header click), then scrolls to the end and back (the scroll bar).
    void sort_and_scroll(const char* study, const char* table_name, tovarin::ResultTable* t,
                         int column) {
        action(study, (std::string("sort_") + table_name).c_str(),
               [&] { t->sortByColumn(column, Qt::DescendingOrder); });
        action(study, (std::string("scroll_") + table_name).c_str(), [&] {
            QScrollBar* bar = t->verticalScrollBar();
            for (int i = 1; i <= 20; ++i) {
                bar->setValue(bar->maximum() * i / 20);
                QApplication::processEvents();
            }
            bar->setValue(0);
        });
        t->sortByColumn(-1, Qt::AscendingOrder);  // the held order again
    }
    // Every output a held run gives, as the window's buttons start them.
    void outputs(const char* study) {
        tab(app_.tab_plot);
        action(study, "tab_plot", [] {});
        action(study, "render_plot", [&] { app_.render_plot(); });
        save_to("plot.png");
        action(study, "save_figure", [&] { app_.save_plot(); });
        tab(app_.tab_export);
        action(study, "tab_export", [] {});
        save_to("report.pdf");
        action(study, "pdf_report", [&] { app_.export_pdf(); });
        save_to("report.docx");
        action(study, "word_report", [&] { app_.export_word(); });
        for (const tovarin::ExportFormat& f : tovarin::kExportFormats) {
            const std::string ext(f.extension);
            save_to(QString::fromStdString("table" + ext));
            action(study, ("export_" + ext.substr(1)).c_str(), [&] { app_.export_table(f); });
        }
        w_.dialogs->save_path.clear();
    }
    void run(const char* study) {
        tab(app_.tab_analyze);
        action(study, "tab_analyze", [] {});
        action(study, "run", [&] { app_.run_analysis(); });
    }
    void limits(tovarin::LimitsMethod m) {
        app_.limits_combo->setCurrentText(QString::fromUtf8(tovarin::limits_label(m)));
    }
    void ratios(const char* study) {
        app_.ref_combo->setCurrentIndex(0);
        action(study, "ratios", [&] { app_.compute_ratios(); });
        app_.ref_combo->setCurrentText(QString::fromUtf8(tovarin::ALL_PAIRS));
        action(study, "all_pairs", [&] { app_.compute_ratios(); });
        sort_and_scroll(study, "ratios", app_.rat_tree, 3);
    }

    tovarin::TovarinApp& app() { return app_; }

  private:
    tovarin::bench::BenchWindow& w_;
    tovarin::TovarinApp& app_;
    QString dir_;
    Heartbeat beat_;
};

// Ten doses doubling from 0.25, 20 subjects, deaths rising with the dose: one treatment.
void write_rows(const std::string& path, std::size_t rows) {
    if (tovarin::is_spreadsheet_path(path)) {
        std::vector<double> d(rows);
        std::vector<std::int64_t> ns(rows, 20), deads(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            d[i] = 0.25 * static_cast<double>(1u << (i % 10));
            deads[i] =
                static_cast<std::int64_t>(std::min<std::size_t>(20, (i % 10) * 2 + (i / 10) % 3));
        }
        tovarin::DoseTable t;
        t.add_column(tovarin::Column::real("dose", std::move(d)));
        t.add_column(tovarin::Column::integer("n", std::move(ns)));
        t.add_column(tovarin::Column::integer("dead", std::move(deads)));
        tovarin::write_xlsx(t, path, "Data");
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << "dose,n,dead\n";
    for (std::size_t i = 0; i < rows; ++i)
        out << 0.25 * static_cast<double>(1u << (i % 10)) << ",20,"
            << std::min<std::size_t>(20, (i % 10) * 2 + (i / 10) % 3) << '\n';
}

// `count` treatments on six doses (times, when `readings` > 1), each line a little off the
// others, with controls.
void write_treatments(const std::string& path, int count, int readings) {
    std::ofstream out(path);
    out << "treatment," << (readings > 1 ? "time," : "") << "dose,n,dead\n";
    for (int r = 0; r < readings; ++r) {
        const std::string time = readings > 1 ? std::to_string(24 * (r + 1)) + "," : "";
        for (int t = 0; t < count; ++t) {
            const double mid = 0.9 + 0.4 * std::sin(t * 0.7) - 0.15 * r;
            out << 'T' << t << ',' << time << "0,40," << (t % 3) << '\n';
            for (int d = 0; d < 6; ++d) {
                const double x = std::log10(std::pow(2.0, d));
                const double p = 0.5 * std::erfc(-(x - mid) * 2.2 / std::sqrt(2.0));
                const int dead = std::clamp(static_cast<int>(std::lround(40 * p)), 1, 39);
                out << 'T' << t << ',' << time << std::pow(2.0, d) << ",40," << dead << '\n';
            }
        }
    }
}

void large_table(Driver& d, const char* study, const std::string& path, bool excel) {
    tovarin::TovarinApp& app = d.app();
    d.tab(app.tab_template);
    d.action(study, "load", [&] { d.open(path, excel); });
    d.run(study);
    d.action(study, "details", [&] { app.show_details(); });
    d.action(study, "models", [&] { app.show_models(); });
    if (app.models_dialog) app.models_dialog->close();
    d.outputs(study);
    d.tab(app.tab_template);
    d.action(study, "tab_template", [] {});
    d.action(study, "scroll_preview", [&] {
        QScrollBar* bar = app.tree->verticalScrollBar();
        for (int i = 1; i <= 20; ++i) {
            bar->setValue(bar->maximum() * i / 20);
            QApplication::processEvents();
        }
        bar->setValue(0);
    });
    d.action(study, "sort_preview", [&] { app.tree->sortByColumn(1, Qt::DescendingOrder); });
}

void many_treatments(Driver& d, const char* study, const std::string& path,
                     tovarin::LimitsMethod m) {
    tovarin::TovarinApp& app = d.app();
    d.open(path, false);
    d.limits(m);
    d.run(study);
    d.sort_and_scroll(study, "summary", app.tox_tree, 7);
    d.action(study, "details", [&] { app.show_details(); });
    d.ratios(study);
    d.outputs(study);
    d.limits(tovarin::LimitsMethod::Fiducial);
}

}  // namespace

int main(int argc, char** argv) {
    tovarin::bench::BenchWindow window(argc, argv);
    QStringList studies;
    for (int i = 1; i < argc; ++i) studies << QString::fromLocal8Bit(argv[i]);
    if (studies.isEmpty()) studies = {"csv", "xlsx", "profile", "bootstrap", "time"};
    QTemporaryDir dir;
    tovarin::TovarinApp& app = *window.app;
    app.resize(1280, 900);
    app.show();
    Driver d(window, dir.path());
    const std::string base = dir.path().toStdString();
    if (studies.contains("csv")) {
        write_rows(base + "/rows3m.csv", 3000000);
        large_table(d, "csv3m", base + "/rows3m.csv", false);
    }
    if (studies.contains("xlsx")) {
        write_rows(base + "/rows1m.xlsx", 1048575);
        large_table(d, "xlsx1m", base + "/rows1m.xlsx", true);
    }
    write_treatments(base + "/t100.csv", 100, 1);
    if (studies.contains("profile"))
        many_treatments(d, "t100_profile", base + "/t100.csv", tovarin::LimitsMethod::Profile);
    if (studies.contains("bootstrap"))
        many_treatments(d, "t100_bootstrap", base + "/t100.csv", tovarin::LimitsMethod::Bootstrap);
    if (studies.contains("time")) {
        write_treatments(base + "/time10.csv", 10, 4);
        d.open(base + "/time10.csv", false);
        d.run("time10x4");
        d.action("time10x4", "ratios", [&] { app.compute_ratios(); });
        d.outputs("time10x4");
    }
    return 0;
}
