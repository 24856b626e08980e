#include "io/xlsx/xlsx_cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "io/sheet/excel_dates.h"
#include "io/text/byte_codec.h"
#include "io/xlsx/sheet_chunks.h"
#include "io/xlsx/sheet_rows.h"
#include "io/xlsx/xml_sax.h"
#include "io/xlsx/xml_scan.h"
#include "platform/read_error.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

using bytes::append_utf8;

constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxCols = 16384;
// A cell holds at most 32767 characters; anything far beyond that is not a worksheet.
constexpr std::size_t kMaxCellText = 1 << 20;

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Text collected for one cell value or one string item, with a size cap.
template <class Where>
void append_capped(std::string& buf, std::string_view chunk, const Where& where) {
    if (buf.size() + chunk.size() > kMaxCellText)
        throw ReadError(where() + " holds a text longer than any worksheet cell");
    buf.append(chunk);
}

std::string col_letters(std::uint32_t col) {
    std::string s;
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string ref_text(std::uint32_t col, std::uint32_t row) {
    return col_letters(col) + std::to_string(row + 1);
}

class SharedStringsHandler : public XmlHandler {
  public:
    SharedStringsHandler(std::string part, CellGrid& grid) : part_(std::move(part)), grid_(grid) {}
    std::vector<std::string> strings;

    void start(std::string_view name, const char**) override {
        if (name == "si") {
            in_si_ = true;
            buf_.clear();
        } else if (name == "rPh") {
            ++in_phonetic_;
        } else if (name == "t" && in_si_ && in_phonetic_ == 0) {
            in_t_ = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "si" && in_si_) {
            if (strings.size() >= (1u << 24))
                throw ReadError("the workbook's part " + part_ +
                                " holds more strings than any workbook");
            strings.push_back(decode_xml_escapes(buf_));
            grid_.count_text(strings.back().size());
            in_si_ = false;
        } else if (name == "rPh") {
            if (in_phonetic_ > 0) --in_phonetic_;
        } else if (name == "t") {
            in_t_ = false;
        }
    }
    void text(std::string_view chunk) override {
        if (in_t_) append_capped(buf_, chunk, [&] { return "the workbook's part " + part_; });
    }

  private:
    std::string part_;
    CellGrid& grid_;
    std::string buf_;
    bool in_si_ = false, in_t_ = false;
    int in_phonetic_ = 0;
};

// A cell's t attribute; an unknown type is read as a number.
enum class CellType { Number, Shared, Inline, Formula, Error, Bool, Date };

CellType cell_type(std::string_view t) {
    if (t == "s") return CellType::Shared;
    if (t == "inlineStr") return CellType::Inline;
    if (t == "str") return CellType::Formula;
    if (t == "e") return CellType::Error;
    if (t == "b") return CellType::Bool;
    if (t == "d") return CellType::Date;
    return CellType::Number;
}

class SheetHandler : public XmlHandler {
  public:
    SheetHandler(std::string part, const SheetContext& ctx, CellGrid& grid)
        : part_(std::move(part)), ctx_(ctx), grid_(grid) {}

    void start(std::string_view name, const char** attrs) override {
        if (name == "sheetData") {
            in_data_ = true;
        } else if (!in_data_) {
            return;
        } else if (name == "row") {
            start_row(xml_attr(attrs, "r"));
        } else if (name == "c" && in_row_) {
            start_cell(attrs);
        } else if (!in_cell_) {
            return;
        } else if (name == "v") {
            in_v_ = true;
            has_v_ = true;
        } else if (name == "is") {
            in_is_ = true;
            has_is_ = true;
        } else if (name == "rPh") {
            ++in_phonetic_;
        } else if (name == "t" && in_is_ && in_phonetic_ == 0) {
            in_t_ = true;
        }
    }

    void end(std::string_view name) override {
        if (!in_data_) return;
        if (name == "sheetData") {
            in_data_ = false;
        } else if (name == "row") {
            in_row_ = false;
        } else if (name == "c" && in_cell_) {
            finish_cell();
        } else if (name == "v") {
            in_v_ = false;
        } else if (name == "is") {
            in_is_ = false;
        } else if (name == "rPh") {
            if (in_phonetic_ > 0) --in_phonetic_;
        } else if (name == "t") {
            in_t_ = false;
        }
    }

    // Between two rows of sheetData, where plain rows may be read by read_plain_rows.
    bool between_rows() const { return in_data_ && !in_row_ && !in_cell_; }
    // Rows read elsewhere: the row a following row without a number comes after.
    void rows_read(std::uint32_t last_row) {
        started_ = true;
        row_ = last_row;
    }
    // `text` is what the plain rows were read from.
    void store_plain(const PlainCell& c, std::string_view text) {
        if (c.shared == PlainCell::kInline)
            return grid_.set(c.row, c.col, decode_xml_escapes(text.substr(c.text_at, c.text_size)));
        if (c.shared != PlainCell::kNumber)
            return grid_.set_shared_text(c.row, c.col, (*ctx_.shared_strings)[c.shared]);
        store_number(c.row, c.col, c.number, c.style);
    }

    void text(std::string_view chunk) override {
        const auto where = [&] { return "cell " + ref_text(col_, row_); };
        if (in_v_) {
            append_capped(value_, chunk, where);
        } else if (in_t_) {
            append_capped(inline_, chunk, where);
        }
    }

  private:
    void start_row(const char* r) {
        in_row_ = true;
        next_col_ = 0;
        if (r) {
            std::uint32_t v = 0;
            const std::string_view t = trim(r);
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec != std::errc() || p != t.data() + t.size() || v < 1 || v > kMaxRows)
                throw ReadError("the workbook's part " + part_ +
                                " has a row number outside the worksheet: " + std::string(r));
            row_ = v - 1;
        } else {
            row_ = started_ ? row_ + 1 : 0;
            if (row_ >= kMaxRows)
                throw ReadError("the workbook's part " + part_ + " has more rows than a worksheet");
        }
        started_ = true;
    }

    void start_cell(const char** attrs) {
        in_cell_ = true;
        has_v_ = has_is_ = false;
        value_.clear();
        inline_.clear();
        // One pass over the attributes (the first of a name counts), as this runs per cell.
        const char *r = nullptr, *t = nullptr, *s = nullptr, *other = nullptr;
        for (int i = 0; attrs && attrs[i]; i += 2) {
            const std::string_view n = xml_local_name(attrs[i]);
            const char*& slot = n == "r" ? r : n == "t" ? t : n == "s" ? s : other;
            if (!slot) slot = attrs[i + 1];
            other = nullptr;
        }
        if (r) {
            std::uint32_t row = 0;
            parse_cell_ref(r, col_, row);
            row_ = row;
        } else {
            col_ = next_col_;
            if (col_ >= kMaxCols)
                throw ReadError("the workbook's part " + part_ +
                                " has a row with more columns than a worksheet");
        }
        next_col_ = col_ + 1;
        type_ = cell_type(t ? t : "n");
        style_ = 0;
        if (s) {
            const std::string_view sv(s);
            std::from_chars(sv.data(), sv.data() + sv.size(), style_);
        }
    }

    void finish_cell() {
        in_cell_ = in_v_ = in_is_ = in_t_ = false;
        in_phonetic_ = 0;
        store_cell();
    }

    // Numbers and shared strings, nearly every cell of a sheet, go to the grid without
    // becoming a Cell first.
    void store_cell() {
        if (type_ == CellType::Inline) {
            if (has_is_) return grid_.set(row_, col_, decode_xml_escapes(inline_));
            if (has_v_) return grid_.set(row_, col_, decode_xml_escapes(value_));
            return;
        }
        if (!has_v_) return;  // empty, or a formula never calculated
        if (type_ == CellType::Shared) {
            const std::string_view t = trim(value_);
            std::size_t idx = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), idx);
            if (ec != std::errc() || p != t.data() + t.size() || !ctx_.shared_strings ||
                idx >= ctx_.shared_strings->size())
                throw ReadError("cell " + ref_text(col_, row_) +
                                " refers to a shared string the workbook does not have");
            return grid_.set_shared_text(row_, col_, (*ctx_.shared_strings)[idx]);
        }
        if (type_ == CellType::Formula) return grid_.set(row_, col_, decode_xml_escapes(value_));
        if (type_ == CellType::Error) return;
        if (type_ == CellType::Bool) {
            const std::string_view t = trim(value_);
            if (t == "1" || t == "true") return grid_.set(row_, col_, true);
            if (t == "0" || t == "false") return grid_.set(row_, col_, false);
            throw ReadError("cell " + ref_text(col_, row_) + " holds an invalid truth value");
        }
        if (type_ == CellType::Date) {
            const std::string_view t = trim(value_);
            if (t.empty()) return;
            if (auto dt = parse_iso_datetime(t)) return grid_.set(row_, col_, *dt);
            return grid_.set(row_, col_, std::string(t));
        }
        // A number ("n", or an unknown type read as one).
        const std::string_view t = trim(value_);
        if (t.empty()) return;
        double v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
            throw ReadError("cell " + ref_text(col_, row_) + " holds an invalid number");
        store_number(row_, col_, v, style_);
    }

    void store_number(std::uint32_t row, std::uint32_t col, double v, std::size_t style) {
        if (ctx_.styles && ctx_.styles->is_date(style)) {
            if (auto dt = serial_to_datetime(v, ctx_.date1904)) return grid_.set(row, col, *dt);
        }
        grid_.set_number(row, col, v);
    }

    std::string part_;
    const SheetContext& ctx_;
    CellGrid& grid_;
    bool in_data_ = false, in_row_ = false, in_cell_ = false, in_v_ = false, in_is_ = false,
         in_t_ = false, has_v_ = false, has_is_ = false, started_ = false;
    int in_phonetic_ = 0;
    std::uint32_t row_ = 0, col_ = 0, next_col_ = 0;
    std::size_t style_ = 0;
    CellType type_ = CellType::Number;
    std::string value_, inline_;
};

}  // namespace

void parse_cell_ref(std::string_view ref, std::uint32_t& col, std::uint32_t& row) {
    const auto shown = [&] { return std::string(ref.substr(0, 32)); };
    std::size_t i = 0;
    std::uint32_t c = 0;
    while (i < ref.size() && i < 4) {
        const char ch = ref[i];
        int letter = -1;
        if (ch >= 'A' && ch <= 'Z') letter = ch - 'A';
        if (ch >= 'a' && ch <= 'z') letter = ch - 'a';
        if (letter < 0) break;
        c = c * 26 + static_cast<std::uint32_t>(letter) + 1;
        ++i;
    }
    std::uint32_t r = 0;
    const char* digits = ref.data() + i;
    auto [p, ec] = std::from_chars(digits, ref.data() + ref.size(), r);
    if (i == 0 || ec == std::errc::invalid_argument || p != ref.data() + ref.size() ||
        (ref.size() > i && ref[i] == '0'))
        throw ReadError("the worksheet has an invalid cell reference \"" + shown() + "\"");
    if (ec == std::errc::result_out_of_range || c > kMaxCols || r < 1 || r > kMaxRows)
        throw ReadError("the worksheet has a cell reference beyond XFD1048576: \"" + shown() +
                        "\"");
    col = c - 1;
    row = r - 1;
}

std::string decode_xml_escapes(std::string_view s) {
    if (s.find('_') == std::string_view::npos) return std::string(s);  // nearly every text
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int h = hex_value(s[i + k]);
                if (h < 0) ok = false;
                cp = cp * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
            }
            // A lone surrogate cannot be written as UTF-8; keep the escape as text.
            if (ok && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                append_utf8(out, cp);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<std::string> read_shared_strings(const ZipArchive& zip, const std::string& part,
                                             CellGrid& grid) {
    SharedStringsHandler h(part, grid);
    XmlScanner parser(h, part);
    zip.stream(part, [&](const char* p, std::size_t n) { parser.feed(p, n); });
    parser.finish();
    return std::move(h.strings);
}

void read_sheet_cells(const ZipArchive& zip, const std::string& part, const SheetContext& ctx,
                      CellGrid& grid) {
    SheetHandler h(part, ctx, grid);
    XmlScanner parser(h, part);
    if (!ctx.plain_rows) {
        zip.stream(part, [&](const char* p, std::size_t n) { parser.feed(p, n); });
        parser.finish();
        return;
    }
    // The scanner reads the head; then the chunks' plain rows are stored in order, and from
    // the first thing that is not a plain row (the end of sheetData, or anything unusual) the
    // scanner reads on, in the state it would have had reading everything itself.
    const std::size_t shared = ctx.shared_strings ? ctx.shared_strings->size() : 0;
    SheetChunks chunks(zip, part, shared, ctx.chunk_bytes, worker_threads());
    enum class Mode { Head, Rows, General } mode = Mode::Head;
    while (const SheetChunk* c = chunks.next()) {
        const std::string_view text = c->text();
        if (c->rows && mode == Mode::Head)
            mode = parser.between_tags() && parser.depth() == 2 && h.between_rows() ? Mode::Rows
                                                                                    : Mode::General;
        if (!c->rows || mode == Mode::General) {
            parser.feed(text.data(), text.size());
            continue;
        }
        for (const PlainCell& cell : c->plain.cells) h.store_plain(cell, text);
        if (c->plain.any_row) h.rows_read(c->plain.last_row);
        if (c->plain.end < text.size()) {
            mode = Mode::General;
            parser.feed(text.data() + c->plain.end, text.size() - c->plain.end);
        }
    }
    parser.finish();
}

}  // namespace tovarin
