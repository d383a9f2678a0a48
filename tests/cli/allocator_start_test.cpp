// Which runs restart with the allocator's settings: the decision read from
// the arguments, and the real ovrane counted as the dynamic loader starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/entry_support.hpp"
#include "cli/modes.hpp"

namespace {

using namespace ovrane::test;
using Args = std::vector<std::string>;

TEST(AllocatorSettings, OnlyRunsThatPaintOrServeGainFromThem) {
    struct Case {
        Args args;
        bool gains;
    };
    const std::vector<Case> cases = {
        // The editor, with or without a project or a screenshot to take.
        {{}, true},
        {{"talk.strovel"}, true},
        {{"talk.strovel", "--screenshot", "shot.png"}, true},
        {{"--unknown-option"}, true},
        // Stills, exports and the background job, which is an export.
        {{"talk.strovel", "--still", "a.png"}, true},
        {{"talk.strovel", "--export", "a.mp4", "--quality", "720"}, true},
        {{"talk.strovel", "--export", "a.mp4", "--job", "j1"}, true},
        // The servers: MCP over stdio and the local service's own process.
        {{"--mcp"}, true},
        {{"--mcp", "talk.strovel"}, true},
        {{"serve"}, true},
        {{"serve", "--port", "9000"}, true},
        // Quick answers, wherever the acting option stands.
        {{"-V"}, false},
        {{"--version"}, false},
        {{"talk.strovel", "--export", "a.mp4", "-V"}, false},
        {{"-h"}, false},
        {{"--mcp", "--help"}, false},
        {{"--write-icons", "icons"}, false},
        // Terminal subcommands; "service start" spawns "serve", which decides
        // for itself.
        {{"tool", "get_project", "talk.strovel"}, false},
        {{"call", "render_frame", "talk.strovel"}, false},
        {{"tools"}, false},
        {{"card", "chart", "talk.strovel"}, false},
        {{"cards"}, false},
        {{"job", "j1"}, false},
        {{"jobs"}, false},
        {{"status"}, false},
        {{"service", "status"}, false},
        {{"service", "start"}, false},
        // Subcommand words count only first and exactly.
        {{"Serve"}, true},
        {{"talk.strovel", "tool"}, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(ovrane::cli::gains_from_allocator_settings(c.args), c.gains) << shown;
    }
}

// How many times the dynamic loader handed control to a program during the
// run, from its trace of files.
int program_starts(const std::string& loader_trace) {
    int starts = 0;
    for (std::size_t at = loader_trace.find("transferring control:"); at != std::string::npos;
         at = loader_trace.find("transferring control:", at + 1))
        ++starts;
    return starts;
}

TEST(AllocatorSettings, QuickAnswersStartOnceAndPaintingRunsRestartOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocator replaces the C library's: nothing restarts.
    const int painting_starts = 1;
#else
    const int painting_starts = 2;
#endif
    TempFolder dir;
    struct Case {
        Args args;
        int starts;
    };
    const std::vector<Case> cases = {
        {{"-V"}, 1},
        {{"--help"}, 1},
        {{"tools"}, 1},
        {{"tool", "get_project", "missing.strovel"}, 1},
        {{"missing.strovel", "--still", "still.png"}, painting_starts},
    };
    for (const Case& c : cases) {
        EntryRun run = run_ovrane(c.args,
                                  {{"LD_DEBUG", "files"},
                                   {"GLIBC_TUNABLES", std::nullopt},
                                   {"LD_PRELOAD", std::nullopt},
                                   {"OVRANE_ALLOCATOR_RESTARTED", std::nullopt},
                                   {"XDG_DATA_HOME", dir.path.string()}},
                                  dir.path);
        EXPECT_NE(run.code, -1) << c.args.front();
        EXPECT_EQ(program_starts(run.err), c.starts) << c.args.front();
    }
}

}  // namespace
