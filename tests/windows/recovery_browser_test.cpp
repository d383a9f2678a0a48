// The real editor under Xvfb, driven from outside as a person and an agent
// would: work survives a kill -9 through the autosave and comes back with
// Recover; a change an agent's tool makes to the open file shows up on the
// board. Every wait is for an event (a file, a window, a title, a changed
// screen), with deadlines only a hang reaches.
#include <gtest/gtest.h>

#include <utime.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/autosave.hpp"
#include "app/editor_app.hpp"
#include "live_editor.hpp"
#include "model/autosave.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

class LiveEditorTest : public AutosavesCleared {};

TEST_F(LiveEditorTest, AgentToolChangeShowsOnTheBoard) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Live.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Board")));
    LiveEditor editor(temp.path, {file.string()});
    ASSERT_FALSE(editor.window.empty());
    const Ink before = board_ink(settled_board(editor));
    ASSERT_GT(before.count, 100u) << "the first item is on the board";

    const test::EntryRun tool = test::run_ovrane({"tool", "add_text", file.string(), "text=Hi"});
    ASSERT_EQ(tool.code, 0) << tool.out << tool.err;
    auto changed = model::parse_project_json(test_support::slurp(file));
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->elements.size(), 2u);

    // The editor takes the new version over by itself: more ink on the board.
    test::RgbaPicture after;
    EXPECT_TRUE(wait_until([&] {
        after = editor.screenshot();
        return editing_screen_shown(after) && board_ink(after).count > before.count + 50;
    })) << "the new item never appeared";
    EXPECT_EQ(editor.title(), "Live · Ovrane") << "taken over, not an unsaved edit";
}

TEST_F(LiveEditorTest, WorkSurvivesAKillAndIsRecovered) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Pitch.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Gone")));
    fs::path left;
    {
        LiveEditor first(temp.path, {file.string()});
        ASSERT_FALSE(first.window.empty());
        const Ink ink = board_ink(settled_board(first));
        ASSERT_GT(ink.count, 100u);
        // Select the item and delete it: an unsaved edit. A busy editor may
        // miss either, so both are repeated until the title says unsaved.
        ASSERT_TRUE(wait_until([&] {
            first.click(ink.x, ink.y);
            first.x_tool("xdotool", {"key", "--clearmodifiers", "Delete"});
            return first.title() == "Pitch • · Ovrane";
        }, std::chrono::seconds(60))) << first.title();
        // The autosave comes after a minute of the editor's time.
        left = autosaves / (std::to_string(first.pid) + ".strovel");
        ASSERT_TRUE(wait_until([&] { return fs::exists(left); })) << "no autosave";
        first.kill_hard();
    }
    auto record = model::parse_autosave_json(test_support::slurp(left));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->original, file.string());
    EXPECT_TRUE(record->project.elements.empty());
    // Time passes: the file is older than the quiet time of a live editor.
    const long old = long(app::unix_now()) - 150;
    const struct utimbuf times{old, old};
    ASSERT_EQ(::utime(left.c_str(), &times), 0);

    LiveEditor second(temp.path, {});
    ASSERT_FALSE(second.window.empty());
    const Ink button = recover_button(second);
    ASSERT_GT(button.count, 0u) << "the recovery notice never showed";
    // Recovered under its path, unsaved, and kept in the new editor's own
    // autosave. The click is repeated until it takes: once the notice is gone
    // a further click only lands on the empty board.
    EXPECT_TRUE(wait_until([&] {
        second.click(button.x, button.y);
        return second.title() == "Pitch • · Ovrane";
    }, std::chrono::seconds(60))) << second.title();
    const fs::path own = autosaves / (std::to_string(second.pid) + ".strovel");
    EXPECT_TRUE(wait_until([&] { return fs::exists(own) && !fs::exists(left); }));
    auto kept = model::parse_autosave_json(test_support::slurp(own));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->original, file.string());
    EXPECT_TRUE(kept->project.elements.empty());
}

}  // namespace
