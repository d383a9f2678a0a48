// Exports and stills under faults, run as the real program: killed, cut off
// by a full disk, pointed at their own project, fed devices and pipes, with
// standard error gone. An output is whole or not there, and a file that was
// at the target stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "export/export_support.hpp"
#include "export/file_guard.hpp"
#include "model/guarded_project.hpp"
#include "platform/temporaries.hpp"
#include "running_support.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return (fs::path(OVRANE_FIXTURES) / "cli" / name).string(); }

// Stands for an older output at the target. It is plain text, so even a partial write by an export
// shows up as a difference.
const std::string kPrecious = "a finished video the user cares about";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A 200-second MP4 export over an existing file, running until its ffmpeg
// has begun.
struct LongExport {
    RunningOvrane run;
    std::vector<int> ffmpeg;
};

// The doors an export goes through: the export word, and the agent tool run
// from the terminal (on a copy of the project, which it may save).
enum class ExportDoor { Export, Tool };

// Puts kPrecious at clip.mp4, starts an export over it and returns once the encoder runs. On a
// failed start it returns nothing, so callers need ASSERT_TRUE before using the result. The export
// is still under way on return: the caller has to stop it, or its encoder.
std::optional<LongExport> long_export_running(const TempFolder& dir, ExportDoor door = ExportDoor::Export) {
    write_text(dir.path / "clip.mp4", kPrecious);
    std::vector<std::string> args = {fixture("long_talk.strovel"), "--export", "clip.mp4", "--quality", "360"};
    if (door == ExportDoor::Tool) {
        fs::copy_file(fixture("long_talk.strovel"), dir.path / "talk.strovel");
        args = {"tool", "export_video", "talk.strovel", "out=clip.mp4", "quality=720", "overwrite=true"};
    }
    auto running = start_ovrane(args, dir.path);
    if (!running) return std::nullopt;
    LongExport started{std::move(*running), {}};
    // Read from started, since running has been moved from. The poll below assigns to
    // started.ffmpeg inside its condition, so the list that ended the wait is the one returned,
    // and it is never empty.
    const int pid = started.run.child.id();
    // The encoder's ffmpeg, not the one that tells whether ffmpeg works.
    if (!eventually([&] { return !(started.ffmpeg = running_children(pid, "ffmpeg", "rawvideo")).empty(); })) {
        ADD_FAILURE() << "ffmpeg never started";
        return std::nullopt;
    }
    return started;
}

// True for an empty list as well; the lists from long_export_running hold at least one id, so the
// check there can't pass for lack of anything to look at.
bool none_running(const std::vector<int>& pids) {
    return std::none_of(pids.begin(), pids.end(), [](int pid) { return still_running(pid); });
}

// SIGKILL can't be caught, so the program gets no chance to tidy up. The old file survives because
// the export writes under a temporary name beside the target, and the target is only replaced by a
// finished video.
TEST(ExportUnderFaults, KilledOutrightTheOldFileStaysAndFfmpegGoes) {
    TempFolder dir;
    auto running = long_export_running(dir);
    ASSERT_TRUE(running);
    ::kill(running->run.child.id(), SIGKILL);
    EXPECT_EQ(running->run.finish(), platform::ExitStatus{platform::Signaled{SIGKILL}});
    // Compared inside EXPECT_TRUE, so a failure doesn't print the bytes of a whole video.
    EXPECT_TRUE(file_text(dir.path / "clip.mp4") == kPrecious);
    EXPECT_TRUE(eventually([&] { return none_running(running->ffmpeg); })) << "ffmpeg outlived the program";
}

// Follows a leftover through its life: a running export's temporary file is found by the process
// id in its name, the export is killed, and a still written into the same folder afterwards must
// remove that file and nothing else.
TEST(ExportUnderFaults, WhatAKilledExportLeftGoesWithTheNextStillInItsFolder) {
    TempFolder dir;
    auto running = long_export_running(dir);
    ASSERT_TRUE(running);
    const int pid = running->run.child.id();
    // The export's temporary file, named by the export's process.
    std::vector<std::string> left;
    ASSERT_TRUE(eventually([&] {
        left.clear();
        for (const std::string& name : names_in(dir.path))
            if (auto owner = platform::temporary_owner(name); owner && owner->pid == pid) left.push_back(name);
        return !left.empty();
    }));
    ::kill(pid, SIGKILL);
    // finish also collects the exit status; until then the dead process would keep its id and
    // could pass for running.
    EXPECT_EQ(running->run.finish(), platform::ExitStatus{platform::Signaled{SIGKILL}});
    // Its encoder, once gone, can no longer write under that name.
    ASSERT_TRUE(eventually([&] { return none_running(running->ffmpeg); })) << "ffmpeg outlived the program";
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.front().ends_with(".part.mp4")) << left.front();
    EXPECT_TRUE(fs::exists(dir.path / left.front())) << "the killed export left nothing to tidy";

    // The work in progress of a running process (this test's), and a user's
    // files that only look numbered alike, even by the killed export's id,
    // stay.
    const std::string live = platform::staged_temporary(dir.path / "clip.mp4").filename().string();
    // With 4321 as the killed export's id, the first three are notes.4321-0.txt, notes.4321-01.tmp
    // and holiday.4321-2.part.mp4. They carry the id of a dead process and still have to stay, so
    // the id alone can't be what marks a file for removal.
    const std::vector<std::string> users_files = {
        fmt::format("notes.{}-0.txt", pid), fmt::format("notes.{}-01.tmp", pid),
        fmt::format("holiday.{}-2.part.mp4", pid), "notes.2024-01.tmp", "holiday.1999-2.part.mp4"};
    write_text(dir.path / live, "");
    for (const std::string& name : users_files) write_text(dir.path / name, "mine");
    EntryRun still =
        run_ovrane({fixture("tall_star.strovel"), "--still", "pic.png", "--quality", "360"}, {}, dir.path);
    EXPECT_EQ(still.code, 0) << still.err;
    // left.front() isn't listed, so the exact comparison of names is what proves it was removed.
    // The list is sorted because where the names with the process id fall depends on its digits.
    std::vector<std::string> expected = {"clip.mp4", live, "pic.png"};
    expected.insert(expected.end(), users_files.begin(), users_files.end());
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(dir.path), expected);
    for (const std::string& name : users_files) EXPECT_EQ(file_text(dir.path / name), "mine") << name;
    EXPECT_TRUE(file_text(dir.path / "clip.mp4") == kPrecious);
}

// Whether `unshare` may give a program a PID namespace and a /proc of its
// own here, as a container has (it needs the privilege).
bool pid_namespaces_can_be_made() {
    // Tries the same three options as the test below, with the program true, which does nothing
    // and succeeds. --fork is needed because unshare itself stays in the old namespace and only
    // its children enter the new one; --mount-proc gives them a /proc that matches.
    platform::Command probe{.program = "unshare", .args = {"--pid", "--fork", "--mount-proc", "true"}};
    auto ran = platform::run(probe, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::seconds(60)});
    return ran && ran->success();
}

// Process ids mean nothing across PID namespaces, so the export's temporary file names an owner
// that seems, from here, to be another process. The owner's place, recorded with the id, is what
// must keep the file from being taken for a leftover.
TEST(ExportUnderFaults, AnExportInAnotherPidNamespaceKeepsItsPartFileBesideASave) {
    if (!pid_namespaces_can_be_made()) GTEST_SKIP() << "unshare can't make a PID namespace here";
    TempFolder dir;
    write_text(dir.path / "clip.mp4", kPrecious);
    // In its namespace the export is process 1, an id that here is another
    // process's, which started at another time.
    platform::Command command;
    command.program = "unshare";
    command.args = {"--pid",   "--fork",    "--mount-proc",   ovrane_binary().string(), fixture("long_talk.strovel"),
                    "--export", "clip.mp4", "--quality", "360"};
    command.working_dir = dir.path;
    command.std_in = platform::StdioNull{};
    command.std_out = platform::StdioNull{};
    command.std_err = platform::StdioPipe{};
    auto started = platform::spawn(command);
    ASSERT_TRUE(started) << started.error();
    RunningOvrane run{std::move(*started), {}};
    // A failed ASSERT leaves the test early, and the export would run on. This object is destroyed
    // before run and dir, as it was declared after them, so the program is ended while its handle
    // exists and before its folder is deleted.
    struct EndAtLast {
        RunningOvrane& run;
        ~EndAtLast() { run.child.end(); }
    } end_at_last{run};

    std::vector<int> exporting;
    ASSERT_TRUE(eventually([&] {
        return !(exporting = running_children(run.child.id(), "ovrane", "--export")).empty();
    })) << "the export never started";
    std::string part;
    // Matches on having an owner at all, not on its id as the other tests do: the id in the name
    // is the one from inside the namespace.
    ASSERT_TRUE(eventually([&] {
        for (const std::string& name : names_in(dir.path))
            if (platform::temporary_owner(name)) part = name;
        return !part.empty();
    })) << "the export never staged its video";
    // Shows that the setup works: with equal places the test would prove nothing about namespaces.
    EXPECT_NE(platform::temporary_owner(part)->place, platform::temporary_place()) << part;

    // A save, and a still, in the same folder, each of which tidies the
    // folder first.
    EntryRun save = run_ovrane({"tool", "create_project", "talk.strovel"}, {}, dir.path);
    EXPECT_EQ(save.code, 0) << save.err;
    EntryRun still = run_ovrane({fixture("tall_star.strovel"), "--still", "pic.png", "--quality", "360"}, {}, dir.path);
    EXPECT_EQ(still.code, 0) << still.err;

    ASSERT_TRUE(fs::exists(dir.path / part)) << "the save took the running export's video";
    EXPECT_TRUE(still_running(exporting.front()));
    // The export goes on writing into it.
    std::error_code ec;
    // Existence isn't enough: a process can go on writing into a file whose name was deleted, and
    // a replacement would have the name but not grow. So the named file itself has to get longer.
    const auto size = fs::file_size(dir.path / part, ec);
    EXPECT_TRUE(eventually([&] { return fs::file_size(dir.path / part, ec) > size; }));
    EXPECT_TRUE(file_text(dir.path / "clip.mp4") == kPrecious);
}

TEST(ExportUnderFaults, InterruptedItCancelsCleansUpAndEndsByTheSignal) {
    for (ExportDoor door : {ExportDoor::Export, ExportDoor::Tool}) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(fmt::format("{} by signal {}", door == ExportDoor::Tool ? "tool" : "--export", signal));
            TempFolder dir;
            auto running = long_export_running(dir, door);
            ASSERT_TRUE(running);
            // Read only now, with the encoder running, because the tool may have saved the project
            // when it opened it. From here on the cancelled export mustn't change it.
            const std::string project_before = file_text(dir.path / "talk.strovel");
            ::kill(running->run.child.id(), signal);
            // The program cleans up and then still ends by the signal it was sent, so a shell sees
            // an interrupted command and not an ordinary exit.
            EXPECT_EQ(running->run.finish(), platform::ExitStatus{platform::Signaled{signal}});
            EXPECT_TRUE(running->run.err.ends_with("Cancelled.\n")) << running->run.err;
            EXPECT_TRUE(file_text(dir.path / "clip.mp4") == kPrecious);
            // No temporary file is left beside it, and no ffmpeg.
            std::vector<std::string> names = {"clip.mp4"};
            if (door == ExportDoor::Tool) names.push_back("talk.strovel");
            EXPECT_EQ(names_in(dir.path), names);
            EXPECT_EQ(file_text(dir.path / "talk.strovel"), project_before);
            // No polling here, unlike after a SIGKILL: a program that cancels in order has to see
            // its ffmpeg gone before it ends itself.
            EXPECT_TRUE(none_running(running->ffmpeg));
        }
    }
}

// A frame export's staging folder: the tool's goes when a signal stops it,
// and one a killed export left goes with the next save in that folder.
TEST(ExportUnderFaults, AFrameExportsStagingFolderGoesWhenStoppedOrWithTheNextSave) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        TempFolder dir;
        fs::copy_file(fixture("long_talk.strovel"), dir.path / "talk.strovel");
        const fs::path out = dir.path / "out";
        fs::create_directory(out);
        // What an earlier export left, which a stopped one leaves alone.
        write_text(out / "frame_00001.png", "\x89PNG\r\n\x1a\n earlier");
        auto running = start_ovrane({"tool", "export_video", "talk.strovel", "out=out", "quality=720"}, dir.path);
        ASSERT_TRUE(running);
        const int pid = running->child.id();
        // Its staging folder, once it holds a frame.
        fs::path staging;
        // The staging folder lies inside the output folder and has the process id in its name. The
        // wait goes on until a frame is in it, so that stopping the export has something to clean
        // up. It ends with staging set, which the checks below rely on.
        ASSERT_TRUE(eventually([&] {
            for (const std::string& name : names_in(out))
                if (auto owner = platform::temporary_owner(name); owner && owner->pid == pid) staging = out / name;
            return !staging.empty() && !names_in(staging).empty();
        })) << "no frame was staged";
        ::kill(pid, signal);
        EXPECT_EQ(running->finish(), platform::ExitStatus{platform::Signaled{signal}});
        if (signal == SIGKILL) {
            EXPECT_TRUE(fs::is_directory(staging)) << "the killed export left nothing to tidy";
            EntryRun save = run_ovrane({"tool", "save_project", "talk.strovel", "path=out/copy.strovel"}, {}, dir.path);
            EXPECT_EQ(save.code, 0) << save.err;
            EXPECT_EQ(names_in(out), (std::vector<std::string>{"copy.strovel", "frame_00001.png"}));
        } else {
            EXPECT_TRUE(running->err.ends_with("Cancelled.\n")) << running->err;
            EXPECT_EQ(names_in(out), std::vector<std::string>{"frame_00001.png"});
        }
        EXPECT_EQ(file_text(out / "frame_00001.png"), "\x89PNG\r\n\x1a\n earlier");
    }
}

TEST(ExportUnderFaults, FfmpegKilledTheExportFailsWithTheCause) {
    TempFolder dir;
    auto running = long_export_running(dir);
    ASSERT_TRUE(running);
    // Only the encoder dies; the program lives on, and has to notice, name the cause and clean up.
    for (int ffmpeg : running->ffmpeg) ::kill(ffmpeg, SIGKILL);
    EXPECT_EQ(running->run.finish(), platform::ExitStatus{platform::Exited{1}});
    // The leading newline ends the progress line, so the error stands on a line of its own.
    EXPECT_TRUE(running->run.err.ends_with("\nffmpeg couldn't make the video. It was stopped by signal KILL.\n"))
        << running->run.err;
    EXPECT_TRUE(file_text(dir.path / "clip.mp4") == kPrecious);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"clip.mp4"});
}

TEST(ExportUnderFaults, AFullDiskNeverReplacesAGoodFile) {
    // The file size limit stands in for a full disk: writes past it fail.
    struct Case {
        std::vector<std::string> args;
        std::string target;
        // A part of the message that must appear somewhere in standard error. For the MP4 it is
        // only the start, and the words after it aren't pinned.
        std::string failure;
    };
    const std::vector<Case> cases = {
        {{fixture("tall_star.strovel"), "--still", "pic.png", "--quality", "360"}, "pic.png",
         "Couldn't save the picture: File too large (os error 27)\n"},
        {{fixture("one_second.strovel"), "--export", "clip.gif"}, "clip.gif", "File too large (os error 27)\n"},
        {{fixture("one_second.strovel"), "--export", "clip.mp4", "--quality", "360"}, "clip.mp4",
         "ffmpeg couldn't make the video. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempFolder dir;
        write_text(dir.path / c.target, kPrecious);
        // prlimit caps files at 600 bytes, and the limit passes on to ffmpeg as a child. A write
        // past it fails with EFBIG, error 27 on Linux, but also raises SIGXFSZ, which ends a
        // process by default. Exit code 1 with a message is therefore only reachable when ovrane
        // doesn't die of that signal.
        std::vector<std::string> args = {"--fsize=600", "--", ovrane_binary().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        platform::Command command{.program = "prlimit", .args = args, .working_dir = dir.path};
        auto ran = platform::run(command);
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->status, platform::ExitStatus{platform::Exited{1}}) << ran->err;
        EXPECT_NE(ran->err.find(c.failure), std::string::npos) << ran->err;
        EXPECT_EQ(ran->out, "");
        EXPECT_TRUE(file_text(dir.path / c.target) == kPrecious);
        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{c.target});
    }
}

TEST(ExportUnderFaults, TwoExportsToOnePathEachLeaveAWholeFile) {
    TempFolder dir;
    std::vector<RunningOvrane> runs;
    for (int i = 0; i < 2; ++i) {
        auto run = start_ovrane({fixture("one_second.strovel"), "--export", "same.mp4", "--quality", "360"}, dir.path);
        ASSERT_TRUE(run);
        runs.push_back(std::move(*run));
    }
    for (RunningOvrane& run : runs) EXPECT_EQ(run.finish(), platform::ExitStatus{platform::Exited{0}}) << run.err;
    const auto info = export_testing::probe_video(dir.path / "same.mp4");
    // The same 25 frames that one_second.strovel gives as a frame folder further down; the width
    // of 640 is 360 × 16 / 9.
    EXPECT_EQ(info.frames, 25);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"same.mp4"});
}

TEST(ExportUnderFaults, AnOutputThatIsTheProjectIsRefusedBeforeAnyWork) {
    TempFolder dir;
    const fs::path project = dir.path / "talk.strovel";
    fs::copy_file(fixture("one_second.strovel"), project);
    const std::string original = file_text(project);
    // A second name for the same file. Comparing paths would miss it, so the refusal has to
    // compare the files themselves.
    fs::create_hard_link(project, dir.path / "other-name.mp4");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"talk.strovel", "--export", "talk.strovel"}, 2,
         "talk.strovel is the project file itself; choose another name for the output.\n"},
        {{"talk.strovel", "--export", "./talk.strovel"}, 2,
         "./talk.strovel is the project file itself; choose another name for the output.\n"},
        {{"talk.strovel", "--export", "other-name.mp4"}, 2,
         "other-name.mp4 is the project file itself; choose another name for the output.\n"},
        {{"talk.strovel", "--still", "talk.strovel"}, 1,
         "talk.strovel is the project file itself; choose another name for the output.\n"},
    };
    for (const Case& c : cases) {
        EntryRun run = run_ovrane(c.args, {}, dir.path);
        EXPECT_EQ(run.code, c.code) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(file_text(project), original);
    }
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"other-name.mp4", "talk.strovel"}));
}

TEST(ExportUnderFaults, AClosedFullOrAbandonedStandardErrorNeverStopsTheRun) {
    // The shell sets up standard error and then runs the program; the
    // pipeline's reader quits at once, so every write to it fails.
    const std::vector<std::string> setups = {
        "exec \"$@\" 2>&-",
        "exec \"$@\" 2>/dev/full",
        "{ \"$@\" 2>&1 1>&3 | true; } 3>&1",
    };
    // The first setup closes standard error, in the second each write fails because /dev/full
    // reports no space, and the third sends it into a pipe. There the order matters: 2>&1 points
    // standard error at the pipe first, then 1>&3 gives standard output back to the test through
    // descriptor 3. The other way round, both would reach the test.
    for (const std::string& setup : setups) {
        SCOPED_TRACE(setup);
        TempFolder dir;
        // After -c and the script, sh becomes $0 and the rest are "$@", so the program and its
        // arguments need no quoting.
        std::vector<std::string> args = {"-c", setup, "sh", ovrane_binary().string(), fixture("one_second.strovel"),
                                         "--export", "clip.gif"};
        auto ran = platform::run(platform::Command{.program = "/bin/sh", .args = args, .working_dir = dir.path});
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_TRUE(ran->out.starts_with("Saved clip.gif in ")) << ran->out;
        EXPECT_TRUE(fs::is_regular_file(dir.path / "clip.gif"));
        // A failure is reported through the exit status all the same.
        args[4] = fixture("nothing.strovel");
        args[6] = "none.gif";
        auto failed = platform::run(platform::Command{.program = "/bin/sh", .args = args, .working_dir = dir.path});
        ASSERT_TRUE(failed);
        // A pipeline ends with the status of its last command, here true, so the program's own
        // code only comes through the two exec setups.
        if (setup.starts_with("exec")) {
            EXPECT_EQ(failed->status, platform::ExitStatus{platform::Exited{1}});
        }
        EXPECT_FALSE(fs::exists(dir.path / "none.gif"));
        EXPECT_TRUE(ovrane::test::names_in(dir.path) == std::vector<std::string>{"clip.gif"});
    }
}

// Refused before a frame is painted: no progress line appears and the folder stays empty, without
// even a temporary file. Four runs, as the GIF and the MP4 have to refuse alike.
TEST(ExportUnderFaults, LengthsBeyondReasonAreRefusedAtOnce) {
    for (std::string name : {"endless.strovel", "endless_hold.strovel"}) {
        for (std::string target : {"clip.gif", "clip.mp4"}) {
            SCOPED_TRACE(name + " " + target);
            TempFolder dir;
            EntryRun run = run_ovrane({fixture(name), "--export", target, "--shape", "tall"}, {}, dir.path);
            EXPECT_EQ(run.code, 1);
            EXPECT_TRUE(run.err.ends_with(
                "This video would be longer than 3 hours, which is more than an export can make. Check how long the "
                "items take to draw and pause, and the hold at the end.\n"))
                << run.err;
            EXPECT_EQ(run.err.find("Rendering frame"), std::string::npos);
            EXPECT_EQ(run.err.find("This video is"), std::string::npos);
            EXPECT_TRUE(fs::is_empty(dir.path));
        }
    }
}

// Each is named as what it is, as the tool words name it.
TEST(ExportUnderFaults, DevicesPipesFoldersAndLinkLoopsAreNoProjects) {
    TempFolder dir;
    // Opening a pipe with no writer for reading blocks, and /dev/zero never ends, so both have to
    // be recognised before the contents are read.
    ASSERT_EQ(::mkfifo((dir.path / "pipe.strovel").c_str(), 0600), 0);
    fs::create_symlink("loop.strovel", dir.path / "loop.strovel");
    const std::pair<std::string, std::string> rows[] = {
        {"/dev/zero", "it is a device, not a file"},
        {"pipe.strovel", "it is a pipe, not a file"},
        {dir.path.string(), "it is a folder"},
        {"loop.strovel", "it is a link loop"},
    };
    for (const auto& [project, reason] : rows) {
        SCOPED_TRACE(project);
        // The same words through all three doors; only the codes differ, 2 for the export and 1
        // for the still and the tool.
        const std::string said = "Can't read " + project + ": " + reason + "\n";
        EntryRun exported = run_ovrane({project, "--export", "x.mp4"}, {}, dir.path);
        EXPECT_EQ(exported.code, 2);
        EXPECT_EQ(exported.err, said);
        EntryRun still = run_ovrane({project, "--still", "x.png"}, {}, dir.path);
        EXPECT_EQ(still.code, 1);
        EXPECT_EQ(still.err, said);
        EntryRun tool = run_ovrane({"tool", "get_project", project}, {}, dir.path);
        EXPECT_EQ(tool.code, 1);
        EXPECT_EQ(tool.err, said);
    }
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"loop.strovel", "pipe.strovel"}));
}

// An earlier export's frames are replaced whole, those past the new count
// too; a folder holding anything else is refused and left as it was.
TEST(ExportUnderFaults, AFrameFolderHoldsOnlyTheNewFramesOrIsRefused) {
    TempFolder dir;
    const fs::path frames = dir.path / "frames";
    fs::create_directories(frames);
    // 58 old frames against 25 new ones: frames 26 to 58 have no successor to overwrite them and
    // have to be removed.
    for (int n = 1; n <= 58; ++n) write_text(frames / fmt::format("frame_{:05}.png", n), "stale");
    EntryRun run = run_ovrane({fixture("one_second.strovel"), "--export", "frames", "--quality", "360"}, {}, dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> want;
    for (int n = 1; n <= 25; ++n) want.push_back(fmt::format("frame_{:05}.png", n));
    EXPECT_EQ(names_in(frames), want);
    EXPECT_NE(file_text(frames / "frame_00025.png"), "stale");

    const fs::path mixed = dir.path / "mixed";
    fs::create_directories(mixed);
    write_text(mixed / "frame_00001.png", "stale");
    write_text(mixed / "notes.txt", "mine");
    // Has a frame's prefix and extension but no number, so it counts as somebody's file and is
    // named in the refusal.
    write_text(mixed / "frame_cover.png", "mine too");
    EntryRun refused = run_ovrane({fixture("one_second.strovel"), "--export", "mixed", "--quality", "360"}, {}, dir.path);
    // Refused before any work, as an output that is the project is.
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.ends_with("Can't write frames into mixed: it holds other files (frame_cover.png, "
                                      "notes.txt); choose a new or empty folder.\n"))
        << refused.err;
    EXPECT_EQ(names_in(mixed), (std::vector<std::string>{"frame_00001.png", "frame_cover.png", "notes.txt"}));
    // Refusing has to come before removing: the old frame is still there with its old text.
    EXPECT_EQ(file_text(mixed / "frame_00001.png"), "stale");
}

TEST(ExportUnderFaults, MissingFoldersAreMadeAndABlockedOneFailsBeforePainting) {
    TempFolder dir;
    for (std::string target : {"new/gif/clip.gif", "new/mp4/clip.mp4"}) {
        EntryRun run = run_ovrane({fixture("one_second.strovel"), "--export", target, "--quality", "360"}, {}, dir.path);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir.path / target)) << target;
    }
    // A plain file where a folder is needed, so creating the folder fails with ENOTDIR, error 20
    // on Linux.
    write_text(dir.path / "blocked", "in the way");
    for (std::string target : {"blocked/clip.gif", "blocked/clip.mp4"}) {
        EntryRun run = run_ovrane({fixture("long_talk.strovel"), "--export", target}, {}, dir.path);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.ends_with("Couldn't create the folder: Not a directory (os error 20)\n")) << run.err;
        // The progress watcher may show "frame 0" while the target is tried;
        // no frame may have been painted.
        for (std::size_t at = run.err.find("Rendering frame "); at != std::string::npos;
             at = run.err.find("Rendering frame ", at + 1))
            EXPECT_EQ(run.err.compare(at, 18, "Rendering frame 0 "), 0) << "frames were painted first: " << run.err;
    }
}

TEST(ExportUnderFaults, ASoundtrackThatCannotBeMixedIsOneWarning) {
    TempFolder dir;
    write_text(dir.path / "music.wav", "this is no sound at all");
    std::string project = file_text(fixture("one_second.strovel"));
    // Puts a field before the last closing brace of the project's JSON: {"a": 1} becomes {"a": 1,
    // "music": "..."}. This needs a top-level object that already has a field, or the comma would
    // be wrong.
    project.replace(project.rfind('}'), 1, ", \"music\": \"" + (dir.path / "music.wav").string() + "\"}");
    write_text(dir.path / "talk.strovel", project);
    EntryRun run = run_ovrane({"talk.strovel", "--export", "clip.mp4", "--quality", "360"}, {}, dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Saved clip.mp4 in ")) << run.out;
    // Progress, its line end, then one warning that names the cause.
    const std::string warning_start = "\nThe soundtrack couldn't be mixed, so the video has no sound: ffmpeg couldn't mix it. ";
    const auto at = run.err.find(warning_start);
    ASSERT_NE(at, std::string::npos) << run.err;
    // Skips the newline found first, which ends the progress line. The one newline left must be
    // the warning's own, so the cause fits on one line and no further line follows it.
    const std::string warning = run.err.substr(at + 1);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_NE(warning.find("music.wav"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("file:"), std::string::npos) << warning;
    // No line end before the warning: the progress stays on one line, and anything ffmpeg printed
    // itself would have brought its own.
    EXPECT_EQ(std::count(run.err.begin(), run.err.begin() + at, '\n'), 0) << "ffmpeg's own lines got out: " << run.err;
    const auto info = export_testing::probe_video(dir.path / "clip.mp4");
    EXPECT_EQ(info.frames, 25);
    EXPECT_EQ(info.audio_codec, "");
}

}  // namespace

namespace {

// Outputs that are no file: a pipe nobody reads (which would hold the writer
// for ever), a device and a folder. Every door refuses each at once with the
// same words and leaves it as it was; a hang runs into the run's deadline and
// fails instead of holding the suite.
TEST(ExportUnderFaults, PipesDevicesAndFoldersAreRefusedAsOutputsByEveryDoor) {
    TempFolder dir;
    fs::copy_file(fixture("one_second.strovel"), dir.path / "talk.strovel");
    for (const char* pipe : {"pipe.png", "pipe.gif", "pipe.jpg", "pipe.mp4", "frames"})
        ASSERT_EQ(::mkfifo((dir.path / pipe).c_str(), 0600), 0) << pipe;
    fs::create_directory(dir.path / "folder.png");
    const std::string pipe_words = ": it is a pipe, not a file; choose a file name for the output.\n";
    const std::string device_words = ": it is a device, not a file; choose a file name for the output.\n";
    const std::string folder_words = ": it is a folder; choose a file name for the output.\n";
    struct Case {
        std::vector<std::string> args;
        std::string output;  // as the message names it
        std::string words;
    };
    // The tool names the output by its full path, the options as it was typed; /dev/null reads the
    // same either way.
    const std::string here = dir.path.string() + "/";
    const std::vector<Case> cases = {
        {{"talk.strovel", "--still", "pipe.png"}, "pipe.png", pipe_words},
        {{"talk.strovel", "--still", "pipe.gif"}, "pipe.gif", pipe_words},
        {{"talk.strovel", "--still", "pipe.jpg"}, "pipe.jpg", pipe_words},
        {{"talk.strovel", "--still", "/dev/null"}, "/dev/null", device_words},
        {{"talk.strovel", "--still", "folder.png"}, "folder.png", folder_words},
        {{"talk.strovel", "--export", "pipe.gif"}, "pipe.gif", pipe_words},
        {{"talk.strovel", "--export", "pipe.mp4"}, "pipe.mp4", pipe_words},
        {{"talk.strovel", "--export", "frames"}, "frames", pipe_words},
        {{"talk.strovel", "--export", "/dev/null"}, "/dev/null", device_words},
        {{"tool", "export_video", "talk.strovel", "out=pipe.gif"}, here + "pipe.gif", pipe_words},
        {{"tool", "export_video", "talk.strovel", "out=pipe.mp4"}, here + "pipe.mp4", pipe_words},
        {{"tool", "export_video", "talk.strovel", "out=/dev/null"}, "/dev/null", device_words},
        {{"tool", "render_frame", "talk.strovel", "out=pipe.png"}, here + "pipe.png", pipe_words},
        {{"tool", "render_frame", "talk.strovel", "out=/dev/full"}, "/dev/full", device_words},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Opening a pipe for writing blocks until somebody reads from it, so a door that opened
        // one would hang until the 60 seconds are up.
        EntryRun run = run_ovrane(c.args, {}, dir.path, std::chrono::seconds(60));
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.code, -1) << "ran into the deadline";
        EXPECT_TRUE(run.err.ends_with("Can't write " + c.output + c.words)) << run.err;
        // The text for EINTR, which a blocked call returns when a signal breaks it off; its
        // presence would mean that the program had got as far as waiting on the pipe.
        EXPECT_EQ(run.err.find("Interrupted system call"), std::string::npos) << run.err;
    }
    // Still pipes: an output moved into place by renaming would have left a plain file under the
    // name.
    for (const char* pipe : {"pipe.png", "pipe.gif", "pipe.jpg", "pipe.mp4", "frames"})
        EXPECT_TRUE(fs::is_fifo(dir.path / pipe)) << pipe;
    EXPECT_TRUE(fs::is_directory(dir.path / "folder.png"));
    EXPECT_TRUE(fs::is_empty(dir.path / "folder.png"));
    // The tool door may save the project it opened, never anything else.
    EXPECT_TRUE(model::read_project_file(dir.path / "talk.strovel"));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder.png", "frames", "pipe.gif", "pipe.jpg",
                                                              "pipe.mp4", "pipe.png", "talk.strovel"}));
}

}  // namespace
