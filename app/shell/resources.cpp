#include "app/shell/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tovarin {

QString BASE_DIR;

void init_base_dir() { BASE_DIR = QCoreApplication::applicationDirPath(); }

QString RES(const QString& name) {
    const QString candidates[] = {
        QDir(BASE_DIR).filePath(QStringLiteral("assets/") + name),
        QDir(BASE_DIR).filePath(QStringLiteral("_internal/assets/") + name),
        QDir(QDir::currentPath()).filePath(QStringLiteral("assets/") + name),
    };
    for (const QString& p : candidates) {
        if (QFileInfo::exists(p)) return p;
    }
    return candidates[0];
}

}  // namespace tovarin
