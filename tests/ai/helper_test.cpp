/*
 * Checks how the AI helper script is put on disk, run and repaired after a missing Python module,
 * and how the script itself drives the models. Parsing of error text and the mapping from module
 * to package are tested as plain functions. The repair tests then use fake interpreters and a fake
 * uv, whose log files show what ran and in which order. The last group runs the real script under
 * the system Python, with stub model packages that append each call to a JSON lines file. Both
 * fixtures empty the AI folder before they build an environment inside it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <sys/stat.h>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "ai/helper.hpp"

namespace ovrane::ai {
namespace {

using namespace ovrane::ai_testing;
using audio_testing::probe_audio;
using Args = std::vector<std::string>;

TEST(HelperScript, WrittenWhenMissingOrChangedAndLeftAloneWhenTheSame) {
    clear_ai_folder();
    // The returned path is kept because the later steps inspect and edit the same file.
    const fs::path script = write_helper_script();
    EXPECT_EQ(script, ai_dir() / "strov_ai.py");
    EXPECT_EQ(slurp(script), kHelperScript);
    EXPECT_NE(kHelperScript.find("Everything runs on this computer; nothing is uploaded."), std::string_view::npos);

    // Equal inode numbers show that the same file is still there. A new file renamed over the old
    // name would have another number even if its text were identical, which comparing contents
    // could not reveal.
    const auto inode = [](const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_ino;
    };
    const auto before = inode(script);
    write_helper_script();
    EXPECT_EQ(inode(script), before);  // not rewritten

    // The file exists but its text differs, so the next call has to compare contents; testing for
    // existence alone would keep the edit.
    spit(script, "print('edited by hand')\n");
    write_helper_script();
    EXPECT_EQ(slurp(script), kHelperScript);
    EXPECT_EQ(files_in(ai_dir()).size(), 1u);  // no temporary file left beside it
}

// The last non-blank line has to start with the error's name, without indentation, and the quoted
// name has to be a well-formed dotted module name. Only the part before the first dot is returned,
// so 'PIL.Image' gives "PIL". Names with spaces, empty parts or leading dashes give nothing, which
// matters because the name can end up as an argument of an install command.
TEST(MissingModule, OnlyTheFinalErrorLineNamesAModule) {
    struct Case {
        const char* err;
        std::optional<std::string> module;
    };
    const Case cases[] = {
        {"Traceback (most recent call last):\n  File \"x\", line 1\nModuleNotFoundError: No module named 'PIL.Image'\n",
         "PIL"},
        {"ModuleNotFoundError: No module named 'huggingface_hub'", "huggingface_hub"},
        {"ModuleNotFoundError: No module named 'kittentts'\r\n\n", "kittentts"},
        {"RuntimeError: CUDA out of memory\n", std::nullopt},
        {"", std::nullopt},
        // The phrase inside another error's message, as a narration line can
        // put it there.
        {"ValueError: can't say \"ModuleNotFoundError: No module named 'evil'\"\n", std::nullopt},
        {"ModuleNotFoundError: No module named 'evil'\nValueError: bad text\n", std::nullopt},
        {"ModuleNotFoundError: No module named 'a b'\n", std::nullopt},
        {"ModuleNotFoundError: No module named '--index-url=http://x'\n", std::nullopt},
        {"ModuleNotFoundError: No module named 'x..y'\n", std::nullopt},
        {"ModuleNotFoundError: No module named ''\n", std::nullopt},
        {"  ModuleNotFoundError: No module named 'pkg'\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the failing input in the report, as all the cases share one assertion.
        SCOPED_TRACE(c.err);
        EXPECT_EQ(missing_module(c.err), c.module);
    }
}

// The import name and the name given to pip can differ: "cv2" is installed as "opencv-python", and
// "kittentts" maps to the address of a wheel. Names such as "torch" come back unchanged.
TEST(MissingModule, PackageNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"cv2", "opencv-python"},
        {"PIL", "pillow"},
        {"yaml", "pyyaml"},
        {"sklearn", "scikit-learn"},
        {"soundfile", "soundfile"},
        {"kittentts", "https://github.com/KittenML/KittenTTS/releases/download/0.8/kittentts-0.8.0-py3-none-any.whl"},
        {"huggingface_hub", "huggingface-hub"},
        {"torch", "torch"},
    };
    for (const auto& [module, package] : cases) EXPECT_EQ(package_for_module(module), package) << module;
}

// A fake environment interpreter that fails with `first_error` until the
// fake uv has installed something, then runs `then`.
class HelperRepair : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before venv(), which builds the environment inside the folder that this call
        // deletes.
        clear_ai_folder();
        fakes.uv();
        fakes.venv("3 12");
    }
    // Replaces the interpreter that SetUp copied into the environment. The version query (-c) is
    // answered first, so it succeeds even while the script is meant to fail. After that the
    // "installed" file, which the fake uv creates, decides between the error and `then`. The error
    // text sits inside double quotes in the shell script, so it may hold single quotes but no
    // double quotes, dollar signs or backticks.
    void interpreter(const std::string& first_error, const std::string& then = "echo done") {
        write_logging_script(venv_python(), fakes.dir() / "runs.log",
                             "[ \"$1\" = -c ] && { echo '3 12'; exit 0; }\n"
                             "if [ ! -e '" + (fakes.dir() / "installed").string() + "' ]; then\n"
                             "  printf '%s\\n' \"" + first_error + "\" >&2; exit 1\nfi\n" + then);
    }
    // One argument list for each logged run. The log grows through a test, so steps that count
    // runs delete it first.
    std::vector<Args> helper_runs() const { return logged_runs(fakes.dir() / "runs.log"); }
    // The uv log can also hold calls such as "--version" or "venv", so only runs whose first
    // argument is "pip" count as installs.
    std::vector<Args> installs() const {
        std::vector<Args> found;
        for (const Args& run : fakes.runs("uv"))
            if (!run.empty() && run[0] == "pip") found.push_back(run);
        return found;
    }
    // GoogleTest builds a new fixture object for each test, and this member's constructor has
    // written the default fakes before SetUp replaces uv.
    FakeInstallers fakes;
};

TEST_F(HelperRepair, AMissingModuleIsInstalledAndTheScriptRunsAgain) {
    struct Case {
        const char* module;
        const char* package;
    };
    const Case cases[] = {{"PIL.Image", "pillow"}, {"huggingface_hub", "huggingface-hub"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // A leftover "installed" file would let the second case succeed on its first run, and old
        // logs would add to its counts. In the first case the files do not exist yet, which
        // fs::remove accepts without an error.
        for (const char* stale : {"installed", "runs.log", "uv.log"}) fs::remove(fakes.dir() / stale);
        fs::remove(ai_dir() / "install.log");
        interpreter("ModuleNotFoundError: No module named '" + std::string(c.module) + "'", "echo spoken");
        // What comes back is the outcome of a helper run (status, output and error text), not a
        // package name. The empty voice argument is there to show that it survives both runs.
        auto run = package_for_missing_module({"tts", "omnivoice", "--voice", ""});
        ASSERT_TRUE(run) << run.error();
        EXPECT_TRUE(run->success());
        EXPECT_EQ(run->out, "spoken\n");
        const auto runs = helper_runs();
        ASSERT_EQ(runs.size(), 2u);
        // The repeated run has to receive exactly the arguments of the first one, including the
        // empty string.
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(runs[0], (Args{helper_script_path().string(), "tts", "omnivoice", "--voice", ""}));
        EXPECT_EQ(installs(), std::vector<Args>{(Args{"pip", "install", "--python", venv_python().string(), c.package})});
        // Without a dot, find returns npos and substr keeps the whole name: "PIL.Image" becomes
        // "PIL", while "huggingface_hub" stays as it is.
        const std::string top = std::string(c.module).substr(0, std::string(c.module).find('.'));
        EXPECT_EQ(install_log_lines(),
                  (std::vector<std::string>{"Python module '" + top + "' was missing; installing it.",
                                            "$ uv pip install --python " + venv_python().string() + " " + c.package}));
    }
}

TEST_F(HelperRepair, FailuresThatInstallNothingOrFailAgain) {
    // Not a missing module: returned as it is, nothing installed.
    interpreter("RuntimeError: out of memory");
    // A script that ran and failed is still a value, with its status and error text inside; the
    // error side is kept for a run that could not start, as the last step shows.
    auto plain = package_for_missing_module({"check", "omnivoice"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 1);
    EXPECT_EQ(plain->err, "RuntimeError: out of memory\n");
    EXPECT_EQ(helper_runs().size(), 1u);
    EXPECT_TRUE(installs().empty());
    EXPECT_FALSE(fs::exists(ai_dir() / "install.log"));

    // The phrase inside another message (here from the narration text).
    interpreter("ValueError: can't speak 'ModuleNotFoundError: No module named 'evil''");
    auto quoted = package_for_missing_module({"tts", "chatterbox"});
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->status, 1);
    EXPECT_TRUE(installs().empty());

    // A second failure is final: one install, two runs.
    fs::remove(fakes.dir() / "runs.log");
    // This interpreter never looks at the "installed" file, so it reports the same missing module
    // even after a successful install. That would expose a repair that kept looping.
    write_logging_script(venv_python(), fakes.dir() / "runs.log",
                         "echo \"ModuleNotFoundError: No module named 'omnivoice'\" >&2; exit 1");
    auto twice = package_for_missing_module({"tts", "omnivoice"});
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 1);
    EXPECT_EQ(helper_runs().size(), 2u);
    // The uv log was not cleared, so this count covers the whole test so far and also confirms
    // that the two earlier failures installed nothing.
    EXPECT_EQ(installs().size(), 1u);

    // An install that fails leaves the first failed run as the result.
    fs::remove(fakes.dir() / "runs.log");
    // The previous step's install left this file behind. With it in place, the interpreter would
    // skip the error and print "done", and no repair would be tried.
    fs::remove(fakes.dir() / "installed");
    // Makes the fake uv exit with 1 before it creates "installed".
    fakes.pip_fails();
    interpreter("ModuleNotFoundError: No module named 'yaml'");
    auto failed = package_for_missing_module({"music", "yue2"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, "ModuleNotFoundError: No module named 'yaml'\n");
    EXPECT_EQ(helper_runs().size(), 1u);
    // The failed attempt is logged too. The last argument of the last pip run is the package, here
    // the one mapped from "yaml".
    EXPECT_EQ(installs().back().back(), "pyyaml");

    // No interpreter at all: the I/O error's text.
    fs::remove(venv_python());
    EXPECT_EQ(package_for_missing_module({"check", "kokoro"}).error(), "No such file or directory (os error 2)");
}

// The real helper script under the system Python, with small stand-ins for
// the model packages (they cannot be installed here) that record how they
// were called. numpy, soundfile and ffmpeg are the real ones.
class RealHelperScript : public testing::Test {
protected:
    void SetUp() override {
        // Creating the symlink below throws if the name already exists, so an environment left by
        // another test has to go first.
        clear_ai_folder();
        fs::create_directories(venv_python().parent_path());
        fs::create_symlink("/usr/bin/python3", venv_python());
        stubs_ = scratch_dir("stub-models");
        record_ = stubs_ / "calls.jsonl";
        // Copies the text, since the setenv call that follows can invalidate the pointer from
        // getenv. The optional keeps an unset variable apart from an empty one, so that TearDown
        // can restore either.
        old_pythonpath_ = std::getenv("PYTHONPATH") ? std::optional<std::string>(std::getenv("PYTHONPATH")) : std::nullopt;
        ::setenv("PYTHONPATH", stubs_.c_str(), 1);
        ::setenv("STUB_RECORD", record_.c_str(), 1);
        // Opens the file for appending on each call, so records from separate helper processes
        // collect in the order they were made.
        const std::string record_fn =
            "import json, os\n"
            "def record(**fields):\n"
            "    with open(os.environ['STUB_RECORD'], 'a') as f:\n"
            "        f.write(json.dumps(fields) + '\\n')\n";
        spit(stubs_ / "stub_record.py", record_fn);
        // Yields three pieces of 12000 samples. At the 24000 Hz the tests expect, that is 3 x 0.5
        // s, so a script that kept only one piece would give a file that is too short.
        spit(stubs_ / "kokoro.py",
             "import numpy as np\nfrom stub_record import record\n"
             "class KPipeline:\n"
             "    def __init__(self, lang_code):\n        self.lang = lang_code\n"
             "    def __call__(self, text, voice):\n"
             "        record(model='kokoro', lang=self.lang, voice=voice, text=text)\n"
             "        for _ in range(3):\n            yield ('g', 'p', np.full(12000, 0.1, dtype=np.float32))\n");
        // Returns a single float64 array, unlike the float32 pieces of the kokoro stub. Its 6000
        // samples last 0.25 s at 24000 Hz.
        spit(stubs_ / "kittentts.py",
             "import numpy as np\nfrom stub_record import record\n"
             "class KittenTTS:\n"
             "    def __init__(self, name):\n        self.name = name\n"
             "    def generate(self, text, voice):\n"
             "        record(model=self.name, voice=voice, text=text)\n"
             "        return np.full(6000, 0.1, dtype=np.float64)\n");
        // Leaves two records for each song, one for loading the model and one for generating. The
        // song lasts 5 s whatever was asked for, so a shorter result proves that the helper
        // trimmed it.
        spit(stubs_ / "yue2.py",
             "import numpy as np, soundfile as sf\nfrom stub_record import record\n"
             "class Song:\n"
             "    def save(self, path):\n"
             "        sf.write(path, np.full(44100 * 5, 0.1, dtype=np.float32), 44100)\n"
             "class YuE2Pipeline:\n"
             "    @staticmethod\n"
             "    def from_pretrained(name, device):\n"
             "        record(model=name, device=device)\n        return YuE2Pipeline()\n"
             "    def generate(self, genre, lyrics, cot_mode, seed):\n"
             "        record(genre=genre, lyrics=lyrics, cot_mode=cot_mode, seed=seed)\n        return Song()\n");
        spit(stubs_ / "heartlib" / "__init__.py", "");
    }
    // Environment variables belong to the whole process, so without this, later tests and the
    // programs they start would still find the stubs. GoogleTest also calls it after a failed
    // ASSERT in the test body.
    void TearDown() override {
        if (old_pythonpath_)
            ::setenv("PYTHONPATH", old_pythonpath_->c_str(), 1);
        else
            ::unsetenv("PYTHONPATH");
        ::unsetenv("STUB_RECORD");
    }
    // Records are in call order and add up over all the runs of a test, which is why later steps
    // look at back().
    std::vector<nlohmann::json> calls() const {
        std::vector<nlohmann::json> out;
        std::istringstream lines(slurp(record_));
        std::string line;
        while (std::getline(lines, line)) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    fs::path stubs_;
    fs::path record_;
    std::optional<std::string> old_pythonpath_;
};

TEST_F(RealHelperScript, UsageAndCheck) {
    auto usage = run_ai_helper({"speak", "kokoro"});
    ASSERT_TRUE(usage) << usage.error();
    // Status 2 with "invalid choice" is how Python's argparse refuses a value outside the
    // permitted ones.
    EXPECT_EQ(usage->status, 2);
    EXPECT_NE(usage->err.find("invalid choice"), std::string::npos);
    EXPECT_EQ(run_ai_helper({"check"})->status, 2);

    struct Case {
        const char* model;
        int status;
        const char* out;
    };
    // Status 0 means the model's check passed, 2 that the name is not a known model, and 1 that
    // the check itself failed. The omnivoice case relies on there being no stub for it and no such
    // module in the system Python.
    const Case cases[] = {
        {"kokoro", 0, "ok\n"},     {"kitten", 0, "ok\n"},         {"yue2", 0, "ok\n"},
        {"heartmula", 0, "ok\n"},  {"system", 2, "unknown model\n"}, {"composer", 2, "unknown model\n"},
        {"omnivoice", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto run = run_ai_helper({"check", c.model});
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->status, c.status) << run->err;
        EXPECT_EQ(run->out, c.out);
    }
    // A module that is not there shows as the line the repair reads.
    EXPECT_EQ(missing_module(run_ai_helper({"check", "omnivoice"})->err), "omnivoice");
    EXPECT_EQ(missing_module(run_ai_helper({"check", "chatterbox"})->err), "chatterbox");
}

TEST_F(RealHelperScript, VoicesSpeakWithTheirDefaultVoices) {
    const fs::path dir = scratch_dir("helper-tts");
    // The spaces and the line break around the text have to be gone by the time it reaches a
    // model; the records below hold just "Hello there.".
    spit(dir / "line.txt", "  Hello there.\n");
    for (const char* model : {"kokoro", "kitten"}) {
        // An empty voice stands for the model's default, which the records show as "af_heart" and
        // "Jasper".
        auto run = run_ai_helper({"tts", model, "--voice", "", "--text-file", (dir / "line.txt").string(), "--out",
                                  (dir / (std::string(model) + ".wav")).string()});
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->status, 0) << run->err;
    }
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    // JSON objects compare as a whole, so an extra or missing field fails as well as a wrong
    // value.
    EXPECT_EQ(seen[0], (nlohmann::json{{"model", "kokoro"}, {"lang", "a"}, {"voice", "af_heart"}, {"text", "Hello there."}}));
    EXPECT_EQ(seen[1], (nlohmann::json{{"model", "KittenML/kitten-tts-nano-0.8-fp32"}, {"voice", "Jasper"},
                                       {"text", "Hello there."}}));
    const auto kokoro = probe_audio(dir / "kokoro.wav");
    EXPECT_EQ(kokoro.sample_rate, 24000);
    EXPECT_NEAR(kokoro.duration, 1.5, 0.01);  // three segments of 0.5 s joined
    const auto kitten = probe_audio(dir / "kitten.wav");
    EXPECT_EQ(kitten.sample_rate, 24000);
    EXPECT_NEAR(kitten.duration, 0.25, 0.01);

    auto british = run_ai_helper({"tts", "kokoro", "--voice", "bf_emma", "--text-file", (dir / "line.txt").string(),
                                  "--out", (dir / "b.wav").string()});
    ASSERT_EQ(british->status, 0) << british->err;
    // The language code agrees with the voice's first letter: "b" for bf_emma here, "a" for
    // af_heart above.
    EXPECT_EQ(calls().back()["lang"], "b");
}

// Each command gets a model of the other kind. Comparing the whole error text shows that the
// refusal is one plain sentence, with no traceback around it.
TEST_F(RealHelperScript, UnsupportedModels) {
    const fs::path dir = scratch_dir("helper-unsupported");
    spit(dir / "line.txt", "Hi");
    auto voice = run_ai_helper({"tts", "heartmula", "--text-file", (dir / "line.txt").string(), "--out",
                                (dir / "a.wav").string()});
    EXPECT_EQ(voice->status, 2);
    EXPECT_EQ(voice->err, "This voice model isn't supported by the helper.\n");
    auto music = run_ai_helper({"music", "kokoro", "--out", (dir / "a.wav").string()});
    EXPECT_EQ(music->status, 2);
    EXPECT_EQ(music->err, "This music model isn't supported by the helper.\n");
}

TEST_F(RealHelperScript, Yue2IsInstrumentalWithoutLyricsAndTrimmed) {
    const fs::path dir = scratch_dir("helper-yue2");
    // No lyrics file is given, so the model has to receive "[instrumental]" instead of empty
    // lyrics.
    auto run = run_ai_helper({"music", "yue2", "--prompt", "lo-fi piano", "--seconds", "2", "--out",
                              (dir / "song.wav").string()});
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->status, 0) << run->err;
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (nlohmann::json{{"model", "m-a-p/YuE2-3B"}, {"device", "cuda"}}));
    EXPECT_EQ(seen[1], (nlohmann::json{{"genre", "lo-fi piano"}, {"lyrics", "[instrumental]"}, {"cot_mode", "full"},
                                       {"seed", 42}}));
    EXPECT_NEAR(probe_audio(dir / "song.wav").duration, 2.0, 0.05);  // the 5 s song trimmed
    // Trimming must not leave an intermediate file beside the song.
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{dir / "song.wav"});

    spit(dir / "words.txt", "  la la la \n");
    // Without a prompt the genre falls back to a default, and the lyrics from the file arrive
    // stripped.
    ASSERT_EQ(run_ai_helper({"music", "yue2", "--lyrics-file", (dir / "words.txt").string(), "--out",
                             (dir / "sung.wav").string()})
                  ->status,
              0);
    EXPECT_EQ(calls().back()["lyrics"], "la la la");
    EXPECT_EQ(calls().back()["genre"], "calm background music");
}

TEST_F(RealHelperScript, HeartmulaRunsTheCheckoutsScriptAndLeavesNoSideFiles) {
    const fs::path repo = scratch_dir("heartlib-checkout");
    // Stands in for the checkout's generator. It stores the contents of the tags and lyrics files
    // while it runs, because the helper has deleted both by the time the test could read them. The
    // WAV format is given explicitly because the save path ends in ".mp3".
    spit(repo / "examples" / "run_music_generation.py",
         "import json, os, sys\nimport numpy as np, soundfile as sf\n"
         "args = sys.argv[1:]\n"
         "def value(name):\n    return args[args.index(name) + 1]\n"
         "with open(os.environ['STUB_RECORD'], 'a') as f:\n"
         "    f.write(json.dumps({'args': args, 'cwd': os.getcwd(), 'tags': open(value('--tags')).read(),\n"
         "                        'lyrics': open(value('--lyrics')).read()}) + '\\n')\n"
         "sf.write(value('--save_path'), np.full(44100, 0.1, dtype=np.float32), 44100, format='WAV')\n");
    const fs::path dir = scratch_dir("helper-heartmula");
    const std::string out = (dir / "music-calm-1.wav").string();
    auto run = run_ai_helper({"music", "heartmula", "--prompt", "warm pads", "--seconds", "3", "--repo", repo.string(),
                              "--out", out});
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->status, 0) << run->err;
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 1u);
    // The order of the arguments counts, as this is a JSON array. The 3 seconds asked for become
    // "3000" milliseconds, and the side files' names are the output path with a suffix added, so
    // they lie in the folder that is checked for leftovers.
    EXPECT_EQ(seen[0]["args"],
              (nlohmann::json{"--model_path=" + (repo / "ckpt").string(), "--version=3B", "--lyrics",
                              out + ".lyrics.txt", "--tags", out + ".tags.txt", "--save_path", out + ".mp3",
                              "--max_audio_length_ms", "3000", "--lazy_load", "true"}));
    EXPECT_EQ(seen[0]["cwd"], repo.string());
    EXPECT_EQ(seen[0]["tags"], "warm pads");
    EXPECT_EQ(seen[0]["lyrics"], "[instrumental]");
    // The generator wrote 44100 samples at 44100 Hz, so the result lasts 1 s; a song shorter than
    // the 3 s asked for is not padded.
    EXPECT_NEAR(probe_audio(out).duration, 1.0, 0.05);
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{out});

    // A failing generation leaves no side files either, and fails.
    spit(repo / "examples" / "run_music_generation.py", "import sys\nsys.exit(3)\n");
    // The generator's own exit code 3 is not passed on; the helper reports 1.
    auto failed = run_ai_helper({"music", "heartmula", "--repo", repo.string(), "--out", (dir / "b.wav").string()});
    EXPECT_EQ(failed->status, 1);
    // The first song is still the only file, so the failed run left neither its side files nor a
    // partial "b.wav".
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{out});
}

}  // namespace
}  // namespace ovrane::ai
