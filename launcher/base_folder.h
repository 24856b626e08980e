#pragma once
// The launcher's base folder: where it looks for the program and which it gives as working
// folder.

#include <QString>

namespace launcher {

// The folder part of `argv0` (the path by which the launcher was started), made absolute
// against `working_dir` and cleaned. An empty `argv0` gives `working_dir` itself.
QString base_folder(const QString& argv0, const QString& working_dir);

}  // namespace launcher
