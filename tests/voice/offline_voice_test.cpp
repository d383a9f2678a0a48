/*
 * Installs offline voices from fixture releases and speaks lines with a fake speech program, then
 * compares results, files, log lines and program arguments. The install tests pass the address of
 * a VoiceReleases object to install_offline_voice, so downloads come from that object's folder
 * tree. The synthesis tests skip the install: their fixture writes the program and voice folders
 * itself and swaps the program's body to provoke failures. Both fixtures use the same voice
 * folders on disk, so each SetUp clears them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ai/environment.hpp"
#include "voice/media.hpp"
#include "voice/offline_voice.hpp"
#include "voice/offline_voice_support.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::voice_testing;
using audio_testing::probe_audio;
using test_support::files_in;
using test_support::PathGuard;
using test_support::slurp;
using Args = std::vector<std::string>;

// A set makes the listing order irrelevant. Folders count as entries but their contents do not:
// the runtime folder gives just bin and lib.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::path& p : files_in(dir)) names.insert(p.filename().string());
    return names;
}

std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(slurp(ai::ai_dir() / "install.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class OfflineInstall : public testing::Test {
protected:
    // Later installs append to install.log, so a log left by an earlier test would break the exact
    // comparison of its lines. The error_code overload keeps a failed removal from throwing.
    void SetUp() override {
        clear_voices();
        std::error_code ec;
        fs::remove(ai::ai_dir() / "install.log", ec);
    }
    std::expected<void, std::string> install(const char* id, const VoiceReleases& releases) {
        auto log = ai::open_install_log();
        if (!log) return std::unexpected(log.error());
        return install_offline_voice(*log, *find_offline_voice(id), releases.address());
    }
};

TEST_F(OfflineInstall, KittenFromFixtureArchives) {
    VoiceReleases releases;
    ASSERT_EQ(install("kitten", releases), (std::expected<void, std::string>{}));
    const std::string base = releases.address();
    // The whole log is compared, so order counts: program, voice archive, then the lexicon, which
    // kitten fetches as a file of its own.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Downloading " + base + "/v2.0.2/sherpa-onnx-v2.0.2-linux-x64-shared.tar.bz2",
                               "Downloading " + base + "/tts-models/kitten-nano-en-v0_8-int8.tar.bz2",
                               "Downloading " + base + "/tts-models/lexicon-en-us.txt", "Checking the voice…",
                               "Voice ready."}));
    EXPECT_EQ(names_in(voice_model_dir("kitten")),
              (std::set<std::string>{"model.int8.onnx", "voices.bin", "tokens.txt", "LICENSE", "lexicon-en-us.txt"}));
    EXPECT_EQ(names_in(voice_runtime_dir()), (std::set<std::string>{"bin", "lib"}));
    EXPECT_EQ(names_in(voice_runtime_dir() / "bin"), std::set<std::string>{"sherpa-onnx-offline-tts"});
    EXPECT_EQ(names_in(voice_runtime_dir() / "lib"),
              (std::set<std::string>{"libonnxruntime.so.1.17", "libsherpa-onnx-c-api.so"}));
    EXPECT_EQ(fs::status(tts_runtime_binary()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_EQ(names_in(voice_runtime_dir().parent_path()), (std::set<std::string>{"runtime", "kitten"}));  // no scratch

    // The test sentence ran with the first voice and a generated word.
    const Args probe = releases.program_runs().at(0);
    EXPECT_EQ(probe.at(5), "--sid=0");
    EXPECT_EQ(probe.back(), "Ready.");
    EXPECT_EQ(slurp(releases.kept_words()).substr(0, 6), "ready ");

    // Installing again replaces the voice but keeps the program.
    ASSERT_EQ(install("kitten", releases), (std::expected<void, std::string>{}));
    // SetUp has not run again, so the log holds both installs. The text linux-x64-shared occurs
    // just in the line for the program's archive; a count of 1 over two installs means the second
    // did not download it.
    const auto lines = log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("linux-x64-shared") != std::string::npos; }),
              1);
    EXPECT_EQ(lines.back(), "Voice ready.");
}

TEST_F(OfflineInstall, KokoroKeepsBothLexiconsFromTheArchive) {
    VoiceReleases releases;
    ASSERT_EQ(install("kokoro", releases), (std::expected<void, std::string>{}));
    EXPECT_EQ(names_in(voice_model_dir("kokoro")),
              (std::set<std::string>{"model.int8.onnx", "voices.bin", "tokens.txt", "LICENSE", "README.md",
                                     "lexicon-us-en.txt", "lexicon-gb-en.txt"}));
}

TEST_F(OfflineInstall, Failures) {
    struct Case {
        const char* name;
        std::function<void(const VoiceReleases&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"missing address", [](const VoiceReleases& r) { fs::remove(r.root() / "tts-models/lexicon-en-us.txt"); },
         "The voice download wasn't found on its server: {releases}/tts-models/lexicon-en-us.txt"},
        {"corrupt archive",
         [](const VoiceReleases& r) { spit(r.root() / "tts-models/kitten-nano-en-v0_8-int8.tar.bz2", "BZh9 garbage"); },
         "Couldn't unpack the download."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // googletest calls SetUp once per test, so each case calls it by hand. Otherwise a program
        // or voice left by the case before could change which downloads take place.
        SetUp();
        VoiceReleases releases;
        c.spoil(releases);
        std::string message = c.message;
        // The address is known only once the releases object exists, so the table holds a
        // placeholder. The corrupt archive case has none: find gives npos and the message stays as
        // written.
        if (const std::size_t at = message.find("{releases}"); at != std::string::npos)
            message.replace(at, std::string_view("{releases}").size(), releases.address());
        EXPECT_EQ(install("kitten", releases), std::unexpected(message));
        EXPECT_EQ(std::ranges::count_if(files_in(voice_runtime_dir().parent_path()),
                                        [](const fs::path& p) { return p.filename().string().starts_with("download"); }),
                  0);
    }
    {
        SetUp();
        VoiceReleases releases;
        // Declared after the releases, so they are built with the usual programs at hand. The
        // guard has to end with this block because the next install needs curl again.
        PathGuard no_curl(scratch_dir("no-programs").string());
        EXPECT_EQ(install("kitten", releases),
                  std::unexpected(std::string("curl isn't available: No such file or directory (os error 2)")));
    }
    SetUp();
    // The download succeeds and the trial run fails. The message takes the last stderr line with
    // text, skipping the empty one after it.
    VoiceReleases broken("echo 'Loading model' >&2; echo 'onnxruntime: invalid model file' >&2; echo >&2; exit 1");
    EXPECT_EQ(install("kitten", broken),
              std::unexpected(std::string(
                  "The voice was downloaded but doesn't run: The voice failed: onnxruntime: invalid model file")));
}

// The two voices share one runtime folder and one log, where the installs could collide. Each
// thread writes its own result, read after the joins, so no lock is needed. Log lines may
// interleave, so they are counted.
TEST_F(OfflineInstall, TwoInstallsAtOnceBothSucceed) {
    VoiceReleases releases;
    std::expected<void, std::string> first, second;
    std::thread a([&] { first = install("kitten", releases); });
    std::thread b([&] { second = install("kokoro", releases); });
    a.join();
    b.join();
    EXPECT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(second.has_value()) << second.error();
    const auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Voice ready."), 2);
}

// The fake program put in place by hand, with voice folders of fixture files.
class Synthesize : public testing::Test {
protected:
    // The order matters: clear_voices would delete what is written later, and program() builds its
    // log path from work_. The second lexicon is written just for voices that declare one.
    void SetUp() override {
        clear_voices();
        work_ = scratch_dir("synthesize");
        program(fake_speech_program_body(work_ / "kept-words.txt"));
        for (const OfflineVoice& voice : offline_voices()) {
            const fs::path dir = voice_model_dir(voice.id);
            for (const char* name : {"model.int8.onnx", "voices.bin", "tokens.txt"}) spit(dir / name, name);
            spit(dir / voice.lexicon, kFixtureLexicon);
            if (voice.british_lexicon) spit(dir / *voice.british_lexicon, kFixtureLexicon);
        }
    }
    void program(const std::string& body) {
        write_logging_script(tts_runtime_binary(), work_ / "runs.log", body);
    }
    std::vector<Args> runs() const { return logged_runs(work_ / "runs.log"); }
    fs::path work_;
};

TEST_F(Synthesize, ArgumentsOfTheProgram) {
    struct Case {
        const char* model;
        const char* voice;
        std::size_t sid;
        const char* lexicon;
    };
    // Names match regardless of case (AF_HEART gives 3). An empty or unknown name falls back to
    // number 0 instead of failing, and bm_george selects the British lexicon where af_heart gets
    // the American one.
    const Case cases[] = {
        {"kokoro", "AF_HEART", 3, "lexicon-us-en.txt"}, {"kokoro", "bm_george", 26, "lexicon-gb-en.txt"},
        {"kokoro", "", 0, "lexicon-us-en.txt"},         {"kitten", "nobody", 0, "lexicon-en-us.txt"},
        {"kitten", "luna", 3, "lexicon-en-us.txt"},
    };
    const std::string threads = "--num-threads=" + std::to_string(std::min(std::thread::hardware_concurrency(), 4u));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + "/" + c.voice);
        const fs::path out = work_ / "clip.mp3";
        auto spoken = synthesize_speech(c.model, c.voice, "Hello there.", out);
        ASSERT_TRUE(spoken) << spoken.error();
        EXPECT_EQ(*spoken, work_ / "clip.wav");
        const fs::path dir = voice_model_dir(c.model);
        const std::string p = std::string("--") + c.model;
        EXPECT_EQ(runs().back(), (Args{p + "-model=" + (dir / "model.int8.onnx").string(),
                                       p + "-voices=" + (dir / "voices.bin").string(),
                                       p + "-tokens=" + (dir / "tokens.txt").string(),
                                       p + "-lexicon=" + (dir / c.lexicon).string(), threads,
                                       "--sid=" + std::to_string(c.sid),
                                       "--output-filename=" + (work_ / "clip.wav").string(), "--", "Hello there."}));
    }
}

// Zorblax is missing from the fixture lexicon, so its pronunciation goes to a second lexicon file,
// joined to the first with a comma. NASA is spaced out into letters in the text itself. The fake
// program's copy outlives the removed file.
TEST_F(Synthesize, MissingWordsGoToAWordsFileThatIsRemoved) {
    auto spoken = synthesize_speech("kitten", "", "Hello Zorblax, this is NASA", work_ / "n-4");
    ASSERT_TRUE(spoken) << spoken.error();
    const std::string words = (work_ / "n-4.words.txt").string();
    EXPECT_EQ(runs().back().at(3), "--kitten-lexicon=" + (voice_model_dir("kitten") / "lexicon-en-us.txt").string() +
                                       "," + words);
    EXPECT_EQ(runs().back().back(), "Hello Zorblax, this is N A S A");
    EXPECT_EQ(slurp(work_ / "kept-words.txt"), "zorblax z ɑ ɹ b l æ k s\n");
    EXPECT_FALSE(fs::exists(words));
    EXPECT_GT(probe_audio(*spoken).duration, 0.5);
}

TEST_F(Synthesize, Messages) {
    EXPECT_EQ(synthesize_speech("kitten", "", "### *** ~", work_ / "a"),
              std::unexpected(std::string("There are no words to speak.")));
    EXPECT_EQ(synthesize_speech("omnivoice", "", "Hello", work_ / "a"),
              std::unexpected(std::string("Unknown voice model.")));

    // Exit code 0 is not enough: without a clip the call still fails, and with nothing on stderr
    // the reason reads unknown error.
    program("exit 0");
    EXPECT_EQ(synthesize_speech("kitten", "", "Hello", work_ / "b"),
              std::unexpected(std::string("The voice failed: unknown error")));
    // The line of two spaces counts as blank too, so the search goes back past it to Segmentation
    // fault.
    program("echo 'first' >&2; echo 'Segmentation fault' >&2; printf '  \\n\\n' >&2; exit 139");
    EXPECT_EQ(synthesize_speech("kitten", "", "Hello", work_ / "b"),
              std::unexpected(std::string("The voice failed: Segmentation fault")));
    EXPECT_FALSE(fs::exists(work_ / "b.words.txt"));

    fs::permissions(tts_runtime_binary(), static_cast<fs::perms>(0644));
    EXPECT_EQ(synthesize_speech("kitten", "", "Hello", work_ / "c"),
              std::unexpected("The speech program couldn't start: " + tts_runtime_binary().string() +
                              ": Permission denied (os error 13)"));
    // The link's target is executable, yet the link is refused. Had /bin/true been run, it would
    // have ended well without a clip and given the unknown error message instead.
    fs::remove(tts_runtime_binary());
    fs::create_symlink("/bin/true", tts_runtime_binary());
    EXPECT_EQ(synthesize_speech("kitten", "", "Hello", work_ / "c"),
              std::unexpected("The speech program couldn't start: " + tts_runtime_binary().string() +
                              ": Permission denied (os error 13)"));
    fs::remove(tts_runtime_binary());
    EXPECT_EQ(synthesize_speech("kitten", "", "Hello", work_ / "c"),
              std::unexpected(std::string("That voice isn't installed yet. Open Voice & music to install it.")));

}

TEST_F(Synthesize, OptionLikeTextAndCommasInTheFolder) {
    auto help = synthesize_speech("kitten", "", "--help", work_ / "h");
    ASSERT_TRUE(help) << help.error();
    EXPECT_EQ(runs().back().back(), "--help");
    EXPECT_GT(probe_audio(*help).duration, 0.2);

    // The lexicon option is a list split at commas, so a words file inside this folder would be
    // cut in two. It has to go elsewhere, while the clip itself still goes here.
    const fs::path commas = scratch_dir("Talk, part 2 media");
    auto spoken = synthesize_speech("kitten", "", "Hello Quorble", commas / "narration-1");
    ASSERT_TRUE(spoken) << spoken.error();
    const std::string lexicon_option = runs().back().at(3);
    // Takes what follows the last comma, which is the whole path as long as the words file's own
    // path has none. The next check rebuilds the option from it and would fail otherwise.
    const std::string words = lexicon_option.substr(lexicon_option.rfind(',') + 1);
    EXPECT_EQ(lexicon_option, "--kitten-lexicon=" + (voice_model_dir("kitten") / "lexicon-en-us.txt").string() + "," + words);
    EXPECT_EQ(words.find("Talk"), std::string::npos);
    EXPECT_FALSE(fs::exists(words));
    EXPECT_EQ(slurp(work_ / "kept-words.txt").substr(0, 8), "quorble ");
    EXPECT_EQ(files_in(commas), std::vector<fs::path>{commas / "narration-1.wav"});
}

TEST_F(OfflineInstall, SpeakClipWithAnInstalledKittenVoice) {
    VoiceReleases releases;
    ASSERT_EQ(install("kitten", releases), (std::expected<void, std::string>{}));
    const fs::path media = project_media_dir(scratch_dir("projects") / "Talk.strovel");
    auto clip = speak_clip("kitten", "Bella", "Hello there, this is a short line.", media / "narration-9");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->path, media / "narration-9.wav");
    EXPECT_NEAR(clip->secs, probe_audio(clip->path).duration, 0.01);
    EXPECT_GT(clip->secs, 1.0f);
    // The last run is the one for this clip; the install's trial run came before it with --sid=0.
    EXPECT_EQ(releases.program_runs().back().at(5), "--sid=1");
    EXPECT_EQ(files_in(media), std::vector<fs::path>{media / "narration-9.wav"});
}

}  // namespace
}  // namespace ovrane::voice
