#pragma once
// Where the program lives and where its asset files are found.

#include <QString>

namespace tovarin {

// The folder that holds the program's executable; set once at program start.
extern QString BASE_DIR;

// Sets BASE_DIR from the running executable's folder (needs the application object).
void init_base_dir();

// Full path of an asset by bare file name: the first existing of
// BASE_DIR/assets/name, BASE_DIR/_internal/assets/name, <working folder>/assets/name,
// or the first of them when none exists. Looked up at every call.
QString RES(const QString& name);

}  // namespace tovarin
