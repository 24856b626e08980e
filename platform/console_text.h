#pragma once
// Text for the user's console and for a debugger. A Windows console shows UTF-16 written
// with WriteConsoleW, whatever its code page; a file or a pipe gets the UTF-8 bytes as they
// are, as does every terminal elsewhere.

#include <cstdio>
#include <string>
#include <string_view>

namespace tovarin {

// UTF-8 to UTF-16 a piece at a time: a sequence cut between two pieces is completed by the
// next one, and a byte that starts no valid sequence stands as U+FFFD.
class Utf8Decoder {
  public:
    std::u16string feed(std::string_view bytes);
    // What an unfinished sequence left at the end becomes (U+FFFD), and a fresh start.
    std::u16string finish();

  private:
    std::string pending_;
};

// True when `file` is a Windows console; never elsewhere.
bool is_console(std::FILE* file);

// Writes `text` to the console behind `file` (WriteConsoleW); false when it could not.
bool write_console(std::FILE* file, std::u16string_view text);

// One line of an error report (UTF-8, without its line break): on the standard error stream
// and, on Windows, to the debugger (OutputDebugStringW), where a windowed program without a
// console can still be heard.
void report_error_line(std::string_view line);

}  // namespace tovarin
