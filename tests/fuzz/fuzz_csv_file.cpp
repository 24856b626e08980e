// libFuzzer target: a CSV file grown past the 64 KB the reader looks at before it reads a file
// whole gives the same table, or the same error, as its bytes read from memory.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "io/csv/csv_reader.h"
#include "tests/fuzz/csv_outcome.h"

namespace {

// Past the first 64 KB, small enough to keep the runs quick.
constexpr std::size_t GROWN_BYTES = 80 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    if (eol == std::string::npos || eol + 1 == input.size()) return 0;
    const std::string body = input.substr(eol + 1);
    std::string text = input.substr(0, eol + 1);
    while (text.size() < GROWN_BYTES) text += body;  // the input's last bytes end the file

    static const std::string path = "/tmp/fuzz_csv_file_" + std::to_string(getpid()) + ".csv";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
    const CsvOutcome from_file = csv_outcome([&] { return tovarin::read_csv(path); });
    CsvOutcome from_memory = csv_outcome([&] { return tovarin::read_csv_text(text); });
    if (from_memory.error) {  // the file's reader names the file
        std::string reason = *from_memory.error;
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        from_memory.error = reason + ": " + path;
    }
    if (from_file.error != from_memory.error || from_file.table != from_memory.table) std::abort();
    return 0;
}
