/*
 * Checks the WAV writer from three sides: the exact bytes of a tiny file, what an audio probe
 * reports for a half-second tone, and how writing behaves on an existing file or a missing folder.
 * The two small readers turn bytes of the slurped file back into numbers for comparison with a
 * table of header fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export/audio_support.hpp"
#include "export/wav.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::audio_testing;

// Goes from the last byte to the first because the numbers are little-endian: 44 AC 00 00 builds
// up 0, 0, 0xAC, then 0xAC44, which is 44100. The unsigned cast stops bytes from 0x80 up being
// sign-extended.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint32_t u16_at(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST(WavFile, FourFramesMakeASixtyByteFileWithTheFixedHeader) {
    const fs::path dir = scratch_dir("wav");
    // The length is given because the samples contain zero bytes, which would end a plain literal
    // early. Sixteen bytes are four stereo frames of two-byte samples, including the extremes
    // 32767 and -32768.
    const std::string samples("\x01\x00\x02\x00\xff\x7f\x00\x80\x10\x20\x30\x40\x00\x00\xfe\xff", 16);
    ASSERT_TRUE(write_wav(dir / "four.wav", samples));
    const std::string file = slurp(dir / "four.wav");
    ASSERT_EQ(file.size(), 60u);

    struct Field {
        std::size_t offset;
        int size;  // 2 or 4 for numbers, 0 for a four-letter tag
        std::uint32_t number;
        const char* tag;
    };
    // The sizes follow from the samples: 52 is the 60-byte file less its first 8 bytes, 4 is two
    // channels of two bytes, and 176400 is 44100 times 4.
    const Field fields[] = {
        {0, 0, 0, "RIFF"},  {4, 4, 52, nullptr},     {8, 0, 0, "WAVE"},  {12, 0, 0, "fmt "},
        {16, 4, 16, nullptr}, {20, 2, 1, nullptr},   {22, 2, 2, nullptr}, {24, 4, 44100, nullptr},
        {28, 4, 176400, nullptr}, {32, 2, 4, nullptr}, {34, 2, 16, nullptr}, {36, 0, 0, "data"},
        {40, 4, 16, nullptr},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        if (f.size == 0)
            EXPECT_EQ(file.substr(f.offset, 4), f.tag);
        else if (f.size == 2)
            EXPECT_EQ(u16_at(file, f.offset), f.number);
        else
            EXPECT_EQ(u32_at(file, f.offset), f.number);
    }
    EXPECT_EQ(file.substr(44), samples);
}

TEST(WavFile, FfprobeReadsItAsSixteenBitStereoAt44100) {
    const fs::path path = write_tone(scratch_dir("wav") / "tone.wav", 0.5f);
    const AudioInfo info = probe_audio(path);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, 0.5, 0.001);
}

TEST(WavFile, ReplacesALongerFileCompletely) {
    const fs::path path = scratch_dir("wav") / "again.wav";
    spit(path, std::string(5000, 'x'));
    ASSERT_TRUE(write_wav(path, std::string(8, '\0')));
    // 44 header bytes plus 8 of samples; any leftover of the old file would keep it at 5000.
    EXPECT_EQ(slurp(path).size(), 52u);
}

TEST(WavFile, AFileThatCannotBeCreatedGivesTheSaveMessage) {
    const fs::path path = scratch_dir("wav") / "no-such-folder" / "x.wav";
    auto written = write_wav(path, std::string(4, '\0'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Couldn't save the music: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ovrane::exporting
