#pragma once
// Opening a file the user named for reading. Every reader opens its file here, so the way a
// path becomes an open file is decided in one place.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace tovarin {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The one call that opens `path` (binary, read-only); nullptr with errno set on failure.
std::FILE* open_file_for_reading(const std::string& path);

// Opens `path` after checking that it is a regular file, so that a pipe, a device or a
// folder is refused before anything blocks or reads without end. Throws ReadError.
// The size and modification time of an open file, as the system has them.
struct FileStamp {
    bool known = false;  // false when the system would not tell
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch, as finely as the system keeps it
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(std::FILE* file);

struct InputFile {
    FileHandle file;
    std::uint64_t size = 0;  // bytes, when the file was opened
    FileStamp opened;        // its stamp then
};
InputFile open_input_file(const std::string& path);

// Throws ReadError("<path> changed while it was being read; try again when it is complete")
// when the file's size or modification time now differ from those at its opening, or when
// `bytes_read` (all its bytes, as read) differ from its size then: the bytes read may then be
// of no state the file ever had.
void check_unchanged(const InputFile& in, std::uint64_t bytes_read, const std::string& path);
// The text of that refusal.
std::string changed_while_read_text(const std::string& path);

// For tests: a call made by check_unchanged before it looks at the file again, which can
// change the file as a writer would have done during the read. nullptr: none.
void set_check_unchanged_hook(void (*hook)(const std::string& path));

// The whole content of an opened input file, read straight into a buffer of its own that is
// not filled first (the first touch of fresh memory is what such a read costs most). Throws
// ReadError on a read error, or when the file changed while it was read (check_unchanged).
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
FileBytes read_file_bytes(const InputFile& in, const std::string& path);

// Reads up to `size` bytes of an opened input file into `to` from where it is; the count read
// (0 at its end). Throws ReadError on a read error.
std::size_t read_input(const InputFile& in, char* to, std::size_t size, const std::string& path);

// Back to the start of an opened input file. Throws ReadError when it cannot go there.
void rewind_input(const InputFile& in, const std::string& path);

// A file size as people read it: "512 bytes", "1.5 KB", "12.3 MB", "2.0 GB".
std::string size_text(std::uint64_t bytes);

// The text for memory running out while reading `path`: "not enough memory to read <path>
// (<size>)", the size left out when the file's size is unknown.
std::string out_of_memory_text(const std::string& path);

// A reader's reason for refusing `path`, naming the file once: "<reason>: <path>", unless the
// reason names it already.
std::string naming_file(std::string reason, const std::string& path);

// What a failure to load `path` says after "Could not load ...: ": the reason a reader gave,
// or the out-of-memory text when memory ran out after the reader was done.
std::string load_failure_text(const std::exception& e, const std::string& path);

}  // namespace tovarin
