#include "base_folder.h"

#include <QDir>
#include <QFileInfo>

namespace launcher {

QString base_folder(const QString& argv0, const QString& working_dir) {
    const QString cwd = QDir::cleanPath(QDir(working_dir).absolutePath());
    if (argv0.isEmpty()) return cwd;
    const QString full = QDir::cleanPath(QDir(cwd).absoluteFilePath(argv0));
    return QFileInfo(full).path();
}

}  // namespace launcher
