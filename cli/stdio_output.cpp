#include "cli/stdio_output.h"

#include <cerrno>
#include <system_error>

namespace tovarin {

void StdioOutputBuffer::note_failure() {
    // a C stream that fails without a reason from the system is still a failed write
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool StdioOutputBuffer::to_console(const char* s, std::size_t n) {
    // what the C stream holds goes first
    if (std::fflush(file_) != 0 || !write_console(file_, decoder_.feed({s, n}))) {
        if (error_ == 0) error_ = EIO;
        return false;
    }
    return true;
}

StdioOutputBuffer::int_type StdioOutputBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (console_) {
        const char ch = traits_type::to_char_type(c);
        return to_console(&ch, 1) ? c : traits_type::eof();
    }
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), file_) == EOF) {
        note_failure();
        return traits_type::eof();
    }
    return c;
}

std::streamsize StdioOutputBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (console_) return to_console(s, static_cast<std::size_t>(n)) ? n : 0;
    errno = 0;
    const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), file_);
    if (written < static_cast<std::size_t>(n)) note_failure();
    return static_cast<std::streamsize>(written);
}

int StdioOutputBuffer::sync() {
    errno = 0;
    if (std::fflush(file_) != 0) {
        note_failure();
        return -1;
    }
    return 0;
}

int StdioOutputBuffer::finish() {
    // a character left unfinished at the end
    if (console_) {
        const std::u16string rest = decoder_.finish();
        if (!rest.empty() && !write_console(file_, rest) && error_ == 0) error_ = EIO;
    }
    sync();
    // a failure the C stream met before it was handed to this buffer
    if (error_ == 0 && std::ferror(file_)) error_ = EIO;
    return error_;
}

std::optional<std::string> output_failure(std::ostream& out) {
    out.flush();
    int error = 0;
    if (auto* stdio = dynamic_cast<StdioOutputBuffer*>(out.rdbuf())) error = stdio->finish();
    if (error == 0 && !out.fail()) return std::nullopt;
    return std::generic_category().message(error != 0 ? error : EIO);
}

}  // namespace tovarin
