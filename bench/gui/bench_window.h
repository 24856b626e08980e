#pragma once
// The main window the window benchmarks drive: built offscreen (unless QT_QPA_PLATFORM is set)
// with dialogs that answer "open" with the path set last and stop the benchmark at any message,
// since a message would mean a step failed.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/shell/dialogs.h"
#include "app/shell/tovarin_app.h"

namespace tovarin::bench {

class BenchDialogs : public Dialogs {
  public:
    QString path;
    QString save_path;  // empty: every save is cancelled
    std::optional<QString> open_file(const QList<FileFilter>&) override { return path; }
    std::optional<QString> save_file(const QString&, const QList<FileFilter>&) override {
        if (save_path.isEmpty()) return std::nullopt;
        return save_path;
    }
    void error(const QString& text) override { fail(text); }
    void warning(const QString& text) override { fail(text); }
    void info(const QString& text) override { fail(text); }

  private:
    static void fail(const QString& text) {
        std::fprintf(stderr, "dialog: %s\n", text.toUtf8().constData());
        std::exit(1);
    }
};

// The application (offscreen unless the platform is chosen) and its window with the bench's
// dialogs, the window's widgets built.
class BenchWindow {
    static int& offscreen_unless_chosen(int& argc) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return argc;
    }
    QApplication qt_;  // first made, last gone

  public:
    BenchWindow(int& argc, char** argv) : qt_(offscreen_unless_chosen(argc), argv) {
        auto owned = std::make_unique<BenchDialogs>();
        dialogs = owned.get();
        app = std::make_unique<TovarinApp>(std::move(owned));
        app->_init_ui();
    }
    BenchDialogs* dialogs = nullptr;
    std::unique_ptr<TovarinApp> app;
};

}  // namespace tovarin::bench
