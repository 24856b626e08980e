#pragma once
// A JSON document written piece by piece to a stream: two-space indentation, objects and
// arrays of containers one item a line, arrays of plain values on one line.

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// Shortest text that reads back to the same finite double: fixed notation for exponents
// -4..15 ("0.1", "2.0"), otherwise "1e-05", "1.2345678901234568e+17".
void append_real(std::string& out, double v);
// The same written at `out`, which has room for REAL_CHARS; returns the end.
inline constexpr std::size_t REAL_CHARS = 32;
char* write_real(char* out, double v);

class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& os);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();

    void begin_object();
    void end_object();
    // `one_line`: the items are plain values, written "[1, 2]".
    void begin_array(bool one_line);
    void end_array();
    // The name of the object's next value.
    JsonWriter& key(std::string_view name);

    void null();
    void value(bool b);
    void value(int v) { value(static_cast<std::int64_t>(v)); }
    void value(std::int64_t v);
    void value(std::uint64_t v);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    // A real: null for NaN, "inf"/"-inf" for infinities.
    void real(double v);
    // An array of plain strings, on one line.
    void strings(const std::vector<std::string>& items);

    // Ends the document with a newline and hands the text to the stream.
    void finish();

  private:
    struct Level {
        bool object;
        bool one_line;
        bool empty = true;
    };
    void before_value();
    void open_item();
    void close(char bracket);
    void write_string(std::string_view text);
    void write_text(std::string_view text);
    void flush();
    // Room for `n` more characters in the buffer (n at most LONG_TEXT).
    void reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - pos_) < n) flush();
    }
    void put(char c) { *pos_++ = c; }
    void put(std::string_view s) {
        std::memcpy(pos_, s.data(), s.size());
        pos_ += s.size();
    }
    void pad(std::size_t depth) {
        reserve(depth * 2 + 2);
        std::memset(pos_, ' ', depth * 2);
        pos_ += depth * 2;
    }

    static constexpr std::size_t CAPACITY = std::size_t{1} << 16;
    // Texts longer than this go to the stream directly.
    static constexpr std::size_t LONG_TEXT = CAPACITY / 4;

    // The text goes through this buffer to the stream.
    std::ostream* os_;
    std::unique_ptr<char[]> buf_;
    char* begin_;
    char* end_;
    char* pos_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace tovarin
