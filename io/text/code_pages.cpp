#include "io/text/code_pages.h"

#include "io/text/byte_codec.h"
#include "io/text/code_page_tables.h"

namespace tovarin {

namespace {

constexpr std::uint16_t kAscii = 367;

const char16_t* upper_half(std::uint16_t code_page) {
    if (code_page == kAscii) code_page = 1252;  // a superset that reads stray high bytes
    for (const auto& t : code_pages::kTables)
        if (t.number == code_page) return t.upper;
    return nullptr;
}

}  // namespace

std::optional<std::string> code_page_to_utf8(std::string_view bytes, std::uint16_t code_page) {
    const char16_t* upper = upper_half(code_page);
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (upper) {
            bytes::append_utf8(out, upper[b - 0x80]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace tovarin
