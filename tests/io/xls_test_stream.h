#pragma once
// Builders for the .xls tests: BIFF records, workbook streams with their globals and sheets,
// and the compound document that holds such a stream, written as a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tovarin::test {

inline std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
inline std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string rec(unsigned id, const std::string& data) {
    return le16(id) + le16(static_cast<unsigned>(data.size())) + data;
}
inline std::string f64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
inline std::string bof(unsigned version, unsigned type) {
    return rec(0x0809, le16(version) + le16(type) + std::string(version == 0x0600 ? 12 : 4, 0));
}
// BIFF8 text: 16-bit count, options 0 (one byte per character).
inline std::string biff8_text(const std::string& latin1) {
    return le16(static_cast<unsigned>(latin1.size())) + std::string(1, 0) + latin1;
}
inline std::string label_sst(unsigned row, unsigned col, unsigned index, unsigned xf = 0) {
    return rec(0x00FD, le16(row) + le16(col) + le16(xf) + le32(index));
}
inline std::string number(unsigned row, unsigned col, double v, unsigned xf = 0) {
    return rec(0x0203, le16(row) + le16(col) + le16(xf) + f64(v));
}

struct TestSheet {
    std::string name;     // ASCII
    std::string records;  // between the sheet's BOF and EOF
    unsigned type = 0;    // 0 worksheet, 2 chart
};

// A whole workbook stream: BOF, `globals` (records), one BOUNDSHEET per sheet, EOF, then the
// sheets. BIFF8 when `biff8`, else BIFF5.
inline std::string workbook_stream(bool biff8, const std::string& globals,
                                   const std::vector<TestSheet>& sheets) {
    const unsigned version = biff8 ? 0x0600 : 0x0500;
    auto bound = [&](const TestSheet& s, std::size_t at) {
        std::string name = std::string(1, char(s.name.size())) +
                           (biff8 ? std::string(1, 0) : std::string()) + s.name;
        return rec(0x0085, le32(static_cast<unsigned>(at)) + std::string(1, 0) +
                               std::string(1, char(s.type)) + name);
    };
    std::string head = bof(version, 0x0005) + globals;
    std::size_t at = head.size() + 4;  // + the EOF
    for (const auto& s : sheets) at += bound(s, 0).size();
    std::string tail;
    for (const auto& s : sheets) {
        head += bound(s, at + tail.size());
        tail += bof(version, s.type == 2 ? 0x0020 : 0x0010) + s.records + rec(0x000A, "");
    }
    return head + rec(0x000A, "") + tail;
}

// A compound document (version 3, 512-byte sectors) whose root holds one stream `name`.
inline std::string compound_file(const std::u16string& name, std::string stream) {
    // At least 4096 bytes, so that the stream lives in regular sectors; the zeros after the
    // last sheet are never read.
    stream.resize(std::max<std::size_t>(4096, (stream.size() + 511) / 512 * 512), '\0');
    const unsigned data_sectors = static_cast<unsigned>(stream.size() / 512);
    unsigned fat_sectors = 1;
    while (fat_sectors * 128 < fat_sectors + 1 + data_sectors) ++fat_sectors;
    std::string header(512, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    auto put = [&](std::size_t at, const std::string& b) { header.replace(at, b.size(), b); };
    put(0x18, le16(0x3E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6));
    put(0x2C, le32(fat_sectors) + le32(fat_sectors) + le32(0) + le32(4096) + le32(0xFFFFFFFE) +
                  le32(0) + le32(0xFFFFFFFE) + le32(0));
    for (unsigned i = 0; i < 109; ++i) put(0x4C + 4 * i, le32(i < fat_sectors ? i : 0xFFFFFFFF));

    std::string fat;
    for (unsigned i = 0; i < fat_sectors; ++i) fat += le32(0xFFFFFFFD);
    fat += le32(0xFFFFFFFE);  // the directory's one sector
    const unsigned first = fat_sectors + 1;
    for (unsigned i = 0; i < data_sectors; ++i)
        fat += le32(i + 1 < data_sectors ? first + i + 1 : 0xFFFFFFFE);
    fat.resize(fat_sectors * 512, '\xFF');

    auto entry = [&](const std::u16string& n, int type, unsigned child, unsigned start,
                     unsigned bytes) {
        std::string e(128, '\0');
        for (std::size_t i = 0; i < n.size(); ++i) e.replace(2 * i, 2, le16(n[i]));
        e.replace(64, 2, le16(static_cast<unsigned>(2 * (n.size() + 1))));
        e[66] = char(type);
        e[67] = 1;
        e.replace(68, 12, le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(child));
        e.replace(116, 8, le32(start) + le32(bytes));
        return e;
    };
    std::string dir = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                      entry(name, 2, 0xFFFFFFFF, first, static_cast<unsigned>(stream.size()));
    dir.resize(512, '\0');
    return header + fat + dir + stream;
}

// Writes `bytes` to a file in the temporary folder and gives its path. The name starts with
// the running test's, since ctest runs tests in parallel.
inline std::string write_temp(const std::string& file_name, const std::string& bytes) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto p = std::filesystem::temp_directory_path() /
                   (std::string(test ? test->name() : "none") + "_" + file_name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

}  // namespace tovarin::test
