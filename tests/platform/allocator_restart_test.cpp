// The program's start with its allocator settings, run for real: a probe
// program starts as ovrane starts and reports what it sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/process.hpp"

namespace {

using namespace ovrane::platform;
namespace fs = std::filesystem;

std::map<std::string, std::string> probe(std::vector<EnvEdit> env) {
    Command command{.program = (fs::path(OVRANE_BINARY_DIR) / "tests" / "allocator_probe").string(),
                    .args = {"one", "two words", "", "--three=3"}};
    command.unset_env("GLIBC_TUNABLES").unset_env("LD_PRELOAD").unset_env("OVRANE_ALLOCATOR_RESTARTED");
    for (EnvEdit& edit : env) command.env.push_back(std::move(edit));
    auto output = run(command);
    EXPECT_TRUE(output && output->success()) << (output ? output->err : output.error());
    std::map<std::string, std::string> seen;
    if (!output) return seen;
    std::istringstream lines(output->out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return seen;
}

// What these tests watch is the C library's allocator under the settings the
// program restarts with. A sanitizer build replaces that allocator with the
// sanitizer's own and so never restarts (its blocks are never in the heap
// either way), and a preloaded library stops the sanitizer's runtime before
// the program starts: there is nothing of the restart to see.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() \
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's, whose settings are tested here"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

bool huge_pages_on_advice() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes((std::istreambuf_iterator<char>(in)), {});
    return modes.find("[madvise]") != std::string::npos;
}

TEST(AllocatorSettings, TheRestartedProgramHasThemAndWhatItStartsDoesNot) {
    SKIP_UNDER_SANITIZERS();
    auto seen = probe({});
    EXPECT_EQ(seen["args"], "one|two words||--three=3");
    EXPECT_EQ(seen["name"], "allocator_probe");  // as process lists show it
    // Taken out again, for the program and everything it starts.
    EXPECT_EQ(seen["tunables"], "(none)");
    EXPECT_EQ(seen["mark"], "(none)");
    EXPECT_EQ(seen["child_tunables"], "(none)");
    // In effect: big blocks and other threads' blocks come from the one heap.
    EXPECT_EQ(seen["big_block_in_heap"], "1");
    EXPECT_EQ(seen["thread_block_in_heap"], "1");
    if (huge_pages_on_advice()) {
        EXPECT_EQ(seen["heap_huge_pages"], "1");
    }
}

TEST(AllocatorSettings, SettingsOrPreloadsOfTheEnvironmentAreLeftAsGiven) {
    SKIP_UNDER_SANITIZERS();
    struct Case {
        std::string name;
        std::string value;
        std::string tunables;  // as the program and its children see them
    };
    const Case cases[] = {
        {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=7", "glibc.malloc.tcache_count=7"},
        {"LD_PRELOAD", "libm.so.6", "(none)"},
    };
    for (const Case& c : cases) {
        auto seen = probe({EnvEdit{c.name, c.value}});
        EXPECT_EQ(seen["args"], "one|two words||--three=3") << c.name;
        EXPECT_EQ(seen["tunables"], c.tunables) << c.name;
        EXPECT_EQ(seen["child_tunables"], c.tunables) << c.name;
        // Not restarted: the library's own defaults map big blocks apart
        // and give another thread an arena of its own.
        EXPECT_EQ(seen["big_block_in_heap"], "0") << c.name;
        EXPECT_EQ(seen["thread_block_in_heap"], "0") << c.name;
    }
}

}  // namespace
