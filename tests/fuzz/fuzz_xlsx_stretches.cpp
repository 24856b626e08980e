// libFuzzer target: a worksheet part read in stretches of plain rows on worker threads gives
// the same table and the same fault as the general scanner reading every byte. The first two
// bytes choose the stretch size and the thread count; the rest is the part's XML.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/io/sheet_reading_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t stretch = 1 + data[0] % 128;
    const int threads = 1 + data[1] % 4;
    const std::string xml(reinterpret_cast<const char*>(data) + 2, size - 2);
    tovarin::test::SheetSetting setting{
        {"dose", "n", "dead", "A"},
        "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
        {}};
    setting.limits.max_cells = 400;
    setting.limits.max_text_bytes = 200;
    const std::string zip = tovarin::test::zip_one_part(xml);
    const std::string want = tovarin::test::sheet_outcome(zip, setting, false, 1, 1 << 20);
    const std::string got = tovarin::test::sheet_outcome(zip, setting, true, threads, stretch);
    if (got != want) {
        std::fprintf(stderr, "scanner:\n%s\nstretches of %zu on %d threads:\n%s\n", want.c_str(),
                     stretch, threads, got.c_str());
        std::abort();
    }
    return 0;
}
