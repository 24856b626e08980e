#pragma once
// Cell texts in the form a workbook stores them. Workbook readers turn every "_xHHHH_" in a
// stored text into the character U+HHHH, and XML cannot hold most control characters at all.

#include <string>
#include <string_view>

namespace tovarin {

// `text` escaped so that a reader gives it back unchanged: control characters other than tab
// and line feed (NUL included) become "_xHHHH_", and the underscore that opens a text which a
// reader would take for an escape becomes "_x005F_". Text that needs neither is returned as is.
std::string xlsx_stored_text(std::string_view text);

}  // namespace tovarin
