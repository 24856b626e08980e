// libFuzzer target: any bytes given to the CSV reader read or fail with ReadError.

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/csv/csv_reader.h"
#include "platform/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        tovarin::read_csv_text(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const tovarin::ReadError&) {
    }
    return 0;
}
