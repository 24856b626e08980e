// libFuzzer target: any bytes given to the .xlsx reader read or fail with ReadError.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/xlsx/xlsx_reader.h"
#include "platform/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        tovarin::read_xlsx_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tovarin::ReadError&) {
    }
    return 0;
}
