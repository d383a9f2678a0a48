// Keys as the frames see them: the window's events update the held-down
// table the way ImGui's backend does, and the latch keeps a quick tap down
// for one frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/key_latch.hpp"

namespace {

using ovrane::gui::KeyLatch;

constexpr int A = 65, CTRL = 341;

// Plays events ("+A" press, "-A" release, "|" a frame) and answers, per
// frame, which of the two keys it saw down ("A", "C", "CA", "").
std::vector<std::string> frames_seen(const std::vector<std::string>& events) {
    bool down[512] = {};
    KeyLatch latch;
    std::vector<std::string> seen;
    for (const std::string& e : events) {
        if (e == "|") {
            latch.frame_begins(down, 512);
            seen.push_back(std::string(down[CTRL] ? "C" : "") + (down[A] ? "A" : ""));
            latch.frame_ends(down, 512);
            continue;
        }
        const int key = e[1] == 'A' ? A : CTRL;
        if (e[0] == '+') {
            latch.press(key);
            down[key] = true;
        } else {
            latch.release(key);
            down[key] = false;
        }
    }
    return seen;
}

TEST(KeyLatch, TapsBetweenFramesAreSeenOnceAndHeldKeysAsHeld) {
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"a tap between two frames is down for one frame", {"|", "+A", "-A", "|", "|"}, {"", "A", ""}},
        {"Ctrl+A tapped between frames is seen together", {"+C", "+A", "-A", "-C", "|", "|"}, {"CA", ""}},
        {"a key held across frames lets go when released", {"+A", "|", "|", "-A", "|"}, {"A", "A", ""}},
        {"tapped then held again stays down", {"+A", "-A", "+A", "|", "|", "-A", "|"}, {"A", "A", ""}},
        {"two taps in one frame are one press", {"+A", "-A", "+A", "-A", "|", "|"}, {"A", ""}},
        {"a release of a key pressed before the last frame is not delayed", {"+A", "|", "-A", "+C", "-C", "|", "|"}, {"A", "C", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_seen(c.events), c.seen) << c.what;
}

}  // namespace
