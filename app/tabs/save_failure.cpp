#include "app/tabs/save_failure.h"

#include <QDir>

#include "platform/output_guard.h"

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

bool refuse_overwriting_input(Dialogs& dialogs, const QString& path,
                              const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (auto refusal = input_overwrite_refusal(path.toStdString(), input)) {
            dialogs.error(save_failure_text(path, QString::fromStdString(*refusal)));
            return true;
        }
    }
    return false;
}

}  // namespace tovarin
