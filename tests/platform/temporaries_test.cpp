// Temporaries named by their process and where it runs: which names are ours,
// and a folder tidied of what dead processes of this machine, boot and PID
// namespace left, while a running one's work, and work made elsewhere, stays.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/temporaries.hpp"
#include "support/forked.hpp"
#include "support/test_files.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane::platform;
using ovrane::test_support::files_in;
using ovrane::test_support::scratch_dir;
using ovrane::test_support::slurp;
using ovrane::test_support::spit;
namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::path& file : files_in(dir)) names.insert(file.filename().string());
    return names;
}

// A process that is gone: a child that runs `work` and ends at once, reaped.
template <typename Work>
pid_t finished_child(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ovrane::test_support::limit_child_time();
        work();
        ::_exit(0);
    }
    EXPECT_TRUE(ovrane::test_support::wait_for_child(pid));
    return pid;
}

// Another value than this process's place: as another machine, boot or PID
// namespace would have.
std::string another_place() {
    std::string place = temporary_place();
    place[0] = place[0] == '0' ? '1' : '0';
    return place;
}

TEST(Temporaries, OnlyOurOwnShapesNameAnOwner) {
    struct Case {
        const char* name;
        std::optional<TemporaryOwner> owner;
    };
    const std::string place = "3f09c2a1d47e";
    const TemporaryOwner owner{place, 4711, 90210};
    // Written by earlier versions, which didn't say where.
    const TemporaryOwner unplaced{"", 4711, 90210};
    const Case cases[] = {
        {"pitch.strovel.ovrane-3f09c2a1d47e-4711-90210-0.tmp", owner},
        {"clip.ovrane-3f09c2a1d47e-4711-90210-12.part.mp4", owner},
        {"clip.ovrane-3f09c2a1d47e-4711-90210-3.part", owner},
        {".music-calm.ovrane-3f09c2a1d47e-4711-90210-3.part.wav", owner},
        {"my.talk.v2.ovrane-3f09c2a1d47e-4711-90210-0.part.gif", owner},
        {"x.ovrane-3f09c2a1d47e-4711-0-0.tmp", TemporaryOwner{place, 4711, 0}},  // no start times here
        {"x.ovrane-123456789012-4711-90210-0.tmp", TemporaryOwner{"123456789012", 4711, 90210}},
        {"pitch.strovel.ovrane-4711-90210-0.tmp", unplaced},
        {"clip.ovrane-4711-90210-12.part.mp4", unplaced},
        // Names users write: numbered, dated, but without our marker.
        {"notes.2024-01.tmp", std::nullopt},
        {"holiday.1999-2.part.mp4", std::nullopt},
        {"pitch.strovel.4711-0.tmp", std::nullopt},
        {"clip.4711-12.part.mp4", std::nullopt},
        {"pitch.strovel.tmp", std::nullopt},
        {"pitch.strovel.Ab3dEf9h.tmp", std::nullopt},
        {".ovrane-3f09c2a1d47e-4711-90210-0.tmp", std::nullopt},             // no name before the marker
        {"clip.ovrane-3f09c2a1d47e-4711-90210-0.part.tar.gz", std::nullopt},  // an extension holds no dot
        {"clip.ovrane-3f09c2a1d47e-4711-90210-0.partial", std::nullopt},
        {"clip.ovrane-3f09c2a1d47e-4711-90210-0.part.", std::nullopt},
        {"clip.ovrane-3f09c2a1d47e-4711-0.tmp", std::nullopt},  // no start time
        {"clip.ovrane-3f09c2a1d47e-4711-1-2-3.tmp", std::nullopt},
        {"clip.ovrane-3F09C2A1D47E-4711-90210-0.tmp", std::nullopt},  // places are lowercase
        {"clip.ovrane-3f09c2a1d47-4711-90210-0.tmp", std::nullopt},   // and twelve digits long
        {"clip.ovrane-3f09c2a1d47e0-4711-90210-0.tmp", std::nullopt},
        {"clip.ovrane-3f09c2a1d4ge-4711-90210-0.tmp", std::nullopt},
        {"clip.ovrane--4711-90210-0.tmp", std::nullopt},
        {"clip.ovrane-3f09c2a1d47e-0-90210-1.tmp", std::nullopt},            // no process has id 0
        {"clip.ovrane-3f09c2a1d47e-99999999999-90210-1.tmp", std::nullopt},  // beyond any process id
        {"clip.ovrane-3f09c2a1d47e-4711--1.tmp", std::nullopt},
        {"clip.ovrane-3f09c2a1d47e-47a1-90210-0.tmp", std::nullopt},
        {"clip.ovrane-3f09c2a1d47e-4711-90210-0.txt", std::nullopt},
        {"clip.ovrane-4711-0.tmp", std::nullopt},
        {"clip.mp4", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(temporary_owner(c.name), c.owner) << c.name;
}

TEST(Temporaries, NamesCarryThisProcessAndWhereItRunsAndNeverRepeat) {
    const std::string& place = temporary_place();
    EXPECT_EQ(place.size(), 12u);
    EXPECT_EQ(place.find_first_not_of("0123456789abcdef"), std::string::npos) << place;
    EXPECT_EQ(temporary_place(), place) << "a process stays where it is";

    const fs::path staged = staged_temporary("out/clip.mp4");
    const fs::path staged_again = staged_temporary("out/clip.mp4");
    EXPECT_NE(staged, staged_again);
    EXPECT_EQ(staged.parent_path(), fs::path("out"));
    EXPECT_EQ(staged.extension(), ".mp4") << "tools still know the format";
    const TemporaryOwner self{place, ::getpid(), process_start_ticks(::getpid()).value_or(0)};
    EXPECT_NE(self.started, 0u);
    EXPECT_EQ(temporary_owner(staged.filename().string()), self);

    const fs::path replacing = replacing_temporary("out/pitch.strovel");
    EXPECT_NE(replacing, replacing_temporary("out/pitch.strovel"));
    EXPECT_EQ(replacing.parent_path(), fs::path("out"));
    EXPECT_TRUE(replacing.filename().string().starts_with("pitch.strovel.ovrane-" + place + "-"));
    EXPECT_EQ(temporary_owner(replacing.filename().string()), self);
    EXPECT_EQ(temporary_owner(staged_temporary("talk").filename().string()), self);

    // A forked child is in the same place, under its own id.
    const fs::path dir = scratch_dir("temporaries_child_names");
    const pid_t child = finished_child([&] { spit(staged_temporary(dir / "clip.mp4"), ""); });
    const std::set<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), 1u);
    const auto owner = temporary_owner(*names.begin());
    ASSERT_TRUE(owner) << *names.begin();
    EXPECT_EQ(owner->place, place);
    EXPECT_EQ(owner->pid, child);
}

TEST(Temporaries, ProcessesAreTold) {
    EXPECT_TRUE(process_exists(::getpid()));
    EXPECT_TRUE(process_exists(1)) << "another user's process is there all the same";
    EXPECT_FALSE(process_exists(finished_child([] {})));
    EXPECT_FALSE(process_exists(0));

    const std::string& here = temporary_place();
    const std::uint64_t started = process_start_ticks(::getpid()).value_or(0);
    EXPECT_TRUE(temporary_owner_running({here, ::getpid(), started}));
    EXPECT_FALSE(temporary_owner_running({here, ::getpid(), started + 1})) << "a later process given the same id";
    EXPECT_FALSE(temporary_owner_running({here, finished_child([] {}), started}));
    EXPECT_EQ(process_start_ticks(finished_child([] {})), std::nullopt);
}

TEST(Temporaries, OnlyWhatAProcessThatIsGoneMadeHereIsAbandoned) {
    const std::string& here = temporary_place();
    const pid_t self = ::getpid();
    const std::uint64_t started = process_start_ticks(self).value_or(0);
    const pid_t gone = finished_child([] {});
    struct Case {
        const char* what;
        TemporaryOwner owner;
        bool abandoned;
    };
    const Case cases[] = {
        {"made here, its process gone", {here, gone, started}, true},
        {"made here by an earlier process of this id", {here, self, started + 1}, true},
        {"made here, its process running", {here, self, started}, false},
        {"made here where start times can't be read, a process of that id running", {here, self, 0}, false},
        {"made in another PID namespace or boot, or on another machine", {another_place(), gone, started}, false},
        {"made elsewhere under this process's id", {another_place(), self, started + 1}, false},
        {"made by an earlier version, which didn't say where", {"", gone, started}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(temporary_abandoned(c.owner), c.abandoned) << c.what;
}

// The names a process in a PID namespace of its own (as in a container) gives
// its temporaries in `dir` before it ends: the process that made them is gone
// and its id, here, is another process's or nobody's. Nothing when this
// process may not make namespaces.
std::optional<std::set<std::string>> made_in_another_pid_namespace(const fs::path& dir) {
    const int status = ovrane::test_support::run_in_child([&] {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
        const pid_t inner = ::fork();
        if (inner == 0) {
            // The first process of the namespace, with a /proc of its own, as
            // `unshare --pid --fork --mount-proc` gives.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(1);
            spit(staged_temporary(dir / "clip.mp4"), "an export under way in a container");
            spit(replacing_temporary(dir / "pitch.strovel"), "a save under way in a container");
            ::_exit(0);
        }
        const std::optional<int> inner_status = ovrane::test_support::wait_for_child(inner);
        return inner_status && WIFEXITED(*inner_status) && WEXITSTATUS(*inner_status) == 0;
    });
    if (status != 0) return std::nullopt;
    return names_in(dir);
}

TEST(Temporaries, WorkOfAnotherPidNamespaceIsKeptThoughItsIdIsFreeHere) {
    const fs::path dir = scratch_dir("temporaries_other_namespace");
    const auto made = made_in_another_pid_namespace(dir);
    if (!made) GTEST_SKIP() << "this process may not make a PID namespace";
    ASSERT_EQ(made->size(), 2u);
    for (const std::string& name : *made) {
        const auto owner = temporary_owner(name);
        ASSERT_TRUE(owner) << name;
        EXPECT_NE(owner->place, temporary_place()) << name;
        EXPECT_FALSE(temporary_abandoned(*owner)) << name;
    }
    remove_stale_temporaries(dir);
    ASSERT_TRUE(write_file_replacing(dir / "a.strovel", "a save in the same folder"));
    std::set<std::string> expected = *made;
    expected.insert("a.strovel");
    EXPECT_EQ(names_in(dir), expected);
}

TEST(Temporaries, WhatDeadProcessesLeftGoesAndNothingElse) {
    const fs::path dir = scratch_dir("temporaries_sweep");
    // Work in progress of a process that died without tidying up.
    // Outside the folder: what a link inside a dead staging folder leads to.
    const fs::path outside = scratch_dir("temporaries_sweep_outside");
    spit(outside / "kept.png", "not the export's");
    pid_t dead = finished_child([&] {
        spit(staged_temporary(dir / "clip.mp4"), "");
        spit(staged_temporary(dir / "clip.gif"), "half a gif");
        spit(replacing_temporary(dir / "pitch.strovel"), "half a project");
        // A frame export's staging folder, with what a killed export leaves.
        const fs::path frames = staged_temporary(dir / "frames");
        fs::create_directories(frames / "deeper");
        spit(frames / "frame_00001.png", "a frame");
        spit(frames / "deeper" / "frame_00002.png", "another");
        fs::create_symlink(outside / "kept.png", frames / "frame_00003.png");
        fs::create_symlink(outside, frames / "outside");
    });
    // Work in progress of this running process.
    const fs::path live_output = staged_temporary(dir / "clip.mp4");
    const fs::path live_save = replacing_temporary(dir / "pitch.strovel");
    const fs::path live_frames = staged_temporary(dir / "frames");
    spit(live_output, "");
    spit(live_save, "still being written");
    fs::create_directory(live_frames);
    spit(live_frames / "frame_00001.png", "a frame being written");
    // Left by an earlier process that had this process's id.
    spit(dir / fmt::format("clip.ovrane-{}-{}-{}-0.part.mp4", temporary_place(), ::getpid(),
                           process_start_ticks(::getpid()).value_or(0) + 1),
         "");
    // Names like ours that are not regular files, and files that are not
    // ours: a user's numbered and dated names, also ones whose numbers happen
    // to be the id of a process that is gone.
    const std::string dead_tag = std::to_string(dead);
    const std::string dead_marker = ".ovrane-" + temporary_place() + "-" + dead_tag + "-1-0";
    fs::create_directory(dir / ("folder" + dead_marker + ".tmp"));
    fs::create_symlink(dir / "clip.mp4", dir / ("link" + dead_marker + ".part.mp4"));
    const std::set<std::string> users_files = {
        "notes." + dead_tag + "-0.txt", "notes.2024-01.tmp",        "holiday.1999-2.part.mp4",
        "notes." + dead_tag + "-01.tmp", "holiday." + dead_tag + "-2.part.mp4", "pitch.strovel",
        "pitch.strovel.tmp",
    };
    for (const std::string& name : users_files) spit(dir / name, "someone's " + name);

    // Work whose process can't be looked for from here: made on another
    // machine, boot or PID namespace, or by an earlier version that didn't
    // say where, under the id of the process that is gone here.
    const std::string elsewhere_frames = fmt::format("frames.ovrane-{}-{}-1-0.part", another_place(), dead);
    fs::create_directory(dir / elsewhere_frames);
    spit(dir / elsewhere_frames / "frame_00001.png", "another machine's frame");
    const std::set<std::string> made_elsewhere = {
        fmt::format("clip.ovrane-{}-{}-1-0.part.mp4", another_place(), dead),
        fmt::format("pitch.strovel.ovrane-{}-{}-1-0.tmp", another_place(), dead),
        fmt::format("clip.ovrane-{}-1-0.part.mp4", dead),
    };
    for (const std::string& name : made_elsewhere) spit(dir / name, "someone else's work in progress");

    std::set<std::string> kept = users_files;
    kept.insert(made_elsewhere.begin(), made_elsewhere.end());
    kept.insert({live_output.filename().string(), live_save.filename().string(), "folder" + dead_marker + ".tmp",
                 "link" + dead_marker + ".part.mp4", live_frames.filename().string(), elsewhere_frames});
    ASSERT_EQ(names_in(dir).size(), kept.size() + 5);
    remove_stale_temporaries(dir);
    EXPECT_EQ(names_in(dir), kept);
    EXPECT_EQ(slurp(live_save), "still being written");
    EXPECT_EQ(slurp(live_frames / "frame_00001.png"), "a frame being written");
    EXPECT_EQ(slurp(dir / elsewhere_frames / "frame_00001.png"), "another machine's frame");
    // The dead export's links went as links: what they led to stays.
    EXPECT_EQ(slurp(outside / "kept.png"), "not the export's");
    EXPECT_EQ(names_in(outside), std::set<std::string>{"kept.png"});
    for (const std::string& name : users_files) EXPECT_EQ(slurp(dir / name), "someone's " + name);

    // A folder that cannot be listed is left alone without a fault.
    remove_stale_temporaries(dir / "missing");
}

TEST(Temporaries, ASaveKilledWhileWritingLeavesNothingOnceTheNextSaveRan) {
    const fs::path dir = scratch_dir("temporaries_killed_save");
    const fs::path target = dir / "pitch.strovel";
    const std::string old(300, 'o');
    spit(target, old);
    // A user's files that only look numbered like ours.
    const std::set<std::string> users_files = {"notes.2024-01.tmp", "holiday.1999-2.part.mp4"};
    for (const std::string& name : users_files) spit(dir / name, "someone's " + name);
    std::set<std::string> all = users_files;
    all.insert("pitch.strovel");
    // The write is cut off by a file-size limit whose signal ends the
    // process outright, as a kill would, half-way through the bytes.
    const int status = ovrane::test_support::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        (void)write_file_replacing(target, std::string(5000, 'n'));
        return false;
    });
    EXPECT_EQ(status, -1) << "the save was not killed";
    EXPECT_EQ(slurp(target), old);
    // Where the file system has unnamed files the killed save left nothing at
    // all; elsewhere it left its named temporary file for the next save.
    const bool unnamed_files = static_cast<bool>(Fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)));
    if (unnamed_files) {
        EXPECT_EQ(names_in(dir), all);
    }

    const fs::path live = replacing_temporary(target);
    spit(live, "another save of this process, under way");
    ASSERT_TRUE(write_file_replacing(target, "saved again"));
    EXPECT_EQ(slurp(target), "saved again");
    all.insert(live.filename().string());
    EXPECT_EQ(names_in(dir), all);
    for (const std::string& name : users_files) EXPECT_EQ(slurp(dir / name), "someone's " + name);
}

TEST(Temporaries, AKilledSaveOfAnotherFileInTheFolderIsTidiedToo) {
    const fs::path dir = scratch_dir("temporaries_other_save");
    spit(dir / "a.strovel", "a");
    const pid_t dead = finished_child([&] { spit(replacing_temporary(dir / "b.strovel"), "half of b"); });
    ASSERT_EQ(names_in(dir).size(), 2u);
    ASSERT_TRUE(write_file_replacing(dir / "a.strovel", "a again"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"a.strovel"}) << "left by " << dead;
}

}  // namespace
