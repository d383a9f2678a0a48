// File helpers on real files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"

namespace {

using namespace ovrane::platform;
namespace fs = std::filesystem;

// Gives a test an empty folder under HOME, which must be set. Whatever an earlier run left under
// that name is deleted first, so tests that may run side by side need different names.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(FileHelpers, AtomicWriteReplacesAndLeavesNoTemporary) {
    fs::path dir = fresh_dir("atomic");
    fs::path target = dir / "job.json";
    // The explicit length keeps the bytes after the zero byte; built from the literal alone, the
    // string would end after "a".
    std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(write_file_atomic(target, binary));
    EXPECT_EQ(read_file(target).value_or(""), binary);
    ASSERT_TRUE(write_file_atomic(target, "second"));
    EXPECT_EQ(read_file(target).value_or(""), "second");
    EXPECT_FALSE(fs::exists(dir / "job.json.tmp"));

    // A caller-chosen temporary name.
    ASSERT_TRUE(write_file_atomic(target, "third", dir / "job.tmp"));
    EXPECT_EQ(read_file(target).value_or(""), "third");
    EXPECT_FALSE(fs::exists(dir / "job.tmp"));
    EXPECT_EQ(fs::directory_iterator(dir)->path(), target);
}

TEST(FileHelpers, FailedAtomicWriteLeavesTheTargetAlone) {
    fs::path dir = fresh_dir("atomic-fail");
    struct Case {
        fs::path target;
        std::string error;
    };
    // The inner folder makes the target a folder with contents, so the last check can tell that
    // the failed write removed nothing.
    fs::create_directories(dir / "a-folder" / "inside");
    // The first target has no parent folder to hold a new file; the second is itself a folder,
    // which a file cannot replace.
    const Case cases[] = {
        {dir / "missing" / "file.json", os_error_text(ENOENT)},
        {dir / "a-folder", os_error_text(EISDIR)},
    };
    for (const Case& c : cases) {
        auto written = write_file_atomic(c.target, "data");
        ASSERT_FALSE(written) << c.target;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_FALSE(fs::exists(c.target.string() + ".tmp")) << "temporary left behind";
    }
    EXPECT_TRUE(fs::is_directory(dir / "a-folder" / "inside"));
}

TEST(FileHelpers, ReadersNeverSeeAHalfWrittenFile) {
    fs::path target = fresh_dir("atomic-race") / "record.json";
    // Each version is 1 MiB of a single letter, so a read that caught parts of both, or only a
    // part of one, equals neither string.
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    ASSERT_TRUE(write_file_atomic(target, a));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The file already holds a, so the first round (i = 0) writes b and the contents change
        // with each write.
        for (int i = 0; !stop; ++i) ASSERT_TRUE(write_file_atomic(target, i % 2 ? a : b));
    });
    for (int i = 0; i < 200; ++i) {
        auto bytes = read_file(target);
        // The read itself must succeed too: the name may not go missing while one version replaces
        // the other.
        ASSERT_TRUE(bytes) << bytes.error();
        ASSERT_TRUE(*bytes == a || *bytes == b) << "read " << bytes->size() << " mixed bytes";
    }
    stop = true;
    writer.join();
}

TEST(FileHelpers, ReadErrorsCarryTheSystemText) {
    fs::path dir = fresh_dir("read-errors");
    // The literal pins the exact wording and the number in brackets, which comparing with
    // os_error_text alone would not.
    EXPECT_EQ(read_file(dir / "absent").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_file(dir).error(), os_error_text(EISDIR));
    EXPECT_EQ(read_file(dir / "empty").error(), os_error_text(ENOENT));
    ASSERT_TRUE(write_file_atomic(dir / "empty", ""));
    // The fallback "x" tells a failed read from a successful read of an empty file.
    EXPECT_EQ(read_file(dir / "empty").value_or("x"), "");
}

TEST(FileHelpers, ModificationTimeToTheNanosecond) {
    fs::path file = fresh_dir("mtime") / "project.json";
    ASSERT_TRUE(write_file_atomic(file, "{}"));
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto mtime = file_mtime(file);
    ASSERT_TRUE(mtime) << mtime.error();
    // The uneven nanoseconds catch any rounding: cut to microseconds, 123456789 would become
    // 123456000.
    EXPECT_EQ(mtime->time_since_epoch(), std::chrono::seconds(1700000000) + std::chrono::nanoseconds(123456789));

    // A rewrite shows as a different time.
    ASSERT_TRUE(write_file_atomic(file, "{ }"));
    EXPECT_NE(file_mtime(file).value(), *mtime);
    EXPECT_EQ(file_mtime(file.parent_path() / "absent").error(), os_error_text(ENOENT));
}

}  // namespace
