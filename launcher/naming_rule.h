#pragma once
// How a platform names the program to start: the names tried first, and which other folder
// entries may stand for it.

#include <QList>
#include <QString>
#include <QStringList>

namespace launcher {

// Executable names tried first, in this order (Windows).
inline const QStringList PREFERRED = {QStringLiteral("Tovarin.exe"), QStringLiteral("main.exe")};
// The same on POSIX systems, where programs carry no extension.
inline const QStringList PREFERRED_POSIX = {QStringLiteral("Tovarin"), QStringLiteral("main")};

// One entry of a folder listing.
struct DirEntry {
    QString name;
    bool regular_file = false;  // a regular file (after following a symbolic link)
    bool executable = false;    // the current user may execute it
};

struct NamingRule {
    QStringList preferred;
    // True when the entry has the platform's form of an executable; the "unins" and "launcher"
    // exclusions are applied on top of this by the selection.
    bool (*looks_executable)(const DirEntry&);
};

// Windows: names ending in ".exe" (any case), whatever the entry is.
NamingRule windows_rule();
// POSIX: executable regular files.
NamingRule posix_rule();
// The rule of the platform this launcher was built for.
NamingRule platform_rule();

// True when the entry may be chosen by the fallback rules: it looks executable, its name does
// not begin with "unins" and does not contain "launcher" (case ignored).
bool is_candidate(const NamingRule& rule, const DirEntry& entry);

}  // namespace launcher
