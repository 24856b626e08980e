#include "io/xls/xls_records.h"

#include "io/text/byte_codec.h"
#include "io/text/code_pages.h"
#include "platform/read_error.h"

namespace tovarin {

bool BiffWalker::next(BiffRecord& r) {
    if (pos_ >= s_.size()) return false;
    if (s_.size() - pos_ < 4) {
        if (s_.substr(pos_).find_first_not_of('\0') == std::string_view::npos) return false;
        throw ReadError("the workbook stream is damaged (it ends inside a record header)");
    }
    const std::size_t len = bytes::u16(s_, pos_ + 2);
    // No record has type 0: zeros are the padding some writers put after the last sheet.
    if (bytes::u16(s_, pos_) == 0 && len == 0) return false;
    if (s_.size() - pos_ - 4 < len)
        throw ReadError("the workbook stream is damaged (a record is cut short)");
    r.id = bytes::u16(s_, pos_);
    r.at = pos_;
    r.data = s_.substr(pos_ + 4, len);
    pos_ += 4 + len;
    return true;
}

std::vector<std::string_view> BiffWalker::continues() {
    std::vector<std::string_view> out;
    while (s_.size() - pos_ >= 4 && bytes::u16(s_, pos_) == kBiffContinue) {
        const std::size_t len = bytes::u16(s_, pos_ + 2);
        if (s_.size() - pos_ - 4 < len) break;  // left for next() to report
        out.push_back(s_.substr(pos_ + 4, len));
        pos_ += 4 + len;
    }
    return out;
}

bool BiffPieces::at_end() {
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
        ++piece_;
        at_ = 0;
    }
    return piece_ >= pieces_.size();
}

bool BiffPieces::byte(std::uint8_t& v) {
    if (at_end()) return false;
    v = static_cast<std::uint8_t>(pieces_[piece_][at_++]);
    return true;
}

bool BiffPieces::u8(std::uint8_t& v) { return byte(v); }

bool BiffPieces::u16(std::uint16_t& v) {
    const auto keep_piece = piece_, keep_at = at_;
    std::uint8_t lo, hi;
    if (!byte(lo) || !byte(hi)) {
        piece_ = keep_piece, at_ = keep_at;
        return false;
    }
    v = static_cast<std::uint16_t>(lo | hi << 8);
    return true;
}

bool BiffPieces::u32(std::uint32_t& v) {
    const auto keep_piece = piece_, keep_at = at_;
    std::uint16_t lo, hi;
    if (!u16(lo) || !u16(hi)) {
        piece_ = keep_piece, at_ = keep_at;
        return false;
    }
    v = static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16;
    return true;
}

bool BiffPieces::skip(std::size_t n) {
    while (n > 0) {
        if (at_end()) return false;
        const std::size_t step = std::min(n, pieces_[piece_].size() - at_);
        at_ += step;
        n -= step;
    }
    return true;
}

bool BiffPieces::raw(std::size_t n, std::string& out) {
    while (n > 0) {
        if (at_end()) return false;
        const std::size_t step = std::min(n, pieces_[piece_].size() - at_);
        out.append(pieces_[piece_].substr(at_, step));
        at_ += step;
        n -= step;
    }
    return true;
}

bool BiffPieces::chars(std::size_t count, std::uint8_t options, std::u16string& out) {
    bool wide = options & 1;
    while (count > 0) {
        if (piece_ >= pieces_.size()) return false;
        const std::string_view p = pieces_[piece_];
        const std::size_t step = wide ? 2 : 1;
        while (count > 0 && p.size() - at_ >= step) {
            out +=
                wide ? char16_t(bytes::u16(p, at_)) : char16_t(static_cast<unsigned char>(p[at_]));
            at_ += step;
            --count;
        }
        if (count == 0) break;
        // The characters go on in the next record, which starts with its own options byte
        // (a half character left at the end of this one is dropped).
        if (++piece_ >= pieces_.size()) return false;
        at_ = 0;
        std::uint8_t next_options;
        if (!byte(next_options)) return false;
        wide = next_options & 1;
    }
    return true;
}

bool biff8_string(BiffPieces& p, bool long_length, std::string& out) {
    std::uint16_t count = 0;
    if (long_length) {
        if (!p.u16(count)) return false;
    } else {
        std::uint8_t c;
        if (!p.u8(c)) return false;
        count = c;
    }
    std::uint8_t options = 0;
    if (!p.u8(options)) return false;
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;
    if ((options & 0x08) && !p.u16(runs)) return false;
    if ((options & 0x04) && !p.u32(phonetic)) return false;
    std::u16string units;
    const bool whole = p.chars(count, options, units);
    out = utf16_to_utf8(units);
    return whole && p.skip(std::size_t{runs} * 4) && p.skip(phonetic);
}

bool biff5_string(BiffPieces& p, bool long_length, std::uint16_t code_page, std::string& out) {
    std::size_t count = 0;
    if (long_length) {
        std::uint16_t c;
        if (!p.u16(c)) return false;
        count = c;
    } else {
        std::uint8_t c;
        if (!p.u8(c)) return false;
        count = c;
    }
    std::string raw;
    const bool whole = p.raw(count, raw);
    auto text = code_page_to_utf8(raw, code_page);
    if (!text)
        throw ReadError("the workbook's text is in code page " + std::to_string(code_page) +
                        ", which this program cannot read");
    out = std::move(*text);
    return whole;
}

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        bytes::append_utf8(out, cp);
    }
    return out;
}

}  // namespace tovarin
