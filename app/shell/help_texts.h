#pragma once
// Texts of the Information and Instructions windows.

#include <QString>

namespace tovarin {

// Eight lines, each ended by a line break.
QString information_text();
// Thirty-three lines of the guide, an empty line and the six lines on the goodness-of-fit
// degrees of freedom, each ended by a line break.
QString instructions_text();

}  // namespace tovarin
