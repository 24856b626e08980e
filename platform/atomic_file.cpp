#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "platform/native_file.h"
#include "platform/read_error.h"
#include "platform/temporary_files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tovarin {

namespace fs = std::filesystem;

namespace {

// The platform's file calls, in one place.
#ifdef _WIN32
int open_new_file(const fs::path& p) {
    return _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_existing(const fs::path& p) { return _wopen(p.c_str(), _O_RDWR | _O_BINARY); }
long write_some(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
int flush_to_disk(int fd) { return _commit(fd); }
int close_file(int fd) { return _close(fd); }
#else
int open_new_file(const fs::path& p) {
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int open_existing(const fs::path& p) { return ::open(p.c_str(), O_RDWR | O_CLOEXEC); }
long write_some(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int flush_to_disk(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }
#endif

// The file `path` stands for: a symbolic link is followed to the file it names (which need
// not exist yet), so the link itself is kept.
fs::path resolve_links(const std::string& path) {
    fs::path p = native_path(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) throw WriteError(write_failure(path, ec.value()));
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    throw WriteError(write_failure(path, ELOOP));
}

// The permission bits of the file being replaced, if there is one. Only a regular file is
// replaced: renaming over a device or a pipe would put a file in its place.
std::optional<fs::perms> replaced_permissions(const std::string& path, const fs::path& target) {
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (!fs::exists(st)) return std::nullopt;
    if (fs::is_directory(st)) throw WriteError(write_failure(path, EISDIR));
    if (!fs::is_regular_file(st))
        throw WriteError("Could not write " + path + ": it is " + file_kind_text(st) +
                         ", not a regular file");
    return st.permissions();
}

// The longest file name the folder `dir` takes.
std::size_t longest_name(const fs::path& dir) {
#ifdef _WIN32
    (void)dir;
    return 255;
#else
    const long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
#endif
}

// The name of a temporary file for `target`, at most `longest` bytes: the target's name is cut
// (where a character starts) when the whole would be too long, and the number keeps it unique.
// On Windows it is plain ASCII, so that writers taking char paths open it whatever the code
// page (see char_api_path).
fs::path temporary_name(const fs::path& target, unsigned number, std::size_t longest) {
#ifdef _WIN32
    (void)target;
    (void)longest;
    return native_path(".tovarin.tmp-" + std::to_string(number));
#else
    const std::string suffix = ".tmp-" + std::to_string(number);
    std::string stem = target.filename().string();
    const std::size_t room = longest > suffix.size() + 1 ? longest - suffix.size() - 1 : 0;
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return "." + stem + suffix;
#endif
}

// The temporary file `tmp` by a name that libraries taking char paths can open: on Windows
// its folder's short form joined with its ASCII name.
std::string char_api_path(const std::string& path, const fs::path& tmp) {
#ifdef _WIN32
    const std::string folder = char_api_folder(tmp.parent_path());
    if (folder.empty()) throw WriteError(write_failure(path, ENOENT));
    return folder + "\\" + utf8_path(tmp.filename());
#else
    (void)path;
    return tmp.string();
#endif
}

// Creates a temporary file of a fresh name beside `target`; returns its open descriptor.
int create_temporary(const std::string& path, const fs::path& target, fs::path& tmp) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::size_t longest = longest_name(dir);
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        tmp = dir / temporary_name(target, rd() % 1000000000u, longest);
        const int fd = open_new_file(tmp);
        if (fd >= 0) return fd;
        if (errno != EEXIST || attempt == 100) throw WriteError(write_failure(path, errno));
    }
}

void write_all(const std::string& path, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const long n = write_some(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WriteError(write_failure(path, n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void set_permissions(const std::string& path, const fs::path& tmp, fs::perms perms) {
    std::error_code ec;
    fs::permissions(tmp, perms, fs::perm_options::replace, ec);
    if (ec) throw WriteError(write_failure(path, ec.value()));
}

void flush_and_close(const std::string& path, int fd) {
    const bool flushed = flush_to_disk(fd) == 0;
    const int flush_errno = errno;
    const bool closed = close_file(fd) == 0;
    if (!flushed) throw WriteError(write_failure(path, flush_errno));
    if (!closed) throw WriteError(write_failure(path, errno));
}

// Makes the rename itself durable. A folder that cannot be flushed (some file systems refuse)
// leaves the file written all the same, so this reports nothing.
void flush_folder(const fs::path& target) {
#ifndef _WIN32
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)target;
#endif
}

// The common steps; `fill(fd, tmp)` writes the contents and leaves `fd` open on the file.
void replace_with(const std::string& path,
                  const std::function<void(int& fd, const fs::path& tmp)>& fill) {
    const fs::path target = resolve_links(path);
    const std::optional<fs::perms> perms = replaced_permissions(path, target);
    fs::path tmp;
    int fd = create_temporary(path, target, tmp);
    RegisteredTemporary registered(tmp);
    try {
        // Before any contents, so a private file's data is never readable by others; the owner
        // may write it meanwhile (a writer may open it by name), and a write-protected file is
        // replaced by one as protected once it is written.
        std::optional<fs::perms> final_perms;
        if (perms) {
            const fs::perms writable = *perms | fs::perms::owner_read | fs::perms::owner_write;
            set_permissions(path, tmp, writable);
            if (writable != *perms) final_perms = perms;
        }
        fill(fd, tmp);
        if (final_perms) set_permissions(path, tmp, *final_perms);
        const int open_fd = fd;
        fd = -1;
        flush_and_close(path, open_fd);
        std::error_code ec;
        fs::rename(tmp, target, ec);
        if (ec) throw WriteError(write_failure(path, ec.value()));
        registered.release();
    } catch (...) {
        if (fd >= 0) close_file(fd);
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
    flush_folder(target);
}

}  // namespace

std::string write_failure(const std::string& path, int err) {
    return "Could not write " + path + ": " + std::generic_category().message(err);
}

void write_atomically(const std::string& path,
                      const std::function<void(const std::string&)>& write_to) {
    replace_with(path, [&](int& fd, const fs::path& tmp) {
        // The writer opens the file by name; our descriptor is reopened afterwards to flush
        // what it wrote.
        close_file(fd);
        fd = -1;
        write_to(char_api_path(path, tmp));
        fd = open_existing(tmp);
        if (fd < 0) throw WriteError(write_failure(path, errno));
    });
}

void write_file_atomically(const std::string& path, std::string_view bytes) {
    replace_with(path, [&](int& fd, const fs::path&) { write_all(path, fd, bytes); });
}

void write_parts_atomically(const std::string& path,
                            const std::function<void(const ByteSink&)>& produce) {
    replace_with(path, [&](int& fd, const fs::path&) {
        produce([&](std::string_view part) { write_all(path, fd, part); });
    });
}

}  // namespace tovarin
