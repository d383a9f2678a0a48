#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "ai/helper.hpp"
#include "foundation/download.hpp"
#include "support/unreachable.hpp"
#include "voice/music.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::ai_testing;
using audio_testing::write_tone;

// The environment's interpreter (a fake: the models cannot be installed
// here) fails with a missing module until the fake uv has installed it, then
// copies a real tone to the --out path.
void interpreter_missing(const FakeInstallers& fakes, const std::string& module, const fs::path& tone) {
    write_logging_script(ai::venv_python(), fakes.dir() / "runs.log",
                         "OUT=; prev=; for a in \"$@\"; do [ \"$prev\" = --out ] && OUT=$a; prev=$a; done\n"
                         "if [ ! -e '" + (fakes.dir() / "installed").string() + "' ]; then\n"
                         "  echo \"ModuleNotFoundError: No module named '" + module + "'\" >&2; exit 1\nfi\n"
                         "cp '" + tone.string() + "' \"$OUT\"");
}

TEST(ModelRepair, SpeechAndMusicSucceedAfterInstallingAMissingModule) {
    clear_ai_folder();
    FakeInstallers fakes;
    fakes.uv();
    fakes.venv("3 12");
    fake_installed_modules();
    const fs::path tone = write_tone(scratch_dir("tone") / "tone.wav", 0.75f);
    const fs::path dir = scratch_dir("repaired");

    interpreter_missing(fakes, "omnivoice", tone);
    auto clip = speak_clip("omnivoice", "default", "Hello", dir / "narration-2");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(*clip, (SpokenClip{dir / "narration-2.wav", 0.75f}));
    EXPECT_EQ(fakes.runs("uv").back().back(), "omnivoice");

    fs::remove(fakes.dir() / "installed");
    interpreter_missing(fakes, "PIL.Image", tone);
    auto music = compose_music("heartmula", "Calm", "", 10.0f, dir / "music-calm-1");
    ASSERT_TRUE(music) << music.error();
    EXPECT_EQ(*music, dir / "music-calm-1.wav");
    EXPECT_EQ(fakes.runs("uv").back().back(), "pillow");
    EXPECT_EQ(logged_runs(fakes.dir() / "runs.log").size(), 4u);  // each ran twice
}

// A module the model lacks is not installed from an index out of reach: the
// narration says so, and a second narration does not ask the index again.
TEST(ModelRepair, AMissingModuleIsNotFetchedFromAnIndexOutOfReach) {
    clear_ai_folder();
    FakeInstallers fakes;
    fakes.uv();
    fakes.venv("3 12");
    fake_installed_modules();
    test_support::ClosedPort closed;
    test_support::EnvGuard index(ai::kPackageIndexVariable, closed.origin() + "/simple/");
    const fs::path tone = write_tone(scratch_dir("tone") / "tone.wav", 0.5f);
    const fs::path dir = scratch_dir("offline");
    interpreter_missing(fakes, "PIL.Image", tone);

    const std::string message =
        "Couldn't reach the Python package index for the missing Python module 'PIL': the network is unreachable.";
    const unsigned probes = foundation::probes_run();
    for (int narration = 1; narration <= 2; ++narration) {
        SCOPED_TRACE(narration);
        EXPECT_EQ(speak_clip("omnivoice", "default", "Hello", dir / "narration-1"), std::unexpected(message));
    }
    EXPECT_EQ(foundation::probes_run() - probes, 1u);  // the index was asked once
    EXPECT_TRUE(fakes.runs("uv").empty());              // and nothing installed
    EXPECT_EQ(logged_runs(fakes.dir() / "runs.log").size(), 2u);
}

}  // namespace
}  // namespace ovrane::voice
