#pragma once
// A quick reader for the plain rows that make up nearly every worksheet's sheetData:
// <row r="N" ...><c r="A1" s="3" t="s"><v>12</v></c>...</row>, numbers, shared strings and
// inline strings of one plain ASCII text (<is><t>label</t></is>), no entities, comments, line
// ends or other elements. It reads a stretch of such rows without
// the general XML scanner, so stretches can be read on several threads; it stops at the first
// row it does not know (or at </sheetData>), which the general scanner then reads from there.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tovarin {

// One cell value of a plain row: a number, an index into the shared strings or an inline text.
struct PlainCell {
    static constexpr std::uint32_t kNumber = 0xFFFFFFFFu;
    static constexpr std::uint32_t kInline = 0xFFFFFFFEu;
    std::uint32_t row, col;
    std::uint32_t shared;  // kNumber for a number, kInline for an inline text
    // An inline text: where it stands in the text read and how long it is, as written.
    std::uint32_t text_at, text_size;
    // The cell's s attribute as the general reader takes it (a larger one names no format
    // either).
    std::uint32_t style;
    double number;
};

struct PlainRows {
    std::vector<PlainCell> cells;  // in the order given, rows complete
    std::size_t end = 0;           // where the first row not read (or anything else) starts
    bool any_row = false;          // a whole row was read
    std::uint32_t last_row = 0;    // the sheet row of the last cell or row read (zero-based)
};

// Reads whole rows from the start of `text` into `out` (its cells replaced). A shared string
// index must be below `shared_count`; a value the general reader would refuse ends the
// stretch before its row.
void read_plain_rows(std::string_view text, std::size_t shared_count, PlainRows& out);

}  // namespace tovarin
