#include "io/xls/xls_workbook.h"

#include "io/sheet/excel_dates.h"
#include "io/text/byte_codec.h"
#include "io/text/code_pages.h"
#include "io/xls/xls_records.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

using bytes::u16;
using bytes::u32;

constexpr std::uint16_t kGlobalsType = 0x0005;
constexpr std::uint8_t kWorksheetType = 0;
// More strings than cells a BIFF8 sheet can hold is no workbook's table.
constexpr std::size_t kMaxSharedStrings = 1u << 24;

std::string hex4(std::uint16_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string h = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) h += kHex[v >> shift & 0xF];
    return h;
}

void read_shared_strings(std::vector<std::string_view> pieces, SharedStrings& out) {
    BiffPieces p(std::move(pieces));
    if (!p.skip(8)) return;  // the total and unique counts, not trusted
    std::string s;
    while (!p.at_end()) {
        if (out.size() >= kMaxSharedStrings)
            throw ReadError("the workbook holds more shared strings than any workbook");
        const bool whole = biff8_string(p, true, s);
        out.add(s);
        if (!whole) break;  // cut short: the strings read so far stand
    }
}

std::string record_string(const XlsWorkbook& wb, std::string_view data, std::size_t from,
                          bool long_length) {
    BiffPieces p({data.substr(std::min(from, data.size()))});
    std::string s;
    if (wb.biff8)
        biff8_string(p, long_length, s);
    else
        biff5_string(p, long_length, wb.code_page, s);
    return s;
}

}  // namespace

void SharedStrings::add(std::string_view s) {
    text_.append(s);
    ends_.push_back(text_.size());
}

std::string_view SharedStrings::operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

bool XlsWorkbook::is_date(std::uint16_t xf) const {
    if (xf >= xf_format.size()) return false;
    const std::uint16_t f = xf_format[xf];
    const auto it = formats.find(f);
    return it != formats.end() ? is_date_format_code(it->second) : is_builtin_date_format(f);
}

XlsWorkbook read_xls_globals(std::string_view stream) {
    XlsWorkbook wb;
    wb.code_page = kDefaultCodePage;
    BiffWalker walk(stream);
    BiffRecord r;
    if (!walk.next(r) || r.id != kBiffBof || r.data.size() < 4 || u16(r.data, 2) != kGlobalsType)
        throw ReadError(
            "the file holds no Excel workbook (its workbook stream does not start "
            "with the workbook's globals)");
    const std::uint16_t version = u16(r.data, 0);
    if (version == 0x0500)
        wb.biff8 = false;
    else if (version != 0x0600)
        throw ReadError(
            "the workbook is in an Excel format this program cannot read (BIFF "
            "version " +
            hex4(version) + ")");

    // Sheet names are decoded once the whole globals, and so the code page, are read.
    std::vector<std::string_view> sheet_records;
    bool ended = false;
    while (walk.next(r)) {
        if (r.id == kBiffEof) {
            ended = true;
            break;
        }
        switch (r.id) {
            case kBiffFilePass:
                throw ReadError("the workbook is password-protected");
            case kBiffCodePage:
                if (r.data.size() >= 2) wb.code_page = u16(r.data, 0);
                break;
            case kBiffDateMode:
                if (r.data.size() >= 2) wb.date1904 = u16(r.data, 0) == 1;
                break;
            case kBiffXf:
                if (r.data.size() >= 4) wb.xf_format.push_back(u16(r.data, 2));
                break;
            case kBiffFormat:
                if (r.data.size() >= 2) {
                    std::vector<std::string_view> pieces{r.data.substr(2)};
                    for (auto c : walk.continues()) pieces.push_back(c);
                    BiffPieces p(std::move(pieces));
                    std::string code;
                    if (wb.biff8)
                        biff8_string(p, true, code);
                    else
                        biff5_string(p, false, wb.code_page, code);
                    wb.formats[u16(r.data, 0)] = std::move(code);
                }
                break;
            case kBiffBoundSheet:
                sheet_records.push_back(r.data);
                break;
            case kBiffSst:
                if (wb.biff8) {
                    std::vector<std::string_view> pieces{r.data};
                    for (auto c : walk.continues()) pieces.push_back(c);
                    wb.shared = SharedStrings();
                    read_shared_strings(std::move(pieces), wb.shared);
                }
                break;
            default:
                break;
        }
    }
    if (!ended) throw ReadError("the workbook stream is damaged (its globals have no end record)");
    for (std::string_view s : sheet_records) {
        if (s.size() < 6 || static_cast<std::uint8_t>(s[5]) != kWorksheetType) continue;
        wb.worksheets.push_back({record_string(wb, s, 6, false), u32(s, 0)});
    }
    if (wb.worksheets.empty()) throw ReadError("the workbook has no worksheet");
    return wb;
}

}  // namespace tovarin
