#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "export/audio_support.hpp"
#include "export/ffmpeg.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::audio_testing;

TEST(ProbeNumber, ReadsWhatFfprobePrintsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"1.153016\n", 1.153016f}, {"  2 ", 2.0f},   {"+3", 3.0f},      {"1e3", 1000.0f}, {".5", 0.5f},
        {"N/A\n", std::nullopt},   {"", std::nullopt}, {"1.5 s", std::nullopt}, {"0x10", std::nullopt},
        {"- 1", std::nullopt},     {"1.2.3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_probe_number(c.text), c.value);
    }
    // Too large for a float, whose limit is about 3.4e38, yet still a number: the result is
    // infinity rather than nothing.
    EXPECT_TRUE(std::isinf(*parse_probe_number("1e99")));
}

TEST(FfmpegPrograms, RunByNameWithStandardInputClosed) {
    const platform::Command command = ffprobe_command(ffprobe_duration_args("/tmp/a b.wav"));
    EXPECT_EQ(command.program, "ffprobe");
    // The path stays one argument, space included, with no quoting added.
    EXPECT_EQ(command.args, (std::vector<std::string>{"-v", "error", "-show_entries", "format=duration", "-of",
                                                      "default=nw=1:nk=1", "/tmp/a b.wav"}));
    EXPECT_TRUE(std::holds_alternative<platform::StdioNull>(command.std_in));
    EXPECT_EQ(ffmpeg_command({}).program, "ffmpeg");
    EXPECT_EQ(ffplay_command({}).program, "ffplay");
}

TEST(FfmpegPrograms, ProbesTheDurationOfARealFile) {
    const fs::path path = write_tone(scratch_dir("probe") / "tone.wav", 0.75f);
    auto secs = probe_duration_secs(path);
    ASSERT_TRUE(secs);
    EXPECT_NEAR(*secs, 0.75f, 0.001f);
    EXPECT_FALSE(probe_duration_secs(scratch_dir("probe") / "missing.wav"));
}

TEST(FfmpegPrograms, TheFirstCopyOnTheSearchPathRunsWhateverItsExitStatus) {
    // Prints a usable number with a leading space and then fails with status 3. The probe must
    // still return 7.25, so the output decides and not the status.
    FakeProgram fake("ffprobe", "echo ' 7.25'; exit 3");
    EXPECT_EQ(probe_duration_secs("/x.wav"), 7.25f);
    ASSERT_EQ(fake.runs().size(), 1u);
    // The file to probe comes last, after the options.
    EXPECT_EQ(fake.runs()[0].back(), "/x.wav");
}

TEST(FfmpegPrograms, AMissingProgramGivesNothing) {
    const fs::path empty = scratch_dir("empty-bin");
    PathGuard path(empty.string());
    EXPECT_FALSE(probe_duration_secs("/x.wav"));
}

}  // namespace
}  // namespace ovrane::exporting
