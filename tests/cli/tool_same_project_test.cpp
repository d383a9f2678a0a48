// Two `ovrane tool add_text` runs started at once on one project both keep
// their item, round after round, and the file reads as a project after each;
// whatever a file says of its ids, every item the command line adds or
// changes keeps an id of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "cli/entry_support.hpp"
#include "mcp/session.hpp"
#include "model/project_file.hpp"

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

// A file written by hand or by another program: a stale counter, the largest
// id there is, ids that repeat. The file is written as stored, without a
// reader in between.
TEST(ToolOnOneProject, EveryItemKeepsAnIdOfItsOwnWhateverTheFileSays) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<std::uint64_t> ids;
        std::uint64_t next_id;
        std::vector<std::vector<std::string>> calls;
        std::size_t added;
        // A text the answers must hold, when there is one.
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a stale counter",
         {1, 2},
         1,
         {{"add_text", "text=New 1"}, {"add_text", "text=New 2"}, {"add_drawing", "name=rocket"},
          {"duplicate_element", "index=1"}},
         4,
         ""},
        {"the largest id held", {kTop}, kTop, {{"add_text", "text=New 1"}, {"add_text", "text=New 2"}}, 2, ""},
        {"repeated ids",
         {1, 2, 1, 2},
         1,
         {{"update_element", "index=2", "text=Changed"}, {"add_text", "text=New 1"}},
         1,
         // As the answer's JSON text holds it.
         "Item 2 (text \\\"Changed\\\") had the same id as item 0 in the file; it now has an id of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const fs::path project = dir.path / "talk.strovel";
        model::Project stored = model::default_project();
        stored.next_id = c.next_id;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            model::Element item;
            item.id = c.ids[i];
            item.kind = model::TextKind{"Item " + std::to_string(i), 40.0f, "Clean"};
            stored.elements.push_back(std::move(item));
        }
        {
            std::ofstream out(project, std::ios::binary);
            out << model::write_project_pretty(stored);
        }
        std::string answers;
        for (const std::vector<std::string>& call : c.calls) {
            std::vector<std::string> args = {"tool", call[0], project.string()};
            args.insert(args.end(), call.begin() + 1, call.end());
            EntryRun run = run_ovrane(args);
            ASSERT_EQ(run.code, 0) << run.err;
            answers += run.out;
        }
        if (!c.said.empty()) {
            EXPECT_NE(answers.find(c.said), std::string::npos) << answers;
        }
        auto loaded = mcp::load_project_file(project.string());
        ASSERT_TRUE(loaded) << loaded.error();
        std::set<std::uint64_t> ids;
        for (const model::Element& item : loaded->elements) {
            ids.insert(item.id);
            EXPECT_NE(item.id, 0u);
        }
        EXPECT_EQ(ids.size(), loaded->elements.size());
        EXPECT_EQ(loaded->elements.size(), c.ids.size() + c.added);
        // Each stored item is still there with its own text.
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const std::string text = std::get<model::TextKind>(loaded->elements[i].kind).text;
            EXPECT_EQ(text, c.said.empty() || i != 2 ? "Item " + std::to_string(i) : "Changed");
        }
    }
}

}  // namespace
}  // namespace ovrane::test
