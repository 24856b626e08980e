#include "cli/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace tovarin {

char* write_real(char* out, double v) {
    // Shortest round-trip digits, read off the scientific form "d.ddde+XX".
    char sci[REAL_CHARS];
    const char* end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
    const char* p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    // "d", or "d.ddd", then "e+XX" or "e-XXX"
    char digits[24];
    digits[0] = *p;
    int nd = 1;
    const char* e = p + 1;
    if (*e == '.') {
        e = std::find(e, end, 'e');
        nd += static_cast<int>(e - (p + 2));
        std::memcpy(digits + 1, p + 2, static_cast<std::size_t>(nd - 1));
    }
    int exponent = 0;
    for (const char* q = e + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
    if (e[1] == '-') exponent = -exponent;
    const auto copy = [&out](const char* from, int n) {
        std::memcpy(out, from, static_cast<std::size_t>(n));
        out += n;
    };
    const auto zeros = [&out](int n) {
        std::memset(out, '0', static_cast<std::size_t>(n));
        out += n;
    };

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            copy("0.", 2);
            zeros(-exponent - 1);
            copy(digits, nd);
        } else if (exponent + 1 >= nd) {
            copy(digits, nd);
            zeros(exponent + 1 - nd);
            copy(".0", 2);
        } else {
            copy(digits, exponent + 1);
            *out++ = '.';
            copy(digits + exponent + 1, nd - exponent - 1);
        }
        return out;
    }
    *out++ = digits[0];
    if (nd > 1) {
        *out++ = '.';
        copy(digits + 1, nd - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

void append_real(std::string& out, double v) {
    char text[REAL_CHARS];
    out.append(text, write_real(text, v));
}

JsonWriter::JsonWriter(std::ostream& os) : os_(&os), buf_(new char[CAPACITY]) {
    begin_ = pos_ = buf_.get();
    end_ = begin_ + CAPACITY;
}

JsonWriter::~JsonWriter() { flush(); }

void JsonWriter::begin_object() {
    before_value();
    reserve(1);
    put('{');
    levels_.push_back({true, false});
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array(bool one_line) {
    before_value();
    reserve(1);
    put('[');
    levels_.push_back({false, one_line});
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.one_line) {
        reserve(1);
        put('\n');
        pad(levels_.size());
    }
    reserve(1);
    put(bracket);
}

// The separator and indentation before an object's key or an array's item.
void JsonWriter::open_item() {
    Level& level = levels_.back();
    reserve(2);
    if (level.one_line) {
        if (!level.empty) put(", ");
    } else {
        put(level.empty ? "\n" : ",\n");
        pad(levels_.size());
    }
    level.empty = false;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    open_item();
    write_string(name);
    reserve(2);
    put(": ");
    after_key_ = true;
    return *this;
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!levels_.empty()) open_item();
}

void JsonWriter::null() {
    before_value();
    reserve(4);
    put("null");
}

void JsonWriter::value(bool b) {
    before_value();
    reserve(5);
    put(b ? "true" : "false");
}

void JsonWriter::value(std::int64_t v) {
    before_value();
    reserve(24);
    pos_ = std::to_chars(pos_, pos_ + 24, v).ptr;
}

void JsonWriter::value(std::uint64_t v) {
    before_value();
    reserve(24);
    pos_ = std::to_chars(pos_, pos_ + 24, v).ptr;
}

void JsonWriter::value(std::string_view text) {
    before_value();
    write_string(text);
}

void JsonWriter::real(double v) {
    if (std::isnan(v)) return null();
    if (std::isinf(v)) return value(v > 0 ? "inf" : "-inf");
    before_value();
    reserve(REAL_CHARS);
    pos_ = write_real(pos_, v);
}

void JsonWriter::strings(const std::vector<std::string>& items) {
    begin_array(true);
    for (const std::string& s : items) value(s);
    end_array();
}

// Printable ASCII without quotes or backslashes goes as it is, the rest through the library's
// escaping (UTF-8 kept, invalid bytes replaced).
void JsonWriter::write_string(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        const std::string escaped =
            nlohmann::json(std::string(text))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return write_text(escaped);
    }
    reserve(1);
    put('"');
    write_text(text);
    reserve(1);
    put('"');
}

void JsonWriter::write_text(std::string_view text) {
    if (text.size() > LONG_TEXT) {
        flush();
        os_->write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    reserve(text.size());
    put(text);
}

void JsonWriter::finish() {
    reserve(1);
    put('\n');
    flush();
}

void JsonWriter::flush() {
    os_->write(begin_, pos_ - begin_);
    pos_ = begin_;
}

}  // namespace tovarin
