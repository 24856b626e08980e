#pragma once
// Finding the program to start in the launcher's folder.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "naming_rule.h"

namespace launcher {

// The selection itself, on a given listing (in the system's order) and existence test:
//  1. the first preferred name that exists in the folder;
//  2./3. else the only candidate entry, if there is exactly one;
//  4. else the first candidate whose lower-cased name contains "probit";
//  5. else nothing.
// Returned paths are `base_dir` joined with the entry's name.
std::optional<QString> select_target(const QString& base_dir, const QList<DirEntry>& listing,
                                     const NamingRule& rule,
                                     const std::function<bool(const QString&)>& exists);

// The folder's entries in the order in which the system lists them; an unreadable folder
// lists as empty.
QList<DirEntry> list_folder(const QString& dir);

// The selection on the real folder, with the given naming rule or the platform's.
std::optional<QString> find_target(const QString& base_dir, const NamingRule& rule);
std::optional<QString> find_target(const QString& base_dir);

}  // namespace launcher
