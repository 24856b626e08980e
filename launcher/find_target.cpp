#include "find_target.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace launcher {

namespace {

QString join(const QString& dir, const QString& name) { return QDir(dir).filePath(name); }

}  // namespace

std::optional<QString> select_target(const QString& base_dir, const QList<DirEntry>& listing,
                                     const NamingRule& rule,
                                     const std::function<bool(const QString&)>& exists) {
    for (const QString& name : rule.preferred) {
        const QString path = join(base_dir, name);
        if (exists(path)) return path;
    }

    QList<const DirEntry*> candidates;
    for (const DirEntry& entry : listing)
        if (is_candidate(rule, entry)) candidates.append(&entry);

    if (candidates.size() == 1) return join(base_dir, candidates.front()->name);
    for (const DirEntry* entry : candidates)
        if (entry->name.toLower().contains(QStringLiteral("probit")))
            return join(base_dir, entry->name);
    return std::nullopt;
}

QList<DirEntry> list_folder(const QString& dir) {
    QList<DirEntry> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append({info.fileName(), info.isFile(), info.isExecutable()});
    }
    return entries;
}

std::optional<QString> find_target(const QString& base_dir, const NamingRule& rule) {
    return select_target(base_dir, list_folder(base_dir), rule,
                         [](const QString& path) { return QFileInfo::exists(path); });
}

std::optional<QString> find_target(const QString& base_dir) {
    return find_target(base_dir, platform_rule());
}

}  // namespace launcher
