#pragma once
// Plain-text tables with aligned columns for terminal output.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// Display width of UTF-8 text: one column per code point, none for combining marks and
// variation selectors.
std::size_t display_width(std::string_view text);

// `text` with every control character (C0, DEL and C1: U+0000-U+001F, U+007F-U+009F) shown
// as "\xNN", so that a label cannot move the cursor, clear the screen or break a line.
std::string terminal_text(std::string_view text);

// Header, a rule, then the rows; columns padded to their widest cell and separated by two
// blanks; every text shown as terminal_text shows it. Every line ends with '\n'.
std::string render_text_table(const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows);

// The text of row r in column c: a view of where it is held, or of `scratch` after the
// callback has formed it there (valid until the next call).
using TextCell =
    std::function<std::string_view(std::size_t r, std::size_t c, std::string& scratch)>;

// The same of `rows` rows whose cells are read where they are held, written to `out` a stretch
// of rows at a time, so that a table of a million rows is never held as one text.
void write_text_table(std::ostream& out, const std::vector<std::string>& headers, std::size_t rows,
                      const TextCell& cell);

}  // namespace tovarin
