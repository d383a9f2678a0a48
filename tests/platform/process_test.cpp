// Child processes, run for real: /bin/sh, cat, sleep and friends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "support/processes.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts real programs through run, spawn and spawn_detached and checks what the caller gets back:
// statuses, captured bytes, error texts, and what the child inherits or leaves behind. run feeds
// input, collects both outputs and waits in one call, while spawn returns a child whose pipes and
// waits the test drives itself. Tests about outliving or dying with a starter fork a process to
// play that part, which sends the new pid back through a pipe. Most commands go through shell or
// name a program directly, and files go in folders made by fresh_dir.
Command shell(std::string script) { return Command{.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

// Emptying the folder matters because several tests poll for a file to appear; one left by an
// earlier run would end the wait too soon. HOME must be set.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Signal 0 delivers nothing and only checks the pid. A refusal such as EPERM still means the
// process is there, so only ESRCH counts as gone. An ended child that nobody has reaped still
// exists by this test, which is how the tests below detect zombies.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(ProcessRun, CapturesBothStreamsAndTheExitStatus) {
    auto output = run(shell("printf 'to out'; printf 'to err' >&2; exit 3"));
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->status, ExitStatus{Exited{3}});
    EXPECT_FALSE(output->success());
    EXPECT_EQ(output->out, "to out");
    EXPECT_EQ(output->err, "to err");
}

TEST(ProcessRun, TellsExitCodesAndSignalsApart) {
    struct Case {
        Command command;
        ExitStatus expected;
    };
    // In the kill cases $$ is the shell's own pid, so the shell itself dies of the signal. That
    // must come back as Signaled, not as an exit code such as the 143 a shell would print for
    // SIGTERM.
    const Case cases[] = {
        {Command{.program = "true"}, Exited{0}},
        {Command{.program = "/bin/false"}, Exited{1}},
        {shell("exit 255"), Exited{255}},
        {shell("kill -TERM $$"), Signaled{SIGTERM}},
        {shell("kill -KILL $$"), Signaled{SIGKILL}},
    };
    for (const Case& c : cases) {
        auto output = run(c.command);
        ASSERT_TRUE(output) << c.command.program << ": " << output.error();
        // The shell cases share one program name, so the last argument, the script, tells them
        // apart in a failure message.
        EXPECT_EQ(output->status, c.expected) << c.command.program << " " << (c.command.args.empty() ? "" : c.command.args.back());
        EXPECT_EQ(output->success(), succeeded(c.expected));
    }
}

TEST(ProcessRun, ProgramThatCannotStartIsAnErrorNotAStatus) {
    fs::path dir = fresh_dir("cannot-start");
    fs::path not_executable = dir / "script.sh";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // its mode is changed to one without execute permission.
    std::ofstream(not_executable) << "#!/bin/sh\necho hi\n";
    ::chmod(not_executable.c_str(), 0644);

    struct Case {
        Command command;
        std::string error;
    };
    // In the last case the program itself exists, so the error has to come from the missing
    // working folder.
    const Case cases[] = {
        {Command{.program = "ovrane-no-such-program-anywhere"}, os_error_text(ENOENT)},
        {Command{.program = "/no/such/folder/prog"}, os_error_text(ENOENT)},
        {Command{.program = not_executable.string()}, os_error_text(EACCES)},
        {Command{.program = "true", .working_dir = dir / "missing"}, os_error_text(ENOENT)},
    };
    for (const Case& c : cases) {
        auto output = run(c.command);
        ASSERT_FALSE(output) << c.command.program;
        EXPECT_EQ(output.error(), c.error) << c.command.program;
        // spawn has to report the same error straight away, not hand back a child that fails
        // later.
        auto child = spawn(c.command);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error(), c.error);
    }
    // A redirection file that cannot be opened stops the start too.
    auto unopenable = spawn(Command{.program = "cat", .std_out = StdioFile{dir / "missing" / "out.txt"}});
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error(), os_error_text(ENOENT));
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(ProcessRun, LargeInputAndOutputsFlowWithoutDeadlock) {
    // 4 MB through cat while 2 MB go to standard error first: neither the
    // input nor either output fits a pipe buffer, so all three must be served
    // at once.
    std::string payload(4 << 20, '\0');
    // A fixed seed gives the same bytes on each run. Random bytes also show up lost, repeated or
    // reordered chunks, which a uniform payload would hide.
    std::mt19937 random(42);
    for (char& byte : payload) byte = static_cast<char>(random());
    // The time-out only turns a deadlock into a failure instead of a hang.
    auto output = run(shell("head -c 2000000 /dev/zero >&2; cat"), RunOptions{.input = payload, .timeout = 20s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->status, ExitStatus{Exited{0}});
    EXPECT_EQ(output->out.size(), payload.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 4 MB strings.
    EXPECT_TRUE(output->out == payload);
    EXPECT_EQ(output->err, std::string(2000000, '\0'));
}

TEST(ProcessRun, WithoutInputTheChildReadsNothing) {
    auto output = run(Command{.program = "cat"});
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->success());
    EXPECT_EQ(output->out, "");

    // Input that is given but empty must act like input left out: cat meets end of file at once
    // and ends.
    auto empty = run(Command{.program = "cat"}, RunOptions{.input = std::string()});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->out, "");
}

TEST(ProcessRun, ChildThatStopsReadingDoesNotHurtUs) {
    // head leaves after 5 bytes with most of the 4 MB unsent. run has to take the broken pipe as
    // the end of the input, not as a failure, and still return the output and status.
    auto output = run(shell("head -c 5"), RunOptions{.input = std::string(4 << 20, 'x')});
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->success());
    EXPECT_EQ(output->out, "xxxxx");
}

TEST(ProcessRun, EnvironmentEditsApplyInOrderOverOurs) {
    ::setenv("OVRANE_FROM_PARENT", "inherited", 1);
    ::setenv("OVRANE_TO_REMOVE", "should vanish", 1);
    // The form ${NAME-unset}, without a colon, prints "unset" only for a variable that is absent.
    // One that is merely empty would give an empty field and fail the comparison.
    Command command = shell("printf '%s|%s|%s|%s' \"$OVRANE_FROM_PARENT\" \"${OVRANE_TO_REMOVE-unset}\" "
                            "\"$OVRANE_SET\" \"${OVRANE_SET_THEN_UNSET-unset}\"");
    // The last edit of a name wins, so the variable that is set and then unset must be absent in
    // the child.
    command.set_env("OVRANE_SET", "a value with spaces = and equals")
        .unset_env("OVRANE_TO_REMOVE")
        .set_env("OVRANE_SET_THEN_UNSET", "x")
        .unset_env("OVRANE_SET_THEN_UNSET");
    auto output = run(command);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->out, "inherited|unset|a value with spaces = and equals|unset");
    // Our own environment is untouched.
    EXPECT_STREQ(std::getenv("OVRANE_TO_REMOVE"), "should vanish");
    EXPECT_EQ(std::getenv("OVRANE_SET"), nullptr);
}

TEST(ProcessRun, ArgumentsReachTheProgramVerbatim) {
    // No shell sits in between: quotes, globs and semicolons are plain text.
    auto output = run(Command{.program = "printf", .args = {"%s\\n", "a b", "*", "$HOME", "x; rm -rf /", ""}});
    ASSERT_TRUE(output) << output.error();
    // printf repeats its format for each argument, so the five arguments give five lines. The
    // blank one at the end shows that the empty argument was passed on and not dropped.
    EXPECT_EQ(output->out, "a b\n*\n$HOME\nx; rm -rf /\n\n");

    // The explicit length of 3 keeps the nul inside the string. Program arguments end at their
    // first nul, so passing this one on would silently cut it to "a".
    auto bad = run(Command{.program = "printf", .args = {std::string("a\0b", 3)}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "nul byte found in provided data");
    // An environment entry is stored as name=value, so a name containing "=" would be read back as
    // A with the value "B=c".
    auto bad_name = run(Command{.program = "true"}.set_env("A=B", "c"));
    ASSERT_FALSE(bad_name);
}

TEST(ProcessRun, RunsInTheGivenWorkingFolder) {
    fs::path dir = fresh_dir("workdir");
    auto output = run(Command{.program = "pwd", .working_dir = dir});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->out, dir.string() + "\n");
}

TEST(ProcessRun, TimeOutKillsTheChildQuickly) {
    const auto start = Clock::now();
    auto output = run(Command{.program = "sleep", .args = {"30"}}, RunOptions{.timeout = 200ms});
    const auto took = Clock::now() - start;
    ASSERT_TRUE(output) << output.error();
    // A time-out is a status on a successful result, so whatever was captured stays available to
    // the caller.
    EXPECT_EQ(output->status, ExitStatus{TimedOut{}});
    EXPECT_FALSE(output->success());
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 25s);  // not the child's own 30 seconds

    // Output written before the time-out is kept; a quick child is not timed out.
    auto partial = run(shell("printf early; exec sleep 30"), RunOptions{.timeout = 3s});
    // exec turns the shell into the sleep, so a single process holds the output pipe and killing
    // it closes the pipe.
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->status, ExitStatus{TimedOut{}});
    EXPECT_EQ(partial->out, "early");
    auto quick = run(shell("printf done"), RunOptions{.timeout = 120s});
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->status, ExitStatus{Exited{0}});
    EXPECT_EQ(quick->out, "done");
}

// A stand-in for a voice program (a fake: the real ones don't behave so)
// that starts a helper, which keeps the output open, and exits before the
// stop comes. The stop ends the helper too, however the child was started,
// and the wait ends at once rather than when the helper would.
TEST(ProcessRun, AStopEndsTheHelperAFakeVoiceLeftHoldingItsOutputAfterItExited) {
    const fs::path dir = fresh_dir("stop-leaky-voice");
    // Both lifetimes run the same scenario, and the pid files are removed first so that the second
    // round cannot read the first round's pids.
    for (const ChildLifetime lifetime : {ChildLifetime::Independent, ChildLifetime::EndsWithThisProcess}) {
        const std::string what = lifetime == ChildLifetime::Independent ? "on its own" : "ending with us";
        SCOPED_TRACE(what);
        const fs::path helper = dir / "helper";
        const fs::path voice = dir / "voice";
        fs::remove(helper);
        fs::remove(voice);
        // Each pid is written under a temporary name and then moved into place, so a file that
        // exists already holds its whole number. $! is the helper's pid and $$ the voice's.
        Command command = shell(
            "sleep 600 & echo $! > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; echo $$ > \"$2.tmp\" && mv \"$2.tmp\" "
            "\"$2\"; exit 0");
        // The first argument after the script becomes $0, so "sh" fills that place and the two
        // paths arrive as $1 and $2.
        command.args.insert(command.args.end(), {"sh", helper.string(), voice.string()});
        command.lifetime = lifetime;
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            // Once the voice has ended (not yet reaped: the wait still reads
            // the output the helper holds).
            const bool ended = ovrane::test_support::eventually([&] {
                if (!fs::exists(voice)) return false;
                // The voice is a zombie at this point, so process_running has to be false for one;
                // process_exists would still answer true.
                return !ovrane::test_support::process_running(std::stoi(ovrane::test_support::slurp(voice)));
            });
            EXPECT_TRUE(ended);
            stop.store(true);
        });
        // The scope must be in place before run starts, as run is not handed the flag. The stopper
        // cannot fire earlier, because it waits for a file that only run's child writes.
        const StopScope scope(stop);
        auto ran = run(command);
        stopper.join();
        ASSERT_FALSE(ran);
        // Unlike a time-out, a stop comes back as an error and not as a status.
        EXPECT_EQ(ran.error(), kStoppedText);
        const pid_t helper_pid = std::stoi(ovrane::test_support::slurp(helper));
        // The helper would sleep for 600 seconds, so only the stop can explain its end. It is
        // polled because it was the voice's child, not one this test can wait for.
        EXPECT_TRUE(ovrane::test_support::eventually([&] { return !ovrane::test_support::process_running(helper_pid); }));
    }
}

TEST(ProcessSpawn, StreamsThroughPipesIncrementally) {
    auto child = spawn(Command{.program = "cat", .std_in = StdioPipe{}, .std_out = StdioPipe{}});
    ASSERT_TRUE(child) << child.error();
    EXPECT_FALSE(child->std_err);  // inherited, so no pipe of ours

    // The second line is sent only after the first has come back, so this fails if either side
    // holds data until end of file.
    for (std::string line : {"first line\n", "second\n"}) {
        ASSERT_TRUE(child->write_stdin(line));
        std::string got;
        char buffer[64];
        // A pipe read may return part of a line, so the pieces are gathered until the length
        // matches. A read of 0 bytes means end of file and must stop the loop, which would
        // otherwise spin.
        while (got.size() < line.size()) {
            auto n = read_some(child->std_out.get(), buffer);
            ASSERT_TRUE(n) << n.error();
            ASSERT_GT(*n, 0u);
            got.append(buffer, *n);
        }
        EXPECT_EQ(got, line);
    }
    // cat ends only when its input does. Without this close, reading to the end would wait on cat
    // while cat waits on us.
    child->close_stdin();
    auto rest = read_to_end(child->std_out.get());
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, "");
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, ExitStatus{Exited{0}});
    // The result of the wait stays on the child and can be asked for again after it has been
    // reaped.
    EXPECT_EQ(child->status(), std::optional<ExitStatus>(Exited{0}));
}

TEST(ProcessSpawn, WaitCanBeBoundedAndTheChildKilled) {
    auto child = spawn(Command{.program = "sleep", .args = {"30"}});
    ASSERT_TRUE(child) << child.error();
    const pid_t pid = child->id();
    // An empty result means the child is still running.
    EXPECT_EQ(child->try_wait(), std::nullopt);
    const auto start = Clock::now();
    EXPECT_EQ(child->wait_for(100ms), std::nullopt);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_TRUE(process_exists(pid));

    child->kill(SIGTERM);
    auto status = child->wait_for(120s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus{Signaled{SIGTERM}});
    EXPECT_FALSE(process_exists(pid));  // reaped, not a zombie
    child->kill();                      // after reaping: a no-op, never another process

    auto slow = spawn(Command{.program = "sleep", .args = {"30"}});
    ASSERT_TRUE(slow);
    const pid_t slow_pid = slow->id();
    // Running out of time here reports TimedOut, not the signal that ended the child. By the time
    // the call returns the child is both killed and reaped, as the next check shows.
    EXPECT_EQ(slow->wait_or_kill(100ms), ExitStatus{TimedOut{}});
    EXPECT_FALSE(process_exists(slow_pid));

    auto fast = spawn(Command{.program = "true"});
    ASSERT_TRUE(fast);
    // The time given is only an upper bound: a child that ends sooner gives its real status.
    EXPECT_EQ(fast->wait_or_kill(120s), ExitStatus{Exited{0}});
}

TEST(ProcessSpawn, WritingToAChildThatLeftFailsWithBrokenPipe) {
    auto child = spawn(Command{.program = "true", .std_in = StdioPipe{}});
    ASSERT_TRUE(child);
    Fd input = std::move(child->std_in);  // keep it open across the wait
    // Once the child has been reaped its read end is closed, so the write below cannot slip into
    // the pipe's buffer and appear to succeed.
    ASSERT_TRUE(child->wait());
    auto written = write_all(input.get(), std::string(1 << 20, 'x'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), os_error_text(EPIPE));
}

TEST(ProcessSpawn, ChildStartsWithDefaultSigpipe) {
    // Ignored signals stay ignored across exec, so a child would inherit this setting unless the
    // start put the default back.
    ignore_sigpipe();
    struct sigaction current {};
    ::sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    // The kernel lists ignored signals as a hex mask; SIGPIPE is bit 13.
    auto output = run(Command{.program = "grep", .args = {"^SigIgn:", "/proc/self/status"}});
    ASSERT_TRUE(output) << output.error();
    ASSERT_TRUE(output->success()) << output->err;
    // The number follows the colon, and stoull skips the blanks before it. Signal 1 is the lowest
    // bit, so SIGPIPE, 13, is 1 << 12, or 1000 in hex.
    unsigned long long mask = std::stoull(output->out.substr(output->out.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << output->out;
}

TEST(ProcessSpawn, RedirectsToFilesAndDescriptors) {
    fs::path dir = fresh_dir("redirect");
    fs::path log = dir / "log.txt";
    // The old content is there to be lost: if the first redirection did not truncate, it would
    // show up in the text compared below.
    ASSERT_TRUE(write_file_atomic(log, "old content\n"));

    // Truncate, then append; standard input from a file.
    auto first = spawn(Command{.program = "printf", .args = {"one\n"}, .std_out = StdioFile{log}});
    // Each writer is waited for before the next starts, which fixes the order of the lines in the
    // file.
    ASSERT_TRUE(first && first->wait());
    auto second =
        spawn(Command{.program = "printf", .args = {"two\n"}, .std_out = StdioFile{.path = log, .append = true}});
    ASSERT_TRUE(second && second->wait());
    EXPECT_EQ(read_file(log).value_or(""), "one\ntwo\n");

    auto from_file = run(Command{.program = "cat", .std_in = StdioFile{log}});
    // run replaces the command's streams with its own: input becomes /dev/null.
    ASSERT_TRUE(from_file);
    // The log holds two lines by now, so an empty output proves that the file was not used as
    // input.
    EXPECT_EQ(from_file->out, "");
    auto cat = spawn(Command{.program = "cat", .std_in = StdioFile{log}, .std_out = StdioPipe{}});
    ASSERT_TRUE(cat);
    EXPECT_EQ(read_to_end(cat->std_out.get()).value_or(""), "one\ntwo\n");
    ASSERT_TRUE(cat->wait());

    // Both output streams onto one descriptor we keep.
    Fd shared(::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    // The descriptor is opened for appending, so the lines from both streams land after the
    // existing text. It remains ours, and Fd closes it at the end of the test.
    ASSERT_TRUE(shared);
    auto both = spawn(Command{.program = "/bin/sh",
                              .args = {"-c", "echo three; echo four >&2"},
                              .std_out = StdioFd{shared.get()},
                              .std_err = StdioFd{shared.get()}});
    ASSERT_TRUE(both && both->wait());
    EXPECT_EQ(read_file(log).value_or(""), "one\ntwo\nthree\nfour\n");

    // Both ends are the null device: cat reads end of file at once and exits by itself.
    auto nulled = spawn(Command{.program = "cat", .std_in = StdioNull{}, .std_out = StdioNull{}});
    ASSERT_TRUE(nulled);
    auto status = nulled->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus{Exited{0}});
}

TEST(ProcessSpawn, ChildInheritsNoOtherDescriptors) {
    // One pipe made close-on-exec, one deliberately not: the child must hold
    // neither, so their readers see end of file while the child still runs.
    int plain[2];
    // This pair lacks close-on-exec, so it would survive into the new program unless the start
    // closes it explicitly.
    ASSERT_EQ(::pipe(plain), 0);
    auto cloexec = make_pipe();
    ASSERT_TRUE(cloexec);
    // From here the Fd objects own the two ends and close them even when an assertion leaves the
    // test early.
    Fd plain_read(plain[0]);
    Fd plain_write(plain[1]);

    auto child = spawn(Command{.program = "sleep", .args = {"30"}, .std_in = StdioNull{}, .std_out = StdioPipe{}});
    ASSERT_TRUE(child) << child.error();
    // The child's dynamic loader may hold a library open for a moment while it
    // starts, so compare what its descriptors point at rather than their count.
    auto target = [](const fs::path& link) {
        // The child's loader may close a descriptor between the listing and this call. The error
        // code turns that into an empty name instead of an exception.
        std::error_code ec;
        return fs::read_symlink(link, ec).string();
    };
    const fs::path self_fd = fs::path("/proc/self/fd");
    // The links read like pipe:[12345], and both ends of a pipe give the same text. The set
    // therefore holds one name for each pipe.
    const std::set<std::string> ours = {target(self_fd / std::to_string(plain[0])),
                                        target(self_fd / std::to_string(plain[1])),
                                        target(self_fd / std::to_string(cloexec->read.get())),
                                        target(self_fd / std::to_string(cloexec->write.get()))};
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(child->id()) / "fd")) {
        std::string name = entry.path().filename().string();
        std::string points_at = target(entry.path());
        EXPECT_FALSE(ours.count(points_at)) << "descriptor " << name << " leaked: " << points_at;
        if (name != "0" && name != "1" && name != "2") {
            // Standard output is rightly a pipe, so 0 to 2 are exempt. A pipe on a higher number
            // would be a leak even if it is not one of ours; searching back from position 0 tests
            // only the start of the text.
            EXPECT_NE(points_at.rfind("pipe:", 0), 0u) << "descriptor " << name << " is a pipe: " << points_at;
        }
    }

    // With our own write ends closed, only a copy held by the child could keep the readers from
    // seeing end of file.
    plain_write.reset();
    cloexec->write.reset();
    for (int fd : {plain_read.get(), cloexec->read.get()}) {
        pollfd p{fd, POLLIN, 0};
        // poll reports a hang-up even though only POLLIN was asked for. A leaked writer would
        // leave it silent, and it would return 0 after 500 ms.
        ASSERT_EQ(::poll(&p, 1, 500), 1) << "a writer end leaked into the child";
        char byte;
        EXPECT_EQ(::read(fd, &byte, 1), 0);
    }
    child->kill();
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus{Signaled{SIGKILL}});
}

TEST(ProcessSpawn, DroppedChildIsReapedInTheBackground) {
    pid_t pid;
    {
        // The handle goes out of scope without a wait, normally while the sleep is still running,
        // so no call of the test's own collects the child.
        auto child = spawn(Command{.program = "sleep", .args = {"0.05"}});
        ASSERT_TRUE(child);
        pid = child->id();
    }
    const auto start = Clock::now();
    while (process_exists(pid) && Clock::now() - start < 120s) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(process_exists(pid)) << "left behind as a zombie";
}

TEST(ProcessDetached, RunsInItsOwnSessionAndIsReaped) {
    fs::path dir = fresh_dir("detached");
    fs::path stat_file = dir / "stat.txt";
    auto pid = spawn_detached(Command{.program = "cat", .args = {"/proc/self/stat"}, .std_out = StdioFile{stat_file}});
    ASSERT_TRUE(pid) << pid.error();
    const auto start = Clock::now();
    while (process_exists(*pid) && Clock::now() - start < 120s) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(process_exists(*pid)) << "left behind as a zombie";

    // /proc/PID/stat: pid (comm) state ppid pgrp session ...
    std::string stat = read_file(stat_file).value_or("");
    ASSERT_FALSE(stat.empty());
    // The name in parentheses may itself contain spaces or parentheses, so the fields are cut
    // after the last one. In "812 (cat) S 700 812 812" that is index 8, and adding 2 starts the
    // text at "S".
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    // A process that opens a new session leads both that session and a new group, so both numbers
    // equal its own pid.
    EXPECT_EQ(pgrp, *pid);
    EXPECT_EQ(session, *pid);
    EXPECT_NE(session, ::getsid(0));

    // Detaching must not hide a failed start: the error still reaches the caller.
    auto missing = spawn_detached(Command{.program = "ovrane-no-such-program-anywhere"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

TEST(ProcessDetached, OutlivesTheProcessThatStartedIt) {
    // An intermediate process starts the detached child and exits at once.
    // The child answers once told to, which happens only after its starter
    // has been reaped, then lives on.
    const fs::path dir = fresh_dir("outlived");
    const fs::path go = dir / "go";
    const fs::path outlived = dir / "outlived";
    // The final exec keeps the shell's pid, so the pid reported earlier still names a live process
    // when it is checked at the end.
    const std::string script = "while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; echo yes > '" +
                               outlived.string() + "'; exec sleep 30";
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        ovrane::test_support::limit_child_time();
        auto pid = spawn_detached(Command{.program = "/bin/sh", .args = {"-c", script}});
        // A pid of -1 carries a failed start across the pipe, where the check for a positive pid
        // catches it.
        pid_t value = pid ? *pid : -1;
        (void)!::write(report[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t detached = -1;
    // Our copy of the write end is closed by now, so if the middle process died without writing,
    // this read would return 0 and not hang.
    ASSERT_EQ(::read(report[0], &detached, sizeof detached), static_cast<ssize_t>(sizeof detached));
    ::close(report[0]);
    // Reaping the starter before the go file is written guarantees that the answer comes from a
    // child whose starter is gone.
    ASSERT_TRUE(ovrane::test_support::wait_for_child(middle));
    ASSERT_GT(detached, 0);

    std::ofstream(go) << "go";
    const auto start = Clock::now();
    // The redirection creates the file before echo fills it, so the loop waits for the whole text
    // and not just for the file.
    while (read_file(outlived).value_or("") != "yes\n" && Clock::now() - start < 120s)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(read_file(outlived).value_or(""), "yes\n");
    EXPECT_TRUE(process_exists(detached));
    EXPECT_EQ(::getsid(detached), detached);
    ::kill(detached, SIGKILL);
}

}  // namespace

namespace {

using ovrane::test_support::eventually;
using ovrane::test_support::process_running;

}  // namespace

TEST(ProcessEndsWithUs, TheChildsWholeGroupEndsWhenTheStarterIsKilled) {
    fs::path dir = fresh_dir("ends-with-us");
    const fs::path grandchild_file = dir / "grandchild";
    // The starter: a process of its own that starts the child and then
    // waits to be killed. The child leaves a grandchild of its own behind,
    // as a browser's wrapper script does.
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        ovrane::test_support::limit_child_time();
        // With no other arguments, the path pushed next becomes $0. The exec keeps the child's
        // pid, while the first sleep stays behind as the grandchild in the same group.
        Command command = shell("sleep 300 & echo $! > \"$0\"; exec sleep 301");
        command.args.push_back(grandchild_file.string());
        command.lifetime = ChildLifetime::EndsWithThisProcess;
        auto child = spawn(command);
        pid_t value = child ? child->id() : -1;
        (void)!::write(report[1], &value, sizeof value);
        // The starter has to stay alive, or the group could end before the test has looked at it.
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(report[0]);
    ASSERT_GT(child, 0);
    // The file exists, still empty, before the pid is in it, so the wait is for content.
    ASSERT_TRUE(eventually([&] { return !read_file(grandchild_file).value_or("").empty(); }));
    const pid_t grandchild = std::stoi(read_file(grandchild_file).value_or("0"));
    ASSERT_TRUE(process_running(child));
    ASSERT_TRUE(process_running(grandchild));
    // A group apart from the starter's: a Ctrl-C meant for the starter's
    // group misses it.
    EXPECT_NE(::getpgid(child), ::getpgid(starter));
    EXPECT_EQ(::getpgid(grandchild), ::getpgid(child));

    ::kill(starter, SIGKILL);
    // SIGKILL leaves the starter no chance to clean up, so the end of the group has to be brought
    // about from outside it.
    ASSERT_TRUE(ovrane::test_support::wait_for_child(starter));
    // Both sleeps would last about five minutes, so an early end is due to the starter's death.
    // Neither is a child of this process, hence the polling.
    EXPECT_TRUE(eventually([&] { return !process_running(child) && !process_running(grandchild); }))
        << "the child's group outlived the process that started it";
}

TEST(ProcessEndsWithUs, ReapingTheChildEndsItsWatcher) {
    // The child ends at once, so what remains to be seen is whether the watcher goes when the
    // child is reaped.
    Command command{.program = "sleep", .args = {"0"}};
    command.lifetime = ChildLifetime::EndsWithThisProcess;
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    // No process of this test is left with "ovrane-watch" as its name.
    bool watcher_left = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the numeric folders in /proc are processes.
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        // Processes come and go while /proc is listed.
        const std::string stat = read_file(entry.path() / "stat").value_or("");
        const std::size_t close = stat.rfind(')');
        // A process that ended since the listing gives an empty text, which has no parenthesis and
        // is skipped here.
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        // Only direct children of this process count, so a watcher belonging to another test
        // program running at the same time is not mistaken for ours.
        if (ppid != ::getpid()) continue;
        if (read_file(entry.path() / "cmdline").value_or("").find("ovrane-watch") != std::string::npos)
            watcher_left = process_running(static_cast<pid_t>(std::stol(name)));
    }
    EXPECT_FALSE(watcher_left);
}
