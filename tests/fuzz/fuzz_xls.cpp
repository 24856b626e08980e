// libFuzzer target: the whole .xls path as the CLI and the desktop program take it. The bytes
// are written to a file, which goes through read_spreadsheet and add_default_columns; any
// bytes read or fail with ReadError.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "io/formats.h"
#include "io/load_table.h"
#include "platform/read_error.h"

namespace {

// One file per process (named by the clock, which no two processes share), removed when the
// process ends.
struct InputFile {
    std::string path;
    InputFile() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path dir =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = (dir / ("tovarin_fuzz_" + std::to_string(stamp) + ".xls")).string();
    }
    ~InputFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input;
    std::FILE* f = std::fopen(input.path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
    try {
        tovarin::DoseTable t = tovarin::read_spreadsheet(input.path);
        tovarin::add_default_columns(t);
    } catch (const tovarin::ReadError&) {
    }
    return 0;
}
