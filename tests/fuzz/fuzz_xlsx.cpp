// libFuzzer target: any bytes given to the .xlsx reader read or fail with ReadError.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataio/read_error.h"
#include "dataio/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        tovarin::read_xlsx_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tovarin::ReadError&) {
    }
    return 0;
}
