#pragma once
// The launcher from top to bottom: find the program, tell the user, offer elevation, start it.

#include <QString>

#include "dialogs.h"
#include "naming_rule.h"
#include "system.h"

namespace launcher {

// One run of the launcher started as `argv0` from `working_dir`. Returns once the program has
// been started (or could not be), never waiting for it.
void run_launcher(const QString& argv0, const QString& working_dir, const NamingRule& rule,
                  Dialogs& dialogs, System& system);

}  // namespace launcher
