// Workbooks built to hurt a reader: zip bombs, entity expansion, truncation, references and
// paths that do not fit, and a sweep of damaged copies. Each must fail with a ReadError
// (never crash, hang or exhaust memory). How fast they fail is measured in
// bench/bench_hostile_xlsx.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "io/xlsx/xlsx_reader.h"
#include "platform/read_error.h"
#include "spreadsheet_test_util.h"

namespace tovarin {
namespace {

using test::fixture;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string error_of(const std::string& bytes) {
    try {
        read_xlsx_bytes(bytes);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(HostileXlsx, EachFailsWithItsOwnReason) {
    struct Case {
        const char* file;
        const char* reason;  // part of the error text
    };
    const Case cases[] = {
        {"hostile_bomb_ratio.xlsx", "zip bomb"},
        {"hostile_bomb_size.xlsx", "larger than 256 MB"},
        {"hostile_laughs.xlsx", "document type declaration"},
        {"hostile_ref.xlsx", "beyond XFD1048576"},
        {"hostile_rels.xlsx", "outside the package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            read_xlsx(fixture(c.file));
            ADD_FAILURE() << "no error";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(HostileXlsx, NotAZipTruncatedAndEmpty) {
    const std::string good = slurp(fixture("lo_kinds.xlsx"));
    ASSERT_GT(good.size(), 1000u);
    EXPECT_NE(error_of("treatment,dose,n,dead\nA,1,20,3\n").find("not an .xlsx workbook"),
              std::string::npos);
    EXPECT_NE(error_of("").find("not"), std::string::npos);
    // Cut at many points: inside entries, inside the central directory, just before the end.
    for (std::size_t cut : {std::size_t{4}, std::size_t{100}, good.size() / 3, good.size() / 2,
                            good.size() - 200, good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_NE(error_of(good.substr(0, cut)), "<no error>");
    }
    // The same through a file: a truncated workbook on disk.
    namespace fs = std::filesystem;
    const fs::path p = fs::temp_directory_path() / "tovarin_truncated.xlsx";
    std::ofstream(p, std::ios::binary) << good.substr(0, good.size() / 2);
    EXPECT_THROW(read_xlsx(p.string()), ReadError);
    fs::remove(p);
}

// Damaged copies: every changed byte either reads or fails cleanly. In the compressed
// workbook the damage mostly hits the zip layer; the uncompressed copy of the hand-built
// package lets it reach the XML parser and the cell reader.
TEST(HostileXlsx, DamagedCopiesNeverCrash) {
    for (const char* file : {"lo_kinds.xlsx", "hand_layout_stored.xlsx"}) {
        const std::string good = slurp(fixture(file));
        std::size_t failures = 0;
        for (std::size_t pos = 0; pos < good.size(); pos += 7) {
            for (unsigned char flip : {0x01u, 0x80u, 0xFFu}) {
                std::string bad = good;
                bad[pos] = static_cast<char>(bad[pos] ^ flip);
                try {
                    read_xlsx_bytes(bad);
                } catch (const ReadError&) {
                    ++failures;
                }
            }
        }
        EXPECT_GT(failures, 0u) << file;
    }
}

}  // namespace
}  // namespace tovarin
