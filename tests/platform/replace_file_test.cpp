// Replacing a document the user named: permission bits, links, refusals and
// failures half-way leave either the new file or the old one, nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "support/forked.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane::platform;
using ovrane::test_support::files_in;
using ovrane::test_support::run_in_child;
using ovrane::test_support::scratch_dir;
using ovrane::test_support::slurp;
using ovrane::test_support::spit;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ReplaceFile, KeepsThePermissionBitsAndLeavesOnlyTheFile) {
    const fs::path dir = scratch_dir("replace_bits");
    const fs::path target = dir / "pitch.strovel";
    spit(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_replacing(target, "new text"));
    EXPECT_EQ(slurp(target), "new text");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{target});

    // An administrator saving someone else's file leaves it theirs.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(write_file_replacing(target, "newer"));
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }

    // A new file gets the usual bits under the umask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(write_file_replacing(dir / "fresh.strovel", "x"));
    EXPECT_EQ(mode_of(dir / "fresh.strovel"), 0666u & ~mask);
}

TEST(ReplaceFile, ASymlinkStaysALinkAndItsTargetGetsTheText) {
    const fs::path dir = scratch_dir("replace_link");
    spit(dir / "real" / "pitch.strovel", "old");
    // A relative link, reached through a second link.
    fs::create_symlink("real/pitch.strovel", dir / "link.strovel");
    fs::create_symlink(dir / "link.strovel", dir / "outer.strovel");
    ASSERT_TRUE(write_file_replacing(dir / "outer.strovel", "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "outer.strovel")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.strovel")));
    EXPECT_EQ(slurp(dir / "real" / "pitch.strovel"), "new");
    EXPECT_EQ(files_in(dir / "real").size(), 1u);
}

TEST(ReplaceFile, AFileThisUserMayNotWriteIsRefusedEvenInAWritableFolder) {
    // A folder anyone can write in; the file itself is read-only.
    const fs::path dir = fs::temp_directory_path() / ("ovrane-replace-ro-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    const fs::path target = dir / "pitch.strovel";
    spit(target, "keep me");
    ::chmod(target.c_str(), 0444);
    // Root may write anything: the check runs as the unprivileged user then.
    const int status = run_in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        auto written = write_file_replacing(target, "replaced");
        return !written && written.error().starts_with("Permission denied");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(files_in(dir).size(), 1u);
    fs::remove_all(dir);
}

TEST(ReplaceFile, AWriteCutShortByAFileSizeLimitLeavesTheOldBytes) {
    const fs::path dir = scratch_dir("replace_limit");
    const fs::path target = dir / "pitch.strovel";
    const std::string old(300, 'o');
    spit(target, old);
    const int status = run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        auto written = write_file_replacing(target, std::string(5000, 'n'));
        return !written && written.error().starts_with("File too large");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(target), old);
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{target});
}

}  // namespace
