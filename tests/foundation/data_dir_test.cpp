/*
 * Checks where application data is kept: under an absolute XDG_DATA_HOME, else under the home
 * folder, else in a private folder inside the temporary one, and also how operating system errors
 * are worded. Tests either change the real environment through a scoped helper or hand the places
 * over in a struct, which lets them leave out the home folder. HOME must be set, since working
 * folders are made and wiped below it, and one test deletes the application data folder itself.
 */
#include "foundation/data_dir.hpp"
#include "foundation/io_error.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace ovrane::foundation;
namespace fs = std::filesystem;

namespace {

// Sets (or removes) an environment variable for one test and puts it back.
class ScopedEnv {
public:
    // Keeps the name as a bare pointer, so it has to outlive the object; the callers pass
    // literals. An empty optional removes the variable, which is a different state from an empty
    // value.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string before the change, because setenv may invalidate what getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set before, which makes the destructor remove it instead of
    // leaving an empty value.
    std::optional<std::string> old_;
};

fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Uses lstat, so a symbolic link reports its own mode, not its target's. The mask drops the file
// type and keeps the set-id and sticky bits, so comparing with 0700 also demands that those are
// clear.
mode_t mode_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
}

uid_t owner_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info.st_uid;
}

}  // namespace

TEST(DataDir, FollowsXdgDataHomeThenHome) {
    const fs::path home = std::getenv("HOME");
    const fs::path xdg = home / "xdg-data";
    {
        ScopedEnv set("XDG_DATA_HOME", xdg.string());
        EXPECT_EQ(app_data_dir(), xdg / "Ovrane");
        EXPECT_TRUE(fs::is_directory(xdg / "Ovrane"));
        EXPECT_EQ(logs_dir(), xdg / "Ovrane" / "logs");
        EXPECT_TRUE(fs::is_directory(xdg / "Ovrane" / "logs"));
    }
    {
        ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(app_data_dir(), home / ".local/share/Ovrane");
        EXPECT_TRUE(fs::is_directory(home / ".local/share/Ovrane"));
    }
    {
        // A relative XDG_DATA_HOME is not a valid setting and is ignored.
        ScopedEnv relative("XDG_DATA_HOME", "relative/place");
        EXPECT_EQ(app_data_dir(), home / ".local/share/Ovrane");
    }
}

TEST(DataDir, CreatedAgainOnEveryCall) {
    const fs::path dir = app_data_dir();
    // With the whole folder gone, logs_dir alone has to bring back both levels, the application
    // folder and logs.
    fs::remove_all(dir);
    EXPECT_EQ(logs_dir(), dir / "logs");
    EXPECT_TRUE(fs::is_directory(dir / "logs"));
}

TEST(DataDir, UncreatableFolderIsStillAnswered) {
    const fs::path base = fresh_folder("blocked");
    {
        // A plain file stands where the data folder's parent should be, so nothing can be created
        // below it; the path is answered all the same.
        std::FILE* f = std::fopen((base / "file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    DataDirPlaces places{.home = base, .xdg_data_home = base / "file", .temp = base};
    EXPECT_EQ(app_data_dir_for(places), base / "file" / "Ovrane");
}

TEST(DataDir, WithoutHomeUsesPrivateFolderInTemp) {
    const fs::path temp = fresh_folder("temp-plain");
    const DataDirPlaces places{.home = std::nullopt, .xdg_data_home = std::nullopt, .temp = temp};
    // The mask is process-wide, so it is put back before the checks. With it at 0, a folder made
    // with the usual 0777 would stay 0777, so 0700 has to come from the code under test.
    const mode_t old_mask = ::umask(0);  // a loose mask must not open it up
    const fs::path dir = app_data_dir_for(places);
    ::umask(old_mask);
    EXPECT_EQ(dir, temp / "Ovrane");
    EXPECT_EQ(mode_of(dir), 0700);
    EXPECT_EQ(owner_of(dir), ::geteuid());
    EXPECT_EQ(app_data_dir_for(places), dir);
}

TEST(DataDir, WithoutHomeXdgDataHomeStillCounts) {
    const fs::path temp = fresh_folder("temp-xdg");
    const DataDirPlaces places{.home = std::nullopt, .xdg_data_home = temp / "data", .temp = temp};
    EXPECT_EQ(app_data_dir_for(places), temp / "data" / "Ovrane");
}

// Someone else got to the shared temporary folder first: that folder is never
// used, and the process gets a private folder of its own, the same every call.
TEST(DataDir, SquattedTempFolderIsRefused) {
    struct Case {
        const char* label;
        void (*prepare)(const fs::path& squatted, const fs::path& temp);
    };
    const Case cases[] = {
        {"writable by others",
         [](const fs::path& p, const fs::path&) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::all);
         }},
        {"a link to another folder",
         [](const fs::path& p, const fs::path& temp) {
             fs::create_directory(temp / "elsewhere");
             // The target is an ordinary folder made by this process, so the refusal has to rest
             // on the link itself.
             fs::create_directory_symlink(temp / "elsewhere", p);
         }},
        {"a plain file",
         [](const fs::path& p, const fs::path&) {
             std::FILE* f = std::fopen(p.c_str(), "w");
             std::fclose(f);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path temp = fresh_folder("temp-squat-" + std::to_string(n++));
        c.prepare(temp / "Ovrane", temp);
        const DataDirPlaces places{.home = std::nullopt, .xdg_data_home = std::nullopt, .temp = temp};
        const fs::path dir = app_data_dir_for(places);
        EXPECT_NE(dir, temp / "Ovrane") << c.label;
        EXPECT_EQ(dir.parent_path(), temp) << c.label;
        // symlink_status does not follow links, so a link to a folder would fail here.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir))) << c.label;
        EXPECT_EQ(mode_of(dir), 0700) << c.label;
        EXPECT_EQ(owner_of(dir), ::geteuid()) << c.label;
        EXPECT_EQ(app_data_dir_for(places), dir) << c.label;
    }
}

TEST(DataDir, PrivateFolderChecks) {
    const fs::path temp = fresh_folder("temp-private");
    // Ours and closed to writers, but readable by others: kept, and closed.
    fs::create_directory(temp / "readable");
    fs::permissions(temp / "readable", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                           fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(private_folder(temp, "readable"), temp / "readable");
    EXPECT_EQ(mode_of(temp / "readable"), 0700);

    fs::create_directory(temp / "group-writable");
    // Mode 0770: write access for the group is enough for a refusal, whereas 0755 above was
    // tightened to 0700.
    fs::permissions(temp / "group-writable", fs::perms::owner_all | fs::perms::group_all);
    EXPECT_EQ(private_folder(temp, "group-writable"), std::nullopt);

    EXPECT_EQ(private_folder(temp / "missing-parent", "x"), std::nullopt);

    // Giving a folder away takes root, so other users skip this part. The mode is already 0700,
    // leaving the owner as the one ground for refusal.
    if (::geteuid() == 0) {
        fs::create_directory(temp / "someone-else");
        fs::permissions(temp / "someone-else", fs::perms::owner_all);
        ASSERT_EQ(::chown((temp / "someone-else").c_str(), 65534, 65534), 0);
        EXPECT_EQ(private_folder(temp, "someone-else"), std::nullopt);
    }
}

TEST(IoErrorText, OperatingSystemErrorsCarryTheirNumber) {
    std::error_code ec;
    (void)fs::file_size("/no/such/file/here", ec);
    EXPECT_EQ(io_error_text(ec), "No such file or directory (os error 2)");
    // This code is in the generic category, while the file size error above came from the system
    // category; both have to carry the number.
    EXPECT_EQ(io_error_text(std::make_error_code(std::errc::permission_denied)), "Permission denied (os error 13)");
    try {
        fs::directory_iterator it("/no/such/folder");
        FAIL() << "listing a missing folder succeeded";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(io_error_text(e), "No such file or directory (os error 2)");
    }
    // Errors that are not the system's read as their own message.
    const auto other = std::make_error_code(std::future_errc::broken_promise);
    EXPECT_EQ(io_error_text(other), other.message());
}
