// libFuzzer target: a CSV body grown past the size that is read on several threads gives the
// same table, or the same error, as when it is read on one thread.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "io/csv/csv_reader.h"
#include "platform/worker_threads.h"
#include "tests/fuzz/csv_outcome.h"

namespace {

// Large enough for several stretches of lines, small enough to keep the runs quick.
constexpr std::size_t GROWN_BYTES = 320 * 1024;

CsvOutcome read_with(const std::string& text, int threads) {
    tovarin::set_worker_threads(threads);
    return csv_outcome([&] { return tovarin::read_csv_text(text); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    if (eol == std::string::npos || eol + 1 == input.size()) return 0;
    std::string body = input.substr(eol + 1);
    if (body.back() != '\n') body += '\n';
    std::string text = input.substr(0, eol + 1);
    while (text.size() < GROWN_BYTES) text += body;

    const CsvOutcome one = read_with(text, 1);
    const CsvOutcome many = read_with(text, 4);
    if (one.error != many.error || one.table != many.table) std::abort();
    return 0;
}
