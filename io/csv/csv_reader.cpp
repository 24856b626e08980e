// CSV intake: RFC 4180 fields, a header row, and one column kind per column inferred from
// its cells. One look over the bytes checks that they are text, whether they are UTF-8 and
// counts the line ends; one pass then parses the numbers straight into each column's array
// (reserved from that count), the plain ones as their digits are found; a second pass, only
// when a column turns text below its first row, reads that column's cells above as written.
// A large file is read in pieces through one small buffer when it can be, so that its bytes
// need no memory of their own. A large table costs little more than its numbers.

#include "io/csv/csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "io/csv/csv_tokenizer.h"
#include "io/text/text_decoding.h"
#include "platform/input_file.h"
#include "platform/read_error.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

using csv::classify;
using csv::FieldKind;
using csv::is_blank;
using csv::PieceEndsInField;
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

// Rejects `size` bytes whose census shows binary data.
void check_census(const ByteCensus& census, std::size_t size) {
    if (census.nul) throw ReadError("The file is not a text table (it holds binary data).");
    if (census.controls * 100 > size) {
        throw ReadError("The file is not a text table (it holds binary data).");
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
    // in stretches on the worker threads when the file is large (the counts add up the same;
    // no stretch splits a UTF-8 sequence)
    constexpr std::size_t kStretch = 1 << 16;
    ByteCensus census;
    const std::size_t stretches = (bytes.size() + kStretch - 1) / kStretch;
    if (stretches > 4 && worker_threads() > 1) {
        std::vector<std::size_t> starts(stretches + 1, bytes.size());
        for (std::size_t k = 0; k < stretches; ++k)
            starts[k] = k == 0 ? 0 : sequence_start(bytes, k * kStretch);
        std::vector<ByteCensus> parts(stretches);
        for_each_index(stretches, [&](std::size_t k) {
            if (starts[k] < starts[k + 1])
                parts[k] = take_census(bytes.substr(starts[k], starts[k + 1] - starts[k]));
        });
        for (const ByteCensus& part : parts) census.add(part);
    } else {
        census = take_census(bytes);
    }
    check_census(census, bytes.size());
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

}  // namespace

namespace {

// The records of one stretch of the text, read into a column each.
struct Block {
    std::vector<NumberColumn> numbers;
    std::size_t rows = 0;
};

// Room in `b` for the rows of a stretch of `bytes` bytes and `line_feeds` line feeds: rows
// cannot outnumber the line ends, nor the bytes over the row's least width. The rows expected.
std::size_t start_block(std::size_t bytes, std::size_t line_feeds, std::size_t width, Block& b) {
    const std::size_t rows_hint = std::min(line_feeds + 1, bytes / width + 1);
    b.numbers.assign(width, NumberColumn{});
    for (NumberColumn& n : b.numbers) n.ints.reserve(rows_hint);
    return rows_hint;
}

// Pass 1 over the records `tok` is at, to the end of its text, into `b` (started with
// start_block, and holding the rows before): each column's numbers until a field that is not
// one, from there on its cells as written.
void read_numbers(Tokenizer& at, std::size_t width, std::size_t rows_hint, Block& b) {
    Tokenizer tok = at;  // a copy of our own, which the loop keeps in registers
    std::size_t rows = b.rows;
    std::int64_t iv = 0;
    double dv = 0;
    std::string_view f;
    NumberColumn* const numbers = b.numbers.data();  // not reloaded after every value added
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
    b.rows = rows;
}

// Pass 2, only for the text columns whose cells do not start at the stretch's first row: the
// cells above that row as written (every row where the column held only numbers here).
void read_heads(std::string_view stretch, char sep, std::size_t width,
                const std::vector<bool>& text_column, Block& b) {
    std::size_t head_rows = 0;
    for (std::size_t c = 0; c < width; ++c) {
        NumberColumn& n = b.numbers[c];
        if (!text_column[c]) continue;
        if (!n.text) n.to_text(b.rows, 0);
        head_rows = std::max(head_rows, n.text_from);
    }
    if (head_rows == 0) return;
    std::vector<std::vector<Cell>> heads(width);
    std::string scratch;
    Tokenizer tok(stretch, sep, scratch);
    for (std::size_t r = 0; r < head_rows && tok.start_record(); ++r) {
        read_record(tok, width, [&](std::size_t c, std::string_view f) {
            const NumberColumn& n = b.numbers[c];
            if (!n.text || r >= n.text_from) return;
            if (f.empty())
                heads[c].emplace_back(std::monostate{});
            else
                heads[c].emplace_back(std::in_place_type<std::string>, f);
        });
    }
    for (std::size_t c = 0; c < width; ++c) {
        if (heads[c].empty()) continue;
        std::vector<Cell>& cells = b.numbers[c].cells;
        heads[c].reserve(heads[c].size() + cells.size());
        std::move(cells.begin(), cells.end(), std::back_inserter(heads[c]));
        cells = std::move(heads[c]);
    }
}

// Moves block `k`'s values of column `c` to `out` (at its full size) from `offset` on.
template <class T>
void join(std::vector<Block>& blocks, std::size_t k, std::size_t c, std::size_t offset,
          std::vector<T> NumberColumn::*values, std::vector<T>& out) {
    std::vector<T>& part = blocks[k].numbers[c].*values;
    std::move(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    std::vector<T>().swap(part);
}

// A large body without quotes read as stretches of whole lines on the worker threads (line
// ends then always end records). False when it is not, or when a stretch cannot be read: the
// caller then reads it in one go, which reports the first fault with its line.
bool read_blocks(std::string_view body, char sep, std::size_t width, std::vector<Block>& blocks,
                 std::vector<bool>& text_column) {
    constexpr std::size_t kLeast = 256 * 1024, kStretch = 64 * 1024;
    const auto threads = static_cast<std::size_t>(worker_threads());
    if (threads <= 1 || body.size() < kLeast || body.find('"') != std::string_view::npos)
        return false;
    const std::size_t wanted = std::min(threads * 2, body.size() / kStretch);
    std::vector<std::string_view> stretches;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= wanted && from < body.size(); ++k) {
        std::size_t to = k == wanted ? body.size() : body.size() / wanted * k;
        if (to < from) to = from;
        to = std::min(body.find('\n', to), body.size());
        if (to < body.size()) ++to;  // the line end closes its stretch
        stretches.push_back(body.substr(from, to - from));
        from = to;
    }
    if (stretches.size() < 2) return false;
    blocks.assign(stretches.size(), Block{});
    std::vector<char> failed(stretches.size(), 0);
    for_each_index(stretches.size(), [&](std::size_t k) {
        try {
            std::string scratch;
            Tokenizer tok(stretches[k], sep, scratch);
            const auto line_feeds = static_cast<std::size_t>(
                std::count(stretches[k].begin(), stretches[k].end(), '\n'));
            const std::size_t rows_hint =
                start_block(stretches[k].size(), line_feeds, width, blocks[k]);
            read_numbers(tok, width, rows_hint, blocks[k]);
        } catch (const ReadError&) {
            failed[k] = 1;
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
    for (std::size_t c = 0; c < width; ++c) {
        bool text = false;
        for (const Block& b : blocks) text = text || b.numbers[c].text;
        text_column[c] = text;
    }
    // the heads on the worker threads only when some stretch has cells above to read
    bool heads = false;
    for (const Block& b : blocks) {
        for (std::size_t c = 0; c < width; ++c) {
            const NumberColumn& n = b.numbers[c];
            heads = heads || (text_column[c] && (n.text ? n.text_from > 0 : b.rows > 0));
        }
    }
    auto read_heads_of = [&](std::size_t k) {
        read_heads(stretches[k], sep, width, text_column, blocks[k]);
    };
    if (heads) {
        for_each_index(stretches.size(), read_heads_of);
    } else {
        for (std::size_t k = 0; k < stretches.size(); ++k) read_heads_of(k);
    }
    return true;
}

// The table's columns from the blocks, read in order, and which columns hold text.
std::vector<Column> join_blocks(std::vector<Block>& blocks, const std::vector<bool>& text_column) {
    const std::size_t width = text_column.size();
    std::size_t rows = 0;
    for (const Block& b : blocks) rows += b.rows;
    std::vector<Column> cols(width);
    for (std::size_t c = 0; c < width; ++c) {
        Column& col = cols[c];
        bool real = false;
        for (const Block& b : blocks) real = real || b.numbers[c].real;
        if (rows == 0 || text_column[c]) {
            col.kind = ColumnKind::Mixed;
        } else if (real) {
            for (Block& b : blocks) b.numbers[c].to_real();
            col.kind = ColumnKind::Real;
        } else {
            col.kind = ColumnKind::Integer;
        }
    }
    if (blocks.size() == 1) {
        for (std::size_t c = 0; c < width; ++c) {
            NumberColumn& n = blocks[0].numbers[c];
            if (cols[c].kind == ColumnKind::Mixed)
                cols[c].cells = std::move(n.cells);
            else if (cols[c].kind == ColumnKind::Real)
                cols[c].reals = std::move(n.reals);
            else
                cols[c].ints = std::move(n.ints);
        }
    } else {
        // every column's array made at its full size, then each block's values moved to
        // their place on the worker threads, all columns at once
        for (Column& col : cols) {
            if (col.kind == ColumnKind::Mixed)
                col.cells.resize(rows);
            else if (col.kind == ColumnKind::Real)
                col.reals.resize(rows);
            else
                col.ints.resize(rows);
        }
        // where each block's rows start (blocks hold as many values as rows in every column)
        std::vector<std::size_t> offset(blocks.size(), 0);
        for (std::size_t k = 1; k < blocks.size(); ++k)
            offset[k] = offset[k - 1] + blocks[k - 1].rows;
        for_each_index(width * blocks.size(), [&](std::size_t i) {
            const std::size_t c = i / blocks.size(), k = i % blocks.size();
            Column& col = cols[c];
            if (col.kind == ColumnKind::Mixed)
                join(blocks, k, c, offset[k], &NumberColumn::cells, col.cells);
            else if (col.kind == ColumnKind::Real)
                join(blocks, k, c, offset[k], &NumberColumn::reals, col.reals);
            else
                join(blocks, k, c, offset[k], &NumberColumn::ints, col.ints);
        });
    }
    return cols;
}

DoseTable make_table(std::vector<Column> cols, const std::vector<std::string>& names) {
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c].name = names[c];
    DoseTable table;
    for (auto& c : cols) table.add_column(std::move(c));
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

    // Pass 1: header, row count and column kinds.
    std::string scratch;
    Tokenizer tok(text, sep, scratch);
    if (!tok.start_record()) throw ReadError("The file is empty.");
    const std::vector<std::string> names = read_header(tok);
    const std::size_t width = names.size();
    const std::string_view body(
        tok.position(), static_cast<std::size_t>(text.data() + text.size() - tok.position()));
    std::vector<Block> blocks;
    std::vector<bool> text_column(width);
    if (!read_blocks(body, sep, width, blocks, text_column)) {
        // one block, read in order on from the header: reported line numbers count from the
        // file's first line
        blocks.assign(1, Block{});
        const std::size_t rows_hint = start_block(body.size(), census.line_feeds, width, blocks[0]);
        read_numbers(tok, width, rows_hint, blocks[0]);
        for (std::size_t c = 0; c < width; ++c) text_column[c] = blocks[0].numbers[c].text;
        read_heads(body, sep, width, text_column, blocks[0]);
    }

    return make_table(join_blocks(blocks, text_column), names);
}

// A large file read in pieces through one buffer, so that its bytes never need memory of their
// own (each new page of memory costs more than reading the file twice): a first pass takes the
// census, a second reads the records, a piece of whole lines at a time. Only a UTF-8 file whose
// pieces end in line feeds outside quoted fields, and whose text columns hold text from their
// first row: for any other, nothing (the caller then reads the file whole). Errors are those
// of reading the file whole.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// The bytes at the end of `bytes` that start a UTF-8 sequence they do not finish.
std::size_t unfinished_sequence(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: its start is further back
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

std::optional<DoseTable> read_in_pieces(const InputFile& in, const std::string& path) {
    const std::unique_ptr<char[]> buf(new char[kPiece]);
    // pass 1: the census, each piece ending where a UTF-8 sequence starts
    ByteCensus census;
    std::size_t total = 0, kept = 0;
    for (bool first = true;; first = false) {
        const std::size_t got = read_input(in, buf.get() + kept, kPiece - kept, path);
        const std::string_view piece(buf.get(), kept + got);
        if (first) check_not_utf16(piece);
        total += got;
        const std::size_t keep = got == 0 ? 0 : unfinished_sequence(piece);
        census.add(take_census(piece.substr(0, piece.size() - keep)));
        std::memmove(buf.get(), buf.get() + piece.size() - keep, keep);
        kept = keep;
        if (got == 0) break;
    }
    check_census(census, total);
    if (!census.utf8) return std::nullopt;

    // pass 2: the header and the records, a piece of whole lines at a time
    rewind_input(in, path);
    std::string scratch;
    std::vector<std::string> names;
    Block block;
    std::size_t rows_hint = 0, line = 1, read = 0;
    char sep = ',';
    kept = 0;
    for (bool first = true;; first = false) {
        const std::size_t got = read_input(in, buf.get() + kept, kPiece - kept, path);
        read += got;
        std::string_view text(buf.get(), kept + got);
        if (first) {
            if (text.size() < 3) return std::nullopt;  // too short to tell a byte-order mark
            text = without_bom(text);
        }
        // whole lines; at the end of the file the rest, but a trailing end-of-file mark
        std::size_t lines = text.size();
        if (got == 0) {
            lines = without_eof_marks(text).size();
        } else {
            lines = text.rfind('\n');
            if (lines == std::string_view::npos) return std::nullopt;
            ++lines;
        }
        if (first) sep = detect_separator(text.substr(0, lines));
        Tokenizer tok(text.substr(0, lines), sep, scratch, line, got != 0);
        try {
            if (first) {
                if (!tok.start_record()) return std::nullopt;
                names = read_header(tok);
                const auto header = static_cast<std::size_t>(tok.position() - buf.get());
                rows_hint = start_block(total - header, census.line_feeds, names.size(), block);
            }
            read_numbers(tok, names.size(), rows_hint, block);
        } catch (const PieceEndsInField&) {
            return std::nullopt;  // a field with line feeds across pieces
        }
        line = tok.line();
        if (got == 0) break;
        kept = text.size() - lines;
        std::memmove(buf.get(), text.data() + lines, kept);
    }
    if (read != total) throw ReadError(changed_while_read_text(path));  // between the passes
    check_unchanged(in, total, path);
    std::vector<bool> text_column(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        const NumberColumn& n = block.numbers[c];
        if (n.text && n.text_from > 0) return std::nullopt;  // cells above it to read again
        text_column[c] = n.text;
    }
    std::vector<Block> blocks(1);
    blocks[0] = std::move(block);
    return make_table(join_blocks(blocks, text_column), names);
}

// A look at the first piece of a file larger than one: the file is refused there when that
// piece shows it is no text table (check_head_not_binary); otherwise whether the piece holds a
// quote (a file whose texts are quoted from its header on, which is not read in stretches on
// the worker threads). The file is then back at its start.
bool quoted_from_start(const InputFile& in, const std::string& path) {
    const std::unique_ptr<char[]> buf(new char[kPiece]);
    const std::size_t got = read_input(in, buf.get(), kPiece, path);
    rewind_input(in, path);
    check_head_not_binary(std::string_view(buf.get(), got), in.size);
    return std::memchr(buf.get(), '"', got) != nullptr;
}

}  // namespace

DoseTable read_csv_text(const std::string& bytes) { return parse_csv(bytes); }

DoseTable read_csv(const std::string& path) {
    try {
        const InputFile in = open_input_file(path);
        const bool quoted = in.size > kPiece && quoted_from_start(in, path);
        if (in.size > 4 * kPiece && (worker_threads() <= 1 || quoted)) {
            if (std::optional<DoseTable> table = read_in_pieces(in, path)) return std::move(*table);
            rewind_input(in, path);
        }
        const FileBytes bytes = read_file_bytes(in, path);
        return parse_csv(bytes.view());
    } catch (const ReadError& e) {
        throw ReadError(naming_file(e.what(), path));
    } catch (const std::bad_alloc&) {
        throw ReadError(out_of_memory_text(path));
    } catch (const std::length_error&) {
        throw ReadError(out_of_memory_text(path));
    }
}

}  // namespace tovarin
