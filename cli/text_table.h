#pragma once
// Plain-text tables with aligned columns for terminal output.

#include <string>
#include <vector>

namespace tovarin {

// Display width of UTF-8 text: one column per code point, none for combining marks and
// variation selectors.
std::size_t display_width(const std::string& text);

// Header, a rule, then the rows; columns padded to their widest cell and separated by two
// blanks. Every line ends with '\n'.
std::string render_text_table(const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows);

}  // namespace tovarin
