// Two agent sessions in two processes saving one file while a reader parses
// it: every read sees a whole project and no temporary file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "mcp/session.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "support/test_files.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

constexpr int kSaves = 200;

// Runs in a forked child: saves the project kSaves times with a large title
// that changes every time, so a torn write could not go unnoticed.
[[noreturn]] void save_repeatedly(const std::string& path, char mark) {
    mcp::McpSession session = mcp::new_mcp_session(path);
    for (int i = 0; i < kSaves; ++i) {
        session.project.title = std::string(200000 + i * 37, mark) + std::to_string(i);
        if (!mcp::save_project_file(session)) ::_exit(1);
    }
    ::_exit(0);
}

TEST(ConcurrentSaves, ReadersAlwaysSeeAWholeProjectAndNoTemporaryFileIsLeft) {
    fs::path dir = test_support::scratch_dir("concurrent-saves");
    std::string path = (dir / "talk.strovel").string();
    mcp::McpSession first = mcp::new_mcp_session(path);
    ASSERT_TRUE(mcp::save_project_file(first));

    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            test_support::limit_child_time();
            save_repeatedly(path, w == 0 ? 'a' : 'b');
        }
    }

    int reads = 0;
    int running = 2;
    int statuses[2] = {-1, -1};
    std::vector<std::string> failures;
    while (running > 0) {
        auto text = platform::read_file(path);
        ASSERT_TRUE(text) << text.error();
        auto project = model::parse_project_json(*text);
        if (!project) failures.push_back(project.error().display());
        ++reads;
        for (int w = 0; w < 2; ++w) {
            if (statuses[w] != -1) continue;
            int status = 0;
            if (::waitpid(writers[w], &status, WNOHANG) == writers[w]) {
                statuses[w] = status;
                --running;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << reads << " reads failed, first: " << failures[0];
    EXPECT_GT(reads, 0);
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{path});
    auto last = mcp::load_project_file(path);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->title.ends_with(std::to_string(kSaves - 1)));
}

}  // namespace
