// The real editor under Xvfb, driven from outside: at its least size the
// drawing library scrolls into reach under the wheel and a click on a tile
// adds the drawing; an agent's tool retexting the item whose field has the
// keyboard leaves the keyboard with the field, so typed keys (a space among
// them) land in the text and the save keeps them; and keys typed quickly
// while the editor's core is busy read as typed, a modifier changing only
// the keys after it. Every wait is for an event (a window, a title, a
// changed screen, a file), with deadlines only a hang reaches.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live_editor.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

bool white(const RgbaPicture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = p.at(x, y);
    return px[0] == 255 && px[1] == 255 && px[2] == 255;
}

// The vertical middle of the first library tile shown whole in the left
// panel (white, 84 rows high, beside the panel's light grey), if any.
std::optional<std::uint32_t> whole_tile_row(const RgbaPicture& p) {
    constexpr std::uint32_t X = 30;  // inside the left tile column, clear of its name and drawing
    std::uint32_t run = 0;
    for (std::uint32_t y = 46; y < p.height - 150; ++y) {
        run = white(p, X, y) ? run + 1 : 0;
        if (run >= 80) return y - run / 2;
    }
    return std::nullopt;
}

class SmallWindowTest : public AutosavesCleared {};

// The editor's process kept to one core of this machine, every thread of it,
// with threads of ours spinning on that core until the end of the scope:
// its frames come slowly, so several keys typed quickly reach one frame.
struct EditorCoreBusy {
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;

    explicit EditorCoreBusy(pid_t editor) {
        cpu_set_t ours;
        CPU_ZERO(&ours);
        if (sched_getaffinity(0, sizeof ours, &ours) != 0) return;
        int core = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &ours)) core = c;
        if (core < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        // (A thread that ended meanwhile is no longer there to move.)
        for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(editor) / "task"))
            if (sched_setaffinity(pid_t(std::stoi(task.path().filename().string())), sizeof one, &one) != 0) {
                EXPECT_EQ(errno, ESRCH) << "couldn't keep the editor to one core";
            }
        for (int i = 0; i < 3; ++i)
            spinners.emplace_back([this, one] {
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~EditorCoreBusy() {
        stop = true;
        for (std::thread& t : spinners) t.join();
    }
};

TEST_F(SmallWindowTest, AtTheLeastSizeTheWheelBringsTheLibraryIntoReachAndAClickAddsADrawing) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Live.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Board")));
    LiveEditor editor(temp.path, {file.string()}, "960x600");
    ASSERT_FALSE(editor.window.empty());
    RgbaPicture shown;
    ASSERT_TRUE(wait_until([&] {
        shown = editor.screenshot();
        return shown.width == 960 && shown.height == 600;
    }));
    // Notches of the wheel over the left panel until a whole row of tiles
    // shows.
    std::optional<std::uint32_t> row;
    ASSERT_TRUE(wait_until([&] {
        editor.x_tool("xdotool", {"mousemove", "--window", editor.window, "110", "300", "click", "5"});
        shown = editor.screenshot();
        row = shown.width == 960 ? whole_tile_row(shown) : std::nullopt;
        return row.has_value();
    })) << "no whole tile came into view";
    ASSERT_TRUE(wait_until([&] {
        editor.click(56, *row);
        return editor.title().find("•") != std::string::npos;
    })) << "the click on the tile added nothing";
}

TEST_F(SmallWindowTest, KeysTypedAfterAnAgentsRetextLandInTheField) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Live.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Board")));
    LiveEditor editor(temp.path, {file.string()});
    ASSERT_FALSE(editor.window.empty());
    const Ink ink = board_ink(settled_board(editor));
    ASSERT_GT(ink.count, 100u);
    // A double click on the text on the board gives its field the keyboard.
    editor.x_tool("xdotool", {"mousemove", "--window", editor.window, std::to_string(ink.x), std::to_string(ink.y),
                              "click", "--repeat", "2", "1"});
    const RgbaPicture focused = settled_screen(editor);

    const EntryRun tool = run_ovrane({"tool", "update_element", file.string(), "index=0", "text=Agent words"});
    ASSERT_EQ(tool.code, 0) << tool.out << tool.err;
    // Taken over: the board changes by itself.
    ASSERT_TRUE(wait_until([&] {
        const RgbaPicture now = editor.screenshot();
        return editing_screen_shown(now) && now.rgba != focused.rgba;
    })) << "the agent's words never showed";
    settled_screen(editor);

    editor.x_tool("xdotool", {"type", "--window", editor.window, "--delay", "40", " zz"});
    editor.x_tool("xdotool", {"key", "--window", editor.window, "--clearmodifiers", "ctrl+s"});
    std::string words;
    ASSERT_TRUE(wait_until([&] {
        const auto saved = model::parse_project_json(test_support::slurp(file));
        words = saved && !saved->elements.empty() ? std::get<model::TextKind>(saved->elements[0].kind).text : "";
        return words.find("zz") != std::string::npos;
    })) << "the typed keys never reached the text: " << words;
    EXPECT_NE(words.find(" zz"), std::string::npos) << "the space went into the text: " << words;
    EXPECT_EQ(words.size(), std::string("Agent words zz").size()) << words;
    EXPECT_TRUE(editing_screen_shown(settled_screen(editor))) << "a typed space opened the watch screen";
}

// Typed quickly (40 ms apart) while the editor's core is busy: " word",
// Backspace, Ctrl+S. The Backspace deletes one character (the Ctrl pressed
// after it is no part of it) and the save keeps the rest.
TEST_F(SmallWindowTest, BackspaceThenCtrlSTypedQuicklyUnderLoadDeletesOneCharacter) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Live.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Board")));
    LiveEditor editor(temp.path, {file.string()});
    ASSERT_FALSE(editor.window.empty());
    const Ink ink = board_ink(settled_board(editor));
    ASSERT_GT(ink.count, 100u);
    editor.x_tool("xdotool", {"mousemove", "--window", editor.window, std::to_string(ink.x), std::to_string(ink.y),
                              "click", "--repeat", "2", "1"});
    settled_screen(editor);

    std::string words = "Board";
    {
        const EditorCoreBusy busy(editor.pid);
        // (xdotool's type takes every word after it as text to type.)
        editor.x_tool("xdotool", {"type", "--window", editor.window, "--delay", "40", " word"});
        editor.x_tool("xdotool", {"key", "--window", editor.window, "--delay", "40", "BackSpace", "ctrl+s"});
        ASSERT_TRUE(wait_until([&] {
            const auto saved = model::parse_project_json(test_support::slurp(file));
            words = saved && !saved->elements.empty() ? std::get<model::TextKind>(saved->elements[0].kind).text
                                                       : "Board";
            return words != "Board";
        })) << "the save never came: " << test_support::slurp(file).size();
    }
    EXPECT_EQ(words, " worBoard") << "the field takes the keys at its start";
}

}  // namespace
