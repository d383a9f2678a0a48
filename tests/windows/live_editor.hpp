#pragma once
// The real editor under Xvfb, driven from outside as a person would: one
// editor process in an Xvfb server of its own, X tools aimed at its window,
// and what its board shows. Every wait is for an event (a file, a window, a
// title, a changed screen), with deadlines only a hang reaches.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../cli/entry_support.hpp"
#include "model/new_element.hpp"
#include "model/project.hpp"
#include "png_read.hpp"
#include "support/test_files.hpp"

namespace ovrane::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto HANG = std::chrono::minutes(3);

// Polls `ready` until it holds or only a hang could still be waiting.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit = HANG) {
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

    // The window takes its default size on the default screen, its least
    // size (960x600) on a screen of that size.
    LiveEditor(const fs::path& folder, const std::vector<std::string>& args, const std::string& screen = "1600x1000")
        : info(folder / "display.txt") {
        fs::remove(info);
        platform::Command command;
        command.program = "xvfb-run";
        command.args = {"-a", "-s", "-screen 0 " + screen + "x24", "sh", "-c",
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

// A project of one large text item, titled "Live".
inline model::Project one_text_project(const std::string& text) {
    model::Project p = model::default_project();
    p.title = "Live";
    p.elements.push_back(model::new_element(p, model::TextKind{text, 96.0f, "Clean"}, {-200.0f, 0.0f}));
    return p;
}

// The board area of the editing screen, in window pixels, above its zoom
// buttons.
constexpr std::uint32_t BOARD_X0 = 222, BOARD_X1 = 1360 - 272, BOARD_Y0 = 46, BOARD_Y1 = 820 - 150 - 50;

inline bool editing_screen_shown(const test::RgbaPicture& p) {
    if (p.width != 1360 || p.height != 820) return false;
    const std::uint8_t* left = p.at(3, 400);
    return left[0] == 246 && left[1] == 246 && left[2] == 248;
}

// Dark ink on the board: its pixel count and centre.
struct Ink {
    std::uint32_t count = 0;
    std::uint32_t x = 0, y = 0;
};
inline Ink board_ink(const test::RgbaPicture& p) {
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

// The editing screen once two screenshots in a row are alike and `ready`
// holds for the last.
template <typename Ready>
test::RgbaPicture settled_screen_where(const LiveEditor& editor, Ready ready, const char* never) {
    test::RgbaPicture last;
    test::RgbaPicture shown;
    EXPECT_TRUE(wait_until([&] {
        shown = editor.screenshot();
        const bool same = editing_screen_shown(shown) && shown.rgba == last.rgba;
        last = shown;
        return same && ready(shown);
    })) << never;
    return shown;
}

// The editor's board once it has settled.
inline test::RgbaPicture settled_screen(const LiveEditor& editor) {
    return settled_screen_where(editor, [](const test::RgbaPicture&) { return true; },
                                "the editing screen never settled");
}

// The editing screen, settled, once its board shows the project's items
// (the first frame shows the window before the board is filled in).
inline test::RgbaPicture settled_board(const LiveEditor& editor) {
    return settled_screen_where(editor, [](const test::RgbaPicture& shown) { return board_ink(shown).count > 100; },
                                "the board never showed its items");
}

// The recovery notice's Recover button, once the notice shows: the one
// undimmed orange on the screen. No ink when it never shows.
inline Ink recover_button(const LiveEditor& editor) {
    Ink button;
    const bool shown = wait_until([&] {
        const test::RgbaPicture p = editor.screenshot();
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
    });
    return shown ? button : Ink{};
}

// The editors these tests run (and kill) leave autosaves behind; every test
// starts, and leaves, with an empty autosave folder.
class AutosavesCleared : public ::testing::Test {
protected:
    const fs::path autosaves = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "autosave";
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear() const {
        std::error_code ec;
        fs::remove_all(autosaves, ec);
    }
};

}  // namespace ovrane::test
