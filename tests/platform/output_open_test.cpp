// Opening a file to write: only a regular file is ever written, and nothing
// in a file's place makes the open wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/output_open.hpp"
#include "platform/shared_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// An open that waits would hold the test for ever: the alarm ends the
// program instead, which fails it.
struct Deadline {
    Deadline() { ::alarm(60); }
    ~Deadline() { ::alarm(0); }
};

TEST(OpenOutput, WhatIsNoFileIsRefusedAtOnceAndLeftAsItIs) {
    const Deadline deadline;
    const fs::path dir = test_support::scratch_dir("open-output-refused");
    const fs::path lonely = dir / "nobody-reads.png";
    const fs::path read = dir / "someone-reads.gif";
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(read.c_str(), 0600), 0);
    const platform::Fd reader(::open(read.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    fs::create_directory(dir / "folder.png");
    struct Case {
        fs::path path;
        platform::OutputOpen how;
        std::string words;
    };
    const std::vector<Case> cases = {
        {lonely, {}, "it is a pipe, not a file"},
        {read, {}, "it is a pipe, not a file"},
        {lonely, {.read_too = true}, "it is a pipe, not a file"},
        {lonely, {.truncate = false, .write = false}, "it is a pipe, not a file"},
        {"/dev/null", {}, "it is a device, not a file"},
        {"/dev/full", {.truncate = false}, "it is a device, not a file"},
        {dir / "folder.png", {}, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto opened = platform::open_output(c.path, c.how);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.words);
        EXPECT_EQ(platform::output_not_a_file(c.path),
                  "Can't write " + c.path.string() + ": " + c.words + "; choose a file name for the output.");
    }
    char byte = 0;
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "nothing was written into the pipe";
    EXPECT_TRUE(fs::is_fifo(lonely));
    EXPECT_TRUE(fs::is_empty(dir / "folder.png"));
    EXPECT_EQ(platform::output_not_a_file(dir / "new.png"), std::nullopt);
}

TEST(OpenOutput, ARegularFileIsEmptiedAndWrittenWithBlockingWrites) {
    const fs::path dir = test_support::scratch_dir("open-output-file");
    const fs::path file = dir / "still.png";
    test_support::spit(file, "an older, longer picture");
    fs::create_symlink(file, dir / "link.png");
    EXPECT_EQ(platform::output_not_a_file(dir / "link.png"), std::nullopt);
    {
        auto opened = platform::open_output(dir / "link.png");
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0);
        ASSERT_TRUE(platform::write_all(opened->get(), "new"));
    }
    EXPECT_EQ(test_support::slurp(file), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    // Names of the writer's own making: never one that is taken, never a link.
    EXPECT_FALSE(platform::open_output(file, {.exclusive = true}));
    EXPECT_FALSE(platform::open_output(dir / "link.png", {.follow_links = false}));
    EXPECT_EQ(test_support::slurp(file), "new");
    auto fresh = platform::open_output(dir / "fresh.png", {.exclusive = true, .follow_links = false});
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_TRUE(fs::is_regular_file(dir / "fresh.png"));
}

// A pipe where a save's lock companion goes would hold every later save of
// the file: the save is refused with what is there instead.
TEST(OpenOutput, APipeInPlaceOfALockIsRefusedNotWaitedOn) {
    const Deadline deadline;
    const fs::path dir = test_support::scratch_dir("open-output-lock");
    const fs::path file = dir / "talk.strovel";
    test_support::spit(file, "{}");
    ASSERT_EQ(::mkfifo((dir / "talk.strovel.lock").c_str(), 0600), 0);
    auto lock = platform::lock_for_replacing(file);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), "it is a pipe, not a file");
    EXPECT_TRUE(fs::is_fifo(dir / "talk.strovel.lock"));
}

}  // namespace
