// Files named by UTF-8 paths, with names outside every ANSI code page: they are created under
// their own name, found again by listing the folder, and read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/native_file.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& utf8_name) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("native_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const fs::path sub = dir / native_path(utf8_name);
    fs::remove_all(sub);
    fs::create_directories(sub);
    return sub;
}

std::string read_all(const std::string& path) {
    std::FILE* f = open_file(path, "rb");
    if (!f) return "<cannot open>";
    std::string text;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

TEST(NativeFile, NamesOutsideTheCodePageRoundTrip) {
    // UTF-8 bytes spelled out, so that the source file's encoding plays no part.
    const std::string names[] = {
        "plain.csv",
        "Ensaio \xC3\xA1gua \xC3\xA7.csv",        // Portuguese: água, ç
        "\xD0\xB4\xD0\xBE\xD0\xB7\xD1\x8B.xlsx",  // Cyrillic
        "\xE6\xAF\x92\xE6\x80\xA7.xls",           // CJK
        "\xF0\x9F\x90\x9B larva.csv",             // outside the basic plane (a surrogate pair)
    };
    const fs::path folder = fresh_folder("pasta \xC3\xA9 \xE6\xAF\x92");
    const std::string folder_utf8 = utf8_path(folder);

    std::set<std::string> written;
    for (const std::string& name : names) {
        const std::string path = folder_utf8 + "/" + name;
        std::FILE* f = open_file(path, "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fputs(name.c_str(), f);
        std::fclose(f);
        EXPECT_EQ(read_all(path), name);
        EXPECT_TRUE(fs::exists(native_path(path))) << name;
        written.insert(name);
    }

    std::set<std::string> listed;
    for (const auto& entry : fs::directory_iterator(folder))
        listed.insert(utf8_path(entry.path().filename()));
    EXPECT_EQ(listed, written);

    // A library taking char paths reaches the same folder through its char-API name.
    const std::string char_folder = char_api_folder(folder);
    ASSERT_FALSE(char_folder.empty());
    std::FILE* f = std::fopen((char_folder + "/ascii.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr) << char_folder;
    std::fclose(f);
    EXPECT_TRUE(fs::exists(folder / "ascii.txt"));

    EXPECT_EQ(open_file(folder_utf8 + "/missing.csv", "rb"), nullptr);
    fs::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace tovarin
