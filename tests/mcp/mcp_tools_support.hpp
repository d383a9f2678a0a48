#pragma once
// Shared set-up of the agent tool tests: a session on a file in a fresh
// folder of the test's home, arguments parsed from JSON text (as agents send
// them), and checks that a tool saved or left the file alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/dispatcher.hpp"
#include "mcp/session.hpp"
#include "model/project.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {

namespace fs = std::filesystem;
using nlohmann::json;

inline fs::path mcp_fixture(const std::string& name) { return fs::path(OVRANE_FIXTURES) / "mcp" / name; }

// Points the vector engine at our own library built beside the program.
inline test_support::EnvGuard own_vector_engine() {
    return test_support::EnvGuard("STROV_THORVG", (fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so").string());
}

// A short silent WAV file (16-bit mono, 8 kHz, a tenth of a second): a sound
// file as ffprobe sees one, for tools that check their music is sound.
inline void write_quiet_wav(const fs::path& path) {
    constexpr std::uint32_t rate = 8000, samples = 800, data_bytes = samples * 2;
    std::string bytes;
    auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    bytes += "RIFF";
    put(36 + data_bytes, 4);
    bytes += "WAVEfmt ";
    for (auto [value, width] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {rate, 4}, {rate * 2, 4}, {2u, 2}, {16u, 2}})
        put(value, width);
    bytes += "data";
    put(data_bytes, 4);
    bytes.append(data_bytes, '\0');
    test_support::spit(path, bytes);
}

// Arguments as an agent writes them: whole numbers without sign are
// unsigned, as the JSON reader makes them.
inline json args(const char* text) { return json::parse(text); }

inline std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::scratch_dir(current_test_name());
        file = dir / "talk.strovel";
        session = new_mcp_session(file.string());
    }

    // Runs a tool that must succeed.
    json ok(const ToolOutcome& outcome) {
        EXPECT_TRUE(outcome.has_value()) << (outcome ? std::string() : outcome.error());
        return outcome ? *outcome : json();
    }

    // The error text of a tool that must fail.
    std::string failure(const ToolOutcome& outcome) {
        EXPECT_FALSE(outcome.has_value()) << (outcome ? outcome->dump() : std::string());
        return outcome ? std::string() : outcome.error();
    }

    // The session's file holds exactly the session's project.
    void expect_file_holds_session() {
        auto loaded = load_project_file(file.string());
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_TRUE(model::projects_equal(*loaded, session.project));
    }

    std::string file_bytes() const { return test_support::slurp(file); }

    fs::path dir;
    fs::path file;
    McpSession session;
};

}  // namespace ovrane::mcp::testing
