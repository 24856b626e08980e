#include "platform/output_guard.h"

#include <filesystem>
#include <system_error>

#include "platform/native_file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tovarin {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

struct FileId {
    DWORD volume, index_high, index_low;
    bool operator==(const FileId&) const = default;
};

// Opening with no access rights reads the identity even of a file another program holds
// open; the open follows symbolic links, and a folder needs the backup flag.
std::optional<FileId> file_id(const fs::path& p) {
    const HANDLE h =
        CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Windows file names do not tell capitals from small letters.
bool same_name(const fs::path& a, const fs::path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

#else

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const fs::path& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool same_name(const fs::path& a, const fs::path& b) { return a.native() == b.native(); }

#endif

// The file a path that need not exist yet stands for, as the writers reach it: symbolic links
// followed (a last one that names no file yet included), the name made absolute and "." and
// ".." taken away. A link that cannot be read is left as it is.
fs::path resolved_name(const fs::path& path) {
    std::error_code ec;
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    const fs::path absolute = fs::absolute(p, ec);
    if (ec) return p.lexically_normal();
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const fs::path pa = native_path(a), pb = native_path(b);
    const std::optional<FileId> ia = file_id(pa), ib = file_id(pb);
    if (ia && ib) return *ia == *ib;
    return same_name(resolved_name(pa), resolved_name(pb));
}

std::optional<std::string> input_overwrite_refusal(const std::string& output,
                                                   const std::string& input) {
    if (!same_file(output, input)) return std::nullopt;
    return "Refusing to write " + output + ": it is the input file";
}

}  // namespace tovarin
