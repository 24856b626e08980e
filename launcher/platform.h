#pragma once
// What the launcher asks of the operating system: the administrator test, the elevated start
// and the plain start of a program. Windows and POSIX forms live in their own files.

#include <QString>

namespace launcher {

// True when the user runs with administrator rights (Windows: IsUserAnAdmin; POSIX: effective
// user id 0). False when the test cannot be made.
bool is_admin();

// Starts `target` with administrator rights, its folder as working folder and no arguments,
// without waiting for it. True only when the system reports the start as made (Windows:
// ShellExecuteW "runas" above 32; POSIX: pkexec found on the search path and started).
bool elev(const QString& target);

struct StartResult {
    bool started = false;
    QString error;  // the system's reason when not started
};

// Starts `target` as a new process whose command line is its path alone, in `working_dir`,
// without waiting for it.
StartResult start_program(const QString& target, const QString& working_dir);

}  // namespace launcher
