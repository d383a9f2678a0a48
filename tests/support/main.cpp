// Test entry point: every test process runs with HOME and the XDG folders in a
// private temporary folder, so no test reads or writes the user's real data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ovrane-test-XXXXXX").string();
    if (char* dir = mkdtemp(tmpl.data())) {
        std::filesystem::path home(dir);
        std::filesystem::create_directories(home / ".local/share");
        std::filesystem::create_directories(home / ".cache");
        std::filesystem::create_directories(home / ".config");
        setenv("HOME", dir, 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        // No test asks the real Python package index whether it can be
        // reached: a local folder stands in for an index that answers.
        setenv("OVRANE_PACKAGE_INDEX", ("file://" + home.string()).c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (const char* home = std::getenv("HOME"); home && std::string(home).find("ovrane-test-") != std::string::npos) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return rc;
}
