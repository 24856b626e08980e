#include "io/xlsx/zip_archive.h"

#include <zip.h>

#include <vector>

#include "platform/input_file.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

std::string zip_error_text(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

std::string open_failure(int code) {
    switch (code) {
        case ZIP_ER_NOZIP:
            return "the file is not an .xlsx workbook (not a zip archive)";
        case ZIP_ER_INCONS:
            return "the file is damaged or truncated (inconsistent zip archive)";
        case ZIP_ER_OPEN:
        case ZIP_ER_NOENT:
            return "the file cannot be opened";
        case ZIP_ER_READ:
            return "the file cannot be read";
        default:
            return "the file is not a readable .xlsx workbook (" + zip_error_text(code) + ")";
    }
}

std::string mb(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

ZipArchive ZipArchive::open_file(const std::string& path, ZipLimits limits) {
    InputFile in = open_input_file(path);
    return open_stream(std::move(in.file), path, limits);
}

ZipArchive ZipArchive::open_stream(FileHandle file, const std::string& path, ZipLimits limits) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_filep_create(file.get(), 0, -1, &err);
    if (!src) {
        const int code = zip_error_code_zip(&err);
        zip_error_fini(&err);
        throw ReadError(open_failure(code) + ": " + path);
    }
    file.release();  // the source closes it
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        const int code = zip_error_code_zip(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        throw ReadError(open_failure(code) + ": " + path);
    }
    zip_error_fini(&err);
    return ZipArchive(z, limits);
}

ZipArchive ZipArchive::open_bytes(std::string_view bytes, ZipLimits limits) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw ReadError("Out of memory while opening the workbook");
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        const int code = zip_error_code_zip(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        throw ReadError(open_failure(code));
    }
    zip_error_fini(&err);
    return ZipArchive(z, limits);
}

ZipArchive::~ZipArchive() {
    if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : zip_(other.zip_), limits_(other.limits_) {
    other.zip_ = nullptr;
}

bool ZipArchive::contains(const std::string& name) const {
    return zip_name_locate(static_cast<zip_t*>(zip_), name.c_str(), ZIP_FL_NOCASE) >= 0;
}

ZipMember ZipArchive::open(const std::string& name) const {
    auto* z = static_cast<zip_t*>(zip_);
    const zip_int64_t index = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw ReadError("the workbook has no part " + name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw ReadError("the workbook's part " + name + " cannot be read");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits_.max_member_bytes)
        throw ReadError("the workbook's part " + name + " is larger than " +
                        mb(limits_.max_member_bytes) + " uncompressed");
    const std::uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        throw ReadError("the workbook's part " + name + " cannot be read (" + zip_strerror(z) +
                        ")");
    }
    return ZipMember(f, name, limits_, compressed);
}

ZipMember::~ZipMember() {
    if (file_) zip_fclose(static_cast<zip_file_t*>(file_));
}

ZipMember::ZipMember(ZipMember&& other) noexcept
    : file_(other.file_),
      name_(std::move(other.name_)),
      limits_(other.limits_),
      compressed_(other.compressed_),
      total_(other.total_) {
    other.file_ = nullptr;
}

std::size_t ZipMember::read(char* out, std::size_t size) {
    auto* f = static_cast<zip_file_t*>(file_);
    const zip_int64_t got = zip_fread(f, out, size);
    if (got < 0)
        throw ReadError("the workbook's part " + name_ + " is damaged (" + zip_file_strerror(f) +
                        ")");
    total_ += static_cast<std::uint64_t>(got);
    if (total_ > limits_.max_member_bytes)
        throw ReadError("the workbook's part " + name_ + " is larger than " +
                        mb(limits_.max_member_bytes) + " uncompressed");
    if (total_ > limits_.ratio_check_after && total_ / (compressed_ + 1) > limits_.max_ratio)
        throw ReadError("the workbook's part " + name_ +
                        " expands more than any real workbook does (a zip bomb?)");
    return static_cast<std::size_t>(got);
}

void ZipArchive::stream(const std::string& name,
                        const std::function<void(const char*, std::size_t)>& sink) const {
    ZipMember member = open(name);
    // Inflated into 1 MB at a time: with 64 KB zlib copied half of each read into its window
    // again and libzip took its compressed input in small reads.
    std::vector<char> buf(1 << 20);
    while (const std::size_t got = member.read(buf.data(), buf.size())) sink(buf.data(), got);
}

std::string ZipArchive::read(const std::string& name) const {
    std::string out;
    stream(name, [&](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}

}  // namespace tovarin
