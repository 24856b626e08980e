#pragma once
// Texts of the Information and Instructions windows.

#include <QString>

namespace tovarin {

// Eight lines, each ended by a line break.
QString information_text();
// Thirty-three lines, each ended by a line break.
QString instructions_text();

}  // namespace tovarin
