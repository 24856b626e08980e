// SHA-256 digests against the published test vectors (FIPS 180-2 examples) and the
// coreutils sha256sum of a file written here.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/native_file.h"
#include "platform/read_error.h"
#include "platform/sha256.h"

namespace tovarin {
namespace {

struct Vector {
    std::string message;
    const char* digest;
};

std::vector<Vector> published() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    for (const auto& v : published()) {
        EXPECT_EQ(sha256_hex(v.message), v.digest) << v.message.substr(0, 20);
        // pieces of awkward sizes cross the 64-byte blocks at every offset
        Sha256 h;
        std::size_t at = 0;
        for (std::size_t piece = 1; at < v.message.size(); piece = piece % 97 + 1) {
            const std::size_t take = std::min(piece, v.message.size() - at);
            h.update(v.message.data() + at, take);
            at += take;
        }
        const auto d = h.finish();
        char text[65];
        for (int i = 0; i < 32; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
        EXPECT_STREQ(text, v.digest);
    }
}

TEST(Sha256, FileDigestIsTheDigestOfItsBytes) {
    // a name outside any ANSI code page must open on Windows too
    for (const char* name :
         {"tovarin_sha256_test.bin", "tovarin_sha256_\xc3\xa1gua_\xe6\xaf\x92.bin"}) {
        const auto path = std::filesystem::temp_directory_path() / native_path(name);
        {
            std::ofstream out(path, std::ios::binary);
            out << "treatment,dose,n,dead\r\nA,0,20,1\r\n";  // CR LF kept as written
        }
        // sha256sum of the same 33 bytes
        EXPECT_EQ(file_sha256(utf8_path(path)),
                  "4be195840e67a386e03b006e1887cd086a9d97f9566b70a25f6cd74a68db78cb")
            << name;
        std::filesystem::remove(path);
        EXPECT_THROW(file_sha256(utf8_path(path)), ReadError);
    }
}

}  // namespace
}  // namespace tovarin
