// SHA-256 against the standard's test vectors and the system's sha256sum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "thorvg/sha256.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;

TEST(Sha256, KnownDigests) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(sha256_hex(input), digest) << input.size() << " bytes";
}

TEST(Sha256, FilesOfEveryBlockBoundaryMatchSha256sum) {
    const fs::path dir = fresh_folder("sha");
    // Lengths around the 64-byte block and the 56-byte padding limit, and one
    // longer than the file reader's buffer.
    for (std::size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 70001u}) {
        std::string data;
        for (std::size_t i = 0; i < length; ++i) data += static_cast<char>((i * 131 + 7) & 0xff);
        const fs::path file = dir / ("data-" + std::to_string(length));
        write_text(file, data);
        platform::Command sum;
        sum.program = "sha256sum";
        sum.args = {file.string()};
        auto out = platform::run(sum);
        ASSERT_TRUE(out && out->success());
        EXPECT_EQ(sha256_file_hex(file).value_or(""), out->out.substr(0, 64)) << length;
        // Fed in uneven pieces, the digest is the same.
        Sha256 pieces;
        for (std::size_t at = 0; at < data.size(); at += 37) pieces.update(std::string_view(data).substr(at, 37));
        EXPECT_EQ(pieces.finish_hex(), out->out.substr(0, 64)) << length;
    }
    EXPECT_FALSE(sha256_file_hex(dir / "absent").has_value());
}

}  // namespace
}  // namespace ovrane::thorvg
