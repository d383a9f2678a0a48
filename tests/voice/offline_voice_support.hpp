#pragma once
// Release fixtures for the offline speech program. Neither the program nor
// its voices can be fetched here, so tests build the archives themselves
// (real tar and bzip2) and install them through the real curl from file://
// addresses. The archived program is a fake: it checks that every word of the
// text is in a lexicon it was given, then speaks with espeak-ng, so clip
// lengths are real.
#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "platform/process.hpp"
#include "voice/offline_voice.hpp"

namespace ovrane::voice_testing {

namespace fs = std::filesystem;
using audio_testing::logged_runs;
using audio_testing::write_logging_script;
using test_support::scratch_dir;
using test_support::spit;

inline const std::string kFixtureLexicon =
    "hello h ə l oʊ\nthere ð ɛ ɹ\nthis ð ɪ s\nis ɪ z\na ə\nshort ʃ ɔ ɹ t\nline l aɪ n\nthe ð ə\nn ɛ n\ns ɛ s\n";

// The fake speech program's script after the logging lines. `before` runs
// first (it may end the program). The words file, when given, is copied to
// `keep_words`.
inline std::string fake_speech_program_body(const fs::path& keep_words, const std::string& before = "") {
    return "set -f\n"
           "LEX=; OUT=; TEXT=; rest=\n"
           "for a in \"$@\"; do\n"
           "  if [ -n \"$rest\" ]; then TEXT=$a; continue; fi\n"
           "  case \"$a\" in\n"
           "    --) rest=1;;\n"
           "    --*-lexicon=*) LEX=${a#*-lexicon=};;\n"
           "    --output-filename=*) OUT=${a#--output-filename=};;\n"
           "  esac\n"
           "done\n" +
           before +
           "\nn=0; IFS=','\n"
           "for f in $LEX; do n=$((n+1)); [ -r \"$f\" ] || { echo \"no lexicon $f\" >&2; exit 1; }\n"
           "  [ $n = 2 ] && cp \"$f\" '" + keep_words.string() + "'; done\n"
           "unset IFS\n"
           "for w in $(printf '%s' \"$TEXT\" | tr -d '.,!?;:-' | tr 'A-Z' 'a-z'); do\n"
           "  found=; IFS=','\n"
           "  for f in $LEX; do awk -v w=\"$w\" '$1==w{f=1} END{exit !f}' \"$f\" && found=1; done\n"
           "  unset IFS\n"
           "  [ -n \"$found\" ] || { echo \"not in the lexicon: $w\" >&2; exit 1; }\n"
           "done\n"
           "exec espeak-ng -w \"$OUT\" -- \"$TEXT\"\n";
}

inline void make_tar_bz2(const fs::path& archive, const fs::path& parent, const std::string& folder) {
    fs::create_directories(archive.parent_path());
    auto packed = platform::run(platform::Command{"tar", {"-cjf", archive.string(), "-C", parent.string(), folder}});
    ASSERT_TRUE(packed && packed->success());
}

// A release folder as the download endpoint serves it, with the program and
// both voices; address it as "file://" + root().
class VoiceReleases {
public:
    explicit VoiceReleases(const std::string& before = "")
        : root_(scratch_dir("voice-releases")), work_(scratch_dir("voice-release-work")) {
        const std::string runtime = voice::speech_runtime_name();
        const fs::path program = work_ / runtime;
        write_logging_script(program / "bin" / "sherpa-onnx-offline-tts", program_log(),
                             fake_speech_program_body(kept_words(), before));
        spit(program / "bin" / "sherpa-onnx-offline-tts-play", "not kept");
        spit(program / "lib" / "libonnxruntime.so.1.17", "lib");
        spit(program / "lib" / "libsherpa-onnx-c-api.so", "lib");
        spit(program / "include" / "c-api.h", "not kept");
        make_tar_bz2(root_ / std::string(voice::kSpeechProgramVersion) / (runtime + ".tar.bz2"), work_, runtime);

        const fs::path kitten = work_ / "kitten-nano-en-v0_8-int8";
        for (const char* name : {"model.int8.onnx", "voices.bin", "tokens.txt", "LICENSE"}) spit(kitten / name, name);
        spit(kitten / "espeak-ng-data" / "phontab", "not kept");
        make_tar_bz2(root_ / "tts-models" / "kitten-nano-en-v0_8-int8.tar.bz2", work_, "kitten-nano-en-v0_8-int8");
        spit(root_ / "tts-models" / "lexicon-en-us.txt", kFixtureLexicon);

        const fs::path kokoro = work_ / "kokoro-int8-multi-lang-v1_0";
        for (const char* name : {"model.int8.onnx", "voices.bin", "tokens.txt", "LICENSE", "README.md", "lexicon-zh.txt"})
            spit(kokoro / name, name);
        spit(kokoro / "lexicon-us-en.txt", kFixtureLexicon);
        spit(kokoro / "lexicon-gb-en.txt", kFixtureLexicon);
        make_tar_bz2(root_ / "tts-models" / "kokoro-int8-multi-lang-v1_0.tar.bz2", work_, "kokoro-int8-multi-lang-v1_0");
    }

    std::string address() const { return "file://" + root_.string(); }
    const fs::path& root() const { return root_; }
    fs::path program_log() const { return work_ / "program-runs.log"; }
    fs::path kept_words() const { return work_ / "kept-words.txt"; }
    std::vector<std::vector<std::string>> program_runs() const { return logged_runs(program_log()); }

private:
    fs::path root_;
    fs::path work_;
};

// Removes every installed offline voice and the program.
inline void clear_voices() {
    std::error_code ec;
    fs::remove_all(voice::voice_runtime_dir().parent_path(), ec);
}

}  // namespace ovrane::voice_testing
