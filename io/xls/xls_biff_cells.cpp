#include "io/xls/xls_biff_cells.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/sheet/cell_grid.h"
#include "io/sheet/excel_dates.h"
#include "io/text/byte_codec.h"
#include "io/xls/xls_records.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

using bytes::u16;
using bytes::u32;

constexpr std::uint16_t kWorksheetType = 0x0010;
// Column IV: no BIFF5 or BIFF8 worksheet has more columns; cells past it are damage.
constexpr std::uint32_t kLastColumn = 255;

std::string cell_name(std::uint32_t row, std::uint32_t col) {
    std::string letters;
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

double f64(std::string_view b, std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// An RK value: a 30-bit integer or the top 30 bits of a double, perhaps divided by 100.
double rk_value(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

class SheetReader {
  public:
    SheetReader(std::string_view stream, const XlsWorkbook& wb, const XlsSheet& sheet,
                const std::function<void(BiffCell&&)>& put)
        : s_(stream), wb_(wb), sheet_(sheet), put_(put) {}

    void read() {
        BiffWalker walk(s_, sheet_.offset);
        BiffRecord r;
        if (sheet_.offset >= s_.size() || !walk.next(r) || r.id != kBiffBof || r.data.size() < 4 ||
            u16(r.data, 2) != kWorksheetType)
            throw ReadError("the worksheet \"" + sheet_.name +
                            "\" is missing from the workbook stream");
        int nested = 0;  // substreams inside the sheet (charts) have their own BOF and EOF
        while (walk.next(r)) {
            if (r.id == kBiffBof) {
                ++nested;
            } else if (r.id == kBiffEof) {
                if (nested-- == 0) return;
            } else if (nested == 0) {
                cell_record(r, walk);
            }
        }
        throw ReadError("the worksheet \"" + sheet_.name + "\" is damaged (it has no end record)");
    }

  private:
    void cell_record(const BiffRecord& r, BiffWalker& walk) {
        switch (r.id) {
            case kBiffNumber:
                need(r, 14);
                number(u16(r.data, 0), u16(r.data, 2), u16(r.data, 4), f64(r.data, 6));
                break;
            case kBiffRk:
                need(r, 10);
                number(u16(r.data, 0), u16(r.data, 2), u16(r.data, 4), rk_value(u32(r.data, 6)));
                break;
            case kBiffMulRk: {
                need(r, 6);
                const std::uint16_t row = u16(r.data, 0), first = u16(r.data, 2);
                for (std::size_t i = 0; 4 + 6 * i + 6 <= r.data.size() - 2; ++i) {
                    const std::size_t at = 4 + 6 * i;
                    number(row, static_cast<std::uint32_t>(first + i), u16(r.data, at),
                           rk_value(u32(r.data, at + 2)));
                }
                break;
            }
            case kBiffLabel:
            case kBiffRString:
                need(r, 8);
                put(r, text(r, walk, 6));
                break;
            case kBiffLabelSst: {
                need(r, 10);
                const std::uint32_t i = u32(r.data, 6);
                if (i >= wb_.shared.size())
                    throw ReadError("cell " + cell_name(u16(r.data, 0), u16(r.data, 2)) +
                                    " refers to a shared string the workbook does not have");
                put(r, std::string(wb_.shared[i]));
                break;
            }
            case kBiffBoolErr:
                need(r, 8);
                if (r.data[7] == 0)
                    put(r, r.data[6] != 0);
                else
                    put(r, std::monostate{});
                break;
            case kBiffFormula:
                need(r, 14);
                formula(r);
                break;
            case kBiffString:
                if (want_string_) {
                    want_string_ = false;
                    pending_.value = text(r, walk, 0);
                    give(std::move(pending_));
                }
                break;
            default:
                break;
        }
    }

    void need(const BiffRecord& r, std::size_t bytes) const {
        if (r.data.size() < bytes)
            throw ReadError("the worksheet \"" + sheet_.name +
                            "\" is damaged (a cell record is shorter than its fields)");
    }

    void put(const BiffRecord& r, Cell value) {
        give(BiffCell{u16(r.data, 0), u16(r.data, 2), std::move(value)});
    }

    void give(BiffCell&& c) {
        if (c.col <= kLastColumn) put_(std::move(c));
    }

    void number(std::uint32_t row, std::uint32_t col, std::uint16_t xf, double v) {
        Cell c;
        if (wb_.is_date(xf)) {
            if (auto dt = serial_to_datetime(v, wb_.date1904)) c = *dt;
        }
        if (is_missing(c) && std::isfinite(v)) c = number_cell(v);
        give(BiffCell{row, col, std::move(c)});
    }

    // A text stored from byte `from` of the record, going on in its CONTINUE records.
    std::string text(const BiffRecord& r, BiffWalker& walk, std::size_t from) {
        std::vector<std::string_view> pieces{r.data.substr(std::min(from, r.data.size()))};
        for (auto c : walk.continues()) pieces.push_back(c);
        BiffPieces p(std::move(pieces));
        std::string s;
        if (wb_.biff8)
            biff8_string(p, true, s);
        else
            biff5_string(p, true, wb_.code_page, s);
        return s;
    }

    void formula(const BiffRecord& r) {
        want_string_ = false;
        const std::string_view result = r.data.substr(6, 8);
        if (u16(result, 6) != 0xFFFF) {
            number(u16(r.data, 0), u16(r.data, 2), u16(r.data, 4), f64(result, 0));
            return;
        }
        switch (static_cast<std::uint8_t>(result[0])) {
            case 0:  // a text result, in the STRING record that follows
                pending_ = BiffCell{u16(r.data, 0), u16(r.data, 2), std::monostate{}};
                want_string_ = true;
                break;
            case 1:
                put(r, result[2] != 0);
                break;
            default:  // an error or an empty text: no value
                break;
        }
    }

    std::string_view s_;
    const XlsWorkbook& wb_;
    const XlsSheet& sheet_;
    const std::function<void(BiffCell&&)>& put_;
    bool want_string_ = false;
    BiffCell pending_{};
};

}  // namespace

void read_xls_sheet_cells(std::string_view stream, const XlsWorkbook& wb, const XlsSheet& sheet,
                          const std::function<void(BiffCell&&)>& put) {
    SheetReader(stream, wb, sheet, put).read();
}

}  // namespace tovarin
