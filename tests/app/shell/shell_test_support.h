#pragma once
// Test support for the shell and the Template tab: answered dialogs, an asset folder of
// the test's own, and a main window started without the start-up delays.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "app/shell/dialogs.h"
#include "app/shell/resources.h"
#include "app/shell/tovarin_app.h"

namespace tovarin::shell_testing {

// Makes a hung test function fail fast instead of waiting for the test runner's kill: call
// from the test class's static initMain(). An explicit QTEST_FUNCTION_TIMEOUT wins.
inline void limit_test_function_time(int ms = 60000) {
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(ms));
}

// Points the user's settings (where the file dialogs keep their folders and history) at an
// empty folder of this process: nothing leaks into the user's settings, nothing from an
// earlier or a parallel run changes a test. Call before the application object exists.
inline void isolate_user_settings() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

// Records every message and every open request; answers open dialogs from a queue
// (an empty queue, or an empty answer, cancels).
class RecordingDialogs : public Dialogs {
  public:
    QStringList open_answers;
    QList<QList<FileFilter>> open_calls;
    QStringList errors, warnings, infos;
    QStringList start_folders;  // every folder the file dialogs are told to open in

    void start_in(const QString& folder) override { start_folders << folder; }

    std::optional<QString> open_file(const QList<FileFilter>& filters) override {
        open_calls << filters;
        const QString answer = open_answers.isEmpty() ? QString() : open_answers.takeFirst();
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    }
    std::optional<QString> save_file(const QString&, const QList<FileFilter>&) override {
        return std::nullopt;
    }
    void error(const QString& t) override { errors << t; }
    void warning(const QString& t) override { warnings << t; }
    void info(const QString& t) override { infos << t; }
};

// A fresh BASE_DIR and working folder, both empty, for the life of the object.
struct Sandbox {
    QTemporaryDir base, cwd;
    QString old_base = BASE_DIR, old_cwd = QDir::currentPath();
    Sandbox() {
        BASE_DIR = base.path();
        QDir::setCurrent(cwd.path());
    }
    ~Sandbox() {
        BASE_DIR = old_base;
        QDir::setCurrent(old_cwd);
    }
    // Writes `bytes` to <root>/<rel>, making folders; returns the full path.
    static QString put(const QString& root, const QString& rel, const QByteArray& bytes) {
        const QString path = QDir(root).filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path;
    }
    QString put(const QString& rel, const QByteArray& bytes) const {
        return put(base.path(), rel, bytes);
    }
};

// The main window as after start-up, with recorded dialogs.
struct Started {
    RecordingDialogs* dialogs = nullptr;
    std::unique_ptr<TovarinApp> app;
    Started() {
        auto d = std::make_unique<RecordingDialogs>();
        dialogs = d.get();
        app = std::make_unique<TovarinApp>(std::move(d));
        app->_init_ui();
        QCoreApplication::processEvents();  // widgets added to the shown window appear
    }
};

// Texts of the preview, row by row.
inline QList<QStringList> preview_rows(const QTreeWidget* tree) {
    QList<QStringList> rows;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < tree->columnCount(); ++c) row << tree->topLevelItem(r)->text(c);
        rows << row;
    }
    return rows;
}

}  // namespace tovarin::shell_testing
