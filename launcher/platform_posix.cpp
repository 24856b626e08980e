// POSIX forms of the platform layer.
#ifndef _WIN32

#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "platform.h"

namespace launcher {

namespace {

// Variables a graphical program needs to reach the user's display; pkexec clears them.
const char* const DISPLAY_VARIABLES[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY",
                                         "XDG_RUNTIME_DIR"};

QString find_program(const QString& name, const QString& fallback) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? fallback : found;
}

}  // namespace

bool is_admin() { return geteuid() == 0; }

bool elev(const QString& target) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) return false;

    // pkexec runs its program in root's home with a bare environment: carry the display over
    // with env, and enter the target's folder with sh before handing over to the target.
    QStringList args{find_program(QStringLiteral("env"), QStringLiteral("/usr/bin/env"))};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : DISPLAY_VARIABLES) {
        const QString key = QString::fromLatin1(name);
        if (environment.contains(key)) args << key + u'=' + environment.value(key);
    }
    args << find_program(QStringLiteral("sh"), QStringLiteral("/bin/sh")) << QStringLiteral("-c")
         << QStringLiteral("cd -- \"$1\" && exec \"$2\"") << QStringLiteral("sh")
         << QFileInfo(target).path() << target;

    QProcess process;
    process.setProgram(pkexec);
    process.setArguments(args);
    process.setWorkingDirectory(QFileInfo(target).path());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

StartResult start_program(const QString& target, const QString& working_dir) {
    QProcess process;
    process.setProgram(target);
    process.setArguments({});
    process.setWorkingDirectory(working_dir);
    if (process.startDetached()) return {true, {}};
    return {false, process.errorString()};
}

}  // namespace launcher

#endif
