#include "naming_rule.h"

namespace launcher {

namespace {

bool has_exe_suffix(const DirEntry& entry) {
    return entry.name.toLower().endsWith(QStringLiteral(".exe"));
}

bool is_executable_file(const DirEntry& entry) { return entry.regular_file && entry.executable; }

}  // namespace

NamingRule windows_rule() { return {PREFERRED, &has_exe_suffix}; }

NamingRule posix_rule() { return {PREFERRED_POSIX, &is_executable_file}; }

NamingRule platform_rule() {
#ifdef _WIN32
    return windows_rule();
#else
    return posix_rule();
#endif
}

bool is_candidate(const NamingRule& rule, const DirEntry& entry) {
    const QString lower = entry.name.toLower();
    return rule.looks_executable(entry) && !lower.startsWith(QStringLiteral("unins")) &&
           !lower.contains(QStringLiteral("launcher"));
}

}  // namespace launcher
