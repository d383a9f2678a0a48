// A file several processes replace: the lock that makes read-change-write one
// step across processes, and the stamp that tells whether anyone wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/shared_file.hpp"
#include "support/test_files.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// Runs in a forked child: adds one to the number in the file, `times` times,
// each a read and a replacing write under the lock.
[[noreturn]] void count_up(const fs::path& file, int times) {
    for (int i = 0; i < times; ++i) {
        auto lock = platform::lock_for_replacing(file);
        if (!lock) ::_exit(2);
        auto text = platform::read_file(file);
        if (!text) ::_exit(3);
        if (!platform::write_file_replacing(file, std::to_string(std::stoi(*text) + 1))) ::_exit(4);
    }
    ::_exit(0);
}

TEST(LockForReplacing, ProcessesChangingOneFileInTurnLoseNoChange) {
    const fs::path dir = test_support::scratch_dir("lock-counting");
    const fs::path file = dir / "count";
    test_support::spit(file, "0");
    constexpr int kWriters = 4;
    constexpr int kTimes = 100;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test_support::limit_child_time();
            count_up(file, kTimes);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        const std::optional<int> status = test_support::wait_for_child(pid);
        ASSERT_TRUE(status) << "a writer was still running at the time limit";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    EXPECT_EQ(test_support::slurp(file), std::to_string(kWriters * kTimes));
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{file}) << "the companion goes with the last lock";
}

TEST(LockForReplacing, TheCompanionSitsBesideTheFileALinkNames) {
    const fs::path dir = test_support::scratch_dir("lock-companion");
    const fs::path real = dir / "real.strovel";
    const fs::path link = dir / "link.strovel";
    test_support::spit(real, "{}");
    fs::create_symlink(real.filename(), link);
    {
        auto lock = platform::lock_for_replacing(link);
        ASSERT_TRUE(lock) << lock.error();
        EXPECT_EQ(lock->lock_path, dir / "real.strovel.lock");
        EXPECT_TRUE(fs::exists(dir / "real.strovel.lock"));
        // Moved, the lock is still one lock, let go once.
        platform::FileLock moved = std::move(*lock);
        EXPECT_TRUE(fs::exists(dir / "real.strovel.lock"));
    }
    EXPECT_FALSE(fs::exists(dir / "real.strovel.lock"));

    // A companion left by a process that died holding it is free to take.
    test_support::spit(dir / "real.strovel.lock", "");
    {
        auto lock = platform::lock_for_replacing(real);
        ASSERT_TRUE(lock) << lock.error();
    }
    EXPECT_FALSE(fs::exists(dir / "real.strovel.lock"));
}

TEST(LockForReplacing, RefusesACompanionThatIsALinkAndAMissingFolder) {
    const fs::path dir = test_support::scratch_dir("lock-refused");
    const fs::path elsewhere = dir / "elsewhere";
    test_support::spit(elsewhere, "keep");
    fs::create_symlink(elsewhere, dir / "talk.strovel.lock");
    auto linked = platform::lock_for_replacing(dir / "talk.strovel");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(test_support::slurp(elsewhere), "keep");
    EXPECT_TRUE(fs::is_symlink(dir / "talk.strovel.lock"));

    auto missing = platform::lock_for_replacing(dir / "no-folder" / "talk.strovel");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// A window's frame only tries for the lock: it is told the lock is taken
// instead of waiting, and gets it once the holder lets go.
TEST(LockForReplacing, TryingTellsATakenLockWithoutWaiting) {
    const fs::path dir = test_support::scratch_dir("lock-trying");
    const fs::path file = dir / "talk.strovel";
    auto held = platform::lock_for_replacing(file);
    ASSERT_TRUE(held) << held.error();
    auto tried = platform::try_lock_for_replacing(file);
    ASSERT_TRUE(tried) << tried.error();
    EXPECT_FALSE(*tried);
    held->release();
    tried = platform::try_lock_for_replacing(file);
    ASSERT_TRUE(tried) << tried.error();
    ASSERT_TRUE(*tried);
    // Taken by the try, the lock keeps a waiting taker out as any other.
    auto again = platform::try_lock_for_replacing(file);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_FALSE(platform::try_lock_for_replacing(dir / "no-folder" / "talk.strovel"));
}

// Sets the file's modification time to the given one, as a save within the
// same tick of the file system's clock would leave it.
void set_mtime(const fs::path& file, const struct stat& like) {
    const timespec times[2] = {like.st_atim, like.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

constexpr std::size_t kLimit = std::size_t(1) << 20;

TEST(FileStamp, OnlyARegularFileWithinTheLimitIsRead) {
    const fs::path dir = test_support::scratch_dir("file-stamp-kinds");
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path big = dir / "big.strovel";
    test_support::spit(big, std::string(kLimit + 1, ' '));
    for (const fs::path& path : {fs::path("/dev/zero"), pipe, big}) {
        auto read = platform::read_stamped_file(path, kLimit);
        EXPECT_FALSE(read) << path;
    }
}

TEST(FileStamp, TellsEveryWriteApartEvenAtTheSameSizeAndTime) {
    const fs::path dir = test_support::scratch_dir("file-stamp");
    const fs::path file = dir / "talk.strovel";
    auto none = platform::read_stamped_file(file, kLimit);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << "no file reads as nothing, not as a failure";

    ASSERT_TRUE(platform::write_file_replacing(file, "first"));
    auto first = platform::read_stamped_file(file, kLimit);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->bytes, "first");
    auto written = platform::stamp_written_file(file, "first");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (*first)->stamp) << "the writer's stamp is what a reader sees";
    auto again = platform::read_stamped_file(file, kLimit);
    EXPECT_EQ((*again)->stamp, (*first)->stamp);

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    struct Case {
        const char* what;
        const char* bytes;
    };
    for (const Case& change : {Case{"same length, other bytes", "fir5t"}, Case{"longer", "first and more"}}) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(platform::write_file_replacing(file, change.bytes));
        set_mtime(file, before);
        auto after = platform::read_stamped_file(file, kLimit);
        ASSERT_TRUE(after && *after);
        EXPECT_NE((*after)->stamp, (*first)->stamp);
        EXPECT_FALSE(platform::same_content((*after)->stamp, (*first)->stamp));
        EXPECT_EQ((*after)->bytes, change.bytes);
    }
    // Same bytes written again at another time count as a write too.
    ASSERT_TRUE(platform::write_file_replacing(file, "first"));
    struct timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    const auto rewritten = (*platform::read_stamped_file(file, kLimit))->stamp;
    EXPECT_NE(rewritten, (*first)->stamp);
    EXPECT_TRUE(platform::same_content(rewritten, (*first)->stamp)) << "yet the content is the same";
}

}  // namespace
