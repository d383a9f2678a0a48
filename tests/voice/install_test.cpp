/*
 * Runs install_ai_model against scripted uv, git and hub tools, and checks the commands they got,
 * the error returned, and two files in the AI folder: install.log with the steps, and wanted.txt
 * with the models asked for. SetUp clears that folder and puts the ordinary scripts back; a test
 * then swaps in a script that misbehaves and installs. Tests that loop over cases call SetUp again
 * themselves, as the folder and the scripts carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "foundation/download.hpp"
#include "support/unreachable.hpp"
#include "voice/catalogue.hpp"
#include "voice/install.hpp"
#include "voice/speech.hpp"
#include "voice/offline_voice_support.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::ai_testing;
using Strings = std::vector<std::string>;
using Result = std::expected<void, std::string>;

// uv, git and the model hub's tool are fakes (no package index or hub here).
class ModelInstall : public testing::Test {
public:
    void SetUp() override {
        clear_ai_folder();
        voice_testing::clear_voices();
        fakes.uv();
        // A clone here just makes its target, the last argument, as an empty folder.
        fakes.program("git", "mkdir -p \"$LAST\"");
    }
    // The hub tool inside the environment (made by the fake uv's venv).
    void hf(const std::string& body) {
        audio_testing::write_logging_script(ai::hf_tool_path(), fakes.dir() / "hf.log", body);
    }
    Strings log() const { return install_log_lines(); }
    std::string wanted() const { return slurp(ai::ai_dir() / "wanted.txt"); }
    // Public, like the helpers above, because the spoil functions below reach them through a plain
    // ModelInstall&, which protected members would not allow from a test's own class.
    FakeInstallers fakes;
};

TEST_F(ModelInstall, ModelsThatNeedNoInstall) {
    EXPECT_EQ(install_ai_model("nothing"), std::unexpected(std::string("Unknown model.")));
    EXPECT_EQ(install_ai_model("acestep"),
              std::unexpected(std::string("ACE-Step 1.5 is set up by hand. See https://github.com/ACE-Step/ACE-Step-1.5")));
    EXPECT_EQ(install_ai_model("composer"), Result{});
    EXPECT_EQ(install_ai_model("system"), Result{});
    // The four calls above return before the log or the wanted list is written, so they leave
    // nothing for a repair to pick up.
    EXPECT_FALSE(fs::exists(ai::ai_dir() / "install.log"));
    EXPECT_FALSE(fs::exists(ai::ai_dir() / "wanted.txt"));
    EXPECT_TRUE(fakes.runs("uv").empty());
}

TEST_F(ModelInstall, APythonModelLogsItsCommandsAndIsWantedOnce) {
    ASSERT_EQ(install_ai_model("omnivoice"), Result{});
    const std::string py = ai::venv_python().string();
    const std::string venv = (ai::ai_dir() / "venv").string();
    // The log holds a heading, the commands with "$" in front, and a closing line. The environment
    // comes first because the pip steps are pointed at its Python.
    EXPECT_EQ(log(), (Strings{"--- Installing OmniVoice ---", "$ uv venv --python 3.12 --seed " + venv,
                              "$ uv pip install --python " + py + " numpy soundfile",
                              "$ uv pip install --python " + py + " torch torchaudio",
                              "$ uv pip install --python " + py + " omnivoice", "OmniVoice installed."}));
    EXPECT_EQ(wanted(), "omnivoice");
    ASSERT_EQ(install_ai_model("omnivoice"), Result{});
    EXPECT_EQ(wanted(), "omnivoice");
    // This list has no newline at its end; the new id still has to get its own line and leave the
    // others alone.
    spit(ai::ai_dir() / "wanted.txt", "kitten\nheartmula");
    ASSERT_EQ(install_ai_model("chatterbox"), Result{});
    EXPECT_EQ(wanted(), "kitten\nheartmula\nchatterbox");
    EXPECT_EQ(log().back(), "Chatterbox installed.");
}

TEST_F(ModelInstall, HeartmulaClonesOnceAndDownloadsFromTheHub) {
    // The environment is made ahead so that the hub tool can be put inside it before the install.
    fakes.venv("3 12");
    hf("exit 0");
    ASSERT_EQ(install_ai_model("heartmula"), Result{});
    const std::string heartlib = (ai::ai_dir() / "heartlib").string();
    const std::string ckpt = heartlib + "/ckpt";
    EXPECT_EQ(fakes.runs("git"), (std::vector<Strings>{{"clone", "--depth", "1", std::string(kHeartlibRepository), heartlib}}));
    EXPECT_EQ(logged_runs(fakes.dir() / "hf.log"),
              (std::vector<Strings>{{"download", "HeartMuLa/HeartMuLaGen", "--local-dir", ckpt},
                                    {"download", "HeartMuLa/HeartMuLa-oss-3B-happy-new-year", "--local-dir",
                                     ckpt + "/HeartMuLa-oss-3B"},
                                    {"download", "HeartMuLa/HeartCodec-oss-20260123", "--local-dir",
                                     ckpt + "/HeartCodec-oss"}}));
    EXPECT_EQ(fakes.runs("uv").back(), (Strings{"pip", "install", "--python", ai::venv_python().string(), "-e",
                                                heartlib, "huggingface-hub"}));
    // The second install skips the clone because the folder exists, but runs the downloads again:
    // three and three make the 6 runs below.
    ASSERT_EQ(install_ai_model("heartmula"), Result{});
    EXPECT_EQ(fakes.runs("git").size(), 1u);  // the checkout is there
    EXPECT_EQ(logged_runs(fakes.dir() / "hf.log").size(), 6u);
    EXPECT_EQ(wanted(), "heartmula");
}

TEST_F(ModelInstall, EachFailingStepIsNamed) {
    const std::string hf_path = ai::hf_tool_path();
    const std::string yue2 = (ai::ai_dir() / "yue2").string();
    struct Case {
        const char* id;
        std::function<void(ModelInstall&)> spoil;
        std::string message;
    };
    const auto step = [](const std::string& name) {
        return "A setup step failed (" + name + "). See the install log in Voice & music.";
    };
    const Case cases[] = {
        {"omnivoice", [](ModelInstall& t) { t.fakes.pip_fails(); }, step("numpy soundfile")},
        {"chatterbox",
         [](ModelInstall& t) {
             // Runs the ordinary script first and then fails a call with torch in its arguments,
             // so the numpy step before it still passes.
             t.fakes.program("uv", fake_uv_body(t.fakes.dir()) + "\ncase \"$*\" in *torch*) exit 1;; esac");
         },
         step("PyTorch")},
        {"omnivoice",
         [](ModelInstall& t) {
             // Placed before the ordinary script. The arguments have to end in omnivoice to match,
             // so the last pip step fails while the numpy and torch steps get through.
             t.fakes.program("uv", "case \"$*\" in *pip*omnivoice) exit 1;; esac\n" + fake_uv_body(t.fakes.dir()));
         },
         step("omnivoice")},
        {"heartmula", [](ModelInstall& t) { t.fakes.program("git", "exit 128"); }, step("git clone --depth")},
        {"heartmula",
         [](ModelInstall& t) {
             t.fakes.venv("3 12");
             t.hf("exit 1");
         },
         step(hf_path + " download HeartMuLa/HeartMuLaGen")},
        {"yue2",
         [](ModelInstall& t) {
             t.fakes.venv("3 12");
             t.hf("exit 0");
             t.fakes.program("uv", "case \"$*\" in *.whl) exit 1;; esac\n" + fake_uv_body(t.fakes.dir()));
         },
         step(yue2 + "/yue2_infer-0.1.5-py3-none-any.whl")},
        {"omnivoice", [](ModelInstall& t) { t.fakes.absent("uv"); }, "Python 3 isn't installed."},
        {"chatterbox",
         [](ModelInstall& t) {
             t.fakes.venv("3 12");
             // This uv deletes itself during its first pip step and still reports success, so the
             // next step cannot be started at all. The error is then the system's own, with uv's
             // name in front, and not that of a failed step.
             t.fakes.program("uv", "[ \"$1\" = --version ] && echo uv; [ \"$1\" = pip ] && rm \"$0\"; exit 0");
         },
         "uv: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        // SetUp keeps the same fakes object, so this file from the first case would go on failing
        // the pip steps of later ones.
        fs::remove(fakes.dir() / "pip-fails");
        c.spoil(*this);
        EXPECT_EQ(install_ai_model(c.id), std::unexpected(c.message));
        EXPECT_EQ(wanted(), c.id);  // asked for, so a repair tries again
    }
}

TEST_F(ModelInstall, OfflineVoicesGoThroughTheSpeechProgram) {
    voice_testing::VoiceReleases releases;
    ASSERT_EQ(install_ai_model("kitten", releases.address()), Result{});
    const Strings lines = log();
    EXPECT_EQ(lines.front(), "--- Installing Kitten TTS nano 0.8 ---");
    EXPECT_EQ(lines.back(), "Voice ready.");
    EXPECT_FALSE(fs::exists(ai::ai_dir() / "wanted.txt"));
    EXPECT_TRUE(fakes.runs("uv").empty());
    EXPECT_TRUE(fs::exists(voice_model_dir("kitten") / "lexicon-en-us.txt"));
}

TEST_F(ModelInstall, AnInstallHoldsTheFolderLockAgainstOtherPrograms) {
    // While the install runs its steps, another program cannot take the lock.
    const std::string lock = (ai::ai_dir() / "install.lock").string();
    // Each pip step tries the lock with flock -n, which gives up at once instead of waiting, and
    // notes whether it was free. Omnivoice has three pip steps, hence "held" three times below.
    // Waiting would hang, as the install that holds the lock is itself waiting for this script.
    fakes.program("uv", "if [ \"$1\" = pip ]; then flock -n '" + lock + "' true && echo free >> '" +
                            (fakes.dir() / "lock-seen").string() + "' || echo held >> '" +
                            (fakes.dir() / "lock-seen").string() + "'; fi\n" + fake_uv_body(fakes.dir()));
    ASSERT_EQ(install_ai_model("omnivoice"), Result{});
    EXPECT_EQ(slurp(fakes.dir() / "lock-seen"), "held\nheld\nheld\n");
    // The lock must be let go by the time the install returns, so the same attempt now has to
    // succeed.
    auto after = platform::run(platform::Command{"flock", {"-n", lock, "true"}});
    EXPECT_TRUE(after && after->success());
}

// Offline, an install of a model of the environment fails within the
// probe's few seconds, saying the package index is out of reach, before any
// installer or environment is started; what was learnt stays for the
// process. An index that answers (even with 404) lets the install go on.
TEST_F(ModelInstall, AnIndexOutOfReachFailsAtOnceAndStartsNoInstaller) {
    test_support::ClosedPort closed;
    test_support::NotFoundServer answers;
    const std::string message = "Couldn't reach the Python package index for OmniVoice: the network is unreachable.";
    struct Case {
        const char* name;
        std::string index;
        Result result;
    };
    const Case cases[] = {
        {"refused", closed.origin() + "/simple/", std::unexpected(message)},
        {"unresolvable", std::string("https://") + test_support::kUnresolvableHost + "/simple/",
         std::unexpected(message)},
        {"answers 404", answers.origin() + "/simple/", Result{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // What was learnt about the index is kept for the process, so without this a later case
        // could answer from memory and run no probe.
        foundation::forget_reach();
        test_support::EnvGuard index(ai::kPackageIndexVariable, c.index);
        // The counter runs on from case to case, so the test takes the difference.
        const unsigned probes = foundation::probes_run();
        EXPECT_EQ(install_ai_model("omnivoice"), c.result);
        EXPECT_EQ(foundation::probes_run() - probes, 1u);  // one quick look, no installer's retries
        EXPECT_EQ(wanted(), "omnivoice");                  // asked for, so a repair tries again
        if (c.result) {
            EXPECT_EQ(log().back(), "OmniVoice installed.");
            continue;
        }
        EXPECT_TRUE(fakes.runs("uv").empty());
        EXPECT_TRUE(fakes.runs("python3").empty());
        EXPECT_FALSE(fs::exists(ai::ai_dir() / "venv"));
        EXPECT_EQ(log(), (Strings{"--- Installing OmniVoice ---", message}));
        EXPECT_TRUE(ai::package_index_known_unreachable());
    }
    // Just the last case points at this server, and its one request is the probe; the scripted uv
    // fetches nothing from it.
    EXPECT_EQ(answers.requests(), 1u);
}

// A step whose installer could not reach its server, or found nothing
// there, says which; a server out of reach is remembered for the index.
TEST_F(ModelInstall, AStepSaysWhetherItsServerWasOutOfReachOrHadNothing) {
    struct Case {
        const char* name;
        std::string pip_output;
        std::string message;
        bool index_unreachable;
    };
    // The two outputs lead to different conclusions. A failed name lookup is the network's doing,
    // so the index is marked out of reach; a package that isn't there is still an answer, so the
    // index stays reachable.
    const Case cases[] = {
        {"no name resolution",
         "error: Request failed after 3 retries\n  Caused by: dns error: failed to lookup address information",
         "Couldn't reach the server of a setup step (numpy soundfile): the network is unreachable. See the install "
         "log in Voice & music.",
         true},
        {"no such package", "  Because numpy was not found in the package registry, we can conclude...",
         "A setup step failed (numpy soundfile): what it downloads wasn't found. See the install log in Voice & music.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        foundation::forget_reach();
        spit(fakes.dir() / "pip-output", c.pip_output);
        // The text goes through a file, so its line break reaches stderr without shell quoting.
        // Other uv calls work as usual, which lets the install get as far as numpy soundfile, its
        // first pip step.
        fakes.program("uv", "if [ \"$1\" = pip ]; then cat '" + (fakes.dir() / "pip-output").string() +
                                "' >&2; exit 1; fi\n" + fake_uv_body(fakes.dir()));
        EXPECT_EQ(install_ai_model("omnivoice"), std::unexpected(c.message));
        EXPECT_EQ(ai::package_index_known_unreachable(), c.index_unreachable);
    }
}

// After an install that stopped half way (offline), the environment exists
// but holds no model: a narration says the model is not installed, naming
// the Voice & music window, and the environment's Python is never started;
// the model does not count as installed, nor as the default voice.
TEST_F(ModelInstall, ANarrationAfterAnUnfinishedInstallStartsNoPython) {
    // Fails pip but lets the environment be made, which leaves a Python there without the model's
    // modules.
    fakes.program("uv", "if [ \"$1\" = pip ]; then echo 'tcp connect error: Network is unreachable' >&2; exit 1; fi\n" +
                            fake_uv_body(fakes.dir()));
    ASSERT_FALSE(install_ai_model("omnivoice"));
    ASSERT_TRUE(fs::exists(ai::venv_python()));
    const fs::path dir = scratch_dir("clips");
    EXPECT_EQ(speak_clip("omnivoice", "default", "Hello", dir / "narration-1"),
              std::unexpected(std::string("That voice model isn't installed yet. Open Voice & music to install it.")));
    EXPECT_FALSE(is_model_installed("omnivoice"));
    EXPECT_EQ(default_voice_model(), "system");
    // The environment's Python logs its runs under this name; an empty log means the three answers
    // above came without starting it.
    EXPECT_TRUE(fakes.runs("venv-python").empty());
    // A refused narration leaves no part of a clip behind.
    EXPECT_TRUE(files_in(dir).empty());
}

}  // namespace
}  // namespace ovrane::voice
