// The application icon: its pixels at known points, and the ten files that
// --write-icons leaves, the ICO directory walked byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "../cli/entry_support.hpp"
#include "icon/icon.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// Rows follow one another from the top, four bytes to a pixel: column 189, row 92 at size 256
// starts at (92 * 256 + 189) * 4 = 94964. Both coordinates must be below the size, as nothing
// checks them here.
std::array<int, 4> pixel(const icon::IconPicture& picture, std::uint32_t column, std::uint32_t row) {
    const std::size_t at = (std::size_t(row) * picture.size + column) * 4;
    return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

// Reads `count` bytes, at most four, lowest byte first, by starting from the last: 66 00 00 00 in
// hex gives 102. The cast to an unsigned byte matters where char is signed, since a byte such as
// FF would otherwise spread ones over the upper bits.
std::uint32_t le(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int k = count - 1; k >= 0; --k) v = (v << 8) | std::uint8_t(bytes[at + std::size_t(k)]);
    return v;
}

// Highest byte first, as PNG stores its numbers: 00 00 01 00 gives 256.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | std::uint8_t(bytes[at + std::size_t(k)]);
    return v;
}

TEST(AppIcon, PixelsAt256) {
    const icon::IconPicture picture = icon::render_app_icon(256);
    // Stops the test if the buffer is not 262144 bytes, because pixel() indexes it unchecked.
    ASSERT_EQ(picture.rgba.size(), 256u * 256u * 4u);
    struct Case {
        std::uint32_t column, row;
        std::array<int, 4> rgba;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}, "corner"},
        {128, 76, {255, 255, 255, 255}, "board"},
        {128, 128, {33, 33, 40, 255}, "wave"},
        {128, 20, {246, 137, 54, 255}, "tile"},
        {189, 92, {255, 198, 51, 255}, "dot"},
        {10, 128, {182, 91, 36, 193}, "tile edge"},
    };
    for (const Case& c : cases) EXPECT_EQ(pixel(picture, c.column, c.row), c.rgba) << c.what;
    // A size of zero gives an empty picture.
    EXPECT_TRUE(icon::render_app_icon(0).rgba.empty());
}

TEST(AppIcon, WriteIconsThroughTheProgram) {
    test::TempFolder temp;
    // The folder argument may be any text, also one that looks like an option.
    const test::EntryRun run = test::run_ovrane({"--write-icons", "--version"}, {}, temp.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The program ran with the temporary folder as its working directory, so the relative name
    // lands inside it.
    const fs::path folder = temp.path / "--version";
    for (int size : {16, 32, 48, 64, 128, 256, 512, 1024}) {
        const std::string png = test_support::slurp(folder / ("icon-" + std::to_string(size) + ".png"));
        // The height below is read from bytes 20 to 23.
        ASSERT_GT(png.size(), 24u) << size;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // An 8-byte signature, then the first chunk's length and type of 4 bytes each, put the
        // width at byte 16 and the height at 20.
        EXPECT_EQ(be32(png, 16), std::uint32_t(size));
        EXPECT_EQ(be32(png, 20), std::uint32_t(size));
    }
    EXPECT_EQ(test_support::slurp(folder / "icon.png"), test_support::slurp(folder / "icon-512.png"));

    const std::string ico = test_support::slurp(folder / "icon.ico");
    // A header of 6 bytes and six entries of 16 make 102, which is also where the first image must
    // start.
    ASSERT_GE(ico.size(), 102u);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u);
    ASSERT_EQ(le(ico, 4, 2), 6u);
    std::uint32_t expected_offset = 102;
    int k = 0;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::size_t entry = 6 + 16 * std::size_t(k++);
        // The side is stored in one byte, which cannot hold 256; the ICO format writes 0 for it.
        const std::uint32_t side = size == 256 ? 0 : std::uint32_t(size);
        EXPECT_EQ(le(ico, entry, 1), side);
        EXPECT_EQ(le(ico, entry + 1, 1), side);
        EXPECT_EQ(le(ico, entry + 2, 2), 0u);
        EXPECT_EQ(le(ico, entry + 4, 2), 1u);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u);
        const std::uint32_t length = le(ico, entry + 8, 4);
        const std::uint32_t offset = le(ico, entry + 12, 4);
        EXPECT_EQ(offset, expected_offset);
        const std::string file = test_support::slurp(folder / ("icon-" + std::to_string(size) + ".png"));
        // Each image in the ICO is the whole PNG file of that size, byte for byte.
        EXPECT_EQ(ico.substr(offset, length), file) << size;
        // The images must follow one another without gaps, and the last must end where the file
        // does.
        expected_offset = offset + length;
    }
    EXPECT_EQ(ico.size(), expected_offset);
}

TEST(AppIcon, WriteIconsIntoAFileFails) {
    test::TempFolder temp;
    test_support::spit(temp.path / "taken", "x");
    // "taken" is a regular file, so no folder can be made beneath it.
    const test::EntryRun run = test::run_ovrane({"--write-icons", (temp.path / "taken" / "icons").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.err.empty());
}

}  // namespace
