// The real editor window under Xvfb: a screenshot run leaves a 1360x820 PNG
// with the editing screen's panel fills, and writes no autosave.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "../cli/entry_support.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | std::uint8_t(b[at + std::size_t(k)]);
    return v;
}

TEST(EditorWindow, ScreenshotRunUnderXvfb) {
    test::TempFolder temp;
    const fs::path shot = temp.path / "out" / "s.png";
    platform::Command command;
    command.program = "xvfb-run";
    command.args = {"-a", "-s", "-screen 0 1600x1000x24", test::ovrane_binary().string(), "--screenshot",
                    shot.string()};
    auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::minutes(3)});
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run->success()) << run->err;
    const std::string png = test_support::slurp(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(be32(png, 16), 1360u);
    EXPECT_EQ(be32(png, 20), 820u);
    const fs::path autosave = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "autosave";
    EXPECT_TRUE(!fs::exists(autosave) || fs::is_empty(autosave));
}

TEST(EditorWindow, NoDisplayIsAnError) {
    const test::EntryRun run = test::run_ovrane({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
}

}  // namespace
