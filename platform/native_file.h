#pragma once
// Files named by UTF-8 paths on every system. On Windows the names go through the UTF-16 file
// API, so that names outside the ANSI code page open too; elsewhere the bytes are the name.

#include <cstdio>
#include <filesystem>
#include <string>

namespace tovarin {

// The path named by `utf8_path`.
std::filesystem::path native_path(const std::string& utf8_path);

// The UTF-8 text of `path` (the inverse of native_path).
std::string utf8_path(const std::filesystem::path& path);

// std::fopen on a UTF-8 path; nullptr with errno set when the file cannot be opened.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

// A name of the existing folder `folder` that libraries taking `char` paths open on any code
// page: on Windows its short (8.3) form when the long one is not plain ASCII; elsewhere its
// UTF-8 text. Empty when Windows has no such name for it.
std::string char_api_folder(const std::filesystem::path& folder);

// What a path that is not a regular file is, in words ("a pipe", "a device", ...), for the
// messages that refuse it.
const char* file_kind_text(const std::filesystem::file_status& st);

}  // namespace tovarin
