// Temporaries named by their process: which names are ours, and a folder
// tidied of what dead processes left while a running one's work stays.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/temporaries.hpp"
#include "support/forked.hpp"
#include "support/test_files.hpp"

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
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return pid;
}

TEST(Temporaries, OnlyOurOwnShapesNameAnOwner) {
    struct Case {
        const char* name;
        std::optional<pid_t> owner;
    };
    const Case cases[] = {
        {"pitch.strovel.4711-0.tmp", 4711},
        {"clip.4711-12.part.mp4", 4711},
        {"clip.4711-3.part", 4711},
        {".music-calm.4711-3.part.wav", 4711},
        {"my.talk.v2.4711-0.part.gif", 4711},
        {"pitch.strovel.tmp", std::nullopt},            // a fixed name, no process
        {"pitch.strovel.Ab3dEf9h.tmp", std::nullopt},   // random letters, no process
        {".4711-0.tmp", std::nullopt},                  // no name before the number
        {"clip.4711-0.part.tar.gz", std::nullopt},      // an extension holds no dot
        {"clip.4711-0.partial", std::nullopt},
        {"clip.4711-0.part.", std::nullopt},
        {"clip.0-1.tmp", std::nullopt},                 // no process has id 0
        {"clip.99999999999-1.tmp", std::nullopt},       // beyond any process id
        {"clip.4711-.tmp", std::nullopt},
        {"clip.-1.tmp", std::nullopt},
        {"clip.47a1-0.tmp", std::nullopt},
        {"notes.4711-0.txt", std::nullopt},
        {"clip.mp4", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(temporary_owner(c.name), c.owner) << c.name;
}

TEST(Temporaries, NamesCarryThisProcessAndNeverRepeat) {
    const fs::path staged = staged_temporary("out/clip.mp4");
    const fs::path staged_again = staged_temporary("out/clip.mp4");
    EXPECT_NE(staged, staged_again);
    EXPECT_EQ(staged.parent_path(), fs::path("out"));
    EXPECT_EQ(staged.extension(), ".mp4") << "tools still know the format";
    EXPECT_EQ(temporary_owner(staged.filename().string()), ::getpid());

    const fs::path replacing = replacing_temporary("out/pitch.strovel");
    EXPECT_NE(replacing, replacing_temporary("out/pitch.strovel"));
    EXPECT_EQ(replacing.parent_path(), fs::path("out"));
    EXPECT_TRUE(replacing.filename().string().starts_with("pitch.strovel."));
    EXPECT_EQ(temporary_owner(replacing.filename().string()), ::getpid());
    EXPECT_EQ(temporary_owner(staged_temporary("talk").filename().string()), ::getpid());
}

TEST(Temporaries, ProcessesAreTold) {
    EXPECT_TRUE(process_exists(::getpid()));
    EXPECT_TRUE(process_exists(1)) << "another user's process is there all the same";
    EXPECT_FALSE(process_exists(finished_child([] {})));
    EXPECT_FALSE(process_exists(0));
}

TEST(Temporaries, WhatDeadProcessesLeftGoesAndNothingElse) {
    const fs::path dir = scratch_dir("temporaries_sweep");
    // Work in progress of a process that died without tidying up.
    pid_t dead = finished_child([&] {
        spit(staged_temporary(dir / "clip.mp4"), "");
        spit(staged_temporary(dir / "clip.gif"), "half a gif");
        spit(replacing_temporary(dir / "pitch.strovel"), "half a project");
    });
    // Work in progress of this running process.
    const fs::path live_output = staged_temporary(dir / "clip.mp4");
    const fs::path live_save = replacing_temporary(dir / "pitch.strovel");
    spit(live_output, "");
    spit(live_save, "still being written");
    // Names like ours that are not regular files, and files that are not ours.
    const std::string dead_tag = std::to_string(dead);
    fs::create_directory(dir / ("folder." + dead_tag + "-0.tmp"));
    fs::create_symlink(dir / "clip.mp4", dir / ("link." + dead_tag + "-0.part.mp4"));
    spit(dir / ("notes." + dead_tag + "-0.txt"), "mine");
    spit(dir / "pitch.strovel", "the project");
    spit(dir / "pitch.strovel.tmp", "someone's");

    const std::set<std::string> kept = {
        live_output.filename().string(),
        live_save.filename().string(),
        "folder." + dead_tag + "-0.tmp",
        "link." + dead_tag + "-0.part.mp4",
        "notes." + dead_tag + "-0.txt",
        "pitch.strovel",
        "pitch.strovel.tmp",
    };
    ASSERT_EQ(names_in(dir).size(), kept.size() + 3);
    remove_stale_temporaries(dir);
    EXPECT_EQ(names_in(dir), kept);
    EXPECT_EQ(slurp(live_save), "still being written");

    // A folder that cannot be listed is left alone without a fault.
    remove_stale_temporaries(dir / "missing");
}

TEST(Temporaries, ASaveKilledWhileWritingLeavesNothingOnceTheNextSaveRan) {
    const fs::path dir = scratch_dir("temporaries_killed_save");
    const fs::path target = dir / "pitch.strovel";
    const std::string old(300, 'o');
    spit(target, old);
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
        EXPECT_EQ(names_in(dir), std::set<std::string>{"pitch.strovel"});
    }

    const fs::path live = replacing_temporary(target);
    spit(live, "another save of this process, under way");
    ASSERT_TRUE(write_file_replacing(target, "saved again"));
    EXPECT_EQ(slurp(target), "saved again");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"pitch.strovel", live.filename().string()}));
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
