#pragma once
// The record layer of a BIFF5/BIFF8 workbook stream: records walked one by one, a record's
// data read together with the CONTINUE records that carry its overflow, and the string forms
// stored in them. Nothing here reads outside the stream it is given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

enum : std::uint16_t {
    kBiffFormula = 0x0006,
    kBiffEof = 0x000A,
    kBiffDateMode = 0x0022,
    kBiffFilePass = 0x002F,
    kBiffContinue = 0x003C,
    kBiffCodePage = 0x0042,
    kBiffBoundSheet = 0x0085,
    kBiffMulRk = 0x00BD,
    kBiffRString = 0x00D6,
    kBiffXf = 0x00E0,
    kBiffSst = 0x00FC,
    kBiffLabelSst = 0x00FD,
    kBiffNumber = 0x0203,
    kBiffLabel = 0x0204,
    kBiffBoolErr = 0x0205,
    kBiffString = 0x0207,
    kBiffRk = 0x027E,
    kBiffFormat = 0x041E,
    kBiffBof = 0x0809,
};

struct BiffRecord {
    std::uint16_t id = 0;
    std::size_t at = 0;  // offset of the record's header in the stream
    std::string_view data;
};

class BiffWalker {
  public:
    explicit BiffWalker(std::string_view stream, std::size_t from = 0) : s_(stream), pos_(from) {}

    // The next record; false at the end of the stream or of the data in it (zeros after the
    // last record). A record that runs past the end throws ReadError.
    bool next(BiffRecord& r);
    // The data of the CONTINUE records right after the last record read, which are consumed.
    std::vector<std::string_view> continues();

  private:
    std::string_view s_;
    std::size_t pos_;
};

// The data of one record and its CONTINUE records, read as one sequence of bytes, except
// that character data split across records starts each new record with an options byte.
class BiffPieces {
  public:
    explicit BiffPieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

    bool at_end();
    // False, with nothing read, when the bytes run out.
    bool u8(std::uint8_t& v);
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    // Skips up to `n` bytes; false when fewer were left.
    bool skip(std::size_t n);
    // `count` characters, one or two bytes each as bit 0 of `options` says, appended as
    // UTF-16; false when the bytes ran out first (what was there is appended).
    bool chars(std::size_t count, std::uint8_t options, std::u16string& out);
    // `n` bytes as they are, across record boundaries (BIFF5 text).
    bool raw(std::size_t n, std::string& out);

  private:
    bool byte(std::uint8_t& v);
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0, at_ = 0;
};

// The string forms of BIFF8: a length (8 or 16 bits), an options byte, optional counts of
// formatting runs and phonetic data, the characters, then the runs and phonetic data (skipped).
// False when the bytes ran out (what was read is kept in `out`).
bool biff8_string(BiffPieces& p, bool long_length, std::string& out);

// A BIFF5 byte string: a length (8 or 16 bits) and that many bytes, decoded from `code_page`.
// Throws ReadError when the text is in a code page that cannot be decoded.
bool biff5_string(BiffPieces& p, bool long_length, std::uint16_t code_page, std::string& out);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace tovarin
