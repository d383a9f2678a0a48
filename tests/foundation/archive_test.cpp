/*
 * Checks which programs unpack_archive runs, in what order and with which arguments, and that it
 * really unpacks. The fixture points PATH at its own folder, a test fills that with scripts
 * through fake(), and the log they append to is compared with the expected calls. The last
 * argument of unpack_archive chooses between a zip, tried with tar, unzip and powershell in turn,
 * and a tar.xz, which goes to tar alone. The final test builds real archives and unpacks them with
 * the system's programs. PATH belongs to the whole process, so these tests cannot run side by side
 * in threads.
 */
#include "foundation/archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.hpp"

using namespace ovrane::foundation;
namespace fs = std::filesystem;

namespace {

// Leftovers of an earlier run are deleted first, because nothing removes the folder after a test.
fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string read_text(const fs::path& p) {
    // A file that cannot be opened reads as empty text, so a comparison with the expected contents
    // fails instead of throwing.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
    // An ofstream creates no folders, so the parent has to exist before this is called.
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Stand-ins for the unpacking programs: each logs its name and arguments,
// one per line, and exits with a chosen status. PATH holds only their folder
// while a test runs, so no real program is reached.
class UnpackWithFakedPrograms : public testing::Test {
protected:
    fs::path root;
    fs::path bin;
    fs::path log;
    std::string old_path;

    void SetUp() override {
        // The test's name is part of the folder's name, so no two tests of this fixture share
        // scripts or a log.
        root = fresh_folder(std::string("unpack-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        bin = root / "bin";
        fs::create_directories(bin);
        log = root / "calls.log";
        // A string cannot be built from a null pointer, hence the check; a PATH that was unset
        // comes back as an empty one.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", old_path.c_str(), 1); }

    void fake(const std::string& name, int status) {
        const fs::path script = bin / name;
        // The script gets by with the shell's built-in commands, since PATH leads to no others. It
        // appends, so the log keeps the order in which programs ran, and it indents arguments by
        // two spaces to set them apart from program names. A second call with the same name
        // replaces the script.
        write_text(script, "#!/bin/sh\n"
                           "printf '%s\\n' '" + name + "' >> '" + log.string() + "'\n"
                           "for a in \"$@\"; do printf '  %s\\n' \"$a\" >> '" + log.string() + "'; done\n"
                           "exit " + std::to_string(status) + "\n");
        // Without the execute permission the script could not be started and would count as a
        // missing program.
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string calls() const { return fs::exists(log) ? read_text(log) : ""; }
};

}  // namespace

TEST_F(UnpackWithFakedPrograms, ZipTriesTarThenUnzipAndStops) {
    fake("tar", 2);
    fake("unzip", 0);
    fake("powershell", 0);
    const fs::path archive = root / "pack.zip";
    // Neither folder exists yet and the scripts create nothing, so the check below shows that
    // unpack_archive makes the whole path itself.
    const fs::path dest = root / "out" / "deeper";
    EXPECT_TRUE(unpack_archive(archive, dest, true));
    EXPECT_TRUE(fs::is_directory(dest));
    // The comparison covers the full log, so it also proves that powershell was not run although
    // it would have succeeded.
    EXPECT_EQ(calls(), "tar\n  -xf\n  " + archive.string() + "\n  -C\n  " + dest.string() + "\n" +
                           "unzip\n  -oq\n  " + archive.string() + "\n  -d\n  " + dest.string() + "\n");
}

TEST_F(UnpackWithFakedPrograms, ZipStopsAtTarWhenItSucceeds) {
    fake("tar", 0);
    fake("unzip", 0);
    // No such archive exists: the result rests on the exit status of the program alone.
    EXPECT_TRUE(unpack_archive(root / "a.zip", root / "out", true));
    EXPECT_EQ(calls().find("unzip"), std::string::npos) << calls();
}

TEST_F(UnpackWithFakedPrograms, ZipEndsWithPowershellQuotingPaths) {
    fake("tar", 1);
    fake("unzip", 9);
    fake("powershell", 0);
    const fs::path archive = root / "it's.zip";
    const fs::path dest = root / "Bob's [files]";
    EXPECT_TRUE(unpack_archive(archive, dest, true));
    // Inside a single-quoted PowerShell string a quote is written twice, so "it's.zip" has to
    // arrive as "it''s.zip"; the square brackets go through unchanged.
    const std::string script = "Expand-Archive -LiteralPath '" + (root / "it''s.zip").string() +
                               "' -DestinationPath '" + (root / "Bob''s [files]").string() + "' -Force";
    EXPECT_NE(calls().find("powershell\n  -NoProfile\n  -Command\n  " + script + "\n"), std::string::npos)
        << calls();
}

TEST_F(UnpackWithFakedPrograms, ZipFailsWhenAllThreeFailOrAreMissing) {
    fake("tar", 1);
    // A program that cannot be started is passed over like one that fails, so powershell still
    // gets its turn.
    fake("powershell", 1);  // unzip is not on the path at all
    EXPECT_FALSE(unpack_archive(root / "a.zip", root / "out", true));
    const std::string log_text = calls();
    EXPECT_EQ(log_text.substr(0, 4), "tar\n");
    EXPECT_NE(log_text.find("powershell\n"), std::string::npos) << log_text;

    // With the folder empty not even tar can be started, yet the destination is still created.
    fs::remove_all(bin);
    fs::create_directories(bin);
    EXPECT_FALSE(unpack_archive(root / "a.zip", root / "out2", true));
    EXPECT_TRUE(fs::is_directory(root / "out2"));
}

TEST_F(UnpackWithFakedPrograms, TarXzGoesToTarOnly) {
    fake("tar", 2);
    fake("unzip", 0);
    fake("powershell", 0);
    const fs::path archive = root / "pack.tar.xz";
    // The unzip and powershell scripts would succeed, so a false result with tar alone in the log
    // shows there is no fall-back for this format.
    EXPECT_FALSE(unpack_archive(archive, root / "out", false));
    EXPECT_EQ(calls(), "tar\n  -xJf\n  " + archive.string() + "\n  -C\n  " + (root / "out").string() + "\n");

    // The scripts append to the log, so the earlier call has to be cleared before the next one is
    // checked.
    fs::remove(log);
    fake("tar", 0);
    EXPECT_TRUE(unpack_archive(archive, root / "out", false));
    EXPECT_EQ(calls().substr(0, 4), "tar\n");
}

// The system's own tar and unzip on archives made here: GNU tar cannot read a
// zip, so the zip also shows the fall-back to unzip for real.
TEST(UnpackArchive, RealZipAndTarXz) {
    using ovrane::platform::Command;
    using ovrane::platform::run;
    const fs::path root = fresh_folder("unpack-real");
    const fs::path src = root / "src";
    fs::create_directories(src / "bin");
    write_text(src / "bin" / "tool", "#!/bin/sh\necho tool\n");
    write_text(src / "readme.txt", "hello\n");

    // Running inside src stores the names relative to it, as bin/tool and readme.txt, which is
    // where the checks look for them after unpacking.
    Command zip{.program = "zip", .args = {"-q", "-r", (root / "pack.zip").string(), "bin", "readme.txt"},
                .working_dir = src};
    auto zipped = run(zip);
    // Python steps in only when run gives no result at all. A zip program that runs and reports
    // failure is not replaced; the assertion below shows its error output.
    if (!zipped) {
        Command py{.program = "python3",
                   .args = {"-c",
                            "import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                            "    z.write('bin/tool')\n"
                            "    z.write('readme.txt')\n",
                            (root / "pack.zip").string()},
                   .working_dir = src};
        zipped = run(py);
    }
    ASSERT_TRUE(zipped && zipped->success()) << (zipped ? zipped->err : zipped.error());

    Command tar{.program = "tar",
                .args = {"-cJf", (root / "pack.tar.xz").string(), "-C", src.string(), "bin", "readme.txt"}};
    auto tarred = run(tar);
    ASSERT_TRUE(tarred && tarred->success()) << (tarred ? tarred->err : tarred.error());

    EXPECT_TRUE(unpack_archive(root / "pack.zip", root / "from-zip", true));
    EXPECT_EQ(read_text(root / "from-zip" / "readme.txt"), "hello\n");
    EXPECT_EQ(read_text(root / "from-zip" / "bin" / "tool"), "#!/bin/sh\necho tool\n");

    // The nested destination does not exist beforehand, and tar's -C needs a folder that does.
    EXPECT_TRUE(unpack_archive(root / "pack.tar.xz", root / "from-tar" / "nested", false));
    EXPECT_EQ(read_text(root / "from-tar" / "nested" / "readme.txt"), "hello\n");
    EXPECT_EQ(read_text(root / "from-tar" / "nested" / "bin" / "tool"), "#!/bin/sh\necho tool\n");

    // A zip is not a tar.xz, and a missing archive unpacks nowhere.
    EXPECT_FALSE(unpack_archive(root / "pack.zip", root / "wrong", false));
    EXPECT_FALSE(unpack_archive(root / "missing.tar.xz", root / "none", false));
}
