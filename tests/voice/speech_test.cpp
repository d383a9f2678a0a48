/*
 * Checks how a line of narration becomes a WAV clip of known length. Some tests read hand-built
 * WAV bytes, with a fake ffprobe for headers that give no length. Others send text through
 * speak_clip to espeak-ng or to a fake Python interpreter, and compare the clip, the arguments and
 * the files left behind. The data folder on disk is shared, so a test that needs a voice or the
 * environment to be absent removes it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "ai/helper.hpp"
#include "voice/media.hpp"
#include "voice/offline_voice.hpp"
#include "voice/catalogue.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;
using ai::ai_dir;
using ai::helper_script_path;
using ai::venv_python;

// RIFF stores sizes least significant byte first. The shifts give that order on any host: 44100,
// or 0xAC44, becomes the bytes 44 AC 00 00.
std::string u32le(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// Takes the declared size apart from the body so that a test can make the header disagree with the
// bytes. It adds no padding after an odd body; the caller has to.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared) {
    return id + u32le(declared) + body;
}
std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// A format chunk body of 16 bytes with the given byte rate.
std::string fmt_body(std::uint32_t byte_rate) {
    // The explicit length 4 is needed because the literals hold NUL bytes, at which a plain C
    // string would end.
    return std::string("\x01\x00\x02\x00", 4) + u32le(44100) + u32le(byte_rate) + std::string("\x04\x00\x10\x00", 4);
}

// The RIFF size counts the four bytes of WAVE and the chunks, but not the eight bytes before them.
std::string riff(const std::string& chunks) { return "RIFF" + u32le(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks; }

TEST(ClipLength, FromTheWavHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<float> secs;
    };
    // 48000 bytes at 96000 bytes a second make the 0.5 s expected below.
    const std::string half(48000, '\0');
    // The second case declares 96000 bytes, a whole second, but holds 48000, and the bytes present
    // win. LIST has an odd body of 3 bytes, so a padding byte follows that must be skipped to find
    // the data chunk. The junk size would overflow 32-bit sums: its body starts at byte 44, and 44
    // + 0xfffffff0 wraps to 28, back inside the file. An empty optional means the header gives no
    // answer, which differs from a length of zero.
    const Case cases[] = {
        {"plain", riff(chunk("fmt ", fmt_body(96000)) + chunk("data", half)), 0.5f},
        {"data longer than the file", riff(chunk("fmt ", fmt_body(96000)) + chunk("data", half, 96000)), 0.5f},
        {"odd chunk before the data",
         riff(chunk("fmt ", fmt_body(96000)) + chunk("LIST", "abc") + std::string(1, '\0') + chunk("data", half)), 0.5f},
        {"data before the format", riff(chunk("data", half) + chunk("fmt ", fmt_body(96000))), std::nullopt},
        {"no byte rate", riff(chunk("fmt ", fmt_body(0)) + chunk("data", half)), std::nullopt},
        {"not a wave", "RIFX" + riff(chunk("fmt ", fmt_body(96000)) + chunk("data", half)).substr(4), std::nullopt},
        {"too short", riff(chunk("fmt ", fmt_body(96000))).substr(0, 40), std::nullopt},
        {"no data chunk", riff(chunk("fmt ", fmt_body(96000)) + chunk("LIST", std::string(20, 'x'))), std::nullopt},
        {"chunk size past the end", riff(chunk("fmt ", fmt_body(96000)) + chunk("junk", "ab", 0xfffffff0u)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wav_header_secs(c.bytes), c.secs);
    }
}

TEST(ClipLength, FfprobeAnswersWhenTheHeaderDoesNot) {
    const fs::path dir = scratch_dir("clips");
    // Data before the format defeats the header reader. By the byte rate the clip would last 4800
    // / 96000 = 0.05 s, so a result of 0.75 shows that the fake ffprobe answered.
    const std::string odd = riff(chunk("data", std::string(4800, '\0')) + chunk("fmt ", fmt_body(96000)));
    spit(dir / "odd.wav", odd);
    {
        FakeProgram ffprobe("ffprobe", "echo 0.75");
        EXPECT_EQ(measure_clip_secs(dir / "odd.wav"), 0.75f);
        ASSERT_EQ(ffprobe.runs().size(), 1u);
        EXPECT_EQ(ffprobe.runs()[0].back(), (dir / "odd.wav").string());
    }
    {
        // Output that is not a number counts as a failure rather than as a length of zero.
        FakeProgram ffprobe("ffprobe", "echo N/A");
        EXPECT_EQ(measure_clip_secs(dir / "odd.wav"), std::unexpected(std::string("The voice file couldn't be read.")));
    }
    // A readable header never asks ffprobe.
    FakeProgram ffprobe("ffprobe", "echo 9");
    write_tone(dir / "tone.wav", 0.25f);
    EXPECT_EQ(measure_clip_secs(dir / "tone.wav"), 0.25f);
    EXPECT_TRUE(ffprobe.runs().empty());
}

TEST(SystemVoice, ArgumentsNameTheVoiceOnlyWhenGivenAndEndOptionsBeforeTheText) {
    EXPECT_EQ(system_voice_args("", "/m/narration-1.aiff", "-v hello"),
              (std::vector<std::string>{"-w", "/m/narration-1.aiff", "--", "-v hello"}));
    EXPECT_EQ(system_voice_args("en-us", "/m/n.aiff", "Hi"),
              (std::vector<std::string>{"-v", "en-us", "-w", "/m/n.aiff", "--", "Hi"}));
}

// Every name the list offers keeps its espeak-ng voice and has a note of
// what speaks it; names outside the five have no note.
TEST(SystemVoice, EachListedNameSaysWhatSpeaksIt) {
    const std::vector<std::string> names = voice::model_voices("system");
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        const auto note = voice::system_voice_note(name);
        ASSERT_TRUE(note) << name;
        EXPECT_TRUE(note->starts_with("espeak-ng, ")) << *note;
        ASSERT_TRUE(voice::system_voice_name(name)) << name;
        EXPECT_NE(*voice::system_voice_name(name), name) << "a listed name maps to an espeak-ng voice";
    }
    EXPECT_EQ(voice::system_voice_note("Samantha"), "espeak-ng, American English, female");
    EXPECT_EQ(voice::system_voice_note("Moira"), "espeak-ng, Scottish English, female");
    for (const char* other : {"en-us", "samantha", ""}) EXPECT_FALSE(voice::system_voice_note(other)) << other;
}

TEST(SystemVoice, SpeaksALineIntoAClipOfItsMeasuredLength) {
    const fs::path media = project_media_dir(std::nullopt);
    auto clip = speak_clip("system", "", "Hello there, this is a short line.", media / "narration-7");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->path, media / "narration-7.wav");
    const AudioInfo info = probe_audio(clip->path);
    EXPECT_GT(info.duration, 1.0);
    EXPECT_NEAR(clip->secs, info.duration, 0.01);
    EXPECT_FALSE(fs::exists(media / "narration-7.aiff"));
    EXPECT_GT(mean_volume_db(clip->path, 0.0, info.duration), -40.0);
}

TEST(SystemVoice, TextThatLooksLikeOptionsIsSpoken) {
    const fs::path dir = scratch_dir("clips");
    // Read as options, the second line would switch the voice and write the sound to
    // /tmp/elsewhere.wav; the check after the loop shows that this did not happen.
    for (const char* line : {"--help", "-v en -w /tmp/elsewhere.wav", "--version"}) {
        SCOPED_TRACE(line);
        auto clip = speak_clip("system", "", line, dir / "line.mp3");
        ASSERT_TRUE(clip) << clip.error();
        EXPECT_EQ(clip->path, dir / "line.wav");
        EXPECT_GT(clip->secs, 0.3f);
    }
    EXPECT_FALSE(fs::exists("/tmp/elsewhere.wav"));
}

TEST(SystemVoice, Failures) {
    const fs::path dir = scratch_dir("clips");
    EXPECT_EQ(speak_clip("system", "", " \n\t ", dir / "blank"), std::unexpected(std::string("There are no words to speak.")));
    // The view is given its length, 3 + 1 + 5 = 9, because a view made from the bare literal would
    // end at the NUL and hold just Tea.
    EXPECT_EQ(speak_clip("system", "", std::string_view("Tea\0grows", 9), dir / "nul"),
              std::unexpected(std::string("The words hold a NUL character, which can't be spoken. Remove it and try again.")));
    EXPECT_TRUE(files_in(dir).empty());

    EXPECT_EQ(speak_clip("system", "xx-nothing", "Hello", dir / "a"),
              std::unexpected(std::string("The computer voice failed.")));
    {
        FakeProgram ffmpeg("ffmpeg", "exit 1");
        EXPECT_EQ(speak_clip("system", "", "Hello", dir / "b"), std::unexpected(std::string("Couldn't convert the audio.")));
        EXPECT_EQ(ffmpeg.runs().at(0), (std::vector<std::string>{"-y", "-loglevel", "error", "-i",
                                                                   (dir / "b.aiff").string(), (dir / "b.wav").string()}));
    }
    PathGuard nothing(scratch_dir("empty-bin").string());
    // The program that could not be started is named.
    EXPECT_EQ(speak_clip("system", "", "Hello", dir / "c"),
              std::unexpected(std::string("espeak-ng: No such file or directory (os error 2)")));
}

TEST(OtherVoices, NotInstalledVoicesSaySo) {
    // Earlier tests may have left a fake environment or offline voices in the shared data folder.
    // Both have to go, or these models could count as installed.
    fs::remove_all(ai_dir() / "venv");
    fs::remove_all(voice_runtime_dir().parent_path());
    const fs::path dir = scratch_dir("clips");
    const std::string python_missing = "That voice model isn't installed yet. Open Voice & music to install it.";
    EXPECT_EQ(speak_clip("System", "", "Hello", dir / "a"), std::unexpected(python_missing));  // not the system voice
    EXPECT_EQ(speak_clip("omnivoice", "", "Hello", dir / "a"), std::unexpected(python_missing));
    for (const char* offline : {"kokoro", "kitten"})
        EXPECT_EQ(speak_clip(offline, "af_heart", "Hello", dir / "a"),
                  std::unexpected(std::string("That voice isn't installed yet. Open Voice & music to install it.")));
    EXPECT_TRUE(files_in(dir).empty());
}

// A stand-in for the private environment's interpreter that logs its
// arguments, keeps a copy of the text file it was given and runs `body`.
class FakeVenv {
public:
    // The script keeps the previous argument in prev, so the value after --text-file lands in TEXT
    // and the one after --out in OUT; body runs last and can use both. The text is copied because
    // speak_clip deletes its file before a test can look. No destructor undoes this, so the
    // interpreter stays on disk until something removes or overwrites it.
    explicit FakeVenv(const std::string& body) : log_(scratch_dir("venv-log") / "runs.log") {
        fs::create_directories(venv_python().parent_path());
        ai_testing::fake_installed_modules();
        write_logging_script(venv_python(), log_,
                             "TEXT=; OUT=; prev=; for a in \"$@\"; do\n"
                             "  [ \"$prev\" = --text-file ] && TEXT=$a; [ \"$prev\" = --out ] && OUT=$a; prev=$a\n"
                             "done\n"
                             "[ -n \"$TEXT\" ] && cp \"$TEXT\" '" + (log_.parent_path() / "text.txt").string() + "'\n" + body);
    }
    std::vector<std::vector<std::string>> runs() const { return logged_runs(log_); }
    std::string text_seen() const { return slurp(log_.parent_path() / "text.txt"); }

private:
    fs::path log_;
};

TEST(OtherVoices, PythonModelsSpeakThroughTheHelperScript) {
    const fs::path dir = scratch_dir("clips");
    const fs::path sample = write_tone(scratch_dir("sample") / "voice.wav", 0.5f);
    FakeVenv venv("cp '" + sample.string() + "' \"$OUT\"");
    // The leading spaces and the final newline must reach the helper unchanged. The empty voice is
    // still passed on, as an empty argument after --voice.
    auto clip = speak_clip("omnivoice", "", "  Say -- this\n", dir / "narration-3");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(*clip, (SpokenClip{dir / "narration-3.wav", 0.5f}));
    EXPECT_EQ(venv.text_seen(), "  Say -- this\n");
    EXPECT_FALSE(fs::exists(dir / "narration-3.txt"));
    EXPECT_EQ(venv.runs().at(0),
              (std::vector<std::string>{helper_script_path().string(), "tts", "omnivoice", "--voice", "", "--text-file",
                                        (dir / "narration-3.txt").string(), "--out", (dir / "narration-3.wav").string()}));
}

TEST(OtherVoices, HelperFailuresNameTheLastErrorLine) {
    const fs::path dir = scratch_dir("clips");
    struct Case {
        const char* body;
        const char* message;
    };
    // The message takes the last line of stderr as it is. A blank last line therefore leaves
    // nothing after the colon, unlike the offline voices, which look back for a line with text.
    // Empty stderr gives unknown error, and a last line without a newline still counts.
    const Case cases[] = {
        {"exit 1", "The voice model failed: unknown error"},
        {"printf 'Traceback\\nRuntimeError: out of memory\\n' >&2; exit 1", "The voice model failed: RuntimeError: out of memory"},
        {"printf 'boom\\n\\n' >&2; exit 1", "The voice model failed: "},
        {"printf 'no newline' >&2; exit 2", "The voice model failed: no newline"},
        {"exit 0", "The voice file couldn't be read."},  // ended well but wrote nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FakeVenv venv(c.body);
        EXPECT_EQ(speak_clip("chatterbox", "x", "Hello", dir / "n"), std::unexpected(std::string(c.message)));
        EXPECT_FALSE(fs::exists(dir / "n.txt"));
    }
}

// A narration with a model whose environment lacks it says the model is not
// installed, naming the Voice & music window, without starting Python.
TEST(OtherVoices, AnIncompleteEnvironmentIsNotInstalledAndStartsNoPython) {
    const fs::path dir = scratch_dir("clips");
    FakeVenv venv("exit 0");
    // Takes away lib but leaves the interpreter, so a check for the interpreter alone would call
    // the model installed.
    fs::remove_all(venv_python().parent_path().parent_path() / "lib");
    for (const char* model : {"omnivoice", "chatterbox"})
        EXPECT_EQ(speak_clip(model, "", "Hello", dir / "n"), std::unexpected(std::string(kVoiceNotInstalled)));
    EXPECT_TRUE(venv.runs().empty());
    EXPECT_TRUE(files_in(dir).empty());
}

TEST(MediaFolder, BesideTheProjectOrInTheDataFolder) {
    const fs::path dir = scratch_dir("projects");
    struct Case {
        fs::path project;
        fs::path media;
    };
    // Just the last extension is dropped, so archive.tar.gz keeps its .tar. The leading dot of
    // .hidden starts a name, not an extension, and a trailing slash is ignored instead of giving
    // an empty name. The test creates none of these project files: the folder comes from the path
    // alone.
    const Case cases[] = {
        {dir / "Talk.strovel", dir / "Talk media"},
        {dir / "archive.tar.gz", dir / "archive.tar media"},
        {dir / ".hidden", dir / ".hidden media"},
        {dir / "Plain", dir / "Plain media"},
        {dir / "Trailing.strovel/", dir / "Trailing media"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        EXPECT_EQ(project_media_dir(c.project), c.media);
        EXPECT_TRUE(fs::is_directory(c.media));
    }
    const fs::path unsaved = project_media_dir(std::nullopt);
    EXPECT_EQ(unsaved.filename(), "media");
    EXPECT_EQ(unsaved.parent_path().filename(), "Ovrane");
    EXPECT_TRUE(fs::is_directory(unsaved));
}

}  // namespace
}  // namespace ovrane::voice

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;

TEST(SystemVoice, TheComputerVoicesSpeakThroughEspeakNg) {
    const fs::path dir = scratch_dir("computer-voices");
    for (const std::string name : {"Samantha", "Alex", "Daniel", "Karen", "Moira"}) {
        SCOPED_TRACE(name);
        const std::optional<std::string> espeak = system_voice_name(name);
        ASSERT_TRUE(espeak);
        EXPECT_NE(*espeak, name);
        auto clip = speak_clip("system", name, "Hello from the computer voice.", dir / ("n-" + name));
        ASSERT_TRUE(clip) << clip.error();
        EXPECT_GT(clip->secs, 1.0f);
    }
    // Names already in espeak-ng form pass through unchanged, including a variant such as +f3. An
    // empty name gives an empty string, not nullopt: choosing no voice is allowed, while nullopt
    // means refused.
    EXPECT_EQ(system_voice_name("en-gb"), "en-gb");
    EXPECT_EQ(system_voice_name("en-us+f3"), "en-us+f3");
    EXPECT_EQ(system_voice_name(""), "");
}

TEST(SystemVoice, VoiceNamesThatCouldBePathsAreRefused) {
    const fs::path dir = scratch_dir("computer-voices");
    // The fake would exit with success, so the failure message and the empty run log together show
    // that the name was refused before espeak-ng started. A slash, a dot or a space is enough for
    // that.
    FakeProgram espeak("espeak-ng", "exit 0");
    for (const char* name : {"../x", "a/b", "/etc/passwd", "en us", "en.gb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(system_voice_name(name), std::nullopt);
        EXPECT_EQ(speak_clip("system", name, "Hello", dir / "refused"),
                  std::unexpected(std::string("The computer voice failed.")));
    }
    EXPECT_TRUE(espeak.runs().empty());
}

}  // namespace
}  // namespace ovrane::voice
