// Picture items whose files hold far more pixels than bytes, through the real
// program: added by the agent tool with their true size, drawn in a still
// whose memory follows what is drawn (under an address-space cap, its peak
// measured), and a picture that can't be decoded named on the way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/entry_support.hpp"
#include "scene/decode_picture.hpp"
#include "support/capped_run.hpp"
#include "support/large_pictures.hpp"
#include "support/test_files.hpp"

namespace ovrane::test {
namespace {

namespace fs = std::filesystem;
using test_support::Rgb;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers map more address space than any cap allows"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

using test_support::CappedRun;

CappedRun run_capped(const std::vector<std::string>& args, const fs::path& dir, rlim_t cap) {
    return test_support::run_capped(ovrane_binary().string(), args, dir, cap);
}

struct Ink {
    std::size_t count = 0;
    double mean_x = 0.0;
};

// The pixels of the still within a few steps of the colour, and where they
// lie across it on average.
Ink ink_of(const stages::RgbaPicture& still, Rgb colour) {
    Ink ink;
    double sum = 0.0;
    for (std::uint32_t y = 0; y < still.height; ++y)
        for (std::uint32_t x = 0; x < still.width; ++x) {
            const std::uint8_t* p = &still.rgba[(std::size_t(y) * still.width + x) * 4];
            if (std::abs(p[0] - colour.r) <= 6 && std::abs(p[1] - colour.g) <= 6 && std::abs(p[2] - colour.b) <= 6) {
                ++ink.count;
                sum += x;
            }
        }
    if (ink.count > 0) ink.mean_x = sum / double(ink.count) / double(still.width);
    return ink;
}

// The memory a still may peak at, whatever its pictures hold.
constexpr double kStillPeakMb = 600.0;
// A cap well below what decoding the pictures whole would take (1.3 GB for
// 18000 x 18000, 1.6 GB for 20000 x 20000, twice that while copied).
constexpr rlim_t kAddressSpaceCap = rlim_t(1536) << 20;

// A PNG of 18000 x 18000, one of 20000 x 20000 (which stb_image refuses to
// size) and a JPEG of 16000 x 12000, each about a megabyte, added by the
// agent tool and drawn in a still of each shape: the still ends well, with
// both colours of the picture on the board, left where they were left, and
// its memory well below what the picture's pixels would take.
TEST(LargePictures, AddedAndDrawnInAStillUnderAMemoryCap) {
    SKIP_UNDER_SANITIZERS();
    const fs::path dir = test_support::scratch_dir("cli-large-pictures");
    const Rgb green{30, 150, 60}, violet{120, 40, 200};
    struct Case {
        const char* file;
        std::uint32_t w, h;
        bool jpeg;
        const char* shape;
    };
    for (const Case c : {Case{"p18000.png", 18000, 18000, false, "wide"}, Case{"p20000.png", 20000, 20000, false, "tall"},
                         Case{"j16000.jpg", 16000, 12000, true, "square"}}) {
        SCOPED_TRACE(c.file);
        const auto row = test_support::two_colour_row(c.w, green, violet);
        ASSERT_TRUE(c.jpeg ? test_support::write_rows_jpeg(dir / c.file, c.w, c.h, row)
                           : test_support::write_rows_png(dir / c.file, c.w, c.h, row));
        const std::string project = std::string(c.file) + ".strovel";
        ASSERT_EQ(run_ovrane({"tool", "create_project", project}, {}, dir).code, 0);
        const EntryRun added =
            run_ovrane({"tool", "add_image", project, "path=" + (dir / c.file).string(), "width=900"}, {}, dir);
        ASSERT_EQ(added.code, 0) << added.err;
        EXPECT_NE(added.out.find("\"added_index\": 0"), std::string::npos) << added.out;
        EXPECT_NE(test_support::slurp(dir / project).find("\"Image\""), std::string::npos);

        const std::string still = std::string(c.file) + "-" + c.shape + ".png";
        const CappedRun run = run_capped(
            {project, "--still", still, "--preview-at", "30", "--shape", c.shape}, dir, kAddressSpaceCap);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_LT(run.peak_mb, kStillPeakMb);
        const auto picture = scene::decode_picture_file(dir / still);
        ASSERT_TRUE(picture);
        const Ink left = ink_of(*picture, green);
        const Ink right = ink_of(*picture, violet);
        // Each half of a 900-unit picture covers thousands of pixels.
        EXPECT_GT(left.count, 20000u);
        EXPECT_GT(right.count, 20000u);
        EXPECT_LT(left.mean_x, right.mean_x);
        std::error_code ec;
        fs::remove(dir / c.file, ec);
    }
}

// A picture cut short (its head sound, so the agent tool adds it) is named
// by the still that can't draw it, with the reason, and the still still ends
// well; a picture too large for any decoder here is refused by the tool with
// its size.
TEST(LargePictures, APictureThatCantBeDecodedIsNamed) {
    SKIP_UNDER_SANITIZERS();
    const fs::path dir = test_support::scratch_dir("cli-large-cut");
    const fs::path whole = dir / "whole.png";
    ASSERT_TRUE(test_support::write_rows_png(whole, 18000, 18000,
                                             test_support::two_colour_row(18000, {200, 30, 30}, {20, 20, 220})));
    const std::string bytes = test_support::slurp(whole);
    const fs::path cut = dir / "cut.png";
    test_support::spit(cut, bytes.substr(0, bytes.size() / 2));
    ASSERT_EQ(run_ovrane({"tool", "create_project", "cut.strovel"}, {}, dir).code, 0);
    const EntryRun added = run_ovrane({"tool", "add_image", "cut.strovel", "path=" + cut.string()}, {}, dir);
    ASSERT_EQ(added.code, 0) << added.err;
    const CappedRun run = run_capped({"cut.strovel", "--still", "cut-still.png", "--preview-at", "30"}, dir,
                                     kAddressSpaceCap);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "The picture \"" + cut.string() +
                           "\" can't be drawn: the file is cut short, so it shows as an empty box.\n");
    EXPECT_LT(run.peak_mb, kStillPeakMb);

    // A PNG of 40000 x 40000: its head alone.
    std::string head = bytes.substr(0, 33);
    for (int at : {16, 20}) {
        head[at] = 0;
        head[at + 1] = 0;
        head[at + 2] = char(0x9c);
        head[at + 3] = char(0x40);
    }
    const fs::path vast = dir / "vast.png";
    test_support::spit(vast, head);
    const EntryRun refused = run_ovrane({"tool", "add_image", "cut.strovel", "path=" + vast.string()}, {}, dir);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("Can't open the picture " + vast.string() +
                               ": it is too large to decode (40000 x 40000 pixels; a PNG may have up to 1074 million)"),
              std::string::npos)
        << refused.err;
}

}  // namespace
}  // namespace ovrane::test
