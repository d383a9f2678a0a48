#pragma once
// Running a list of tool calls through the official MCP client against
// `ovrane --mcp`, and reading an exported video's facts with ffprobe: what
// the end-to-end agent tests share.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {

// The folder of the client's sources (its lockfile, install script and the
// scripts the tests run).
inline std::filesystem::path sdk_client_source() {
    return std::filesystem::path(OVRANE_FIXTURES) / ".." / "mcp" / "sdk_client";
}

// Installs the pinned client into `install_dir` (a no-op when it is there
// already), or says what went wrong.
inline std::expected<void, std::string> install_sdk_client(const std::filesystem::path& install_dir) {
    platform::Command install;
    install.program = (sdk_client_source() / "install").string();
    install.args = {install_dir.string()};
    auto installed = platform::run(install, {.input = std::nullopt, .timeout = std::chrono::minutes(10)});
    if (!installed) return std::unexpected("couldn't install the client: " + installed.error());
    if (!installed->success()) return std::unexpected("couldn't install the client: " + installed->err);
    return {};
}

// Installs the pinned client into `install_dir` (installs into one folder
// at once take turns), runs the calls in one session with `dir` as the
// current folder, and answers every tool result in order, or what went
// wrong.
inline std::expected<nlohmann::json, std::string> run_sdk_scenario(const std::filesystem::path& install_dir,
                                                                   const nlohmann::json& calls,
                                                                   const std::filesystem::path& dir,
                                                                   std::chrono::minutes limit) {
    namespace fs = std::filesystem;
    const fs::path source = sdk_client_source();
    if (auto installed = install_sdk_client(install_dir); !installed) return std::unexpected(installed.error());
    fs::copy_file(source / "scenario.mjs", install_dir / "scenario.mjs", fs::copy_options::overwrite_existing);

    test_support::spit(dir / "calls.json", calls.dump());
    platform::Command client;
    client.program = "node";
    client.args = {(install_dir / "scenario.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   (dir / "calls.json").string()};
    client.working_dir = dir;
    auto ran = platform::run(client, {.timeout = limit});
    if (!ran) return std::unexpected(ran.error());
    if (!ran->success()) return std::unexpected(ran->out + ran->err);
    return nlohmann::json::parse(ran->out);
}

// Installs the client into `install_dir` and runs one mode of its long-call
// script (`args`: the mode and what the mode reads) with `dir` as the current
// folder: answers the script's report, or what went wrong.
inline std::expected<nlohmann::json, std::string> run_long_calls(const std::filesystem::path& install_dir,
                                                                 std::vector<std::string> args,
                                                                 const std::filesystem::path& dir) {
    if (auto installed = install_sdk_client(install_dir); !installed) return std::unexpected(installed.error());
    platform::Command client;
    client.program = "node";
    client.args = {(install_dir / "long_calls.mjs").string()};
    client.args.insert(client.args.end(), args.begin(), args.end());
    client.working_dir = dir;
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(5)});
    if (!ran) return std::unexpected(ran.error());
    if (!ran->success()) return std::unexpected(ran->out + ran->err);
    return nlohmann::json::parse(ran->out);
}

// The progress a followed export told (the long-call script's "progress" and
// "followed"): it only grows, and its last update, sent before the answer,
// counts the frames of the whole video (25 a second). Answers that count.
inline std::uint64_t expect_progress_counts_the_frames(const nlohmann::json& report) {
    const nlohmann::json& progress = report["progress"];
    // How many updates come depends on how fast the frames are painted.
    EXPECT_GE(progress.size(), 1u) << report.dump();
    const auto frames =
        static_cast<std::uint64_t>(std::ceil(report["followed"]["secs"].get<double>() * 25.0 - 1e-4));
    if (progress.empty()) return frames;
    EXPECT_EQ(progress.back()["progress"].get<double>(), static_cast<double>(frames)) << progress.dump();
    double last = -1.0;
    for (const nlohmann::json& update : progress) {
        EXPECT_GT(update["progress"].get<double>(), last) << progress.dump();
        last = update["progress"].get<double>();
    }
    return frames;
}

// The codec and size of the first video stream and the file's duration, as
// ffprobe writes them in JSON.
inline std::expected<nlohmann::json, std::string> probe_video(const std::filesystem::path& video) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                  "-show_entries", "format=duration", "-of", "json", video.string()};
    auto probed = platform::run(probe, {.timeout = std::chrono::minutes(1)});
    if (!probed) return std::unexpected(probed.error());
    if (!probed->success()) return std::unexpected(probed->err);
    return nlohmann::json::parse(probed->out);
}

// Checks that `video` is an H.264 video of the given size whose length is
// within 0.3 seconds of `secs`.
inline void expect_h264_video(const std::filesystem::path& video, int width, int height, double secs) {
    auto probed = probe_video(video);
    ASSERT_TRUE(probed) << probed.error();
    const nlohmann::json& facts = *probed;
    EXPECT_EQ(facts["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(facts["streams"][0]["width"], width);
    EXPECT_EQ(facts["streams"][0]["height"], height);
    EXPECT_NEAR(std::stod(facts["format"]["duration"].get<std::string>()), secs, 0.3);
}

}  // namespace ovrane::mcp::testing
