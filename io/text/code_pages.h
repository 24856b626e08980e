#pragma once
// 8-bit text of legacy workbooks, stored in the code page their CODEPAGE record names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovarin {

// Windows-1252: what 8-bit text of a workbook without a CODEPAGE record is in.
inline constexpr std::uint16_t kDefaultCodePage = 1252;

// `bytes` in `code_page` as UTF-8. ASCII text reads in any code page; nothing when other
// bytes are in a code page that cannot be decoded (the multi-byte East Asian ones).
std::optional<std::string> code_page_to_utf8(std::string_view bytes, std::uint16_t code_page);

}  // namespace tovarin
