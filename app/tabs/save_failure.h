#pragma once
// Saving a file the user chose: a failure ends the save with an error dialog whose text names
// the file and the reason ("Could not write /path/t.pdf: Permission denied"). The writers are
// atomic, so no partial file is left and an existing file stays as it was.

#include <QString>
#include <exception>
#include <string>
#include <vector>

#include "app/shell/busy_cursor.h"
#include "app/shell/dialogs.h"

namespace tovarin {

// The dialog text for a failed save of `path`: the error's own text when it already names the
// file (the path in the system's separators), else "Could not write <path>: <reason>".
QString save_failure_text(const QString& path, const QString& reason);

// Refuses a save that would replace one of `inputs` (UTF-8 paths of the files the window
// read; empty ones are none) with an error dialog; true when it did.
bool refuse_overwriting_input(Dialogs& dialogs, const QString& path,
                              const std::vector<std::string>& inputs);

// Runs the save under the busy cursor; the error dialog comes after it, with the normal one.
template <typename F>
void run_save(Dialogs& dialogs, const QString& path, F&& action) {
    QString failure;
    try {
        const BusyCursor busy;
        action();
    } catch (const std::exception& e) {
        failure = save_failure_text(path, QString::fromUtf8(e.what()));
    } catch (...) {
        failure = save_failure_text(path, QStringLiteral("unknown error"));
    }
    if (!failure.isNull()) dialogs.error(failure);
}

}  // namespace tovarin
