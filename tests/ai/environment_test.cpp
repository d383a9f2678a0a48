/*
 * Tests how the Python environment for the AI models is set up: running and logging installer
 * commands, finding Python and uv, making or rebuilding the environment, installing packages, and
 * measuring and locking the folder. FakeInstallers puts scripts in the place of the real programs,
 * and the tests compare returned values, the scripts' recorded runs and the lines of install.log,
 * where a command appears after "$ ". The fixture empties the AI folder before each test, but
 * environment variables and standard input belong to the whole process, so guards put those back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "platform/stop_request.hpp"
#include "support/processes.hpp"

namespace ovrane::ai {
namespace {

using namespace ovrane::ai_testing;
using Args = std::vector<std::string>;
using EnvResult = std::expected<Uv, std::string>;

// Sets (or removes) an environment variable for the guard's lifetime.
class EnvGuard {
public:
    // Copies the old value before changing it, since the pointer from getenv may not outlive
    // setenv. A null `value` removes the variable.
    EnvGuard(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~EnvGuard() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Without a value the variable was absent before, and the destructor removes it again instead
    // of leaving it empty, which programs can tell apart.
    std::optional<std::string> old_;
};

// Makes this process's standard input a pipe holding `text` for the guard's
// lifetime, as when an agent's protocol stream is standard input.
class StdinGuard {
public:
    // Keeps a duplicate of the real standard input, then puts the pipe's read end on descriptor 0.
    // The text is written before anyone reads, so it must fit the pipe's buffer. Closing the write
    // end lets a reader reach the end instead of waiting for more.
    explicit StdinGuard(const std::string& text) : saved_(::dup(0)) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fds[1]);
        ::dup2(fds[0], 0);
        ::close(fds[0]);
    }
    ~StdinGuard() {
        ::dup2(saved_, 0);
        ::close(saved_);
    }

private:
    // The duplicate of the original descriptor 0, owned here until the destructor puts it back and
    // closes it.
    int saved_;
};

// gtest builds the fixture anew for each test, so each has its own fakes, made before SetUp
// empties the AI folder.
class AiEnvironment : public testing::Test {
protected:
    void SetUp() override { clear_ai_folder(); }
    FakeInstallers fakes;
};

// An install step must not inherit the user's index settings for pip and uv, nor the caller's
// standard input. The guards set them all, and the fake step prints what reached it.
TEST_F(AiEnvironment, InstallStepsLogTheCommandAndItsOutput) {
    EnvGuard index("PIP_INDEX_URL", "http://index.invalid/simple");
    EnvGuard extra("PIP_EXTRA_INDEX_URL", "http://extra.invalid/simple");
    EnvGuard uv_index("UV_INDEX_URL", "http://uv.invalid/simple");
    EnvGuard uv_extra("UV_EXTRA_INDEX_URL", "http://uvextra.invalid/simple");
    EnvGuard config("PIP_CONFIG_FILE", "/etc/pip.conf");
    // ${NAME-unset} prints "unset" only for an absent variable, so one that was merely emptied
    // would show as [] and fail. The script exits with its first argument, which lets it play both
    // success and failure.
    fakes.program("step", "echo \"out $*\"; echo 'err line' >&2\n"
                          "echo \"env [$PIP_CONFIG_FILE] [$UV_SKIP_WHEEL_FILENAME_CHECK] [${PIP_INDEX_URL-unset}]"
                          " [${PIP_EXTRA_INDEX_URL-unset}] [${UV_INDEX_URL-unset}] [${UV_EXTRA_INDEX_URL-unset}]\"\n"
                          "echo \"stdin [$(cat)]\"\n"
                          "exit \"$1\"");
    auto log = open_install_log();
    ASSERT_TRUE(log) << log.error();

    // `lines` is the whole log of one step: the command, then its output from both streams. A
    // command that cannot be started is still logged, and its result is the start error instead of
    // a StepEnd.
    struct Case {
        Args command;
        StepResult result;
        std::vector<std::string> lines;
    };
    // In the order the script prints them: the configuration file is replaced by /dev/null, the
    // variable for the wheel filename check is 1, and the four index variables are gone.
    const std::string env_line = "env [/dev/null] [1] [unset] [unset] [unset] [unset]";
    const Case cases[] = {
        {{"step", "0", "a b"}, StepEnd::Succeeded, {"$ step 0 a b", "out 0 a b", "err line", env_line, "stdin []"}},
        {{"step", "3"}, StepEnd::Failed, {"$ step 3", "out 3", "err line", env_line, "stdin []"}},
        {{"no-such-installer", "x"},
         std::unexpected(std::string("no-such-installer: No such file or directory (os error 2)")),
         {"$ no-such-installer x"}},
    };
    // If the step shared this input, its cat would print the text between the brackets, which are
    // expected to be empty.
    StdinGuard protocol("{\"jsonrpc\":\"2.0\"}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        // Starts each case with an empty log, as the lines are compared as a whole.
        fs::remove(ai_dir() / "install.log");
        auto fresh = open_install_log();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(run_install_step(*fresh, c.command), c.result);
        EXPECT_EQ(install_log_lines(), c.lines);
    }
}

// A failed installer's output, as it reaches the log, tells a server that
// could not be reached from a package or file that is not there; only the
// command's own output counts, not what the log held before.
TEST_F(AiEnvironment, AFailedStepSaysWhetherItsServerWasOutOfReach) {
    struct Case {
        const char* name;
        std::string output;
        StepEnd end;
    };
    // The first case shows which sign outranks the other: pip also reports "No matching
    // distribution found" when it could not connect, and the connection failure has to win. The
    // script exits with 1 in every case, so only the text tells them apart.
    const Case cases[] = {
        {"pip without name resolution",
         "WARNING: Retrying (Retry(total=4, connect=None, read=None, redirect=None, status=None)) after connection "
         "broken by 'NewConnectionError('<pip._vendor.urllib3.connection.HTTPSConnection object at 0x7f>: Failed to "
         "establish a new connection: [Errno -2] Name or service not known')': /simple/numpy/\n"
         "ERROR: Could not find a version that satisfies the requirement numpy (from versions: none)\n"
         "ERROR: No matching distribution found for numpy",
         StepEnd::Unreachable},
        {"uv without a connection",
         "error: Request failed after 3 retries\n  Caused by: error sending request for url "
         "(https://pypi.org/simple/numpy/)\n  Caused by: client error (Connect)\n  Caused by: tcp connect error: "
         "Connection refused (os error 111)",
         StepEnd::Unreachable},
        {"git without name resolution",
         "Cloning into 'heartlib'...\nfatal: unable to access 'https://github.com/x/y.git/': Could not resolve host: "
         "github.com",
         StepEnd::Unreachable},
        {"pip with no such package",
         "ERROR: Could not find a version that satisfies the requirement omnivoic (from versions: none)\n"
         "ERROR: No matching distribution found for omnivoic",
         StepEnd::NotFound},
        {"uv with no such package",
         "  x No solution found when resolving dependencies:\n  `-> Because omnivoic was not found in the package "
         "registry and you require omnivoic, we can conclude that your requirements are unsatisfiable.",
         StepEnd::NotFound},
        {"a build that failed", "error: subprocess-exited-with-error\n  note: This error originates from a subprocess",
         StepEnd::Failed},
    };
    auto log = open_install_log();
    ASSERT_TRUE(log);
    // Words of an earlier failure already in the log are not this step's.
    log_install_line(*log, "Failed to establish a new connection (an earlier install)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text goes through a file because its quotes and backquotes would not survive inside
        // a shell command. The log is not emptied between cases, so the later ones also run with
        // the earlier failures' words above them.
        spit(fakes.dir() / "output.txt", c.output);
        fakes.program("step", "cat '" + (fakes.dir() / "output.txt").string() + "' >&2; exit 1");
        EXPECT_EQ(run_install_step(*log, {"step"}), StepResult(c.end));
    }
}

// With the package index known to be out of reach, no bootstrap
// environment is made to fetch uv from it.
TEST_F(AiEnvironment, NoUvIsFetchedFromAnIndexKnownToBeOutOfReach) {
    // A usable Python is there, so it is the remembered reach, set before the call, that keeps the
    // bootstrap from being made.
    fakes.system_python("python3", "3 12");
    auto log = open_install_log();
    ASSERT_TRUE(log);
    foundation::remember_reach(package_index(), foundation::Reach::Unreachable);
    EXPECT_EQ(ensure_uv(*log), std::nullopt);
    EXPECT_FALSE(fs::exists(ai_dir() / "bootstrap"));
    // Only the version question reached the system Python.
    for (const auto& run : fakes.runs("python3")) EXPECT_EQ(run, (std::vector<std::string>{"--version"}));
}

TEST_F(AiEnvironment, TheLogIsAppendedToAndItsErrorIsTheIoText) {
    {
        auto log = open_install_log();
        ASSERT_TRUE(log);
        log_install_line(*log, "first");
    }
    // The scope above has closed the first log, so this open finds an existing file and has to
    // keep its line.
    auto log = open_install_log();
    ASSERT_TRUE(log);
    log_install_line(*log, "second");
    EXPECT_EQ(install_log_lines(), (std::vector<std::string>{"first", "second"}));

    clear_ai_folder();
    fs::create_directories(ai_dir() / "install.log");  // a folder in its place
    EXPECT_EQ(open_install_log().error(), (ai_dir() / "install.log").string() + ": Is a directory (os error 21)");
}

// The search takes the first of python3 and python that exits with 0 and reports a version 3, not
// the newer of the two: 3.11 under python3 wins over 3.12 under python.
TEST_F(AiEnvironment, SystemPythonAndItsVersion) {
    struct Case {
        const char* name;
        const char* python3;
        const char* python;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"python3 first", "echo 'Python 3.11.2'", "echo 'Python 3.12.0'", "python3"},
        {"a Python 2 named python3 is passed over", "echo 'Python 2.7.18'", "echo 'Python 3.10.4'", "python"},
        {"a failing python3 is passed over", "echo 'Python 3.11.2'; exit 1", "echo 'Python 3.10.4'", "python"},
        {"neither", "exit 127", "echo 'Python 2.7.18'", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.program("python3", c.python3);
        fakes.program("python", c.python);
        EXPECT_EQ(find_system_python(), c.found);
    }

    struct VersionCase {
        const char* body;
        std::optional<PythonVersion> version;
    };
    // The first two words that read as unsigned numbers make the version, and other words are
    // skipped: "CPython 3 then 9" gives 3.9. In "99999999999 1 2" the first number is dropped,
    // which leaves 1.2. Fewer than two numbers, or a failing exit, give no version.
    const VersionCase versions[] = {
        {"echo '3 12'", PythonVersion{3, 12}},
        {"printf '  3\\n\\t11  '", PythonVersion{3, 11}},
        {"echo '+3 +10'", PythonVersion{3, 10}},
        {"echo 'CPython 3 then 9'", PythonVersion{3, 9}},
        {"echo '-3 12'", std::nullopt},  // only one unsigned number
        {"echo '3'", std::nullopt},
        {"echo '99999999999 1 2'", PythonVersion{1, 2}},  // too big for 32 bits
        {":", std::nullopt},
        {"echo '3 12'; exit 1", std::nullopt},
    };
    for (const VersionCase& v : versions) {
        SCOPED_TRACE(v.body);
        fakes.program("interp", v.body);
        EXPECT_EQ(python_version("interp"), v.version);
    }
    // An interpreter is made to print its two numbers itself, whereas the search for a system
    // Python asks with --version.
    EXPECT_EQ(fakes.runs("interp").back(), (Args{"-c", "import sys;print(sys.version_info[0], sys.version_info[1])"}));
    EXPECT_EQ(python_version("/no/such/python"), std::nullopt);
}

// Works from the last candidate to the first. Each working script added sits earlier in the order
// than the one found before, so the changed answer proves which goes first.
TEST_F(AiEnvironment, UvIsLookedForInOrder) {
    const fs::path home = std::getenv("HOME");
    const fs::path local_uv = home / ".local/bin/uv";
    const fs::path cargo_uv = home / ".cargo/bin/uv";
    const fs::path bootstrap_uv = ai_dir() / "bootstrap/bin/uv";
    EXPECT_EQ(uv_candidates(), (Args{"uv", local_uv.string(), cargo_uv.string(), bootstrap_uv.string()}));

    auto log = open_install_log();
    ASSERT_TRUE(log);
    const std::string answers = "echo 'uv 0.5.0'";
    // Each candidate answers in turn while the ones before it fail or are
    // missing; a candidate that answers with nothing still counts.
    write_logging_script(bootstrap_uv, fakes.dir() / "b.log", answers);
    EXPECT_EQ(ensure_uv(*log), bootstrap_uv.string());
    write_logging_script(cargo_uv, fakes.dir() / "c.log", ":");
    EXPECT_EQ(ensure_uv(*log), cargo_uv.string());
    // A uv that exits with an error is passed over, so the answer stays with the next candidate.
    write_logging_script(local_uv, fakes.dir() / "l.log", "exit 2");
    EXPECT_EQ(ensure_uv(*log), cargo_uv.string());
    write_logging_script(local_uv, fakes.dir() / "l.log", answers);
    EXPECT_EQ(ensure_uv(*log), local_uv.string());
    fakes.uv();
    EXPECT_EQ(ensure_uv(*log), "uv");
    EXPECT_EQ(fakes.runs("uv").back(), Args{"--version"});
    // Looking for uv writes nothing to the log; only fetching it does.
    EXPECT_TRUE(install_log_lines().empty());
    // Both lie under HOME, where a later test that expects no uv could find them.
    fs::remove(local_uv);
    fs::remove(cargo_uv);
}

TEST_F(AiEnvironment, UvIsFetchedIntoABootstrapEnvironment) {
    auto log = open_install_log();
    ASSERT_TRUE(log);
    EXPECT_EQ(ensure_uv(*log), std::nullopt);  // no uv and no Python: nothing to fetch it with
    EXPECT_TRUE(install_log_lines().empty());

    fakes.system_python("python3", "3 11");
    const fs::path bootstrap = ai_dir() / "bootstrap";
    // A Python is enough to fetch uv in two steps: a bootstrap environment is made, then its own
    // pip installs uv into it. The path returned is the last of the four candidates.
    EXPECT_EQ(ensure_uv(*log), (bootstrap / "bin/uv").string());
    EXPECT_EQ(install_log_lines(),
              (std::vector<std::string>{"Getting uv to manage Python for the AI models…",
                                        "$ python3 -m venv " + bootstrap.string(),
                                        "$ " + (bootstrap / "bin/python").string() + " -m pip install --isolated uv"}));

    // Without success in the bootstrap environment there is no uv.
    clear_ai_folder();
    // With the folder emptied, the uv fetched above cannot turn up as a candidate again, so the
    // failing pip decides the outcome.
    fakes.pip_fails();
    auto again = open_install_log();
    EXPECT_EQ(ensure_uv(*again), std::nullopt);
}

TEST_F(AiEnvironment, AWorkingEnvironmentIsKeptAndUvStillLookedFor) {
    fakes.uv();
    fakes.venv("3 11");
    // Tells an environment that was kept from one made again under the same path, as a rebuild
    // deletes the folder with the marker in it.
    spit(ai_dir() / "venv/marker", "x");
    auto log = open_install_log();
    EXPECT_EQ(ensure_python_env(*log), EnvResult(Uv("uv")));
    EXPECT_TRUE(fs::exists(ai_dir() / "venv/marker"));
    // uv was asked for its version and nothing else, so it made no environment.
    EXPECT_EQ(fakes.runs("uv"), std::vector<Args>{Args{"--version"}});
    EXPECT_TRUE(install_log_lines().empty());

    // Kept without uv too, and uv is then fetched on the way.
    fakes.absent("uv");
    fakes.system_python("python3", "3 12");
    // The result names the uv that later installs will use, which is why one is fetched even
    // though the environment itself needs no work.
    EXPECT_EQ(ensure_python_env(*log), EnvResult(Uv((ai_dir() / "bootstrap/bin/uv").string())));
    EXPECT_TRUE(fs::exists(ai_dir() / "venv/marker"));
}

TEST_F(AiEnvironment, AnUnsupportedEnvironmentIsRebuiltWithUv) {
    fakes.uv();
    // Version 3.13 is above the supported 3.10 to 3.12, so a working interpreter alone is not
    // enough to keep the environment.
    fakes.venv("3 13");
    spit(ai_dir() / "venv/marker", "x");
    auto log = open_install_log();
    EXPECT_EQ(ensure_python_env(*log), EnvResult(Uv("uv")));
    const std::string venv = (ai_dir() / "venv").string();
    EXPECT_EQ(install_log_lines(),
              (std::vector<std::string>{
                  "The AI environment uses Python 3.13, which these models don't support. Rebuilding it with Python 3.12.",
                  "$ uv venv --python 3.12 --seed " + venv}));
    EXPECT_FALSE(fs::exists(ai_dir() / "venv/marker"));
    EXPECT_EQ(python_version(venv_python().string()), (PythonVersion{3, 12}));
}

// Each case arranges which programs exist and how they fail, then checks the result, the end of
// the log and whether an environment stands. An empty Uv is a success without uv: the system
// Python made the environment, and packages go through pip.
TEST_F(AiEnvironment, EnvironmentScenarios) {
    const std::string venv = (ai_dir() / "venv").string();
    const std::string too_old =
        "These models need Python 3.10–3.12 and uv couldn't be set up. Install uv "
        "(https://docs.astral.sh/uv/getting-started/installation/) or Python 3.12, then try again.";
    struct Case {
        const char* name;
        // Runs after the AI folder was emptied, so a case may also put files into it.
        std::function<void(FakeInstallers&)> arrange;
        std::expected<Uv, std::string> result;
        std::vector<std::string> log_tail;  // the log's last lines
    };
    const Case cases[] = {
        {"uv makes a missing environment", [](FakeInstallers& f) { f.uv(); }, Uv("uv"),
         {"$ uv venv --python 3.12 --seed " + venv}},
        {"a broken environment is deleted and made again",
         [](FakeInstallers& f) {
             f.uv();
             // The file exists but cannot answer with a version, which has to count as broken and
             // not as a working environment.
             spit(ai_dir() / "venv/bin/python", "not a program");
         },
         Uv("uv"), {"$ uv venv --python 3.12 --seed " + venv}},
        {"uv failing falls to the system Python's venv",
         [](FakeInstallers& f) {
             // Answers the version question but fails at venv. So uv is chosen first, its command
             // is logged, and only then does the system Python take over.
             f.program("uv", "[ \"$1\" = --version ] && echo uv; [ \"$1\" = venv ] && exit 1; exit 0");
             f.system_python("python3", "3 10");
         },
         Uv(), {"$ uv venv --python 3.12 --seed " + venv, "$ python3 -m venv " + venv}},
        {"no uv: venv by the system Python 3.12",
         [](FakeInstallers& f) {
             f.system_python("python3", "3 12");
             f.pip_fails();  // so the bootstrap gets no uv
         },
         Uv(), {"$ python3 -m venv " + venv}},
        {"no uv and Python 3.9", [](FakeInstallers& f) { f.system_python("python3", "3 9", false); },
         std::unexpected(too_old), {}},
        {"no Python at all", [](FakeInstallers&) {}, std::unexpected(std::string("Python 3 isn't installed.")), {}},
        {"venv failing",
         [](FakeInstallers& f) {
             // Here only `python` is arranged, without python3, so the logged command carries that
             // name.
             f.system_python("python", "3 11", false);
         },
         std::unexpected(std::string("Couldn't create the Python environment (python3-venv may be missing).")),
         {"$ python -m venv " + venv}},
        {"uv not startable for the venv",
         [](FakeInstallers& f) {
             // The start error itself becomes the result here, unlike the failing exit further up,
             // which falls back to the system Python.
             f.program("uv", "echo uv; rm \"$0\"");  // answers once, then is gone
         },
         std::unexpected(std::string("uv: No such file or directory (os error 2)")),
         {"$ uv venv --python 3.12 --seed " + venv}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_ai_folder();
        // A set of fakes for this case alone, used in place of the fixture's, so that one case's
        // programs are not arranged for the next.
        FakeInstallers own;
        c.arrange(own);
        auto log = open_install_log();
        ASSERT_TRUE(log);
        EXPECT_EQ(ensure_python_env(*log), c.result);
        const auto lines = install_log_lines();
        ASSERT_GE(lines.size(), c.log_tail.size());
        // Only the tail is compared, since attempts to get uv may have logged lines before it. One
        // expected line in a log of four starts the slice at index 3, and the size check above
        // keeps it from starting before the log. With an empty tail only the result and the
        // environment are checked.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.log_tail.size()), lines.end()),
                  c.log_tail);
        // A failure must not leave an interpreter behind that a later attempt could take for an
        // environment.
        EXPECT_EQ(fs::exists(venv_python()), c.result.has_value());
    }
}

// With a named uv, packages go into the environment through --python. An empty Uv stands for the
// environment's own pip, run with --isolated and --upgrade.
TEST_F(AiEnvironment, PackagesInstallThroughUvOrPip) {
    auto log = open_install_log();
    const std::string python = venv_python().string();
    EXPECT_EQ(pip_install(*log, Uv("uv"), {"kokoro>=0.9.4", "misaki[en]"}), StepResult(StepEnd::Failed));  // uv answers nothing
    fakes.uv();
    fakes.venv("3 12");
    EXPECT_EQ(pip_install(*log, Uv("uv"), {"kokoro>=0.9.4", "misaki[en]"}), StepResult(StepEnd::Succeeded));
    EXPECT_EQ(pip_install(*log, Uv(), {"-e", "/x/heartlib", "huggingface-hub==0.36.2"}),
              StepResult(StepEnd::Succeeded));
    // The first two lines are equal because the failed attempt logs its command just as the
    // successful one does.
    const auto lines = install_log_lines();
    EXPECT_EQ(lines.at(0), "$ uv pip install --python " + python + " kokoro>=0.9.4 misaki[en]");
    EXPECT_EQ(lines.at(1), "$ uv pip install --python " + python + " kokoro>=0.9.4 misaki[en]");
    EXPECT_EQ(lines.at(2), "$ " + python + " -m pip install --isolated --upgrade -e /x/heartlib huggingface-hub==0.36.2");
}

// A cancelled install ends what the installer started too, as uv's own
// installers and git's helpers are: the fake uv (no real one can run here)
// leaves a grandchild at work and waits for it.
TEST_F(AiEnvironment, ACancelledInstallEndsWhatTheFakeInstallerStarted) {
    const fs::path grandchild = fakes.dir() / "grandchild";
    // The process id is written under a temporary name and then renamed, so once the file exists
    // its content is complete and can be read as a number.
    fakes.program("uv", "sleep 600 & echo $! > '" + grandchild.string() + ".tmp' && mv '" + grandchild.string() +
                            ".tmp' '" + grandchild.string() + "'; wait");
    fakes.venv("3 12");
    auto log = open_install_log();
    ASSERT_TRUE(log) << log.error();
    // `stop` is the flag the install watches through the StopScope; the others carry findings
    // between the two threads, hence the atomics.
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> ended_by_the_cancel{true};
    // Cancels once the grandchild runs; one that never comes is a failure,
    // and the install is cancelled all the same. An install the cancel
    // doesn't end is a failure too, and its grandchild, which the fake
    // installer waits for, is killed, so nothing waits for its ten minutes.
    std::thread canceller([&] {
        started.store(test_support::eventually([&] { return fs::exists(grandchild); }));
        stop.store(true);
        if (test_support::eventually([&] { return ended.load(); })) return;
        ended_by_the_cancel.store(false);
        if (const std::string pid = slurp(grandchild); !pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    });
    StepResult result = StepEnd::Succeeded;
    {
        // Ties the flag to this block, so the cancel applies to the install and not to what the
        // test does afterwards.
        const platform::StopScope scope(stop);
        result = pip_install(*log, Uv("uv"), {"kokoro>=0.9.4"});
    }
    // Must be set before the join: the canceller waits for it, and would otherwise take the
    // install for one that the cancel did not end.
    ended.store(true);
    canceller.join();
    EXPECT_TRUE(ended_by_the_cancel.load()) << "the install went on after the cancel";
    // Asserted only after the join, because leaving the test with a joinable std::thread would end
    // the process. It also protects the next read, which needs the file to hold a number.
    ASSERT_TRUE(started.load()) << "the fake installer never started its child";
    EXPECT_NE(result, StepResult(StepEnd::Succeeded));
    const pid_t pid = std::stoi(slurp(grandchild));
    // Polled, as a killed process may take a moment to disappear.
    EXPECT_TRUE(test_support::eventually([&] { return !test_support::process_running(pid); }))
        << "the installer's own child outlived the cancel";
}

TEST_F(AiEnvironment, AnUnusedEnvironmentIsMeasured) {
    EXPECT_EQ(unused_python_env_gb(), std::nullopt);  // no environment
    fs::create_directories(ai_dir() / "venv");
    // Makes a file of the given size, replacing one already there. A failed assertion leaves only
    // this lambda, not the test.
    const auto sized = [](const fs::path& path, off_t bytes) {
        fs::create_directories(path.parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, bytes), 0);  // sparse: the size without the disk space
        ::close(fd);
    };
    sized(ai_dir() / "venv/lib/torch.so", 40'000'000);
    // Blank lines and spaces around the names are allowed. Neither of these two models needs
    // Python, which is what leaves the environment unused.
    spit(ai_dir() / "wanted.txt", "kokoro\n\n  kitten \n");
    EXPECT_EQ(unused_python_env_gb(), std::nullopt);  // 40 MB is too little to offer
    sized(ai_dir() / "venv/lib/torch.so", 2'000'000'000);
    ASSERT_TRUE(unused_python_env_gb());
    // GB are decimal here: 2,000,000,000 bytes are 2.0, while units of 1024 cubed would give about
    // 1.86 and miss the tolerance.
    EXPECT_NEAR(*unused_python_env_gb(), 2.0f, 0.01f);
    // One wanted model that runs in Python is enough to keep the environment from being offered.
    spit(ai_dir() / "wanted.txt", "kitten\nomnivoice");
    EXPECT_EQ(unused_python_env_gb(), std::nullopt);
    // Without a list of wanted models the environment counts as unused.
    fs::remove(ai_dir() / "wanted.txt");
    EXPECT_TRUE(unused_python_env_gb());

    // Links are not followed and count nothing.
    const fs::path other = scratch_dir("elsewhere");
    // If it were followed, either link would add these 5 GB to the 2 GB expected below.
    sized(other / "big", 5'000'000'000);
    fs::create_symlink(other / "big", ai_dir() / "venv/link");
    fs::create_directory_symlink(other, ai_dir() / "venv/dirlink");
    EXPECT_EQ(dir_size(ai_dir() / "venv"), 2'000'000'000u);
    EXPECT_EQ(dir_size(other / "missing"), 0u);
}

TEST_F(AiEnvironment, TheFolderLockKeepsOtherHoldersOut) {
    const std::string lock = (ai_dir() / "install.lock").string();
    // Asks from a separate process, with flock -n failing at once instead of waiting. A try from
    // this thread would prove nothing, since the lock lets its own holder in again.
    const auto other_process_gets_it = [&] {
        auto tried = platform::run(platform::Command{"flock", {"-n", lock, "true"}});
        return tried && tried->success();
    };
    {
        AiFolderLock outer;
        { AiFolderLock nested; }  // the same thread takes it again without waiting
        // Asked after the nested lock has ended, which must not release the outer one.
        EXPECT_FALSE(other_process_gets_it());
    }
    EXPECT_TRUE(other_process_gets_it());
}

}  // namespace
}  // namespace ovrane::ai
