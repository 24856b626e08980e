// CSV intake: RFC 4180 fields, a header row, and one column kind per column inferred from
// its cells. The file is read whole, once its first 64 KB do not show it to be binary. One look
// over the bytes checks that they are text, whether they are UTF-8 and counts the line ends;
// one pass then parses the numbers straight into each column's array (reserved from that
// count), the plain ones as their digits are found; a second pass, only when a column turns
// text below its first row, reads that column's cells above as written.

#include "io/csv/csv_reader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "io/csv/csv_tokenizer.h"
#include "io/text/text_decoding.h"
#include "platform/input_file.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

using csv::classify;
using csv::FieldKind;
using csv::Tokenizer;

// As many columns as a worksheet has: a wider header is not a table.
constexpr std::size_t kMaxColumns = 16384;

[[noreturn]] void ragged(std::size_t line, std::size_t fields, std::size_t expected) {
    throw ReadError("Line " + std::to_string(line) + " has " + std::to_string(fields) +
                    (fields == 1 ? " field" : " fields") + ", but the header has " +
                    std::to_string(expected) + ".");
}

// Reads the fields of one record, calling on_field(column, text) for each, and checks its
// width against the header's.
template <class OnField>
void read_record(Tokenizer& tok, std::size_t width, OnField&& on_field) {
    std::string_view field;
    std::size_t col = 0;
    bool last = false;
    while (!last) {
        last = tok.next_field(field);
        if (col < width) on_field(col, field);
        ++col;
    }
    if (col != width) ragged(tok.record_line(), col, width);
}

// Separator: the semicolon when the header line has no comma but at least one semicolon.
char detect_separator(std::string_view text) {
    const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
    if (header.find(',') == std::string_view::npos && header.find(';') != std::string_view::npos) {
        return ';';
    }
    return ',';
}

// Refuses text in UTF-32 or UTF-16, told by its byte-order mark (UTF-32's little-endian mark
// starts with UTF-16's, so it is looked for first).
void check_not_utf16(std::string_view bytes) {
    using namespace std::string_view_literals;
    const std::string_view head = bytes.substr(0, 4);
    if (head == "\xFF\xFE\0\0"sv || head == "\0\0\xFE\xFF"sv) {
        throw ReadError(
            "The file is UTF-32 text; save it as CSV in UTF-8 (or a Western code page).");
    }
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        throw ReadError(
            "The file is UTF-16 text; save it as CSV in UTF-8 (or a Western code page).");
    }
}

// Rejects a file of `size` bytes from its first bytes `head` when they alone show that the
// whole would be rejected (a byte-order mark of UTF-16 or UTF-32, a NUL, or more control
// characters than the whole file may hold), so that such a file is not read to its end first.
void check_head_not_binary(std::string_view head, std::uint64_t size) {
    check_not_utf16(head);
    const ByteCensus census = take_census(head);
    if (census.nul || census.controls * 100 > size)
        throw ReadError("The file is not a text table (it holds binary data).");
}

// Rejects what is plainly not a text table before any parsing; returns what the look over the
// bytes found.
ByteCensus check_not_binary(std::string_view bytes) {
    check_not_utf16(bytes);
    const ByteCensus census = take_census(bytes);
    if (census.nul || census.controls * 100 > bytes.size())
        throw ReadError("The file is not a text table (it holds binary data).");
    return census;
}

// The header's fields, from the record `tok` has started.
std::vector<std::string> read_header(Tokenizer& tok) {
    std::vector<std::string> names;
    std::string_view field;
    bool last = false;
    while (!last) {
        if (names.size() == kMaxColumns) {
            throw ReadError(
                "The header has more than 16,384 columns, more than a table can "
                "hold.");
        }
        last = tok.next_field(field);
        names.emplace_back(field);
    }
    return names;
}

// A column's numbers as they are read: whole numbers until an empty field or a real turns
// it real; a text field makes it a text column, whose cells a second pass reads.
struct NumberColumn {
    bool real = false, text = false;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    // a text column's cells as written from the row it turned text at (`text_from`) on
    std::vector<Cell> cells;
    std::size_t text_from = 0;

    void to_real() {
        if (real) return;
        real = true;
        reals.reserve(ints.capacity());
        for (std::int64_t v : ints) reals.push_back(static_cast<double>(v));
        std::vector<std::int64_t>().swap(ints);
    }
    void to_text(std::size_t row, std::size_t rows_hint) {
        text = true;
        text_from = row;
        std::vector<std::int64_t>().swap(ints);
        std::vector<double>().swap(reals);
        cells.reserve(rows_hint > row ? rows_hint - row : 0);
    }
    void add_text(std::string_view f) {
        if (f.empty())
            cells.emplace_back(std::monostate{});
        else
            cells.emplace_back(std::in_place_type<std::string>, f);
    }
};

// Pass 1 over the records `tok` is at, to the end of its text, into `numbers` (one per column,
// each reserved for `rows_hint` rows): each column's numbers until a field that is not one,
// from there on its cells as written. The rows read.
std::size_t read_numbers(Tokenizer& at, std::size_t rows_hint, std::vector<NumberColumn>& columns) {
    Tokenizer tok = at;  // a copy of our own, which the loop keeps in registers
    const std::size_t width = columns.size();
    std::size_t rows = 0;
    std::int64_t iv = 0;
    double dv = 0;
    std::string_view f;
    NumberColumn* const numbers = columns.data();  // not reloaded after every value added
    while (tok.start_record()) {
        std::size_t col = 0;
        bool last = false;
        while (!last) {
            if (col >= width) {
                last = tok.next_field(f);
                ++col;
                continue;
            }
            NumberColumn& n = numbers[col++];
            if (n.text) {
                last = tok.next_field(f);
                n.add_text(f);
                continue;
            }
            FieldKind kind;
            last = tok.next_number_field(f, kind, iv, dv);
            if (kind == FieldKind::Text) kind = classify(f, iv, dv);
            switch (kind) {
                case FieldKind::Empty:
                    n.to_real();
                    n.reals.push_back(std::numeric_limits<double>::quiet_NaN());
                    break;
                case FieldKind::Integer:
                    if (n.real)
                        n.reals.push_back(static_cast<double>(iv));
                    else
                        n.ints.push_back(iv);
                    break;
                case FieldKind::Real:
                    n.to_real();
                    n.reals.push_back(dv);
                    break;
                case FieldKind::Text:
                    n.to_text(rows, rows_hint);
                    n.add_text(f);
                    break;
            }
        }
        if (col != width) ragged(tok.record_line(), col, width);
        ++rows;
    }
    at = tok;
    return rows;
}

// Pass 2, only for the text columns whose cells do not start at the first row: the cells above
// that row as written (every row where the column held only numbers).
void read_heads(std::string_view body, char sep, std::vector<NumberColumn>& columns) {
    const std::size_t width = columns.size();
    std::size_t head_rows = 0;
    for (const NumberColumn& n : columns) {
        if (n.text) head_rows = std::max(head_rows, n.text_from);
    }
    if (head_rows == 0) return;
    std::vector<std::vector<Cell>> heads(width);
    std::string scratch;
    Tokenizer tok(body, sep, scratch);
    for (std::size_t r = 0; r < head_rows && tok.start_record(); ++r) {
        read_record(tok, width, [&](std::size_t c, std::string_view f) {
            const NumberColumn& n = columns[c];
            if (!n.text || r >= n.text_from) return;
            if (f.empty())
                heads[c].emplace_back(std::monostate{});
            else
                heads[c].emplace_back(std::in_place_type<std::string>, f);
        });
    }
    for (std::size_t c = 0; c < width; ++c) {
        if (heads[c].empty()) continue;
        std::vector<Cell>& cells = columns[c].cells;
        heads[c].reserve(heads[c].size() + cells.size());
        std::move(cells.begin(), cells.end(), std::back_inserter(heads[c]));
        cells = std::move(heads[c]);
    }
}

// The table of the columns read, named from the header: a column that held text, or no rows,
// is Mixed; one that held a real or an empty field is Real; the others are Integer.
DoseTable make_table(std::vector<NumberColumn> numbers, std::size_t rows,
                     const std::vector<std::string>& names) {
    DoseTable table;
    for (std::size_t c = 0; c < numbers.size(); ++c) {
        NumberColumn& n = numbers[c];
        Column col;
        col.name = names[c];
        if (rows == 0 || n.text) {
            col.kind = ColumnKind::Mixed;
            col.cells = std::move(n.cells);
        } else if (n.real) {
            col.kind = ColumnKind::Real;
            col.reals = std::move(n.reals);
        } else {
            col.kind = ColumnKind::Integer;
            col.ints = std::move(n.ints);
        }
        table.add_column(std::move(col));
    }
    return table;
}

DoseTable parse_csv(std::string_view bytes) {
    const ByteCensus census = check_not_binary(bytes);
    // The text as UTF-8 without a byte-order mark: the bytes themselves unless they are not
    // UTF-8, then read as Windows-1252.
    bytes = without_bom(bytes);
    std::string decoded;
    if (!census.utf8) decoded = windows1252_to_utf8(bytes);
    std::string_view text = census.utf8 ? bytes : std::string_view(decoded);
    text = without_eof_marks(text);
    const char sep = detect_separator(text);

    std::string scratch;
    Tokenizer tok(text, sep, scratch);
    if (!tok.start_record()) throw ReadError("The file is empty.");
    const std::vector<std::string> names = read_header(tok);
    const std::size_t width = names.size();
    const std::string_view body(
        tok.position(), static_cast<std::size_t>(text.data() + text.size() - tok.position()));
    // rows cannot outnumber the line ends, nor the bytes over the row's least width
    const std::size_t rows_hint = std::min(census.line_feeds + 1, body.size() / width + 1);
    std::vector<NumberColumn> numbers(width);
    for (NumberColumn& n : numbers) n.ints.reserve(rows_hint);
    const std::size_t rows = read_numbers(tok, rows_hint, numbers);
    read_heads(body, sep, numbers);
    return make_table(std::move(numbers), rows, names);
}

// Refuses a file larger than its first 64 KB from those bytes when they alone show that it is
// no text table (check_head_not_binary), so that such a file is not read whole first. The file
// is then back at its start.
void check_head(const InputFile& in, const std::string& path) {
    constexpr std::size_t kHead = std::size_t{1} << 16;
    if (in.size <= kHead) return;
    const std::unique_ptr<char[]> buf(new char[kHead]);
    const std::size_t got = read_input(in, buf.get(), kHead, path);
    rewind_input(in, path);
    check_head_not_binary(std::string_view(buf.get(), got), in.size);
}

}  // namespace

DoseTable read_csv_text(const std::string& bytes) { return parse_csv(bytes); }

DoseTable read_csv(const std::string& path) {
    const InputFile in = open_input_file(path);
    check_head(in, path);
    const FileBytes bytes = read_file_bytes(in, path);
    return parse_csv(bytes.view());
}

}  // namespace tovarin
