// The real editor under Xvfb, driven from outside as a person and an agent
// would: work survives a kill -9 through the autosave and comes back with
// Recover; a change an agent's tool makes to the open file shows up on the
// board. Every wait is for an event (a file, a window, a title, a changed
// screen), with deadlines only a hang reaches.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <signal.h>
#include <utime.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "../cli/entry_support.hpp"
#include "app/autosave.hpp"
#include "app/editor_app.hpp"
#include "model/autosave.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "png_read.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto HANG = std::chrono::minutes(3);

// Polls `ready` until it holds or only a hang could still be waiting.
bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit = HANG) {
    const auto deadline = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// One editor process in an Xvfb server of its own. The wrapper shell tells
// the display, its authority file and the editor's process id (the shell
// becomes the editor), so X tools can reach the window.
struct LiveEditor {
    fs::path info;
    std::optional<platform::Child> xvfb;
    std::string display, xauthority, window;
    pid_t pid = 0;

    LiveEditor(const fs::path& folder, const std::vector<std::string>& args) : info(folder / "display.txt") {
        fs::remove(info);
        platform::Command command;
        command.program = "xvfb-run";
        command.args = {"-a", "-s", "-screen 0 1600x1000x24", "sh", "-c",
                        R"(printf '%s\n%s\n%s\n' "$DISPLAY" "$XAUTHORITY" "$$" > "$0.part" && mv "$0.part" "$0" && exec "$@")",
                        info.string(), test::ovrane_binary().string()};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.std_in = platform::StdioNull{};
        command.std_out = platform::StdioNull{};
        command.std_err = platform::StdioFile{folder / "editor-err.txt"};
        command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
        auto started = platform::spawn(command);
        if (!started) {
            ADD_FAILURE() << started.error();
            return;
        }
        xvfb = std::move(*started);
        if (!wait_until([&] { return fs::exists(info); })) {
            ADD_FAILURE() << "the editor's display never came up";
            return;
        }
        std::istringstream lines(test_support::slurp(info));
        std::getline(lines, display);
        std::getline(lines, xauthority);
        lines >> pid;
        // --sync waits until the window exists.
        window = x_tool("xdotool", {"search", "--sync", "--class", "ovrane"});
        window = window.substr(0, window.find('\n'));
    }
    ~LiveEditor() { kill_hard(); }

    std::string x_tool(const std::string& program, std::vector<std::string> args) const {
        platform::Command command;
        command.program = program;
        command.args = std::move(args);
        command.set_env("DISPLAY", display).set_env("XAUTHORITY", xauthority);
        auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = HANG});
        if (!run || !run->success()) {
            ADD_FAILURE() << program << " failed: " << (run ? run->err : run.error());
            return {};
        }
        return run->out;
    }

    test::RgbaPicture screenshot() const {
        platform::Command command;
        command.program = "import";
        command.args = {"-window", window, "png:-"};
        command.set_env("DISPLAY", display).set_env("XAUTHORITY", xauthority);
        auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = HANG});
        if (!run || !run->success()) return {};
        return test::read_png_rgba(run->out);
    }

    std::string title() const {
        std::string name = x_tool("xdotool", {"getwindowname", window});
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    void click(std::uint32_t x, std::uint32_t y) const {
        x_tool("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    void kill_hard() {
        if (pid > 0) ::kill(pid, SIGKILL);
        pid = 0;
        if (xvfb) (void)xvfb->wait_or_kill(std::chrono::minutes(1));
        xvfb.reset();
    }
};

// The board area of the editing screen, in window pixels, above its zoom
// buttons.
constexpr std::uint32_t BOARD_X0 = 222, BOARD_X1 = 1360 - 272, BOARD_Y0 = 46, BOARD_Y1 = 820 - 150 - 50;

bool editing_screen_shown(const test::RgbaPicture& p) {
    if (p.width != 1360 || p.height != 820) return false;
    const std::uint8_t* left = p.at(3, 400);
    return left[0] == 246 && left[1] == 246 && left[2] == 248;
}

// Dark ink on the board: its pixel count and centre.
struct Ink {
    std::uint32_t count = 0;
    std::uint32_t x = 0, y = 0;
};
Ink board_ink(const test::RgbaPicture& p) {
    Ink ink;
    std::uint64_t sx = 0, sy = 0;
    for (std::uint32_t y = BOARD_Y0; y < BOARD_Y1; ++y)
        for (std::uint32_t x = BOARD_X0; x < BOARD_X1; ++x) {
            const std::uint8_t* px = p.at(x, y);
            if (px[0] < 100 && px[1] < 100 && px[2] < 100) {
                ++ink.count;
                sx += x;
                sy += y;
            }
        }
    if (ink.count) {
        ink.x = std::uint32_t(sx / ink.count);
        ink.y = std::uint32_t(sy / ink.count);
    }
    return ink;
}

// The editor's board once it has settled: two screenshots in a row alike.
test::RgbaPicture settled_screen(const LiveEditor& editor) {
    test::RgbaPicture last;
    test::RgbaPicture shown;
    EXPECT_TRUE(wait_until([&] {
        shown = editor.screenshot();
        const bool same = editing_screen_shown(shown) && shown.rgba == last.rgba;
        last = shown;
        return same;
    })) << "the editing screen never settled";
    return shown;
}

model::Project one_text_project(const std::string& text) {
    model::Project p = model::default_project();
    p.title = "Live";
    p.elements.push_back(model::new_element(p, model::TextKind{text, 96.0f, "Clean"}, {-200.0f, 0.0f}));
    return p;
}

// The editors these tests kill leave autosaves behind; later tests of the
// program start from an empty autosave folder.
class LiveEditorTest : public ::testing::Test {
protected:
    const fs::path autosaves = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "autosave";
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear() const {
        std::error_code ec;
        fs::remove_all(autosaves, ec);
    }
};

TEST_F(LiveEditorTest, AgentToolChangeShowsOnTheBoard) {
    test::TempFolder temp;
    const fs::path file = temp.path / "Live.strovel";
    test_support::spit(file, model::write_project_pretty(one_text_project("Board")));
    LiveEditor editor(temp.path, {file.string()});
    ASSERT_FALSE(editor.window.empty());
    const Ink before = board_ink(settled_screen(editor));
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
        const Ink ink = board_ink(settled_screen(first));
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
    // The notice's Recover button: the one undimmed orange on the screen.
    Ink button;
    ASSERT_TRUE(wait_until([&] {
        const test::RgbaPicture p = second.screenshot();
        if (p.width != 1360) return false;
        // Only once the notice dims the screen (the top bar's white turns
        // grey): before that the Play button is the same undimmed orange.
        if (p.at(700, 3)[0] > 200) return false;
        button = {};
        std::uint64_t sx = 0, sy = 0;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const std::uint8_t* px = p.at(x, y);
                if (std::abs(px[0] - 232) < 8 && std::abs(px[1] - 112) < 8 && std::abs(px[2] - 46) < 8) {
                    ++button.count;
                    sx += x;
                    sy += y;
                }
            }
        if (button.count < 200) return false;
        button.x = std::uint32_t(sx / button.count);
        button.y = std::uint32_t(sy / button.count);
        return true;
    })) << "the recovery notice never showed";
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
