#pragma once
// The command line's standard output: a stream buffer that hands every write straight to a C
// stream, as std::cout does (the C stream buffers, so on a terminal the tables and the
// messages on stderr keep their order), and keeps the system's reason for the first write
// that failed, which a stream's state alone does not tell. To a Windows console it writes the
// text as UTF-16 (WriteConsoleW), which shows it whatever the console's code page; a file or
// a pipe gets the UTF-8 bytes.

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/console_text.h"

namespace tovarin {

class StdioOutputBuffer : public std::streambuf {
  public:
    explicit StdioOutputBuffer(std::FILE* file) : file_(file), console_(is_console(file)) {}

    // Flushes the C stream; 0 when everything written reached the system, else the errno of
    // the first write that failed.
    int finish();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    void note_failure();
    bool to_console(const char* s, std::size_t n);
    std::FILE* file_;
    bool console_;
    Utf8Decoder decoder_;  // a character cut between two writes to the console
    int error_ = 0;
};

// Why what was written to `out` did not all arrive (the system's text, "No space left on
// device"); nothing when it did. Flushes `out` first.
std::optional<std::string> output_failure(std::ostream& out);

}  // namespace tovarin
