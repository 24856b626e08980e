#include "dataio/xls_biff_cells.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "dataio/byte_codec.h"
#include "dataio/cell_grid.h"
#include "dataio/excel_dates.h"

namespace tovarin {

namespace {

using bytes::append_utf8;
using bytes::u16;
using bytes::u32;

enum : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kFormat = 0x041E,
    kBof = 0x0809,
};

struct Record {
    std::uint16_t id = 0;
    std::string_view data;
};

// Walks records from `pos`; false at the end or at a record that does not fit.
bool next_record(std::string_view s, std::size_t& pos, Record& r) {
    if (pos + 4 > s.size()) return false;
    r.id = u16(s, pos);
    const std::size_t len = u16(s, pos + 2);
    if (pos + 4 + len > s.size()) return false;
    r.data = s.substr(pos + 4, len);
    pos += 4 + len;
    return true;
}

// Characters of an XLUnicodeString body: `count` characters from `pieces`, where each piece
// starts with its own flags byte except the first, whose flags are given.
std::string unicode_chars(std::uint32_t count, std::uint8_t flags,
                          const std::vector<std::string_view>& pieces, std::size_t first_at) {
    std::string out;
    std::u16string units;
    std::size_t piece = 0, at = first_at;
    while (units.size() < count && piece < pieces.size()) {
        const std::string_view p = pieces[piece];
        const bool wide = flags & 1;
        const std::size_t step = wide ? 2 : 1;
        while (units.size() < count && at + step <= p.size()) {
            units += wide ? char16_t(u16(p, at)) : char16_t(static_cast<unsigned char>(p[at]));
            at += step;
        }
        if (units.size() < count) {  // continues in the next record, after a flags byte
            if (++piece >= pieces.size() || pieces[piece].empty()) break;
            flags = static_cast<std::uint8_t>(pieces[piece][0]);
            at = 1;
        }
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    return out;
}

struct Globals {
    std::vector<std::uint16_t> xf_format;  // format index of each XF
    std::map<std::uint16_t, std::string> formats;
    bool date1904 = false;
    std::uint32_t first_sheet = 0;
    bool has_sheet = false;
    bool encrypted = false;

    bool is_date(std::uint16_t xf) const {
        if (xf >= xf_format.size()) return false;
        const std::uint16_t f = xf_format[xf];
        const auto it = formats.find(f);
        return it != formats.end() ? is_date_format_code(it->second) : is_builtin_date_format(f);
    }
};

bool read_globals(std::string_view s, Globals& g) {
    std::size_t pos = 0;
    Record r;
    if (!next_record(s, pos, r) || r.id != kBof || r.data.size() < 4) return false;
    if (u16(r.data, 0) != 0x0600 || u16(r.data, 2) != 0x0005) return false;  // BIFF8 globals
    while (next_record(s, pos, r) && r.id != kEof) {
        switch (r.id) {
            case kFilePass:
                g.encrypted = true;
                return false;
            case kDateMode:
                if (r.data.size() >= 2) g.date1904 = u16(r.data, 0) == 1;
                break;
            case kXf:
                if (r.data.size() >= 4) g.xf_format.push_back(u16(r.data, 2));
                break;
            case kFormat:
                if (r.data.size() >= 5) {
                    const std::uint16_t id = u16(r.data, 0);
                    const std::uint16_t count = u16(r.data, 2);
                    const auto flags = static_cast<std::uint8_t>(r.data[4]);
                    g.formats[id] = unicode_chars(count, flags, {r.data}, 5);
                }
                break;
            case kBoundSheet:
                if (!g.has_sheet && r.data.size() >= 6) {
                    g.has_sheet = true;
                    // Only a worksheet (type 0) holds cells.
                    if (static_cast<std::uint8_t>(r.data[5]) != 0) return false;
                    g.first_sheet = u32(r.data, 0);
                }
                break;
            default:
                break;
        }
    }
    return g.has_sheet;
}

}  // namespace

std::vector<BiffCell> xls_formula_and_bool_cells(std::string_view s) {
    std::vector<BiffCell> out;
    Globals g;
    if (!read_globals(s, g) || g.first_sheet >= s.size()) return out;

    std::size_t pos = g.first_sheet;
    Record r;
    if (!next_record(s, pos, r) || r.id != kBof || r.data.size() < 4 || u16(r.data, 2) != 0x0010)
        return out;  // not a worksheet substream
    int nested = 0;  // substreams inside the sheet (charts) have their own BOF and EOF
    bool want_string = false;
    BiffCell pending{};
    while (next_record(s, pos, r)) {
        if (r.id == kBof) {
            ++nested;
            continue;
        }
        if (r.id == kEof) {
            if (nested-- == 0) break;
            continue;
        }
        if (nested > 0) continue;
        if (r.id == kFormula && r.data.size() >= 14) {
            want_string = false;
            BiffCell c{u16(r.data, 0), u16(r.data, 2), std::monostate{}};
            const std::uint16_t xf = u16(r.data, 4);
            const std::string_view value = r.data.substr(6, 8);
            if (u16(value, 6) != 0xFFFF) {
                double v;
                std::memcpy(&v, value.data(), 8);
                if (g.is_date(xf)) {
                    if (auto dt = serial_to_datetime(v, g.date1904)) c.value = *dt;
                }
                if (is_missing(c.value) && std::isfinite(v)) c.value = number_cell(v);
                out.push_back(std::move(c));
            } else {
                switch (static_cast<std::uint8_t>(value[0])) {
                    case 0:  // a text result, in the STRING record that follows
                        pending = c;
                        want_string = true;
                        break;
                    case 1:
                        c.value = value[2] != 0;
                        out.push_back(std::move(c));
                        break;
                    default:
                        break;  // an error or an empty text: missing
                }
            }
        } else if (r.id == kString && want_string && r.data.size() >= 3) {
            want_string = false;
            std::vector<std::string_view> pieces{r.data};
            std::size_t peek = pos;
            Record more;
            while (next_record(s, peek, more) && more.id == kContinue) {
                pieces.push_back(more.data);
                pos = peek;
            }
            pending.value =
                unicode_chars(u16(r.data, 0), static_cast<std::uint8_t>(r.data[2]), pieces, 3);
            out.push_back(std::move(pending));
        } else if (r.id == kBoolErr && r.data.size() >= 8) {
            BiffCell c{u16(r.data, 0), u16(r.data, 2), std::monostate{}};
            if (r.data[7] == 0) c.value = r.data[6] != 0;
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace tovarin
