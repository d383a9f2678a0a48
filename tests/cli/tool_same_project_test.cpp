// Two `ovrane tool add_text` runs started at once on one project both keep
// their item, round after round, and the file reads as a project after each.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "cli/entry_support.hpp"
#include "mcp/session.hpp"

namespace ovrane::test {
namespace {

namespace fs = std::filesystem;

TEST(ToolOnOneProject, TwoRunsAtOnceBothKeepTheirItem) {
    TempFolder dir;
    const fs::path project = dir.path / "talk.strovel";
    EntryRun created = run_ovrane({"tool", "create_project", project.string()});
    ASSERT_EQ(created.code, 0) << created.err;

    constexpr int kRounds = 40;
    std::set<std::string> sent;
    int rounds_losing_an_item = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        const std::string first = "a" + std::to_string(round);
        const std::string second = "b" + std::to_string(round);
        EntryRun other;
        std::thread beside([&] { other = run_ovrane({"tool", "add_text", project.string(), "text=" + second}); });
        EntryRun mine = run_ovrane({"tool", "add_text", project.string(), "text=" + first});
        beside.join();
        ASSERT_EQ(mine.code, 0) << mine.err;
        ASSERT_EQ(other.code, 0) << other.err;
        sent.insert(first);
        sent.insert(second);

        auto loaded = mcp::load_project_file(project.string());
        ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
        std::set<std::string> texts;
        for (const model::Element& element : loaded->elements)
            if (const auto* text = std::get_if<model::TextKind>(&element.kind)) texts.insert(text->text);
        if (texts != sent) ++rounds_losing_an_item;
        sent = texts;  // a lost item is counted once, not again in every later round
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(rounds_losing_an_item, 0);
    EXPECT_EQ(sent.size(), 2u * kRounds);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "no lock or temporary file is left";
    std::printf("%d rounds of two simultaneous add_text runs: %d lost an item, %lld ms\n", kRounds,
                rounds_losing_an_item, static_cast<long long>(took.count()));
}

}  // namespace
}  // namespace ovrane::test
