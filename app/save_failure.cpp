#include "app/save_failure.h"

#include <QDir>

namespace tovarin {

QString save_failure_text(const QString& path, const QString& reason) {
    const QString shown = QDir::toNativeSeparators(path);
    if (reason.contains(shown)) return reason;
    // the writers name the path as they were given it, with '/' even on Windows
    if (reason.contains(path)) return QString(reason).replace(path, shown);
    QString why = reason.trimmed();
    if (why.isEmpty()) why = QStringLiteral("unknown error");
    return QStringLiteral("Could not write %1: %2").arg(shown, why);
}

}  // namespace tovarin
